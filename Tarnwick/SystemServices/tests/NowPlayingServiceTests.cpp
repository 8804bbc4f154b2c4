/*
 * Exercises NowPlayingService against simulated players, a simulated script runner, HTTP and a
 * clock the tests move. The plain tests call its static functions alone: script texts, answer
 * parsing, artwork colours. The fixture tests feed a whole service from poll answers, player
 * notifications and helper lines, then check its state and the recorded onChange calls. Answers
 * are registered under the exact script text or address before the call that asks for them. Reads
 * finish asynchronously, so a test settles or drains before it checks. The Artwork fixture adds a
 * catalogue host, so applying a track also starts a search.
 */
#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Sim/SimImageCodec.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Player = NowPlayingService::Player;
using platform::Bitmap;
using platform::Color;
using platform::ScriptOutcome;
using platform::ScriptValue;

// An outcome that succeeded: the text becomes the value and the error slot stays empty. Failing
// outcomes are spelled out where a test needs one.
ScriptOutcome says(std::string text) { return { ScriptValue { std::move(text) }, std::nullopt }; }

// Whole texts are compared, spaces and line breaks included, since the simulated runner looks up
// its answers by script text. A whole position gains a decimal point (42 becomes 42.0), while
// 93.25 stays as it is. Quotes and backslashes in a device name are escaped, so the name cannot
// end the AppleScript string early.
TEST(NowPlayingScripts, TheTextsAreExactlyWhatThePlayersAreSent) {
    struct Case { std::string script; std::string expected; };
    // The scripts catch their own errors: a poll that fails returns an empty text and a number
    // script returns 0. A player without a current track therefore still gives an answer that can
    // be parsed.
    for (const Case& c : std::initializer_list<Case> {
             { NowPlayingService::seekScript("Music", 42),
               "tell application \"Music\"\n    try\n        set player position to 42.0\n    end try\nend tell" },
             { NowPlayingService::seekScript("Spotify", 93.25),
               "tell application \"Spotify\"\n    try\n        set player position to 93.25\n    end try\nend tell" },
             { NowPlayingService::commandScript("Music", "next track"),
               "tell application \"Music\"\n    try\n        next track\n    end try\nend tell" },
             { NowPlayingService::numberScript(Player::spotify, true),
               "tell application \"Spotify\"\n    try\n        return duration of current track as text\n    on error\n"
               "        return \"0\"\n    end try\nend tell" },
             { NowPlayingService::numberScript(Player::music, false),
               "tell application \"Music\"\n    try\n        return player position as text\n    on error\n"
               "        return \"0\"\n    end try\nend tell" },
             { NowPlayingService::pollScript(Player::music),
               "tell application \"Music\"\n    try\n        set s to (player state as string)\n"
               "        if s is \"stopped\" then return \"\"\n        set t to current track\n"
               "        return s & linefeed & (name of t) & linefeed & (artist of t) & linefeed & (album of t) & linefeed & "
               "((duration of t) as text) & linefeed & ((player position) as text)\n    on error\n        return \"\"\n"
               "    end try\nend tell" },
             { NowPlayingService::airPlaySwitchScript("Say \"Hi\" \\ there"),
               "tell application \"Music\"\n    set target to missing value\n    repeat with device in AirPlay devices\n"
               "        if (name of device) is \"Say \\\"Hi\\\" \\\\ there\" then set target to contents of device\n"
               "    end repeat\n    if target is missing value then return \"not found\"\n"
               "    if not (available of target) then return \"unavailable\"\n    set current AirPlay devices to {target}\n"
               "    return \"ok\"\nend tell" },
         })
        EXPECT_EQ(c.script, c.expected);
    // Only one line of the list script is searched for. It fixes the column order name, kind,
    // selected, which is the order parseAirPlayDevices reads back.
    const std::string list = NowPlayingService::airPlayListScript();
    EXPECT_NE(list.find("\n            set summary to summary & (name of device) & tab" + std::string(25, ' ')
                        + "& (kind of device as text) & tab" + std::string(25, ' ') + "& (selected of device as text) & linefeed\n"),
              std::string::npos);
    // Large values are written out in full, without an exponent: 1e21 becomes a 1, 21 zeros and
    // ".0". 0.1 must not show the binary rounding behind it.
    for (auto [value, text] : { std::pair { 0.1, "0.1" }, std::pair { 1e21, "1000000000000000000000.0" }, std::pair { -3.0, "-3.0" } })
        EXPECT_EQ(NowPlayingService::shortestDecimal(value), text);
}

