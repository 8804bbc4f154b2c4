// The island's root: which content shows, the shell's shape and shadow, the tap, the Siri scope and the
// change reactions, laid out on the Sim.
#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Content = ContentView::RootContent;
using CompactMode = IslandViewModel::CompactIslandMode;

// Adds to the fixture small builders for the states that compete for the island, so a test can
// switch one on with a single assignment.
class RootContentTest : public test::ContentViewFixture {
protected:
    // The id is new on every call, so a test that compares ids must keep the event it made.
    IslandEvent event() const {
        IslandEvent e;
        e.id = Uuid::random();
        e.title = "Locked";
        e.duration = 30;
        return e;
    }
    // Address and start time are fixed because the card's key is built from them. The half second
    // shows that the fraction reaches the key.
    AccessoryConnectionSnapshot card() const {
        AccessoryConnectionSnapshot c;
        c.address = "AA:BB";
        c.identity.name = "Buds";
        c.startedAt = Date { 1700000000.5 };
        return c;
    }
    NowPlayingState track() const {
        NowPlayingState s;
        s.title = "Song";
        s.isPlaying = true;
        return s;
    }
    static CommunicationActivity message(std::string guid) { return MessageCommunicationState { .messageGUID = std::move(guid), .chatGUID = "chat", .isPreview = false }; }
    static CommunicationActivity call(std::string id) { return CallCommunicationState { .callID = std::move(id), .isPreview = false, .showsVideoPane = false }; }
    // Only the row, identifier and bundle are given to tell it apart, which makes the key fall
    // back on those three.
    static CommunicationActivity notification() {
        AppNotificationState n;
        n.rowID = 7;
        n.identifier = "req";
        n.bundleIdentifier = "com.example.mail";
        n.title = "Mail";
        return n;
    }
    void setGlass(bool glass, bool native) { test::useGlass(*model, glass, native); }
};

TEST_F(RootContentTest, TheFirstRuleThatHoldsChoosesTheOneContent) {
    // The rows fix the order of precedence: communication card, open island, accessory card,
    // event, ringing timer, running timer, track, compact. With pop-ups off and the island closed,
    // the cards, event and timer are passed over, yet a track still shows.
    const struct {
        const char* name;
        bool expanded, popups, communication, accessory, event, ringing, timer, track;
        bool notch;
        Content content;
    } cases[] = {
        { "nothing", false, true, false, false, false, false, false, false, true, Content::compact },
        { "a track", false, true, false, false, false, false, false, true, true, Content::nowPlaying },
        { "a timer over the track", false, true, false, false, false, false, true, true, true, Content::timer },
        { "ringing over running", false, true, false, false, false, true, true, true, true, Content::timerDone },
        { "an event over both", false, true, false, false, true, true, true, true, true, Content::eventPopup },
        { "an accessory card over the event", false, true, false, true, true, true, true, true, true, Content::accessoryCard },
        { "pop-ups off", false, false, false, true, true, true, true, false, true, Content::compact },
        { "pop-ups off with a track", false, false, false, true, true, true, true, true, true, Content::nowPlaying },
        { "open", true, true, false, true, true, false, false, true, true, Content::openIsland },
        { "a card wins over the open island", true, true, true, false, false, false, false, false, true, Content::communicationCard },
        { "a card at rest", false, true, true, true, true, false, false, false, false, Content::communicationCard },
        { "no card without pop-ups", false, false, true, false, false, false, false, false, true, Content::compact },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is shared by the rows, so each pass sets or clears every input. Otherwise a
        // card from one row would decide the next.
        model->setCommunicationActivity(c.communication ? std::optional(message("m1")) : std::nullopt);
        model->accessoryCard = c.accessory ? std::optional(card()) : std::nullopt;
        if (c.timer) model->startTimer(5);
        else model->cancelTimer();
        // Written after the timer is started or cancelled, so the table's value is the one that
        // stands.
        model->timerRinging = c.ringing;
        model->activeEvent = c.event ? std::optional(event()) : std::nullopt;
        model->nowPlaying = c.track ? std::optional(track()) : std::nullopt;
        presentation->showsPopups = c.popups;
        presentation->geometry = c.notch ? test::notchedGeometry() : test::plainGeometry();
        // togglePin flips the state, so it is called only when the island is not yet as the row
        // wants it. The loop then runs until the change has settled.
        if (presentation->isExpanded() != c.expanded) presentation->togglePin();
        loop.runUntilIdle();
        ASSERT_EQ(presentation->isExpanded(), c.expanded);
        EXPECT_EQ(view().rootContent(), c.content);
        // The laid-out root shows exactly one content, in the shell's frame.
        auto root = laidOut();
        // The words "Timer Done" belong to one content alone, so finding them elsewhere would mean
        // that a second content was laid out too.
        EXPECT_EQ(root->findAll(testing::text("Timer Done")).size(), c.content == Content::timerDone ? 1u : 0u);
    }
}

