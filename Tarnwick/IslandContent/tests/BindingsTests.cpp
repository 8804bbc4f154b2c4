// The island's controls reach the operations they are wired to: one table through the root view on the
// Sim, a click on each control of the open island (header, page editing, timer readout, the lesson and
// practice strips) and the operation's effect on the presentation.
#include <gtest/gtest.h>

#include <functional>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Outcome = IslandNavigationLesson::Outcome;

class Bindings : public test::ContentViewFixture {
protected:
    // A fresh model and island for each row, opened and laid out with what `arrange` set.
    std::unique_ptr<testing::LaidOutView> openRoot(const std::function<void(IslandViewModel&, IslandPresentation&)>& arrange) {
        // Replaces the fixture's own objects, which the rows' checks read afterwards. The model
        // comes first because the presentation is built on it.
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model, test::notchedGeometry());
        // Both lanes are filled and neither has the notifications widget, so by default no add
        // button shows and the practice bell may. It is set before `arrange`, so a row can
        // override it.
        model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
        presentation->togglePin();
        // The opening settles before `arrange` runs, so a row changes an island that is already
        // open.
        loop.runUntilIdle();
        arrange(*model, *presentation);
        // The shell makes room for a lesson's panel below the page, as the layout does on screen.
        NotchGeometry g = presentation->geometry.get();
        // The panel's height can be read only after `arrange`, which is what starts a lesson or
        // practice. The geometry is changed in a copy and assigned back so that the change is
        // published, then the style is synced to it before layout.
        g.expandedSize.height += presentation->learningPanelHeight();
        presentation->geometry = g;
        presentation->syncPresentationStyle();
        auto laid = laidOut({}, { 700, 640 });
        loop.runUntilIdle();
        // Lets timed changes finish and rebuilds once more, so a row looks for its control in a
        // settled tree. The time stays under a second because the timer row expects an unchanged
        // readout.
        loop.advance(0.6);
        laid->root().update();
        return laid;
    }
    static IslandFeaturePractice practice(IslandLearningTopic topic) {
        IslandFeaturePractice p;
        p.topic = topic;
        // One task, not yet done, gives the "0 of 1 done" label that the strip test looks for.
        p.tasks = { { IslandPracticeSignal::notificationOpened, "Open a notification" } };
        return p;
    }
};

