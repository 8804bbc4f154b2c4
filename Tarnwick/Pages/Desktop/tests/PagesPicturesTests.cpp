// The docks, the actions pane, the page editor and the home action editor drawn through the Qt canvas on a
// two-pixel display, at layout factors 1 and 1.25, written to the build folder and checked against reference pictures.
#include <array>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionNavigationDock.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Pages/IslandPageEditor.hpp"
#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Kind = TileAction::Kind;

// The pair is the layout factor and the display's two pixels per point. The factor reaches views
// through the environment alone, so the frames that the tests set themselves are multiplied by it
// at each call.
Environment island(double factor) {
    return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(ColorScheme::dark);
}

// Ids made in order, the same in every run: an editing dock's jiggle starts at an angle drawn from the id.
Tile tileOf(Kind kind) {
    // The count runs on across the tests of one process, so a tile's id depends on how many were
    // made before it. Adding a call earlier shifts the later ids, and with them the angles at
    // which the docks' jiggle starts.
    static std::uint8_t made = 0;
    Tile t = test::systemTile(kind, "#0A84FF");
    std::array<std::uint8_t, 16> bytes {};
    // These two bytes carry the version 4 and variant marks of a standard UUID, so the value is
    // well formed although nothing in it is random.
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    // Raised before it is stored, so the first tile ends in 1 and no id consists of the two marks
    // alone.
    bytes[15] = ++made;
    t.id = Uuid(bytes);
    return t;
}

// The views over a backdrop the colour of a desktop, so the island's black surfaces show their edges.
class PagesPictures : public ::testing::Test {
protected:
    // Declaration order matters here: the machine is built on the loop, and the presentation on
    // the model and the geometry. Members go away in reverse, so the loop outlasts everything
    // built on it.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, geometry());

    // A sheet draws every cell when it is written, so each state drawn gets a model and presentation of its own.
    std::vector<std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>>> kept;

    // Runs before any member is destroyed, so the loop and the simulated machine still exist while
    // the defaults are written out.
    ~PagesPictures() override { (void)UserDefaults::standard().synchronize(); }
    // The pair in use is put away before it is replaced, the fixture's first pair included. Call
    // this before setting up a state: whatever was set on the old model or presentation stays with
    // the old cell.
    void fresh() {
        kept.emplace_back(model, presentation);
        model = std::make_shared<IslandViewModel>();
        presentation = std::make_shared<IslandPresentation>(*model, geometry());
    }
    static NotchGeometry geometry() {
        const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
        return NotchGeometry(&screen);
    }
    static View plate(View v) { return v.padding(8).background(Color(0.36, 0.42, 0.55)); }
    // Makes new tiles at each call, so two docks showing the same kinds still hold different ids.
    void useDock(std::vector<Kind> kinds) {
        std::vector<Tile> tiles;
        for (const auto k : kinds) tiles.push_back(tileOf(k));
        model->actionDockTiles = tiles;
    }
    // Reads the tiles and the editing flag at the time of the call, so both must be set first. The
    // width state is shared by pointer: changing it later changes every cell that was given it.
    ActionNavigationDock actionDock(SettingsNavigationDockState* width, TileStatus timer) {
        // An empty dock still counts as one row, and editing adds two. No tiles give 1, or 3 while
        // editing; six tiles give 6, or 8.
        const int n = std::max<int>(1, int(model->actionDockTiles->size())) + (presentation->isEditingActionDock.get() ? 2 : 0);
        return ActionNavigationDock { .model = model,
                                      .presentation = presentation,
                                      .dockState = width,
                                      .activityState = &presentation->actionDockActivity,
                                      .height = ActionNavigationDock::hostHeight(n),
                                      .status = [timer](const Tile& t) { return t.action.kind == Kind::startTimer ? timer : TileStatus::idle(); } };
    }
};

