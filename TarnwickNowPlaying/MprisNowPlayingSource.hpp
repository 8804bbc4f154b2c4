#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Platform/NowPlayingSource.hpp"

struct sd_bus_message;

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::desktop {

class BusConnection;

// The desktop's media players over MPRIS on the session bus. The active player is one that is playing,
// else the one whose playback state changed most recently. With no bus or no player, nothing is playing.
class MprisNowPlayingSource final : public NowPlayingSource {
public:
    // An empty address means the user's session bus.
    explicit MprisNowPlayingSource(RunLoop& loop, std::string busAddress = {});
    ~MprisNowPlayingSource() override;

    // Artwork files above this size are not sent: base64 of it keeps a line far below the reader's 8 MiB.
    // The same cap holds for the bytes of a data: address.
    static constexpr std::int64_t maximumArtworkBytes = 2 * 1024 * 1024;
    // An https: artwork address longer than this is not passed on.
    static constexpr std::size_t maximumArtworkURLBytes = 4096;
    // A player's texts are cut to this many bytes, at a character's end, and only its first artists are
    // read, so a line stays far below the reader's 8 MiB whatever a player sends.
    static constexpr std::size_t maximumFieldBytes = 16 * 1024;
    static constexpr std::size_t maximumArtists = 64;
    // A reported position within this many seconds of the extrapolated one keeps the earlier sample.
    static constexpr double positionTolerance = 1.0;

    bool isAvailable() const override { return true; }
    bool canIdentifyClient() const override { return true; }
    void registerForNotifications() override;
    void getNowPlayingInfo(std::function<void(std::optional<NowPlayingInfo>)> callback) override;
    void getNowPlayingClient(std::function<void(std::optional<std::string>)> callback) override;
    bool sendCommand(NowPlayingCommand command) override;
    void setElapsedTime(double seconds) override;

    // A variant holding a string or a list of them, read element by element so that a list of millions
    // costs one pass; only the first `maximumArtists` are kept. False for another kind.
    static bool readStringList(sd_bus_message* m, std::vector<std::string>& out);

    // For tests: connected, every player loaded, no call waiting for its reply.
    bool isSettled() const;
    std::optional<std::string> activePlayerName() const;

    struct Player;

private:
    bool ensureConnected();
    void disconnected();
    void discoverPlayers();
    void addPlayer(const std::string& name, const std::string& owner);
    void loadPlayer(const std::string& name);
    void removePlayer(const std::string& name);
    Player* playerWithOwner(const std::string& owner);
    Player* activePlayer();
    void notify(NowPlayingNotice notice);
    // A call that discovery or loading depends on: requests for information wait until all have ended.
    void loadingCall(sd_bus_message* call, std::function<void(sd_bus_message*)> handler);
    void finishedLoading();
    NowPlayingInfo infoFor(Player& player, std::optional<double> position);
    std::optional<Bytes> artworkFor(const Player& player);
    std::optional<Bytes> dataArtwork(const std::string& url);

    friend struct MprisSignals;
    void nameOwnerChanged(sd_bus_message* m);
    void propertiesChanged(sd_bus_message* m);
    void seeked(sd_bus_message* m);

    RunLoop& m_loop;
    std::string m_address;
    std::unique_ptr<BusConnection> m_connection;
    std::map<std::string, std::unique_ptr<Player>> m_players;  // by well-known name
    std::uint64_t m_changeCounter { 0 };
    bool m_registered { false };
    int m_loading { 0 };
    // Requests made while players are being discovered or loaded, answered once they are.
    std::vector<std::function<void()>> m_waiting;
    struct ArtworkCache {
        std::string path;
        std::int64_t size { -1 };
        std::int64_t mtimeNs { 0 };
        Bytes bytes;
    } m_artwork;
    // The last data: address read, and its bytes.
    std::string m_dataURL;
    Bytes m_dataBytes;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
