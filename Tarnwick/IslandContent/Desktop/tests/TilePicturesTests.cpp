// Tile faces, quick-action tiles, the app tile's badges, the volume slider and the combined menu's divider
// drawn through the Qt canvas at two pixels a point, written to the build folder and checked against reference pictures.
#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"
#include "Tarnwick/IslandContent/QuickActionTileButton.hpp"
#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/IslandContent/VolumeSliderView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Sheet = test::PictureSheet;

// Each test fills a PictureSheet cell by cell, giving every view its environment and a row number,
// and ends with a write whose result is the only thing asserted. Pointer events go to the cell
// that sheet.cell returns, after the view is added and before the sheet is written. The run loop
// is declared ahead of the sheets that use it, so it outlives them. The helper here supplies the
// scale and color scheme for every cell, and callers leave the factor at 1.
Environment island(ColorScheme scheme, double factor = 1) {
    return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(scheme);
}
// Every call takes a fresh random id, so two cells showing the same look still hold distinct
// tiles. Callers here vary only the appearance; label, symbol and tint stay at their defaults, so
// differences between rows come from the look and the layout.
Tile tile(TileAppearance appearance, std::string label = "Mute", std::string symbol = "speaker.slash.fill", std::string tint = "#FF9F0A") {
    Tile t;
    t.id = Uuid::random();
    t.label = std::move(label);
    t.systemImage = std::move(symbol);
    t.tintHex = std::move(tint);
    t.action = TileAction::of(TileAction::Kind::toggleMute);
    t.appearance = appearance;
    return t;
}

// Each scheme gets its own sheet of nine rows: two layouts times four looks make rows 0 to 7 with
// seven cells each, and row 8 takes the three button cells.
TEST(TilePictures, FacesInEveryAppearanceLayoutSchemeAndStatus) {
    VirtualRunLoop loop;
    for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        Sheet sheet(loop, scheme == ColorScheme::dark ? platform::Color { 0, 0, 0, 1 } : platform::Color { 0.95, 0.96, 0.98, 1 });
        // The four looks turn on all three flags, the first alone, the second alone, and the first
        // with the third.
        const TileAppearance looks[] = { { true, true, true }, { true, false, false }, { false, true, false }, { true, false, true } };
        // Progress is sampled at both ends and the middle; the last entry repeats 0.5 with only
        // the flag changed, so its cell can be compared with the one two places before it.
        const TileStatus statuses[] = { TileStatus::idle(), TileStatus::active(), TileStatus::progress(0, false), TileStatus::progress(0.5, false),
                                        TileStatus::progress(1, false), TileStatus::progress(0.5, true) };
        // Declared outside both loops so that it keeps counting across layouts: rows 0 to 3, then
        // 4 to 7, leaving 8 for the cells after the loops.
        int row = 0;
        for (bool oneRow : { false, true }) {
            for (const auto& look : looks) {
                for (const auto& status : statuses)
                    sheet.cell(View(TileButtonFace { .tile = tile(look), .status = status, .isOneRowLayout = oneRow }).frame(ui::width(96)), island(scheme), row);
                // The face takes hover as a plain field, so this cell needs no pointer, unlike the
                // full button further down, which is hovered by a real move.
                sheet.cell(View(TileButtonFace { .tile = tile(look), .status = TileStatus::active(), .isHovered = true, .isOneRowLayout = oneRow })
                               .frame(ui::width(96)),
                           island(scheme), row);
                ++row;
            }
        }
        // A tile button under the pointer, grown.
        sheet.cell(View(TileButton { .tile = tile(looks[0]), .status = TileStatus::active() }).frame(ui::width(96)), island(scheme), row).move({ 48, 44 });
        // The badge is a closure that builds its view on request, shifted by (4, -4) from where
        // the button places it. This button and the next get no pointer, so they show the badge on
        // a resting tile.
        sheet.cell(View(TileButton { .tile = tile(looks[0]), .status = TileStatus::active(),
                                     .badge = [] { return View(WindowShelfCountBadge { .count = 2, .minimumHitSize = 36 }).offset(4, -4); } })
                       .frame(ui::width(96)),
                   island(scheme), row);
        // The same tile again with a partial count, to set beside the plain count of 2.
        sheet.cell(View(TileButton { .tile = tile(looks[0]), .status = TileStatus::active(),
                                     .badge = [] { return View(WindowShelfCountBadge { .count = 3, .isPartial = true, .minimumHitSize = 36 }).offset(4, -4); } })
                       .frame(ui::width(96)),
                   island(scheme), row);
        EXPECT_TRUE(sheet.write(scheme == ColorScheme::dark ? "tile-faces-dark.png" : "tile-faces-light.png"));
    }
}

