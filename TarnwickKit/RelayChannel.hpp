#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/LinkChannel.hpp"
#include "TarnwickKit/RelaySealing.hpp"

namespace tarnwick {

class WebSocketClient;

// The channel through the relay: one WebSocket to the room of the pairing code. Commands cross it only
// sealed (RelaySealing); the relay's presence frames {"t":"peer"|"host","present":bool} tell each end about
// the other. A host signals ready once, when the socket opens; a client each time the keys are exchanged
// after the host shows up. Everything runs on `queue`, the owner's loop.
class RelayChannel final : public LinkChannel, public std::enable_shared_from_this<RelayChannel> {
public:
    static constexpr double pingInterval = 25;

    // `pairingCode` keys the sealing; the request carries only what the relay may see.
    static std::shared_ptr<RelayChannel> make(RelayRequest request, RelayRole role, std::string pairingCode,
                                              RunLoop& queue,
                                              std::optional<std::string> trustedCertificatesPem = std::nullopt);
    ~RelayChannel() override;

    // Host only: the other end joined (true) or left (false) the room.
    std::function<void(bool)> onPeerPresence;

    void sendReporting(const IslandCommand& command, std::function<void(bool handed)> completion) override;
    void start() override;
    void close() override;

    bool isClosed() const { return m_isClosed; }
    RelayRole role() const { return m_role; }

private:
    RelayChannel(RelayRequest request, RelayRole role, std::string pairingCode, RunLoop& queue,
                 std::optional<std::string> trusted);
    void handleMessage(const Bytes& bytes);
    void sendText(const std::string& text, std::function<void(bool)> completion);
    void signalReady();
    void beginExchange();

    RelayRequest m_request;
    RelayRole m_role;
    RunLoop& m_queue;
    std::optional<std::string> m_trusted;
    RelaySealing m_sealing;
    std::shared_ptr<WebSocketClient> m_socket;
    Timer m_pingTimer;
    bool m_isClosed { false };
    bool m_didSignalReady { false };
};

}
