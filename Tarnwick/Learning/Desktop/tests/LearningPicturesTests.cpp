// The lesson views drawn through the Qt canvas: both coaches wide and narrow in each button arrangement, the
// practice coach with none to three tasks and its highlight part way between two rows, the library with
// practised cards, the spotlight and the notch outline.
#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Learning/IslandCoaches.hpp"
#include "Tarnwick/Learning/IslandLearningLibrary.hpp"
#include "Tarnwick/Learning/IslandLessonViews.hpp"
#include "Tarnwick/Learning/IslandSetupStripHost.hpp"
#include "Tarnwick/Learning/LessonTargetOutline.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Outcome = IslandNavigationLesson::Outcome;
using PS = IslandPracticeSignal;

// GoogleTest builds a new fixture for each test, so every picture starts from its own loop and an
// empty sheet. The loop must stay declared before the sheet, which takes it in its initializer.
struct LearningPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::PictureSheet sheet { loop };

    static ui::Environment env(ui::ColorScheme scheme = ui::ColorScheme::dark) {
        ui::Environment e;
        e.set<IslandLayoutScaleKey>({ 1, 2 });
        e.set<ui::ColorSchemeKey>(scheme);
        e.set<GlassEffectEnabledEnvironmentKey>(false);
        return e;
    }
    // The position is expressed as the number of recorded outcomes, all with the same value:
    // navigation(4) is a lesson with four completed steps behind it, navigation(0) one with none.
    // Passing leave as false drops the leave title, while the help text and callbacks stay set.
    static IslandNavigationCoach navigation(int position, bool leave = true, Outcome each = Outcome::completed) {
        IslandNavigationLesson lesson;
        lesson.outcomes.assign(position, each);
        return { .lesson = lesson, .hoverOpens = true, .hasMultiplePages = true, .isPinned = false, .finishTitle = "Back to lessons",
                 .leaveTitle = leave ? std::optional<std::string>("Exit practice") : std::nullopt, .leaveHelp = "Leave",
                 .onBack = [] {}, .onSkip = [] {}, .onFinish = [] {}, .onLater = [] {} };
    }
    static IslandFeaturePracticeCoach practice(std::size_t tasks, std::set<PS> done, std::optional<ui::View> accessory = std::nullopt) {
        IslandFeaturePractice p { IslandLearningTopic::files, IslandFeaturePractice::defaultTasks(IslandLearningTopic::files, "left", true, true), std::move(done) };
        // Shrinking keeps the first tasks in their default order. Asking for more than
        // defaultTasks returned would append value-initialized tasks instead of real ones. The
        // done set is not trimmed, so it may hold signals whose task was cut.
        p.tasks.resize(tasks);
        return { .practice = p, .finishTitle = "Done", .onStartOver = [] {}, .onFinish = [] {}, .accessory = std::move(accessory) };
    }
};

TEST_F(LearningPictures, TheNavigationCoachWideAndNarrow) {
    for (double width : { 560.0, 300.0 }) {
        // The row follows from the width: 560 goes to row 0 and 300 to row 1, so the same four
        // states line up for comparison.
        const int row = width > 400 ? 0 : 1;
        sheet.cell(ui::View(navigation(0)).frame(ui::width(width)), env(), row);
        sheet.cell(ui::View(navigation(4)).frame(ui::width(width)), env(), row);
        sheet.cell(ui::View(navigation(7, false)).frame(ui::width(width)), env(), row);
        sheet.cell(ui::View(navigation(15)).frame(ui::width(width)), env(), row);
    }
    // As many outcomes as the last cell of the rows above, but skipped instead of completed, so
    // the two summaries can be compared.
    sheet.cell(ui::View(navigation(15, false, Outcome::skipped)).frame(ui::width(560)), env(ui::ColorScheme::light), 2);
    sheet.cell(ui::View(navigation(12)).frame(ui::width(560)), env(ui::ColorScheme::light), 2);
    EXPECT_TRUE(sheet.write("navigation-coach.png"));
}