// An answer is six lines: state, title, artist, album, duration, position. The state is matched
// without regard to case, and the player decides the unit of the duration.
TEST(NowPlayingScripts, PollAnswersAndNumbersParseAsThePlayersWriteThem) {
    // The caller passes the time of the answer in, so a fixed date can be compared exactly with
    // elapsedTimestamp.
    const Date at { 500 };
    // The empty third line still holds its place: the artist becomes nullopt and "Album" stays the
    // fourth field instead of moving up.
    auto music = NowPlayingService::parsePollAnswer("Playing\nSong\n\nAlbum\n215.5\n12", Player::music, at);
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->isPlaying);
    EXPECT_EQ(music->artist, std::nullopt);
    EXPECT_EQ(music->album, std::optional<std::string>("Album"));
    EXPECT_EQ(music->duration, 215.5);
    EXPECT_EQ(music->elapsed, 12);
    EXPECT_EQ(music->elapsedTimestamp, at);
    EXPECT_EQ(music->bundleIdentifier, std::optional<std::string>("com.apple.Music"));
    // Spotify reports milliseconds, so 200000 becomes 200 seconds, while Music's 215.5 above was
    // taken as seconds. The position " 3" is no plain number because of its leading space, and
    // falls back to 0 without rejecting the whole answer.
    auto spotify = NowPlayingService::parsePollAnswer("paused\nS\nA\nB\n200000\n 3", Player::spotify, at);
    ASSERT_TRUE(spotify);
    EXPECT_FALSE(spotify->isPlaying);
    EXPECT_EQ(spotify->duration, 200);
    EXPECT_EQ(spotify->elapsed, 0) << "no surrounding spaces";
    // Three answers that give no state at all: an empty text, one with five lines instead of six,
    // and one whose title is empty.
    for (const char* none : { "", "playing\nSong\nA\nB\n1", "playing\n\nA\nB\n1\n2" })
        EXPECT_FALSE(NowPlayingService::parsePollAnswer(none, Player::music, at)) << none;
    // A decimal comma is refused outright rather than read as 3, so a number in a local format
    // cannot pass as a wrong value.
    EXPECT_EQ(NowPlayingService::plainNumber("3,5"), std::nullopt);
    EXPECT_EQ(NowPlayingService::plainNumber("93.25"), std::optional<double>(93.25));
}

// A line needs three fields and a name to count. An empty kind is allowed, and a fourth field is
// ignored.
TEST(NowPlayingAirPlay, TheListReadsTabSeparatedLinesAndSkipsShortOrNamelessOnes) {
    using Device = NowPlayingService::AirPlayDevice;
    // Six lines go in and three devices come out. The blank line, "Short" with its two fields and
    // the line starting with a tab are dropped, and the rest keep their order.
    EXPECT_EQ(NowPlayingService::parseAirPlayDevices("Kitchen\tAirPlay device\ttrue\n\nDen\tcomputer\tfalse\textra\n"
                                                     "Short\tonly\n\tnameless\ttrue\nEmpty kind\t\ttrue\n"),
              (std::vector<Device> { { "Kitchen", "AirPlay device", true }, { "Den", "computer", false }, { "Empty kind", "", true } }));
    EXPECT_TRUE(NowPlayingService::parseAirPlayDevices("").empty());
}

