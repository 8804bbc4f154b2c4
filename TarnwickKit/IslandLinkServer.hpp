#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/Uuid.hpp"
#include "TarnwickKit/IslandCommand.hpp"
#include "TarnwickKit/IslandLinkEnvironment.hpp"

namespace tarnwick {

class LinkChannel;
class RelayChannel;
class TcpListener;
namespace platform {
class ServiceAdvertisement;
}

// The channel a message came from.
struct IslandLinkPeer {
    std::uint64_t id { 0 };
    bool viaRelay { false };
    bool operator==(const IslandLinkPeer&) const = default;
};

// The Mac's end of the companion link: advertises "_tarnwick._tcp", accepts TLS connections keyed by the
// pairing code, requires `authenticate` within 15 s, and hands every later message to `onCommand` on its
// own loop. Optionally it also hosts the relay room of the code. Public operations post to the loop; the
// other callbacks go to the main queue. Call stop() before letting the server go.
class IslandLinkServer : public std::enable_shared_from_this<IslandLinkServer> {
public:
    static constexpr double authenticationDeadline = 15;
    // Connections that have not authenticated yet, in all and from one address: a newcomer past either
    // bound closes the oldest of them, so no one can hold the listener without the code.
    static constexpr std::size_t maxUnauthenticated = 16;
    static constexpr std::size_t maxUnauthenticatedPerAddress = 4;

    static std::shared_ptr<IslandLinkServer> make(std::string pairingCode, std::string deviceName,
                                                  Uuid pairingGeneration, IslandLinkEnvironment environment);

    // Setting changes the next comparison, dial and start, not a running listener. The value travels to the
    // link's loop like every other operation, so the host's thread never shares it with the link's.
    void setPairingCode(std::string code);
    void setDeviceName(std::string name);

    std::function<void(const IslandCommand&, const Uuid& pairingGeneration, const IslandLinkPeer&)> onCommand;
    std::function<void(int)> onPeersChanged;
    std::function<void(const IslandLinkPeer&)> onPeerDisconnected;
    std::function<void(bool)> onRelayStateChanged;

    void start();
    void stop();
    void rotatePairingCode(std::string code, Uuid pairingGeneration);
    void enableRelay(Url baseURL, std::optional<std::string> accessKey);
    void broadcast(IslandCommand command, bool lanOnly);
    void send(IslandCommand command, IslandLinkPeer to);
    void send(IslandCommand command, IslandLinkPeer to, std::function<void()> completion);

    // On the loop: the listener's port (0 without one), and the open channels.
    std::uint16_t listenerPort() const;
    std::size_t channelCount() const { return m_channels.size(); }

private:
    IslandLinkServer(std::string pairingCode, std::string deviceName, Uuid generation, IslandLinkEnvironment env);
    void post(std::function<void(IslandLinkServer&)> work);
    void startSteps();
    void stopSteps();
    void acceptConnection(std::shared_ptr<TcpConnection> connection);
    void makeRoomForUnauthenticated(const std::string& address);
    void handleServerCommand(const IslandCommand& command, LinkChannel& channel, std::uint64_t id);
    void logServerCommand(const IslandCommand& command);
    void localClosed(std::uint64_t id);
    void notifyPeersChanged();
    void postPeerDisconnected(IslandLinkPeer peer);
    void connectRelay();
    void relayReady();
    void relayPresence(std::uint64_t id);
    void relayClosed(std::uint64_t id);
    void scheduleRelayReconnect();
    bool isRelay(std::uint64_t id) const;

    // Only on the loop.
    std::string m_pairingCode;
    std::string m_deviceName;
    IslandLinkEnvironment m_env;
    RunLoop& m_queue;
    std::shared_ptr<TcpListener> m_listener;
    std::unique_ptr<platform::ServiceAdvertisement> m_advertisement;
    std::map<std::uint64_t, std::shared_ptr<LinkChannel>> m_channels;
    std::set<std::uint64_t> m_authedKeys;
    // The local channels that have not authenticated, by id (oldest first), with their peer's address.
    std::map<std::uint64_t, std::string> m_unauthenticated;
    Uuid m_pairingGeneration;
    std::optional<Url> m_relayBaseURL;
    std::optional<std::string> m_relayAccessKey;
    bool m_relayEnabled { false };
    std::shared_ptr<RelayChannel> m_relayChannel;
    int m_relayReconnectAttempts { 0 };
};

}

template <> struct std::hash<tarnwick::IslandLinkPeer> {
    std::size_t operator()(const tarnwick::IslandLinkPeer& p) const noexcept {
        return std::hash<std::uint64_t>()(p.id) * 31 + std::size_t(p.viaRelay);
    }
};
