/*
 * Checks the practice overlay by laying out the real host view over a live presentation, then
 * reading its texts, hints and sizes or clicking its buttons. The tests move the presentation into
 * a state first and build the host afterwards, so what they find is that state's first settled
 * layout. Others call the step-back, leave and restart functions directly and read the
 * presentation's published values. The last test needs no host: it runs the spotlight backdrop on
 * the fixture's loop and steps the time by hand.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/Learning/IslandSetupStripHost.hpp"
#include "Tarnwick/Presentation/tests/PresentationFixture.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::test {
namespace {

using ui::testing::identifier;
using ui::testing::label;
using ui::testing::text;
using Outcome = IslandNavigationLesson::Outcome;
using Step = IslandNavigationLesson::Step;

// Holds one host view at a time, over the fixture's presentation and main loop.
struct PracticeOverlay : PresentationFixture {
    // The fixture owns the presentation; the host only borrows it.
    std::shared_ptr<IslandPresentation> shared { std::shared_ptr<IslandPresentation>(&presentation, [](IslandPresentation*) {}) };
    std::unique_ptr<ui::testing::LaidOutView> laid;

    // Lays out a new host on every call and drops the one before, so a reference from an earlier
    // call dangles after the next. The width is fixed at 560 and the height left open, which lets
    // the overlay choose its own. Running the loop until idle lets pending updates settle before
    // anything is read.
    ui::testing::LaidOutView& host() {
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(IslandSetupStripHost { shared }), ui::ProposedSize(560.0, std::nullopt),
                                                          ui::Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        return *laid;
    }
    // Rebuilds the host as well, so `laid` afterwards shows the state just queried and can be read
    // without another build.
    bool shows(const ui::testing::Query& q) { return host().find(q).has_value(); }
    // Puts the lesson at a step by filling in that many outcomes, since the number of outcomes is
    // the position: 2 stands at the third step. A missing lesson is created; an existing one keeps
    // its observed flags.
    void lessonAt(int position, Outcome each = Outcome::completed) {
        auto lesson = presentation.navigationLesson.get().value_or(IslandNavigationLesson {});
        lesson.outcomes.assign(position, each);
        presentation.navigationLesson = lesson;
    }
    // The view goes first, while the presentation and the loop it uses are still alive.
    ~PracticeOverlay() override { laid.reset(); }
};

TEST_F(PracticeOverlay, WithoutALessonOrAPracticeTheHostDrawsNothing) {
    EXPECT_EQ(host().size(), (Size { 0, 0 }));
}

TEST_F(PracticeOverlay, TheNavigationCoachsTitlesFollowWhereTheLessonReturns) {
    presentation.startNavigationLesson();
    EXPECT_TRUE(shows(text("Exit practice")));
    EXPECT_EQ(ui::accessibilityTree(laid->root()).find("Exit practice")->hint, "Leave the practice. You can return from Learn your island.");
    // Fifteen outcomes, one for every step, make the lesson complete.
    lessonAt(15);
    EXPECT_TRUE(shows(text("Back to lessons")));
    EXPECT_FALSE(shows(text("Exit practice"))) << "hidden once complete";
    presentation.endNavigationLesson();

    // With the setup under way, the same button must promise a return there instead of to the
    // library.
    presentation.startSetup(IslandSetupStep::tour);
    presentation.startNavigationLesson();
    EXPECT_EQ(ui::accessibilityTree(host().root()).find("Exit practice")->hint, "Leave the practice and go back to setup.");
    lessonAt(15);
    EXPECT_TRUE(shows(text("Continue setup")));
}

TEST_F(PracticeOverlay, TheCoachWordsItsStepsByThePagesAndThePin) {
    presentation.startNavigationLesson();
    // A step's number equals the count of steps before it, so it serves directly as the position.
    lessonAt(int(Step::selectPage));
    const bool many = model.pageIDs().size() >= 2;
    // The expected words come from `instruction` itself, so the test holds for one page or
    // several. The hover and pin arguments make no difference at this step.
    EXPECT_TRUE(shows(text(instruction(Step::selectPage, true, many, false))));
    lessonAt(int(Step::unpin));
    presentation.isPinned = true;
    EXPECT_TRUE(shows(text("Reveal Actions and turn off Pin Island.")));
}

TEST_F(PracticeOverlay, BackTakesTheLastStepAwayAndSetsTheIslandUpForIt) {
    presentation.startNavigationLesson();
    // Two outcomes stand at the page-change step, so Back must lead to position 1, choosing a
    // page.
    lessonAt(2);
    // A half-observed move must not survive the step back, or it would count towards a later step.
    presentation.navigationLesson.modify([](auto& l) { l->observedMove = true; });
    host().click(text("Back"));
    EXPECT_EQ(presentation.navigationLesson->value().position(), 1);
    EXPECT_FALSE(presentation.navigationLesson->value().observedMove);
    EXPECT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages) << "the choose-a-page step opens Pages";

    lessonAt(0);
    presentation.showPrimaryDock(PrimaryDock::actions);
    int published = 0;
    auto watch = presentation.navigationLesson.publisher().sink([&](const auto&) { ++published; });
    // Reset after subscribing, so that a value delivered by the subscription itself is not taken
    // for a new publication.
    published = 0;
    // With no outcome to remove, the lesson stays equal to a fresh one, yet it must still be
    // published and the island set up again, here by leaving Actions.
    navigationLessonStepBack(presentation);
    EXPECT_EQ(presentation.navigationLesson->value(), IslandNavigationLesson {});
    EXPECT_GE(published, 1) << "published again though unchanged";
    EXPECT_NE(presentation.activePrimaryDock.get(), PrimaryDock::actions) << "set up for the first step again";
}

TEST_F(PracticeOverlay, LeavingMarksADoneStepAndGoesBackToTheLessonsOrTheSetup) {
    presentation.startNavigationLesson();
    // Skipped steps move the position but do not count as practice: three of them leave the topic
    // unmarked.
    lessonAt(3, Outcome::skipped);
    host().click(text("Exit practice"));
    EXPECT_FALSE(presentation.navigationLesson.get());
    EXPECT_FALSE(presentation.practicedTopics->contains(IslandLearningTopic::navigation)) << "only skipped steps";
    EXPECT_TRUE(presentation.learningLibraryPresented.get());

    presentation.startSetup(IslandSetupStep::tour);
    presentation.startNavigationLesson();
    // A single completed step is enough to mark the topic, even with fourteen still to go.
    lessonAt(1);
    leavePractice(presentation);
    EXPECT_TRUE(presentation.practicedTopics->contains(IslandLearningTopic::navigation));
    EXPECT_TRUE(presentation.triedTopics->contains(IslandLearningTopic::navigation));
    EXPECT_EQ(presentation.setupStep.get(), IslandSetupStep::tour) << "the setup is still shown";
    EXPECT_EQ(presentation.settingsSection.get(), SettingsSection::general);
    // Leaving a lesson begun in setup must not open the library over it.
    EXPECT_FALSE(presentation.learningLibraryPresented.get());
}

TEST_F(PracticeOverlay, StartingOverFromSetupKeepsItsWayBackToSetup) {
    presentation.startSetup(IslandSetupStep::files);
    presentation.startFeaturePractice(IslandLearningTopic::passwords);
    ASSERT_TRUE(presentation.featurePracticeStartedInSetup);
    // Gives the practice some progress, so that the empty `done` after starting over proves
    // something.
    presentation.recordPracticeSignal(IslandPracticeSignal::vaultUnlocked);
    EXPECT_TRUE(shows(text("Back to setup")));
    host().click(text("Start over"));
    ASSERT_TRUE(presentation.featurePractice.get());
    EXPECT_TRUE(presentation.featurePractice->value().done.empty());
    EXPECT_EQ(presentation.featurePractice->value().topic, IslandLearningTopic::passwords);
    EXPECT_TRUE(presentation.featurePracticeStartedInSetup);
    EXPECT_TRUE(shows(text("Back to setup")));
    presentation.endFeaturePractice();
    // Without a running practice the restart must do nothing, not invent one.
    restartFeaturePractice(presentation);
    EXPECT_FALSE(presentation.featurePractice.get()) << "nothing to start over";
}

TEST_F(PracticeOverlay, OnlyTheNotificationsAndLockScreenPracticesHaveAccessories) {
    model.crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
    // Set directly, with no tasks and nothing done, because the accessories depend on the topic
    // alone.
    presentation.featurePractice = IslandFeaturePractice { IslandLearningTopic::notifications, {}, {} };
    EXPECT_TRUE(shows(label("Notification")));
    EXPECT_TRUE(shows(label("Call")));
    EXPECT_TRUE(shows(label(IslandPracticeCommunicationButtons::bellLabel)));
    EXPECT_EQ(ui::accessibilityTree(laid->root()).find("Message")->hint, "Send a sample message to your island");
    // Putting the notifications readout in the crown takes away only the bell; the sample buttons
    // stay.
    model.crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::notifications } };
    EXPECT_FALSE(shows(label(IslandPracticeCommunicationButtons::bellLabel))) << "the readout in the crown opens the same list";
    EXPECT_TRUE(shows(label("Message")));

    presentation.featurePractice = IslandFeaturePractice { IslandLearningTopic::lockScreen, {}, {} };
    EXPECT_TRUE(shows(text(IslandPracticeLockScreenSwitch::title)));
    for (const auto topic : { IslandLearningTopic::files, IslandLearningTopic::passwords, IslandLearningTopic::apps, IslandLearningTopic::widgets }) {
        presentation.featurePractice = IslandFeaturePractice { topic, {}, {} };
        // Built once per topic, so both lookups below read the same layout.
        host();
        EXPECT_FALSE(laid->find(label("Notification")) || laid->find(text(IslandPracticeLockScreenSwitch::title))) << rawValue(topic);
    }
}

TEST_F(PracticeOverlay, TheSpotlightDimsAndBlocksContentAndEasesUnlessMotionIsReduced) {
    struct Spot : ObservableObject {
        Published<bool> on { this, false };
    } spot;
    // Observes `spot`, so switching it on rebuilds the body in place and the change can animate; a
    // newly built view would have nothing to ease from.
    struct Lit {
        Spot& spot;
        int* taps;
        ui::View body(const ui::Environment&) const {
            return islandSpotlightBackdrop(ui::View(ui::Color::red.frame(ui::size(100, 40)).accessibilityIdentifier("content")).onTapGesture([t = taps] { ++*t; }),
                                           spot.on.get())
                .observe(spot);
        }
    };
    for (bool reduce : { false, true }) {
        int taps = 0;
        spot.on = false;
        ui::Environment env;
        env.set<ui::ReduceMotionKey>(reduce);
        ui::testing::LaidOutView view(ui::View(Lit { spot, &taps }), ui::ProposedSize(100.0, 40.0), env, nullptr, &loop.main());
        loop.runUntilIdle();
        // Proves that the click reaches the content while the spotlight is off, which gives the
        // later click its meaning.
        view.click({ 50, 20 });
        EXPECT_EQ(taps, 1);
        spot.on = true;
        loop.runUntilIdle();
        // At 0.11 seconds the two passes differ: with reduced motion the opacity is already 0.3,
        // otherwise it is still on its way down.
        loop.advance(0.11);
        view.root().update();
        const double opacity = view.get(identifier("content")).opacity();
        if (reduce) EXPECT_DOUBLE_EQ(opacity, 0.3);
        else EXPECT_GT(opacity, 0.31) << "half way through the ease-out";
        // By 0.31 seconds in all the ease must have ended too, so both passes rest at 0.3.
        loop.advance(0.2);
        view.root().update();
        EXPECT_DOUBLE_EQ(view.get(identifier("content")).opacity(), 0.3);
        view.click({ 50, 20 });
        EXPECT_EQ(taps, 1) << "the dimmed content takes no pointer input";
    }
}

}
}