// Holds one service with no working helper, so its state comes from polls and notifications until
// a test calls makeLive. A test registers answers, triggers a read, settles and then looks at the
// state or at changes.
class Service : public platform::test::SimFixture {
protected:
    void SetUp() override {
        // Nothing in the fixture creates a file at this path, so starting the service leaves it on
        // the scripted fallback.
        service.mediaRemote.helperPath = home.path() / "no-helper";
        // Records each published value, nullopt for a cleared state included. The size of changes
        // therefore tells a read that published from one that changed nothing.
        service.onChange = [this](const std::optional<NowPlayingState>& s) { changes.push_back(s); };
    }
    // The order matters: reads can start colour work, and colour work can post results to the
    // loop. Each stage is emptied before the next, while the service those results refer to still
    // exists.
    void TearDown() override {
        settle();
        NowPlayingService::artworkColorQueue().drain();
        loop.runUntilIdle();
    }
    // Launches the player in the simulated workspace. Without this the service treats it as not
    // running and sends it no poll script.
    void running(Player p) {
        sim.workspace.launch({ .bundleIdentifier = NowPlayingService::info(p).bundleIdentifier,
                               .name = NowPlayingService::info(p).applicationName });
    }
    // A second answer for the same player replaces the first, which is how tests move a track on
    // between polls. The delay is in seconds of the loop's clock.
    void answer(Player p, std::string text, double delay = 0) {
        sim.scriptRunner.respond(NowPlayingService::pollScript(p), says(std::move(text)), delay);
    }
    // Every scripted read scheduled so far has ended.
    void settle() {
        // The pipeline is fetched again at every check, because a later read may have taken the
        // place of the one seen before. No pipeline at all counts as settled. A timeout marks the
        // test as failed, but ASSERT_TRUE returns only from this helper.
        ASSERT_TRUE(loop.runUntil([&] {
            const auto pipeline = service.readPipeline();
            return !pipeline || pipeline->isFinished();
        }));
    }
    // The handler gets the address of this function's own copy, which lives until the call
    // returns.
    void notify(Player p, PlistValue::Dictionary info) { service.handlePlayerNotification(&info, p); }
    // The marker keeps "no state" apart from a state whose title is something else, and shows up
    // readably in a failed comparison.
    std::string title() const { return service.state.get() ? service.state.get()->title : "<none>"; }
    // Feeds one line of helper output without starting a process. The run is begun first, so that
    // generation() names this run when the line is handed over; the line break completes the line.
    // An object with a title makes the helper live, and "{}" ends that.
    void makeLive(const std::string& line) {
        service.mediaRemote.beginRunForTesting();
        service.mediaRemote.consumeOutput(line + "\n", service.mediaRemote.generation());
    }
    // Counts runs whose text equals the script in full. The executed list covers the whole test,
    // so a test that has polled before compares against an earlier count.
    std::size_t countRun(const std::string& script) const {
        const auto run = sim.scriptRunner.executed();
        return std::size_t(std::count(run.begin(), run.end(), script));
    }

    test::TemporaryHome home;
    NowPlayingService service;
    std::vector<std::optional<NowPlayingState>> changes;
};

// Reads finish in the order they were asked for. The notification comes in while the poll still
// waits for its answer, so "Old" is published first and "New" after it, and the slow answer cannot
// land on top.
TEST_F(Service, AnOlderAnswerNeverOverwritesANewerOne) {
    running(Player::music);
    answer(Player::music, "playing\nOld\nA\nB\n200\n1", 3);
    service.refresh();
    // The poll is under way on the script queue, waiting for its answer.
    ASSERT_TRUE(loop.runUntil([&] { return countRun(NowPlayingService::pollScript(Player::music)) == 1; }));
    // The condition is never true, so the loop simply runs for the whole 0.05 limit. The poll is
    // then well under way, but far from its 3 second answer, when the notification arrives.
    loop.runUntil([] { return false; }, 0.05);
    notify(Player::spotify, { { "Player State", "Playing" }, { "Name", "New" }, { "Duration", PlistInteger { 100000 } } });
    // Just past the 3 second delay, so that the old answer is delivered.
    loop.advance(3.1);
    settle();
    EXPECT_EQ(title(), "New");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]->title, "Old");
}

// The helper has precedence: while it is live, neither notifications nor the timer may touch the
// state. When it stops, the service must not wait for the next tick but polls at once.
TEST_F(Service, WhileTheHelperIsLiveNotificationsAndPollsLeaveTheStateAlone) {
    running(Player::music);
    answer(Player::music, "playing\nScripted\nA\nB\n200\n1");
    service.start();
    settle();
    EXPECT_EQ(title(), "Scripted");
    EXPECT_TRUE(service.hasRefreshTimer());
    makeLive(R"({"title":"From the helper","isPlaying":true})");
    EXPECT_EQ(title(), "From the helper");
    EXPECT_FALSE(service.hasRefreshTimer()) << "nothing ticks while the helper is live";
    // Start has polled already, so the count is kept here and only the difference is checked
    // later.
    const std::size_t polls = countRun(NowPlayingService::pollScript(Player::music));
    notify(Player::music, { { "Player State", "Playing" }, { "Name", "Notified" }, { "Total Time", PlistInteger { 1000 } } });
    // Without a live helper this would clear the state, as the same player owns it. It tests the
    // more harmful of the two notifications.
    notify(Player::music, { { "Player State", "Stopped" } });
    loop.advance(12);
    settle();
    EXPECT_EQ(title(), "From the helper");
    EXPECT_EQ(countRun(NowPlayingService::pollScript(Player::music)), polls);

    // The helper stops being live: one poll at once decides, and finds the scripted track.
    makeLive("{}");
    settle();
    EXPECT_EQ(countRun(NowPlayingService::pollScript(Player::music)), polls + 1);
    EXPECT_EQ(title(), "Scripted");
    EXPECT_TRUE(service.hasRefreshTimer());
}

