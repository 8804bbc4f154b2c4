/*
 * Runs the application's end of the Home link: a loopback listener, one current connection and at
 * most one candidate. startHomeBridge makes a token and a listener; when that is ready, the
 * rendezvous file is written and the helper relaunched. An incoming connection starts as the
 * candidate, and its bytes pass from receiveOn through received to handleCandidateLine, which
 * makes it current on a correct hello. Later lines go to handle, which updates the published
 * access, snapshot and lastError. Callbacks hold m_alive weakly, and handlers are cleared before a
 * deliberate cancel so that it isn't reported back as a lost link.
 */
#include "Tarnwick/Home/HomeGlanceService.hpp"

#include <algorithm>
#include <system_error>

#include "Foundation/RunLoop.hpp"
#include "Foundation/TcpConnection.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

// Only a service still connecting becomes unresponsive; one that has connected, stopped or lost
// its helper in the meantime keeps its state.
Task<> homeHelloTimeout(std::weak_ptr<HomeGlanceService*> alive) {
    const bool slept = co_await sleep(HomeGlanceService::helloTimeoutSeconds);
    if (!slept) co_return;
    auto service = alive.lock();
    if (!service) co_return;
    if ((*service)->state.get() == HomeGlanceService::State::connecting)
        (*service)->state = HomeGlanceService::State::unresponsive;
}

// Takes the environment as a parameter because favoriteIDs and dockSelection are declared before
// m_environment, and so are initialised while that member doesn't exist yet.
UserDefaults& homeDefaultsOf(const HomeGlanceService::Environment& environment) {
    return environment.defaults ? *environment.defaults : UserDefaults::standard();
}

std::vector<std::string> storedHomeFavorites(const HomeGlanceService::Environment& environment) {
    return homeDefaultsOf(environment).stringArray(HomeGlanceService::favoritesKey).value_or(std::vector<std::string> {});
}

EdgeDockHomeSelection storedDockSelection(const HomeGlanceService::Environment& environment) {
    return EdgeDockHomeSelection::load(homeDefaultsOf(environment));
}

}

HomeGlanceService::HomeGlanceService() : HomeGlanceService(Environment {}) {}

// The stored values are read without announcing them: the service may be made before any loop runs.
HomeGlanceService::HomeGlanceService(Environment environment)
    : favoriteIDs(this, storedHomeFavorites(environment)), dockSelection(this, storedDockSelection(environment)),
      m_environment(std::move(environment)) {
    // Attached after the stored values are in place, so loading them doesn't trigger a save.
    favoriteIDs.onDidSet([this](const std::vector<std::string>& old) { saveFavorites(old); });
    dockSelection.onDidSet([this](const EdgeDockHomeSelection& old) { saveDockSelection(old); });
}

HomeGlanceService::~HomeGlanceService() {
    // Comes first, so that a callback arriving during the teardown finds no service.
    m_alive.reset();
    m_helloTimeout.cancel();
    for (auto& [id, task] : m_pendingTargetTasks) task.cancel();
    for (auto& [id, task] : m_pendingBrightnessTasks) task.cancel();
    for (auto* c : { m_connection.get(), m_candidate.get() })
        if (c) {
            c->stateUpdateHandler = nullptr;
            c->cancel();
        }
    if (m_listener) {
        m_listener->stateUpdateHandler = nullptr;
        m_listener->newConnectionHandler = nullptr;
        m_listener->cancel();
    }
}

RunLoop& HomeGlanceService::loop() const { return m_environment.loop ? *m_environment.loop : RunLoop::main(); }

// May be null when neither the environment nor the platform provides one; callers check.
platform::Workspace* HomeGlanceService::workspace() const {
    return m_environment.workspace ? m_environment.workspace : platform::workspace();
}

platform::ProcessList* HomeGlanceService::processList() const {
    if (m_environment.processList) return m_environment.processList;
    return platform::Services::isInstalled() ? platform::services().processList.get() : nullptr;
}

