/*
 * Drives TeamsLocalService against simulated accessibility trees, running applications,
 * permissions and screen capture, and checks what it publishes. Tests of its static helpers call
 * them directly, while tests of the whole service enter a cadence, move simulated time on and wait
 * until neither a reading nor a probe is under way. The path followed is status item text first,
 * then, if no presence is found there, the colour of a captured status item. A diagnostics dump
 * and the Dock badge are checked along the way. The order of steps matters: elements, permissions
 * and processes must be in place before a cadence starts the reading that should see them.
 */
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/Paths.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace teamslocalservicetests {
namespace {

using platform::AccessibilityElementRef;
using platform::Bitmap;
using platform::sim::AppSpec;
using platform::sim::SimAccessibilityElement;
using Presence = TeamsLocalService::Presence;
using Cadence = TeamsLocalService::Cadence;
using App = TeamsLocalService::Application;

constexpr const char* currentTeams = "com.microsoft.teams2";
// This is a prefix of the current identifier, so a prefix match alone cannot tell the two
// applications apart.
constexpr const char* classicTeams = "com.microsoft.teams";

// GoogleTest builds a new fixture object for each test, so the service starts without an earlier
// reading. SystemPromptYield is shared by the whole process and has to be reset by hand.
class TeamsTest : public platform::test::SimFixture {
protected:
    platform::sim::SimAccessibility& ax = sim.accessibility;
    std::unique_ptr<TeamsLocalService> teams = std::make_unique<TeamsLocalService>();

    // Held reads are released first: a reading blocked on them could not end, and finishReading
    // would wait in vain. The shared yield requests are emptied last, so that a prompt left
    // pending by one test does not show up as yielding in the next.
    void TearDown() override {
        ax.releaseReads();
        finishReading();
        SystemPromptYield::shared().requests.clear();
        SystemPromptYield::shared().refresh();
    }
    // A reading's result reaches the main thread on a later turn.
    void finishReading() {
        // Both flags are needed because a reading can hand over to a colour probe that ends later.
        // A failed ASSERT leaves just this helper, so the calling test still runs on to its own
        // checks.
        ASSERT_TRUE(loop.runUntil([&] { return !teams || (!teams->isSampling() && !teams->isProbing()); }));
    }
    std::int32_t launch(const char* bundleIdentifier, const char* name = "Microsoft Teams") {
        return sim.workspace.launch(AppSpec::named(name, std::string(bundleIdentifier)))->processIdentifier();
    }
    // The process's extras menu bar, with `count` status items.
    std::vector<std::shared_ptr<SimAccessibilityElement>> statusItems(std::int32_t pid, int count = 1) {
        // The pid need not belong to a launched process: tests of the static helpers use a bare
        // 4000 and never touch the workspace.
        auto bar = ax.application(pid)->element("AXExtrasMenuBar");
        std::vector<std::shared_ptr<SimAccessibilityElement>> items;
        for (int i = 0; i < count; ++i) items.push_back(bar->child());
        return items;
    }
    std::shared_ptr<SimAccessibilityElement> menuBarItem(std::int32_t pid, Rect frame) {
        auto item = statusItems(pid).front();
        // The role, position and size are what the frame search needs. No text attribute is set,
        // so the item gives no presence by itself and a reading has to fall back to its colour.
        item->text("AXRole", "AXMenuBarItem").set("AXPosition", { frame.origin }).set("AXSize", { frame.size });
        return item;
    }
    // The Dock with one list of tiles titled as given, each with its label (none: no label).
    void dock(const std::vector<std::pair<std::string, std::optional<std::string>>>& tiles) {
        // Every call launches another Dock process, so a test that wants new tiles must quit the
        // old Dock first.
        auto list = ax.application(launch("com.apple.dock", "Dock"))->child();
        for (const auto& [title, label] : tiles) {
            auto tile = list->child();
            tile->text("AXTitle", title);
            if (label) tile->text("AXStatusLabel", *label);
        }
    }
    void read() {
        // Entering full reads at once only if no recent reading is remembered. For a second
        // reading straight after the first, tests call stop() before this, which makes the service
        // forget the earlier one.
        teams->setCadence(Cadence::full);
        finishReading();
    }
    // Copies the running applications into plain values in workspace order. That order matters to
    // callers, since the first Teams process with a presence wins.
    std::vector<App> runningValues() const {
        std::vector<App> out;
        for (const auto& a : sim.workspace.runningApplications())
            out.push_back({ a->processIdentifier(), a->bundleIdentifier(), a->localizedName() });
        return out;
    }
};

TEST(TeamsPresence, ParsingTakesTheEarliestKeyOfItsOrderInAnyLetterCase) {
    // The order of the keys decides, not their place in the text: "Available, IN A MEETING" has
    // "available" first, yet the meeting key is tried earlier and wins. In the same way "busy" is
    // tried before "away", and "be right back" before "away".
    const struct {
        const char* text;
        std::optional<Presence> expected;
    } cases[] = {
        { "Available, IN A MEETING", Presence::inAMeeting },
        { "Busy - Do Not Disturb", Presence::doNotDisturb },
        { "busy and away", Presence::busy },
        { "Be right back (away)", Presence::beRightBack },
        { "In a call, presenting", Presence::inACall },
        { "Presenting; available", Presence::presenting },
        { "Appear offline", Presence::offline },
        { "AWAY", Presence::away },
        { "Microsoft Teams, 3 new messages", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) EXPECT_EQ(TeamsLocalService::parseTeamsPresence(c.text), c.expected) << c.text;

    // Raw names are the service's own spelling and go through a strict lookup, unlike the loose
    // search used on text from status items.
    EXPECT_EQ(TeamsLocalService::presenceFromRaw("Do not disturb"), Presence::doNotDisturb);
    EXPECT_EQ(TeamsLocalService::presenceFromRaw("do not disturb"), std::nullopt) << "exact match only";
    EXPECT_EQ(TeamsLocalService::toRaw(Presence::beRightBack), "Be right back");
}

TEST_F(TeamsTest, EachElementsAttributesAreTriedInOrderBeforeTheNextElement) {
    auto items = statusItems(4000, 2);
    // The first item offers a description without a presence, a title that is an element instead
    // of text, a help that fails, and at last "Away". The second item's description says "Busy",
    // which would win if one attribute were tried across all items before the next attribute.
    items[0]->text("AXDescription", "Microsoft Teams").set("AXTitle", { AccessibilityElementRef(items[1]) }).failing("AXHelp")
        .text("AXValue", "Away");
    items[1]->text("AXDescription", "Busy");
    const auto elements = TeamsLocalService::menuBarExtraElements(ax, 4000);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(TeamsLocalService::presenceFromElements(ax, elements), Presence::away)
        << "the first element's value, past a non-text title and a failed help";

    // With its value timing out, the first item has nothing left to offer and the search moves on
    // to "Busy". The element list collected above is used again, so just the attribute reads are
    // repeated.
    items[0]->timingOut("AXValue");
    EXPECT_EQ(TeamsLocalService::presenceFromElements(ax, elements), Presence::busy) << "a time-out is an empty answer";
    EXPECT_EQ(ax.timedOutReads(), 1);
}

TEST_F(TeamsTest, TheExtrasAreEachStatusItemFollowedByItsChildrenReadWithShortTimeouts) {
    auto bar = ax.application(4000)->element("AXExtrasMenuBar");
    auto first = bar->child();
    auto inner = first->child();
    auto second = bar->child();
    const auto elements = TeamsLocalService::menuBarExtraElements(ax, 4000);
    // A child comes directly after its parent: first, inner, second. Listing both status items
    // before any children would give first, second, inner and fail here.
    EXPECT_EQ(elements, (std::vector<AccessibilityElementRef> { first, inner, second }));
    // The timeout, in seconds, limits how long an unresponsive process can hold up a single
    // message. It is set on the application element and on the bar.
    EXPECT_EQ(ax.application(4000)->messagingTimeout(), 0.25);
    EXPECT_EQ(bar->messagingTimeout(), 0.25);

    // An attribute of the wrong type must give an empty list, just as a process without any
    // recorded elements does.
    ax.application(4001)->text("AXExtrasMenuBar", "not an element");
    EXPECT_TRUE(TeamsLocalService::menuBarExtraElements(ax, 4001).empty());
    EXPECT_TRUE(TeamsLocalService::menuBarExtraElements(ax, 4002).empty()) << "nothing recorded";
}

TEST_F(TeamsTest, OnlyTeamsProcessesAreReadAndTheFirstWithAPresenceWins) {
    // A voice-chat client whose name and identifier say "teams", listed before Teams.
    statusItems(launch("com.example.teamsvoice", "Teams Voice")).front()->text("AXDescription", "Busy");
    // The mixed-case identifier checks that letter case is ignored when processes are selected.
    // This helper's text holds no presence, so the search must go on to the next process.
    const auto helper = launch("COM.Microsoft.Teams2.Helper", "Microsoft Teams Helper");
    statusItems(helper).front()->text("AXDescription", "Microsoft Teams");
    const auto main = launch(currentTeams);
    statusItems(main).front()->text("AXTitle", "Available");
    const auto later = launch("com.microsoft.teams2.agent", "Teams Agent");
    statusItems(later).front()->text("AXTitle", "Offline");

    const auto teamsLike = TeamsLocalService::teamsLikeApplications(runningValues());
    // The helper, the main application and the agent remain, in launch order. The voice client is
    // gone; had it been read, its "Busy" would have come first.
    ASSERT_EQ(teamsLike.size(), 3u);
    EXPECT_EQ(teamsLike[0].processIdentifier, helper);

    sim.permissions.setTrusted(true);
    read();
    EXPECT_TRUE(teams->isRunning.get());
    EXPECT_EQ(teams->presence.get(), Presence::available);
    EXPECT_EQ(ax.applicationRequests(later), 0) << "the search stops at the first presence";
    // The dump belongs to readings that find no presence, so a successful one must leave no file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(TeamsLocalService::diagnosticsPath()));
}

TEST_F(TeamsTest, WithBothTeamsRunningTheCurrentOneIsChosen) {
    EXPECT_FALSE(TeamsLocalService::runningTeamsApplication());
    // The classic application is launched first, so picking the first match in workspace order
    // would give the wrong answer.
    const auto classic = launch(classicTeams, "Microsoft Teams classic");
    const auto current = launch(currentTeams);
    ASSERT_TRUE(TeamsLocalService::runningTeamsApplication());
    // Both overloads must agree: one looks at the workspace itself, the other works on a list of
    // values passed in.
    EXPECT_EQ(TeamsLocalService::runningTeamsApplication()->processIdentifier(), current);
    EXPECT_EQ(TeamsLocalService::runningTeamsApplication(runningValues())->processIdentifier, current);
    sim.workspace.quit(current);
    loop.runUntilIdle();
    EXPECT_EQ(TeamsLocalService::runningTeamsApplication()->processIdentifier(), classic);
}

TEST_F(TeamsTest, NotRunningOrNotTrustedShowsNoPresenceAndReadsNothing) {
    read();
    EXPECT_FALSE(teams->isRunning.get());
    EXPECT_FALSE(teams->presence.get());
    // The permission is missing here too, but it is reported as blocking only once Teams is
    // running.
    EXPECT_FALSE(teams->accessibilityBlocked.get());

    const auto pid = launch(currentTeams);
    statusItems(pid).front()->text("AXDescription", "Busy");
    teams->stop();
    read();
    EXPECT_TRUE(teams->isRunning.get());
    EXPECT_TRUE(teams->accessibilityBlocked.get());
    EXPECT_FALSE(teams->presence.get());
    EXPECT_FALSE(teams->unreadBadge.get());
    // A readable "Busy" is waiting in the tree, so a count of zero shows that trust is checked
    // before any element is asked for.
    EXPECT_EQ(ax.applicationRequests(pid), 0);
    EXPECT_EQ(sim.permissions.accessibilityPrompts(), 0) << "never asked for";

    sim.permissions.setTrusted(true);
    teams->stop();
    read();
    EXPECT_FALSE(teams->accessibilityBlocked.get());
    EXPECT_EQ(teams->presence.get(), Presence::busy);

    // Teams quits: the blocked flag keeps its last value, the rest clears.
    sim.permissions.setTrusted(false);
    teams->stop();
    read();
    ASSERT_TRUE(teams->accessibilityBlocked.get());
    sim.workspace.quit(pid);
    loop.runUntilIdle();
    teams->stop();
    read();
    EXPECT_FALSE(teams->isRunning.get());
    EXPECT_TRUE(teams->accessibilityBlocked.get());
}

TEST_F(TeamsTest, TheDockBadgeComesFromTheFirstTeamsTileOnly) {
    // A title matches in any letter case, and the search ends at the first Teams tile even if it
    // has no label, so the "2" on the tile behind it is ignored. An empty label counts as no
    // badge, and without trust nothing is returned.
    const struct {
        std::vector<std::pair<std::string, std::optional<std::string>>> tiles;
        bool trusted;
        std::optional<std::string> expected;
    } cases[] = {
        { { { "Finder", "9" }, { "MICROSOFT teams", "3" } }, true, "3" },
        { { { "Microsoft Teams", std::nullopt }, { "Teams", "2" } }, true, std::nullopt },
        { { { "Microsoft Teams", "" } }, true, std::nullopt },
        { { { "Mail", "1" } }, true, std::nullopt },
        { { { "Microsoft Teams", "3" } }, false, std::nullopt },
    };
    for (const auto& c : cases) {
        // Removes the Dock of the previous case. Otherwise its tiles would still be there, and the
        // first Dock found might be the old one.
        for (const auto& a : sim.workspace.runningApplications(std::string("com.apple.dock"))) sim.workspace.quit(a->processIdentifier());
        dock(c.tiles);
        EXPECT_EQ(TeamsLocalService::readDockBadge(ax, runningValues(), c.trusted), c.expected) << c.tiles.front().first;
    }
    // The last case's Dock is still running; the result is empty because the function goes by the
    // list it is given.
    EXPECT_EQ(TeamsLocalService::readDockBadge(ax, {}, true), std::nullopt) << "no Dock";
}

TEST_F(TeamsTest, QuittingClearsThePresenceAndTheBadge) {
    sim.permissions.setTrusted(true);
    const auto pid = launch(currentTeams);
    statusItems(pid).front()->text("AXDescription", "Busy");
    dock({ { "Microsoft Teams", "4" } });
    read();
    EXPECT_EQ(teams->presence.get(), Presence::busy);
    EXPECT_EQ(teams->unreadBadge.get(), "4");

    sim.workspace.quit(pid);
    // Neither stop() nor read() is called here: the service has to notice the missing process on
    // its own while it stays in full cadence.
    loop.advance(8);
    finishReading();
    EXPECT_FALSE(teams->isRunning.get());
    EXPECT_FALSE(teams->presence.get());
    EXPECT_FALSE(teams->unreadBadge.get());
}

TEST_F(TeamsTest, EnteringFullReadsAtOnceOnlyWhenTheLastReadingIsEightSecondsOld) {
    sim.permissions.setTrusted(true);
    const auto pid = launch(currentTeams);
    // A presence each time, so a reading asks for the application once (no dump).
    statusItems(pid).front()->text("AXDescription", "Busy");
    // The first cadence reads at once even in background, as there is no earlier reading. This
    // sets the starting point: 5 s later entering full is too early, and after 3 s more the age is
    // exactly 8 s, which is enough.
    teams->setCadence(Cadence::background);
    finishReading();
    EXPECT_EQ(ax.applicationRequests(pid), 1);
    loop.advance(5);
    teams->setCadence(Cadence::full);
    EXPECT_FALSE(teams->isSampling()) << "5 s after the last reading";
    EXPECT_EQ(teams->cadence(), Cadence::full);
    teams->setCadence(Cadence::full);
    EXPECT_FALSE(teams->isSampling());

    teams->setCadence(Cadence::background);
    loop.advance(3);
    teams->setCadence(Cadence::full);
    EXPECT_TRUE(teams->isSampling()) << "8 s after it";
    finishReading();
    EXPECT_EQ(ax.applicationRequests(pid), 2);
}

TEST_F(TeamsTest, ThePollTimerReadsEveryEightSecondsInFullAndEverySixtyInBackground) {
    sim.permissions.setTrusted(true);
    const auto pid = launch(currentTeams);
    // A presence each time, so a reading asks for the application once (no dump).
    statusItems(pid).front()->text("AXDescription", "Busy");
    read();
    loop.advance(7.9);
    EXPECT_EQ(ax.applicationRequests(pid), 1);
    // Brings the total to 10.1 s, just past the 8 s interval plus its 2 s tolerance, so the tick
    // must have come wherever in that window it fired.
    loop.advance(2.2);
    finishReading();
    EXPECT_EQ(ax.applicationRequests(pid), 2) << "8 s, within its 2 s tolerance";

    // The switch itself reads nothing, since the last reading is recent. The wait starts again
    // from here: 59 s is too short, and 70 s in total leaves room for a late tick.
    teams->setCadence(Cadence::background);
    loop.advance(59);
    EXPECT_EQ(ax.applicationRequests(pid), 2);
    loop.advance(11);
    finishReading();
    EXPECT_EQ(ax.applicationRequests(pid), 3);

    teams->stop();
    EXPECT_FALSE(teams->cadence());
    loop.advance(300);
    EXPECT_EQ(ax.applicationRequests(pid), 3) << "no timer while stopped";
}

TEST_F(TeamsTest, ATickDuringAReadingDoesNothing) {
    sim.permissions.setTrusted(true);
    const auto pid = launch(currentTeams);
    statusItems(pid).front()->text("AXDescription", "Away");
    // Keeps the reading stuck inside its accessibility calls, so that time can pass while it is
    // still running.
    ax.holdReads();
    teams->setCadence(Cadence::full);
    // Waits until the reading has reached the Teams process. Moving time on before that would not
    // prove that a tick met a reading in progress.
    ASSERT_TRUE(loop.runUntil([&] { return ax.applicationRequests(pid) == 1; }));
    loop.advance(10);
    EXPECT_TRUE(teams->isSampling());
    ax.releaseReads();
    finishReading();
    EXPECT_EQ(teams->presence.get(), Presence::away);
    // Still one request after the release: the tick that came meanwhile was skipped, not queued
    // for later.
    EXPECT_EQ(ax.applicationRequests(pid), 1);
    // The skipped tick left the start time alone: entering full again reads at once.
    teams->setCadence(Cadence::background);
    teams->setCadence(Cadence::full);
    EXPECT_TRUE(teams->isSampling());
}

TEST_F(TeamsTest, AReadingOvertakenByStopIsDroppedAndTheNextIsNotBlocked) {
    sim.permissions.setTrusted(true);
    const auto pid = launch(currentTeams);
    statusItems(pid).front()->text("AXDescription", "Busy");
    ax.holdReads();
    teams->setCadence(Cadence::full);
    // The old reading must already be under way with Teams running, so that it has a stale "Busy"
    // to deliver after the stop.
    ASSERT_TRUE(loop.runUntil([&] { return ax.applicationRequests(pid) == 1; }));

    teams->stop();
    sim.workspace.quit(pid);
    loop.runUntilIdle();
    teams->setCadence(Cadence::full);
    EXPECT_TRUE(teams->isSampling()) << "a new reading started at once";
    // This reading can finish although reads are still held, because no Teams process is left
    // whose elements it would have to read.
    finishReading();
    EXPECT_FALSE(teams->isRunning.get());

    ax.releaseReads();
    // The condition never holds, so this simply runs the loop for 0.3 s and gives the released old
    // reading time to deliver its result.
    loop.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(teams->isRunning.get()) << "the old reading's result is dropped whole";
    EXPECT_FALSE(teams->presence.get());
}

TEST_F(TeamsTest, TheStatusItemFrameIsTheFirstMenuBarItemWithAPositionAndASize) {
    // Each of the first three items fails in one way: the wrong role, a missing size, and a
    // position that holds a size. The fourth is complete and supplies the expected frame.
    auto items = statusItems(4000, 4);
    items[0]->text("AXRole", "AXButton").set("AXPosition", { Point { 1, 1 } }).set("AXSize", { Size { 30, 22 } });
    items[1]->text("AXRole", "AXMenuBarItem").set("AXPosition", { Point { 2, 2 } });
    items[2]->text("AXRole", "AXMenuBarItem").set("AXPosition", { Size { 3, 3 } }).set("AXSize", { Size { 30, 22 } });
    items[3]->text("AXRole", "AXMenuBarItem").set("AXPosition", { Point { 1200, 0 } }).set("AXSize", { Size { 30, 22 } });
    // The empty list in front shows that a process without items does not end the search.
    const auto lists = std::vector { std::vector<AccessibilityElementRef> {}, TeamsLocalService::menuBarExtraElements(ax, 4000) };
    EXPECT_EQ(TeamsLocalService::findStatusItemFrame(ax, lists), Rect(1200, 0, 30, 22));
    EXPECT_EQ(TeamsLocalService::findStatusItemFrame(ax, { {} }), std::nullopt);
}

// A probe with the permission given and the capture scripted.
class TeamsProbeTest : public TeamsTest {
protected:
    std::int32_t pid { 0 };
    // Grants both permissions and offers the main display as shareable content, so a probe can get
    // as far as a capture. Tests that need a refusal or other displays override this afterwards.
    void SetUp() override {
        sim.permissions.setTrusted(true);
        sim.permissions.setScreenCapture(true);
        const auto main = sim.screens.screens().front();
        sim.screenCapture.setContent(platform::ShareableContent { { { main.displayID, main.frame } }, {} });
        pid = launch(currentTeams);
    }
};

// `count` pixels of each colour from the top left, the rest white.
Bitmap image(int width, int height, const std::vector<std::pair<std::array<std::uint8_t, 4>, int>>& colours) {
    // Starts with every byte at 255, which is opaque white. White has no saturation, so the
    // background counts towards no colour class. The counts together must not exceed width times
    // height, because the copy below does not check for the end of the buffer.
    std::vector<std::uint8_t> px(std::size_t(width) * height * 4, 255);
    std::size_t at = 0;
    for (const auto& [rgba, count] : colours)
        for (int i = 0; i < count; ++i, at += 4) std::copy(rgba.begin(), rgba.end(), px.begin() + std::ptrdiff_t(at));
    return Bitmap(width, height, std::move(px));
}

TEST(TeamsStatusColour, HueClassesFloorsAndTheMinimumCountDecide) {
    using RGBA = std::array<std::uint8_t, 4>;
    // These lie well inside their classes, with hues of 120, about 47 and 0, so the count cases do
    // not depend on where a class begins or ends.
    const RGBA green { 0, 200, 0, 255 }, yellow { 255, 200, 0, 255 }, red { 230, 0, 0, 255 };
    // Hues can be worked out from the channels: 255, 128, 0 gives 60 * 128 / 255, about 30, and
    // 255, 0, 64 gives 360 - 60 * 64 / 255, about 345. Pairs of close cases enclose each limit;
    // the lower end of yellow, for instance, lies between 23.5 and 25.9. Red wraps around zero, so
    // it has a limit on both sides.
    const struct {
        const char* what;
        // The size matters because the minimum count grows with the area: 6 pixels are enough in
        // 48 by 44, but 80 by 80 needs 12.
        int width, height;
        std::vector<std::pair<RGBA, int>> colours;
        // On equal counts green beats red and red beats yellow, so yellow needs more pixels than
        // red to win. In the faint green case the channel 255 at alpha 64 is read as 64, about
        // 0.25 of full scale, which is below the brightness floor between 0.298 and 0.302.
        std::optional<Presence> expected;
    } cases[] = {
        { "6 of 2112 pixels are enough", 48, 44, { { green, 6 } }, Presence::available },
        { "5 are not", 48, 44, { { green, 5 } }, std::nullopt },
        { "12 of 6400 are enough", 80, 80, { { red, 12 } }, Presence::busy },
        { "11 are not", 80, 80, { { red, 11 } }, std::nullopt },
        { "green before red", 48, 44, { { green, 10 }, { red, 10 } }, Presence::available },
        { "red before yellow", 48, 44, { { yellow, 10 }, { red, 10 } }, Presence::busy },
        { "yellow when most", 48, 44, { { yellow, 10 }, { red, 9 } }, Presence::away },
        { "hue 30 is yellow", 48, 44, { { { 255, 128, 0, 255 }, 8 } }, Presence::away },
        { "hue 23.5 is between", 48, 44, { { { 255, 100, 0, 255 }, 8 } }, std::nullopt },
        { "hue 25.9 is yellow", 48, 44, { { { 255, 110, 0, 255 }, 8 } }, Presence::away },
        { "hue 68 is yellow", 48, 44, { { { 220, 255, 0, 255 }, 8 } }, Presence::away },
        { "hue 73 is between", 48, 44, { { { 200, 255, 0, 255 }, 8 } }, std::nullopt },
        { "hue 78 is between", 48, 44, { { { 180, 255, 0, 255 }, 8 } }, std::nullopt },
        { "hue 82 is green", 48, 44, { { { 160, 255, 0, 255 }, 8 } }, Presence::available },
        { "hue 167 is green", 48, 44, { { { 0, 255, 200, 255 }, 8 } }, Presence::available },
        { "hue 174 is between", 48, 44, { { { 0, 255, 230, 255 }, 8 } }, std::nullopt },
        { "hue 14 is red", 48, 44, { { { 255, 60, 0, 255 }, 8 } }, Presence::busy },
        { "hue 16.5 is between", 48, 44, { { { 255, 70, 0, 255 }, 8 } }, std::nullopt },
        { "hue 345 is red", 48, 44, { { { 255, 0, 64, 255 }, 8 } }, Presence::busy },
        { "hue 329.9 is between", 48, 44, { { { 255, 0, 128, 255 }, 8 } }, std::nullopt },
        { "hue 331.8 is red", 48, 44, { { { 255, 0, 120, 255 }, 8 } }, Presence::busy },
        { "grey", 48, 44, { { { 128, 128, 128, 255 }, 50 } }, std::nullopt },
        { "black", 48, 44, { { { 0, 0, 0, 255 }, 50 } }, std::nullopt },
        { "largest channel 0.298", 48, 44, { { { 76, 0, 0, 255 }, 50 } }, std::nullopt },
        { "largest channel 0.302", 48, 44, { { { 77, 0, 0, 255 }, 50 } }, Presence::busy },
        { "saturation 0.33", 48, 44, { { { 255, 170, 170, 255 }, 50 } }, std::nullopt },
        { "saturation 0.37", 48, 44, { { { 255, 160, 160, 255 }, 50 } }, Presence::busy },
        { "read premultiplied: faint green is dark", 48, 44, { { { 0, 255, 0, 64 }, 50 } }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TeamsLocalService::classifyStatusColour(image(c.width, c.height, c.colours)), c.expected) << c.what;
    EXPECT_EQ(TeamsLocalService::classifyStatusColour(Bitmap()), std::nullopt) << "an empty image";
}

TEST_F(TeamsProbeTest, AStatusItemWithoutTextIsClassifiedByItsColour) {
    statusItems(pid).front()->text("AXDescription", "Busy");
    read();
    ASSERT_EQ(teams->presence.get(), Presence::busy);

    // Drops the "Busy" text along with the old elements. The new item has a frame but no text, so
    // the next reading must turn to its colour.
    ax.forget(pid);
    menuBarItem(pid, { 700, 0, 24, 22 });
    // Keeps the probe open for a second, so the test can see that the old presence stays until the
    // result is in.
    sim.screenCapture.captureDelay = 1;
    // Twice the item's 24 by 22 points. Its 40 green pixels are far above the 6 needed at this
    // size.
    sim.screenCapture.queueCapture(image(48, 44, { { { 0, 200, 0, 255 }, 40 } }));
    loop.advance(8);
    ASSERT_TRUE(loop.runUntil([&] { return teams->isProbing(); }));
    EXPECT_EQ(teams->presence.get(), Presence::busy) << "unchanged while the probe runs";
    loop.advance(1);
    finishReading();
    EXPECT_EQ(teams->presence.get(), Presence::available);
    ASSERT_EQ(sim.screenCapture.captures().size(), 1u);
    // A pointer resting on the status item would add its own pixels to the colour count.
    EXPECT_FALSE(sim.screenCapture.captures()[0].showsCursor);
    EXPECT_TRUE(sim.screenCapture.captureFilters()[0].excludedApplications.empty());
}

TEST_F(TeamsProbeTest, AFrameOfFourPointsOrNoFrameClearsThePresenceWithoutACapture) {
    // A side of exactly 4 points is already too small, whether it is the width or the height. The
    // empty value stands for a Teams process without a status item.
    for (const std::optional<Rect> frame : { std::optional<Rect>(Rect(700, 0, 4, 22)), std::optional<Rect>(Rect(700, 0, 24, 4)),
                                             std::optional<Rect>() }) {
        ax.forget(pid);
        // Every round first sets a presence again; otherwise the later check for none would pass
        // without anything having been cleared.
        statusItems(pid).front()->text("AXDescription", "Busy");
        teams->stop();
        read();
        ASSERT_EQ(teams->presence.get(), Presence::busy);
        ax.forget(pid);
        if (frame) menuBarItem(pid, *frame);
        teams->stop();
        read();
        EXPECT_FALSE(teams->presence.get());
    }
    EXPECT_TRUE(sim.screenCapture.captures().empty());
}

TEST_F(TeamsProbeTest, OneProbeRunsAtATime) {
    menuBarItem(pid, { 700, 0, 24, 22 });
    // Longer than two poll intervals, so the readings at 8 s and 16 s both find the first probe
    // still running and must not start another.
    sim.screenCapture.captureDelay = 20;
    teams->setCadence(Cadence::full);
    ASSERT_TRUE(loop.runUntil([&] { return !teams->isSampling(); }));
    ASSERT_TRUE(teams->isProbing());
    loop.advance(8);
    ASSERT_TRUE(loop.runUntil([&] { return !teams->isSampling(); }));
    loop.advance(8);
    ASSERT_TRUE(loop.runUntil([&] { return !teams->isSampling(); }));
    EXPECT_EQ(sim.screenCapture.captures().size(), 1u);
    // Takes the total to 21 s, past the delay. No image was queued, so the capture ends without
    // one.
    loop.advance(5);
    finishReading();
    EXPECT_FALSE(teams->presence.get()) << "the capture failed: no presence";
}

TEST_F(TeamsProbeTest, ScreenRecordingIsAskedForOncePerRunBehindAYield) {
    sim.permissions.setScreenCapture(false);
    menuBarItem(pid, { 700, 0, 24, 22 });
    read();
    // Lets the request that waits behind the yield go out before the prompts are counted.
    loop.runUntilIdle();
    EXPECT_EQ(sim.permissions.screenCapturePrompts(), 1);
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    EXPECT_FALSE(teams->presence.get());
    EXPECT_TRUE(sim.screenCapture.captures().empty());

    teams->stop();
    read();
    EXPECT_EQ(sim.permissions.screenCapturePrompts(), 1) << "not again in this run";

    // Granted later: the yield ends and the next probe captures.
    sim.permissions.setScreenCapture(true);
    // Nothing tells the service about the grant; the short wait gives the yield time to notice it
    // by itself.
    loop.advance(0.3);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get());
    teams->stop();
    read();
    EXPECT_EQ(sim.screenCapture.captures().size(), 1u);
}

TEST_F(TeamsProbeTest, TheCaptureIsTheFrameLocalToTheFirstDisplayItMeetsAtTwiceItsWholePoints) {
    const auto ids = sim.screens.setDisplays({ platform::sim::DisplaySpec::external({ 1440, 900 }),
                                               platform::sim::DisplaySpec::external({ 1920, 1080 }) });
    loop.runUntilIdle();
    std::vector<platform::ShareableDisplay> displays;
    // The content set up by the fixture describes the earlier single display, so it is rebuilt
    // from the new screens.
    for (const auto& s : sim.screens.screens()) displays.push_back({ s.displayID, s.frame });
    sim.screenCapture.setContent(platform::ShareableContent { displays, {} });
    // Lets every capture succeed, so a missing result can only mean that the frame met no display.
    sim.screenCapture.setEveryCapture(Bitmap::filled(2, 2, { 1, 1, 1, 1 }));

    // For the first case the second display starts at 1440, -180: 1500 - 1440 = 60 and 10 + 180 =
    // 190. The source keeps its fractions, while the pixel size uses whole points, so 24.7 becomes
    // 24 and then 48. The frame at 1430 crosses into the second display, yet it is assigned to the
    // first and is not cut at 1440.
    const struct {
        Rect frame;
        std::optional<std::uint32_t> display;
        Rect source;
        int width, height;
    } cases[] = {
        // The second display's top lies 180 points above the main one's.
        { { 1500, 10, 24.7, 22.2 }, ids[1], { 60, 190, 24.7, 22.2 }, 48, 44 },
        { { 700, 0, 40, 22 }, ids[0], { 700, 0, 40, 22 }, 80, 44 },
        { { 1430, 0, 30, 22 }, ids[0], { 1430, 0, 30, 22 }, 60, 44 },
        { { 4000, 0, 30, 22 }, std::nullopt, {}, 0, 0 },
    };
    for (const auto& c : cases) {
        // Captures pile up over the cases, so each one is compared with the count just before it.
        const auto before = sim.screenCapture.captures().size();
        auto capturing = TeamsLocalService::captureStatusItemImage(c.frame);
        ASSERT_TRUE(loop.runUntil([&] { return capturing.isFinished(); }));
        EXPECT_EQ(capturing.result()->has_value(), c.display.has_value());
        if (!c.display) {
            EXPECT_EQ(sim.screenCapture.captures().size(), before);
            continue;
        }
        ASSERT_EQ(sim.screenCapture.captures().size(), before + 1);
        const auto& configuration = sim.screenCapture.captures().back();
        EXPECT_EQ(sim.screenCapture.captureFilters().back().display.displayID, *c.display);
        EXPECT_EQ(configuration.sourceRect, c.source);
        EXPECT_EQ(configuration.width, c.width);
        EXPECT_EQ(configuration.height, c.height);
    }
}

TEST_F(TeamsProbeTest, TheDumpRecordsEveryTeamsProcessOncePerRun) {
    // Removes the fixture's process, so the two launched below are the only Teams processes and
    // their order in the dump is known.
    sim.workspace.quit(pid);
    const auto first = launch(currentTeams);
    // An empty name is written as "?" in the dump.
    const auto second = launch("com.microsoft.teams2.helper", "");
    auto items = statusItems(second, 2);
    // Empty and non-text attributes are listed by name but get no value line, so the title,
    // position and size appear just once in the expected text. None of the texts holds a presence,
    // which is what leads to a dump.
    items[0]->text("AXRole", "AXMenuBarItem").text("AXDescription", "Microsoft Teams").text("AXTitle", "")
        .set("AXPosition", { Point { 700, 0 } }).set("AXSize", { Size { 24, 22 } });
    // With the names unreadable, the list stays empty and no values are written, not even the role
    // and help that are set here.
    items[1]->text("AXRole", "AXMenuBarItem").text("AXHelp", "Teams \"work\"").namesUnreadable();
    dock({ { "Microsoft Teams", "7" } });
    // An older file, readable by others, is replaced.
    const auto path = TeamsLocalService::diagnosticsPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "older";
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755));
    loop.runUntilIdle();

    read();
    EXPECT_TRUE(teams->hasWrittenDiagnostics());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Begins after the header line, whose time changes from run to run and is therefore cut off
    // and matched by pattern further down.
    const std::string expected = "\n"
        "PROCESS Microsoft Teams [com.microsoft.teams2] pid " + std::to_string(first) + "\n"
        "  (no extras menu bar items)\n"
        "\n"
        "PROCESS ? [com.microsoft.teams2.helper] pid " + std::to_string(second) + "\n"
        "  item 0: attributes AXRole,AXDescription,AXTitle,AXPosition,AXSize\n"
        "    AXRole = \"AXMenuBarItem\"\n"
        "    AXDescription = \"Microsoft Teams\"\n"
        "  item 1: attributes \n"
        "\n"
        "DOCK badge read: 7";
    const std::string got = text.str();
    const auto header = got.substr(0, got.find('\n'));
    EXPECT_TRUE(std::regex_match(header, std::regex("TeamsLocalService diagnostics — \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000"))) << header;
    EXPECT_EQ(got.substr(header.size() + 1), expected);
    struct stat file {}, folder {};
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    ASSERT_EQ(stat(path.parent_path().c_str(), &folder), 0);
    // The mask keeps just the permission bits. Both the file and its folder existed with wider
    // access, so this shows that their modes are tightened and not merely chosen on creation.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // A fixed time makes the whole header comparable, including its UTC form. Without processes or
    // a badge, the header and the "nil" line remain.
    EXPECT_EQ(TeamsLocalService::accessibilityDump(ax, {}, std::nullopt, Date::fromTimeIntervalSince1970(1797297268)),
              "TeamsLocalService diagnostics — 2026-12-15 01:14:28 +0000\n\nDOCK badge read: nil");

    // With the file gone, the next poll finds no presence either and would create it again if the
    // service did not remember having written it.
    std::filesystem::remove(path);
    loop.advance(8);
    finishReading();
    EXPECT_FALSE(std::filesystem::exists(path)) << "once per run";
}

}
}  // namespace teamslocalservicetests
}