// Walks the timer through a full cycle: running after start, resting once a tick finds neither a
// player nor a track, and running again after a launch.
TEST_F(Service, ThePollRestsWhileNeitherPlayerRunsAndResumesWhenOneLaunches) {
    service.start();
    settle();
    EXPECT_TRUE(service.hasRefreshTimer());
    // A tick may come as late as the interval plus its tolerance, so the clock has to pass both
    // before the result is certain.
    loop.advance(NowPlayingService::refreshInterval + NowPlayingService::refreshTolerance + 0.1);
    settle();
    EXPECT_FALSE(service.hasRefreshTimer()) << "no player, no track: nothing to poll";
    loop.advance(60);
    EXPECT_FALSE(service.hasRefreshTimer());

    // A player starting: one poll at once, and the timer again.
    answer(Player::music, "playing\nSong\nA\nB\n200\n1");
    const auto music = sim.workspace.launch({ .bundleIdentifier = NowPlayingService::info(Player::music).bundleIdentifier,
                                              .name = NowPlayingService::info(Player::music).applicationName });
    settle();
    EXPECT_EQ(title(), "Song");
    EXPECT_TRUE(service.hasRefreshTimer());
    // The shown track keeps the poll going, so the player quitting still clears it.
    sim.workspace.quit(music->processIdentifier());
    loop.advance(NowPlayingService::refreshInterval + NowPlayingService::refreshTolerance + 0.1);
    settle();
    EXPECT_EQ(title(), "<none>");
    // Two intervals are needed after the quit. The first clears the track that was still shown,
    // and the second passes with nothing left to poll, after which the timer is gone.
    loop.advance(NowPlayingService::refreshInterval + NowPlayingService::refreshTolerance + 0.1);
    settle();
    EXPECT_FALSE(service.hasRefreshTimer());
}

// An empty answer from a running player means no track, and the state is published as nullopt
// rather than left at the last song.
TEST_F(Service, NeitherPlayerAnsweringClearsTheState) {
    running(Player::music);
    answer(Player::music, "playing\nSong\nA\nB\n200\n1");
    service.refresh();
    settle();
    EXPECT_EQ(title(), "Song");
    answer(Player::music, "");
    service.refresh();
    settle();
    EXPECT_EQ(changes.back(), std::nullopt);
    EXPECT_EQ(countRun(NowPlayingService::pollScript(Player::spotify)), 0u) << "only a running player is scripted";
}

// Each row gives what the notification carries and the seconds expected. Music's "Total Time"
// comes out as 215 whether it arrives as 215000 or as 215. Without it the duration script is
// asked, giving 321. Music's position comes from a script (7.5), Spotify's from the notification
// itself (12.5).
TEST_F(Service, NotificationDurationsFollowEachPlayersUnits) {
    const std::string musicPosition = NowPlayingService::numberScript(Player::music, false);
    const std::string musicDuration = NowPlayingService::numberScript(Player::music, true);
    sim.scriptRunner.respond(musicPosition, says("7.5"));
    sim.scriptRunner.respond(musicDuration, says("321"));
    struct Case { Player player; PlistValue::Dictionary extra; double duration; double elapsed; };
    for (const Case& c : std::initializer_list<Case> {
             { Player::music, { { "Total Time", PlistInteger { 215000 } } }, 215, 7.5 },
             { Player::music, { { "Total Time", PlistInteger { 215 } } }, 215, 7.5 },
             { Player::music, {}, 321, 7.5 },
             { Player::spotify, { { "Duration", PlistInteger { 200000 } }, { "Playback Position", 12.5 } }, 200, 12.5 },
         }) {
        PlistValue::Dictionary info = c.extra;
        info["Player State"] = "Paused";
        // The number of changes so far makes each name new ("Track 0", "Track 1" and so on), so
        // every row is a different track and publishes once.
        info["Name"] = "Track " + std::to_string(changes.size());
        notify(c.player, info);
        settle();
        ASSERT_TRUE(service.state.get());
        EXPECT_EQ(service.state.get()->duration, c.duration) << *info["Name"].string();
        EXPECT_EQ(service.state.get()->elapsed, c.elapsed);
        EXPECT_FALSE(service.state.get()->isPlaying);
    }
    // A playing notification without a name and a null dictionary both publish nothing, so the
    // count stays at the four rows above.
    notify(Player::music, { { "Player State", "Playing" } });  // no name: ignored
    service.handlePlayerNotification(nullptr, Player::music);
    settle();
    EXPECT_EQ(changes.size(), 4u);
}

