/*
 * Serves the Mac's end of the link: it listens and advertises locally, optionally keeps a host
 * channel open at the relay, and passes authenticated commands to the host. Channels of both kinds
 * share m_channels under their ids, and an id in m_authedKeys is what turns a connection into a
 * peer; local ones wait in m_unauthenticated until then. Public operations post to the loop, which
 * owns this state, and peer and relay changes are reported on the main queue. Stopping clears the
 * peers and switches the relay off, so rotating the code has to switch it on again.
 */
#include "TarnwickKit/IslandLinkServer.hpp"

#include <cmath>

#include "Foundation/Crypto.hpp"
#include "Foundation/Text.hpp"
#include "Platform/ServiceDiscovery.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/MessageChannel.hpp"
#include "TarnwickKit/RelayChannel.hpp"

namespace tarnwick {

namespace {
// Indexed by the listener state's numeric value, so the order must match that enum.
constexpr std::string_view kListenerStates[] = { "setup", "ready", "failed", "cancelled" };
}

std::shared_ptr<IslandLinkServer> IslandLinkServer::make(std::string pairingCode, std::string deviceName,
                                                         Uuid pairingGeneration, IslandLinkEnvironment environment) {
    return std::shared_ptr<IslandLinkServer>(
        new IslandLinkServer(std::move(pairingCode), std::move(deviceName), pairingGeneration, std::move(environment)));
}

// `env.queue` is dereferenced here and must be set.
IslandLinkServer::IslandLinkServer(std::string code, std::string name, Uuid generation, IslandLinkEnvironment env)
    : m_pairingCode(std::move(code)), m_deviceName(std::move(name)), m_env(std::move(env)), m_queue(*m_env.queue),
      m_pairingGeneration(generation) {}

void IslandLinkServer::post(std::function<void(IslandLinkServer&)> work) {
    // Public operations hold the server until their work has run.
    m_queue.post([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

// Replaces only the code that later authentications are compared with; the listener keeps the
// transport security derived at its start, and rotatePairingCode renews both. Pass the code
// normalised, since only the offered one is normalised before comparing.
void IslandLinkServer::setPairingCode(std::string code) {
    post([code = std::move(code)](IslandLinkServer& s) { s.m_pairingCode = code; });
}

// Used in later AuthResults; the advertisement keeps the name it was started with.
void IslandLinkServer::setDeviceName(std::string name) {
    post([name = std::move(name)](IslandLinkServer& s) { s.m_deviceName = name; });
}

void IslandLinkServer::start() {
    post([](IslandLinkServer& s) { s.startSteps(); });
}

void IslandLinkServer::stop() {
    post([](IslandLinkServer& s) { s.stopSteps(); });
}

// Reads the listener directly instead of posting: 0 until the work posted by start() has made one,
// and again after stop().
std::uint16_t IslandLinkServer::listenerPort() const { return m_listener ? m_listener->port() : 0; }

// Starting twice is a restart, because the old listener, channels and relay are dropped first. If
// no listener can be made, the server stays stopped.
void IslandLinkServer::startSteps() {
    stopSteps();
    // Port 0 lets the system pick a free port, which phones then learn from the advertisement.
    auto made = TcpListener::make(m_queue, m_env.listenAddress, 0, linkTransportSecurity(m_pairingCode));
    if (!made) {
        IslandLinkLog::print("🔗[server] failed to create listener: " + made.error().message);
        return;
    }
    m_listener = made.value();
    // The server owns the listener, so the handler must not hold the server strongly.
    std::weak_ptr<IslandLinkServer> weak = shared_from_this();
    m_listener->stateUpdateHandler = [](TcpListener::State state, const std::optional<Error>& error) {
        std::string line = "🔗[server] listener: " + std::string(kListenerStates[int(state)]);
        if (error) line += " (" + error->message + ")";
        IslandLinkLog::print(line);
    };
    m_listener->newConnectionHandler = [weak](std::shared_ptr<TcpConnection> connection) {
        if (auto self = weak.lock()) self->acceptConnection(std::move(connection));
    };
    if (m_env.discovery)
        m_advertisement = m_env.discovery->advertise(m_queue, m_deviceName, std::string(IslandLinkConfig::bonjourServiceType),
                                                     m_listener->port());
    m_listener->start();
}

void IslandLinkServer::stopSteps() {
    m_advertisement.reset();
    if (m_listener) m_listener->cancel();
    m_listener.reset();
    // The map is emptied before the channels are closed, and each onClose is cleared, so no close
    // handler edits the map during the loop, reports a disconnect or schedules a relay reconnect.
    auto channels = std::move(m_channels);
    m_channels.clear();
    for (auto& [id, channel] : channels) {
        channel->onClose = nullptr;
        channel->close();
    }
    m_authedKeys.clear();
    m_unauthenticated.clear();
    // A reconnect already scheduled cannot be cancelled; it finds this false and does nothing. The
    // relay's address and access key are kept.
    m_relayEnabled = false;
    m_relayChannel.reset();
    m_relayReconnectAttempts = 0;
}

// Runs before a new connection is registered, so the newcomer is never the one closed. With a full
// waiting list one entry goes and the newcomer brings it back to the limit.
void IslandLinkServer::makeRoomForUnauthenticated(const std::string& address) {
    const auto closeOldest = [this](auto&& matches) {
        std::optional<std::uint64_t> oldest;
        // The first match in iteration order is taken as the oldest.
        for (const auto& [id, from] : m_unauthenticated)
            if (matches(from)) {
                oldest = id;
                break;
            }
        if (!oldest) return;
        IslandLinkLog::print("🔗[server] closing the oldest unauthenticated connection (too many waiting)");
        const auto found = m_channels.find(*oldest);
        // Dropped at once rather than when the close is reported, so the second limit check below
        // already sees the shorter list.
        m_unauthenticated.erase(*oldest);
        if (found == m_channels.end()) return;
        // The copy keeps the channel alive through close(), whose handler may erase it from
        // m_channels.
        auto channel = found->second;
        channel->close();
    };
    std::size_t fromAddress = 0;
    for (const auto& [id, from] : m_unauthenticated) fromAddress += from == address;
    // The address's own limit comes first: a busy address then loses its own waiting connection,
    // and the slot this frees may spare one from another address.
    if (fromAddress >= maxUnauthenticatedPerAddress) closeOldest([&](const std::string& from) { return from == address; });
    if (m_unauthenticated.size() >= maxUnauthenticated) closeOldest([](const std::string&) { return true; });
}

void IslandLinkServer::acceptConnection(std::shared_ptr<TcpConnection> connection) {
    // Read before the connection is moved into its channel.
    const std::string address = connection->remoteHost();
    makeRoomForUnauthenticated(address);
    auto channel = MessageChannel::make(std::move(connection), m_queue);
    const std::uint64_t id = channel->id();
    m_channels[id] = channel;
    m_unauthenticated[id] = address;
    IslandLinkLog::print("🔗[server] connection accepted (" + std::to_string(m_channels.size()) + " open)");
    std::weak_ptr<IslandLinkServer> weakServer = shared_from_this();
    std::weak_ptr<MessageChannel> weakChannel = channel;
    channel->onReceive = [weakServer, weakChannel, id](const IslandCommand& command) {
        auto server = weakServer.lock();
        auto channel = weakChannel.lock();
        if (server && channel) server->handleServerCommand(command, *channel, id);
    };
    channel->onClose = [weakServer, id] {
        if (auto server = weakServer.lock()) server->localClosed(id);
    };
    channel->start();
    // This callback is not cancelled on success, so it checks again when it fires: the id must
    // still lack authentication and still name the same channel.
    m_queue.scheduleAt(m_queue.uptime() + authenticationDeadline, 0, RunLoopMode::common, [weakServer, weakChannel, id] {
        auto server = weakServer.lock();
        auto channel = weakChannel.lock();
        if (!server || !channel) return;
        if (server->m_authedKeys.contains(id)) return;
        const auto found = server->m_channels.find(id);
        if (found == server->m_channels.end() || found->second.get() != channel.get()) return;
        IslandLinkLog::print("🔗[server] dropping unauthenticated connection (auth deadline)");
        channel->close();
    });
}

bool IslandLinkServer::isRelay(std::uint64_t id) const { return m_relayChannel && m_relayChannel->id() == id; }

// Serves local and relay channels alike. Until its id is authenticated, a channel gets a reaction
// to Authenticate alone; other commands are dropped without an answer.
void IslandLinkServer::handleServerCommand(const IslandCommand& command, LinkChannel& channel, std::uint64_t id) {
    if (m_authedKeys.contains(id)) {
        logServerCommand(command);
        if (!onCommand) return;
        const Uuid generation = m_pairingGeneration;
        // Called directly on the link's loop, unlike the peer callbacks, which go through the main
        // queue. The generation tells the host which pairing the command arrived under.
        onCommand(command, generation, IslandLinkPeer { id, isRelay(id) });
        return;
    }
    const auto* authenticate = command.as<IslandCommand::Authenticate>();
    if (!authenticate) return;
    const std::string offered = IslandRelayConfig::normalizedToken(authenticate->code);
    // Compares in constant time, so the duration does not tell how much of an offered code was
    // right.
    if (!crypto::constantTimeEqual(crypto::view(offered), crypto::view(m_pairingCode))) {
        IslandLinkLog::print("🔗[server] auth REJECTED — wrong code");
        // The refusal does not close the channel here; the client closes its end when it reads
        // ok=false.
        channel.send(IslandCommand::AuthResult { false, m_deviceName });
        return;
    }
    m_authedKeys.insert(id);
    m_unauthenticated.erase(id);
    IslandLinkLog::print("🔗[server] auth OK — paired with a phone");
    // Must precede the relay settings below, because the client ignores commands that arrive
    // before a successful AuthResult.
    channel.send(IslandCommand::AuthResult { true, m_deviceName });
    if (m_relayEnabled && m_relayBaseURL) {
        channel.send(IslandCommand::RelayConfig { m_relayBaseURL->absoluteString() });
        // Adds the admission token that the first message lacks; it is derived from the access key
        // and the current code.
        channel.send(IslandCommand::RelayConfigV2 { m_relayBaseURL->absoluteString(),
                                                    IslandRelayConfig::admissionToken(m_relayAccessKey, m_pairingCode) });
    }
    notifyPeersChanged();
}

// Returns first when logging is not verbose, so the encoding done just to measure a payload costs
// nothing then.
void IslandLinkServer::logServerCommand(const IslandCommand& command) {
    if (!IslandLinkLog::verbose.load()) return;
    if (const auto* chunk = command.as<IslandCommand::ShareChunk>()) {
        IslandLinkLog::print("🔗[server] command: shareChunk #" + std::to_string(chunk->chunk.index) + " (" +
                             std::to_string(chunk->chunk.data.size()) + " bytes)");
        return;
    }
    if (command.as<IslandCommand::PointerMove>() || command.as<IslandCommand::Scroll>()) return;
    // Logged without a size, which would hint at how much was typed.
    if (command.as<IslandCommand::KeyText>()) return IslandLinkLog::print("🔗[server] command: keyText");
    const std::string_view name = command.caseName();
    if (command.as<IslandCommand::Authenticate>() || command.as<IslandCommand::RelayConfigV2>() ||
        command.as<IslandCommand::ActivityPushToken>() || command.as<IslandCommand::PushToStartToken>() ||
        command.as<IslandCommand::ActivityPushTokenV2>())
        return IslandLinkLog::print("🔗[server] command: " + std::string(name));
    // The case and the size of its payload; never its texts, paths, data or codes.
    const auto json = command.encoded();
    IslandLinkLog::print("🔗[server] command: " + std::string(name) + " (" +
                         std::to_string(json ? json->size() : 0) + " bytes)");
}

void IslandLinkServer::localClosed(std::uint64_t id) {
    m_channels.erase(id);
    m_unauthenticated.erase(id);
    // The erase count tells whether this was a peer; a connection that never authenticated closes
    // without a callback to the host.
    if (m_authedKeys.erase(id) > 0) {
        notifyPeersChanged();
        postPeerDisconnected({ id, false });
    }
    IslandLinkLog::print("🔗[server] connection closed (" + std::to_string(m_channels.size()) + " open)");
}

void IslandLinkServer::notifyPeersChanged() {
    // Counted on the loop that owns the set, then sent by value. A peer on the relay counts too.
    // The weak reference lets the server go before the callback runs.
    const int count = int(m_authedKeys.size());
    m_env.main->async([weak = weak_from_this(), count] {
        if (auto self = weak.lock(); self && self->onPeersChanged) self->onPeersChanged(count);
    });
}

void IslandLinkServer::postPeerDisconnected(IslandLinkPeer peer) {
    m_env.main->async([weak = weak_from_this(), peer] {
        if (auto self = weak.lock(); self && self->onPeerDisconnected) self->onPeerDisconnected(peer);
    });
}

// Ends every present connection, so phones must authenticate with the new code. It also starts a
// server that was not running.
void IslandLinkServer::rotatePairingCode(std::string code, Uuid generation) {
    post([code = std::move(code), generation](IslandLinkServer& s) {
        // Remembered first, because startSteps goes through stopSteps, which clears the flag.
        const bool relayWasEnabled = s.m_relayEnabled;
        s.m_pairingCode = code;
        s.m_pairingGeneration = generation;
        // The new code is already stored, as the listener's security and the relay request are
        // both derived from it.
        s.startSteps();
        if (relayWasEnabled && s.m_relayBaseURL) {
            s.m_relayEnabled = true;
            s.m_relayReconnectAttempts = 0;
            s.connectRelay();
        }
        // The closed channels had their handlers cleared, so this is what tells the host that its
        // peers are gone.
        s.notifyPeersChanged();
    });
}

void IslandLinkServer::enableRelay(Url baseURL, std::optional<std::string> accessKey) {
    post([baseURL = std::move(baseURL), accessKey = std::move(accessKey)](IslandLinkServer& s) {
        s.m_relayBaseURL = baseURL;
        s.m_relayAccessKey = IslandRelayConfig::normalizedAccessKey(accessKey);
        s.m_relayEnabled = true;
        s.m_relayReconnectAttempts = 0;
        // A relay channel already open is kept; the new address and key serve the next dial.
        if (!s.m_relayChannel) s.connectRelay();
    });
}

// Does nothing while a relay channel exists, so there is at most one. A code too short for the
// relay leaves the relay enabled but undialled, with no retry scheduled.
void IslandLinkServer::connectRelay() {
    if (!m_relayEnabled || m_relayChannel || !m_relayBaseURL) return;
    if (!pairingCodeAllowsRelay(m_pairingCode)) {
        IslandLinkLog::print("🔗[server] relay not dialed: the pairing code is shorter than a generated one, "
                             "so what the relay sees of it would give it away");
        return;
    }
    const auto admission = IslandRelayConfig::admissionToken(m_relayAccessKey, m_pairingCode);
    auto request = IslandRelayConfig::request(*m_relayBaseURL, m_pairingCode, RelayRole::host, admission);
    if (!request) return;
    auto channel = RelayChannel::make(std::move(*request), RelayRole::host, m_pairingCode, m_queue,
                                      m_env.relayTrustedCertificatesPem);
    const std::uint64_t id = channel->id();
    // Registered like a local channel, so send and broadcast need no special case, but not in
    // m_unauthenticated and without a deadline, as it may wait long for a phone.
    m_channels[id] = channel;
    m_relayChannel = channel;
    IslandLinkLog::print("🔗[server] dialing relay…");
    std::weak_ptr<IslandLinkServer> weakServer = shared_from_this();
    std::weak_ptr<RelayChannel> weakChannel = channel;
    channel->onReady = [weakServer] {
        if (auto server = weakServer.lock()) server->relayReady();
    };
    channel->onReceive = [weakServer, weakChannel, id](const IslandCommand& command) {
        auto server = weakServer.lock();
        auto channel = weakChannel.lock();
        if (server && channel) server->handleServerCommand(command, *channel, id);
    };
    // The direction of the change is ignored: a phone arriving or leaving both end the current
    // authentication.
    channel->onPeerPresence = [weakServer, id](bool) {
        if (auto server = weakServer.lock()) server->relayPresence(id);
    };
    channel->onClose = [weakServer, id] {
        if (auto server = weakServer.lock()) server->relayClosed(id);
    };
    channel->start();
}

void IslandLinkServer::relayReady() {
    // Reset here, so a connection that drops later starts again from the shortest wait.
    m_relayReconnectAttempts = 0;
    IslandLinkLog::print("🔗[server] relay host connected");
    m_env.main->async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->onRelayStateChanged) self->onRelayStateChanged(true);
    });
}

// The channel itself stays open. With its id out of m_authedKeys, the next Authenticate over it is
// checked as a new one; when nobody was authenticated, nothing is reported.
void IslandLinkServer::relayPresence(std::uint64_t id) {
    if (m_authedKeys.erase(id) == 0) return;
    notifyPeersChanged();
    postPeerDisconnected({ id, true });
}

void IslandLinkServer::relayClosed(std::uint64_t id) {
    m_channels.erase(id);
    const bool wasAuthenticated = m_authedKeys.erase(id) > 0;
    // Compared by id, so a late close cannot drop a newer relay channel. It must be cleared before
    // the retry, since connectRelay returns while it is set.
    if (m_relayChannel && m_relayChannel->id() == id) m_relayChannel.reset();
    if (wasAuthenticated) {
        notifyPeersChanged();
        postPeerDisconnected({ id, true });
    }
    // Sent even if the channel closed before it was ever ready, so the host can see false without
    // a preceding true.
    m_env.main->async([weak = weak_from_this()] {
        if (auto self = weak.lock(); self && self->onRelayStateChanged) self->onRelayStateChanged(false);
    });
    if (m_relayEnabled) scheduleRelayReconnect();
}

// Waits 2, 4, 8 and 16 seconds, then 30 for each further attempt, since the fifth power, 32,
// exceeds the cap.
void IslandLinkServer::scheduleRelayReconnect() {
    const int n = ++m_relayReconnectAttempts;
    const double delay = std::min(std::pow(2.0, std::min(n, 5)), 30.0);
    IslandLinkLog::print("🔗[server] relay reconnect in " + std::to_string(int(delay)) + "s");
    m_queue.scheduleAt(m_queue.uptime() + delay, 0, RunLoopMode::common, [weak = weak_from_this()] {
        auto self = weak.lock();
        // The relay may have been switched off or dialled by another path during the wait.
        if (self && self->m_relayEnabled && !self->m_relayChannel) self->connectRelay();
    });
}

// Reaches authenticated peers only; `lanOnly` leaves out the one on the relay.
void IslandLinkServer::broadcast(IslandCommand command, bool lanOnly) {
    post([command = std::move(command), lanOnly](IslandLinkServer& s) {
        for (const std::uint64_t id : s.m_authedKeys) {
            if (lanOnly && s.isRelay(id)) continue;
            const auto found = s.m_channels.find(id);
            if (found != s.m_channels.end()) found->second->send(command);
        }
    });
}

void IslandLinkServer::send(IslandCommand command, IslandLinkPeer to) { send(std::move(command), to, nullptr); }

// Only the peer's id is looked up. If it is no longer authenticated or connected, the command is
// dropped but the completion still runs, so callers waiting on it are not left hanging.
void IslandLinkServer::send(IslandCommand command, IslandLinkPeer to, std::function<void()> completion) {
    post([command = std::move(command), to, completion = std::move(completion)](IslandLinkServer& s) mutable {
        const auto found = s.m_channels.find(to.id);
        if (s.m_authedKeys.contains(to.id) && found != s.m_channels.end()) {
            found->second->send(command, std::move(completion));
        } else if (completion) {
            completion();
        }
    });
}

}
