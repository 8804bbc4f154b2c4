// The header readouts, the battery glyph and the header editor drawn through the Qt canvas at two pixels a
// point and island scales 1 and 1.25, written to the build folder and checked against reference pictures.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;
using S = EarSlot;

// The tests share one path: set the model, have draw() turn a view into a bitmap with its size in
// points, collect these pairs as rows, and let write() stack them into one sheet that is compared
// with a reference.
class CrownPictures : public test::IslandContentFixture {
protected:
    CrownPictures() { QtTextShaper::ensureApplication(); }
    QtTextShaper shaper;

    // The 2 beside the factor is the same scale that the canvases in this class are made with; the
    // two should change together.
    ui::Environment env(double factor, ui::ColorScheme scheme = ui::ColorScheme::dark) const {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ColorSchemeKey>(scheme);
    }
    // Draws `content` at its own size on `background`; returns the picture.
    ui::Bitmap draw(ui::View content, const ui::Environment& e, platform::Color background, Size* size = nullptr) {
        // The empty proposal leaves both dimensions open, which is what lets the content take its
        // own size.
        ui::testing::LaidOutView laid(content, ui::ProposedSize {}, e, &shaper, &loop.main());
        // Work queued by the first layout runs before the update, so the picture shows the settled
        // view and not its first pass.
        loop.runUntilIdle();
        laid.root().update();
        QPainterCanvas canvas(laid.size(), 2, background);
        laid.draw(canvas);
        // The size is in points while the bitmap has two pixels to a point: a view of 100 by 40
        // comes back as 200 by 80 pixels. Callers need both to place the picture again.
        if (size) *size = laid.size();
        return canvas.snapshot();
    }
    // Rows of pictures one below the other on a slate plate.
    ::testing::AssertionResult write(const std::vector<std::pair<ui::Bitmap, Size>>& rows, const std::string& file) {
        constexpr double gap = 10;
        // The height starts with the gap above the first row, and each row then adds its own
        // height and the gap below it. Rows 56 and 40 high give 10 + 66 + 50 = 126, drawn at y 10
        // and 76; the width is the widest row plus 20.
        Size total { 0, gap };
        for (const auto& [image, size] : rows) total = { std::max(total.width, size.width + 2 * gap), total.height + size.height + gap };
        QPainterCanvas canvas(total, 2, { 0.55, 0.6, 0.68, 1 });
        double y = gap;
        for (const auto& [image, size] : rows) {
            // The target is given in points on a canvas that also has two pixels to a point, so
            // the bitmap is put back at its original pixel size.
            canvas.drawImage(image, { gap, y, size.width, size.height }, platform::Interpolation::high);
            y += size.height + gap;
        }
        return test::matchesReference(canvas, file);
    }
    // Gives the services and the model fixed readings so that the readouts have something to show.
    // Nothing here undoes it, so whatever needs the unscripted state has to be drawn first.
    void scriptServices() {
        model->systemStats->cpuUsage = 0.72;
        model->systemStats->gpuUsage = 0.31;
        model->systemStats->memoryTotal = 16;
        model->systemStats->memoryUsed = 9;
        model->systemStats->networkDownBytesPerSec = 2'400'000;
        model->wifi->isPoweredOn = true;
        model->wifi->hasLink = true;
        model->wifi->publishedRSSI = -55;
        model->bluetooth->pairedDeviceCount = 2;
        model->bluetooth->connectedDeviceCount = 1;
        model->bluetooth->primaryDeviceName = std::string("Desk Speaker");
        WeatherGlanceService::Reading reading;
        reading.temperatureC = 18;
        reading.city = "Lyon";
        model->weather->unit = WeatherGlanceService::Unit::celsius;
        model->weather->reading = reading;
        model->volume = 0.64f;
        // The snapshot is copied, changed and assigned back whole, so the model receives the
        // percentage and the presence in one assignment.
        BatterySnapshot b = model->battery.get();
        b.percentage = 64;
        b.isPresent = true;
        model->battery = b;
        model->startTimer(5);
        AppNotificationState note;
        note.deliveredAt = Date::now();
        model->notificationHistory = std::vector<AppNotificationState>(4, note);
    }
};

