// The audio route picker drawn through the Desktop canvas at two pixels a point: alone in its glyph states,
// and hidden over an output label the way the volume panel places it. The PNGs land in the build folder.
#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Image.hpp"
#include "UI/Stacks.hpp"
#include "UI/Text.hpp"

namespace tarnwick {
namespace {

class RoutePickerDrawing : public ::testing::Test {
protected:
    // Text shaping and painting go through Qt, so the application object has to exist before a
    // test body draws.
    RoutePickerDrawing() { platform::desktop::QtTextShaper::ensureApplication(); }
    // The ink of one colour channel over the whole picture, to tell states apart.
    static double ink(const platform::Bitmap& b, int channel) {
        // Channels 0, 1 and 2 are red, green and blue; every other number reads alpha. The result
        // is a sum over pixels, so it grows with the picture's size and is only comparable between
        // pictures of equal size.
        double sum = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const auto p = b.pixel(x, y);
                sum += channel == 0 ? p.red : channel == 1 ? p.green : channel == 2 ? p.blue : p.alpha;
            }
        return sum;
    }
    // Must stay above the simulated machine, which is built on it: members are constructed in this
    // order and destroyed in reverse.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::desktop::QtTextShaper shaper;
};

TEST_F(RoutePickerDrawing, AloneInItsFourStatesAndHidden) {
    // The accent has no red and full blue, so an opaque accent pixel adds 1 to blue minus red
    // while a white one adds 0. The checks at the end depend on that gap.
    sim.appearance.setAccentColor({ 0, 0.478, 1, 1 });
    // Runs the work queued so far, so the new accent has settled before the first picker is built.
    loop.runUntilIdle();
    const ui::Color white = ui::Color::gray(1);
    // Normal and pressed share the button colour; active and active pressed the accent.
    const struct {
        const char* name;
        bool hides, active;
    } states[] = { { "normal", false, false }, { "pressed", false, false }, { "active", false, true },
                   { "active-pressed", false, true }, { "hidden", true, true } };
    // Five cells of 28 points make a sheet 140 by 28 points, or 280 by 56 pixels at scale 2. The
    // dark ground is there to make the white glyph visible in the PNG.
    platform::desktop::QPainterCanvas sheet({ 28.0 * std::size(states), 28 }, 2, { 0.1, 0.1, 0.1, 1 });
    std::vector<double> blue;
    std::vector<double> alpha;
    for (std::size_t i = 0; i < std::size(states); ++i) {
        SystemAudioRoutePicker picker { states[i].hides, white, ui::State<bool>(states[i].active) };
        ui::testing::LaidOutView view(ui::View(picker).frame(ui::size(28, 28)), ui::ProposedSize(28.0, 28.0), {}, &shaper, &loop.main());
        // Measured on a canvas of its own without a ground colour, so the alpha sum counts the
        // picker's ink alone. The sheet's opaque ground would hide that.
        platform::desktop::QPainterCanvas cell({ 28, 28 }, 2);
        view.draw(cell);
        blue.push_back(ink(cell.bitmap(), 2) - ink(cell.bitmap(), 0));
        alpha.push_back(ink(cell.bitmap(), 3));
        // The shift is undone after each cell, so offsets do not add up: cell 2 starts at 56
        // points, not at 0 + 28 + 56.
        sheet.save();
        sheet.translate(28.0 * double(i), 0);
        view.draw(sheet);
        sheet.restore();
    }
    ASSERT_TRUE(sheet.writePng(test::buildFolder() / "route-picker-states.png"));
    EXPECT_GT(alpha[0], 0) << "the glyph is drawn";
    // The tolerance and the accent's threshold scale with the glyph's own alpha, so a change in
    // the glyph's size does not upset them. The indices follow the states table: 0 is normal, 2
    // active, 4 hidden, and reordering the rows breaks these checks.
    EXPECT_NEAR(blue[0], 0, alpha[0] * 0.01) << "white: no more blue than red";
    EXPECT_GT(blue[2], alpha[2] * 0.3) << "the accent is blue";
    EXPECT_EQ(alpha[4], 0) << "hidden draws nothing";
}

TEST_F(RoutePickerDrawing, HiddenOverTheVolumePanelsOutputLabel) {
    ui::View label = ui::HStack({ ui::Image::system("hifispeaker.fill").font(ui::Font::system(13)),
                                  ui::Text("MacBook Pro Speakers").font(ui::Font::system(13, ui::Weight::medium)).lineLimit(1),
                                  ui::Image::system("chevron.down").font(ui::Font::system(10, ui::Weight::semibold)) })
                         .foregroundStyle(ui::Color::gray(1, 0.85))
                         .padding(ui::Edge::horizontal, 10)
                         .frame(ui::maxWidth(210).height(28));
    // The picker is an overlay, so the label decides the size and the picker is laid over it.
    ui::View placed = label.overlay(ui::View(SystemAudioRoutePicker { true, ui::Color::gray(1) })).background(ui::Color::gray(0.12));
    ui::testing::LaidOutView view(placed, ui::ProposedSize(240.0, 28.0), {}, &shaper, &loop.main());
    // The proposal is 240 points wide, more than the label's maximum of 210, so this shows that
    // the cap holds.
    EXPECT_LE(view.size().width, 210);
    platform::desktop::QPainterCanvas canvas(view.size(), 2, { 0, 0, 0, 1 });
    view.draw(canvas);
    ASSERT_TRUE(canvas.writePng(test::buildFolder() / "route-picker-over-label.png"));
    // Both points lie 5 points in from an edge, inside the label's 10 points of padding and so
    // beside its text and images. A picker only as wide as its glyph would miss them.
    EXPECT_TRUE(view.hitTest({ 5, 14 })) << "the hidden picker takes clicks over the whole label";
    EXPECT_TRUE(view.hitTest({ view.size().width - 5, 14 }));
}

}
}