UserDefaults& HomeGlanceService::defaults() const {
    return m_environment.defaults ? *m_environment.defaults : UserDefaults::standard();
}

std::uint16_t HomeGlanceService::listenerPort() const { return m_listener ? m_listener->port() : 0; }

// Does nothing while a listener exists, so repeated calls keep the present token and connection.
void HomeGlanceService::startHomeBridge() {
    if (m_listener) return;
    // A model made without a loop (a test of its pages) has nothing to listen on.
    if (!m_environment.loop && !RunLoop::hasMain()) return;
    // A fresh token for each start: a helper that still holds the one from an earlier start fails
    // the hello check.
    m_token = Uuid::random().uuidString();
    // Port 0 lets the system choose a free port, so the real number is read only once the listener
    // is ready.
    auto made = TcpListener::make(loop(), "127.0.0.1", 0, TransportSecurity::plainTcp());
    if (!made) {
        lastError = "Couldn't open the Home link: " + made.error().localizedDescription();
        return;
    }
    m_listener = std::move(made).value();
    std::weak_ptr<HomeGlanceService*> alive = m_alive;
    m_listener->newConnectionHandler = [alive](std::shared_ptr<TcpConnection> connection) {
        if (auto s = alive.lock()) (*s)->accept(std::move(connection));
    };
    // Used only for comparison: a late event from a listener that has since been replaced or
    // dropped is ignored.
    const TcpListener* listener = m_listener.get();
    m_listener->stateUpdateHandler = [alive, listener](TcpListener::State s, const std::optional<Error>& error) {
        auto service = alive.lock();
        if (!service || (*service)->m_listener.get() != listener) return;
        if (s == TcpListener::State::failed) (*service)->listenerFailed(error ? error->localizedDescription() : "");
        else if (s == TcpListener::State::ready) (*service)->listenerReady();
    };
    state = State::connecting;
    m_listener->start();
}

// Leaves no listener and an idle state, so startHomeBridge can be called again.
void HomeGlanceService::listenerFailed(const std::string& description) {
    lastError = "Home link failed: " + description;
    m_listener->stateUpdateHandler = nullptr;
    m_listener->newConnectionHandler = nullptr;
    m_listener->cancel();
    m_listener.reset();
    state = State::idle;
}

void HomeGlanceService::listenerReady() {
    if (!m_listener || m_listener->port() == 0) return;
    // The file must be in place before the helper starts, since the helper learns the port and
    // token from it.
    writeHomeRendezvous(m_listener->port());
    relaunchHelper();
}

void HomeGlanceService::scheduleHelloTimeout() {
    // The earlier timeout is cancelled first; otherwise it could mark the new attempt unresponsive
    // too soon.
    m_helloTimeout.cancel();
    m_helloTimeout = homeHelloTimeout(m_alive);
}

// A newcomer never displaces the current connection: it waits as the candidate until its own correct hello.
void HomeGlanceService::accept(std::shared_ptr<TcpConnection> connection) {
    // There is room for one candidate: a newer connection closes an older one that hasn't yet sent
    // its hello.
    if (m_candidate) {
        m_candidate->stateUpdateHandler = nullptr;
        m_candidate->cancel();
    }
    m_candidate = std::move(connection);
    m_candidateBuffer.clear();
    std::weak_ptr<HomeGlanceService*> alive = m_alive;
    // Held weakly because the connection stores this handler; a strong pointer would make it keep
    // itself alive.
    std::weak_ptr<TcpConnection> weakConnection = m_candidate;
    m_candidate->stateUpdateHandler = [alive, weakConnection](TcpConnection::State s, const std::optional<Error>&) {
        auto service = alive.lock();
        auto connection = weakConnection.lock();
        if (!service || !connection) return;
        if (s == TcpConnection::State::ready) (*service)->receiveOn(connection);
        else if (s == TcpConnection::State::failed || s == TcpConnection::State::cancelled)
            (*service)->connectionEnded(connection.get());
    };
    m_candidate->start();
}

