// The tile pieces drawn through the Qt canvas on a two-pixel display, checked against reference
// pictures, and the shortcut icon's redraw measured through the desktop's image codec.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Pages/IslandNavigationDockRow.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QtTextShaper;
using testing::LaidOutView;
using Kind = TileAction::Kind;

// The second number is the display's pixels per point and stays at two whatever the factor. Only
// the icon test passes a scheme; the rest are drawn dark.
Environment island(double factor, ColorScheme scheme = ColorScheme::dark) {
    return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(scheme);
}

// Each cell on a plate of its own colour, so light and dark icons both show.
class Sheet : public test::PictureSheet {
public:
    // The loop is kept by reference as well as handed on, so it has to outlive the sheet. In the
    // tests it belongs to the fixture and does.
    explicit Sheet(VirtualRunLoop& loop) : PictureSheet(loop, { 0.5, 0.5, 0.52, 1 }), m_loop(loop) {}
    LaidOutView& cell(View view, Environment env, int row, Color background = Color(0.16, 0.17, 0.2)) {
        // Padding comes before the background, so the plate's colour reaches 6 points beyond the
        // view on every side.
        return PictureSheet::cell(std::move(view).padding(6).background(background), std::move(env), row);
    }
    ::testing::AssertionResult write(const std::string& file) {
        m_loop.advance(1);  // hover fills and glass settle
        return PictureSheet::write(file);
    }

private:
    VirtualRunLoop& m_loop;
};

class TilePictures : public ::testing::Test {
protected:
    // Declared before the machine that is built on it, and so destroyed after it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
};

// Starts from the first default tile and replaces its action, symbol and label; every other field
// stays as that tile has it, whatever the kind. The default list must not be empty.
Tile tileOf(Kind kind) {
    Tile tile = Tile::defaultTiles().front();
    tile.action = TileAction::make(kind, "");
    tile.systemImage = std::string(TileAction::defaultSystemImage(kind));
    // Read from the tile's action, so it has to follow the line that sets the action.
    tile.label = tile.action.defaultLabel();
    return tile;
}

TEST_F(TilePictures, TileIconsForEveryKindInEveryStyle) {
    for (const double f : { 1.0, 1.25 }) {
        Sheet sheet(loop);
        int row = 0;
        // Two schemes by three styles give six rows, the dark ones first. The plate changes with
        // the scheme, so the icons are seen on a ground that suits it.
        for (const auto scheme : { ColorScheme::dark, ColorScheme::light }) {
            const Color background = scheme == ColorScheme::dark ? Color(0.1, 0.1, 0.12) : Color(0.93, 0.93, 0.95);
            for (const auto style : { ActionIconStyle::current, ActionIconStyle::layeredGraphite, ActionIconStyle::quietAccent }) {
                for (const auto kind : TileAction::allKinds()) {
                    TileIconView icon { .tile = tileOf(kind), .actionIconStyle = style, .usesBalancedActionMetrics = true };
                    // Every kind is given the same count, so the loop needs no case for the ones
                    // that show a badge.
                    icon.notificationBadgeCount = 3;
                    sheet.cell(View(icon).frame(ui::size(30 * f, 30 * f)), island(f, scheme), row, background);
                }
                // The live states: muted, pinned, Low Power on, the badge at 1 and 99, with and without balance.
                sheet.cell(View(TileIconView { .tile = tileOf(Kind::toggleMute), .isMuted = true, .actionIconStyle = style }).frame(ui::size(30 * f, 30 * f)),
                           island(f, scheme), row, background);
                sheet.cell(View(TileIconView { .tile = tileOf(Kind::togglePin), .isPinned = true, .actionIconStyle = style }).frame(ui::size(30 * f, 30 * f)),
                           island(f, scheme), row, background);
                sheet.cell(View(TileIconView { .tile = tileOf(Kind::toggleLowPowerMode), .isLowPowerMode = true, .actionIconStyle = style })
                               .frame(ui::size(30 * f, 30 * f)),
                           island(f, scheme), row, background);
                // Four cells in this order: unbalanced at 1 and 99, then balanced at 1 and 99,
                // which covers a badge of one digit and of two.
                for (const bool balanced : { false, true })
                    for (const int count : { 1, 99 })
                        sheet.cell(View(TileIconView { .tile = tileOf(Kind::openNotificationCenter), .notificationBadgeCount = count,
                                                       .actionIconStyle = style, .usesBalancedActionMetrics = balanced })
                                       .frame(ui::size(30 * f, 30 * f)),
                                   island(f, scheme), row, background);
                ++row;
            }
        }
        EXPECT_TRUE(sheet.write(f == 1 ? "pages-tile-icons.png" : "pages-tile-icons-1.25.png"));
    }
}