// A stop counts only when it comes from the player whose track is shown. Otherwise, quitting an
// idle Spotify would wipe out the song Music is playing.
TEST_F(Service, StoppedClearsOnlyTheStateOfThePlayerThatStopped) {
    notify(Player::music, { { "Player State", "Playing" }, { "Name", "Music song" }, { "Total Time", PlistInteger { 100 } } });
    settle();
    notify(Player::spotify, { { "Player State", "Stopped" } });
    settle();
    EXPECT_EQ(title(), "Music song");
    // A missing "Player State" is treated like "Stopped", even though a name is present.
    notify(Player::music, { { "Name", "no state means stopped" } });
    settle();
    EXPECT_EQ(title(), "<none>");
}

// A poll is compared with where the track should be by now. After 5 seconds a position of 10
// should be 15, so 15.4 is only 0.4 off and publishes nothing. The jump to 45 is about 30 seconds
// off and counts as a seek.
TEST_F(Service, APollOfATrackThatSimplyPlaysOnPublishesNothingUntilASeek) {
    running(Player::music);
    answer(Player::music, "playing\nSong\nA\nB\n200\n10");
    service.refresh();
    settle();
    ASSERT_EQ(changes.size(), 1u);
    loop.advance(5);
    answer(Player::music, "playing\nSong\nA\nB\n200\n15.4");
    service.refresh();
    settle();
    EXPECT_EQ(changes.size(), 1u);
    answer(Player::music, "playing\nSong\nA\nB\n200\n45");
    service.refresh();
    settle();
    EXPECT_EQ(changes.size(), 2u);
}

// Without a state the commands go to Music. Once a Spotify track is shown they go to Spotify.
TEST_F(Service, CommandsFallBackToTheScriptOfThePlayerThatPlays) {
    service.togglePlayPause();
    service.seek(42);
    notify(Player::spotify, { { "Player State", "Playing" }, { "Name", "S" } });
    settle();
    service.nextTrack();
    // Commands run on the script queue, so the executed list is complete only after it has
    // drained.
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_EQ(countRun(NowPlayingService::commandScript("Music", "playpause")), 1u);
    EXPECT_EQ(countRun(NowPlayingService::seekScript("Music", 42)), 1u);
    EXPECT_EQ(countRun(NowPlayingService::commandScript("Spotify", "next track")), 1u);
}

// Each player is first checked without asking, and asked only when that check says the user is
// needed. The island yields for the length of the question, and no request may be left behind
// afterwards.
TEST_F(Service, AConsentAnswerThatNeedsTheUserStepsTheIslandAsideWhileItAsks) {
    auto& yield = SystemPromptYield::shared();
    // The object is shared by the whole process, so requests left by earlier tests are removed to
    // make the final checks mean something.
    yield.requests.clear();
    std::vector<bool> yielding;
    auto watch = yield.objectWillChange.connect([&] { yielding.push_back(true); });
    sim.scriptRunner.setConsent("com.apple.Music", platform::ScriptRunner::consentWouldRequireAsking);
    service.start();
    // The consent checks happen on the script queue and the yield changes on the loop, so the
    // queue is emptied first and then the loop.
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    loop.runUntilIdle();
    EXPECT_EQ(sim.scriptRunner.consentChecks(),
              (std::vector<std::string> { "com.apple.Music no-ask", "com.apple.Music ask", "com.spotify.client no-ask",
                                          "com.spotify.client ask" }));
    EXPECT_FALSE(yielding.empty()) << "the island stepped aside";
    EXPECT_TRUE(yield.requests.empty()) << "the yield ended once the user answered";
    EXPECT_FALSE(yield.isYielding.get());
}