TEST_F(Bindings, EachControlOfTheOpenIslandCallsItsOperation) {
    using P = IslandPresentation;
    using M = IslandViewModel;
    // `happened` must read only state the click changes: it is evaluated before the click, where
    // it has to be false, and again after it. A row whose arrangement already fulfils it fails.
    const struct Row {
        const char* name;
        std::function<void(M&, P&)> arrange;
        testing::Query control;
        std::function<bool(const M&, const P&)> happened;
    } rows[] = {
        { "the header's hit area: open settings", [](M&, P&) {}, testing::label("Open Settings"),
          [](const M&, const P& p) { return p.settingsSection->has_value(); } },
        { "a dock button: its dock", [](M&, P&) {}, testing::label("Actions"),
          [](const M&, const P& p) { return p.activePrimaryDock.get() == PrimaryDock::actions; } },
        { "an empty lane's add button: the editor on that lane", [](M& m, P&) { m.crownLayout = CrownLayout { {}, { EarSlot::battery } }; },
          testing::label("Add header widgets to the left lane"), [](const M&, const P& p) { return p.crownEditorLane.get() == EarPosition::left; } },
        // The home page without its timer widget, whose face would show the same time.
        { "the timer readout: its panel",
          [](M& m, P&) {
              m.setGlanceLayout({ { { GlanceModule::clock, 1 } } }, 2);
              // Two minutes read as "2:00", and openRoot moves the clock by 0.6 s before the text
              // is looked for. A longer wait there could change the text and lose the control.
              m.startTimer(2);
          },
          testing::text("2:00"),
          [](const M&, const P& p) { return p.activeCrownSlot.get() == EarSlot::timer; } },
        { "the add-page button: the editor for a new page", [](M&, P& p) { p.isEditingPages = true; }, testing::label("Add Page"),
          [](const M&, const P& p) { return p.isPageEditorOpen.get() && !p.editingPage->has_value(); } },
        { "the navigation coach's skip: the step skipped", [](M&, P& p) { p.navigationLesson = IslandNavigationLesson {}; },
          testing::text(IslandNavigationCoach::skipTitle),
          [](const M&, const P& p) { return p.navigationLesson.get() && p.navigationLesson.get()->outcomes == std::vector { Outcome::skipped }; } },
        { "the navigation coach's finish: the lesson ended",
          [](M&, P& p) {
              IslandNavigationLesson done;
              // An outcome for each step puts the lesson past its last one, which is when the
              // finish button appears.
              done.outcomes.assign(IslandNavigationLesson::stepCount, Outcome::completed);
              p.navigationLesson = done;
          },
          testing::text("Back to lessons"), [](const M&, const P& p) { return !p.navigationLesson->has_value(); } },
        { "the practice coach's finish: the practice ended", [](M&, P& p) { p.featurePractice = practice(IslandLearningTopic::apps); },
          testing::text("Done"), [](const M&, const P& p) { return !p.featurePractice->has_value(); } },
        { "the notifications practice bell: the notification centre",
          [](M&, P& p) { p.featurePractice = practice(IslandLearningTopic::notifications); }, testing::label(IslandPracticeCommunicationButtons::bellLabel),
          [](const M&, const P& p) { return p.isNotificationCenterOpen.get(); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto laid = openRoot(row.arrange);
        // A missing control ends the whole test, so later rows do not run; a failed check after
        // the click lets them go on.
        ASSERT_TRUE(laid->find(row.control)) << "the control shows";
        EXPECT_FALSE(row.happened(*model, *presentation)) << "not before the click";
        laid->click(row.control);
        loop.runUntilIdle();
        EXPECT_TRUE(row.happened(*model, *presentation));
        // The tree is taken down before the next row replaces the model and presentation it was
        // built on.
        laid->destroyRoot();
    }
}

using M = IslandViewModel;
using P = IslandPresentation;

TEST_F(Bindings, TheLessonStripShowsTheCoachOfWhatRunsAndTheBellOnlyWithoutTheHeadersNotifications) {
    auto lesson = openRoot([](M&, P& p) { p.navigationLesson = IslandNavigationLesson {}; });
    // A new lesson has no outcomes, so it stands on the first step; the text also fixes the number
    // of steps at 15.
    EXPECT_TRUE(lesson->find(testing::text("1 of 15")));
    EXPECT_FALSE(lesson->find(testing::text("Back to lessons"))) << "the finish button waits for the last step";
    lesson->destroyRoot();

    // Opens a fresh island with the given header and the notifications practice running, and tells
    // whether the bell shows. The answer is taken before the root is destroyed. The two calls
    // below put the notifications widget in one lane each, since either lane is enough to hide the
    // bell.
    auto bell = [&](CrownLayout layout) {
        auto laid = openRoot([&](M& m, P& p) {
            m.crownLayout = layout;
            p.featurePractice = practice(IslandLearningTopic::notifications);
        });
        const bool shows = laid->find(testing::label(IslandPracticeCommunicationButtons::bellLabel)).has_value();
        laid->destroyRoot();
        return shows;
    };
    EXPECT_FALSE(bell(CrownLayout { { EarSlot::time }, { EarSlot::notifications } })) << "the header's readout opens the same list";
    EXPECT_FALSE(bell(CrownLayout { { EarSlot::notifications }, {} }));
    auto other = openRoot([](M&, P& p) { p.featurePractice = practice(IslandLearningTopic::files); });
    EXPECT_TRUE(other->find(testing::label("0 of 1 done")));
    EXPECT_FALSE(other->find(testing::label(IslandPracticeCommunicationButtons::bellLabel))) << "only the notifications practice has it";
}

}
}
