// The presentation's views drawn through the Qt canvas at layout factors 1 and 1.25 on a two-pixel display,
// written to the build folder and checked against reference pictures.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"
#include "Tarnwick/Presentation/BackgroundBlendControl.hpp"
#include "Tarnwick/Island/IslandDockGlassBackdrop.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Presentation/IslandScaleControl.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;
using testing::LaidOutView;

// Each factor becomes one row of a sheet, so the two sizes of a cell stand one above the other.
constexpr double factors[] = { 1, 1.25 };

// Views read the factor from this environment, while sizes written in the tests are multiplied by
// it by hand. A cell needs both, or its frame and its content would scale differently.
Environment island(double factor) { return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(ColorScheme::dark); }

// Diagonal-free stripes and a caption, busy enough to show what glass lets through.
View pattern(Size size) {
    Views stripes;
    const Color colors[] = { Color(0.95, 0.3, 0.25), Color(0.98, 0.85, 0.3), Color(0.25, 0.7, 0.95), Color(0.95, 0.95, 0.95) };
    // Adds stripes until one would start at or past the right edge, so the last may stick out: a
    // width of 160 takes nine stripes, 162 in all, and the clipping below cuts the extra 2.
    for (int i = 0; i * 18 < size.width; ++i) stripes.push_back(colors[i % 4].frame(ui::size(18, size.height)));
    return ZStack({ HStack(0, stripes), Text("Behind the island").font(Font::system(15, Weight::bold)).foregroundStyle(Color::black) })
        .frame(ui::size(size.width, size.height))
        .clipped();
}

using Sheet = test::PictureSheet;

// Only the buttons are disabled, not the title, while focus is set on the whole row through the
// environment and reaches all that is in it.
View headerRow(bool disabled, bool focused) {
    return HStack(0, {
        IslandHeaderLane { 150, Alignment::leading, 10, HStack(4, {
                                                             IslandHeaderNavigationButton { "chevron.left", "Back", [] {} }.disabled(disabled),
                                                             IslandHeaderTitle { "Appearance and more" },
                                                         }) },
        IslandHeaderLane { 90, Alignment::trailing, 10, HStack(2, {
                                                            IslandHeaderNavigationButton { "pencil", "Edit", [] {} }.disabled(disabled),
                                                            IslandHeaderNavigationButton { "xmark", "Close", [] {} }.disabled(disabled),
                                                        }) },
    })
        .environment<IsFocusedKey>(focused)
        .background(Color::black);
}

TEST(PresentationPictures, HeaderLanesInEveryButtonState) {
    VirtualRunLoop loop;
    Sheet sheet(loop);
    int row = 0;
    for (const double f : factors) {
        sheet.cell(headerRow(false, false), island(f), row);
        // The point lies on the back button at the start of the left lane, where 10 is the lane's
        // own inset. It scales with the layout: (23, 17) at factor 1 and (28.75, 21.25) at 1.25.
        // Unscaled, it would drift towards the button's edge in the larger row.
        sheet.cell(headerRow(false, false), island(f), row).move({ (10 + 13) * f, 17 * f });  // hovered
        auto& pressed = sheet.cell(headerRow(false, false), island(f), row);
        // No release follows, so the button is still held down when the sheet is written.
        pressed.down({ (10 + 13) * f, 17 * f });
        sheet.cell(headerRow(false, true), island(f), row);  // focused
        // The pointer rests on the same spot as in the hovered cell, so the two differ only in the
        // button being disabled.
        sheet.cell(headerRow(true, false), island(f), row).move({ (10 + 13) * f, 17 * f });  // disabled, hovered
        ++row;
    }
    EXPECT_TRUE(sheet.write("presentation-header-lanes.png"));
}