// One dark sheet holds everything: row 0 regular tiles, row 1 compact tiles, row 2 sliders, row 3
// dividers.
TEST(TilePictures, QuickActionTilesSliderAndDivider) {
    VirtualRunLoop loop;
    Sheet sheet(loop, { 0, 0, 0, 1 });
    // Both items carry empty actions, since no cell here performs one.
    const QuickActionItem quit { "quit", "Quit", "xmark.circle.fill", Color(1.0, 0.3, 0.3), [] {} };
    const QuickActionItem open { "open", "Open", "arrow.up.forward.app", Color(0.2, 0.6, 1.0), [] {} };
    for (bool compact : { false, true }) {
        const int row = compact ? 1 : 0;
        const double w = compact ? 80 : 104;
        sheet.cell(View(QuickActionTileButton { .item = open, .isCompact = compact }).frame(ui::width(w)), island(ColorScheme::dark), row);
        // The pointer's x is half the tile's width, 52 for the regular tile and 40 for the compact
        // one, so it lands in the middle at either size.
        sheet.cell(View(QuickActionTileButton { .item = open, .isCompact = compact }).frame(ui::width(w)), island(ColorScheme::dark), row).move({ w / 2, 30 });
        sheet.cell(View(QuickActionTileButton { .item = quit, .isCompact = compact, .isEditing = true }).frame(ui::width(w)), island(ColorScheme::dark), row);
        sheet.cell(View(QuickActionTileButton { .item = quit, .isCompact = compact, .isEditing = true, .isHidden = true }).frame(ui::width(w)),
                   island(ColorScheme::dark), row);
    }
    for (double v : { 0.0, 0.5, 1.0 }) sheet.cell(View(VolumeSliderView { .value = v }).frame(ui::width(200)).padding(8), island(ColorScheme::dark), 2);
    sheet.cell(View(VolumeSliderView { .value = 0.6, .isDimmed = true }).frame(ui::width(200)).padding(8), island(ColorScheme::dark), 2);
    // Each call builds a new divider, so the resting, hovered and dragged cells are separate
    // views. The name given to the divider must equal the one set on the outer frame, as its
    // pointer positions are meant to be read in that space.
    const auto divider = [] {
        return View(CombinedMenuDivider { .fraction = Binding<double>::constant(0.5), .menuWidth = 444, .coordinateSpace = "c" })
            .frame(ui::height(60))
            .background(Color(0.12, 0.12, 0.14))
            .coordinateSpace("c");
    };
    sheet.cell(divider(), island(ColorScheme::dark), 3);
    sheet.cell(divider(), island(ColorScheme::dark), 3).move({ 10, 30 });
    // The cell is kept by reference because the press and the drag must reach the same view. No
    // release follows, so the sheet is written in the middle of a drag that has moved 2 points to
    // the right.
    auto& dragged = sheet.cell(divider(), island(ColorScheme::dark), 3);
    dragged.down({ 10, 30 });
    dragged.drag({ 12, 30 });
    EXPECT_TRUE(sheet.write("tile-controls.png"));
}

}
}
