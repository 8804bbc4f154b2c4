/*
 * Runs the phone's link as a state machine whose private steps execute on one loop, so its flags
 * need no lock. A connect starts a browse, a relay fallback timer and an overall attempt timer;
 * whichever path yields a channel first goes through attachHandlers, channelReady and an
 * Authenticate command to the AuthResult that marks the link connected. m_hasIntent says whether
 * the link is still wanted, and m_didConnect and m_reconnecting decide whether a closed channel or
 * a timeout ends in a failure or in another round. States and commands leave through the main
 * queue.
 */
#include "TarnwickKit/IslandLinkClient.hpp"

#include <cmath>
#include <cstdio>

#include "Foundation/TcpConnection.hpp"
#include "Platform/ServiceDiscovery.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/MessageChannel.hpp"
#include "TarnwickKit/RelayChannel.hpp"

namespace tarnwick {

std::string IslandLinkClient::State::description() const {
    switch (kind) {
    case Kind::idle: return "idle";
    case Kind::searching: return "searching";
    case Kind::connecting: return "connecting";
    case Kind::authenticating: return "authenticating";
    case Kind::connected:
        return "connected(deviceName: \"" + deviceName.value_or("") + "\", viaRelay: " + (viaRelay ? "true" : "false") + ")";
    case Kind::reconnecting:
        return "reconnecting(deviceName: " + (deviceName ? "\"" + *deviceName + "\"" : std::string("nil")) + ")";
    case Kind::failed: return "failed(\"" + message + "\")";
    }
    return "idle";
}

// The constructor is private, and shared_from_this() in post needs a shared_ptr owner, so a client
// can only be made here.
std::shared_ptr<IslandLinkClient> IslandLinkClient::make(IslandLinkEnvironment environment) {
    return std::shared_ptr<IslandLinkClient>(new IslandLinkClient(std::move(environment)));
}

// `env.queue` is dereferenced here and must be set. m_timers is built over the link's loop, so
// timers fire on the same loop as the posted work.
IslandLinkClient::IslandLinkClient(IslandLinkEnvironment env)
    : m_env(std::move(env)), m_queue(*m_env.queue), m_timers(m_queue) {}

// The queued closure holds a strong reference, so the client lives at least until its posted work
// has run.
void IslandLinkClient::post(std::function<void(IslandLinkClient&)> work) {
    m_queue.post([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

// Both codes are normalised before posting; the rest happens on the loop. Calling it again
// replaces a running attempt, because stopOnQueue clears the previous one first.
void IslandLinkClient::connect(const std::string& pairingCode, std::optional<Url> relayBaseURL,
                               std::optional<std::string> relayAdmissionToken) {
    std::string code = IslandRelayConfig::normalizedToken(pairingCode);
    auto token = IslandRelayConfig::normalizedAdmissionToken(relayAdmissionToken);
    post([code = std::move(code), relay = std::move(relayBaseURL), token = std::move(token)](IslandLinkClient& c) {
        c.m_pairingCode = code;
        c.m_relayBaseURL = relay;
        c.m_relayAdmissionToken = token;
        // A short code stays off the relay entirely, as if none were set.
        if (c.m_relayBaseURL && !pairingCodeAllowsRelay(code)) {
            IslandLinkLog::print("🔗[client] relay not used: the pairing code is shorter than a generated one");
            c.m_relayBaseURL.reset();
        }
        // Must come before the flags are set, since it clears m_hasIntent; without intent a closed
        // channel would neither fail nor retry.
        c.stopOnQueue();
        c.m_hasIntent = true;
        c.m_reconnecting = false;
        c.m_reconnectAttempts = 0;
        c.m_didConnect = false;
        c.emitState(State::searching());
        c.startBrowsing();
        c.startRelayFallbackTimer();
        c.startAttemptTimer();
    });
}

// Only stores the values: a channel in use is untouched, and the next dialRelay picks them up.
// Before the first connect the code is empty, so the address is dropped.
void IslandLinkClient::updateRelayConfiguration(std::optional<Url> baseURL, std::optional<std::string> admissionToken) {
    auto token = IslandRelayConfig::normalizedAdmissionToken(admissionToken);
    post([baseURL = std::move(baseURL), token = std::move(token)](IslandLinkClient& c) {
        c.m_relayBaseURL = pairingCodeAllowsRelay(c.m_pairingCode) ? baseURL : std::nullopt;
        c.m_relayAdmissionToken = token;
    });
}

// With no channel the command is dropped; nothing is queued for after a reconnect.
void IslandLinkClient::send(IslandCommand command) {
    post([command = std::move(command)](IslandLinkClient& c) {
        if (c.m_channel) c.m_channel->send(command);
    });
}

void IslandLinkClient::send(IslandCommand command, std::function<void()> completion) {
    sendReporting(std::move(command), [completion = std::move(completion)](bool) {
        if (completion) completion();
    });
}

void IslandLinkClient::sendReporting(IslandCommand command, std::function<void(bool)> completion) {
    post([command = std::move(command), completion = std::move(completion)](IslandLinkClient& c) mutable {
        // Without a channel the completion runs at once on the loop with false. It is called
        // unchecked, so it must not be empty; the overload above wraps its own and may be given an
        // empty one.
        if (!c.m_channel) return completion(false);
        c.m_channel->sendReporting(command, std::move(completion));
    });
}

// Gives the channel a quarter of a second to write the commands before closing. The timer holds
// the client strongly and is detached, so it still fires after this function's handle is gone.
void IslandLinkClient::sendThenStop(std::vector<IslandCommand> commands) {
    post([commands = std::move(commands)](IslandLinkClient& c) {
        for (const auto& command : commands)
            if (c.m_channel) c.m_channel->send(command);
        auto later = c.m_timers.after(0.25, [self = c.shared_from_this()] { self->stopOnQueue(); });
        later.detach();
    });
}

void IslandLinkClient::stop() {
    post([](IslandLinkClient& c) { c.stopOnQueue(); });
}

void IslandLinkClient::emitState(State state) {
    IslandLinkLog::print("🔗[client] state: " + state.description());
    // The state travels by value, so the main queue reports it as it was at this moment, even if
    // the link has moved on. onState is looked up only when the callback runs.
    m_env.main->async([self = shared_from_this(), state = std::move(state)] {
        if (self->onState) self->onState(state);
    });
}

// Leaves the attempt and reconnect timers alone; callers cancel those themselves where needed.
void IslandLinkClient::tearDown() {
    m_fallbackTimer.cancel();
    if (m_browser) m_browser->cancel();
    m_browser.reset();
    // The channel is taken out of the member and its onClose cleared before close(), so this
    // deliberate close does not reach channelClosed and start a retry or report a failure.
    if (auto channel = std::move(m_channel)) {
        m_channel.reset();
        channel->onClose = nullptr;
        channel->close();
    }
}

// Emits no state: a host that calls stop() hears nothing further about it through onState.
void IslandLinkClient::stopOnQueue() {
    m_hasIntent = false;
    m_reconnecting = false;
    m_didConnect = false;
    m_reconnectAttempts = 0;
    m_attemptTimer.cancel();
    m_reconnectTimer.cancel();
    tearDown();
}

void IslandLinkClient::startBrowsing() {
    // Without a discovery service there is no local search; the relay fallback or the attempt
    // timeout then decides the outcome.
    if (!m_env.discovery) return;
    m_browser = m_env.discovery->browse(m_queue, std::string(IslandLinkConfig::bonjourServiceType));
    // The client owns the browser, so a strong capture in the browser's handlers would form a
    // cycle.
    std::weak_ptr<IslandLinkClient> weak = shared_from_this();
    m_browser->onResults = [weak](const std::vector<platform::ServiceBrowseResult>& results) {
        if (auto self = weak.lock()) self->handleBrowseResults(results);
    };
    m_browser->onFailed = [weak](const Error& error) {
        if (auto self = weak.lock()) self->handleBrowserFailed(error);
    };
    m_browser->start();
}

void IslandLinkClient::handleBrowseResults(const std::vector<platform::ServiceBrowseResult>& results) {
    IslandLinkLog::print("🔗[client] browse results: " + std::to_string(results.size()));
    if (results.empty()) return;
    // Takes the first result. Later results change nothing, because connectLAN cancels the browser
    // and returns early while a channel exists.
    connectLAN(results.front().endpoint.host, results.front().endpoint.port);
}

void IslandLinkClient::handleBrowserFailed(const Error& error) {
    IslandLinkLog::print("🔗[client] browser failed: " + error.localizedDescription());
    // With a relay set, the fallback timer still has its turn, so a failed search is not yet a
    // failed attempt.
    if (m_relayBaseURL) return;
    // While reconnecting, the attempt timer starts the next round instead of a failure being
    // shown.
    if (m_didConnect || m_reconnecting) return;
    m_hasIntent = false;
    m_attemptTimer.cancel();
    tearDown();
    emitState(State::failed(std::string(searchFailure)));
}

void IslandLinkClient::startRelayFallbackTimer() {
    if (!m_relayBaseURL) return;
    m_fallbackTimer = m_timers.after(relayFallbackDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->relayFallbackFired();
    });
}

void IslandLinkClient::relayFallbackFired() {
    m_fallbackTimer.detach();
    // A channel here means an attempt is already under way; if it closes before authentication,
    // channelClosed goes on to the relay by itself.
    if (m_channel) return;
    IslandLinkLog::print("🔗[client] no LAN host — falling back to relay");
    dialRelay();
}

void IslandLinkClient::startAttemptTimer() {
    m_attemptTimer = m_timers.after(attemptTimeout, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->attemptTimedOut();
    });
}

// Guards both phases: reaching the Mac, and, since channelReady restarts the timer, waiting for
// its AuthResult. A first connect that times out gives up, whereas a reconnect goes into another
// back-off.
void IslandLinkClient::attemptTimedOut() {
    m_attemptTimer.detach();
    if (m_didConnect) return;
    if (m_reconnecting) {
        IslandLinkLog::print("🔗[client] reconnect attempt timed out — retrying");
        return scheduleReconnect();
    }
    IslandLinkLog::print("🔗[client] connect attempt timed out");
    m_hasIntent = false;
    tearDown();
    emitState(State::failed(std::string(m_relayBaseURL ? reachFailure : findFailure)));
}

// Keeps the reported state at reconnecting during a retry, so the host does not see connecting for
// each new attempt.
IslandLinkClient::State IslandLinkClient::reconnectingOr(State otherwise) const {
    return m_reconnecting ? State::reconnecting(m_lastDeviceName) : std::move(otherwise);
}

// An existing channel wins. Cancelling the fallback timer keeps the relay from being dialled
// beside this connection; channelClosed dials it if this one fails.
void IslandLinkClient::connectLAN(const std::string& host, std::uint16_t port) {
    if (m_channel) return;
    m_fallbackTimer.cancel();
    if (m_browser) m_browser->cancel();
    m_browser.reset();
    m_transport = Transport::lan;
    emitState(reconnectingOr(State::connecting()));
    auto connection = TcpConnection::make(m_queue, host, port, linkTransportSecurity(m_pairingCode));
    auto channel = MessageChannel::make(std::move(connection), m_queue);
    attachHandlers(channel);
    m_channel = channel;
    channel->start();
}

// When no request can be built it returns before touching the browser, so a local result may still
// connect; otherwise the running attempt timer ends the round.
void IslandLinkClient::dialRelay() {
    if (m_channel || !m_relayBaseURL) return;
    auto request = IslandRelayConfig::request(*m_relayBaseURL, m_pairingCode, RelayRole::client, m_relayAdmissionToken);
    if (!request) return;
    if (m_browser) m_browser->cancel();
    m_browser.reset();
    m_transport = Transport::relay;
    emitState(reconnectingOr(State::connecting()));
    auto channel = RelayChannel::make(std::move(*request), RelayRole::client, m_pairingCode, m_queue,
                                      m_env.relayTrustedCertificatesPem);
    attachHandlers(channel);
    m_channel = channel;
    channel->start();
}

void IslandLinkClient::attachHandlers(const std::shared_ptr<LinkChannel>& channel) {
    std::weak_ptr<IslandLinkClient> weakClient = shared_from_this();
    // The channel stores these handlers, so capturing it strongly would make it keep itself alive.
    std::weak_ptr<LinkChannel> weakChannel = channel;
    channel->onReady = [weakClient, weakChannel] {
        auto client = weakClient.lock();
        auto channel = weakChannel.lock();
        if (client && channel) client->channelReady(*channel);
    };
    channel->onReceive = [weakClient](const IslandCommand& command) {
        if (auto client = weakClient.lock()) client->handleCommand(command);
    };
    channel->onClose = [weakClient] {
        if (auto client = weakClient.lock()) client->channelClosed();
    };
}

void IslandLinkClient::channelReady(LinkChannel& channel) {
    bool emittedReconnecting = false;
    // A relay channel can become ready again while the link counts as connected. Clearing
    // m_didConnect then makes handleCommand drop commands until a new AuthResult and lets the
    // attempt timer act, while the host sees reconnecting.
    if (m_transport == Transport::relay) {
        const bool was = m_didConnect;
        m_didConnect = false;
        if (was) {
            m_reconnecting = true;
            emitState(State::reconnecting(m_lastDeviceName));
            emittedReconnecting = true;
        }
    } else {
        m_didConnect = false;
    }
    if (!emittedReconnecting && !m_reconnecting) emitState(State::authenticating());
    // Restarts the 12 seconds: a channel ready after 10 seconds still gets the full time for its
    // answer.
    startAttemptTimer();
    IslandLinkLog::print("🔗[client] channel ready → sending auth code");
    channel.send(IslandCommand::Authenticate { m_pairingCode });
}

// AuthResult is consumed here and never reaches onCommand; other commands pass only once
// authentication has succeeded.
void IslandLinkClient::handleCommand(const IslandCommand& command) {
    if (const auto* result = command.as<IslandCommand::AuthResult>()) {
        if (result->ok) {
            IslandLinkLog::print("🔗[client] authResult ok=true");
            m_didConnect = true;
            m_reconnecting = false;
            m_reconnectAttempts = 0;
            m_lastDeviceName = result->deviceName;
            m_attemptTimer.cancel();
            emitState(State::connected(result->deviceName, m_transport == Transport::relay));
        } else {
            IslandLinkLog::print("🔗[client] authResult ok=false");
            // A wrong code is final: dropping the intent prevents retries that would offer the
            // same code again.
            m_hasIntent = false;
            m_attemptTimer.cancel();
            emitState(State::failed(std::string(wrongCode)));
            // The local pointer keeps the channel alive through close(), and with onClose cleared
            // the wrong-code message is not followed by a connection failure.
            if (auto channel = std::move(m_channel)) {
                m_channel.reset();
                channel->onClose = nullptr;
                channel->close();
            }
        }
        return;
    }
    if (!m_didConnect) {
        IslandLinkLog::print("🔗[client] ignoring pre-auth command");
        return;
    }
    m_env.main->async([self = shared_from_this(), command] {
        if (self->onCommand) self->onCommand(command);
    });
}

// The order of checks matters. A link that was connected backs off first; a local channel that
// closed before authentication tries the relay, also within a reconnect round; only then does a
// reconnect round count as failed. A first attempt with nothing left to try ends here.
void IslandLinkClient::channelClosed() {
    m_channel.reset();
    if (!m_hasIntent) return;
    if (m_didConnect) return scheduleReconnect();
    if (m_transport == Transport::lan && m_relayBaseURL) {
        IslandLinkLog::print("🔗[client] LAN attempt failed — trying relay");
        // No new timer is started: the dial runs within what is left of the current attempt.
        return dialRelay();
    }
    if (m_reconnecting) return scheduleReconnect();
    m_hasIntent = false;
    m_attemptTimer.cancel();
    emitState(State::failed(std::string(m_transport == Transport::relay ? reachFailure : connectFailure)));
}

void IslandLinkClient::scheduleReconnect() {
    if (!m_hasIntent) return;
    tearDown();
    m_attemptTimer.cancel();
    m_reconnecting = true;
    // Counts from 1 and is reset by a successful authentication. The waits are 1.6, 2.56, about
    // 4.1 and 6.6 seconds, then 10, since 1.6 to the fifth is already about 10.5. Capping the
    // exponent at 8 keeps the power small however long the retries go on.
    const int n = ++m_reconnectAttempts;
    const double delay = std::min(std::pow(1.6, std::min(n, 8)), 10.0);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", delay);
    IslandLinkLog::print("🔗[client] reconnect in " + std::string(shown) + "s (attempt " + std::to_string(n) + ")");
    emitState(State::reconnecting(m_lastDeviceName));
    m_reconnectTimer = m_timers.after(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->reconnectNow();
    });
}

void IslandLinkClient::reconnectNow() {
    m_reconnectTimer.detach();
    // The link may have been stopped, or a channel opened, since the wait began.
    if (!m_hasIntent || m_channel) return;
    tearDown();
    // m_didConnect stays set during the back-off; left set here, attemptTimedOut would return
    // early and a stalled round would never be retried.
    m_didConnect = false;
    emitState(State::reconnecting(m_lastDeviceName));
    startBrowsing();
    startRelayFallbackTimer();
    startAttemptTimer();
}

}