TEST_F(PagesPictures, ActionDocks) {
    // The counts below cut this list from the front. The timer is second, so its progress shows in
    // the docks of five and six and not in those of none and one.
    const std::vector<Kind> six { Kind::togglePin, Kind::startTimer, Kind::openFiles, Kind::openWiFiPanel, Kind::toggleLowPowerMode, Kind::lockScreen };
    for (const double f : { 1.0, 1.25 }) {
        test::PictureSheet sheet(loop);
        int row = 0;
        SettingsNavigationDockState narrow, wide;
        // The state holds unscaled points while the frame around the dock is scaled: 164 becomes a
        // frame of 205 at factor 1.25.
        narrow.width = 58;
        wide.width = 164;
        // Two modes by two widths give rows 0 to 3 with four cells each, which leaves row 4 for
        // the drag.
        for (const bool rearranging : { false, true }) {
            for (auto* width : { &narrow, &wide }) {
                for (const int count : { 0, 1, 5, 6 }) {
                    fresh();
                    // Comes after fresh, since editing belongs to the presentation just made, and
                    // before actionDock, which reads the flag to find the height.
                    if (rearranging) presentation->beginActionDockEditing();
                    useDock(std::vector<Kind>(six.begin(), six.begin() + count));
                    auto& cell = sheet.cell(plate(View(actionDock(width, TileStatus::progress(0.4, false))).frame(ui::width((width == &narrow ? 58 : 164) * f), Alignment::leading)),
                                            island(f), row);
                    (void)cell;
                }
                // A dock widens as it appears; the narrow row shows it collapsed again, as after the pointer left.
                if (width == &narrow) {
                    // The widening has to run first, or it would come after the collapse and undo
                    // it. One call is enough for the whole row, as its four cells share this
                    // state.
                    loop.runUntilIdle();
                    narrow.setExpanded(false, true);
                }
                ++row;
            }
        }
        // Mid-drag: the first of three rows lifted 30 points, its floating copy over the list.
        fresh();
        presentation->beginActionDockEditing();
        useDock({ Kind::openFiles, Kind::togglePin, Kind::lockScreen });
        loop.runUntilIdle();
        auto& dragged = sheet.cell(View(actionDock(&wide, TileStatus::idle())).frame(ui::width(164 * f), Alignment::leading), island(f), row);
        // The pointer works in drawn points, hence the factor: at 1.25 the press is at 50, 36.25
        // and the last move ends at 50, 73.75. No release is sent, so the row is still held when
        // the sheet is written.
        dragged.down({ 40 * f, 29 * f });
        dragged.drag({ 40 * f, 45 * f });
        dragged.drag({ 40 * f, 59 * f });
        loop.advance(1);
        dragged.root().update();
        EXPECT_TRUE(sheet.write(f == 1 ? "pages-action-docks.png" : "pages-action-docks-1.25.png"));
    }
}

TEST_F(PagesPictures, PageDocks) {
    // Must run before dock is called, because dock copies whichever model and presentation are
    // current. The starter pages are built from the new model's own glance layout.
    const auto scene = [&] {
        fresh();
        model->pageLibrary = IslandViewModel::starterPageLibrary(model->glanceLayout.get(), false);
        presentation->expandedPage = IslandExpandedPage(4);
    };
    for (const double f : { 1.0, 1.25 }) {
        test::PictureSheet sheet(loop);
        // The height is 238 unscaled points: 22 of insets, five rows of 36 and the four gaps of 9
        // between them.
        const auto dock = [&] { return plate(View(PageNavigationDock { .model = model, .presentation = presentation, .height = 22 + 36 * 5 + 9 * 4 })); };
        scene();
        sheet.cell(dock(), island(f), 0);
        scene();
        presentation->beginPageEditing();
        sheet.cell(dock(), island(f), 0);
        scene();
        presentation->openPageEditor(std::nullopt, false);
        // No editor is drawn in this cell, so the draft symbol that restoreEditingState would
        // write on appearing is set by hand.
        presentation->pageEditorDraftSymbol = std::string("star");
        sheet.cell(dock(), island(f), 0);
        scene();
        presentation->beginPageEditing();
        auto& dragged = sheet.cell(dock(), island(f), 0);
        loop.runUntilIdle();
        // At factor 1 the press is at 37, 82, inside the plate's 8 points of padding, and the
        // moves take it 10 and then 26 points down. Without a release the entry stays lifted.
        dragged.down({ (8 + 29) * f, (8 + 74) * f });
        dragged.drag({ (8 + 29) * f, (8 + 84) * f });
        dragged.drag({ (8 + 29) * f, (8 + 100) * f });
        EXPECT_TRUE(sheet.write(f == 1 ? "pages-page-docks.png" : "pages-page-docks-1.25.png"));
    }
}