TEST(PresentationPictures, BlendAndScaleControls) {
    VirtualRunLoop loop;
    Sheet sheet(loop);
    int row = 0;
    for (const double f : factors) {
        // The bindings are constant, so the slider shows exactly these values: one at the glass
        // end, one between and one close to solid. The captions stay the same in all three.
        for (const double v : { 0.0, 0.4, 0.95 })
            sheet.cell(View(BackgroundBlendControl { Binding<double>::constant(v), Color(0.4, 0.74, 1) }).frame(ui::width(260 * f)).padding(8 * f),
                       island(f), row);
        sheet.cell(View(IslandScaleControl { Binding<double>::constant(1.05), Binding<std::optional<double>>::constant(std::nullopt),
                                             Color(0.4, 0.98, 0.68) })
                       .frame(ui::width(280 * f))
                       .padding(8 * f),
                   island(f), row);
        ++row;
    }
    EXPECT_TRUE(sheet.write("presentation-blend-and-scale.png"));
}

TEST(PresentationPictures, GlassPlatesWithGlassOnAndOff) {
    VirtualRunLoop loop;
    Sheet sheet(loop);
    int row = 0;
    for (const double f : factors) {
        // Makes four cells to a row: glass on in regular and clear style, then glass off in the
        // same two. The pattern behind shows how much each plate lets through, and the caption
        // lies on top so it is drawn over the plate.
        for (const bool glass : { true, false })
            for (const auto style : { GlassStyle::regular, GlassStyle::clear })
                sheet.cell(ZStack({ pattern({ 160 * f, 70 * f }),
                                    SteadyGlass { .cornerRadius = 12, .style = style, .isInteractive = true }.frame(ui::size(120 * f, 40 * f)),
                                    Text(glass ? "glass on" : "glass off").font(Font::system(12 * f, Weight::medium)).foregroundStyle(Color::white) })
                               .environment<GlassEffectEnabledEnvironmentKey>(glass),
                           island(f), row);
        ++row;
    }
    EXPECT_TRUE(sheet.write("presentation-glass-plates.png"));
}

TEST(PresentationPictures, DockGlassBackdropWithAndWithoutShoulders) {
    VirtualRunLoop loop;
    Sheet sheet(loop);
    int row = 0;
    for (const double f : factors) {
        // The inset is what makes the shoulders, so 12 draws them and 0 leaves them out. At factor
        // 1 the 260 by 80 backdrop sits 40 below the top of a 420 by 150 pattern, which leaves 80
        // of pattern on either side and 30 beneath.
        for (const double inset : { 12.0, 0.0 })
            sheet.cell(ZStack(Alignment::top, {
                           pattern({ 420 * f, 150 * f }),
                           IslandDockGlassBackdrop { 24 * f, inset * f, 14 * f, 1, Color::black.opacity(0.12) }
                               .frame(ui::size(260 * f, 80 * f))
                               .padding(Edge::top, 40 * f),
                       }),
                       island(f), row);
        ++row;
    }
    EXPECT_TRUE(sheet.write("presentation-dock-glass.png"));
}

TEST(PresentationPictures, AdaptiveOpacitySurfaceAtTwoOpacities) {
    VirtualRunLoop loop;
    // The samplers are given no target; the busy one's progress is written directly, so the
    // picture does not depend on a screen capture. They are declared before the sheet and so are
    // destroyed after it, which matters because the surfaces in its cells hold references to them.
    AdaptiveIslandOpacity calm, busy;
    busy.progress = 0.9;
    Sheet sheet(loop);
    int row = 0;
    for (const double f : factors) {
        // With adaptation on, the higher of baseline and progress counts: for the busy sampler
        // that is max(0.45, 0.9) = 0.9, while the calm one stays at the baseline of 0.45.
        for (AdaptiveIslandOpacity* sampler : { &calm, &busy })
            sheet.cell(ZStack({ pattern({ 220 * f, 90 * f }),
                                AdaptiveIslandOpacitySurface { *sampler, 0.45, true, [f](double o) {
                                                                  // The factor is captured by value because the
                                                                  // surface keeps this function and may call it after
                                                                  // the loop has moved on to the next factor.
                                                                  return View(RoundedRectangle(20 * f, CornerStyle::continuous)
                                                                                  .fill(ShapeStyle(Color::black.opacity(o)))
                                                                                  .frame(ui::size(180 * f, 60 * f)));
                                                              } } }),
                       island(f), row);
        ++row;
    }
    // Written only after both rows are filled, so one reference picture covers both factors.
    EXPECT_TRUE(sheet.write("presentation-adaptive-opacity.png"));
}

}
}