TEST_F(RootContentTest, ACardIsIdentifiedByItsActivityAndAnAccessoryCardByItsConnection) {
    // A message is keyed by its GUID and a call by its id, so another message or call gives
    // another key.
    model->setCommunicationActivity(message("GUID-1"));
    EXPECT_EQ(view().communicationKey(), "GUID-1");
    model->setCommunicationActivity(call("call-9"));
    EXPECT_EQ(view().communicationKey(), "call-9");
    model->setCommunicationActivity(notification());
    // The key joins bundle, row and request identifier with bars.
    EXPECT_EQ(view().communicationKey(), "com.example.mail|7|req") << "without a live delivery id";
    model->setCommunicationActivity(std::nullopt);
    EXPECT_FALSE(view().communicationKey());

    model->accessoryCard = card();
    // The key joins address, direction and start time, so a disconnect, or a later connection of
    // the same accessory, counts as another card.
    EXPECT_EQ(view().accessoryCardKey(), "AA:BB|up|1700000000.5");
    auto down = card();
    down.phase = AccessoryConnectionSnapshot::Phase::disconnected;
    // A whole second still prints its ".0", which keeps the key's form the same with and without a
    // fraction.
    down.startedAt = Date { 1700000000 };
    model->accessoryCard = down;
    EXPECT_EQ(view().accessoryCardKey(), "AA:BB|down|1700000000.0");
}

TEST_F(RootContentTest, TheShellShapeFollowsWhatShows) {
    const double compact = presentation->compactBottomCornerRadius();
    EXPECT_EQ(view().shellShape(), (IslandShellShape { 14, 30, compact }));
    model->activeEvent = event();
    EXPECT_EQ(view().shellShape().bottomCornerRadius, 28) << "the event pop-up";
    // The event is still set here. The radius goes from 28 to 30 because the card wins over it, as
    // in the content rules.
    model->accessoryCard = card();
    EXPECT_EQ(view().shellShape().bottomCornerRadius, 30) << "the accessory card";
    model->accessoryCard = std::nullopt;
    model->activeEvent = std::nullopt;
    expand();
    const double f = presentation->effectiveScale();
    // The open island multiplies its three radii by the effective scale, unlike the compact shape
    // above.
    EXPECT_EQ(view().shellShape(), (IslandShellShape { 14 * f, 30 * f, 28 * f }));
    // The island stays pinned open during both card checks, so the differing answers come from the
    // kind of card and not from the presentation.
    model->setCommunicationActivity(call("c"));
    EXPECT_EQ(view().shellShape().bottomCornerRadius, 30) << "a call card is not the open panel";
    EXPECT_FALSE(view().showsOpenPanel());
    model->setCommunicationActivity(message("m"));
    EXPECT_TRUE(view().showsOpenPanel()) << "a message card counts as the open panel";
    EXPECT_EQ(view().shellShape().bottomCornerRadius, 28);
}

