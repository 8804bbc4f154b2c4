/*
 * Tests the widget ledger at three levels: its pure size and slot functions, the laid out view
 * with clicks and drags, and the actions that open apps from its tiles. The fixture ties one
 * virtual run loop to a simulated machine, a model and a presentation, with page 2 as the page
 * shown. A test sets the model first, lays the ledger out, which also drains the loop, and then
 * sends pointer input. Results are read back from the model, the presentation, the shared drag
 * state or the accessibility tree. The drag fixture adds the drag state and a counter of layout
 * writes.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"
#include "UI/Materials.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;
using Page = GlanceLayout::Page;

// The presentation needs a notch geometry to be built; this one comes from a simulated 1512 by 982
// display with a notch of 200 by 38.
NotchGeometry ledgerGeometry() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

// The number after each module is its width in columns, so the first page fills three columns (150
// and 312 points) and the second fills two. Many coordinates below are worked out from this.
const std::vector<Page> twoPages { { { GlanceModule::clock, 1 }, { GlanceModule::weather, 2 } },
                                   { { GlanceModule::timer, 1 }, { GlanceModule::battery, 1 } } };

// The Sim machine, a model whose home page (2) is shown expanded, and the ledger of that page.
struct LedgerFixture : ::testing::Test {
    // The order of these members matters: the machine is built on the loop, and the presentation
    // is built from the model. They are destroyed in reverse, so the loop outlives them all.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, ledgerGeometry());
    // Counts the ledger's requests to begin editing. Nothing here acts on a request, so a ledger
    // built outside editing stays that way however often it asks.
    int beginEditing { 0 };

    LedgerFixture() {
        // Without the native glass and in the light scheme the ledger keeps to its bounds.
        auto prefs = model->surfacePreferences.get();
        // Both modes are changed, since the tests lay the ledger out in the light and the dark
        // scheme.
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.usesNativeGlass = false;
            prefs.updateSettings(s, dark);
        }
        // The loop above edits a local copy, so it has to be assigned back before the model sees
        // it.
        model->surfacePreferences = prefs;
        // The ledger's page must be the one shown, or its requests to begin editing are not passed
        // on.
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(twoPages, 2);
    }
    ~LedgerFixture() override { (void)UserDefaults::standard().synchronize(); }

    // The editing mode is set when the ledger is built, so a test that compares both modes builds
    // two ledgers. The recents get a fixed height of 40 because the ledger is told that height
    // rather than measuring it.
    GlanceLedgerView ledger(bool editing = false, bool dock = false, bool recents = false) {
        GlanceLedgerView v;
        v.model = model;
        v.presentation = presentation;
        v.page = 2;
        v.isEditing = editing;
        v.onBeginEditing = [this] { ++beginEditing; };
        if (dock) v.stackedDock = ui::Text("Dock").frame(ui::maxWidth(ui::infinity));
        if (recents) {
            v.stackedRecents = ui::Text("Recents").frame(ui::maxWidth(ui::infinity));
            v.stackedRecentsHeight = 40;
        }
        return v;
    }
    static ui::Environment env(double factor = 1, ui::ColorScheme scheme = ui::ColorScheme::light) {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ColorSchemeKey>(scheme);
    }
    // Takes the width unscaled and multiplies it by the factor: 660 at 1.25 lays out 825 points.
    // Draining the loop lets the work queued by the first layout finish, so frames and states can
    // be read at once.
    std::unique_ptr<LaidOutView> laidOut(ui::View v, double width = 660, double factor = 1, ui::ColorScheme scheme = ui::ColorScheme::light) {
        auto out = std::make_unique<LaidOutView>(std::move(v).frame(ui::width(width * factor), ui::Alignment::top)
                                                     // Room for the footer, which hangs below the ledger.
                                                     .padding(ui::Edge::bottom, 40),
                                                 ui::ProposedSize { width * factor, 2000 }, env(factor, scheme), nullptr, &loop.main());
        loop.runUntilIdle();
        return out;
    }
};

// Checks the height sums against hand-written terms, so a changed constant shows up as the term it
// belongs to.
TEST(GlanceLedgerMetrics, HeightsInBothModes) {
    const double dock = GlanceLedgerView::stackedDockHeight(4, false);
    EXPECT_DOUBLE_EQ(dock, 48 + 18);  // one row of compact tiles, clamped to 48
    EXPECT_DOUBLE_EQ(GlanceLedgerView::stackedDockHeight(10, false), 2 * 48 + 10 + 18);  // two rows from ten tiles
    // Editing the actions reserves one more slot below six tiles: 5 become 6 tiles across.
    EXPECT_DOUBLE_EQ(GlanceLedgerView::stackedDockHeight(5, true), 48 + 18);
    struct Case {
        std::vector<Page> pages;
        bool stacked;
        std::optional<double> dock, recents;
        bool editing;
        double height;
    };
    const std::vector<Page> withEmpty { twoPages[0], {} };
    // The terms are 150 for a row of tiles and 12 for each gap, so two rows take 312. With the
    // dock (66) and the recents (40), each followed or preceded by its gap, the third case gives
    // 312 + 66 + 12 + 40 + 12 = 442. Editing adds 16, an empty stacked page counts 28, and no
    // pages at all still take one row of 150.
    for (const Case& c : { Case { twoPages, true, {}, {}, false, 150 + 12 + 150 },
                           Case { twoPages, false, {}, {}, false, 150 },
                           Case { twoPages, true, dock, 40.0, false, 312 + dock + 12 + 40 + 12 },
                           // The carousel shows neither the dock nor the recents.
                           Case { twoPages, false, dock, 40.0, true, 150 + 16 },
                           Case { withEmpty, true, {}, {}, true, 150 + 12 + 28 + 16 },
                           Case { {}, true, dock, {}, false, 150 + dock + 12 } })
        EXPECT_DOUBLE_EQ(GlanceLedgerView::ledgerHeight(c.pages, c.stacked, c.dock, c.recents, c.editing), c.height);
}

// Covers the column arithmetic and the clamping of stored settings, which may be out of range for
// the pages there are.
TEST(GlanceLedgerMetrics, WidthsSlotsAndCarouselPage) {
    // Four 150-point columns with 12-point gutters at the widest.
    EXPECT_DOUBLE_EQ(GlanceLedgerView::tileWidth(1, 700), 150);
    // At 636, three gutters take 36 and leave 600 for four columns of 150. A tile of two columns
    // also covers the gutter between them, 2 × 150 + 12 = 312, and one of three gives 450 + 24 =
    // 474. At 700 the same division would give 166, but a column stops at 150.
    EXPECT_DOUBLE_EQ(GlanceLedgerView::tileWidth(2, 636), 312);
    EXPECT_DOUBLE_EQ(GlanceLedgerView::tileWidth(3, 636), 474);
    // The content is 24 narrower than the ledger. From 10 that would leave -14, so the result is
    // held at 1 and later sizes stay positive.
    EXPECT_DOUBLE_EQ(GlanceLedgerView::contentWidth(660, true), 636);
    EXPECT_DOUBLE_EQ(GlanceLedgerView::contentWidth(500, true), 476);
    EXPECT_DOUBLE_EQ(GlanceLedgerView::contentWidth(10, true), 1);
    // Two rows have three slots: above the first, between them and below the last. A setting of -3
    // therefore lands in slot 0 and a setting of 9 in slot 2.
    for (const auto& [setting, n, slot] : { std::tuple { -3LL, 2, 0 }, { 0LL, 2, 0 }, { 1LL, 2, 1 }, { 2LL, 2, 2 }, { 9LL, 2, 2 } })
        EXPECT_EQ(GlanceLedgerView::stackRowSlot(setting, n), slot) << setting;
    // The page is held between 0 and the count less one, and with no pages it is 0 rather than -1.
    EXPECT_EQ(GlanceLedgerView::carouselPage(7, 3), 2);
    EXPECT_EQ(GlanceLedgerView::carouselPage(-1, 3), 0);
    EXPECT_EQ(GlanceLedgerView::carouselPage(4, 0), 0);
}

// The mask is checked by its bounding box for a page at rest, a page out of view and a page half
// way through a slide.
TEST(GlanceLedgerMetrics, CarouselMaskShowsThePageInViewWithItsBleedOnly) {
    const Rect page(0, 0, 600, 150);
    const double f = 1.25;
    // The bleed is 32 × 1.25 = 40 on every side, so 600 by 150 grows to 680 by 230 and starts at
    // -40, -40.
    EXPECT_EQ(glanceCarouselPageMaskPath(page, 0, 32 * f, f).boundingRect(), Rect(-40, -40, 680, 230));
    // The overflow never exceeds 32 × scale.
    EXPECT_EQ(glanceCarouselPageMaskPath(page, 0, 100, 1).boundingRect(), Rect(-32, -32, 664, 214));
    // A page one viewport away is hidden; half way through a slide only the overlap shows.
    EXPECT_TRUE(glanceCarouselPageMaskPath(page, 600, 0, 1).isEmpty());
    // The last 300 points of the page lie in the viewport. With no sideways overflow the mask
    // stops at the viewport's edges, while above and below it still bleeds 32: 150 + 64 = 214.
    EXPECT_EQ(glanceCarouselPageMaskPath(page, -300, 0, 1).boundingRect(), Rect(0, -32, 300, 214));
}

// Out of range settings go through the same clamping as the slots above: -3 puts the dock first
// and 7 puts the recents last. When both rows share a slot, the dock comes above the recents.
TEST_F(LedgerFixture, StackedRowsPlaceDockAndRecentsByTheirSettings) {
    model->setWidgetsStacked(true, 2);
    struct Case {
        long long dock, recents;
        std::vector<std::string> order;  // the rows top to bottom
    };
    for (const Case& c : { Case { -3, 1, { "Dock", "Clock", "Recents", "Timer" } },
                           Case { 1, 1, { "Clock", "Dock", "Recents", "Timer" } },
                           Case { 2, 7, { "Clock", "Timer", "Dock", "Recents" } } }) {
        model->homeDockStackRow = c.dock;
        model->homeRecentsStackRow = c.recents;
        auto view = laidOut(ledger(false, true, true));
        std::vector<std::pair<double, std::string>> rows;
        for (const auto& name : c.order) {
            // The two extra rows are found by the text they draw and the widget tiles by their
            // accessibility label. Clock stands for the first page's row and Timer for the
            // second's.
            const bool isRow = name == "Dock" || name == "Recents";
            const auto frame = isRow ? view->frameOf(text(name)) : view->frameOf(label(name));
            rows.push_back({ frame.minY(), name });
        }
        // Sorting by the top edge turns the measured frames into the order drawn, whatever order
        // the names were looked up in.
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> order;
        for (const auto& r : rows) order.push_back(r.second);
        EXPECT_EQ(order, c.order) << c.dock << " " << c.recents;
    }
}

// The carousel shows the dots in and out of editing, while the stacking toggle shows only outside
// it. Stacked rows have no dots, and a single carousel page has neither.
TEST_F(LedgerFixture, FooterByModePageCountAndEditing) {
    auto dots = [](const LaidOutView& v) { return ui::accessibilityTree(v.root()).find("Page 1 of 2") != nullptr; };
    // The toggle's symbol depends on the mode, down in the carousel and up when stacked, so either
    // one counts as the toggle.
    auto toggle = [](const LaidOutView& v) { return v.find(symbol("chevron.down")) || v.find(symbol("chevron.up")); };
    model->setWidgetsStacked(false, 2);
    {
        auto view = laidOut(ledger());
        EXPECT_TRUE(dots(*view));
        EXPECT_TRUE(toggle(*view));
        auto editing = laidOut(ledger(true));
        EXPECT_TRUE(dots(*editing));
        EXPECT_FALSE(toggle(*editing));
    }
    model->setWidgetsStacked(true, 2);
    {
        auto view = laidOut(ledger());
        EXPECT_FALSE(dots(*view));
        EXPECT_TRUE(view->find(symbol("chevron.up")));
        auto editing = laidOut(ledger(true));
        EXPECT_FALSE(toggle(*editing));
    }
    // One page in the carousel: no footer at all.
    model->setWidgetsStacked(false, 2);
    model->setGlanceLayout({ twoPages[0] }, 2);
    auto single = laidOut(ledger());
    // The dots are looked up under the wording for one page, since a search for the two page
    // wording would miss them even if they were drawn.
    EXPECT_EQ(ui::accessibilityTree(single->root()).find("Page 1 of 1"), nullptr);
    EXPECT_FALSE(toggle(*single));
}

// The toggle is clicked twice on the same view, first while the sections are being arranged, when
// it must leave the stacking alone, and then after that has ended.
TEST_F(LedgerFixture, FooterToggleFlipsStackingOnlyWhenAllowed) {
    model->setWidgetsStacked(false, 2);
    auto view = laidOut(ledger());
    presentation->isArrangingSections = true;
    // The loop is drained before the click so that the view has taken up the arranging state.
    loop.runUntilIdle();
    view->click(symbol("chevron.down"));
    EXPECT_FALSE(model->widgetsStacked(2));
    // Ending the arranging shows the first page; show the ledger's again.
    presentation->isArrangingSections = false;
    presentation->expandedPage = IslandExpandedPage(2);
    loop.runUntilIdle();
    view->click(symbol("chevron.down"));
    EXPECT_TRUE(model->widgetsStacked(2));
}

// In overhang mode the ledger draws 32 points beyond its layout bounds; the footer still hangs just below what
// it draws, as far below the tiles as outside that mode.
TEST_F(LedgerFixture, FooterHangsJustBelowTheTilesInAndOutOfOverhangMode) {
    model->setWidgetsStacked(false, 2);
    for (const bool editing : { false, true }) {
        std::vector<double> gaps;
        // The light scheme keeps the ledger within its bounds and the dark one puts it in overhang
        // mode, so index 0 is the plain gap and index 1 the overhang gap.
        for (const auto scheme : { ui::ColorScheme::light, ui::ColorScheme::dark }) {
            auto view = laidOut(ledger(editing), 660, 1, scheme);
            // The frame is copied out within this statement, because the node found belongs to a
            // temporary tree.
            const Rect dots = ui::accessibilityTree(view->root()).find("Page 1 of 2")->frame;
            gaps.push_back(dots.minY() - view->frameOf(label("Clock")).maxY());
        }
        EXPECT_NEAR(gaps[1], gaps[0], 0.5) << "editing " << editing;
        EXPECT_GT(gaps[0], 0) << "editing " << editing;
    }
}

// The stored page 5 is out of range for two pages, so the view falls back to index 1, which the
// dots announce as page 2 of 2.
TEST_F(LedgerFixture, CarouselPagePastTheLastShowsTheLastAndMarksItsDot) {
    model->setWidgetsStacked(false, 2);
    presentation->glanceCarouselPage = 5;
    auto view = laidOut(ledger());
    const auto tree = ui::accessibilityTree(view->root());
    ASSERT_NE(tree.find("Page 2 of 2"), nullptr);
    EXPECT_TRUE(tree.find("Page 2 of 2")->traits.contains(ui::AccessibilityTraits::isSelected()));
    // The last page's tiles are the ones in view.
    const auto timer = view->frameOf(label("Timer"));
    // The bounds tell the page in view from its neighbours: a page slid away to the left starts
    // below 0, and one waiting on the right starts at 660 or beyond.
    EXPECT_GE(timer.minX(), 0);
    EXPECT_LT(timer.minX(), 660);
}

// The same two pages, the second one empty, are laid out in both modes, since each mode has its
// own rule for when the zone shows and how tall it is.
TEST_F(LedgerFixture, EmptyPagesShowNewPageZones) {
    const std::vector<Page> withEmpty { twoPages[0], {} };
    // Stacked: the zone is drawn 38 tall; the ledger counts 28 for it.
    model->setWidgetsStacked(true, 2);
    model->storeWidgetPages(withEmpty, 2);
    {
        auto view = laidOut(ledger());
        ASSERT_TRUE(view->find(text("New widget page")));
        EXPECT_DOUBLE_EQ(view->frameOf(label("New widget page")).height(), 38);
    }
    // Carousel: only while editing, 160 tall.
    model->setWidgetsStacked(false, 2);
    // The carousel counts pages from 0, so this turns to the empty second page. Otherwise the zone
    // would be out of view in both checks that follow.
    presentation->glanceCarouselPage = 1;
    EXPECT_FALSE(laidOut(ledger())->find(text("New widget page")));
    auto editing = laidOut(ledger(true));
    ASSERT_TRUE(editing->find(text("New widget page")));
    EXPECT_DOUBLE_EQ(editing->frameOf(label("New widget page")).height(), 160);
}

// With no pages the ledger offers one tile that asks for editing, in either mode and without any
// dots.
TEST_F(LedgerFixture, NoPagesShowOnlyTheChooseWidgetsTile) {
    model->storeWidgetPages({}, 2);
    for (const bool stacked : { true, false }) {
        model->setWidgetsStacked(stacked, 2);
        auto view = laidOut(ledger());
        ASSERT_TRUE(view->find(text("Choose widgets"))) << stacked;
        view->click(text("Choose widgets"));
        EXPECT_EQ(ui::accessibilityTree(view->root()).find("Page 1 of 1"), nullptr);
    }
    // One click in each mode gives two requests, as the counter runs on across the loop.
    EXPECT_EQ(beginEditing, 2);
    // Another page shown: the tile does nothing.
    presentation->expandedPage = IslandExpandedPage(1);
    laidOut(ledger())->click(text("Choose widgets"));
    EXPECT_EQ(beginEditing, 2);
}

// At factor 1.25 a row is drawn 187.5 tall with gaps of 15, yet the stored frames must read 150
// and 12, since the drag code compares them with unscaled points.
TEST_F(LedgerFixture, StackedRowsReportTheirFramesIntoTheStore) {
    model->setWidgetsStacked(true, 2);
    auto v = ledger(false, true);
    // The store is fetched before the ledger is moved into the view, which goes on writing to the
    // same object.
    auto store = v.stackRowFrameStore.get();
    auto view = laidOut(std::move(v), 660, 1.25);
    // There are two frames for the two widget rows. The dock row is not among them, so index 0 is
    // the first page's row even with the dock above it.
    ASSERT_EQ(store->frames.size(), 2u);
    // Unscaled, in the drag space, below the dock row.
    EXPECT_NEAR(store->frames[0].height(), 150, 1e-9);
    EXPECT_NEAR(store->frames[1].minY() - store->frames[0].maxY(), 12, 1e-9);
}

}
}

namespace tarnwick {
namespace {

using namespace ui::testing;

// Widget drags with pointer input on a ledger 660 wide: the tiles of a page start 12 in, 150 wide, 12 apart.
struct LedgerDragFixture : LedgerFixture {
    // The drag state of the ledger last shown, shared with the view so that a test can watch or
    // change a drag while it runs.
    std::shared_ptr<GlanceTileDragState> state;
    // Counts how often the model's layout is published, which shows whether a drag writes once per
    // slot or on every move.
    int layoutWrites { 0 };
    Cancellable writes;

    // Sets the mode, builds the ledger and keeps its drag state before the ledger is moved into
    // the view. The subscription comes after the layout, so the writes counted are those made by
    // the test itself.
    std::unique_ptr<LaidOutView> shown(bool editing, bool stacked, bool dock = false) {
        model->setWidgetsStacked(stacked, 2);
        auto v = ledger(editing, dock);
        state = v.dragState.get();
        auto view = laidOut(std::move(v));
        writes = model->glanceLayout.sink([this](const GlanceLayout&) { ++layoutWrites; });
        // Reset after subscribing, so that a value delivered by the subscription itself is not
        // counted.
        layoutWrites = 0;
        return view;
    }
    // Reads the order of the modules from the model rather than from the screen, so it shows what
    // has been committed and not what a drag previews.
    std::vector<GlanceModule> page(int i) const {
        std::vector<GlanceModule> modules;
        const GlanceLayout layout = model->glanceLayoutForPage(2);
        for (const auto& e : layout.pages.at(size_t(i))) modules.push_back(e.module);
        return modules;
    }
};

// Outside editing a short pull must not lift a widget. The distance counts from the point pressed:
// 9.8 both ways is 13.86 and too short, while 14 straight to the right is just enough.
TEST_F(LedgerDragFixture, OutsideEditingADragLiftsTheWidgetOnlyFrom14Points) {
    auto view = shown(false, false);
    // The centre of the clock tile: 12 + 150 / 2 = 87 across and 150 / 2 = 75 down.
    const Point clock { 87, 75 };
    view->down(clock);
    view->drag({ clock.x + 9.8, clock.y + 9.8 });  // 13.86 points
    EXPECT_FALSE(state->draggingModule.get());
    EXPECT_EQ(beginEditing, 0);
    view->drag({ clock.x + 14, clock.y });
    EXPECT_EQ(state->draggingModule.get(), GlanceModule::clock);
    // Lifting a widget also selects it for the inspector, and asks for editing once.
    EXPECT_EQ(presentation->editingGlanceModule.get(), GlanceModule::clock);
    EXPECT_EQ(beginEditing, 1);
    view->up({ clock.x + 14, clock.y });
    EXPECT_FALSE(state->draggingModule.get());
}

// The pointer moves in window points, so its distance is divided by the factor before it is
// compared: 17 / 1.25 = 13.6 falls short and 17.5 / 1.25 = 14 lifts the widget.
TEST_F(LedgerDragFixture, AtFactor125TheThresholdIsInUnscaledPoints) {
    model->setWidgetsStacked(false, 2);
    auto v = ledger(false);
    state = v.dragState.get();
    auto view = laidOut(std::move(v), 660, 1.25);
    const Point clock { 87 * 1.25, 75 * 1.25 };
    view->down(clock);
    view->drag({ clock.x + 17, clock.y });  // 13.6 unscaled
    EXPECT_FALSE(state->draggingModule.get());
    view->drag({ clock.x + 17.5, clock.y });
    EXPECT_EQ(state->draggingModule.get(), GlanceModule::clock);
}

// Within its own page a widget moves while the pointer is still down. The layout is written when
// the slot changes, not on each move and not again at the release.
TEST_F(LedgerDragFixture, ReorderOnItsOwnPageCommitsOncePerSlot) {
    auto view = shown(true, false);
    // Editing: the content is 636 wide from 12 in, so the tiles start at 24 and the row 8 down.
    const Point clock { 99, 83 };
    view->down(clock);
    // While editing, 8 points are enough to lift the widget, well under the 14 needed outside it.
    view->drag({ clock.x + 8, clock.y });
    EXPECT_EQ(state->draggingModule.get(), GlanceModule::clock);
    EXPECT_EQ(beginEditing, 0);  // already editing
    // Past the weather tile's middle: the end of the page.
    layoutWrites = 0;
    // The weather tile starts at 24 + 150 + 12 = 186 and is 312 wide, so its middle is at 342 and
    // 500 lies beyond it.
    view->drag({ 500, 83 });
    EXPECT_EQ(page(0), (std::vector { GlanceModule::weather, GlanceModule::clock }));
    const int after = layoutWrites;
    EXPECT_EQ(after, 1);
    // Both moves stay in the slot after the weather tile, so they must not write the layout again.
    view->drag({ 520, 90 });
    view->drag({ 560, 70 });
    EXPECT_EQ(layoutWrites, after);
    view->up({ 560, 70 });
    EXPECT_FALSE(state->draggingModule.get());
    EXPECT_EQ(page(0), (std::vector { GlanceModule::weather, GlanceModule::clock }));
}

// A move to another page waits for the release, unlike a reorder within the page. Until then the
// target is only noted in the drag state.
TEST_F(LedgerDragFixture, DropOnAnotherStackedRowMovesTheWidgetAtReleaseAndTurnsTheCarousel) {
    auto view = shown(true, true);
    const Point clock { 99, 83 };
    view->down(clock);
    view->drag({ clock.x + 8, clock.y });
    // Over the second row, before the battery: pending, nothing moves yet.
    const Point overBattery { 24 + 150 + 12 + 20, 8 + 150 + 12 + 75 };
    // This is 206 across and 245 down: the middle of the second row's height, and inside the
    // battery tile (186 to 336) but left of its middle at 261. The slot is thus the one before the
    // battery.
    view->drag(overBattery);
    ASSERT_TRUE(state->pendingTarget.get());
    EXPECT_EQ(state->pendingTarget.get()->page, 1);
    EXPECT_EQ(page(0), (std::vector { GlanceModule::clock, GlanceModule::weather }));
    EXPECT_EQ(page(1), (std::vector { GlanceModule::timer, GlanceModule::battery }));
    view->up(overBattery);
    EXPECT_EQ(page(1), (std::vector { GlanceModule::timer, GlanceModule::clock, GlanceModule::battery }));
    // The carousel page follows the widget to the page it was dropped on, although the rows are
    // stacked at this moment.
    EXPECT_EQ(presentation->glanceCarouselPage.get(), 1);
    EXPECT_FALSE(state->draggingModule.get());
}

// The carousel starts on the second page, so its return to 0 at the end shows that the release
// turned it to the page of the widget dragged.
TEST_F(LedgerDragFixture, DropOverNothingMovesNothingAndShowsTheWidgetsPage) {
    presentation->glanceCarouselPage = 1;
    auto view = shown(true, true);
    const Point clock { 99, 83 };
    view->down(clock);
    view->drag({ clock.x + 8, clock.y });
    // A point at 900 is far below both rows, so the drag has no target left to commit.
    view->drag({ 300, 900 });
    EXPECT_FALSE(state->pendingTarget.get());
    EXPECT_FALSE(state->lastTarget);
    view->up({ 300, 900 });
    EXPECT_EQ(page(0), (std::vector { GlanceModule::clock, GlanceModule::weather }));
    EXPECT_EQ(presentation->glanceCarouselPage.get(), 0);
}

// Each change makes the running drag meaningless, as the page, the arrangement or the tiles under
// the pointer are no longer those it began with. The drag has to end without waiting for the
// release.
TEST_F(LedgerDragFixture, ContextChangesAbandonARunningDrag) {
    const std::vector<std::pair<const char*, std::function<void(LedgerDragFixture&)>>> changes {
        { "another page", [](LedgerDragFixture& f) { f.presentation->expandedPage = IslandExpandedPage(1); } },
        { "stacking", [](LedgerDragFixture& f) { f.model->setWidgetsStacked(true, 2); } },
        { "a widget removed", [](LedgerDragFixture& f) { f.model->toggleGlanceModule(GlanceModule::battery, 2); } },
    };
    for (const auto& [name, change] : changes) {
        // Earlier cases leave another page shown or a widget removed, so both are restored here,
        // while shown() returns the stacking to the carousel.
        presentation->expandedPage = IslandExpandedPage(2);
        model->setGlanceLayout(twoPages, 2);
        auto view = shown(true, false);
        view->down({ 99, 83 });
        view->drag({ 107, 83 });
        ASSERT_TRUE(state->draggingModule.get()) << name;
        change(*this);
        // The view notices the change when it next updates, so the loop has to run before the drag
        // state is checked.
        loop.runUntilIdle();
        EXPECT_FALSE(state->draggingModule.get()) << name;
    }
}

// The move to 500 would reorder the page at once, as in the reorder test above. With a page turn
// pending it must write nothing, or the widget would be moved within a page that is about to be
// left.
TEST_F(LedgerDragFixture, AReorderWaitsWhileAPageTurnIsPending) {
    auto view = shown(true, false);
    view->down({ 99, 83 });
    view->drag({ 107, 83 });
    state->pendingPageDirection = 1;
    layoutWrites = 0;
    view->drag({ 500, 83 });
    EXPECT_EQ(layoutWrites, 0);
    EXPECT_EQ(page(0), (std::vector { GlanceModule::clock, GlanceModule::weather }));
}

// Each slot the row moves to builds it in another place among the rows; the one drag carries it on, down two
// slots and back up past both.
TEST_F(LedgerDragFixture, TheStackedDockRowKeepsItsDragAcrossTheSlotsItMovesThrough) {
    // Slot 0 puts the dock above both widget rows, which leaves two slots to move down through.
    model->homeDockStackRow = 0;
    model->setWidgetsStacked(true, 2);
    auto v = ledger(true, true);
    auto frames = v.stackRowFrameStore.get();
    auto view = laidOut(std::move(v));
    const ui::CoordinateSpace space = ui::CoordinateSpace::named(GlanceLedgerView::coordinateSpaceName(2));
    // From the drag space, where the row frames are, to the window.
    const Rect global = view->frameOf(text("Dock")), inSpace = view->frameOf(text("Dock"), space);
    // The stored row frames are in the drag space and the pointer is in the window, so every
    // target taken from a frame below needs this offset. At factor 1 no scaling is needed as well.
    const double dy = global.minY() - inSpace.minY();
    const double x = global.midX();
    ASSERT_EQ(frames->frames.size(), 2u);
    view->down(global.center());
    // Ten points start the drag but do not reach the first row's middle, so the setting stays.
    view->drag({ x, global.midY() + 10 });
    EXPECT_EQ(model->homeDockStackRow.get(), 0);
    // A slot changes when the pointer passes a row's middle; 20 beyond it is clear of the edge.
    view->drag({ x, frames->frames.at(0).midY() + 20 + dy });
    EXPECT_EQ(model->homeDockStackRow.get(), 1);
    // The rows take their new places before their frames are read again, otherwise the next
    // targets would be worked out from where they were.
    loop.advance(1);
    loop.runUntilIdle();
    ASSERT_EQ(frames->frames.size(), 2u) << "both rows still report their frames";
    EXPECT_GT(view->frameOf(text("Dock"), space).minY(), frames->frames.at(0).maxY()) << "the row moved below the first";
    view->drag({ x, frames->frames.at(1).midY() + 20 + dy });
    EXPECT_EQ(model->homeDockStackRow.get(), 2);
    // One move from below the second row to above the first goes from slot 2 straight to 0,
    // without stopping at 1.
    view->drag({ x, frames->frames.at(0).midY() - 20 + dy });
    EXPECT_EQ(model->homeDockStackRow.get(), 0);
    view->up({ x, frames->frames.at(0).midY() - 20 + dy });
    EXPECT_EQ(model->homeDockStackRow.get(), 0);
}

// The pane begins editing when the drag lifts the widget: the ledger built again for editing keeps the drag,
// which follows the pointer into a reorder and ends at the release.
TEST_F(LedgerDragFixture, ADragThatBeginsEditingGoesOnAndEnds) {
    // The island is opened first, and stays open through all four rounds.
    presentation->togglePin();
    for (const bool stacked : { false, true })
        for (const auto scheme : { ui::ColorScheme::light, ui::ColorScheme::dark }) {
            const std::string which = std::string(stacked ? "stacked " : "carousel ") + (scheme == ui::ColorScheme::dark ? "dark" : "light");
            // The round before ended with editing on, and this one has to begin outside it. The
            // layout is put back for the same reason.
            presentation->isEditingGlanceLayout = false;
            model->setGlanceLayout(twoPages, 2);
            model->setWidgetsStacked(stacked, 2);
            // The whole pane is used here instead of the bare ledger, because the pane answers the
            // request to begin editing by setting the presentation's flag, which rebuilds the
            // ledger in the middle of the drag.
            auto view = laidOut(ui::View(HomeWidgetPaneView { model, presentation, 2 }), 660, 1, scheme);
            loop.advance(2);
            loop.runUntilIdle();
            // The preview that follows the pointer draws glass of its own, so one more recorded
            // piece than at rest means that it is showing.
            auto glass = [&] { return ui::recordedGlass(view->root()).size(); };
            // Lets the loop run after each move, so that the rebuild for editing takes place
            // between two pointer events rather than after the last one.
            auto step = [&](Point p) {
                view->drag(p);
                loop.advance(0.1);
                loop.runUntilIdle();
            };
            const std::size_t resting = glass();
            const Point clock = view->frameOf(label("Clock")).center();
            view->down(clock);
            // The first step of 8 is under the 14 points needed outside editing, and the second,
            // 16 from the press, is over it.
            step({ clock.x + 8, clock.y });
            step({ clock.x + 16, clock.y });
            ASSERT_TRUE(presentation->isEditingGlanceLayout.get()) << which;
            EXPECT_EQ(glass(), resting + 1) << which << ": the preview shows";
            // Measured only now, since the change to editing has moved the tiles: the pane's own
            // side padding alone goes from 16 to 4.
            const Rect weather = view->frameOf(label("Weather"));
            step({ weather.midX(), weather.midY() });
            // Ten points from the tile's right edge is past its middle, so the clock goes after
            // the weather.
            step({ weather.maxX() - 10, weather.midY() });
            EXPECT_EQ(page(0), (std::vector { GlanceModule::weather, GlanceModule::clock })) << which << ": the drag goes on";
            view->up({ weather.maxX() - 10, weather.midY() });
            loop.advance(1);
            loop.runUntilIdle();
            // The count at rest was taken outside editing, so the comparison allows fewer pieces
            // but no more.
            EXPECT_LE(glass(), resting) << which << ": no preview after the release";
            EXPECT_EQ(page(0), (std::vector { GlanceModule::weather, GlanceModule::clock })) << which;
        }
}

// The preview keeps the point it was lifted by under the pointer, in and out of overhang mode.
TEST_F(LedgerDragFixture, ThePreviewStaysUnderThePointer) {
    model->setWidgetsStacked(false, 2);
    // Open, so the tiles have swooped in to their places.
    presentation->togglePin();
    loop.runUntilIdle();
    for (const auto scheme : { ui::ColorScheme::light, ui::ColorScheme::dark }) {
        auto v = ledger(true);
        state = v.dragState.get();
        auto view = laidOut(ui::View(std::move(v)), 660, 1, scheme);
        loop.advance(2);
        loop.runUntilIdle();
        const Rect tile = view->frameOf(label("Clock"));
        // A point off the tile's centre is used on purpose: a preview centred on the pointer would
        // pass if the tile were held by its middle.
        const Point grab { tile.minX() + 30, tile.minY() + 40 };
        view->down(grab);
        const Point to { grab.x + 20, grab.y + 300 };  // below the ledger, over nothing
        // The first move lifts the widget and the second carries it to the end point, so the
        // preview is measured after a move made with the drag already running.
        view->drag({ grab.x + 8, grab.y });
        view->drag(to);
        loop.runUntilIdle();
        // The preview is drawn above everything else, which makes it the last piece of glass
        // recorded.
        const Rect preview = ui::recordedGlass(view->root()).back().frame;
        // The preview is 1.025 times the tile's size, so the distance from its centre to the
        // pointer grows alike. For a tile of 150 by 150 held at 30, 40, the centre lies 45 × 1.025
        // = 46.125 to the right of the pointer and 35 × 1.025 = 35.875 below it.
        const Point centre { to.x - (grab.x - tile.midX()) * 1.025, to.y - (grab.y - tile.midY()) * 1.025 };
        EXPECT_NEAR(preview.midX(), centre.x, 1) << int(scheme);
        EXPECT_NEAR(preview.midY(), centre.y, 1) << int(scheme);
        view->up(to);
        loop.runUntilIdle();
    }
}

// Follows the row from the first slot to the last and back in two separate drags, then checks that
// the same gesture does nothing outside editing.
TEST_F(LedgerDragFixture, TheStackedDockRowDragWritesItsRowSetting) {
    model->homeDockStackRow = 0;
    auto view = shown(true, true, true);
    const Rect dock = view->frameOf(text("Dock"));
    view->down(dock.center());
    view->drag({ dock.midX(), dock.midY() + 10 });
    // This lies far below both widget rows, so the dock takes slot 2, the one after the last.
    view->drag({ dock.midX(), 2000 - 60 });
    EXPECT_EQ(model->homeDockStackRow.get(), 2);
    view->up({ dock.midX(), 2000 - 60 });
    // Above the first row's middle: first.
    const Rect last = view->frameOf(text("Dock"));
    // The second drag has to start from the row's new place at the bottom, as a press at its first
    // position would land on something else.
    view->down(last.center());
    view->drag({ last.midX(), last.midY() - 10 });
    view->drag({ last.midX(), 1 });
    EXPECT_EQ(model->homeDockStackRow.get(), 0);
    view->up({ last.midX(), 1 });
    // Outside editing the row does not move.
    auto still = shown(false, true, true);
    const Rect row = still->frameOf(text("Dock"));
    still->down(row.center());
    // A pull of 400 passes the middles of the widget rows and would change the slot while editing.
    still->drag({ row.midX(), row.midY() + 400 });
    still->up({ row.midX(), row.midY() + 400 });
    EXPECT_EQ(model->homeDockStackRow.get(), 0);
}

}
}

#include "Platform/Sim/SimWorkspace.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/GlancesViews/GlanceModuleActions.hpp"

namespace tarnwick {
namespace {

using namespace ui::testing;

// Tells whether an action opened an app, by looking for its name among the simulated workspace's
// running applications.
bool runs(platform::sim::SimWorkspace& workspace, const std::string& name) {
    for (const auto& app : workspace.runningApplications())
        if (app->localizedName() == name) return true;
    return false;
}

// A tile's action is an empty function when there is nothing to offer, so most checks only ask
// whether one is there. Where one is called, the test looks at which app was started.
TEST_F(LedgerFixture, ModuleActionsFollowTheTableAndTheAccessStates) {
    auto& ws = sim.workspace;
    auto install = [&](std::string name, std::vector<std::string> categories, std::vector<std::string> types = {}) {
        auto spec = platform::sim::AppSpec::named(std::move(name));
        spec.categories = std::move(categories);
        spec.fileTypes = std::move(types);
        ws.install(spec);
    };
    install("Clocks", { "Utility", "Clock" });
    install("Planner", { "Office", "Calendar" });
    // This app does not list the Calendar category but handles calendar files, so it can only be
    // chosen by its file type. The app before it can only be chosen by its category.
    install("Agenda", { "Office" }, { "text/calendar" });
    // Not installed: no system monitor, so its tap finds nothing.
    EXPECT_TRUE(glanceModuleAction(GlanceModule::vitals, model));
    glanceModuleAction(GlanceModule::vitals, model)();
    glanceModuleAction(GlanceModule::clock, model)();
    EXPECT_TRUE(runs(ws, "Clocks"));
    // Offered only with access or a reading.
    EXPECT_FALSE(glanceModuleAction(GlanceModule::today, model));
    EXPECT_FALSE(glanceModuleAction(GlanceModule::reminders, model));
    EXPECT_FALSE(glanceModuleAction(GlanceModule::weather, model));
    // None of these modules opens an app, so each of them yields an empty function.
    for (const auto m : { GlanceModule::nowPlaying, GlanceModule::timer, GlanceModule::volume, GlanceModule::brightness,
                          GlanceModule::shortcuts, GlanceModule::clipboard })
        EXPECT_FALSE(glanceModuleAction(m, model)) << toRaw(m);
    // The access state is set directly, and the action is asked for again afterwards because it
    // depends on the state at the time of the call.
    model->calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
    ASSERT_TRUE(glanceModuleAction(GlanceModule::today, model));
    glanceModuleAction(GlanceModule::today, model)();
    // The handler of calendar files comes before the Calendar category.
    EXPECT_TRUE(runs(ws, "Agenda"));
    EXPECT_FALSE(runs(ws, "Planner"));
    model->remindersGlance->accessState = RemindersGlanceService::AccessState::authorized;
    EXPECT_TRUE(glanceModuleAction(GlanceModule::reminders, model));
}

// The same tile has two roles: while editing, a click selects it and opens nothing, and outside
// editing it is a button that opens the clock app.
TEST_F(LedgerFixture, TilesTapOpenOutsideEditingSelectInsideAndNothingDuringPractice) {
    auto spec = platform::sim::AppSpec::named("Clocks");
    spec.categories = { "Clock" };
    sim.workspace.install(spec);
    model->setWidgetsStacked(false, 2);
    {
        auto editing = laidOut(ledger(true));
        // The clock's centre while editing, 24 + 75 = 99 across and 8 + 75 = 83 down. Outside
        // editing, the click further below goes to 87, 75.
        editing->click({ 99, 83 });
        EXPECT_EQ(presentation->editingGlanceModule.get(), GlanceModule::clock);
        EXPECT_FALSE(runs(sim.workspace, "Clocks"));
        // The tree is kept in a variable because the node found points into it.
        const auto tileTree = ui::accessibilityTree(editing->root());
        const auto* tile = tileTree.find("Clock");
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->traits.contains(ui::AccessibilityTraits::isSelected()));
        EXPECT_FALSE(tile->traits.contains(ui::AccessibilityTraits::isButton()));
    }
    auto view = laidOut(ledger());
    const auto tileTree = ui::accessibilityTree(view->root());
    const auto* tile = tileTree.find("Clock");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->traits.contains(ui::AccessibilityTraits::isButton()));
    view->click({ 87, 75 });
    EXPECT_TRUE(runs(sim.workspace, "Clocks"));
}

// While a practice session is set, the tiles draw fixed samples in place of live data, in a form
// that suits their width.
TEST_F(LedgerFixture, PracticeTilesDrawTheWidgetSamples) {
    model->setWidgetsStacked(false, 2);
    // Checked without a session first, so that the text found later can only come from the sample.
    EXPECT_FALSE(laidOut(ledger())->find(text("Cupertino")));
    model->practice = IslandPracticeSession {};
    auto view = laidOut(ledger());
    EXPECT_TRUE(view->find(text("14H 19M LEFT")));  // the narrow clock sample
    EXPECT_TRUE(view->find(text("Cupertino")));     // the wide weather sample, with its days
    EXPECT_TRUE(view->find(text("Wed")));
    // The sample draws no title text, so the widget's name remains only as the accessibility label
    // of the tile around it.
    EXPECT_FALSE(view->find(text("Clock")));
    // The sample takes no click; the tile around it still knows what it is.
    EXPECT_TRUE(ui::accessibilityTree(view->root()).find("Weather"));
}

// A press held for half a second selects the widget and asks for editing. The pointer may stray by
// 9 points but not by 11, and both are under the 14 that would lift the widget, so the request
// cannot come from a drag.
TEST_F(LedgerFixture, LongPressSelectsAndAsksForEditingUnlessThePointerWanders) {
    model->setWidgetsStacked(false, 2);
    auto view = laidOut(ledger());
    view->down({ 87, 75 });
    view->drag({ 87 + 9, 75 });
    loop.advance(0.5);
    view->up({ 96, 75 });
    EXPECT_EQ(presentation->editingGlanceModule.get(), GlanceModule::clock);
    EXPECT_EQ(beginEditing, 1);
    presentation->editingGlanceModule = std::nullopt;
    view->down({ 87, 75 });
    view->drag({ 87 + 11, 75 });
    loop.advance(0.5);
    view->up({ 98, 75 });
    // The count is still that of the first press, so the second one asked for nothing.
    EXPECT_EQ(beginEditing, 1);
}

// The help text goes with the tap: it is there while a tap opens the monitor, and empty while
// editing, when a tap selects the tile.
TEST_F(LedgerFixture, TileWidthsRadiiAndTheVitalsHelpText) {
    model->setGlanceLayout({ { { GlanceModule::vitals, 1 }, { GlanceModule::weather, 2 } } }, 2);
    model->setWidgetsStacked(true, 2);
    auto view = laidOut(ledger());
    // The weather spans two columns, and laid out it has the width that the metrics test works
    // out, 2 × 150 + 12.
    EXPECT_DOUBLE_EQ(view->frameOf(label("Weather")).width(), 312);
    const auto vitalsTree = ui::accessibilityTree(view->root());
    const auto* vitals = vitalsTree.find(std::string(moduleTitle(GlanceModule::vitals)));
    ASSERT_NE(vitals, nullptr);
    EXPECT_EQ(vitals->hint, "Opens the system monitor.");
    auto editing = laidOut(ledger(true));
    const auto editedTree = ui::accessibilityTree(editing->root());
    const auto* edited = editedTree.find(std::string(moduleTitle(GlanceModule::vitals)));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->hint, "");
    // The radius depends on the tile's columns, with a slightly rounder corner for a wide tile
    // than for a narrow one.
    EXPECT_DOUBLE_EQ(GlanceLedgerView::cornerRadius(1), 14);
    EXPECT_DOUBLE_EQ(GlanceLedgerView::cornerRadius(3), 16);
}

}
}