TEST_F(TilePictures, CardsSteppersRowsAndBadges) {
    // 111 is midway between 58 and 164, the widths at which the whole docks are drawn, so the
    // middle dock catches a title part of the way through its fade. The narrow state keeps its
    // default width.
    SettingsNavigationDockState narrow, middle, wide;
    middle.width = 111;
    wide.width = 164;
    Sheet sheet(loop);
    int row = 0;
    // Both factors go on one sheet here: rows 0 to 2 at 1, rows 3 to 5 at 1.25.
    for (const double f : { 1.0, 1.25 }) {
        sheet.cell(View(ActionCard { .kind = Kind::togglePin, .isSelected = true }).frame(ui::width(130 * f)), island(f), row);
        sheet.cell(View(ActionCard { .kind = Kind::lockScreen }).frame(ui::width(130 * f)), island(f), row);
        // The pointer is left resting on this card, so it is drawn hovered; the wait in
        // Sheet::write lets the fill reach its end.
        sheet.cell(View(ActionCard { .kind = Kind::openFiles }).frame(ui::width(130 * f)), island(f), row).move({ 60 * f, 20 * f });
        sheet.cell(View(ActionCard { .kind = Kind::openBluetoothPanel }).frame(ui::width(130 * f)), island(f), row);
        sheet.cell(View(ActionCard { .kind = Kind::openWiFiPanel, .customLabel = "Choose", .showsMenuChevron = true }).frame(ui::width(130 * f)),
                   island(f), row);
        ++row;
        // The value sits at the lower bound, inside the range and at the upper bound, so each end
        // of the stepper is drawn as well as its ordinary state.
        for (const auto& [value, lower, upper] : { std::tuple { 1, 1, 60 }, { 25, 1, 60 }, { 60, 1, 60 } })
            sheet.cell(View(DurationStepper { Binding<std::int64_t>::constant(value), lower, upper }), island(f), row);
        for (const bool enabled : { true, false })
            sheet.cell(View(DockRemoveBadge { .help = "Remove", .isEnabled = enabled }).padding(8), island(f), row);
        // Uses a third factor, 1.05, whatever the loop's own, so this cell is the same in both
        // passes.
        sheet.cell(View(DockRemoveBadge { .help = "Remove" }).padding(8), island(1.05), row);
        ++row;
        // Each width and selection is drawn as an icon alone and with a title. The icon row stays
        // 36 wide at all three widths, while the titled row grows with its dock.
        for (SettingsNavigationDockState* dock : { &narrow, &middle, &wide })
            for (const bool selected : { false, true }) {
                sheet.cell(View(IslandNavigationDockRow { .title = "Home", .icon = Image::system("house"), .isSelected = selected,
                                                          .isIconOnly = true, .dockState = dock }),
                           island(f), row);
                sheet.cell(View(IslandNavigationDockRow { .title = "Passwords", .icon = Image::system("key.fill"), .isSelected = selected,
                                                          .dockState = dock }),
                           island(f), row);
            }
        ++row;
    }
    EXPECT_TRUE(sheet.write("pages-cards-steppers-rows.png"));
}

TEST(ShortcutIconRedraw, TheIconFillsTheSquareInsideItsClearMargin) {
    // This test has no fixture, so the Qt application is set up here, before the codec is used.
    QtTextShaper::ensureApplication();
    const platform::desktop::DesktopImageCodec codec;
    // The source is twice as wide as it is high, which tells filling from fitting: fitted whole
    // into 206 pixels it would be 103 high and leave the point 128, 26 clear.
    const auto icon = ShortcutIconStore::redrawnIcon(platform::Bitmap::filled(40, 20, platform::Color::rgb(1, 0, 0)), codec);
    // Asserted, not just expected, because the pixels read below lie within this size.
    ASSERT_EQ(icon.width(), 256);
    ASSERT_EQ(icon.height(), 256);
    // 12.5 points are 25 pixels: clear up to them, the source from there to 231.
    for (const int edge : { 0, 24 }) {
        EXPECT_EQ(icon.pixel(edge, 128).alpha, 0) << edge;
        EXPECT_EQ(icon.pixel(128, edge).alpha, 0) << edge;
        EXPECT_EQ(icon.pixel(255 - edge, 128).alpha, 0) << edge;
    }
    // The source covers pixels 25 to 230, so 26 and 229 lie one pixel inside it, away from any
    // blending at the border. The point 229, 229 also shows that the corner is filled.
    for (const Point p : { Point { 26, 128 }, Point { 128, 26 }, Point { 229, 229 }, Point { 128, 128 } }) {
        const auto c = icon.pixel(int(p.x), int(p.y));
        EXPECT_NEAR(c.alpha, 1, 0.01) << p.x << "," << p.y;
        EXPECT_NEAR(c.red, 1, 0.01);
    }
}

}
}