TEST_F(LearningPictures, ThePracticeCoachWithItsTasksAndAGlidingHighlight) {
    sheet.cell(ui::View(practice(0, {})).frame(ui::width(460)), env(), 0);
    sheet.cell(ui::View(practice(1, {})).frame(ui::width(460)), env(), 0);
    sheet.cell(ui::View(practice(2, { PS::filePreviewed })).frame(ui::width(460)), env(), 1);
    sheet.cell(ui::View(practice(3, { PS::fileSelected, PS::filePreviewed, PS::fileRenamed })).frame(ui::width(460)), env(), 1);
    sheet.cell(ui::View(practice(3, { PS::fileRenamed })).frame(ui::width(300)), env(ui::ColorScheme::light), 2);

    // Holds the done signals outside the coach, so they can change after the coach is already on
    // the sheet; the other cells get a fixed set.
    struct Host : ObservableObject {
        Published<std::set<PS>> done { this, {} };
    };
    Host host;
    struct Live {
        IslandFeaturePracticeCoach coach;
        Host& host;
        ui::View body(const ui::Environment&) const {
            // body is const, so it works on a copy of the coach and puts the host's current
            // signals into it. Observing the host is what ties this view to later changes of the
            // set; without it the assignment further down would not reach the picture.
            auto c = coach;
            c.practice.done = host.done.get();
            return ui::View(c).observe(host);
        }
    };
    // The cell is kept by reference because its root is updated by hand below.
    auto& gliding = sheet.cell(ui::View(Live { practice(3, {}), host }).frame(ui::width(460)), env(), 2);
    // The coach has to settle with nothing done before the set changes. If the signal were already
    // there at the first update, the highlight would start in its final place and have nothing to
    // glide from.
    loop.runUntilIdle();
    gliding.root().update();
    host.done = { PS::fileSelected };
    loop.runUntilIdle();
    // Moves virtual time on by just 0.06 seconds, so the sheet is written with the highlight still
    // between its rows. A longer advance could let it arrive and lose what this cell is meant to
    // show.
    loop.advance(0.06);
    EXPECT_TRUE(sheet.write("practice-coach.png"));
}

TEST_F(LearningPictures, TheLibraryTheSpotlightAndTheNotchOutline) {
    const IslandLearningLibrary library { .title = "Learn your island", .subtitle = "Try a short lesson, or pick up where you need a hand.",
                                          .showsNavigation = true, .closeTitle = "Done", .showsClose = true,
                                          .practiced = { IslandLearningTopic::navigation, IslandLearningTopic::files },
                                          .onSelect = [](IslandLearningTopic) {}, .onClose = [] {} };
    sheet.cell(ui::View(library).frame(ui::width(420)), env(), 0);
    sheet.cell(ui::View(library).frame(ui::width(420)), env(ui::ColorScheme::light), 0);

    const ui::View page = ui::VStack(8, { ui::Text("Home page").font(ui::Font::system(15, ui::Weight::semibold)),
                                          ui::RoundedRectangle(10).fill(ui::Color(0.3, 0.5, 0.9)).frame(ui::size(160, 60)) })
                              .padding(12);
    sheet.cell(islandSpotlightBackdrop(page, false), env(), 1);
    sheet.cell(islandSpotlightBackdrop(page, true), env(), 1);
    // The layers share the top edge. The outline is given the same 185 × 32 as the dark notch
    // shape beneath it, so both sizes must change together or the line no longer follows the
    // shape.
    const ui::View notch = ui::ZStack(ui::Alignment::top, { ui::Color::black.frame(ui::size(260, 60)),
                                                            ui::UnevenRoundedRectangle(0, 10, 10, 0).fill(ui::Color(0.1, 0.1, 0.1)).frame(ui::size(185, 32)),
                                                            IslandNotchLearningOutline { { 185, 32 } } });
    sheet.cell(notch, env(), 1);
    // The highlight is overlaid before the padding, so it takes the 120 × 34 size of the rectangle
    // itself; the padding then leaves 6 points around it, making the cell 132 × 46.
    sheet.cell(ui::View(ui::RoundedRectangle(8).fill(ui::Color::gray(0.3)).frame(ui::size(120, 34))).overlay(lessonTargetHighlight(true, { 1, 2 })).padding(6),
               env(), 1);
    EXPECT_TRUE(sheet.write("library-spotlight-outline.png"));
}

}
}