// Covers the layers below polling: the compiled script is reused for the same text, an error
// becomes "message (number)", and a script bound to a player is not run while that player is
// closed.
TEST_F(Service, ScriptsCompileOnceAndAnErrorReadsAsMessageAndNumber) {
    auto runner = NowPlayingService::scriptRunner();
    const std::string once = "return \"compile-once test\"";
    sim.scriptRunner.respond(once, says("x"));
    // The block captures locals by reference. That holds because the queue is drained before they
    // go out of scope.
    NowPlayingService::scriptQueue().async([&] {
        NowPlayingService::executeScript(*runner, once);
        NowPlayingService::executeScript(*runner, once);
    });
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_EQ(sim.scriptRunner.compileCount(), 1u);
    sim.scriptRunner.respond("fails", { std::nullopt, platform::ScriptError { "Can’t get track.", -1728 } });
    EXPECT_EQ(NowPlayingService::runScriptReportingError(*runner, "fails"),
              (std::pair<std::optional<std::string>, std::optional<std::string>> { std::nullopt, "Can’t get track. (-1728)" }));
    // This is how the simulated runner answers a script with no registered outcome. The AirPlay
    // test relies on the same text for "Silent".
    EXPECT_EQ(NowPlayingService::runScriptReportingError(*runner, "unknown").second, "The script is not known. (-2700)");

    bool done = false;
    // Starts with a value, so that nullopt at the end proves the call wrote its result.
    std::optional<std::string> spotify { "unset" };
    // The lambda has no captures on purpose: they would live in the temporary closure, which is
    // gone at the end of this statement while the coroutine may still be suspended. The references
    // passed as parameters point to locals that outlast the wait below.
    [](bool& done, std::optional<std::string>& out) -> Task<void> {
        auto running = NowPlayingService::runScript("tell application \"Spotify\" to play", std::string("com.spotify.client"));
        out = co_await running;
        done = true;
    }(done, spotify);
    ASSERT_TRUE(loop.runUntil([&] { return done; }));
    EXPECT_EQ(spotify, std::nullopt) << "Spotify is not running: nothing runs";
    EXPECT_EQ(countRun("tell application \"Spotify\" to play"), 0u);
}

// Each switch attempt on a running Music leaves one log line, and the answer decides its wording.
// A closed Music leaves none.
TEST_F(Service, TheAirPlaySwitchLogsEachOutcome) {
    LogCapture logs;
    service.selectAirPlayDevice("Kitchen");
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_TRUE(logs.messages().empty()) << "Music is not running: nothing is run or logged";
    running(Player::music);
    sim.scriptRunner.respond(NowPlayingService::airPlaySwitchScript("Kitchen"), says("ok"));
    sim.scriptRunner.respond(NowPlayingService::airPlaySwitchScript("Gone"), says("not found"));
    sim.scriptRunner.respond(NowPlayingService::airPlaySwitchScript("Off"), says("unavailable"));
    sim.scriptRunner.respond(NowPlayingService::airPlaySwitchScript("Broken"), { std::nullopt, platform::ScriptError { "M", -1728 } });
    // "Silent" has no registered answer and so ends in the runner's own error. The queue runs the
    // five in call order, which is why the messages can be compared as one list.
    for (const char* name : { "Kitchen", "Gone", "Off", "Broken", "Silent" }) service.selectAirPlayDevice(name);
    ASSERT_TRUE(NowPlayingService::scriptQueue().drain());
    EXPECT_EQ(logs.messages(), (std::vector<std::string> {
                                   "Music output → Kitchen", "switching Music to Gone skipped: not found",
                                   "switching Music to Off skipped: unavailable", "switching Music to Broken failed: M (-1728)",
                                   "switching Music to Silent failed: The script is not known. (-2700)" }));
    for (const auto& r : logs.records()) {
        EXPECT_EQ(r.subsystem, "com.tarnwick.media");
        EXPECT_EQ(r.category, "airplay");
    }
}

// Artwork colours on small synthetic bitmaps.
TEST(NowPlayingColours, AccentAndPaletteFollowTheImagesHues) {
    // Returns saturation and brightness only, with black guarded against a division by zero. For
    // 0.2, 0.02, 0.02 it gives 0.18 / 0.2 = 0.9 and 0.2.
    auto hsb = [](const Color& c) {
        const double mx = std::max({ c.red, c.green, c.blue }), mn = std::min({ c.red, c.green, c.blue });
        return std::pair { mx > 0 ? (mx - mn) / mx : 0, mx };
    };
    // Grey has no hue to take an accent from, so the accent is a grey too, with the level 0.3
    // lifted to 0.72. It adds nothing to the palette.
    const auto grey = NowPlayingService::colorsOfThumbnail(Bitmap::filled(16, 16, Color::white(0.3)));
    ASSERT_TRUE(grey.accent);
    EXPECT_NEAR(grey.accent->red, 0.72, 1e-9) << "a grey of white level 0.72 ... 0.9";
    EXPECT_EQ(grey.accent->red, grey.accent->blue);
    EXPECT_TRUE(grey.palette.empty());
    // Fully transparent pixels do not count, however strong their colour.
    EXPECT_TRUE(NowPlayingService::colorsOfThumbnail(Bitmap::filled(16, 16, Color::rgb(0, 0, 1, 0))).palette.empty());

    EXPECT_TRUE(NowPlayingService::colorsOfThumbnail(Bitmap::filled(16, 16, Color::rgb(0.9, 0.2, 0.2))).palette.empty())
        << "one hue only";

    // Four bytes per pixel, red, green, blue and alpha, row by row: 24 × 24 × 4 = 2304 bytes. The
    // halves are equally large, so both hues carry the same weight.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool left = x < 12;
            px.insert(px.end(), { std::uint8_t(left ? 220 : 30), std::uint8_t(left ? 40 : 60), std::uint8_t(left ? 40 : 220), 255 });
        }
    const auto two = NowPlayingService::colorsOfThumbnail(Bitmap(24, 24, std::move(px)));
    ASSERT_EQ(two.palette.size(), 2u);
    // Compares two truth values, so exactly one entry must lean to red, and the order of the
    // palette stays open.
    EXPECT_NE(two.palette[0]->red > two.palette[0]->blue, two.palette[1]->red > two.palette[1]->blue) << "one red, one blue";

    // A saturated dark red (saturation 0.9, brightness 0.2) tunes to 0.85 and 0.45.
    const auto tuned = hsb(NowPlayingService::tuneAccent(Color::rgb(0.2, 0.02, 0.02)));
    EXPECT_NEAR(tuned.first, 0.85, 1e-9);
    EXPECT_NEAR(tuned.second, 0.45, 1e-9);
}

