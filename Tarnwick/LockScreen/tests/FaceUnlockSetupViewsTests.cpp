#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupChrome.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/LockScreenViews/FaceUnlockSetupViews.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

namespace uit = ui::testing;
using Step = FaceUnlockSetupFlowModel::Step;

TEST(FaceUnlockSetupViews, TheReadingLineInTwoLocales) {
    const FaceEnrollmentReading r { 0.4237, 0.1, -0.05, true, 0.831, true };
    std::set<int> twelve;
    EXPECT_EQ(FaceEnrollmentLiveView::readingLine(r, true, 12, 7, "en_US"),
              "face 42% · yaw 6° · pitch ~-3° · q 0.83 · ring 20% · 7 prints");
    EXPECT_EQ(FaceEnrollmentLiveView::readingLine(r, true, 12, 7, "de_DE"),
              "face 42% · yaw 6° · pitch ~-3° · q 0,83 · ring 20% · 7 prints");
    FaceEnrollmentReading plain = r;
    plain.quality = std::nullopt;
    plain.pitchIsEstimated = false;
    EXPECT_EQ(FaceEnrollmentLiveView::readingLine(plain, true, 0, 0, "en_US"), "face 42% · yaw 6° · pitch -3° · ring 0% · 0 prints");
    EXPECT_EQ(FaceEnrollmentLiveView::readingLine(std::nullopt, false, 0, 0, "en_US"), "camera starting");
    EXPECT_EQ(FaceEnrollmentLiveView::readingLine(std::nullopt, true, 0, 0, "en_US"), "no face in frame");
}

TEST(FaceUnlockSetupViews, TicksRunCounterClockwiseFromTheRightWithCrispWidths) {
    const Size square { 320, 320 };
    const auto [in0, out0] = FaceEnrollmentRingTicks::segment(0, square);
    EXPECT_NEAR(out0.x, 317, 1e-9);
    EXPECT_NEAR(out0.y, 160, 1e-9);
    EXPECT_NEAR(in0.x, 301, 1e-9);
    const auto [in15, out15] = FaceEnrollmentRingTicks::segment(15, square);
    EXPECT_NEAR(out15.x, 160, 1e-9);
    EXPECT_NEAR(out15.y, 3, 1e-9) << "tick 15 at the top";
    EXPECT_NEAR(in15.y, 19, 1e-9);
    const auto [in45, out45] = FaceEnrollmentRingTicks::segment(45, square);
    EXPECT_NEAR(out45.y, 317, 1e-9) << "tick 45 at the bottom";

    struct Case {
        double factor, display, width;
    };
    for (const Case c : { Case { 1, 2, 3.5 }, Case { 1, 1, 3.5 }, Case { 1.25, 2, 4.5 }, Case { 1.25, 1, 4 }, Case { 0.1, 1, 1 } }) {
        SCOPED_TRACE(c.factor * 10 + c.display);
        EXPECT_EQ(setupCrispWidth(3.5, { c.factor, c.display }), c.width);
    }

    for (const auto& [filled, value] : std::vector<std::pair<std::size_t, std::string>> {
             { 0, "0 percent" }, { 1, "2 percent" }, { 30, "50 percent" }, { 60, "100 percent" } })
        EXPECT_EQ(FaceEnrollmentRingTicks::accessibilityValue(filled), value);
}

TEST(FaceUnlockSetupViews, ThePillAtFactorOneAndAHalf) {
    VirtualRunLoop loop;
    int taps = 0;
    const auto env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1.5, 2 });
    uit::LaidOutView pill(SetupPillButton { "Continue", std::nullopt, true, [&] { ++taps; } }, {}, env);
    EXPECT_DOUBLE_EQ(pill.size().height, 42);
    const Rect title = pill.frameOf(uit::text("Continue"));
    EXPECT_NEAR(title.minX(), 21, 1e-9);
    EXPECT_NEAR(pill.size().width - title.maxX(), 21, 1e-9);
    EXPECT_DOUBLE_EQ(pill.get(uit::text("Continue")).font()->size, 18);
    pill.click(uit::text("Continue"));
    EXPECT_EQ(taps, 1);

    uit::LaidOutView off(SetupPillButton { "Continue", std::string("key.fill"), false, [&] { ++taps; } }, {}, env);
    EXPECT_NEAR(off.get(uit::text("Continue")).opacity(), 0.45, 1e-9);
    off.click(uit::text("Continue"));
    EXPECT_EQ(taps, 1) << "a disabled pill does nothing";
    EXPECT_TRUE(off.find(uit::symbol("key.fill")));
}

struct FaceSetupPagesBench : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    FaceUnlockService service { FaceUnlockService::Dependencies { UserDefaults::suite("test.faceUnlockSetupPages") } };
    FaceUnlockSetupFlowModel flow;
};