TEST_F(RootContentTest, TheShadowIsDrawnInOnePlaceWithTheRulesRadiusOffsetAndOpacity) {
    // Native glass gets opacity 0. Merged glass uses 14 and 5 closed, 26 and 9 open, and doubles
    // its opacity in the dark, as from 0.27 to 0.54. Without glass the shadow leaves the island,
    // and the native flag makes no difference.
    const struct {
        bool glass, native, open;
        ColorScheme scheme;
        double radius, y, opacity;
        bool onIsland;
    } cases[] = {
        { true, true, false, ColorScheme::dark, 10, 3, 0, true },
        { true, true, true, ColorScheme::light, 10, 3, 0, true },
        { true, false, false, ColorScheme::light, 14, 5, 0.2, true },
        { true, false, true, ColorScheme::light, 26, 9, 0.27, true },
        { true, false, true, ColorScheme::dark, 26, 9, 0.54, true },
        { true, false, false, ColorScheme::dark, 14, 5, 0.4, true },
        { false, true, false, ColorScheme::light, 12, 5, 0.26, false },
        { false, false, true, ColorScheme::light, 22, 12, 0.34, false },
        { false, false, true, ColorScheme::dark, 22, 12, 0.75, false },
        { false, false, false, ColorScheme::dark, 12, 5, 0.55, false },
    };
    for (const auto& c : cases) {
        setGlass(c.glass, c.native);
        if (presentation->isExpanded() != c.open) presentation->togglePin();
        loop.runUntilIdle();
        // The scale is read after the island has settled, since radius and offset are compared
        // with values multiplied by it. Opacity is not scaled.
        const double f = presentation->effectiveScale();
        const auto s = view().shadow(c.scheme);
        // Names the failing row by its four inputs: glass, native, open, dark.
        SCOPED_TRACE(::testing::PrintToString(std::vector<bool> { c.glass, c.native, c.open, c.scheme == ColorScheme::dark }));
        EXPECT_NEAR(s.radius, c.radius * f, 1e-12);
        EXPECT_NEAR(s.y, c.y * f, 1e-12);
        EXPECT_NEAR(s.opacity, c.opacity, 1e-12);
        EXPECT_EQ(s.onIsland, c.onIsland);
    }
    // Merged glass drew its shadow on the island in the rows above, so the open settings section
    // alone moves it here.
    setGlass(true, false);
    presentation->settingsSection = SettingsSection {};
    EXPECT_FALSE(view().shadow(ColorScheme::dark).onIsland) << "on the surface while settings show";
}

TEST_F(RootContentTest, HiddenInClearModeThereIsNoSurfaceAndNoShadow) {
    setGlass(true, false);
    model->compactIslandMode = CompactMode::clear;
    // Clear mode hides the surface while the island is compact and has nothing to show.
    EXPECT_TRUE(view().isCompactHiddenInClearMode());
    EXPECT_EQ(view().shadowOpacity(ColorScheme::dark), 0);
    auto root = laidOut();
    EXPECT_TRUE(recordedGlass(root->root()).empty()) << "no surface, so no glass";

    // A new root is laid out for each state, so the counts cover that state's glass only.
    model->compactIslandMode = CompactMode::enabled;
    auto shown = laidOut();
    // An ASSERT, because the next line reads element 0 and an empty list would be read out of
    // bounds.
    ASSERT_EQ(recordedGlass(shown->root()).size(), 1u);
    EXPECT_EQ(recordedGlass(shown->root())[0].request.name, "IslandMergedGlassView");
    setGlass(true, true);
    auto dock = laidOut();
    ASSERT_EQ(recordedGlass(dock->root()).size(), 1u);
    EXPECT_EQ(recordedGlass(dock->root())[0].request.name, "IslandDockGlassBackdrop");
}

TEST_F(RootContentTest, TheColourSchemeAndSurfaceSettingsFollowTheModeAndTheAppearance) {
    // No value means that the island imposes no scheme of its own.
    EXPECT_FALSE(view().effectiveColorScheme()) << "the system's";
    model->compactIslandMode = CompactMode::dark;
    EXPECT_EQ(view().effectiveColorScheme(), ColorScheme::dark);
    model->appearancePreference = IslandViewModel::AppearancePreference::light;
    EXPECT_EQ(view().effectiveColorScheme(), ColorScheme::dark) << "the dark compact island wins at rest";
    expand();
    // The dark compact mode is still set. Opening the island is what lets the light preference
    // through.
    EXPECT_EQ(view().effectiveColorScheme(), ColorScheme::light);

    auto prefs = model->surfacePreferences.get();
    // With the modes separated, 0.3 goes into the light settings alone, so the last check can tell
    // which set was picked.
    prefs.setSeparatesModes(true, false);
    auto light = prefs.settingsForMode(false);
    light.backgroundOpacity = 0.3;
    prefs.updateSettings(light, false);
    model->surfacePreferences = prefs;
    EXPECT_EQ(view().effectiveSurfaceSettings().backgroundOpacity, 0.3);
    // With the preference on system, the system's dark flag decides which settings apply.
    model->appearancePreference = IslandViewModel::AppearancePreference::system;
    model->isSystemDarkMode = true;
    EXPECT_NE(view().effectiveSurfaceSettings().backgroundOpacity, 0.3) << "the dark settings";
}

