/*
 * Checks the first-run setup sheet in a simulated environment: its step flow, its footer and
 * confirmation, its connection rows and the arithmetic behind its previews. The fixture's tests
 * mostly put a presentation on a step, lay out the real sheet, click by text or label, let virtual
 * time pass and then look at the tree, the model or the stored defaults. The standard defaults are
 * shared by the whole process, so the fixture empties them before it builds a model. The plain
 * tests at the end call static helpers with fixed numbers and need neither a view nor a run loop.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/Settings/IslandSetupAppearance.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/Settings/IslandSetupPane.hpp"
#include "Tarnwick/Settings/IslandSetupSheet.hpp"
#include "Tarnwick/Settings/IslandSetupShowcase.hpp"
#include "Tarnwick/Settings/IslandSetupSteps.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using SheetStep = IslandSetupStep;
using ui::testing::LaidOutView;
using ui::testing::label;
using ui::testing::text;

// Views made by show() are locals of a test body, so they are destroyed before the loop, model and
// presentation they use. A test that stored a view in the fixture would have to declare it after
// those members to keep that order.
struct SetupSheet : ::testing::Test {
    // Has to stay above sim, which is constructed from it; members are built in declaration order
    // and destroyed in reverse, so the loop also outlives the simulated machine.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    // Left empty until SetUp has cleared the defaults. Building the model in a member initializer
    // would run its constructor while values from an earlier test are still stored.
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model);
    }
    void TearDown() override { (void)defaults.synchronize(); }
    // Lays the view out on the fixture's loop and returns it ready to query. Work queued by the
    // first layout runs before the tree is updated, so a test sees its result. No virtual time is
    // advanced here, which is why a timed reveal can still be caught at its start.
    std::unique_ptr<LaidOutView> show(ui::View view, bool reduceMotion = false) {
        ui::Environment env;
        env.set<ui::ReduceMotionKey>(reduceMotion);
        auto shown = std::make_unique<LaidOutView>(std::move(view), ui::ProposedSize(760, 900), env, nullptr, &loop.main());
        loop.runUntilIdle();
        shown->root().update();
        return shown;
    }
    // Builds the sheet the way most tests here need it. The Face Unlock model is handed over as
    // the address of a presentation member, so the presentation must outlive every view made from
    // this; the fixture's shared pointer takes care of that.
    ui::View sheet() {
        return IslandSetupSheet { .model = model,
                                  .presentation = presentation,
                                  .calendar = model->calendarGlance.get(),
                                  .reminders = model->remindersGlance.get(),
                                  .weather = model->weather.get(),
                                  .faceUnlockSetup = &presentation->faceUnlockSetup };
    }
    // The order matters: advancing lets timers and animations come due, the idle run carries out
    // what they queued, and the update brings the tree in line. With the default of 0 the clock
    // stays put, so just the queued work is handled; anything that takes time needs seconds.
    void settle(LaidOutView& v, double seconds = 0) {
        if (seconds > 0) loop.advance(seconds);
        loop.runUntilIdle();
        v.root().update();
    }
};

TEST_F(SetupSheet, ThePaneAsksBeforePuttingTheSetupOffAndReturnKeepsGoing) {
    int closes = 0, backs = 0;
    auto step = std::make_shared<SheetStep>(SheetStep::glass);
    // Captures the counters and the step by reference, and so do the two actions. They are
    // declared before the view, so they are still alive whenever one of its actions runs.
    const auto make = [&] {
        return ui::View(IslandSetupPane { .step = *step,
                                          .onBack = [&] { ++backs; },
                                          .onClose = [&] { ++closes; },
                                          .content = ui::Text("Body"),
                                          .trailing = ui::Text("Trailing") });
    };
    auto v = show(make());
    EXPECT_TRUE(v->find(text("Back")));
    EXPECT_TRUE(v->find(label("Step 4 of 14")));
    ASSERT_TRUE(v->click(label(IslandSetupPane::closeLabel)));
    // Absence is checked next, so a full virtual second goes by first; a footer still on its way
    // out could otherwise be found beside the confirmation.
    settle(*v, 1);
    EXPECT_TRUE(v->find(text(IslandSetupPane::confirmTitle)));
    EXPECT_FALSE(v->find(text("Back"))) << "the confirmation replaces the footer";
    EXPECT_FALSE(v->find(label("Step 4 of 14")));
    EXPECT_FALSE(v->find(label(IslandSetupPane::closeLabel))) << "no close control while it asks";
    // Goes through key handling instead of a click on the button, which shows that the default
    // action of the confirmation is the harmless one: the question goes away and closes stays at
    // 0.
    v->key(36, "\r");
    settle(*v, 1);
    EXPECT_FALSE(v->find(text(IslandSetupPane::confirmTitle))) << "Return is Keep Going";
    EXPECT_EQ(closes, 0);

    // The pane has to be asked again, because the first question was answered with Keep Going.
    // Just the second answer, Finish Later, may reach onClose, hence exactly one call.
    ASSERT_TRUE(v->click(label(IslandSetupPane::closeLabel)));
    settle(*v, 1);
    ASSERT_TRUE(v->click(text("Finish Later")));
    EXPECT_EQ(closes, 1);

    // Without a close action there is neither a close control nor a way to the confirmation.
    auto last = show(IslandSetupPane { .step = SheetStep::tryIt, .content = ui::Text("Body"), .trailing = ui::Text("Finish") });
    EXPECT_FALSE(last->find(label(IslandSetupPane::closeLabel)));
    EXPECT_FALSE(last->find(text("Back")));
    EXPECT_TRUE(last->find(label("Step 14 of 14")));
}

TEST_F(SetupSheet, MovingToAnotherStepBringsTheFooterBack) {
    presentation->startSetup(SheetStep::glass);
    auto v = show(sheet());
    ASSERT_TRUE(v->click(label(IslandSetupPane::closeLabel)));
    settle(*v, 1);
    ASSERT_TRUE(v->find(text(IslandSetupPane::confirmTitle)));
    // Changes the step from outside while the question is still open, with no answer given. The
    // confirmation must not carry over to the new step, or the user would be asked about a step
    // that is no longer showing.
    presentation->goToSetupStep(SheetStep::connections);
    settle(*v, 1);
    EXPECT_FALSE(v->find(text(IslandSetupPane::confirmTitle)));
    EXPECT_TRUE(v->find(label("Step 5 of 14")));
}

TEST_F(SetupSheet, TheDotsMarkTheStepsBeforeTheCurrentOneAndAfterIt) {
    std::vector<double> seen;
    // Walks the flow in its own order, so the position in the result is the place in the flow.
    // Connections is fifth: four dots before it get 0.34, its own gets 0.64 and the nine after it
    // get 0.14, which makes 14.
    for (const auto s : setupFlow) seen.push_back(IslandSetupProgressDots::dotOpacity(s, SheetStep::connections, ui::ColorScheme::dark));
    const std::vector<double> expected { 0.34, 0.34, 0.34, 0.34, 0.64, 0.14, 0.14, 0.14, 0.14, 0.14, 0.14, 0.14, 0.14, 0.14 };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(IslandSetupProgressDots::dotOpacity(SheetStep::connections, SheetStep::connections, ui::ColorScheme::light), 0.60);
    EXPECT_EQ(IslandSetupProgressDots::spokenLabel(SheetStep::connections), "Step 5 of 14");
    EXPECT_EQ(IslandSetupProgressDots::spokenLabel(SheetStep::edgeDock), "Step 11 of 14") << "flow place, not the stored 15";
}

TEST_F(SetupSheet, TheWelcomeHeadlineRisesIntoPlaceUnlessMotionIsReduced) {
    const auto welcome = [] { return IslandSetupWelcomeView { .hoverOpens = false, .onStart = [] {} }; };
    auto still = show(welcome(), true);
    EXPECT_DOUBLE_EQ(still->get(text("Welcome to tarnwick")).opacity(), 1) << "shown in place from the first frame";
    EXPECT_TRUE(still->find(text("Apps, controls and widgets, one click away.")));

    // The same view with motion allowed. Its opacity is read before any time is advanced, when the
    // headline is still almost invisible, and again after one second, when it must have arrived at
    // exactly 1.
    auto moving = show(welcome(), false);
    EXPECT_LT(moving->get(text("Welcome to tarnwick")).opacity(), 0.05) << "hidden before its reveal";
    settle(*moving, 1.0);
    EXPECT_DOUBLE_EQ(moving->get(text("Welcome to tarnwick")).opacity(), 1);
    EXPECT_FALSE(moving->find(label(IslandSetupPane::closeLabel))) << "the welcome cannot be put off from its pane";
    EXPECT_FALSE(moving->find(text("Back")));
}

TEST_F(SetupSheet, EachStepShowsItsContentAndButtons) {
    struct Case {
        SheetStep step;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // The absent texts carry as much weight as the shown ones: they tell apart steps that offer
    // Skip and Try it, such as files, from those that go straight to Continue, such as
    // notifications. Face Unlock has neither, since its choices are Not Now and Set Up.
    const Case cases[] = {
        { SheetStep::welcome, { "Welcome to tarnwick", "Get Started" }, { "Back" } },
        { SheetStep::tour, { "Find your way around", "Skip", "Practice", "Back", "Pages" }, { "Continue" } },
        { SheetStep::appearance, { "Customize the appearance", "Auto", "Island size", "105%", "Continue" }, {} },
        { SheetStep::glass, { "Adjust the surface", "Reset", "Glass surface", "Background opacity", "Continue" }, {} },
        { SheetStep::connections, { "Connect what you use", "Calendar", "Connect", "Turn On", "Allow", "Continue" }, { "Close preview" } },
        { SheetStep::files, { "Skip", "Try it" }, { "Continue" } },
        { SheetStep::notifications, { "Continue" }, { "Skip", "Try it" } },
        { SheetStep::lockScreen, { "Continue", "Show widgets on the lock screen" }, { "Skip", "Try it" } },
        { SheetStep::edgeDock, { "Set up the screen edge dock", "Continue" }, {} },
        { SheetStep::faceUnlock, { "Unlock with your face", "Not Now", "Set Up" }, { "Face Unlock is set up", "Continue" } },
        { SheetStep::tryIt, { "Open at login", "Finish", "Back" }, { "Continue" } },
    };
    for (const auto& c : cases) {
        // Prints the stored number of the step, not its place in the flow, when a check fails. A
        // failure in the glass case is therefore traced as 14, although its dots say Step 4.
        SCOPED_TRACE(int(c.step));
        // Starting setup afresh for each case also forgets tried topics, so files shows Skip here
        // whatever came before it in the list.
        presentation->startSetup(c.step);
        auto v = show(sheet());
        for (const auto& t : c.shown) EXPECT_TRUE(v->find(text(t))) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(v->find(text(t))) << t;
        // The close control is missing on the first and the last step. It is compared for every
        // case, so a step that wrongly gains or loses it fails as well.
        EXPECT_EQ(bool(v->find(label(IslandSetupPane::closeLabel))), c.step != SheetStep::tryIt && c.step != SheetStep::welcome);
    }
}

TEST_F(SetupSheet, SkipTurnsIntoContinueOnceTheTopicWasTriedInThisRun) {
    presentation->startSetup(SheetStep::files);
    // Must come after startSetup, which empties the set of tried topics; the other way round the
    // insert would be lost and the step would still say Skip.
    presentation->triedTopics.modify([](auto& t) { t.insert(IslandLearningTopic::files); });
    auto v = show(sheet());
    EXPECT_TRUE(v->find(text("Continue")));
    EXPECT_TRUE(v->find(text("Try again")));
    EXPECT_FALSE(v->find(text("Skip")));

    presentation->startSetup(SheetStep::files);
    settle(*v);
    EXPECT_TRUE(v->find(text("Skip"))) << "starting setup again forgets what was tried";
}

TEST_F(SetupSheet, ContinueBackAndFinishWalkTheFlow) {
    presentation->startSetup(SheetStep::welcome);
    IslandSetupSheet::goBack(*presentation);
    EXPECT_EQ(presentation->setupStep.get(), SheetStep::welcome) << "nothing before the first step";
    // Starts at 1 because welcome, at index 0, is already current. Each advance must land on the
    // next entry and store that step at once, so that setup can resume there even if it is never
    // closed properly.
    for (std::size_t i = 1; i < setupFlow.size(); ++i) {
        IslandSetupSheet::advance(*presentation);
        EXPECT_EQ(presentation->setupStep.get(), setupFlow[i]);
        EXPECT_TRUE(presentation->setupMovedForward.get());
        EXPECT_EQ(defaults.integer(setupKeys::resumeStep), int(setupFlow[i]));
    }
    // Puts the flow in the middle of its own steps, so that going back from the last step has
    // something to close. Left open, it would greet the user half done on returning to the Face
    // Unlock step.
    presentation->faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::password;
    IslandSetupSheet::goBack(*presentation);
    EXPECT_EQ(presentation->setupStep.get(), SheetStep::faceUnlock);
    EXPECT_FALSE(presentation->setupMovedForward.get());
    EXPECT_EQ(presentation->faceUnlockSetup.step.get(), FaceUnlockSetupFlowModel::Step::closed) << "Back closes the flow";

    // Going back left the sheet on Face Unlock, so two moves are needed: the first returns to the
    // last step and the second finishes setup.
    IslandSetupSheet::advance(*presentation);
    IslandSetupSheet::advance(*presentation);
    EXPECT_EQ(presentation->setupStep.get(), std::nullopt);
    EXPECT_FALSE(presentation->settingsSection->has_value()) << "settings close after Finish";
    // Asks for the object rather than a number or flag, so the key itself has to be gone. A
    // leftover resume step or deferral would contradict the completed flag checked below.
    EXPECT_FALSE(defaults.object(setupKeys::resumeStep));
    EXPECT_FALSE(defaults.object(setupKeys::deferred));
    EXPECT_TRUE(defaults.boolForKey(setupKeys::completed));
    IslandSetupSheet::advance(*presentation);  // no step: nothing
    EXPECT_EQ(presentation->setupStep.get(), std::nullopt);
}

TEST_F(SetupSheet, FinishLaterStoresTheStepAndTheDeferral) {
    presentation->startSetup(SheetStep::glass);
    auto v = show(sheet());
    ASSERT_TRUE(v->click(label(IslandSetupPane::closeLabel)));
    settle(*v, 1);
    ASSERT_TRUE(v->click(text("Finish Later")));
    EXPECT_EQ(presentation->setupStep.get(), std::nullopt);
    // The stored 14 is the number of the glass step, which is fourth in the flow. Progress is kept
    // by that number, so renumbering the steps would send people with saved progress to a
    // different one, while the reading function must turn 14 back into glass.
    EXPECT_EQ(defaults.integer(setupKeys::resumeStep), 14);
    EXPECT_TRUE(defaults.boolForKey(setupKeys::deferred));
    EXPECT_EQ(storedResumeStep(defaults), SheetStep::glass);
}

TEST_F(SetupSheet, SetUpLeavesTheFaceUnlockFlowOnItsCaveats) {
    presentation->startSetup(SheetStep::faceUnlock);
    auto v = show(sheet());
    ASSERT_TRUE(v->click(text("Set Up")));
    EXPECT_EQ(presentation->faceUnlockSetup.step.get(), FaceUnlockSetupFlowModel::Step::intro)
        << "the introduction with its caveats is read before anything is stored";
    settle(*v);
    EXPECT_FALSE(v->find(text("Not Now"))) << "the flow shows in the offer's place";
    // Acknowledging the caveats moves the flow on; the step follows the flow, and its close brings the offer back.
    presentation->faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::password;
    // Cancelling from a later stage of the flow has to end in the same place as before it began,
    // with the offer and its Set Up button showing again.
    presentation->faceUnlockSetup.cancel();
    settle(*v);
    EXPECT_TRUE(v->find(text("Set Up")));
}

TEST_F(SetupSheet, ResetRestoresTheGlassOfTheEffectiveAppearanceOnly) {
    model->appearancePreference = IslandViewModel::AppearancePreference::dark;
    IslandSurfacePreferences p = model->surfacePreferences.get();
    // The modes need settings of their own here. With one shared set, light could not keep 0.3
    // while dark goes back to 0.95, and the test could not tell which side was reset.
    p.setSeparatesModes(true, true);
    // Gives both modes the same altered values, so a reset of the wrong mode, or of both, shows
    // up. The settings are edited as a copy and take effect in p only through updateSettings.
    for (const bool dark : { true, false }) {
        IslandSurfaceSettings s = p.settingsForMode(dark);
        s.glassEffectEnabled = false;
        s.backgroundOpacity = 0.3;
        s.usesNativeGlass = false;
        s.adaptiveOpacityEnabled = true;
        p.updateSettings(s, dark);
    }
    model->updateSurfacePreferences(p, false);
    IslandSetupSheet::resetGlassDefaults(*model);
    // Leaves time for saving before the preferences are loaded from the defaults further down.
    // That load is separate from the model, so it proves that the reset was stored and not just
    // applied in memory.
    loop.advance(0.5);
    loop.runUntilIdle();
    const auto dark = model->surfacePreferences->settingsForMode(true);
    EXPECT_TRUE(dark.glassEffectEnabled);
    EXPECT_DOUBLE_EQ(dark.backgroundOpacity, 0.95);
    EXPECT_TRUE(dark.usesNativeGlass);
    EXPECT_FALSE(dark.adaptiveOpacityEnabled);
    const auto light = model->surfacePreferences->settingsForMode(false);
    EXPECT_FALSE(light.glassEffectEnabled) << "the other appearance is left alone";
    EXPECT_DOUBLE_EQ(light.backgroundOpacity, 0.3);
    const auto stored = IslandSurfacePreferences::load(defaults).settingsForMode(true);
    EXPECT_DOUBLE_EQ(stored.backgroundOpacity, 0.95) << "all four saved";
    EXPECT_FALSE(stored.adaptiveOpacityEnabled);
}

TEST_F(SetupSheet, ConnectionRowsFollowTheirServices) {
    using A = CalendarGlanceService::AccessState;
    // Used as a plain value without being laid out. Its connection functions are called again
    // after every change to a service, so they must work from the current state and not from what
    // held when the sheet was made.
    IslandSetupSheet s { .model = model, .presentation = presentation, .calendar = model->calendarGlance.get(),
                         .reminders = model->remindersGlance.get(), .weather = model->weather.get() };
    // Denied and not determined share the kind ask but differ in text, since a refused permission
    // is changed in Settings and not by asking once more. That is why both fields are compared.
    const struct { A access; IslandSetupSheet::Connection::Kind kind; const char* text; } calendarCases[] = {
        { A::notDetermined, IslandSetupSheet::Connection::Kind::ask, "Connect" },
        { A::denied, IslandSetupSheet::Connection::Kind::ask, "Open Settings" },
        { A::authorized, IslandSetupSheet::Connection::Kind::connected, "Connected" },
    };
    for (const auto& c : calendarCases) {
        model->calendarGlance->accessState = c.access;
        const auto row = s.calendarConnection();
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.text, c.text);
    }
    model->weather->authorization = platform::LocationAuthorization::restricted;
    EXPECT_EQ(s.weatherConnection().text, "Open Settings") << "restricted is not Connect";
    model->weather->authorization = platform::LocationAuthorization::authorizedWhenInUse;
    EXPECT_EQ(s.weatherConnection().text, "Connected");

    EXPECT_EQ(s.messagesConnection().text, "Turn On");
    // The status counts only once the integration is on. While it is off the row offers Turn On,
    // so the switch is set before the statuses are tried one by one.
    model->messagesIntegrationEnabled.set(true);
    model->messagesIntegrationStatus = MessagesIntegrationStatus::needsFullDiskAccess;
    EXPECT_EQ(s.messagesConnection().text, "Allow Access");
    model->messagesIntegrationStatus = MessagesIntegrationStatus::ready;
    EXPECT_EQ(s.messagesConnection().text, "Connected");
    model->messagesIntegrationStatus = MessagesIntegrationStatus::checking;
    EXPECT_EQ(s.messagesConnection().kind, IslandSetupSheet::Connection::Kind::checking);
    model->messagesIntegrationStatus = MessagesIntegrationStatus::failed("The database could not be read.");
    const auto retry = s.messagesConnection();
    ASSERT_EQ(retry.text, "Try Again");
    std::vector<bool> writes;
    // The integration is already on, so the publisher's first value is the current true; dropping
    // it leaves just what the retry writes. Off and then on gives two real changes, where writing
    // true alone would leave the value as it was.
    auto watch = model->messagesIntegrationEnabled.publisher().dropFirst().sink([&](bool on) { writes.push_back(on); });
    retry.action();
    EXPECT_EQ(writes, (std::vector<bool> { false, true })) << "the integration restarts";
    EXPECT_TRUE(defaults.boolForKey(IslandViewModel::messagesIntegrationKey));

    EXPECT_EQ(s.accessibilityConnection().text, "Allow");
    sim.permissions.setTrusted(true);
    // The simulated trust changes first, then the row's own action runs, and only after that is
    // the text read. The sheet's regular reading plays no part here because no view is showing.
    s.accessibilityConnection().action();
    EXPECT_EQ(s.accessibilityConnection().text, "Allowed");
}

TEST_F(SetupSheet, APreviewReplacesTheLastAndCloses) {
    presentation->startSetup(SheetStep::connections);
    auto v = show(sheet());
    ASSERT_TRUE(v->click(label("Preview Calendar")));
    settle(*v);
    EXPECT_TRUE(v->find(text("Today · Sample preview")));
    // The second preview is opened without closing the first, so the checks below prove there is
    // one place for a preview and that the newer one takes it.
    ASSERT_TRUE(v->click(label("Preview Weather")));
    settle(*v);
    EXPECT_TRUE(v->find(text("Weather · Sample preview")));
    EXPECT_FALSE(v->find(text("Today · Sample preview")));
    ASSERT_TRUE(v->click(text("Close preview")));
    settle(*v);
    EXPECT_FALSE(v->find(text("Weather · Sample preview")));
}

TEST_F(SetupSheet, TheAccessibilityRowIsReadAgainWhileTheStepShows) {
    presentation->startSetup(SheetStep::connections);
    auto v = show(sheet());
    EXPECT_TRUE(v->find(text("Allow")));
    sim.permissions.setTrusted(true);
    // The row's action is never called in this test, so the new text can come only from the
    // repeated reading. The wait goes 0.1 s past the interval; one second, as used elsewhere,
    // would end before the next read.
    settle(*v, 2.1);
    EXPECT_TRUE(v->find(text("Allowed"))) << "the 2 s read saw the new trust";
}

TEST(SetupShowcase, RowsWrapWithoutAJumpAndStandStillUnderReduceMotion) {
    const auto& rows = SetupWidgetShowcase::rows();
    ASSERT_FALSE(rows[0].slots.empty());
    EXPECT_FALSE(rows[0].movesRight);
    EXPECT_TRUE(rows[1].movesRight);
    for (const auto& row : rows) {
        // The seconds one full pass takes. After that time the offset must be back where it began,
        // or the strip would visibly jump at the wrap.
        const double period = row.cycleWidth / row.speed;
        const double start = SetupWidgetShowcase::driftOffset(row, true, 0.3, 0);
        EXPECT_NEAR(SetupWidgetShowcase::driftOffset(row, true, 0.3, period), start, 1e-6) << "the same picture after one pass";
        EXPECT_NEAR(SetupWidgetShowcase::driftOffset(row, false, 0.3, 42), start, 1e-9) << "Reduce Motion stands still";
        // Compares two offsets one second apart, which gives the speed only if no wrap falls
        // between them; with a wrap the difference would be the cycle width less the speed.
        // Starting at 0.3 keeps away from the ends of the pass, but a very short or fast row would
        // break this check.
        const double later = SetupWidgetShowcase::driftOffset(row, true, 0.3, 1);
        EXPECT_NEAR(std::abs(later - start), row.speed, 1e-6) << "drifts at its speed";
        EXPECT_LE(SetupWidgetShowcase::driftOffset(row, true, 0.3, 5), 0);
        EXPECT_GE(SetupWidgetShowcase::driftOffset(row, true, 0.3, 5), -row.cycleWidth);
    }
    EXPECT_LT(SetupWidgetShowcase::driftOffset(rows[0], true, 0, 1), SetupWidgetShowcase::driftOffset(rows[0], true, 0, 0)) << "the first drifts left";
    EXPECT_EQ(SetupWidgetShowcase::driftOffset(SetupWidgetShowcase::makeRow({}, 20, false), true, 0.5, 3), 0) << "no slots, no offset";
    // A span of 1 is 150 wide and a span of 2 is 2 * 150 + 12 = 312, as it also covers the gap
    // between. The second slot starts at 150 + 12 = 162, and the cycle is 162 + 312 + 12 = 486.
    // The last 12 keeps the same gap where one pass meets the next.
    const auto row = SetupWidgetShowcase::makeRow({ { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } }, 20, false);
    EXPECT_EQ(row.slots[1].start, 162);
    EXPECT_EQ(row.cycleWidth, 162 + 312 + 12);
}

TEST(SetupShowcase, OnlySlotsNearTheVisibleBandDraw) {
    // The bounds are exclusive on both sides of a band 800 wide. At -299 the slot's right edge is
    // at -149 and it draws; at -300 the edge is at -150 and it does not. On the right, 949 still
    // draws and 950 does not.
    const struct { double x, width; bool nearWrap; bool draws; } cases[] = {
        { 0, 150, false, true },
        { -299, 150, false, true },
        { -300, 150, false, false },
        { 800 + 149, 150, false, true },
        { 800 + 150, 150, false, false },
        { 1200, 150, true, true },  // one pass of 1000 back lands at 200
        { 1200, 150, false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupWidgetShowcase::drawsSlot(c.x, c.width, 800, c.nearWrap, 1000), c.draws) << c.x << " " << c.nearWrap;
}

TEST(SetupAppearance, SizesPercentsAndOpacityTexts) {
    EXPECT_EQ(IslandSetupAppearanceControls::sizeTitle(0.9), "Smaller");
    EXPECT_EQ(IslandSetupAppearanceControls::sizeTitle(1.05), "Default");
    EXPECT_EQ(IslandSetupAppearanceControls::sizeTitle(1.2), "Larger");
    EXPECT_EQ(IslandSetupAppearanceControls::sizeSpokenLabel(1.05), "Island size: 105 percent, default");
    EXPECT_EQ(IslandSetupAppearanceControls::sizeSpokenLabel(0.9), "Island size: 90 percent");
    // A solid background counts as 100 percent whatever opacity is stored, so 0.4 is ignored in
    // the first case. In the last, 0.375 is 37.5 percent and must round up to 38, where cutting
    // off the fraction would give 37.
    const struct { bool glass, adaptive; double opacity; const char* label; int percent; } cases[] = {
        { false, false, 0.4, "Solid background", 100 },
        { true, true, 0.4, "Minimum opacity", 40 },
        { true, false, 0.375, "Background opacity", 38 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IslandSetupGlassControls::opacityLabel(c.glass, c.adaptive), c.label);
        EXPECT_EQ(IslandSetupGlassControls::opacityPercent(c.glass, c.opacity), c.percent);
    }
    EXPECT_EQ(IslandSetupGlassControls::opacityHelp(true), "The minimum opacity. Adaptive opacity increases it over busy backgrounds.");
    const auto full = IslandAppearanceDesktopPreview::geometry(660, 1.0);
    EXPECT_DOUBLE_EQ(full.shown, 1);
    EXPECT_DOUBLE_EQ(full.laidOut, 1);
    // The shown scale is 110 / 660 * 0.9 = 0.15, below the smallest layout scale of 0.25. The
    // content is therefore laid out at 0.25 and drawn at 0.15 / 0.25 = 0.6 of that size.
    const auto thumb = IslandAppearanceDesktopPreview::geometry(110, 0.9);
    EXPECT_DOUBLE_EQ(thumb.shown, 0.15);
    EXPECT_DOUBLE_EQ(thumb.laidOut, 0.25) << "laid out at the floor, then shrunk";
}

TEST_F(SetupSheet, AStoredSizeBetweenThePresetsSelectsNoneAndADraftLeadsTheHeader) {
    // Lies between the presets 1.05 and 1.2. A preset is selected only when it matches, not when
    // it is nearest, while the header still shows the real value.
    model->islandScale = 1.1;
    presentation->startSetup(SheetStep::appearance);
    auto v = show(sheet());
    EXPECT_TRUE(v->find(text("110%")));
    // Selection is a trait and not a text, so it is read from the accessibility tree. The tree is
    // taken before the click below and describes the state with no preset chosen.
    const auto tree = ui::accessibilityTree(v->root());
    for (const char* size : { "Island size: 90 percent", "Island size: 105 percent, default", "Island size: 120 percent" }) {
        const auto* node = tree.find(size);
        ASSERT_TRUE(node) << size << tree.description();
        EXPECT_FALSE(node->traits.contains(ui::AccessibilityTraits::isSelected())) << size;
    }
    ASSERT_TRUE(v->click(label("Island size: 120 percent")));
    settle(*v);
    EXPECT_DOUBLE_EQ(model->islandScale.get(), 1.2);
    EXPECT_TRUE(v->find(text("120%")));
    ASSERT_TRUE(v->click(label("Theme: Dark")));
    EXPECT_EQ(model->appearancePreference.get(), IslandViewModel::AppearancePreference::dark);
}

}
}
