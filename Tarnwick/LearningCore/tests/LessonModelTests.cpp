/*
 * Checks the learning models through their public functions: which topics are stored as practised,
 * which tasks a feature practice gets, and how the navigation lesson moves from step to step. The
 * storage tests share the standard defaults and a single key, so each stores the value it needs
 * before its first read. The lesson tests feed events to record() and compare positions, flags or
 * whole lessons, relying on the defaulted equality. Several of them cast a step to int, because a
 * step's enum value is also the number of outcomes that come before it.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"

namespace tarnwick {
namespace {

using PS = IslandPracticeSignal;
using Kind = IslandNavigationLesson::Event::Kind;
using Outcome = IslandNavigationLesson::Outcome;
using Step = IslandNavigationLesson::Step;
using T = IslandLearningTopic;

// The loop is declared before the defaults reference, so it already exists when
// UserDefaults::standard() is first asked for here. Swapping the two members would reverse that
// order.
struct PractisedTopics : ::testing::Test {
    VirtualRunLoop loop;
    UserDefaults& defaults = UserDefaults::standard();
    // A destructor's body runs before the members are destroyed, so synchronize() still has the
    // loop alive. Its result is discarded on purpose.
    ~PractisedTopics() override { (void)defaults.synchronize(); }
    void store(PlistValue value) { defaults.set(practicedTopicsKey, std::move(value)); }
    // Converts each name to a PlistValue through the iterator range. An empty vector gives an
    // empty array, which is a different stored state from a missing key.
    static PlistValue strings(std::vector<std::string> names) { return PlistValue(PlistValue::Array(names.begin(), names.end())); }
};

TEST_F(PractisedTopics, OlderNamesReadAsAppsAndUnknownOnesAreSkipped) {
    // Five stored names give two topics: "docks" and "windows" both become apps and merge in the
    // set, while "Files" and "lockscreen" are dropped because their case does not match.
    store(strings({ "docks", "windows", "files", "Files", "lockscreen" }));
    EXPECT_EQ(loadPracticedTopics(defaults), (std::set<T> { T::apps, T::files }));
    // Marking writes the set back sorted, the older names rewritten as "apps".
    EXPECT_EQ(markTopicPracticed(T::widgets, defaults), (std::set<T> { T::apps, T::files, T::widgets }));
    // The order comes from the names, not from the enum: files is declared before apps, yet "apps"
    // is written first.
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), (std::vector<std::string> { "apps", "files", "widgets" }));
    // lockScreen is the last topic declared, but its name sorts between "files" and "widgets", so
    // it lands in the middle of the list.
    markTopicPracticed(T::lockScreen, defaults);
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), (std::vector<std::string> { "apps", "files", "lockScreen", "widgets" }))
        << "sorted by raw value, case-sensitive";
    // Marking a topic that is already in the list leaves the stored names unchanged, with no
    // duplicate.
    markTopicPracticed(T::files, defaults);
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), (std::vector<std::string> { "apps", "files", "lockScreen", "widgets" }));
}

TEST_F(PractisedTopics, AValueThatIsNotAListReadsAsNothingPractisedAndIsKeptAsideWhenMarking) {
    // The first value is a valid topic name but a bare string, so it must not be taken for a list
    // of one. The empty list is readable and simply holds no topics.
    for (PlistValue value : { PlistValue(std::string("apps")), PlistValue(std::int64_t(3)), strings({}) }) {
        store(value);
        EXPECT_TRUE(loadPracticedTopics(defaults).empty());
    }
    // A missing key reads like an empty list, and marking then creates the list with the one
    // topic.
    defaults.removeObject(practicedTopicsKey);
    EXPECT_TRUE(loadPracticedTopics(defaults).empty());
    EXPECT_EQ(markTopicPracticed(T::navigation, defaults), std::set<T> { T::navigation });
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), std::vector<std::string> { "navigation" });

    // The bare string is replaced rather than merged: "files" does not become a practised topic,
    // and only the newly marked one is in the list.
    store(PlistValue(std::string("files")));
    markTopicPracticed(T::widgets, defaults);
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), std::vector<std::string> { "widgets" });
    // The end of the key varies, so the copy is found by its prefix. Expecting exactly one match
    // also shows that the loads above, which met unreadable values too, put nothing aside.
    std::vector<PlistValue> aside;
    for (const auto& [key, value] : defaults.dictionaryRepresentation())
        if (key.starts_with(std::string(practicedTopicsKey) + ".unreadable-")) aside.push_back(value);
    EXPECT_EQ(aside, std::vector<PlistValue> { PlistValue(std::string("files")) }) << "the unreadable value is kept under a dated key";
}

TEST_F(PractisedTopics, NamesBesideMembersOfAnotherTypeStillCount) {
    // A list is read member by member, so the number is passed over without spoiling the names
    // beside it. Only a value that is no list at all is treated as unreadable.
    store(PlistValue(PlistValue::Array { PlistValue(std::int64_t(1)), PlistValue(std::string("files")), PlistValue(std::string("docks")) }));
    EXPECT_EQ(loadPracticedTopics(defaults), (std::set<T> { T::apps, T::files }));
    markTopicPracticed(T::widgets, defaults);
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), (std::vector<std::string> { "apps", "files", "widgets" })) << "nothing readable lost";
}

TEST(LearningTopics, RawNamesAreExactAndEveryTopicHasItsWords) {
    for (const auto topic : allLearningTopics) {
        // Converting to the raw name and back must give the same topic, so a name changed in only
        // one of the two functions fails here.
        EXPECT_EQ(learningTopic(rawValue(topic)), topic);
        // The wrap in std::string makes this compare characters. Two const char pointers would be
        // compared by address.
        EXPECT_NE(std::string(title(topic)), "");
        EXPECT_NE(std::string(summary(topic)), "");
    }
    EXPECT_EQ(learningTopic("lockScreen"), T::lockScreen);
    EXPECT_EQ(learningTopic("Navigation"), std::nullopt);
    EXPECT_EQ(learningTopic("windows"), std::nullopt) << "older names are the store's, not the type's";
    EXPECT_EQ(std::string(title(T::navigation)), "Find your way around");
    EXPECT_EQ(std::string(symbol(T::passwords)), "key.fill");
    EXPECT_EQ(practiceSignal("lockWidgetsSwitched"), PS::lockWidgetsSwitched);
    EXPECT_EQ(practiceSignal(rawValue(PS::fileSelected)), PS::fileSelected);
    EXPECT_EQ(practiceSignal("FileSelected"), std::nullopt);
}

TEST(FeaturePractice, DefaultTasksFollowTheTopicAndTheIslandsFlags) {
    // `ids` is the complete list of expected signals in task order. `texts` holds only the tasks
    // whose wording is checked, by position counted from zero.
    struct Case {
        T topic;
        bool hoverOpens, bellInHeader;
        std::vector<PS> ids;
        std::vector<std::pair<std::size_t, std::string>> texts;
    };
    // Navigation gets no tasks here, since its lesson follows steps instead. The two notification
    // rows expect the same signals and differ only in wording, so the flags may change a task's
    // text but not which tasks there are.
    const Case cases[] {
        { T::navigation, true, true, {}, {} },
        { T::widgets, true, true, { PS::widgetsArranging, PS::widgetResized, PS::widgetMoved, PS::widgetsDone },
          { { 3, "Choose Done to finish arranging." } } },
        { T::notifications, true, true, { PS::notificationOpened, PS::messageReplied, PS::callEnded, PS::notificationHistoryOpened },
          { { 1, "Choose Message, point at it, and reply." }, { 3, "Click the bell up top to see them again." } } },
        { T::notifications, false, false, { PS::notificationOpened, PS::messageReplied, PS::callEnded, PS::notificationHistoryOpened },
          { { 1, "Choose Message, click it, and reply." }, { 3, "Click the bell below to see them again." } } },
        { T::files, false, false, { PS::fileSelected, PS::filePreviewed, PS::fileRenamed }, {} },
        { T::passwords, false, false, { PS::vaultUnlocked, PS::loginOpened, PS::passwordCopied }, {} },
        { T::apps, false, false, { PS::recentAppsShown, PS::windowShelfOpened, PS::windowChosen, PS::recentAppActionsShown, PS::edgeDockShown },
          { { 4, "Move your pointer to the bottom edge of the screen." } } },
        { T::lockScreen, true, false, { PS::lockPreviewShown, PS::lockWidgetsSwitched }, {} },
    };
    for (const auto& c : cases) {
        // The edge name is put into the text as given: "bottom" yields "the bottom edge of the
        // screen" in the apps row.
        const auto tasks = IslandFeaturePractice::defaultTasks(c.topic, "bottom", c.hoverOpens, c.bellInHeader);
        std::vector<PS> ids;
        for (const auto& t : tasks) ids.push_back(t.id);
        EXPECT_EQ(ids, c.ids) << rawValue(c.topic);
        for (const auto& [index, text] : c.texts) {
            // This has to be an ASSERT: an EXPECT would carry on after failing and index past the
            // end of the tasks.
            ASSERT_LT(index, tasks.size());
            EXPECT_EQ(tasks[index].text, text) << rawValue(c.topic);
        }
    }
}

TEST(FeaturePractice, EachTaskSignalCountsOnceAndOthersAreIgnored) {
    IslandFeaturePractice apps { T::apps, IslandFeaturePractice::defaultTasks(T::apps, "left", true, true), {} };
    EXPECT_FALSE(apps.record(PS::windowClosed)) << "reported, but no task of the apps practice";
    EXPECT_FALSE(apps.record(PS::fileSelected));
    // A refused signal is not stored either, so it cannot be counted later.
    EXPECT_TRUE(apps.done.empty());
    EXPECT_TRUE(apps.record(PS::windowChosen));
    // The repeat returns false and the count stays at 1, which lets a caller tell a new completion
    // from a signal seen before.
    EXPECT_FALSE(apps.record(PS::windowChosen));
    EXPECT_EQ(apps.completedCount(), 1);
    EXPECT_TRUE(apps.record(PS::recentAppsShown));
    EXPECT_EQ(apps.completedCount(), 2);

    // Without tasks no signal can match, so this practice never counts anything as done.
    IslandFeaturePractice navigation { T::navigation, IslandFeaturePractice::defaultTasks(T::navigation, "left", true, true), {} };
    EXPECT_FALSE(navigation.record(PS::fileSelected));
    EXPECT_EQ(navigation.completedCount(), 0);
    // A done signal the tasks no longer hold is not counted.
    IslandFeaturePractice stale { T::files, { { PS::fileSelected, "a" } }, { PS::fileSelected, PS::widgetMoved } };
    // Two signals are marked done, but only fileSelected belongs to a task, so the count is 1 and
    // not the size of `done`.
    EXPECT_EQ(stale.completedCount(), 1);
}

// The events that finish each step, in order, with events that must not.
TEST(NavigationLesson, EachStepFinishesOnlyOnItsOwnEvents) {
    struct Row {
        Step step;
        std::vector<IslandNavigationLesson::Event> ignored;  // change nothing at this step
        std::vector<IslandNavigationLesson::Event> finish;   // in order; the last one finishes the step
    };
    // The rows must stay in lesson order, because one lesson runs through them all. Some steps
    // need two events: movePage ignores the end of page editing until a pageMoved has been seen,
    // and then the same event finishes it. An event written without a value carries false.
    const Row rows[] {
        { Step::revealPages, { { Kind::actionsRevealed }, { Kind::pageSelected } }, { { Kind::pagesRevealed } } },
        { Step::selectPage, { { Kind::pagesRevealed }, { Kind::pageChanged } }, { { Kind::pageSelected } } },
        { Step::changePage, { { Kind::pageSelected } }, { { Kind::pageChanged } } },
        { Step::arrangePages, { { Kind::pageEditingChanged, false }, { Kind::actionEditingChanged, true } }, { { Kind::pageEditingChanged, true } } },
        { Step::movePage, { { Kind::pageEditingChanged, false }, { Kind::actionMoved } }, { { Kind::pageMoved }, { Kind::pageEditingChanged, false } } },
        { Step::revealActions, { { Kind::pagesRevealed } }, { { Kind::actionsRevealed } } },
        { Step::arrangeActions, { { Kind::actionEditingChanged, false }, { Kind::pageEditingChanged, true } }, { { Kind::actionEditingChanged, true } } },
        { Step::moveAction, { { Kind::actionEditingChanged, false }, { Kind::pageMoved } }, { { Kind::actionMoved }, { Kind::actionEditingChanged, false } } },
        { Step::openFiles, { { Kind::returnedToPage }, { Kind::settingsOpened } }, { { Kind::filesOpened } } },
        { Step::returnHome, { { Kind::filesOpened }, { Kind::settingsOpened } }, { { Kind::returnedToPage } } },
        { Step::openSettings, { { Kind::returnedToPage } }, { { Kind::settingsOpened } } },
        { Step::returnFromSettings, { { Kind::settingsOpened } }, { { Kind::returnedToPage } } },
        { Step::pin, { { Kind::pointerLeft }, { Kind::pinChanged, false } }, { { Kind::pinChanged, true }, { Kind::pointerLeft } } },
        { Step::unpin, { { Kind::pinChanged, true }, { Kind::pointerLeft } }, { { Kind::pinChanged, false } } },
        { Step::closeAndReopen, { { Kind::expanded }, { Kind::pinChanged, false } }, { { Kind::collapsed }, { Kind::expanded } } },
    };
    IslandNavigationLesson lesson;
    for (const auto& row : rows) {
        ASSERT_EQ(lesson.currentStep(), row.step);
        for (const auto& e : row.ignored) {
            // Comparing whole lessons catches more than a changed position: an ignored event may
            // not set a flag either.
            const auto before = lesson;
            lesson.record(e);
            EXPECT_EQ(lesson, before) << rawValue(row.step) << " ignores event " << int(e.kind);
        }
        for (std::size_t i = 0; i < row.finish.size(); ++i) {
            lesson.record(row.finish[i]);
            // Only the last event of a row moves the position. For movePage, step 4, it stays at 4
            // after pageMoved and becomes 5 when editing ends.
            const int expected = int(row.step) + (i + 1 == row.finish.size() ? 1 : 0);
            EXPECT_EQ(lesson.position(), expected) << rawValue(row.step) << " after event " << i;
        }
        // A flag left over could finish a later step too early. A move seen during movePage, for
        // example, must not count for moveAction, which needs a move of its own.
        EXPECT_FALSE(lesson.observedMove || lesson.observedPinOn || lesson.observedCollapse) << "a finished step leaves its flags clear";
    }
    EXPECT_TRUE(lesson.isComplete());
    EXPECT_EQ(lesson.completedOutcomes(), 15);
    const auto done = lesson;
    // Casts each number from 0 to 14 to an event kind, so actionMoved must remain the last kind
    // declared or the loop misses those after it.
    for (int k = 0; k <= int(Kind::actionMoved); ++k) lesson.record({ Kind(k), true });
    lesson.skip();
    EXPECT_EQ(lesson, done) << "nothing after the fifteenth outcome";
}

TEST(NavigationLesson, FlagsSetDuringAStepDecideHowItEnds) {
    IslandNavigationLesson pin;
    // Filling in outcomes jumps straight to a step: pin has the value 12, so twelve outcomes make
    // it current.
    pin.outcomes.assign(int(Step::pin), Outcome::completed);
    pin.record({ Kind::pinChanged, true });
    // Unpinning takes back what the event before it recorded, so the pointer leaving no longer
    // finishes the step.
    pin.record({ Kind::pinChanged, false });
    pin.record({ Kind::pointerLeft });
    EXPECT_EQ(pin.currentStep(), Step::pin) << "pinned and unpinned again before leaving";

    IslandNavigationLesson assisted;
    // An assisted step still advances on its usual event, but its outcome is `shown`, which
    // completedOutcomes() leaves out. The flag is then cleared so that the next step starts
    // unassisted.
    assisted.assistedCurrentStep = true;
    assisted.record({ Kind::pagesRevealed });
    EXPECT_EQ(assisted.outcomes, std::vector<Outcome> { Outcome::shown });
    EXPECT_EQ(assisted.completedOutcomes(), 0);
    EXPECT_FALSE(assisted.assistedCurrentStep);
}

TEST(NavigationLesson, SkipAndStepBackMoveThePositionAndClearTheFlags) {
    IslandNavigationLesson lesson;
    lesson.stepBack();
    EXPECT_EQ(lesson, IslandNavigationLesson {}) << "nothing to take back";
    lesson.outcomes.assign(int(Step::movePage), Outcome::completed);
    lesson.record({ Kind::pageMoved });
    ASSERT_TRUE(lesson.observedMove);
    // Skipping in the middle of a step also drops the half-finished move, and the position goes
    // from 4 to 5.
    lesson.skip();
    EXPECT_EQ(lesson.outcomes.back(), Outcome::skipped);
    EXPECT_FALSE(lesson.observedMove);
    EXPECT_EQ(lesson.currentStep(), Step::revealActions);
    // Sets the flags by hand to show that stepBack() clears them as well as removing the outcome.
    lesson.observedPinOn = lesson.assistedCurrentStep = true;
    lesson.stepBack();
    EXPECT_EQ(lesson.currentStep(), Step::movePage);
    EXPECT_FALSE(lesson.observedPinOn || lesson.assistedCurrentStep);
    // The skipped outcome is gone and the four assigned at the start remain, so stepping back
    // touches only the last one.
    EXPECT_EQ(lesson.completedOutcomes(), int(Step::movePage));
}

TEST(NavigationLesson, FiveStepsWordTheirInstructionByTheIslandsFlags) {
    struct Case {
        Step step;
        bool hover, pages, pinned;
        const char* text;
    };
    // The flags come in the order hover, pages, pinned. closeAndReopen depends on both hover and
    // pinned, so its four rows cover each combination. With a single page changePage cannot be
    // carried out, and its text points to Skip. The revealPages row is a step outside the five in
    // the test's name.
    const Case cases[] {
        { Step::selectPage, true, true, false, "Choose another page by name in Pages." },
        { Step::selectPage, true, false, false, "Choose your current page by name in Pages. You can add more pages later." },
        { Step::changePage, true, false, false, "Your island has one page. Choose Skip to continue; you can add more pages later." },
        { Step::pin, true, true, true, "Move your pointer away. The island stays open while pinned." },
        { Step::unpin, true, true, false, "The island is unpinned. Turn Pin Island on in Actions, then turn it off again to try it." },
        { Step::closeAndReopen, true, true, true, "Turn off Pin Island in Actions, then move away. Hover the notch to reopen it." },
        { Step::closeAndReopen, false, true, true, "Turn off Pin Island in Actions, then move away. Click the notch to reopen it." },
        { Step::closeAndReopen, true, true, false, "Move away to let the island close. Hover the notch to open it again." },
        { Step::closeAndReopen, false, true, false, "Move away to let the island close. Click the notch to open it again." },
        { Step::revealPages, false, false, true,
          "Hover or click the top-left corner to reveal Pages. You can also hover the island\u2019s left edge." },
    };
    // instruction() returns a std::string, so this compares text. The expected words use the curly
    // apostrophe, and a straight one would not match.
    for (const auto& c : cases) EXPECT_EQ(instruction(c.step, c.hover, c.pages, c.pinned), c.text) << rawValue(c.step);
    EXPECT_EQ(std::string(note(Step::unpin)), "Unpinning restores the island\u2019s normal closing behavior.");
    EXPECT_EQ(std::string(title(Step::closeAndReopen)), "Close and reopen");
    EXPECT_EQ(std::string(symbol(Step::changePage)), "hand.draw");
}

}
}