// Draws 24 rows: two service states, two scales, two styles and three modes, with a cell for every
// slot in the RawCases table. A slot added to that table widens the rows and so changes the
// reference.
TEST_F(CrownPictures, EveryReadoutInBothStylesAndTheThreeModes) {
    // A fixed locale keeps the wording of dates and times independent of the machine that runs the
    // test.
    model->clockLocale = std::string("en_US");
    std::vector<std::pair<ui::Bitmap, Size>> rows;
    // The unscripted pass has to come first, because the readings set by the second pass stay in
    // the model.
    for (const bool scripted : { false, true }) {
        if (scripted) scriptServices();
        for (const double factor : { 1.0, 1.25 })
            for (const auto style : { EarSlotStyle::featured, EarSlotStyle::compact })
                for (const auto mode : { CrownReadoutMode::text, CrownReadoutMode::automatic, CrownReadoutMode::icons }) {
                    ui::Views cells;
                    // The minimum size and the faint background keep the place of a slot visible
                    // even when its readout draws little or nothing.
                    for (const auto& [slot, raw] : RawCases<EarSlot>::values)
                        cells.push_back(ui::View(EarSlotView { .model = model, .slot = slot, .style = style, .readoutModeOverride = mode })
                                            .frame(ui::minWidth(24 * factor).minHeight(40 * factor))
                                            .background(ui::Color::white.opacity(0.06)));
                    Size size;
                    auto image = draw(ui::HStack(6 * factor, std::move(cells)).padding(8).background(ui::Color::black), env(factor),
                                      { 0, 0, 0, 1 }, &size);
                    rows.push_back({ std::move(image), size });
                }
    }
    EXPECT_TRUE(write(rows, "crown-readouts.png"));
}

// The sheet has eight rows, from two schemes, two scales and two placements, with 18 glyphs in
// each. Pixel counts then check the halo in numbers, apart from the reference picture.
TEST_F(CrownPictures, TheBatteryGlyphAndItsTransparentHalo) {
    std::vector<std::pair<ui::Bitmap, Size>> rows;
    // An opaque colour that can be recognised later: times 255 it is 51, 114.75 and 216.75, which
    // round to the 51, 115 and 217 looked for in the pixels below.
    const platform::Color probe { 0.2, 0.45, 0.85, 1 };
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light })
        for (const double factor : { 1.0, 1.25 })
            for (const auto placement : { IslandBatteryPercentagePlacement::inside, IslandBatteryPercentagePlacement::beside }) {
                ui::Views cells;
                // The three pairs are unplugged, plugged in without charging, and charging. The
                // percentages include neighbours such as 20 and 21 or 99 and 100, and 120 goes
                // beyond a full charge.
                for (const auto& [charging, plugged] : { std::pair { false, false }, { false, true }, { true, true } })
                    for (const int percent : { 0, 20, 21, 99, 100, 120 })
                        cells.push_back(BatteryGlyphView { percent, charging, plugged, 22, placement });
                Size size;
                auto image = draw(ui::HStack(14, std::move(cells)).padding(8).colorScheme(scheme), env(factor, scheme), probe, &size);
                rows.push_back({ std::move(image), size });
            }
    EXPECT_TRUE(write(rows, "crown-battery.png"));

    // The halo erases the full body under it to the backdrop, and nothing beyond the glyph: counted in the
    // body away from its rounded corners (beside: 1.65 h by 0.84 h, then 0.08 h and the 0.1 h nub).
    const auto probes = [&](const BatteryGlyphView& glyph, int& outside) {
        // These must match the glyph height passed in by the calls below and the padding given to
        // draw(), as the body's position is worked out from them.
        const double h = 22, pad = 10;
        Size size;
        const auto image = draw(ui::View(glyph).padding(pad), env(1), probe, &size);
        const double right = size.width - pad - 0.18 * h;
        // Insets the body by 0.3 of its height at either end, about 5.5 points, and keeps the
        // middle 13.2 of its 18.48 points of height. The rounded corners, where the backdrop shows
        // anyway, stay out of the count.
        const Rect body(right - 1.65 * h + 0.3 * 0.84 * h, size.height / 2 - 0.3 * h, 1.65 * h - 0.6 * 0.84 * h, 0.6 * h);
        int inside = 0;
        outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const std::uint8_t* p = image.pixels() + 4 * (y * image.width() + x);
                // A difference of 1 per channel is allowed for rounding.
                const bool isProbe = std::abs(p[0] - 51) <= 1 && std::abs(p[1] - 115) <= 1 && std::abs(p[2] - 217) <= 1;
                // Takes the centre of the pixel in points: pixel 0 lies at 0.25 and pixel 1 at
                // 0.75. Pixels that fall neither in the body nor clear of the glyph are not
                // counted at all.
                const Point at { (x + 0.5) / 2, (y + 0.5) / 2 };
                if (body.contains(at)) inside += isProbe;
                // Two points clear of the laid-out glyph, which the bolt's drawing may pass by a hair.
                else if (at.x < pad - 2 || at.y < pad - 2 || at.x > size.width - pad + 2 || at.y > size.height - pad + 2)
                    outside += !isProbe;
            }
        return inside;
    };
    int outside = 0;
    // A full, unplugged battery covers its body, so no backdrop may show through. The outside
    // count is filled in by the call, which is why it is checked in a statement of its own
    // afterwards.
    EXPECT_EQ(probes({ 100, false, false, 22, IslandBatteryPercentagePlacement::beside }, outside), 0);
    EXPECT_EQ(outside, 0);
    // With four pixels to a square point, 40 pixels are 10 square points of backdrop showing
    // through the body.
    EXPECT_GT(probes({ 100, false, true, 22, IslandBatteryPercentagePlacement::beside }, outside), 40)
        << "the halo is transparent inside the glyph";
    EXPECT_EQ(outside, 0) << "nothing around the glyph changed";
}