// Adds the catalogue search and image downloads to the Service fixture. Tests call apply directly,
// so no player needs to run for a track to be shown.
class Artwork : public Service {
protected:
    void SetUp() override {
        Service::SetUp();
        service.catalogueHost = "catalogue.test";
    }
    // Uses the service's own address builder, so that the registered answer matches the request
    // character for character.
    std::string searchURL(const std::string& term) { return *NowPlayingService::catalogueSearchURL("catalogue.test", term); }
    Bytes picture(Color c) { return platform::sim::SimImageCodec::plainEncoding(Bitmap::filled(6, 6, c)); }
    void results(const std::string& term, const std::string& json, double delay = 0) {
        sim.http.respond(searchURL(term), 200, json, delay);
    }
    // The artist is fixed, so a title "First" is searched as "First Artist" and has the key
    // "First|Artist|" followed by the album.
    NowPlayingState track(std::string title, std::optional<std::string> album = std::nullopt) {
        return { .title = std::move(title), .artist = "Artist", .album = std::move(album), .elapsedTimestamp = Date::now() };
    }
    // The prefix separates catalogue searches from image downloads, which go to another host.
    std::size_t requestsFor(const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& r : sim.http.requests()) n += r.url.starts_with(prefix);
        return n;
    }
    // A key stays in the set while its query is running, so an empty set means that nothing is
    // outstanding. Failed searches leave it as well.
    bool arrived() {
        return loop.runUntil([&] { return service.inFlightITunesQueries.empty(); });
    }
};