TEST_F(PagesPictures, ActionsPanes) {
    // Made once, outside the loops, so every pane shows the same ids and the pictures at both
    // factors start from the same tiles.
    const std::vector<Tile> tiles { tileOf(Kind::lockScreen), tileOf(Kind::startTimer), tileOf(Kind::openFiles), tileOf(Kind::togglePin),
                                    tileOf(Kind::openWiFiPanel) };
    for (const double f : { 1.0, 1.25 }) {
        test::PictureSheet sheet(loop);
        int row = 0;
        for (const bool editing : { false, true }) {
            for (const bool paused : { false, true }) {
                // Each call builds a new state and returns a pane bound to it, so the three panes
                // of a row share nothing but the tiles.
                const auto make = [&](bool embedded, std::optional<CombinedMenuLayout> combined) {
                    fresh();
                    model->pageLibrary = IslandPageLibrary::empty();
                    model->tiles = tiles;
                    presentation->togglePin();
                    loop.runUntilIdle();
                    // The page and the editing flag are written after the queued work has run, so
                    // nothing that the pin left waiting can come after them.
                    presentation->expandedPage = IslandExpandedPage(0);
                    presentation->isEditingHomeActions = editing;
                    ActionsPaneView p(model, presentation);
                    p.status = [paused](const Tile& t) { return t.action.kind == Kind::startTimer ? TileStatus::progress(0.35, paused) : TileStatus::idle(); };
                    p.embedded = embedded;
                    // The host page is the same page 0 that the presentation has expanded.
                    if (embedded) p.embeddedHostPage = IslandExpandedPage(0);
                    p.combinedLayout = combined;
                    p.bottomInset = 12;
                    return p;
                };
                sheet.cell(plate(View(make(false, std::nullopt)).frame(ui::size(640 * f, 130 * f))), island(f), row);
                sheet.cell(plate(View(make(true, std::nullopt)).frame(ui::size(420 * f, 80 * f))), island(f), row);
                // The arrangement is then fixed by hand: two rows of four columns make eight
                // places for the five tiles, and four columns of 60 take 240 of the frame's 280
                // points.
                CombinedMenuLayout layout(6, 560, 0.5, 52);
                layout.rowCount = 2;
                layout.controlColumns = 4;
                layout.columnWidth = 60;
                sheet.cell(plate(View(make(true, layout)).frame(ui::size(280 * f, 130 * f))), island(f), row);
                ++row;
            }
        }
        EXPECT_TRUE(sheet.write(f == 1 ? "pages-actions-panes.png" : "pages-actions-panes-1.25.png"));
    }
}

TEST_F(PagesPictures, PageEditorsAndTheHomeActionEditor) {
    // This first model only serves to measure the open island; each picture below is drawn from a
    // scene of its own.
    model->pageLibrary = IslandViewModel::starterPageLibrary(model->glanceLayout.get(), false);
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    const Size open = expandedIslandSize(*presentation, presentation->geometry.get(), screen.visibleFrame).expandedSize;
    for (const double f : { 1.0, 1.25 }) {
        test::PictureSheet sheet(loop);
        const auto scene = [&] {
            fresh();
            model->pageLibrary = IslandViewModel::starterPageLibrary(model->glanceLayout.get(), false);
        };
        scene();
        presentation->openPageEditor(IslandExpandedPage(4), false);
        const auto editor = [&](double width, double height) {
            return plate(View(IslandPageEditor { model, presentation }).frame(ui::size(width * f, height * f)).background(Color::black));
        };
        // The height has a floor of 230: an open island 300 high would give 260, one 250 high
        // would give 230 and not 210.
        sheet.cell(editor(open.width, std::max(open.height - 40, 230.0)), island(f), 0);
        scene();
        presentation->openPageEditor(std::nullopt, false);
        // At 1.25 the frame is 450 wide, and isWide divides that back to 360, so both sheets show
        // the same arrangement.
        sheet.cell(editor(360, 400), island(f), 0);
        sheet.cell(plate(View(IslandPageDeleteConfirmation { .pageName = "Work", .canDelete = true }).background(Color(0.16, 0.16, 0.17))), island(f), 1);
        // The long name is paired with a page that can't be deleted, so this cell also shows the
        // Delete button disabled.
        sheet.cell(plate(View(IslandPageDeleteConfirmation { .pageName = "A page with a rather long name", .canDelete = false })
                             .background(Color(0.16, 0.16, 0.17))),
                   island(f), 1);
        Tile tile = tileOf(Kind::openFiles);
        sheet.cell(plate(View(HomeActionEditorPane { Binding<Tile>::constant(tile) }).background(Color(0.16, 0.16, 0.17))), island(f), 2);
        EXPECT_TRUE(sheet.write(f == 1 ? "pages-page-editors.png" : "pages-page-editors-1.25.png"));
    }
}

}
}