TEST_F(CrownPictures, TheOpenIslandWithTheHeaderEditorAndADrag) {
    model->clockLocale = std::string("en_US");
    model->crownLayout = CrownLayout { { S::time, S::battery, S::cpu }, {} };
    for (const double scale : { 1.0, 1.25 }) {
        NotchGeometry base = notchedGeometry();
        base.expandedScale = scale;
        presentation->geometry = base;
        presentation->openCrownEditorLane(EarPosition::left);
        loop.runUntilIdle();
        // Worked out after the editor has been opened, since the size is computed from the
        // presentation in its current state.
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        const Size panel { island.width * f + 80, island.height * f + 40 };
        ui::testing::LaidOutView laid(ui::View(view), ui::ProposedSize { panel.width, panel.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        laid.root().update();
        // Half a second passes on the loop's clock before the picture, so that it is not taken at
        // the very start of the opening.
        loop.advance(0.5);
        laid.root().update();
        const auto shoot = [&](const std::string& file) {
            QPainterCanvas canvas(panel, 2, { 0.16, 0.17, 0.2, 1 });
            laid.draw(canvas);
            EXPECT_TRUE(test::matchesReference(canvas, file));
        };
        const std::string suffix = scale == 1 ? "" : "-1.25";
        shoot("crown-editor" + suffix + ".png");

        // Mid-drag: the cpu chip over the empty right lane.
        const auto& drag = view.crownEarDragState.get();
        const auto& g = drag->geometry;
        // Stops the test here if the cpu chip or the right lane has not been measured, because the
        // lookups with at() below would throw.
        ASSERT_TRUE(g.chips.count(S::cpu) && g.lanes.count(EarPosition::right));
        const Rect chip = g.chips.at(S::cpu).frame;
        const Rect right = g.lanes.at(EarPosition::right);
        // Finds the lane by its accessibility label, which holds the count, so the lookup depends
        // on the three slots set in the layout.
        const Point origin = laid.frameOf(ui::testing::label("Left Lane, 3 of 3 modules")).origin;
        const Rect leftLane = g.lanes.at(EarPosition::left);
        // Chip and lane frames are unscaled and in a space of their own, so a point is taken
        // relative to the left lane and then scaled. At 1.25, a point 40 to the right of that
        // lane's edge lands 50 to the right of its origin on the panel.
        const auto toRoot = [&](Point p) { return Point { origin.x + (p.x - leftLane.minX()) * f, origin.y + (p.y - leftLane.minY()) * f }; };
        laid.down(toRoot({ chip.midX(), chip.midY() }));
        // The pointer moves in two steps, 10 units away from the chip's centre and then into the
        // right lane, 20 units in from its edge.
        laid.drag(toRoot({ chip.midX() + 10, chip.midY() }));
        laid.drag(toRoot({ right.minX() + 20, right.midY() }));
        loop.runUntilIdle();
        laid.root().update();
        shoot("crown-editor-drag" + suffix + ".png");
        laid.up(toRoot({ right.minX() + 20, right.midY() }));
        loop.runUntilIdle();
        // The drop may have changed the layout, and the next scale needs cpu back on a left lane
        // of three, both for the label lookup and for the same starting picture.
        model->crownLayout = CrownLayout { { S::time, S::battery, S::cpu }, {} };
    }
}

}
}
