/*
 * Lays out the lesson coaches, the learning library and their small parts without a window and
 * checks words, sizes, presses and motion. The fixture builds a coach whose closures count into
 * `calls`, `show` lays it out on a virtual run loop, and the tests then search the result by text,
 * label, symbol or identifier. Time moves only when a test advances the loop, so an animation can
 * be looked at halfway. The plain tests for hairlines and the notch path call the functions
 * directly and need no view.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Learning/IslandCoachCard.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/Learning/IslandLearningLibrary.hpp"
#include "Tarnwick/Learning/IslandLessonViews.hpp"
#include "Tarnwick/Learning/LessonTargetOutline.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"
#include "UI/Element.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;
using ui::testing::label;
using ui::testing::text;
using Outcome = IslandNavigationLesson::Outcome;
using PS = IslandPracticeSignal;

// Builds a lesson with `position` steps already recorded, all with the same outcome. The count
// decides the current step: `lessonAt(3)` stands on the fourth, and 15 outcomes complete the
// lesson.
IslandNavigationLesson lessonAt(int position, Outcome each = Outcome::completed) {
    IslandNavigationLesson lesson;
    lesson.outcomes.assign(position, each);
    return lesson;
}

// Presses add up over a whole test; showing another view does not set them back to zero.
struct CoachCalls {
    int back = 0, skip = 0, finish = 0, later = 0, startOver = 0;
};

struct CoachViews : ::testing::Test {
    VirtualRunLoop loop;
    CoachCalls calls;
    // The view shown last. The next `show` replaces and destroys it, so a reference from an
    // earlier `show` must not be used after that. Declared after the loop, it is also destroyed
    // before the loop it runs on.
    std::unique_ptr<ui::testing::LaidOutView> laid;

    IslandNavigationCoach navigation(IslandNavigationLesson lesson, std::optional<std::string> leave = "Exit practice") {
        return { .lesson = std::move(lesson), .hoverOpens = true, .hasMultiplePages = true, .isPinned = false,
                 .finishTitle = "Back to lessons", .leaveTitle = std::move(leave), .leaveHelp = "Leave",
                 .onBack = [this] { ++calls.back; }, .onSkip = [this] { ++calls.skip; },
                 .onFinish = [this] { ++calls.finish; }, .onLater = [this] { ++calls.later; } };
    }
    // Takes at most three tasks, since each one uses the next entry of `ids`. The done set is
    // given separately, so tasks can be done in any order.
    IslandFeaturePracticeCoach practice(std::size_t tasks, std::set<PS> done = {}) {
        IslandFeaturePractice p { IslandLearningTopic::files, {}, std::move(done) };
        const PS ids[] = { PS::fileSelected, PS::filePreviewed, PS::fileRenamed };
        for (std::size_t i = 0; i < tasks; ++i) p.tasks.push_back({ ids[i], "Task " + std::to_string(i + 1) });
        return { .practice = p, .finishTitle = "Done", .onStartOver = [this] { ++calls.startOver; }, .onFinish = [this] { ++calls.finish; } };
    }
    // Lays the view out at a fixed width and leaves the height open, so the view's own height can
    // be measured. The display scale is 2 throughout; `factor` is the layout scale.
    ui::testing::LaidOutView& show(ui::View view, double width = 560, double factor = 1) {
        ui::Environment env;
        env.set<IslandLayoutScaleKey>({ factor, 2 });
        laid = std::make_unique<ui::testing::LaidOutView>(std::move(view), ui::ProposedSize(width, std::nullopt), env, nullptr, &loop.main());
        loop.runUntilIdle();
        return *laid;
    }
    bool shows(const ui::testing::Query& q) const { return laid->find(q).has_value(); }
};

TEST_F(CoachViews, TheNavigationCoachShowsEachStepsWordsAndProgress) {
    struct Row {
        int position;
        Outcome each;
        const char* counter;
        const char* title;
        const char* instruction;
        const char* symbol;
        std::optional<const char*> practiced;
    };
    // The counter is the position plus one: 0 outcomes give "1 of 15" and 14 give "15 of 15". At
    // 15 the closing words depend on the outcomes, and steps that were merely shown earn no
    // "practiced" line.
    const Row rows[] {
        { 0, Outcome::completed, "1 of 15", "Find your pages",
          "Hover or click the top-left corner to reveal Pages. You can also hover the island\u2019s left edge.", "square.grid.2x2", std::nullopt },
        { 14, Outcome::skipped, "15 of 15", "Close and reopen", "Move away to let the island close. Hover the notch to open it again.",
          "arrow.triangle.2.circlepath", std::nullopt },
        { 15, Outcome::completed, "Complete", "Ready to explore", "You've practiced the essentials. Your island is ready.", "checkmark", "15 practiced" },
        { 15, Outcome::shown, "Complete", "Ready to explore", "Keep exploring at your own pace.", "checkmark", std::nullopt },
    };
    for (const auto& r : rows) {
        show(navigation(lessonAt(r.position, r.each)));
        SCOPED_TRACE(r.counter);
        EXPECT_TRUE(shows(text(r.counter)));
        EXPECT_TRUE(shows(text(r.title)));
        EXPECT_TRUE(shows(text(r.instruction)));
        EXPECT_TRUE(shows(ui::testing::symbol(r.symbol)));
        // The back button needs a recorded step, skip needs a step still open, and the finish
        // button waits for the end.
        EXPECT_EQ(shows(text("15 practiced")), r.practiced.has_value());
        EXPECT_EQ(shows(text(IslandNavigationCoach::backTitle)), r.position >= 1);
        EXPECT_EQ(shows(text(IslandNavigationCoach::skipTitle)), r.position < 15);
        EXPECT_EQ(shows(text("Back to lessons")), r.position >= 15);
        // The same height in every row, so the card does not jump from step to step or at the end.
        EXPECT_DOUBLE_EQ(laid->frameOf(label("Navigation practice")).height(), 204);
    }
    // Two skipped and one shown leave 15 - 3 = 12 practiced. This mixed result has its own closing
    // sentence, different from the ones for all and for none.
    IslandNavigationLesson twelve = lessonAt(15);
    twelve.outcomes[0] = twelve.outcomes[3] = Outcome::skipped;
    twelve.outcomes[7] = Outcome::shown;
    show(navigation(twelve));
    EXPECT_TRUE(shows(text("12 practiced")));
    EXPECT_TRUE(shows(label("12 actions practiced")));
    EXPECT_TRUE(shows(text("Return to Learn your island whenever you want to practice again.")));
}

TEST_F(CoachViews, TheNavigationCoachsButtonsCallTheirActions) {
    // The coach holds a fixed lesson and the closures just count, so no press moves it on and all
    // three buttons can be pressed on the same view.
    auto& view = show(navigation(lessonAt(3)));
    view.click(text("Back"));
    view.click(text("Skip step"));
    view.click(text("Exit practice"));
    EXPECT_EQ(calls.back, 1);
    EXPECT_EQ(calls.skip, 1);
    EXPECT_EQ(calls.later, 1);
    show(navigation(lessonAt(15), std::nullopt)).click(text("Back to lessons"));
    EXPECT_EQ(calls.finish, 1);
    EXPECT_FALSE(shows(text("Exit practice"))) << "no leave title, no leave button";
    // On the first step neither form of the back button may appear, the worded one or the compact
    // one.
    show(navigation(lessonAt(0), std::nullopt));
    EXPECT_FALSE(shows(text("Back")));
    EXPECT_FALSE(shows(label(IslandNavigationCoach::previousStepLabel)));
}

TEST_F(CoachViews, ANarrowNavigationCoachTakesTheCompactButtonRow) {
    show(navigation(lessonAt(4)), 560);
    EXPECT_TRUE(shows(text("Back")));
    EXPECT_FALSE(shows(label(IslandNavigationCoach::previousStepLabel)));
    // The same lesson at 250 points: the word "Back" gives way to a button found by its
    // accessibility label, which must still call the same action. "Skip step" keeps its words.
    auto& narrow = show(navigation(lessonAt(4)), 250);
    EXPECT_FALSE(shows(text("Back")));
    EXPECT_TRUE(shows(label(IslandNavigationCoach::previousStepLabel)));
    EXPECT_TRUE(shows(text("Skip step")));
    narrow.click(label(IslandNavigationCoach::previousStepLabel));
    EXPECT_EQ(calls.back, 1);
}

TEST_F(CoachViews, ThePracticeCoachIsAsHighAsItsTasksNeed) {
    // None and one task share the least height of 165; each further task adds 38, so two need 203
    // and three need 241.
    const std::pair<std::size_t, double> heights[] { { 0, 165 }, { 1, 165 }, { 2, 203 }, { 3, 241 } };
    for (const auto& [tasks, height] : heights) {
        show(practice(tasks));
        EXPECT_DOUBLE_EQ(laid->frameOf(label("Files practice")).height(), height) << tasks << " tasks";
    }
    show(practice(0));
    // An empty practice counts "0 of 0" and has no row to highlight.
    EXPECT_TRUE(shows(text("0 of 0")));
    EXPECT_FALSE(shows(identifier("coach.next")));
    // A long instruction keeps the card's height.
    auto longer = practice(3);
    // At 300 points, 400 characters would take many lines if the row could wrap, and the card
    // would grow past its 241.
    longer.practice.tasks[1].text = std::string(400, 'x');
    show(longer, 300);
    EXPECT_DOUBLE_EQ(laid->frameOf(label("Files practice")).height(), 241);
    EXPECT_NEAR(laid->frameOf(text(std::string(400, 'x'))).height(), 0.9 * laid->frameOf(text("Task 1")).height(), 1e-9)
        << "one line, shrunk to 90 % before it is cut off";
}

TEST_F(CoachViews, TheHighlightStaysOnTheFirstOpenTaskAndTheCounterCountsDoneOnes) {
    // Only the third task is done. The highlight goes by the order of the list and not by the
    // number done, so it must not move to the second row.
    auto& view = show(practice(3, { PS::fileRenamed }));
    EXPECT_TRUE(shows(text("1 of 3")));
    EXPECT_TRUE(shows(label("1 of 3 done")));
    const Rect highlight = view.frameOf(identifier("coach.next"));
    const Rect first = view.frameOf(text("Task 1"));
    // The plate is larger than the words, so the test asks whether it covers the centre of the
    // text and does not compare frames.
    EXPECT_TRUE(highlight.contains({ first.midX(), first.midY() })) << "the third done first leaves the highlight on the first";
    EXPECT_DOUBLE_EQ(highlight.height(), 34);
    // What is done is also told without sight: each task carries its state as its accessibility
    // value.
    const auto tree = ui::accessibilityTree(view.root());
    const auto* third = tree.find("Task 3");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->value, "Done");
    EXPECT_EQ(tree.find("Task 1")->value, "Not yet");

    // With no open task left the counter changes to words and the highlight goes away, while both
    // buttons still work.
    auto& all = show(practice(2, { PS::fileSelected, PS::filePreviewed }));
    EXPECT_TRUE(shows(text("All done")));
    EXPECT_FALSE(shows(identifier("coach.next")));
    all.click(text("Start over"));
    all.click(text("Done"));
    EXPECT_EQ(calls.startOver, 1);
    EXPECT_EQ(calls.finish, 1);
}

TEST_F(CoachViews, TheHighlightGlidesToTheNextTaskWhenOneIsDone) {
    struct Host : ObservableObject {
        Published<std::set<PS>> done { this, {} };
    } host;
    auto coach = practice(3);
    // Reads the done set from the host each time it is rendered. Changing the host therefore
    // updates the same view, and the highlight can move from its old place; a second `show` would
    // build a new view with nothing to animate from.
    struct Live {
        IslandFeaturePracticeCoach coach;
        Host& host;
        ui::View body(const ui::Environment&) const {
            auto c = coach;
            c.practice.done = host.done.get();
            return ui::View(c).observe(host);
        }
    };
    auto& view = show(Live { coach, host });
    const double y0 = view.frameOf(identifier("coach.next")).midY();
    host.done = { PS::fileSelected };
    loop.runUntilIdle();
    // Task 2's text gives the place where the highlight has to end up.
    const double target = view.frameOf(text("Task 2")).midY();
    // After 0.05 s the highlight must have left the first row by more than a point and still be
    // more than a point short of the second. Two more seconds let the spring settle.
    loop.advance(0.05);
    view.root().update();
    const double mid = view.frameOf(identifier("coach.next")).midY();
    EXPECT_GT(mid, y0 + 1);
    EXPECT_LT(mid, target - 1) << "between the rows, under the spring";
    loop.advance(2);
    view.root().update();
    EXPECT_NEAR(view.frameOf(identifier("coach.next")).midY(), target, 1e-6);
}

TEST_F(CoachViews, LibraryCardsMarkWhatWasPractisedAndSayWhatTheyStart) {
    std::vector<IslandLearningTopic> chosen;
    IslandLearningLibrary library { .title = "Learn your island", .subtitle = "Sub", .showsNavigation = true, .closeTitle = "Done",
                                    .showsClose = true, .practiced = { IslandLearningTopic::navigation, IslandLearningTopic::files },
                                    .onSelect = [&](IslandLearningTopic t) { chosen.push_back(t); }, .onClose = [&] { ++calls.finish; } };
    auto& view = show(library);
    // One mark for the featured navigation card and one for the files card.
    EXPECT_EQ(view.findAll(ui::testing::symbol("checkmark.circle.fill")).size(), 2u);
    const auto tree = ui::accessibilityTree(view.root());
    const auto* featured = tree.find("learning.card.navigation");
    ASSERT_TRUE(featured);
    EXPECT_EQ(featured->value, "Practiced");
    EXPECT_EQ(featured->hint, "Start the find your way around lesson");
    // A card not yet practised has an empty value, so nothing extra is read out.
    EXPECT_EQ(tree.find("learning.card.widgets")->value, "");
    EXPECT_EQ(tree.find("learning.card.lockScreen")->hint, "Start the lock screen lesson");
    EXPECT_TRUE(shows(text("Core features")));
    // Choosing a card reports its topic and leaves the library in place, so one view serves all
    // three presses.
    view.click(text("Passwords"));
    view.click(text("Find your way around"));
    view.click(text("Done"));
    EXPECT_EQ(chosen, (std::vector<IslandLearningTopic> { IslandLearningTopic::passwords, IslandLearningTopic::navigation }));
    EXPECT_EQ(calls.finish, 1);
    EXPECT_TRUE(shows(text("Your passwords, behind your login password.")));

    // The "Core features" heading goes away together with the navigation card, for without that
    // card there is no second group to tell apart.
    library.showsNavigation = false;
    library.showsClose = false;
    library.practiced = { IslandLearningTopic::navigation };
    show(library);
    EXPECT_FALSE(shows(text("Find your way around")));
    EXPECT_FALSE(shows(text("Core features")));
    EXPECT_FALSE(shows(text("Done")));
    EXPECT_TRUE(laid->findAll(ui::testing::symbol("checkmark.circle.fill")).empty()) << "only the featured card shows navigation's mark";
    // The core topics do not depend on either switch.
    for (const auto topic : IslandLearningLibrary::coreTopics) EXPECT_TRUE(shows(text(title(topic))));
}

TEST_F(CoachViews, TheProgressBarFillsItsShareWithAStub) {
    struct Case {
        double fraction, width, factor, fill;
    };
    // The fraction is held between 0 and 1: -1 fills like 0, and 2 fills the full 200. The fill is
    // never narrower than 4 points times the factor, so an empty bar shows a stub of 4, or 8 at
    // factor 2.
    const Case cases[] { { 0, 200, 1, 4 }, { -1, 200, 1, 4 }, { 0.5, 200, 1, 100 }, { 2, 200, 1, 200 }, { 0.5, 400, 2, 200 }, { 0, 400, 2, 8 } };
    for (const auto& c : cases) {
        auto& view = show(ui::View(IslandCoachProgressBar { c.fraction }).frame(ui::width(c.width)), c.width, c.factor);
        EXPECT_DOUBLE_EQ(view.frameOf(identifier("coach.progress.fill")).width(), c.fill) << c.fraction << " at factor " << c.factor;
        EXPECT_DOUBLE_EQ(view.size().height, 4 * c.factor);
    }
}

TEST(CoachCard, HairlinesAreWholeDevicePixels) {
    struct Case {
        double points, factor, displayScale, width;
    };
    // Points times factor times display scale gives pixels, rounded to a whole number of at least
    // one and divided by the scale again. So 1 at 1.25 on a scale of 2 is 2.5 pixels, becomes 3
    // and gives 1.5 points; 0.2 pixels still gives one.
    const Case cases[] { { 1, 1, 1, 1 }, { 1, 1, 3, 1 }, { 1, 1.25, 2, 1.5 }, { 1, 0.2, 1, 1 }, { 1.5, 1.5, 2, 2.5 }, { 1.5, 1, 2, 1.5 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(coachHairline(c.points, { c.factor, c.displayScale }), c.width) << c.points << " at " << c.factor << "/" << c.displayScale;
}

TEST_F(CoachViews, IconTilesAndTheNotchOutlineHaveTheirSizes) {
    auto& tile = show(IslandCoachIconTile { "house", 38 });
    EXPECT_DOUBLE_EQ(tile.size().width, 38);
    // The symbol is 0.44 of the tile's side: 38 gives 16.72, and 20 at factor 2 is a tile of 40
    // with a symbol of 17.6.
    EXPECT_NEAR(tile.get(ui::testing::symbol("house")).font()->size, 16.72, 1e-9);
    show(IslandCoachIconTile { "house", 20 }, 560, 2);
    EXPECT_DOUBLE_EQ(laid->size().width, 40);
    EXPECT_NEAR(laid->get(ui::testing::symbol("house")).font()->size, 17.6, 1e-9);

    auto& outline = show(IslandNotchLearningOutline { { 185, 32 } });
    // The outline stands 3.75 points out at the left, the right and the bottom, but not at the
    // top: 185 + 7.5 = 192.5 and 32 + 3.75 = 35.75.
    EXPECT_DOUBLE_EQ(outline.size().width, 192.5);
    EXPECT_DOUBLE_EQ(outline.size().height, 35.75);
    // The factor applies to the notch's size as well as to the margin around it.
    show(IslandNotchLearningOutline { { 185, 32 } }, 560, 1.5);
    EXPECT_DOUBLE_EQ(laid->size().width, 192.5 * 1.5);
}

TEST(NotchOutline, ThePathIsOpenAtTheTopWithCornersNoLargerThanTheFrame) {
    struct Case {
        Rect rect;
        double radius;  // the one drawn
    };
    // The radius is the smallest of the one asked for, the height and half the width. A height of
    // 8 brings 12.75 down to 8, and a width of 20 brings it down to 10, so the two corners never
    // overlap.
    const Case cases[] { { { 0, 0, 192.5, 35.75 }, 12.75 }, { { 0, 0, 100, 8 }, 8 }, { { 0, 0, 20, 30 }, 10 } };
    for (const auto& c : cases) {
        const ui::Path path = IslandNotchOutlineShape::outline(c.rect, 12.75);
        const auto& e = path.elements();
        // Six elements: the start, then line and corner by turns down the left side, along the
        // bottom and up the right. It stops the test on failure because the lines below index into
        // them.
        ASSERT_EQ(e.size(), 6u);
        EXPECT_EQ(e[0].points[0], (Point { 0, 0 }));
        // The third point of a corner element is where its curve ends.
        EXPECT_EQ(e[2].points[2], (Point { c.radius, c.rect.height() })) << "the bottom-left corner's end";
        EXPECT_EQ(e[4].points[2], (Point { c.rect.width(), c.rect.height() - c.radius }));
        EXPECT_EQ(e[5].verb, ui::Path::Verb::line);
        EXPECT_EQ(e[5].points[0], (Point { c.rect.width(), 0 })) << "ends at the top-right corner, not closed";
    }
}

TEST_F(CoachViews, AnInactiveTargetHighlightDrawsNothingAndAnActiveOneKeepsTheTargetsSize) {
    for (bool active : { false, true }) {
        auto& view = show(ui::View(ui::Color::clear.frame(ui::size(40, 24)).accessibilityIdentifier("target"))
                              .overlay(lessonTargetHighlight(active, { 1, 2 }).accessibilityIdentifier("mark")));
        EXPECT_EQ(view.size(), (Size { 40, 24 }));
        // The plate reaches 3 beyond the target on every side.
        bool plate = false;
        // Looks through every element for the plate's exact frame, since the overlay adds elements
        // of its own around it. The frame starts at -3 and measures 46 by 30, which is 40 by 24
        // with 3 more on each side.
        std::function<void(const ui::detail::Element&)> visit = [&](const ui::detail::Element& e) {
            plate = plate || e.frame == Rect { -3, -3, 46, 30 };
            e.forEachChild([&](ui::detail::Element& c) { visit(c); });
        };
        visit(*view.root().rootElement());
        EXPECT_EQ(plate, active);
    }
}

}
}
