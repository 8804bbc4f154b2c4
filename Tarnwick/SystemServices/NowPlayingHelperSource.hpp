#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Result.hpp"
#include "Platform/HttpClient.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

class Process;

// Runs the now-playing helper tool as a child with both pipes, turns its JSON lines into states and writes
// player commands to it. A helper that exits is started again after a doubling delay; five helpers in a row
// that die quickly without a line make it give up until the next start. Main thread only.
class MediaRemoteNowPlayingSource {
public:
    static constexpr std::size_t maximumBufferedBytes = 8'388'608;
    static constexpr int rapidExitLimit = 5;
    // A run shorter than this without a decoded line counts as a rapid exit.
    static constexpr double rapidRunTime = 30;
    static constexpr double maximumRestartDelay = 60;
    static constexpr const char* logSubsystem = "com.tarnwick.nowplaying";
    static constexpr const char* logCategory = "mediaremote";

    explicit MediaRemoteNowPlayingSource(RunLoop& loop = RunLoop::main());
    ~MediaRemoteNowPlayingSource();
    MediaRemoteNowPlayingSource(const MediaRemoteNowPlayingSource&) = delete;
    MediaRemoteNowPlayingSource& operator=(const MediaRemoteNowPlayingSource&) = delete;

    // Each published state, and none when the source stops being live.
    std::function<void(const std::optional<NowPlayingState>&)> onState;
    bool isLive() const { return m_isLive; }

    // Resets the back-off and launches the helper.
    void start();
    // Writes one command line; false without writing when not live, and false when the line cannot be
    // encoded (a position that is not finite) or was not written.
    bool send(const std::string& command, std::optional<double> seconds = std::nullopt);

    // The helper of the running executable: <its folder>/../libexec/<its name>/TarnwickNowPlaying.
    static std::filesystem::path helperURL();
    // Where launches look; the helper's path unless a test points it elsewhere.
    std::filesystem::path helperPath { helperURL() };

    // The pipe's bytes and the helper's exit as they reach the main thread, each with the run they belong to.
    void consumeOutput(std::string_view bytes, unsigned generation);
    void handleExit(unsigned generation);
    void decodeLine(std::string_view line);

    // For the tests.
    unsigned generation() const { return m_generation; }
    double restartDelay() const { return m_restartDelay; }
    int rapidExits() const { return m_rapidExits; }
    bool gaveUp() const { return m_gaveUp; }
    bool isRunning() const { return m_process != nullptr; }
    bool hasPendingRespawn() const { return m_respawn.isPending(); }
    std::size_t bufferedBytes() const { return m_buffer.size(); }
    // Pretends a helper run is under way, so fed bytes and exits count for `generation()`.
    void beginRunForTesting();

    // The largest side, in pixels, artwork is decoded to: the expanded view's 62-point tile at the island's
    // largest scale (1.25) on a three-times display is 233 pixels.
    static constexpr int artworkMaxPixelSize = 256;
    // Artwork a player links by https: is fetched within the helper's cap on artwork bytes, and given up on
    // after this many seconds; meanwhile, and after a failure, the track shows without it.
    static constexpr std::size_t artworkFetchBytes = 2 * 1024 * 1024;
    static constexpr double artworkFetchTimeout = 10;

    // The pending artwork's bytes were decoded off the main thread (none: they hold no image), with the
    // colours of that image.
    void artworkResolved(const Bytes& data, std::optional<platform::Bitmap> image, const ArtworkColors& colors);

    // Linked artwork was fetched and decoded (none: it could not be, or held no image).
    void fetchedArtworkResolved(const std::string& url, std::optional<platform::Bitmap> image, const ArtworkColors& colors);

private:
    struct PendingArtwork {
        Bytes data;
        std::string identity;
    };
    void launch();
    void closePipes();
    void resolveArtwork();
    void fetchArtwork(const std::string& url, const std::string& identity);
    void artworkFetched(const std::string& url, Result<platform::HttpResponse> answer);
    void forgetArtwork();
    void stopBeingLive();

    RunLoop& m_loop;
    bool m_isLive { false };
    std::unique_ptr<Process> m_process;
    bool m_hasInput { false };
    std::string m_buffer;
    double m_restartDelay { 1.0 };
    int m_rapidExits { 0 };
    bool m_gaveUp { false };
    std::optional<double> m_launchedAt;
    bool m_launchDecoded { false };
    unsigned m_generation { 0 };
    WorkItem m_respawn;
    std::optional<platform::Bitmap> m_artwork;
    ArtworkColor m_artworkAccent;
    std::vector<ArtworkColor> m_artworkPalette;
    std::optional<std::string> m_artworkIdentity;
    std::optional<Bytes> m_artworkData;
    std::optional<PendingArtwork> m_pendingArtwork;
    // The last bytes that held no image, so their line is not held for them again.
    std::optional<Bytes> m_undecodableArtwork;
    // Linked artwork: the fetch under way, the address the shown artwork came from, the last that failed.
    struct ArtworkFetch {
        std::string url;
        std::string identity;
        Cancellable token;
    };
    std::optional<ArtworkFetch> m_artworkFetch;
    std::optional<std::string> m_artworkURL;
    std::optional<std::string> m_failedArtworkURL;
    std::optional<std::string> m_pendingLine;
    std::optional<NowPlayingState> m_lastState;
    bool m_testRun { false };
    std::shared_ptr<int> m_lifetime { std::make_shared<int>(0) };
};

}
