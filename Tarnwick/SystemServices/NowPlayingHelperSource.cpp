/*
 * Runs a helper process that prints what is playing as lines of JSON, publishes each usable line
 * through onState, and writes commands to the helper's input. Output goes from launch's callback
 * to consumeOutput, which cuts it into lines for decodeLine. A line with a new inline picture is
 * held until the picture is decoded; a linked picture is fetched while its line goes out without
 * it. When the helper exits, handleExit clears the run and plans a restart with a growing delay.
 * Late callbacks are filtered by a generation number, the lifetime pointer, and the bytes or URL
 * of the picture awaited.
 */
#include "Tarnwick/SystemServices/NowPlayingHelperSource.hpp"
#include "Foundation/Text.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Foundation/Logger.hpp"
#include "Foundation/Process.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

namespace {

using nlohmann::json;

const Logger& log() {
    static const Logger logger(MediaRemoteNowPlayingSource::logSubsystem, MediaRemoteNowPlayingSource::logCategory);
    return logger;
}

// An absent member and one of the wrong type both read as empty, so an artist given as 5 counts as
// no artist.
std::string stringMember(const json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives 0 for an absent member or another type; a duration sent as the string "180" reads as 0.
double numberMember(const json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::shared_ptr<platform::ImageCodec> helperArtworkCodec() {
    return platform::Services::isInstalled() ? platform::Services::current().imageCodec : nullptr;
}

struct DecodedHelperArtwork {
    std::optional<platform::Bitmap> image;
    ArtworkColors colors;
};

// On the colour queue: the picture no larger than any view shows it, and its colours.
DecodedHelperArtwork decodeHelperArtwork(const platform::ImageCodec& codec, const Bytes& data) {
    DecodedHelperArtwork decoded;
    decoded.image = codec.thumbnail(data, MediaRemoteNowPlayingSource::artworkMaxPixelSize);
    // An empty bitmap is turned into no image, so later code has only the optional to test.
    if (decoded.image && decoded.image->isNull()) decoded.image.reset();
    if (decoded.image) decoded.colors = NowPlayingService::colorsOfThumbnail(*decoded.image);
    return decoded;
}

// The arguments are taken by value because they have to outlive the co_await. The raw source
// pointer is used only after the weak pointer still locks. The bytes can be moved into the job,
// since the result is matched by URL.
Task<void> resolveFetchedHelperArtwork(std::weak_ptr<int> weak, MediaRemoteNowPlayingSource* source,
                                       std::shared_ptr<platform::ImageCodec> codec, std::string url, Bytes data) {
    auto decoding = onQueue(NowPlayingService::artworkColorQueue(), [codec, data = std::move(data)] {
        return decodeHelperArtwork(*codec, data);
    });
    auto decoded = co_await decoding;
    if (weak.lock()) source->fetchedArtworkResolved(url, std::move(decoded.image), decoded.colors);
}

}

// Decodes `data` on the colour queue, scaled while it is read, and answers the image and its colours to the
// source, unless the source went away meanwhile.
Task<void> resolveHelperArtwork(std::weak_ptr<int> weak, MediaRemoteNowPlayingSource* source,
                                std::shared_ptr<platform::ImageCodec> codec, Bytes data);

MediaRemoteNowPlayingSource::MediaRemoteNowPlayingSource(RunLoop& loop) : m_loop(loop) {}

MediaRemoteNowPlayingSource::~MediaRemoteNowPlayingSource() {
    // The helper ends by itself when its input closes with us.
    if (m_process) {
        // The callbacks go before the input closes, so the exit this causes is no longer reported
        // to an object being destroyed.
        m_process->onExit = nullptr;
        m_process->onOutputData = nullptr;
        m_process->closeInput();
    }
}

std::filesystem::path MediaRemoteNowPlayingSource::helperURL() { return helperOfExecutable("TarnwickNowPlaying"); }

// Also the way back after giving up, as it clears the count and the delay. With a helper already
// running, launch returns without starting a second.
void MediaRemoteNowPlayingSource::start() {
    m_respawn.cancel();
    m_restartDelay = 1.0;
    m_rapidExits = 0;
    m_gaveUp = false;
    launch();
}

// m_testRun takes the place of a process, so consumeOutput and handleExit accept this run although
// m_process is empty.
void MediaRemoteNowPlayingSource::beginRunForTesting() {
    ++m_generation;
    m_testRun = true;
    m_launchedAt = m_loop.uptime();
    m_launchDecoded = false;
}

void MediaRemoteNowPlayingSource::launch() {
    if (m_process || m_gaveUp) return;
    // access also succeeds for a directory that can be searched, hence the separate test. No retry
    // is planned from here; the next start() tries again.
    if (helperPath.empty() || ::access(helperPath.c_str(), X_OK) != 0 || std::filesystem::is_directory(helperPath)) {
        log().error("helper missing at {} — staying on AppleScript", publicValue(helperPath.string()));
        return;
    }
    auto process = std::make_unique<Process>(helperPath, std::vector<std::string> {}, m_loop);
    process->pipesInput = true;
    // Each run gets its own number. Output or an exit still on its way from an earlier run carries
    // the older number and is ignored.
    const unsigned generation = ++m_generation;
    std::weak_ptr<int> weak = m_lifetime;
    // Raw bytes: lines are cut here, under our own cap. Standard error is drained and dropped.
    process->onOutputData = [this, weak, generation](std::string_view bytes) {
        if (weak.lock()) consumeOutput(bytes, generation);
    };
    process->onExit = [this, weak, generation](const ProcessStatus&) {
        if (!weak.lock()) return;
        // The process object may not be destroyed under its own callback's caller in every case; go a turn on.
        m_loop.post([this, weak, generation] {
            if (weak.lock()) handleExit(generation);
        });
    };
    const Status started = process->start();
    if (!started.ok()) {
        log().error("helper failed to launch: {}", publicValue(started.error().localizedDescription()));
        return;
    }
    // Kept only once it has started, so a failed start leaves m_process empty and a later launch
    // is not turned away.
    m_process = std::move(process);
    m_hasInput = true;
    m_testRun = false;
    m_launchedAt = m_loop.uptime();
    m_launchDecoded = false;
    log().info("now playing helper running");
}

// A chunk may end in the middle of a line. If one complete line and half of the next arrive, the
// first is decoded and the half waits in m_buffer for the following chunk.
void MediaRemoteNowPlayingSource::consumeOutput(std::string_view bytes, unsigned generation) {
    if ((!m_process && !m_testRun) || generation != m_generation) return;
    m_buffer.append(bytes);
    std::size_t from = 0;
    for (std::size_t newline; (newline = m_buffer.find('\n', from)) != std::string::npos; from = newline + 1) {
        // A line's decoding may publish; a callback that ends this run leaves the rest unread.
        const std::string line = m_buffer.substr(from, newline - from);
        // An onState callback may call send, and a failed write there runs handleExit, which
        // clears m_buffer. So the line is a copy, and the position is not used again once the run
        // has changed.
        decodeLine(line);
        if (generation != m_generation || (!m_process && !m_testRun)) return;
    }
    m_buffer.erase(0, from);
    // Only the unfinished tail is measured here. When it is dropped, the rest of that line arrives
    // as a piece of its own, which decodeLine skips unless it is a JSON object.
    if (m_buffer.size() > maximumBufferedBytes) m_buffer.clear();
}

// Publishes nullopt only on the change from live to not live. The flag falls first, so a send from
// within the callback already returns false.
void MediaRemoteNowPlayingSource::stopBeingLive() {
    if (!m_isLive) return;
    m_isLive = false;
    if (onState) onState(std::nullopt);
}

void MediaRemoteNowPlayingSource::decodeLine(std::string_view line) {
    // With exceptions turned off, broken JSON gives a discarded value, and the line is skipped.
    const json object = json::parse(line.begin(), line.end(), nullptr, false);
    if (object.is_discarded() || !object.is_object()) return;
    // The first JSON object of a run, even one without a title, shows that the helper works and
    // clears the restart penalties.
    if (!m_launchDecoded) {
        m_launchDecoded = true;
        m_restartDelay = 1.0;
        m_rapidExits = 0;
    }
    const std::string title = stringMember(object, "title");
    const std::string artist = stringMember(object, "artist");
    const std::string album = stringMember(object, "album");
    // No title means nothing is playing. The waiting line, decoding and fetch are forgotten too,
    // so that a late picture cannot bring the old track back.
    if (title.empty()) {
        forgetArtwork();
        m_artworkFetch.reset();
        m_pendingArtwork.reset();
        m_pendingLine.reset();
        m_lastState.reset();
        stopBeingLive();
        return;
    }
    // A title "Song" by "Band" without an album gives "Song|Band|". fetchedArtworkResolved builds
    // the same string to compare with, so both places must change together.
    const std::string identity = title + "|" + artist + "|" + album;
    std::optional<Bytes> newArtwork;
    if (const auto it = object.find("artwork"); it != object.end() && it->is_string())
        newArtwork = base64::decode(it->get_ref<const std::string&>());
    // The link is considered only when the line gave no inline picture.
    std::optional<std::string> artworkLink;
    if (const auto it = object.find("artworkURL"); !newArtwork && it != object.end() && it->is_string() &&
                                                   NowPlayingService::isDownloadable(it->get<std::string>()))
        artworkLink = it->get<std::string>();

    // While a picture is being decoded, a newer line for it replaces the held one: with elapsed 10
    // held and 11 arriving, only 11 is published. A different picture, or another track without
    // one, drops the wait.
    if (m_pendingArtwork) {
        if ((newArtwork && *newArtwork == m_pendingArtwork->data) || (!newArtwork && identity == m_pendingArtwork->identity)) {
            m_pendingLine = std::string(line);
            return;
        }
        m_pendingArtwork.reset();
        m_pendingLine.reset();
    }

    bool resolved = false;
    if (newArtwork) {
        // The same bytes need no second decoding. The identity moves to the new track, as songs of
        // one album often share a cover.
        if (m_artworkData && *newArtwork == *m_artworkData && m_artwork) {
            m_artworkIdentity = identity;
            resolved = true;
        } else if (!(m_undecodableArtwork && *newArtwork == *m_undecodableArtwork) && helperArtworkCodec()) {
            // Held until the image is decoded off this thread.
            m_pendingArtwork = PendingArtwork { std::move(*newArtwork), identity };
            // Set before the decoding starts, because artworkResolved replays this line through
            // decodeLine. On that second pass the bytes match either m_artworkData or
            // m_undecodableArtwork, so the line is not held again.
            m_pendingLine = std::string(line);
            resolveArtwork();
            return;
        }
    } else if (artworkLink) {
        if (m_artworkURL && *m_artworkURL == *artworkLink && m_artwork) {
            m_artworkIdentity = identity;
            resolved = true;
        } else if (!(m_failedArtworkURL && *m_failedArtworkURL == *artworkLink)) {
            // Fetched while the line goes out without it.
            fetchArtwork(*artworkLink, identity);
        }
    }
    // A line without a picture keeps the current one if the track is the same. For another track
    // it is cleared, or the new title would appear with the old cover.
    if (!resolved && !(m_artworkIdentity && *m_artworkIdentity == identity)) forgetArtwork();

    NowPlayingState state;
    state.title = title;
    state.artist = text::nonEmpty(artist);
    state.album = text::nonEmpty(album);
    state.artwork = m_artwork;
    state.artworkAccent = m_artworkAccent;
    state.artworkPalette = m_artworkPalette;
    const auto playing = object.find("isPlaying");
    state.isPlaying = playing != object.end() && playing->is_boolean() && playing->get<bool>();
    state.elapsed = numberMember(object, "elapsed");
    state.duration = numberMember(object, "duration");
    state.bundleIdentifier = text::nonEmpty(stringMember(object, "bundleID"));
    if (const auto it = object.find("timestamp"); it != object.end() && it->is_number()) {
        state.elapsedTimestamp = Date::fromTimeIntervalSince1970(it->get<double>());
    } else if (m_lastState && m_lastState->title == state.title && m_lastState->artist == state.artist
               && m_lastState->album == state.album && m_lastState->isPlaying == state.isPlaying
               && m_lastState->elapsed == state.elapsed && m_lastState->duration == state.duration
               && m_lastState->bundleIdentifier == state.bundleIdentifier) {
        // An unchanged repeat keeps its first time. If elapsed 30 was stamped at 12:00:00 and is
        // repeated at 12:00:05, a new stamp would place second 30 five seconds too late.
        state.elapsedTimestamp = m_lastState->elapsedTimestamp;
    } else {
        state.elapsedTimestamp = m_loop.wallDate();
    }
    // Stored before publishing, since fetchedArtworkResolved later adds the picture to this state
    // and publishes it again.
    m_lastState = state;
    m_isLive = true;
    if (onState) onState(state);
}

void MediaRemoteNowPlayingSource::resolveArtwork() {
    resolveHelperArtwork(m_lifetime, this, helperArtworkCodec(), m_pendingArtwork->data);
}

Task<void> resolveHelperArtwork(std::weak_ptr<int> weak, MediaRemoteNowPlayingSource* source,
                                std::shared_ptr<platform::ImageCodec> codec, Bytes data) {
    // The job gets its own copy of the bytes, because the original is needed afterwards to tell
    // artworkResolved which picture this was.
    auto decoding = onQueue(NowPlayingService::artworkColorQueue(), [codec, data] { return decodeHelperArtwork(*codec, data); });
    auto decoded = co_await decoding;
    if (weak.lock()) source->artworkResolved(data, std::move(decoded.image), decoded.colors);
}

void MediaRemoteNowPlayingSource::artworkResolved(const Bytes& data, std::optional<platform::Bitmap> image,
                                                  const ArtworkColors& colors) {
    // The bytes identify the request: a result for a picture no longer awaited is dropped.
    if (!m_pendingArtwork || m_pendingArtwork->data != data) return;
    PendingArtwork pending = std::move(*m_pendingArtwork);
    // Cleared before the replay below; otherwise decodeLine would find its own picture still
    // pending and hold the line again.
    m_pendingArtwork.reset();
    if (image) {
        m_artwork = std::move(*image);
        m_artworkAccent = colors.accent;
        m_artworkPalette = colors.palette;
        m_artworkIdentity = std::move(pending.identity);
        m_artworkData = std::move(pending.data);
        m_artworkURL.reset();
    } else {
        // Remembered so that the replayed line, and later ones with the same bytes, go out without
        // another attempt.
        m_undecodableArtwork = std::move(pending.data);
    }
    if (m_pendingLine) {
        const std::string line = std::move(*m_pendingLine);
        m_pendingLine.reset();
        decodeLine(line);
    }
}

// These fields describe one picture and are cleared together. The records of the undecodable
// picture and the failed URL stay, so neither is tried again just because the track changed.
void MediaRemoteNowPlayingSource::forgetArtwork() {
    m_artwork.reset();
    m_artworkAccent.reset();
    m_artworkPalette.clear();
    m_artworkIdentity.reset();
    m_artworkData.reset();
    m_artworkURL.reset();
}

void MediaRemoteNowPlayingSource::fetchArtwork(const std::string& url, const std::string& identity) {
    // The same URL already on its way is not asked for twice; its result will go to the track
    // named last.
    if (m_artworkFetch && m_artworkFetch->url == url) {
        m_artworkFetch->identity = identity;
        return;
    }
    m_artworkFetch.reset();
    auto client = platform::Services::isInstalled() ? platform::Services::current().http : nullptr;
    // Without a client or codec the URL is not marked as failed, so a later line can try again.
    if (!client || !helperArtworkCodec()) return;
    platform::HttpRequest request = platform::HttpRequest::get(url);
    request.maxBodyBytes = artworkFetchBytes;
    request.timeout = artworkFetchTimeout;
    // Has to be in place before send, as artworkFetched ignores an answer for which no fetch is
    // recorded.
    m_artworkFetch = ArtworkFetch { url, identity, {} };
    std::weak_ptr<int> weak = m_lifetime;
    auto token = client->send(request, [this, weak, url](Result<platform::HttpResponse> answer) {
        if (weak.lock()) artworkFetched(url, std::move(answer));
    });
    // A client may answer at once; then the fetch is over already.
    if (m_artworkFetch && m_artworkFetch->url == url) m_artworkFetch->token = std::move(token);
}

void MediaRemoteNowPlayingSource::artworkFetched(const std::string& url, Result<platform::HttpResponse> answer) {
    if (!m_artworkFetch || m_artworkFetch->url != url) return;
    // Needs a 2xx status and a body that is neither empty nor over the limit; a 204 without a body
    // counts as failed.
    const bool ok = answer.ok() && answer.value().statusCode >= 200 && answer.value().statusCode < 300 &&
                    !answer.value().body.empty() && answer.value().body.size() <= artworkFetchBytes;
    auto codec = helperArtworkCodec();
    if (!ok || !codec) {
        fetchedArtworkResolved(url, std::nullopt, {});
        return;
    }
    resolveFetchedHelperArtwork(m_lifetime, this, std::move(codec), url, std::move(answer.value().body));
}

void MediaRemoteNowPlayingSource::fetchedArtworkResolved(const std::string& url, std::optional<platform::Bitmap> image,
                                                         const ArtworkColors& colors) {
    // Checked again after the decoding, during which another track may have replaced or dropped
    // the fetch.
    if (!m_artworkFetch || m_artworkFetch->url != url) return;
    const std::string identity = std::move(m_artworkFetch->identity);
    m_artworkFetch.reset();
    if (!image) {
        // Only the latest failed URL is kept; it stops each further line with that link from
        // starting a new fetch.
        m_failedArtworkURL = url;
        return;
    }
    m_artwork = std::move(*image);
    m_artworkAccent = colors.accent;
    m_artworkPalette = colors.palette;
    m_artworkIdentity = identity;
    // The picture now comes from a URL. Old inline bytes left here would make decodeLine take this
    // picture for theirs.
    m_artworkData.reset();
    m_artworkURL = url;
    // The track still playing gets its artwork now.
    if (!m_isLive || !m_lastState) return;
    // Works on a copy of the last state, so position and timestamp stay as they were and only the
    // artwork changes.
    NowPlayingState state = *m_lastState;
    if (state.title + "|" + state.artist.value_or("") + "|" + state.album.value_or("") != identity) return;
    state.artwork = m_artwork;
    state.artworkAccent = m_artworkAccent;
    state.artworkPalette = m_artworkPalette;
    m_lastState = state;
    if (onState) onState(state);
}

// True means the line was written, not that the helper acted on it. A NaN or infinite position is
// refused, as JSON has no number for it.
bool MediaRemoteNowPlayingSource::send(const std::string& command, std::optional<double> seconds) {
    if (!m_isLive || !m_process || !m_hasInput) return false;
    json object { { "command", command } };
    if (seconds) {
        if (!std::isfinite(*seconds)) return false;
        object["seconds"] = *seconds;
    }
    const std::string line = object.dump(-1, ' ', false, json::error_handler_t::strict) + "\n";
    if (m_process->write(line)) return true;
    log().error("could not send {} to the helper", publicValue(command));
    if (m_process) {
        // A failed write ends the run at once instead of waiting for onExit, which handleExit
        // disconnects.
        if (m_process->isRunning()) m_process->terminate();
        handleExit(m_generation);
    }
    return false;
}

void MediaRemoteNowPlayingSource::closePipes() {
    m_hasInput = false;
    if (m_process) {
        m_process->onOutputData = nullptr;
        m_process->onExit = nullptr;
    }
}

// One exit can be reported twice, by a failed write and by an onExit already posted. The second
// finds no process or a newer generation and does nothing.
void MediaRemoteNowPlayingSource::handleExit(unsigned generation) {
    if ((!m_process && !m_testRun) || generation != m_generation) return;
    closePipes();
    // A helper still running (a failed write) is ended by dropping it: the process object kills and reaps it.
    m_process.reset();
    m_testRun = false;
    // What belongs to the ended run is dropped. The finished artwork stays, so a new helper that
    // sends the same picture needs no second decoding.
    m_buffer.clear();
    m_pendingArtwork.reset();
    m_pendingLine.reset();
    m_artworkFetch.reset();
    stopBeingLive();

    const double runTime = m_launchedAt ? m_loop.uptime() - *m_launchedAt : 0;
    // Counts only a short run without a single decoded object. A run that gave one, or lasted long
    // enough, starts the count and the delay afresh.
    if (!m_launchDecoded && runTime < rapidRunTime) {
        ++m_rapidExits;
        if (m_rapidExits >= rapidExitLimit) {
            m_gaveUp = true;
            log().error("now playing helper exited {} times in a row without output — giving up, staying on AppleScript",
                        m_rapidExits);
            return;
        }
    } else {
        m_restartDelay = 1.0;
        m_rapidExits = 0;
    }
    log().error("now playing helper exited — retrying in {:.0f}s", m_restartDelay);
    // This exit waits the current delay and the next one twice as long: quick exits in a row wait
    // 1, 2, then 4 seconds, up to the maximum or until the limit of rapid exits is reached.
    const double delay = m_restartDelay;
    m_restartDelay = std::min(2 * delay, maximumRestartDelay);
    m_respawn.cancel();
    std::weak_ptr<int> weak = m_lifetime;
    m_respawn = MainQueue(m_loop).after(delay, [this, weak] {
        if (!weak.lock()) return;
        m_respawn.detach();
        launch();
    });
}

}