// Asks for one chunk of 1 to 1,048,576 bytes and, once that is handled, calls itself for the next.
// The chain ends when the connection is closed, replaced or complete.
void HomeGlanceService::receiveOn(const std::shared_ptr<TcpConnection>& connection) {
    std::weak_ptr<HomeGlanceService*> alive = m_alive;
    std::weak_ptr<TcpConnection> weakConnection = connection;
    connection->receive(1, receiveMaximum, [alive, weakConnection](Bytes content, bool isComplete,
                                                                 std::optional<Error> error) {
        auto service = alive.lock();
        auto connection = weakConnection.lock();
        if (!service || !connection) return;
        HomeGlanceService& self = **service;
        if (connection != self.m_connection && connection != self.m_candidate) return;
        // Bytes are handled before the end is looked at, so lines that arrive together with the
        // close still count.
        if (!content.empty()) {
            self.received(connection, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
            // Handling the bytes may have closed or replaced the connection.
            if (connection != self.m_connection && connection != self.m_candidate) return;
        }
        if (isComplete || error) {
            self.dropConnection(connection.get());
            return;
        }
        self.receiveOn(connection);
    });
}

// Splits bytes into lines, starting with the candidate's rules. If a hello and a snapshot arrive
// in one chunk, the first loop takes the hello, the connection becomes current, and the second
// loop reads the snapshot from the buffer that moved with it.
void HomeGlanceService::received(const std::shared_ptr<TcpConnection>& connection, std::string_view bytes) {
    if (connection == m_candidate) {
        m_candidateBuffer.append(bytes);
        while (connection == m_candidate) {
            auto line = m_candidateBuffer.nextLine();
            if (!line) {
                // An unfinished line is measured too, so a peer that never sends a line end can't
                // grow the buffer without bound. Exactly 1,048,576 bytes pass; one more closes the
                // connection.
                if (m_candidateBuffer.pendingSize() > firstLineLimit) dropConnection(connection.get());
                return;
            }
            if (line->size() > firstLineLimit) {
                dropConnection(connection.get());
                return;
            }
            handleCandidateLine(*line);
        }
        // A correct hello made it current: its remaining lines are read as the current connection's.
        if (connection != m_connection) return;
    } else {
        m_buffer.append(bytes);
    }
    // Tested again for each line, as handling one or exceeding the limit can end the connection.
    // After the hello a line may have 16,777,216 bytes, and one that doesn't decode is skipped.
    while (connection == m_connection) {
        auto line = m_buffer.nextLine();
        if (!line) {
            if (m_buffer.pendingSize() > lineLimit) dropConnection(connection.get());
            return;
        }
        if (line->size() > lineLimit) {
            dropConnection(connection.get());
            return;
        }
        if (auto message = homebridge::decodeMessage(*line)) handle(*message);
    }
}

// A line that doesn't decode leaves the candidate waiting. One that decodes to anything but a
// hello with the current token closes it.
void HomeGlanceService::handleCandidateLine(const std::string& line) {
    const auto message = homebridge::decodeMessage(line);
    if (!message) return;
    const bool correct = message->kind == HomeBridgeMessage::Kind::hello && message->token &&
                         !m_token.empty() && homebridge::constantTimeEqual(*message->token, m_token);
    if (!correct) {
        dropConnection(m_candidate.get());
        return;
    }
    // The old connection gives way only now that the new one has proved itself. With its handler
    // cleared, the swap doesn't pass through connectionEnded.
    if (m_connection) {
        m_connection->stateUpdateHandler = nullptr;
        m_connection->cancel();
    }
    m_connection = std::move(m_candidate);
    m_candidate.reset();
    // Carries over whatever followed the hello in the same chunk, which would otherwise be lost.
    m_buffer = std::move(m_candidateBuffer);
    m_candidateBuffer.clear();
    m_isAuthenticated = true;
    m_helloTimeout.cancel();
    m_helloTimeout = {};
    state = State::connected;
}

void HomeGlanceService::handle(const HomeBridgeMessage& message) {
    switch (message.kind) {
    case HomeBridgeMessage::Kind::hello: return;
    case HomeBridgeMessage::Kind::status: access = message.access; return;
    case HomeBridgeMessage::Kind::snapshot: {
        if (!message.snapshot) return;
        snapshot = message.snapshot;
        const auto current = access.get();
        // A named home shows that access was granted, so it fills in a missing or undetermined
        // status; any other reported status stands.
        if (!message.snapshot->homeName.empty() &&
            (!current || *current == HomeBridgeMessage::Access::undetermined))
            access = HomeBridgeMessage::Access::authorized;
        confirmTargets(*message.snapshot);
        return;
    }
    case HomeBridgeMessage::Kind::result:
        // A result without an error changes nothing, and an earlier lastError stays.
        if (message.error) lastError = message.error;
        return;
    }
}

// Closes a connection of ours at once; the end of the current one counts as a lost link.
void HomeGlanceService::dropConnection(const TcpConnection* connection) {
    if (!connection) return;
    if (connection == m_candidate.get()) {
        m_candidate->stateUpdateHandler = nullptr;
        m_candidate->cancel();
        m_candidate.reset();
        m_candidateBuffer.clear();
        return;
    }
    if (connection == m_connection.get()) {
        m_connection->stateUpdateHandler = nullptr;
        m_connection->cancel();
        // Called directly, since the cleared handler won't report the cancel.
        connectionEnded(connection);
    }
}

// Reached from the connection's own events and from dropConnection. The end of a candidate changes
// no published state, and a connection that is neither of the two is ignored.
void HomeGlanceService::connectionEnded(const TcpConnection* connection) {
    if (connection == m_candidate.get()) {
        m_candidate.reset();
        m_candidateBuffer.clear();
        return;
    }
    if (connection != m_connection.get()) return;
    m_connection.reset();
    m_buffer.clear();
    m_isAuthenticated = false;
    // A lost link gives the helper another 20 seconds to reconnect before the state turns
    // unresponsive; no new helper is launched here.
    if (state.get() == State::connected) {
        state = State::connecting;
        scheduleHelloTimeout();
    }
}

void HomeGlanceService::send(const HomeBridgeCommand& command) {
    if (!m_connection || !m_isAuthenticated) return;
    auto text = homebridge::encode(command);
    if (!text) return;
    // The line end marks where one command stops and the next begins.
    text->push_back('\n');
    m_connection->send(bytesOf(*text));
}

void HomeGlanceService::stopHomeBridge() {
    m_helloTimeout.cancel();
    m_helloTimeout = {};
    if (m_candidate) dropConnection(m_candidate.get());
    if (m_connection) {
        // Must come before the connection is moved out, because send needs it in m_connection and
        // authenticated.
        send(HomeBridgeCommand { HomeBridgeCommand::Op::quit, {}, {}, {}, {} });
        auto closing = std::move(m_connection);
        closing->stateUpdateHandler = nullptr;
        std::erase_if(m_closings, [](const WorkItem& w) { return !w.isPending(); });
        // The closure owns the connection for another 0.3 seconds, giving the quit command time to
        // go out before the cancel. Finished items were erased just above, so the list doesn't
        // grow with each stop.
        m_closings.push_back(MainQueue(loop()).after(quitCloseDelay, [closing] { closing->cancel(); }));
    }
    m_connection.reset();
    m_isAuthenticated = false;
    if (m_listener) {
        m_listener->stateUpdateHandler = nullptr;
        m_listener->newConnectionHandler = nullptr;
        m_listener->cancel();
        // Clearing the listener also makes a relaunchTask that is still waiting give up before it
        // launches a helper.
        m_listener.reset();
    }
    std::error_code ignored;
    // Removes the port and token that no longer lead anywhere; a file that is already gone is no
    // error.
    std::filesystem::remove(rendezvousFileURL(), ignored);
    state = State::idle;
    access = std::nullopt;
    snapshot = std::nullopt;
}

}