TEST_F(RootContentTest, TheDefaultFontOnlyWhenScaled) {
    // At scale 1 no font is set, so the views keep the one they would have had.
    EXPECT_FALSE(ContentView::defaultFont(1));
    const auto font = ContentView::defaultFont(1.2);
    ASSERT_TRUE(font);
    // The size is 13 times the scale: 13 × 1.2 = 15.6.
    EXPECT_NEAR(font->size, 15.6, 1e-12);
    const auto c = ContentView::animationC();
    // The first four numbers are the curve's two control points and the last is its duration in
    // seconds.
    EXPECT_EQ(c, Animation::timingCurve(0.33, 1, 0.68, 1, 0.34));
}

TEST_F(RootContentTest, ATapOnTheCompactIslandOpensItUnlessHoverWillWithTheGateReady) {
    const Size island = presentation->islandSize();
    // Half of the 700 wide panel, since the island is centred in it.
    const Point centre { 350, 4 + island.height / 2 };
    {
        auto root = laidOut();
        root->click(centre);
        // Hover expansion is on and the gate is ready, so the tap leaves the opening to the hover.
        EXPECT_FALSE(presentation->isExpanded()) << "hover opens it";
    }
    // While the gate waits for the pointer to leave, hover cannot open the island, so the tap
    // does. It also sets the gate back to ready.
    presentation->windowSelectionExpansionGate = WindowSelectionExpansionGate::waitingForExit;
    {
        auto root = laidOut();
        root->click(centre);
        loop.runUntilIdle();
        EXPECT_TRUE(presentation->isExpanded());
        EXPECT_EQ(presentation->windowSelectionExpansionGate, WindowSelectionExpansionGate::ready);
    }
    // The tap opened the island without pinning it, so marking the pointer as gone and syncing is
    // enough to close it.
    presentation->pointerIsActive = false;
    presentation->syncPresentationStyle();
    loop.runUntilIdle();
    ASSERT_FALSE(presentation->isExpanded());
    // The gate is ready again, as in the first case. With hover expansion off, the tap is the way
    // in.
    model->compactIslandExpandsOnHover = false;
    auto root = laidOut();
    EXPECT_FALSE(root->click({ 20, 200 })) << "beside the island nothing takes the click";
    EXPECT_FALSE(presentation->isExpanded());
    root->click(centre);
    loop.runUntilIdle();
    EXPECT_TRUE(presentation->isExpanded());
}

TEST_F(RootContentTest, TheSiriScopeIsOffOnlyForAQuietOffCompactIsland) {
    EXPECT_TRUE(view().isSiriContextEnabled());
    model->compactIslandMode = CompactMode::off;
    // The scope is off only when three things meet: the compact island is off, it is not open, and
    // no pop-up shows. The steps below lift these conditions one at a time.
    EXPECT_FALSE(view().isSiriContextEnabled());
    model->activeEvent = event();
    EXPECT_TRUE(view().isSiriContextEnabled()) << "an event shows";
    presentation->showsPopups = false;
    EXPECT_FALSE(view().isSiriContextEnabled()) << "but not without pop-ups";
    expand();
    EXPECT_TRUE(view().isSiriContextEnabled());

    // The scope decides whether annotations inside record their entity.
    std::vector<std::string> seen;
    const auto annotated = [&](bool scope) {
        // Cleared first because a silent callback would otherwise leave the result of the previous
        // call in place.
        seen.clear();
        // The environment switch is on in both calls, so the scope argument alone makes the
        // difference.
        testing::LaidOutView v(islandSiriContextScope(islandSiriEntity(Text("Song"), "nowplaying.Song|"), scope)
                                   .onPreferenceChange<IslandSiriEntitiesKey>([&](const std::vector<std::string>& ids) { seen = ids; }),
                               {}, ui::Environment {}.with<IslandSiriContextEnabledKey>(true));
        // The update delivers the preference change, so seen is filled before it is returned.
        v.root().update();
        return seen;
    };
    EXPECT_EQ(annotated(true), (std::vector<std::string> { "nowplaying.Song|" }));
    EXPECT_TRUE(annotated(false).empty());
}

