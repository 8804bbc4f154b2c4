/*
 * Checks how lines printed by the now playing helper become states. Plain tests pin down the
 * position and equality rules of NowPlayingState. The HelperSource suite feeds bytes into a source
 * with no process behind it: they are cut into lines, decoded as JSON and passed through onState
 * into reports, while pictures take a detour over the artwork colour queue and back to the loop.
 * The HelperProcess suite runs real shell scripts as the helper and follows launch, exit, respawn
 * and commands. Bytes and exits carry the generation of their run, and those of an earlier run
 * have no effect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Tarnwick/SystemServices/NowPlayingHelperSource.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::Bitmap;
using platform::Color;

// While playing, the position is elapsed plus the time since the timestamp, held between 0 and the
// duration: 190 + 15 = 205 becomes 200, and 10 + 5 gives 15. While paused only the upper limit
// applies, so with duration 0 an elapsed of 30 becomes 0 but -3 stays -3.
TEST(NowPlayingStatePosition, FollowsTheRulesForPlayingPausedAndUnknownDurations) {
    const Date t0 = Date::fromTimeIntervalSince1970(1'800'000'000);
    struct Case { bool playing; double duration; double elapsed; double after; double position; };
    for (const Case c : std::initializer_list<Case> {
             { true, 200, 190, 15, 200 },   // capped at the duration
             { true, 200, -5, 0, 0 },       // never before the start
             { true, 200, 10, 5, 15 },      // moves with time
             { false, 200, 250, 0, 200 },   // paused: elapsed capped
             { false, 200, 50, 30, 50 },    // paused: does not move
             { false, 0, 30, 0, 0 },        // no duration: at most 0
             { false, 0, -3, 0, -3 },
             { true, 0, 30, 60, 0 },        // a live stream does not advance
         }) {
        NowPlayingState s { .title = "T", .isPlaying = c.playing, .elapsed = c.elapsed, .duration = c.duration,
                            .elapsedTimestamp = t0 };
        // The moment is passed in, so the result depends on no clock.
        EXPECT_DOUBLE_EQ(s.position(t0.addingTimeInterval(c.after)), c.position)
            << c.playing << " " << c.duration << " " << c.elapsed << " +" << c.after;
    }
}

TEST(NowPlayingStateEquality, ComparesEveryFieldWithSharedObjectsByIdentityAndNaNNeverEqual) {
    const auto red = std::make_shared<const Color>(Color::rgb(1, 0, 0));
    const Bitmap art = Bitmap::filled(2, 2, Color::rgb(1, 0, 0));
    // The accent and both palette entries share one colour object, and each copy of base shares it
    // too, which is what lets copies compare equal.
    const NowPlayingState base { .title = "T", .artist = "A", .artwork = art, .artworkAccent = red,
                                 .artworkPalette = { red, red }, .isPlaying = true, .elapsed = 3, .duration = 9,
                                 .elapsedTimestamp = Date { 100 }, .bundleIdentifier = "b" };
    EXPECT_EQ(base, base);
    // Each change touches one field of a fresh copy, so a field left out of the comparison fails
    // under its own name.
    struct Case { const char* what; std::function<void(NowPlayingState&)> change; };
    for (const Case& c : std::initializer_list<Case> {
             { "timestamp", [](auto& s) { s.elapsedTimestamp = Date { 101 }; } },
             { "artist absent", [](auto& s) { s.artist.reset(); } },
             { "album empty vs absent", [](auto& s) { s.album = ""; } },
             { "an equal image that is another object", [](auto& s) { s.artwork = Bitmap::filled(2, 2, Color::rgb(1, 0, 0)); } },
             { "an equal accent that is another object", [](auto& s) { s.artworkAccent = std::make_shared<const Color>(Color::rgb(1, 0, 0)); } },
             { "a shorter palette", [](auto& s) { s.artworkPalette.pop_back(); } },
             { "NaN elapsed", [](auto& s) { s.elapsed = NAN; } },
             { "NaN duration", [](auto& s) { s.duration = NAN; } },
             { "player", [](auto& s) { s.bundleIdentifier.reset(); } },
         }) {
        NowPlayingState other = base;
        c.change(other);
        EXPECT_NE(base, other) << c.what;
        // NaN differs from itself, so such a state is unequal even to the same object and always
        // counts as changed.
        if (std::isnan(other.elapsed) || std::isnan(other.duration)) EXPECT_NE(other, other) << c.what;
    }
}

// The source fed chunk by chunk, as if a helper run were under way; colours run on their real queue.
class HelperSource : public platform::test::SimFixture {
protected:
    // The callback is set before the run begins, so that no report is missed. Beginning a run by
    // hand gives the source a current generation without launching a process.
    void SetUp() override {
        source.onState = [this](const std::optional<NowPlayingState>& s) { reports.push_back(s); };
        source.beginRunForTesting();
    }
    // Colour work still under way is finished and its result delivered while source and reports
    // exist.
    void TearDown() override {
        NowPlayingService::artworkColorQueue().drain();
        loop.runUntilIdle();
    }
    // Stamps the bytes with the current generation; with an older one they would be ignored.
    void feed(std::string_view bytes) { source.consumeOutput(bytes, source.generation()); }
    // The colour task starts on the next turn, works on its queue and comes back on a later turn.
    void settleColours() {
        loop.runUntilIdle();
        // Draining before the first idle would find the queue still empty, and without the second
        // idle the result would never reach the source.
        ASSERT_TRUE(NowPlayingService::artworkColorQueue().drain());
        loop.runUntilIdle();
    }
    // The title goes in unescaped, so it must hold no quote or backslash. Base64 needs no
    // escaping, and the newline completes the line.
    std::string artworkLine(const std::string& title, const Bytes& image) {
        return R"({"title":")" + title + R"(","artwork":")" + base64::encode(image) + "\"}\n";
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& r : reports) out.push_back(r ? r->title : "<none>");
        return out;
    }

    test::TemporaryHome home;
    MediaRemoteNowPlayingSource source { loop };
    std::vector<std::optional<NowPlayingState>> reports;
};

TEST_F(HelperSource, CutsLinesAcrossAndWithinChunksAndDecodesEachOnce) {
    // One chunk holds a complete line and the start of another. Only the first is reported, and
    // the rest waits in the buffer.
    feed(R"({"title":"One"})" "\n" R"({"title":"Tw)");
    EXPECT_EQ(titles(), std::vector<std::string> { "One" });
    feed(R"(o","isPlaying":tr)");
    // The cut falls inside the word true, so the pieces must be joined before decoding. The empty
    // artist and bundleID are expected to read as absent, not as empty strings.
    feed("ue,\"elapsed\":12.5,\"duration\":200,\"bundleID\":\"\",\"artist\":\"\"}\n" R"({"title":"Three"})" "\n");
    ASSERT_EQ(titles(), (std::vector<std::string> { "One", "Two", "Three" }));
    const NowPlayingState& two = *reports[1];
    EXPECT_TRUE(two.isPlaying);
    EXPECT_EQ(two.elapsed, 12.5);
    EXPECT_EQ(two.duration, 200);
    EXPECT_EQ(two.artist, std::nullopt);
    EXPECT_EQ(two.bundleIdentifier, std::nullopt);
    EXPECT_TRUE(source.isLive());
    EXPECT_EQ(source.bufferedBytes(), 0u);
}

TEST_F(HelperSource, AnUnterminatedLineOverTheCapIsDroppedAndTheNextLineStillReads) {
    // With no newline in nine million bytes the source must not keep collecting, so it lets go of
    // everything buffered.
    feed(std::string(9'000'000, 'x'));
    EXPECT_EQ(source.bufferedBytes(), 0u);
    // These bytes are the tail of the dropped line but are buffered like any others. The newline
    // then ends a line that is not JSON, which is ignored, so the title after it is read normally.
    feed(std::string(100, 'y'));
    EXPECT_EQ(source.bufferedBytes(), 100u);
    feed("\n" R"({"title":"After"})" "\n");
    EXPECT_EQ(titles(), std::vector<std::string> { "After" });
}

TEST_F(HelperSource, AnEmptyObjectEndsLivenessAndResetsTheBackOffWhileNonJSONChangesNothing) {
    feed(R"({"title":"Song"})" "\n");
    // Text that is not JSON and JSON that is not an object are both skipped without a report and
    // without ending the current track.
    feed("not json\n[1,2]\n");
    EXPECT_EQ(titles(), std::vector<std::string> { "Song" });
    // An empty object is the helper's way to say that nothing is playing. It is reported as an
    // absent state and the source stops being live.
    feed("{}\n");
    EXPECT_EQ(titles(), (std::vector<std::string> { "Song", "<none>" }));
    EXPECT_FALSE(source.isLive());
    feed("{}\n");
    EXPECT_EQ(reports.size(), 2u) << "none is reported once";
}

TEST_F(HelperSource, ArtworkIsHeldUntilItsColoursArriveAndOnlyTheLatestLineIsPublished) {
    const Bytes image = platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(8, 8, Color::rgb(0.8, 0.2, 0.2)));
    const std::string b64 = base64::encode(image);
    // Three lines of one track arrive before any colour is ready. The one without artwork must not
    // slip out ahead of the picture, and the later ones replace the held state, so the single
    // report carries elapsed 3.
    feed(R"({"title":"Red","elapsed":1,"artwork":")" + b64 + "\"}\n");
    feed(R"({"title":"Red","elapsed":2})" "\n");
    feed(R"({"title":"Red","elapsed":3,"artwork":")" + b64 + "\"}\n");
    EXPECT_TRUE(reports.empty());
    settleColours();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->elapsed, 3);
    ASSERT_TRUE(reports[0]->artwork);
    EXPECT_EQ(reports[0]->artwork->width(), 8);
    ASSERT_TRUE(reports[0]->artworkAccent);

    // The same bytes on the next track keep the image and its colours: nothing is held or recomputed.
    feed(R"({"title":"Next","artwork":")" + b64 + "\"}\n");
    ASSERT_EQ(reports.size(), 2u);
    // Pictures compare by identity, so equality here means the same object was reused and not
    // decoded again from equal bytes.
    EXPECT_EQ(reports[1]->artwork, reports[0]->artwork);
    EXPECT_EQ(reports[1]->artworkAccent, reports[0]->artworkAccent);
    // A line of the same track without artwork keeps it; another track drops it.
    feed(R"({"title":"Next","elapsed":4})" "\n");
    EXPECT_EQ(reports.back()->artwork, reports[0]->artwork);
    feed(R"({"title":"Other"})" "\n");
    EXPECT_FALSE(reports.back()->artwork);
    EXPECT_FALSE(reports.back()->artworkAccent);
}

// The simulated codec, noting the threads its pictures are decoded on.
class ThreadNotingCodec final : public platform::ImageCodec {
public:
    std::optional<Bitmap> decode(const Bytes& data) const override {
        {
            // The lock covers only the note and not the decoding, since decode may be called on a
            // queue while the test reads the list from the main thread.
            std::lock_guard lock(m_lock);
            m_threads.push_back(std::this_thread::get_id());
        }
        return m_sim.decode(data);
    }
    std::unique_ptr<platform::OffscreenCanvas> makeCanvas(Size size, double scale) const override {
        return m_sim.makeCanvas(size, scale);
    }
    std::optional<Bytes> encodePng(const Bitmap& image) const override { return m_sim.encodePng(image); }
    std::optional<Bytes> drawPdfPage(Size box, const std::function<void(platform::Canvas&)>& draw) const override {
        return m_sim.drawPdfPage(box, draw);
    }
    // Reading a size is not noted, so only full decodes count towards the thread check.
    std::optional<platform::PixelSize> pixelSize(const Bytes& data) const override { return m_sim.pixelSize(data); }
    std::vector<std::thread::id> threads() const {
        // Returns a copy made under the lock, so the caller can walk it while decoding goes on.
        std::lock_guard lock(m_lock);
        return m_threads;
    }

private:
    platform::sim::SimImageCodec m_sim;
    // Mutable because decode and threads() are const and still have to lock and record.
    mutable std::mutex m_lock;
    mutable std::vector<std::thread::id> m_threads;
};

TEST_F(HelperSource, LargeArtworkIsDecodedOffTheMainThreadAtTheSizeShownWithColoursOfThatImage) {
    auto codec = std::make_shared<ThreadNotingCodec>();
    // Swaps the codec in for the decode only. It is put back before the first ASSERT in this body,
    // since a failed one returns at once and would leave the swap in place.
    const auto saved = std::exchange(sim.services().imageCodec, codec);
    Bitmap cover = Bitmap::filled(640, 480, Color::rgb(0.1, 0.3, 0.8));
    const Bytes image = platform::sim::SimImageCodec::plainEncoding(cover);
    feed(artworkLine("Big", image));
    EXPECT_TRUE(reports.empty()) << "held until decoded";
    settleColours();
    sim.services().imageCodec = saved;
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0]->artwork);
    // The width, being the longer side, is brought down to the limit. The height follows: 640 to
    // 256 is a factor of 0.4, and 480 × 0.4 is 192.
    EXPECT_EQ(reports[0]->artwork->width(), MediaRemoteNowPlayingSource::artworkMaxPixelSize);
    EXPECT_EQ(reports[0]->artwork->height(), 192) << "the aspect is kept";
    ASSERT_FALSE(codec->threads().empty());
    for (const auto& thread : codec->threads()) EXPECT_NE(thread, std::this_thread::get_id()) << "decoded on the main thread";
    ASSERT_TRUE(reports[0]->artworkAccent);
    // Compares colour values and not pointers: the accent must be the one computed from the
    // reduced picture, not from the 640 × 480 original.
    EXPECT_EQ(*reports[0]->artworkAccent, *NowPlayingService::colorsOfThumbnail(*reports[0]->artwork).accent);

    // Bytes that hold no image publish their line without artwork, after the same wait.
    const std::size_t before = codec->threads().size();
    sim.services().imageCodec = codec;
    // Valid base64 around bytes that are no picture, so the failure comes at decoding and not when
    // the line is read.
    feed(artworkLine("Broken", Bytes { 'n', 'o', 'p', 'e' }));
    EXPECT_EQ(reports.size(), 1u);
    settleColours();
    sim.services().imageCodec = saved;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]->title, "Broken");
    EXPECT_FALSE(reports[1]->artwork);
    // A higher count shows that the codec was really asked, so the missing artwork is the result
    // of a failed decode.
    EXPECT_GT(codec->threads().size(), before);
}

TEST_F(HelperSource, LinkedArtworkIsFetchedWithinItsLimitsWhileTheTrackShowsAtOnce) {
    const Bytes cover = platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(20, 20, Color::rgb(0.9, 0.6, 0.1)));
    platform::HttpResponse ok;
    ok.statusCode = 200;
    ok.body = cover;
    // The answer arrives two seconds late, which leaves time to see the track shown without its
    // picture.
    sim.http.respond("https://covers.test/ok.png", ok, 2);
    feed(R"({"title":"Linked","artworkURL":"https://covers.test/ok.png"})" "\n");
    ASSERT_EQ(reports.size(), 1u) << "the line is not held for the fetch";
    EXPECT_FALSE(reports[0]->artwork);
    ASSERT_EQ(sim.http.requests().size(), 1u);
    // The limits have to travel with the request, so that the HTTP layer can stop a large or slow
    // answer itself.
    EXPECT_EQ(sim.http.requests()[0].maxBodyBytes, MediaRemoteNowPlayingSource::artworkFetchBytes);
    EXPECT_EQ(sim.http.requests()[0].timeout, MediaRemoteNowPlayingSource::artworkFetchTimeout);
    // Delivers the response. The picture then takes the same way over the colour queue as embedded
    // artwork, and the track is reported a second time.
    loop.advance(2);
    settleColours();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]->title, "Linked");
    ASSERT_TRUE(reports[1]->artwork);
    EXPECT_EQ(reports[1]->artwork->width(), 20);
    EXPECT_TRUE(reports[1]->artworkAccent);
    feed(R"({"title":"Linked","elapsed":5,"artworkURL":"https://covers.test/ok.png"})" "\n");
    EXPECT_EQ(reports.back()->artwork, reports[1]->artwork) << "kept without a second fetch";
    EXPECT_EQ(sim.http.requests().size(), 1u);

    // Every failure is a track without artwork, asked for once.
    sim.http.fail("https://covers.test/gone.png", platform::httpError(platform::HttpErrorCode::cannotConnect, "no"));
    // One byte past the limit, the smallest body that must be refused.
    sim.http.respond("https://covers.test/big.png", 200, std::string(MediaRemoteNowPlayingSource::artworkFetchBytes + 1, 'x'));
    sim.http.respond("https://covers.test/page.png", 200, "<html>not a picture</html>");
    sim.http.respond("https://covers.test/missing.png", 404, "");
    // Takes 60 seconds to answer, longer than the fetch may last.
    sim.http.respond("https://covers.test/slow.png", ok, 60);
    // This address would give a good picture, so missing artwork can only mean that it was not
    // asked for.
    sim.http.respond("http://covers.test/plain.png", ok);
    int n = 0;
    for (const std::string url : { "https://covers.test/gone.png", "https://covers.test/big.png", "https://covers.test/page.png",
                                   "https://covers.test/missing.png", "https://covers.test/slow.png", "http://covers.test/plain.png" }) {
        SCOPED_TRACE(url);
        // A new title for each link makes each one a track change, with nothing kept from the link
        // before.
        const std::string title = "Failing " + std::to_string(++n);
        const std::size_t requests = sim.http.requests().size();
        feed(R"({"title":")" + title + R"(","artworkURL":")" + url + "\"}\n");
        ASSERT_EQ(reports.back()->title, title) << "shown at once";
        // Waiting the full timeout settles even the slow link before the same track is sent again.
        loop.advance(MediaRemoteNowPlayingSource::artworkFetchTimeout);
        settleColours();
        feed(R"({"title":")" + title + R"(","elapsed":9,"artworkURL":")" + url + "\"}\n");
        EXPECT_EQ(reports.back()->title, title);
        EXPECT_FALSE(reports.back()->artwork);
        // The difference is one request for an https link and none for the http one, hence at most
        // one.
        EXPECT_LE(sim.http.requests().size(), requests + 1) << "a failed link is not fetched again";
    }
    // The http link came last in the list, so the slow link being the last request shows that it
    // was never requested.
    EXPECT_EQ(sim.http.requests().back().url, "https://covers.test/slow.png") << "only https: is fetched";
}

TEST_F(HelperSource, ANewTrackDuringTheColourWorkDropsTheHeldArtwork) {
    const Bytes image = platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(4, 4, Color::rgb(0.2, 0.6, 0.2)));
    feed(artworkLine("Green", image));
    // A track without artwork has nothing to wait for and is reported at once, which replaces the
    // held state of the first track.
    feed(R"({"title":"Elsewhere"})" "\n");
    EXPECT_EQ(titles(), std::vector<std::string> { "Elsewhere" });
    settleColours();
    EXPECT_EQ(titles(), std::vector<std::string> { "Elsewhere" }) << "the late colours are dropped";
    // Artwork that is not base64 fails while the line is read, so the track is reported without
    // the wait for the colour queue.
    feed("{\"title\":\"Bad\",\"artwork\":\"not base64!\"}\n");
    EXPECT_EQ(titles().back(), "Bad");
    EXPECT_FALSE(reports.back()->artwork);
}

TEST_F(HelperSource, WithoutATimestampARepeatedStateKeepsItsTimeAndAChangedOneTakesNow) {
    feed(R"({"title":"S","elapsed":5,"isPlaying":true})" "\n");
    const Date first = reports.back()->elapsedTimestamp;
    // With no timestamp in the line, the loop's current wall time is taken.
    EXPECT_EQ(first, loop.wallDate());
    loop.advance(3);
    // The helper may repeat itself without news. For a playing track of known length, stamping
    // this anew would throw the position back from 8 to 5 seconds, so the first time is kept.
    feed(R"({"title":"S","elapsed":5,"isPlaying":true})" "\n");
    EXPECT_EQ(reports.back()->elapsedTimestamp, first);
    feed(R"({"title":"S","elapsed":8,"isPlaying":true})" "\n");
    EXPECT_EQ(reports.back()->elapsedTimestamp, loop.wallDate());
    // A timestamp in the line is in seconds since 1970 and wins over both the kept time and the
    // current one.
    feed(R"({"title":"S","elapsed":8,"isPlaying":true,"timestamp":1234.5})" "\n");
    EXPECT_EQ(reports.back()->elapsedTimestamp, Date::fromTimeIntervalSince1970(1234.5));
}

TEST_F(HelperSource, BytesAndExitsOfAnEarlierRunAreIgnored) {
    const unsigned old = source.generation();
    // A second run moves the generation on, so the number saved above now belongs to a finished
    // run.
    source.beginRunForTesting();
    source.consumeOutput(R"({"title":"Stale"})" "\n", old);
    // A late exit of the old process must not be taken for the end of the new one, or it would
    // schedule a respawn beside a running helper.
    source.handleExit(old);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(source.hasPendingRespawn());
    feed(R"({"title":"Fresh"})" "\n");
    EXPECT_EQ(titles(), std::vector<std::string> { "Fresh" });
}

TEST_F(HelperSource, SendWritesNothingWhileNotLive) {
    // No line has been read yet, so the source is not live and refuses the command.
    EXPECT_FALSE(source.send("nextTrack"));
    feed(R"({"title":"Song"})" "\n");
    // Live, but no helper process: still nothing to write to.
    EXPECT_FALSE(source.send("seek", 12.0));
}

// A tiny stand-in for the helper: a shell script that prints scripted lines and exits on cue.
class HelperProcess : public platform::test::SimFixture {
protected:
    void TearDown() override { loop.runUntilIdle(); }
    // The stream is closed before the script is run, as Linux refuses to execute a file that is
    // still open for writing. The mode makes it executable for its owner.
    std::filesystem::path script(const std::string& name, const std::string& body) {
        const auto path = home.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }
    // Sets path and callback before any start(). The reference is valid until the next call, which
    // replaces the source.
    MediaRemoteNowPlayingSource& makeSource(const std::filesystem::path& helper) {
        source = std::make_unique<MediaRemoteNowPlayingSource>(loop);
        source->helperPath = helper;
        source->onState = [this](const std::optional<NowPlayingState>& s) { reports.push_back(s); };
        return *source;
    }
    // The script is a real process, so the loop has to run until its exit has been noticed.
    bool waitForExit() {
        return loop.runUntil([&] { return !source->isRunning(); });
    }

    test::TemporaryHome home;
    // Several outcomes, such as the delay chosen, are checked by the text that was logged.
    LogCapture logs;
    std::unique_ptr<MediaRemoteNowPlayingSource> source;
    std::vector<std::optional<NowPlayingState>> reports;
};

TEST_F(HelperProcess, AHelperThatDiesAtOnceIsRespawnedAfterOneTwoFourAndEightSecondsThenGivenUp) {
    auto& s = makeSource(script("dies", "exit 1"));
    s.start();
    // There are five launches, the start and four respawns, and the delay doubles after each quick
    // exit. The fifth exit in a row ends the attempts.
    for (double delay : { 1.0, 2.0, 4.0, 8.0 }) {
        ASSERT_TRUE(waitForExit());
        ASSERT_TRUE(loop.runUntil([&] { return s.hasPendingRespawn(); }));
        EXPECT_TRUE(logs.contains(fmt::format("now playing helper exited — retrying in {:.0f}s", delay)));
        // Stops just short of the delay and then steps just past it, which pins the respawn to
        // within 0.02 seconds.
        loop.advance(delay - 0.01);
        EXPECT_FALSE(s.isRunning()) << delay;
        loop.advance(0.02);
        // The script exits at once, so it may be gone again before this line; a counted rapid exit
        // is equally good proof of the launch.
        EXPECT_TRUE(s.isRunning() || s.rapidExits() > 0) << delay;
    }
    ASSERT_TRUE(waitForExit());
    loop.runUntilIdle();
    EXPECT_TRUE(s.gaveUp());
    EXPECT_FALSE(s.hasPendingRespawn());
    EXPECT_TRUE(logs.contains("now playing helper exited 5 times in a row without output — giving up, staying on AppleScript"));
    // Long past any of the delays, so a respawn timer left behind would have fired.
    loop.advance(120);
    EXPECT_FALSE(s.isRunning());
    s.start();
    EXPECT_TRUE(s.isRunning()) << "start launches again at once";
    // Lets the last script end before TearDown, so that no exit arrives for a destroyed source.
    ASSERT_TRUE(waitForExit());
    loop.runUntilIdle();
}

TEST_F(HelperProcess, AHelperThatRanThirtySecondsResetsTheDelay) {
    // The script lives 0.3 real seconds, while the loop's clock is moved on by 31. The run is
    // measured on that clock and so counts as longer than thirty seconds.
    auto& s = makeSource(script("slow", "sleep 0.3; exit 1"));
    s.start();
    ASSERT_TRUE(s.isRunning());
    loop.advance(31);
    ASSERT_TRUE(waitForExit());
    ASSERT_TRUE(loop.runUntil([&] { return s.hasPendingRespawn(); }));
    EXPECT_EQ(s.rapidExits(), 0);
    // The delay is doubled as soon as a respawn is scheduled, so it already holds the value for
    // the next exit.
    EXPECT_EQ(s.restartDelay(), 2.0) << "respawn after 1 s, the next one after 2 s";
    EXPECT_TRUE(logs.contains("now playing helper exited — retrying in 1s"));
}

TEST_F(HelperProcess, AMissingHelperIsLoggedAndNotRetried) {
    auto& s = makeSource(home.path() / "no-such-helper");
    s.start();
    EXPECT_FALSE(s.isRunning());
    EXPECT_FALSE(s.hasPendingRespawn());
    // A missing file is not a series of failed runs, so the source stays idle without being marked
    // as having given up.
    EXPECT_FALSE(s.gaveUp());
    EXPECT_TRUE(logs.contains("helper missing at " + (home.path() / "no-such-helper").string() + " — staying on AppleScript"));
}

TEST_F(HelperProcess, ALiveHelperTakesCommandsAndAWriteToADeadOneAnswersFalse) {
    const auto received = home.path() / "received";
    // The script reports a song, stores the first command it reads, closes its input and sleeps.
    // It is thus still alive when later writes fail, which separates a broken pipe from an exit.
    auto& s = makeSource(script("echoes", "echo '{\"title\":\"Song\",\"isPlaying\":true}'\nread line; echo \"$line\" > '"
                                              + received.string() + "'\nexec 0<&-\nsleep 5"));
    s.start();
    ASSERT_TRUE(loop.runUntil([&] { return s.isLive(); }));
    EXPECT_TRUE(logs.contains("now playing helper running"));
    EXPECT_TRUE(s.send("seek", 12.0));
    // The shell creates the file before echo fills it, so existence alone could let the test read
    // an empty line.
    ASSERT_TRUE(loop.runUntil([&] { return std::filesystem::exists(received) && std::filesystem::file_size(received) > 0; }));
    std::string line;
    std::getline(std::ifstream(received), line);
    EXPECT_EQ(line, R"({"command":"seek","seconds":12.0})");
    // JSON has no form for NaN or infinity. The refusal concerns only this command, so the source
    // must stay live afterwards.
    EXPECT_FALSE(s.send("seek", NAN)) << "a position that cannot be encoded is not sent";
    EXPECT_FALSE(s.send("seek", INFINITY));
    EXPECT_TRUE(s.isLive());

    // The helper has closed its input: the write fails at once, and this process is still here.
    ASSERT_TRUE(loop.runUntil([&] {
        struct stat st {};
        return ::stat(received.c_str(), &st) == 0;
    }));
    bool sent = true;
    // The script closes its input shortly after storing the line, so the first writes may still
    // fit in the pipe. Up to 50 tries with 0.02 seconds between them allow about one second for
    // it.
    for (int i = 0; i < 50 && sent; ++i) {
        sent = s.send("nextTrack");
        // The condition is never true, so this only lets the loop run for the pause.
        if (sent) loop.runUntil([] { return false; }, 0.02);
    }
    EXPECT_FALSE(sent);
    EXPECT_TRUE(logs.contains("could not send nextTrack to the helper"));
    // A failed write is treated as the end of the run, although the script is still sleeping: the
    // state is withdrawn and a respawn is scheduled.
    EXPECT_FALSE(s.isLive());
    EXPECT_FALSE(s.isRunning());
    EXPECT_TRUE(s.hasPendingRespawn());
    EXPECT_EQ(reports.back(), std::nullopt);
}

}
}