TEST_F(FaceSetupPagesBench, TheDonePageFollowsIsEnabledAndHasCredential) {
    service.beginSetup(flow, Step::enroll);
    flow.step = Step::done;
    struct Case {
        bool enabled, credential;
        const char* title;
        const char* button;
    };
    for (const Case c : { Case { true, true, "Face Unlock is on", "Done" }, Case { false, false, "Your face is enrolled", "Store Password" },
                          Case { true, false, "Face Unlock is on", "Store Password" } }) {
        SCOPED_TRACE(c.title);
        service.isEnabled = c.enabled;
        service.hasCredential = c.credential;
        uit::LaidOutView page(FaceUnlockDoneStep { &flow, &service, [] { return true; } }, ui::ProposedSize { 440, 700 });
        EXPECT_TRUE(page.find(uit::text(c.title)));
        EXPECT_TRUE(page.find(uit::text(FaceUnlockDoneStep::sentence(c.enabled))));
        EXPECT_TRUE(page.find(uit::text(c.button)));
        EXPECT_EQ(bool(page.find(uit::text("Later"))), !c.credential);
        EXPECT_FALSE(page.find(uit::text("Accessibility access is off")));
    }
    uit::LaidOutView untrusted(FaceUnlockDoneStep { &flow, &service, [] { return false; } }, ui::ProposedSize { 440, 700 });
    EXPECT_TRUE(untrusted.find(uit::text("Accessibility access is off")));
    untrusted.click(uit::text("Store Password"));
    EXPECT_EQ(flow.step.get(), Step::password);
}

TEST_F(FaceSetupPagesBench, TheFlowShowsTheStepsPageAndAcknowledgingMovesOn) {
    service.hasCredential = true;
    service.beginSetup(flow);
    uit::LaidOutView view(FaceUnlockSetupFlow { &flow, &service }, ui::ProposedSize { 600, 800 });
    EXPECT_TRUE(view.find(uit::text("Before you start")));
    EXPECT_LE(view.frameOf(uit::text("Before you start")).size.width, 440);
    view.click(uit::text("I Understand"));
    EXPECT_TRUE(service.hasAcknowledgedCaveats.get());
    EXPECT_EQ(flow.step.get(), Step::enroll) << "a stored password goes straight to the enrolment";
    flow.cancel();
    flow.step = Step::intro;
    FaceUnlockIntroStep { &flow, &service }.acknowledge();
    flow.cancel();
    FaceUnlockIntroStep { &flow, &service }.acknowledge();
    EXPECT_EQ(flow.step.get(), Step::closed) << "a closed run only records the acknowledgement";
}

TEST_F(FaceSetupPagesBench, ThePasswordPillWaitsForATypedCharacter) {
    service.beginSetup(flow, Step::password);
    flow.step = Step::password;
    uit::LaidOutView page(FaceUnlockPasswordStep { &flow, &service }, ui::ProposedSize { 440, 600 });
    EXPECT_NEAR(page.get(uit::text("Continue")).opacity(), 0.45, 1e-9);
    flow.password = std::string("x");
    page.root().update();
    EXPECT_NEAR(page.get(uit::text("Continue")).opacity(), 1, 1e-9);
    flow.error = std::string("That isn’t this account’s login password.");
    page.root().update();
    EXPECT_EQ(page.get(uit::text("That isn’t this account’s login password.")).color(), ui::Color::red);
}


TEST_F(FaceSetupPagesBench, TheChromeGivesWayWhileASetupIsOpen) {
    int taps = 0;
    for (const bool reduceMotion : { false, true }) {
        SCOPED_TRACE(reduceMotion);
        flow.cancel();
        uit::LaidOutView header(FaceUnlockSetupChrome { &flow }.apply(ui::Button("Edit", [&] { ++taps; })), {},
                                ui::Environment {}.with<ui::ReduceMotionKey>(reduceMotion));
        EXPECT_NEAR(header.get(uit::text("Edit")).opacity(), 1, 1e-9);
        service.beginSetup(flow);
        header.root().update();
        loop.advance(0.5);
        header.root().update();
        EXPECT_NEAR(header.get(uit::text("Edit")).opacity(), 0, 1e-9);
        const int before = taps;
        header.click(uit::text("Edit"));
        EXPECT_EQ(taps, before) << "no clicks while the setup is open";
        flow.cancel();
        loop.advance(0.5);
        header.root().update();
        header.click(uit::text("Edit"));
        EXPECT_EQ(taps, before + 1);
    }
}

TEST_F(FaceSetupPagesBench, EscapeClosesTheRun) {
    service.beginSetup(flow, Step::password);
    flow.step = Step::password;
    uit::LaidOutView view(FaceUnlockSetupFlow { &flow, &service }, ui::ProposedSize { 600, 800 });
    view.key(53, "\x1b");
    EXPECT_EQ(flow.step.get(), Step::closed);
}


TEST_F(FaceSetupPagesBench, TheLiveViewReportsCompletionOnlyWhenItHappensWhileShown) {
    int completions = 0;
    auto session = std::make_shared<FaceEnrollmentSession>(service.camera());
    uit::LaidOutView live(FaceEnrollmentLiveView { session, std::nullopt, [&] { ++completions; } }, ui::ProposedSize { 440, 660 });
    EXPECT_TRUE(live.find(uit::text("camera starting")));
    EXPECT_TRUE(live.find(uit::label("Enrollment progress")));
    session->isComplete = true;
    live.root().update();
    loop.runUntilIdle();
    EXPECT_EQ(completions, 1);
    live.root().update();
    EXPECT_EQ(completions, 1);

    uit::LaidOutView already(FaceEnrollmentLiveView { session, std::nullopt, [&] { ++completions; } }, ui::ProposedSize { 440, 660 });
    loop.runUntilIdle();
    EXPECT_EQ(completions, 1) << "a session complete when first shown does not report again";
}

}
}