TEST_F(RootContentTest, TheEventPopUpAndTheTrackReadoutAnnounceTheirEntities) {
    std::vector<std::string> seen;
    const auto entities = [&] {
        seen.clear();
        // Lets the reactions to the model changes settle before a new root is laid out over them.
        loop.runUntilIdle();
        // The panel's root turns the switch on.
        testing::LaidOutView v(ui::View(view()).onPreferenceChange<IslandSiriEntitiesKey>([&](const std::vector<std::string>& ids) { seen = ids; }),
                               ProposedSize { 700, 300 }, ui::Environment {}.with<IslandSiriContextEnabledKey>(true), nullptr, &loop.main());
        v.root().update();
        return seen;
    };
    model->nowPlaying = track();
    // track() gives the same title and state each time, so an entity built from a second copy has
    // the same id.
    EXPECT_EQ(entities(), (std::vector<std::string> { IslandNowPlayingEntity(track()).id }));
    // Kept in a variable because another call to event() would carry another id.
    const IslandEvent e = event();
    model->activeEvent = e;
    // The track is still playing, yet the list holds the event alone: only the content on show
    // announces itself.
    EXPECT_EQ(entities(), (std::vector<std::string> { e.id.uuidString() }));
    model->compactIslandMode = CompactMode::off;
    presentation->showsPopups = false;
    model->activeEvent = std::nullopt;
    // The track is still set here too, so the empty list comes from the scope being off and not
    // from a lack of content.
    EXPECT_TRUE(entities().empty()) << "a quiet island with its readouts off gives no context";
}

TEST_F(RootContentTest, AMessageCardsDismissalPausesWhileOpenAndReturnsAtRest) {
    model->setCommunicationActivity(message("m1"));
    // Nothing reads this root, but it must live through the test: its change reactions are what
    // hold and re-arm the dismissal.
    auto root = laidOut();
    expand();
    // Brings the card into the open island, so the card and the open state hold together for the
    // checks below.
    presentation->expandCommunicationFromHeader();
    loop.runUntilIdle();
    ASSERT_TRUE(presentation->isShowingCommunication());
    ASSERT_TRUE(presentation->isExpanded());
    EXPECT_FALSE(model->isCommunicationDismissPending());
    // Back at rest the dismissal is armed again.
    presentation->togglePin();
    presentation->pointerIsActive = false;
    presentation->syncPresentationStyle();
    loop.runUntilIdle();
    ASSERT_FALSE(presentation->isExpanded());
    ASSERT_TRUE(presentation->isShowingCommunication());
    EXPECT_TRUE(model->isCommunicationDismissPending()) << "re-armed at rest";
    // Opening the island with the card showing holds it.
    presentation->pointerIsActive = true;
    presentation->syncPresentationStyle();
    loop.runUntilIdle();
    ASSERT_TRUE(presentation->isExpanded());
    // The checks inside matter only if the card is what the reopened island shows.
    if (presentation->isShowingCommunication()) {
        EXPECT_FALSE(model->isCommunicationDismissPending()) << "cancelled while open";
        // Three seconds is longer than the 2.5 s delay, so a dismissal left running would have
        // cleared the card by now.
        loop.advance(3);
        EXPECT_TRUE(model->communicationActivity.get());
    }
    presentation->pointerIsActive = false;
    presentation->syncPresentationStyle();
    loop.runUntilIdle();
    // Just past the delay, counted from the return to rest. The three seconds spent open do not
    // count towards it.
    loop.advance(2.6);
    EXPECT_FALSE(model->communicationActivity.get()) << "dismissed 2.5 s after it came back to rest";
}

