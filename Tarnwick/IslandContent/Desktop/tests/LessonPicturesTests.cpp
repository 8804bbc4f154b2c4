// The lesson panel of the open island drawn through the Qt canvas, written to the build folder to be looked
// at: the navigation coach at its first step, part way and complete, the practice coach with its tasks, and
// the notifications practice with and without the bell.
#include <string>

#include <gtest/gtest.h>

#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPicturesFixture.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"

namespace tarnwick {
namespace {

using Outcome = IslandNavigationLesson::Outcome;

class LessonPictures : public test::IslandPicturesFixture {
protected:
    LessonPictures() {
        setScale(1);
        expand();
    }
    ::testing::AssertionResult draw(const std::string& file) { return drawRoot(file, { 80, 40 }, 0.6); }
    static IslandFeaturePractice practice(IslandLearningTopic topic, int done) {
        IslandFeaturePractice p;
        p.topic = topic;
        p.tasks = { { IslandPracticeSignal::notificationOpened, "Open a notification" },
                    { IslandPracticeSignal::notificationHistoryOpened, "Open the notification list" } };
        for (int i = 0; i < done; ++i) p.done.insert(p.tasks[i].id);
        return p;
    }
};

TEST_F(LessonPictures, TheNavigationCoachAtItsStepsAndOnceComplete) {
    presentation->navigationLesson = IslandNavigationLesson {};
    EXPECT_TRUE(draw("lesson-navigation-first.png"));
    IslandNavigationLesson partWay;
    partWay.outcomes = { Outcome::completed, Outcome::skipped, Outcome::completed };
    presentation->navigationLesson = partWay;
    EXPECT_TRUE(draw("lesson-navigation-part-way.png"));
    IslandNavigationLesson done;
    done.outcomes.assign(IslandNavigationLesson::stepCount, Outcome::completed);
    presentation->navigationLesson = done;
    EXPECT_TRUE(draw("lesson-navigation-complete.png"));
}

TEST_F(LessonPictures, ThePracticeCoachAndTheBell) {
    presentation->featurePractice = practice(IslandLearningTopic::files, 1);
    EXPECT_TRUE(draw("lesson-practice.png"));
    // Without the notifications readout in the header the bell stands in for it.
    model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::battery } };
    presentation->featurePractice = practice(IslandLearningTopic::notifications, 0);
    EXPECT_TRUE(draw("lesson-practice-bell.png"));
    model->crownLayout = CrownLayout { { EarSlot::time }, { EarSlot::notifications } };
    presentation->featurePractice = practice(IslandLearningTopic::notifications, 2);
    EXPECT_TRUE(draw("lesson-practice-no-bell.png"));
}

}
}
