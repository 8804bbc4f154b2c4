// The practice's window pictures (Notes with each selection, Mail with 0, 1 and one outside its messages, and
// the calendar), every feature hero at factors 1 and 1.25, and every topic's intro with its try button, drawn
// through the Qt canvas on a two-pixel display and checked against references.
#include <string>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Learning/IslandFeatureHero.hpp"
#include "Tarnwick/Learning/IslandFeatureIntro.hpp"
#include "Tarnwick/Learning/IslandPracticeWindowArt.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Topic = IslandLearningTopic;
using Art = IslandPracticeWindowArt::Window;

// Fixes everything the pictures depend on besides factor and scheme: the locale is pinned so texts
// don't follow the machine's language, and the 2 beside the factor matches the two-pixel display.
ui::Environment featureIntroPictureEnvironment(double factor, ui::ColorScheme scheme) {
    return ui::Environment {}
        .with<IslandLayoutScaleKey>({ factor, 2 })
        .with<ui::ColorSchemeKey>(scheme)
        .with<ui::LocaleKey>("en_US")
        .with<SetupThemedKey>(true);
}

TEST(FeatureIntroPictures, ThePracticeWindows) {
    // The loop comes first because the simulated machine and the sheet are built on it; locals are
    // destroyed in reverse order, so it outlives both.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::PictureSheet sheet(loop, { 0.3, 0.32, 0.36, 1 });
    const auto env = featureIntroPictureEnvironment(1, ui::ColorScheme::light);
    const Art rows[][3] = {
        { Art::notes(0), Art::notes(1), Art::notes(2) },
        { Art::notes(3), Art::notes(4), Art::notes(5) },
        { Art::mail(0), Art::mail(1), Art::mail(7) },
    };
    for (int r = 0; r < 3; ++r)
        for (const Art& art : rows[r]) sheet.cell(IslandPracticeWindowArt::image(art).frame(ui::size(416, 320)), env, r);
    // The calendar is drawn at one and a half times the size of the other windows (416 × 1.5 =
    // 624, 320 × 1.5 = 480), so it gets a row to itself.
    sheet.cell(IslandPracticeWindowArt::image(Art::calendar()).frame(ui::size(624, 480)), env, 3);
    EXPECT_TRUE(sheet.write("practice-windows.png"));
}

TEST(FeatureIntroPictures, TheFeatureHeroesAtTwoFactors) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    for (const double f : { 1.0, 1.25 }) {
        // A new sheet for each factor keeps the two sizes in separate pictures; one sheet declared
        // outside the loop would collect the cells of both.
        test::PictureSheet sheet(loop, { 0.08, 0.08, 0.1, 1 });
        const auto env = featureIntroPictureEnvironment(f, ui::ColorScheme::dark);
        const Topic rows[][3] = { { Topic::widgets, Topic::notifications, Topic::files }, { Topic::passwords, Topic::apps, Topic::lockScreen } };
        for (int r = 0; r < 2; ++r)
            for (const Topic topic : rows[r]) sheet.cell(IslandFeatureHero { topic }, env, r);
        // Comparing a double exactly is sound here, since f is copied from the literals 1.0 and
        // 1.25. A third factor in the list would need its own name, or it would overwrite the
        // 1.25x picture.
        EXPECT_TRUE(sheet.write(f == 1 ? "feature-heroes-1x.png" : "feature-heroes-1.25x.png"));
    }
}

TEST(FeatureIntroPictures, EveryIntroWithItsTryButton) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::PictureSheet sheet(loop, { 0.95, 0.95, 0.96, 1 });
    const auto env = featureIntroPictureEnvironment(1, ui::ColorScheme::light);
    // The last lockScreen is only filler, because both rows of the array must have four entries.
    // The inner loop stops at three in the second row, so seven intros are drawn and lockScreen
    // appears once.
    const Topic rows[][4] = { { Topic::navigation, Topic::widgets, Topic::notifications, Topic::files },
                              { Topic::passwords, Topic::apps, Topic::lockScreen, Topic::lockScreen } };
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < (r == 0 ? 4 : 3); ++i) {
            // The index counts on across the rows, so widgets (1), files (3) and apps (4 + 1 = 5)
            // get the practised button, and the other four the unpractised one. Reordering the
            // topics changes which state each is drawn in.
            const Topic topic = rows[r][i];
            // Every other intro shows the try button in its practised state.
            const bool practiced = (r * 4 + i) % 2 == 1;
            // The callbacks are empty because the test only draws the intro. Padding is applied
            // after the 600-point frame, so it adds to the width: 600 + 2 × 16 = 632.
            sheet.cell(ui::View(IslandFeatureIntro { .topic = topic,
                                                     .edgeName = "right",
                                                     .sendSample = [](IslandViewModel::CommunicationPreviewKind) {},
                                                     .accessory = IslandLessonTryButton { .isPracticed = practiced,
                                                                                          .title = "Try it",
                                                                                          .againTitle = "Try again",
                                                                                          .action = [] {} } })
                           .frame(ui::width(600))
                           .padding(16),
                       env, r);
        }
    EXPECT_TRUE(sheet.write("feature-intros.png"));
}

}
}
