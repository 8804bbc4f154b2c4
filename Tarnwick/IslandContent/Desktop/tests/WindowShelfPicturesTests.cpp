// The window shelf's count badges, status messages and the detached dock surface drawn through the Qt canvas
// at two pixels a point, written to the build folder and checked against reference pictures.
#include <gtest/gtest.h>

#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfMessageView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Sheet = test::PictureSheet;

Environment shelfIsland(ColorScheme scheme, bool glass = true, double factor = 1) {
    return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(scheme).with<GlassEffectEnabledEnvironmentKey>(glass);
}

// A striped backdrop, so that what the surface lets through shows.
View behindSurface(View surface) {
    return ZStack({ HStack(0, { Rectangle().fill(Color(0.9, 0.3, 0.2)), Rectangle().fill(Color(0.2, 0.6, 0.9)), Rectangle().fill(Color(0.95, 0.85, 0.2)) }),
                    std::move(surface).padding(10) })
        .frame(ui::size(200, 96));
}

TEST(WindowShelfPictures, BadgesMessagesAndTheDockSurfaceInBothSchemes) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        const bool dark = scheme == ColorScheme::dark;
        Sheet sheet(loop, dark ? platform::Color { 0.1, 0.1, 0.12, 1 } : platform::Color { 0.82, 0.84, 0.88, 1 });
        // Exact and partial counts, a three-character label, and the cap.
        for (const auto& [count, partial] : std::vector<std::pair<int, bool>> { { 0, false }, { 7, false }, { 7, true }, { 42, true }, { 100, false } })
            sheet.cell(View(WindowShelfCountBadge { .count = count, .isPartial = partial, .minimumHitSize = 30 }), shelfIsland(scheme), 0);
        sheet.cell(View(WindowShelfCountBadge { .count = 7, .isPartial = true }), shelfIsland(scheme, true, 1.5), 0);

        // The surface from glass only to opaque, with and without the crown gradient, and with glass off.
        for (const double progress : { 0.35, 1.0 })
            for (const bool crown : { true, false })
                sheet.cell(behindSurface(DetachedIslandDockSurface { .outline = RoundedRectangle(21, CornerStyle::continuous),
                                                                     .renderedHeight = 76,
                                                                     .backgroundProgress = progress,
                                                                     .usesCrownGradient = crown,
                                                                     .falloffLength = 76 }),
                           shelfIsland(scheme), progress < 1 ? 1 : 2);
        sheet.cell(behindSurface(DetachedIslandDockSurface { .outline = RoundedRectangle(21, CornerStyle::continuous),
                                                             .renderedHeight = 76,
                                                             .backgroundProgress = 0.35,
                                                             .falloffLength = 76 }),
                   shelfIsland(scheme, false), 1);

        // A message alone, and the unreadable-apps message as its button.
        auto plain = std::make_shared<WindowShelfService>();
        plain->message = std::optional<std::string>("Couldn’t bring the window forward.");
        sheet.cell(View(WindowShelfMessageView { .service = plain }), shelfIsland(scheme), 3);
        auto unreadable = std::make_shared<WindowShelfService>();
        unreadable->unreadableBundleIdentifiers = std::set<std::string> { "org.example.editor" };
        unreadable->message = std::optional<std::string>("Some apps couldn’t be read.");
        sheet.cell(View(WindowShelfMessageView { .service = unreadable }), shelfIsland(scheme), 3);
        EXPECT_TRUE(sheet.write(dark ? "window-shelf-parts-dark.png" : "window-shelf-parts-light.png"));
    }
}

}
}