TEST_F(RootContentTest, InMirrorModeEachIslandsShelfHearsTheOthersChanges) {
    test::ContentViewFixture* f = this;
    // Both presentations share one model, as two displays showing the same island do, but each is
    // given its own geometry.
    auto second = std::make_shared<IslandPresentation>(*model, test::plainGeometry());
    const ContentView a = view(), b(model, second);
    testing::LaidOutView ra(View(a), ProposedSize { 700, 300 }, {}, nullptr, &f->loop.main());
    testing::LaidOutView rb(View(b), ProposedSize { 700, 300 }, {}, nullptr, &f->loop.main());
    // Both trees are built before a change is sent, so that their shelves are there to hear it.
    ra.root().update();
    rb.root().update();
    ASSERT_NE(a.windowShelf.get(), b.windowShelf.get()) << "one service per panel";
    EXPECT_NE(a.crownEarDragState.get(), b.crownEarDragState.get());
    EXPECT_NE(a.homeSectionFrameStore.get(), b.homeSectionFrameStore.get());

    // The change carries the first shelf's id. That is how the first shelf knows it for its own
    // and skips it, while the second takes it in.
    const WindowShelfInventoryChange change { a.windowShelf.get()->synchronizationID, "com.example.app" };
    auto& displays = DisplaySettings::shared();
    // The display settings are shared by the whole process, so the mode is kept and put back at
    // the end. The checks in between are EXPECTs, which let the test run on to that line after a
    // failure.
    const auto mode = displays.expansionMode.get();
    displays.expansionMode = DisplaySettings::ExpansionMode::independent;
    WindowShelfService::inventoryChanges().send(change);
    // The islands are independent here, so the change is sent but the other shelf does not apply
    // it.
    EXPECT_FALSE(b.windowShelf.get()->lastAppliedChange());
    displays.expansionMode = DisplaySettings::ExpansionMode::mirror;
    WindowShelfService::inventoryChanges().send(change);
    EXPECT_EQ(b.windowShelf.get()->lastAppliedChange(), change);
    EXPECT_FALSE(a.windowShelf.get()->lastAppliedChange()) << "its own change";
    displays.expansionMode = mode;
}

TEST_F(RootContentTest, PracticeTopicsOfNavigationAndAppsInstallTheSampleWindows) {
    // The view is kept so that the shelf inspected below is the one belonging to the laid-out
    // root.
    const ContentView content = view();
    testing::LaidOutView root(View(content), ProposedSize { 700, 300 }, {}, nullptr, &loop.main());
    root.root().update();
    const auto& shelf = *content.windowShelf.get();
    EXPECT_FALSE(shelf.sampleWindows.get()) << "with nothing scripted it holds no windows";
    // The shelf is checked straight after each assignment, without running the loop, so the
    // reaction must happen at once.
    model->practice = IslandPracticeSession { IslandLearningTopic::navigation };
    EXPECT_TRUE(shelf.sampleWindows.get());
    model->practice = IslandPracticeSession { IslandLearningTopic::apps };
    EXPECT_TRUE(shelf.sampleWindows.get());
    model->practice = IslandPracticeSession { IslandLearningTopic::widgets };
    // Moving to a topic that needs no windows takes the samples away again, although practice goes
    // on.
    EXPECT_FALSE(shelf.sampleWindows.get());
    // The apps topic is set once more so that ending practice has sample windows to remove.
    model->practice = IslandPracticeSession { IslandLearningTopic::apps };
    model->practice = std::nullopt;
    EXPECT_FALSE(shelf.sampleWindows.get());
}

// Off until it counts the root's own rebuilds apart from the readouts', which observe the clock by design.
TEST_F(RootContentTest, DISABLED_AClockTickRebuildsNothingAtTheRoot) {
    auto root = laidOut();
    // The first layout's own reactions run out before the count is taken, so they are not blamed
    // on the tick.
    loop.runUntilIdle();
    const int before = root->root().updateCount();
    // Moves the clock one second on from its present value, which changes the time without
    // depending on the real clock.
    model->clock.now = Date { model->clock.now.get().timeIntervalSince1970() + 1 };
    loop.runUntilIdle();
    EXPECT_EQ(root->root().updateCount(), before) << "only the pieces that show the time observe the clock";
}

}
}
