/*
 * Carries commands through a WebSocket relay, sealing each before it leaves and opening each that
 * arrives. start() opens the socket and a ping timer; a presence frame then begins a key exchange,
 * the salts cross, and from then on sendReporting can get a command sealed. handleMessage tries a
 * parsed frame as presence, then as a salt, then as a sealed command. A lost socket, a refused
 * frame or the host leaving leads to close(), which drops the socket and the keys and calls
 * onClose once.
 */
#include "TarnwickKit/RelayChannel.hpp"

#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"

#include "TarnwickKit/WebSocketClient.hpp"

namespace tarnwick {

namespace {
constexpr std::uint16_t kGoingAway = 1001;

// A presence frame of the relay: {"t": "peer" | "host", "present": bool}.
struct RelayControl {
    enum class Kind { peer, host };
    Kind kind;
    bool present;

    // Extra keys are allowed. A missing key, a wrong type or another value of "t" gives nothing,
    // and the caller then tries the frame as a salt or a sealed one.
    static std::optional<RelayControl> decode(const nlohmann::json& json) {
        if (!json.is_object()) return std::nullopt;
        const auto t = json.find("t");
        const auto present = json.find("present");
        if (t == json.end() || present == json.end() || !t->is_string() || !present->is_boolean()) return std::nullopt;
        const auto& kind = t->get_ref<const std::string&>();
        if (kind == "peer") return RelayControl { Kind::peer, present->get<bool>() };
        if (kind == "host") return RelayControl { Kind::host, present->get<bool>() };
        return std::nullopt;
    }
};
}

std::shared_ptr<RelayChannel> RelayChannel::make(RelayRequest request, RelayRole role, std::string pairingCode,
                                                 RunLoop& queue, std::optional<std::string> trusted) {
    return std::shared_ptr<RelayChannel>(
        new RelayChannel(std::move(request), role, std::move(pairingCode), queue, std::move(trusted)));
}

RelayChannel::RelayChannel(RelayRequest request, RelayRole role, std::string pairingCode, RunLoop& queue,
                           std::optional<std::string> trusted)
    : m_request(std::move(request)), m_role(role), m_queue(queue), m_trusted(std::move(trusted)),
      m_sealing(role, IslandRelayConfig::normalizedToken(pairingCode)) {}

RelayChannel::~RelayChannel() = default;

void RelayChannel::start() {
    // A second start would replace the live socket, and a closed channel stays closed.
    if (m_socket || m_isClosed) return;
    // The last option is the size after sealing, because Base64 and the wrapper make a frame
    // larger than the clear JSON that maxMessageBytes bounds.
    WebSocketClient::Options options { m_request.url, m_request.headers, m_request.timeoutInterval, m_trusted,
                                       RelaySealing::sealedSize(std::size_t(IslandLinkConfig::maxMessageBytes)) };
    m_socket = WebSocketClient::make(m_queue, std::move(options));
    std::weak_ptr<RelayChannel> weak = shared_from_this();
    m_socket->onOpen = [weak] {
        auto self = weak.lock();
        if (!self || self->m_isClosed || self->m_role != RelayRole::host || self->m_didSignalReady) return;
        // A host is thus ready before any keys exist; a command sent at that point completes with
        // false.
        self->m_didSignalReady = true;
        if (self->onReady) self->onReady();
    };
    m_socket->onMessage = [weak](const Bytes& message, bool) {
        if (auto self = weak.lock(); self && !self->m_isClosed) self->handleMessage(message);
    };
    m_socket->onClose = [weak](std::optional<Error> error) {
        auto self = weak.lock();
        if (!self || self->m_isClosed) return;
        IslandLinkLog::print("🔗[relay] receive closed: " + (error ? error->localizedDescription() : std::string("closed")));
        self->close();
    };
    // A failed ping is only logged; the socket's onClose is what ends the channel.
    m_pingTimer = Timer::scheduled(m_queue, pingInterval, true, 0, [weak] {
        auto self = weak.lock();
        if (!self || self->m_isClosed || !self->m_socket) return;
        self->m_socket->sendPing([](std::optional<Error> error) {
            if (error) IslandLinkLog::print("🔗[relay] ping failed: " + error->localizedDescription());
        });
    }, RunLoopMode::common);
    m_socket->start();
}

void RelayChannel::signalReady() {
    m_didSignalReady = true;
    if (onReady) onReady();
}

void RelayChannel::handleMessage(const Bytes& bytes) {
    // Parsed once for every kind of frame it could be.
    const auto document = JsonDocument::parse(bytes);
    if (!document) return;
    const nlohmann::json& json = document.value().json();
    if (const auto control = RelayControl::decode(json)) {
        // Each end acts on the presence of the other kind only; a frame about its own kind returns
        // below without touching the keys.
        if (m_role == RelayRole::host && control->kind == RelayControl::Kind::peer) {
            // Whoever is in the room now gets fresh keys; the old ones are gone either way.
            m_sealing.reset();
            if (control->present) beginExchange();
            if (onPeerPresence) onPeerPresence(control->present);
        } else if (m_role == RelayRole::client && control->kind == RelayControl::Kind::host) {
            // The host leaving ends a client's channel, while a host whose peer leaves just
            // forgets the keys and stays for the next one.
            if (!control->present) return close();
            beginExchange();
        }
        return;
    }
    std::optional<std::string> reply;
    switch (m_sealing.receiveSalt(json, reply)) {
    case RelaySealing::Verdict::accepted:
        // A reply exists when the other end's salt came before this end had begun. It goes out
        // ahead of signalReady, so the other end can derive its keys before a command sent from
        // onReady reaches it.
        if (reply) sendText(*reply, nullptr);
        if (m_role == RelayRole::client) signalReady();
        return;
    case RelaySealing::Verdict::refused:
        IslandLinkLog::print("🔗[relay] closing: a second or malformed salt in one key exchange");
        return close();
    case RelaySealing::Verdict::notMine: break;
    }
    // Only sealed frames carry commands; a clear one from the other end is dropped.
    std::string opened;
    switch (m_sealing.open(json, opened)) {
    case RelaySealing::Verdict::accepted: break;
    case RelaySealing::Verdict::refused:
        IslandLinkLog::print("🔗[relay] closing: a sealed frame out of sequence or that does not open");
        return close();
    // A sealed frame that comes before the keys exist also lands here: it is dropped and the
    // channel stays open.
    case RelaySealing::Verdict::notMine: return;
    }
    auto command = IslandCommand::decode(opened);
    if (command && onReceive) onReceive(command.value());
}

void RelayChannel::beginExchange() {
    auto salt = m_sealing.beginExchange();
    if (!salt) {
        IslandLinkLog::print("🔗[relay] closing: no randomness for a salt");
        return close();
    }
    sendText(*salt, nullptr);
}

void RelayChannel::sendText(const std::string& text, std::function<void(bool)> completion) {
    if (!m_socket) {
        if (completion) completion(false);
        return;
    }
    m_socket->sendText(text, [completion = std::move(completion)](std::optional<Error> error) {
        if (error) IslandLinkLog::print("🔗[relay] send error: " + error->localizedDescription());
        if (completion) completion(!error);
    });
}

void RelayChannel::sendReporting(const IslandCommand& command, std::function<void(bool)> completion) {
    // The checks and the sealing run on the owner's loop, where the keys and counters change. The
    // command is copied because the caller's reference may be gone by then, and the strong
    // reference keeps the channel until the work has run.
    m_queue.post([self = shared_from_this(), command, completion = std::move(completion)]() mutable {
        if (self->m_isClosed || !self->m_socket) {
            if (completion) completion(false);
            return;
        }
        const auto json = command.encoded();
        // Nothing leaves before the keys exist, and nothing the other end would refuse.
        std::optional<std::string> sealed;
        // The size is checked before sealing because seal takes the next counter: a number used up
        // on a frame that is never sent would make the following frame look out of sequence to the
        // other end.
        if (json && json->size() <= std::size_t(IslandLinkConfig::maxMessageBytes)) sealed = self->m_sealing.seal(*json);
        if (!sealed) {
            if (completion) completion(false);
            return;
        }
        self->sendText(*sealed, std::move(completion));
    });
}

void RelayChannel::close() {
    if (m_isClosed) return;
    // Set first, so the socket's own onClose, or a close() called from a handler, does nothing
    // more.
    m_isClosed = true;
    // Keeps the channel alive to the end of this function, even if onClose drops the last other
    // reference.
    auto self = shared_from_this();
    m_pingTimer.invalidate();
    if (m_socket) m_socket->close(kGoingAway);
    m_socket.reset();
    m_sealing.reset();
    if (onClose) onClose();
}

}