// The album is not part of the search term, but it is part of the key and picks the result. "BLUE
// train" matches "Blue Train", although another album is listed first. Only the 600x600 address
// has an answer, so the artwork can appear only if the 100x100 in the result was rewritten.
TEST_F(Artwork, OneSearchPerKeyTheAlbumMatchedByCaseAndTheLargerRendition) {
    EXPECT_EQ(searchURL("Blue Train Artist"), "https://catalogue.test/search?term=Blue%20Train%20Artist&entity=song&limit=10");
    results("Blue Train Artist",
            R"({"results":[{"artworkUrl100":"https://art.test/other/100x100bb.jpg","collectionName":"Other"},)"
            R"({"artworkUrl100":"https://art.test/a/100x100bb.jpg","collectionName":"BLUE train"}]})", 0.5);
    const Bytes image = picture(Color::rgb(0.1, 0.3, 0.9));
    sim.http.respond("https://art.test/a/600x600bb.jpg", platform::HttpResponse { 200, "", {}, image });
    service.apply(track("Blue Train", "Blue Train"), false);
    // Differs from the first state in isPlaying alone, so its key is already in flight and no
    // second search starts. The artwork must still reach this newer state.
    NowPlayingState playing = track("Blue Train", "Blue Train");
    playing.isPlaying = true;
    service.apply(playing, false);  // another state of the same track while the search runs
    EXPECT_EQ(service.inFlightITunesQueries, std::set<std::string> { "Blue Train|Artist|Blue Train" });
    loop.advance(0.6);
    ASSERT_TRUE(arrived());
    EXPECT_EQ(requestsFor("https://catalogue.test/"), 1u);
    ASSERT_TRUE(service.state.get()->artwork);
    EXPECT_EQ(service.state.get()->artwork->width(), 6);
    EXPECT_TRUE(service.state.get()->artworkAccent);
    // The next state of that track takes the cached entry without asking again.
    service.apply(NowPlayingState { track("Blue Train", "Blue Train") }, false);
    EXPECT_EQ(requestsFor("https://catalogue.test/"), 1u);
    EXPECT_TRUE(service.state.get()->artwork);
}

// The search for the first track is answered at once but its image takes a second, and the track
// changes in between. The late image is kept under its own key and never shown on the second
// track.
TEST_F(Artwork, TheTrackChangingDuringTheDownloadFillsOnlyTheCache) {
    results("First Artist", R"({"results":[{"artworkUrl100":"https://art.test/f.png"}]})");
    sim.http.respond("https://art.test/f.png", platform::HttpResponse { 200, "", {}, picture(Color::rgb(0.9, 0.5, 0.1)) }, 1);
    results("Second Artist", R"({"results":[]})");
    service.apply(track("First"), false);
    // Lets the search answer arrive and the download begin. Changing the track earlier would test
    // the search instead.
    loop.runUntilIdle();
    service.apply(track("Second"), false);
    loop.advance(1.1);
    ASSERT_TRUE(arrived());
    EXPECT_EQ(title(), "Second");
    EXPECT_FALSE(service.state.get()->artwork);
    EXPECT_TRUE(service.itunesArtworkCache.object("First|Artist|"));
}

// The scheme is checked before any download, so a file address and a plain http one both end the
// query without artwork. A reply without "results" ends it too.
TEST_F(Artwork, AddressesThatAreNotHttpsAreNeverFetched) {
    results("Local Artist", R"({"results":[{"artworkUrl100":"file:///etc/passwd"}]})");
    results("Plain Artist", R"({"results":[{"artworkUrl100":"http://art.test/100x100bb.jpg"}]})");
    results("Broken Artist", R"({"nothing":[]})");
    for (const char* t : { "Local", "Plain", "Broken" }) {
        service.apply(track(t), false);
        ASSERT_TRUE(arrived()) << t;
    }
    EXPECT_EQ(sim.http.requests().size(), 3u) << "only the three searches";
    EXPECT_FALSE(service.state.get()->artwork);

    // Unlike the fixture's service, this one is not given a host. The request count must therefore
    // stay at the three searches made before.
    NowPlayingService withoutHost;
    withoutHost.mediaRemote.helperPath = home.path() / "no-helper";
    withoutHost.apply(track("Anything"), false);
    ASSERT_TRUE(loop.runUntil([&] { return withoutHost.inFlightITunesQueries.empty(); }));
    EXPECT_EQ(sim.http.requests().size(), 3u) << "no host, no search";
    EXPECT_STREQ(NowPlayingService::defaultCatalogueHost, "");
}

// The artwork address comes from a script of its own, and the image is cached under that address.
// Two caches with different rules are checked: this one is emptied as a whole when full,
// ArtworkCache drops single entries.
TEST_F(Artwork, SpotifyArtworkIsFetchedByScriptAndItsCacheEmptiesPastSixteen) {
    running(Player::spotify);
    sim.scriptRunner.respond(NowPlayingService::spotifyArtworkScript(), says("https://art.test/s.png"));
    sim.http.respond("https://art.test/s.png", platform::HttpResponse { 200, "", {}, picture(Color::rgb(0.2, 0.8, 0.3)) });
    answer(Player::spotify, "playing\nS\nA\nB\n100000\n1");
    service.refresh();
    settle();
    ASSERT_TRUE(service.state.get());
    EXPECT_TRUE(service.state.get()->artwork);
    EXPECT_EQ(service.spotifyArtworkCache.size(), 1u);

    auto entry = std::make_shared<const NowPlayingService::CachedArtwork>();
    // The one downloaded image plus these 15 make 16, which still fit. The next new address
    // empties the cache and is then stored alone, giving size 1.
    for (int i = 0; i < 15; ++i) service.storeSpotifyArtwork("https://art.test/" + std::to_string(i), entry);
    EXPECT_EQ(service.spotifyArtworkCache.size(), 16u);
    service.storeSpotifyArtwork("https://art.test/17th", entry);
    EXPECT_EQ(service.spotifyArtworkCache.size(), 1u);
    EXPECT_TRUE(service.spotifyArtworkCache.contains("https://art.test/17th"));

    NowPlayingService::ArtworkCache lru(2);
    lru.setObject("a", entry);
    lru.setObject("b", entry);
    // The lookup is made for its side effect: it marks "a" as recently used, so "b" is the one to
    // go when "c" exceeds the capacity of 2.
    lru.object("a");
    lru.setObject("c", entry);
    EXPECT_TRUE(lru.object("a"));
    EXPECT_FALSE(lru.object("b")) << "the least recently used goes first";
}

}
}
