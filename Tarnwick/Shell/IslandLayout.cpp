/*
 * Computes how large the open island is and which places around it react to the pointer.
 * expandedIslandSize picks a width and a height for whichever pane is open, or adds up the home
 * page's sections, and returns geometry carrying that size. islandDockRects places the docks
 * around a given island rectangle, and interactiveRects keeps those the presentation shows. The
 * rectangles are unscaled, so a pointer location must first pass through islandPoint, or
 * localIslandPoint in a view. A direction argument lets the same arithmetic serve y-up and y-down
 * coordinates.
 */
#include "Tarnwick/Shell/IslandLayout.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"

namespace tarnwick {

namespace {

using TileGridLayout = IslandViewModel::TileGridLayout;

double clamp0(double x) { return std::max(0.0, x); }

// A region of height h whose top lies d below the island's top edge.
double belowTop(const Rect& island, VerticalDirection dir, double d, double h) {
    // The result is the region's minY, so with y up its height comes off too: a top at 900, d 10
    // and h 200 give 690. With y down, a top at 0 gives 10.
    return dir == VerticalDirection::up ? island.maxY() - d - h : island.minY() + d;
}

// A region of height h that lies a gap g below the island's bottom edge.
double belowBottom(const Rect& island, VerticalDirection dir, double g, double h) {
    return dir == VerticalDirection::up ? island.minY() - g - h : island.maxY() + g;
}

}

// Screen coordinates, y up: the island hangs from the notch's top edge and is centred on it, so a
// taller island grows downwards only.
Rect islandRect(const IslandPresentation& p) {
    const Size size = p.islandSize();
    const Rect& notch = p.geometry->notchRect;
    return { notch.midX() - size.width / 2, notch.maxY() - size.height, size.width, size.height };
}

// Undoes the island's magnification on the point instead of magnifying every rectangle, so one
// reduced point can be tested against all of interactiveRects.
Point islandPoint(Point screenPoint, const IslandPresentation& p) {
    return reducedAbout(screenPoint, p.geometry->scaleAnchor(), p.effectiveScale());
}

// Zero when no platform services or screens are installed; isInstalled is asked before current.
// Entries whose display ID is 0 are not counted.
int screenCount() {
    if (!platform::Services::isInstalled() || !platform::Services::current().screens) return 0;
    const auto screens = platform::Services::current().screens->screens();
    return int(std::count_if(screens.begin(), screens.end(), [](const auto& s) { return s.displayID != 0; }));
}

IslandDockRects islandDockRects(const IslandPresentation& p, const Rect& R, VerticalDirection dir,
                                std::optional<Size> recentAppsDockSize, int screens) {
    IslandDockRects d;
    const NotchGeometry& g = p.geometry.get();
    // The docks' distance below the island's top edge: the notch height in unscaled points plus
    // the content inset, less 22.5, and not below zero.
    const double inset = clamp0(g.notchRect.height() / g.expandedScale + p.expandedContentInset() - 22.5);
    {
        const double w = p.settingsNavigationDock.width.get();
        const int n = int(visibleSettingsSections(screens).size());
        // Each section takes 36 with 3 between neighbours and 22 of padding, so 5 sections give
        // 180 + 12 + 22 = 214, unless the content's maximum height is smaller.
        const double h = std::min(clamp0(p.maximumContentHeight()), 36.0 * n + 3.0 * std::max(0, n - 1) + 22);
        // On an island shorter than the inset the dock's top stops at the island's bottom edge.
        const double t = std::min(clamp0(R.height()), inset);
        d.settingsDock = { R.minX() - 4.25 - w, belowTop(R, dir, t, h), w, h };
    }
    {
        const int n = std::max(0, p.pageDockItemCount());
        const double h = 36.0 * n + 9.0 * std::max(0, n - 1) + 22;
        // 54 out and 58 wide, so the dock reaches 4 under the island's edge and leaves no dead
        // strip for the pointer to cross. The action dock overlaps the right edge by the same 4.
        d.pageDock = { R.minX() - 54, belowTop(R, dir, inset, h), 58, h };
    }
    {
        const double w = p.actionNavigationDock.width.get();
        // At least one item is counted, so an empty action dock still measures 58; an empty page
        // dock shrinks to its 22 of padding.
        const int n = std::max(1, p.actionDockItemCount());
        const double h = 36.0 * n + 3.0 * (n - 1) + 22;
        d.actionDock = { R.maxX() - 4, belowTop(R, dir, inset, h), w, h };
    }
    // A 360 × 96 band 7.6 below the island, cut to 84 about its centre.
    d.windowShelf = hitBandRects(R, dir != VerticalDirection::up, 7.6).front();
    const Size m = recentAppsDockSize.value_or(p.recentAppsDockMenuSize());
    // With an action tile set the dock takes the full menu height, otherwise 84. The gap below
    // shifts by half the difference, so dock and base share a centre: a 96-high menu puts the
    // 84-high dock 7.6 + 48 - 42 = 13.6 below the island.
    const double H = p.recentAppsDockActionTile.get() ? m.height : 84;
    d.recentAppsDockSize = m;
    d.recentAppsDockBase = { R.midX() - m.width / 2, belowBottom(R, dir, 7.6, m.height), m.width, m.height };
    d.recentAppsDock = { R.midX() - m.width / 2, belowBottom(R, dir, 7.6 + m.height / 2 - H / 2, H), m.width, H };
    return d;
}

// The island body always comes first; the rest follow by visibility. Rectangles may overlap, so
// callers should ask whether any contains the point, as IslandRegionView::takes does.
std::vector<Rect> interactiveRects(const IslandPresentation& p, const Rect& R, VerticalDirection dir,
                                   std::optional<Size> recentAppsDockSize, int screens) {
    std::vector<Rect> rects { R };
    const IslandDockRects d = islandDockRects(p, R, dir, recentAppsDockSize, screens);
    if (p.showsSettingsNavigationDock()) rects.push_back(d.settingsDock);
    if (p.isPageDockVisible()) rects.push_back(d.pageDock);
    if (p.isActionDockVisible()) rects.push_back(d.actionDock);
    if (p.isWindowShelfPaneVisible()) rects.push_back(d.windowShelf);
    if (p.isExpanded() && p.isRecentAppsDockAvailable()) rects.push_back(d.recentAppsDock);
    if (p.isFilesPaneVisible() && FilesHooks::trayEntryCount(p.practiceFiles.get().get()) > 0)
        rects.push_back({ R.midX() - 167, belowBottom(R, dir, 12, 42), 334, 42 });
    return rects;
}

// The screen-space form. Both forms must go through the same rules, or global pointer checks and
// the views' hit tests would disagree.
std::vector<Rect> interactiveRects(const IslandPresentation& p, std::optional<Size> recentAppsDockSize) {
    return interactiveRects(p, islandRect(p), VerticalDirection::up, recentAppsDockSize, screenCount());
}

// Empty means the slot opens no panel of its own. Keep the cases in step with earSlotPanelWidth: a
// slot added to the enum but not here gets no height, while the width's default case still gives
// it one.
std::optional<double> earSlotPanelHeight(EarSlot slot, TileGridLayout layout) {
    const bool oneRow = layout == TileGridLayout::oneRow;
    switch (slot) {
    case EarSlot::none:
    case EarSlot::notifications:
    case EarSlot::windows:
    case EarSlot::pin: return std::nullopt;
    case EarSlot::time:
    case EarSlot::date:
    case EarSlot::weekday:
    case EarSlot::weekdayAndDate: return 214;
    case EarSlot::battery:
    case EarSlot::weather:
    case EarSlot::timer: return 156;
    case EarSlot::volume: return 144;
    case EarSlot::wifi: return 425;
    case EarSlot::bluetooth: return oneRow ? 250 : 276;
    case EarSlot::cpu:
    case EarSlot::gpu:
    case EarSlot::memory:
    case EarSlot::network: return 170;
    case EarSlot::systemStats: return oneRow ? 160 : 220;
    }
    return std::nullopt;
}

std::optional<double> earSlotPanelWidth(EarSlot slot, TileGridLayout layout, double wideWidth) {
    const bool oneRow = layout == TileGridLayout::oneRow;
    switch (slot) {
    case EarSlot::none:
    case EarSlot::notifications:
    case EarSlot::windows:
    case EarSlot::pin: return std::nullopt;
    case EarSlot::battery:
    case EarSlot::weather:
    case EarSlot::timer: return 560;
    case EarSlot::time:
    case EarSlot::date:
    case EarSlot::weekday:
    case EarSlot::weekdayAndDate: return oneRow ? std::max(480.0, wideWidth) : 480;
    default: return oneRow ? wideWidth : 360;
    }
}

// Wi-Fi and Bluetooth share one stored panel height, 425 until it is set, so editing their rows in
// earSlotPanelHeight does not change this result.
std::optional<double> crownPanelHeight(EarSlot slot, const IslandPresentation& p, TileGridLayout layout) {
    if (slot == EarSlot::wifi || slot == EarSlot::bluetooth) return p.wifiPanelHeight.get().value_or(425);
    return earSlotPanelHeight(slot, layout);
}

namespace {

// The open home page's content height.
double homeHeight(const IslandPresentation& p, double homeWidth) {
    const IslandViewModel& model = p.model();
    const std::int64_t page = p.expandedPage->rawValue;
    auto sections = model.visibleSections(page, false);
    if (sections.empty()) return 150;
    const auto has = [&](IslandPageSection s) { return std::find(sections.begin(), sections.end(), s) != sections.end(); };
    // Actions and recents on the same page share one menu. Erasing recents keeps its own height
    // and one section gap out of the sum; the actions case then measures both.
    const bool combined = has(IslandPageSection::actions) && has(IslandPageSection::recents);
    if (combined) std::erase(sections, IslandPageSection::recents);
    const bool showsWidgets = model.pageShowsWidgets(page);
    if (sections.empty()) return showsWidgets ? 6 : 0;

    const int tileCount = int(model.tiles->size());
    // Editing adds one more cell while there are fewer than 6 tiles: 5 count as 6, and 6 stay 6.
    const int n = tileCount + (p.isEditingHomeActions.get() && tileCount < 6 ? 1 : 0);
    const std::size_t pageCount = model.pageIDs().size();
    const bool oneRow = model.tileGridLayout == TileGridLayout::oneRow;

    double height = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const bool last = i + 1 == sections.size();
        switch (sections[i]) {
        case IslandPageSection::nowPlaying: height += 172; break;
        case IslandPageSection::recents:
            height += actionGridHeight(model.compactAppsDockTiles(), oneRow, false, true);
            break;
        case IslandPageSection::widgets: {
            const bool stacked = model.widgetsStacked(page);
            height += glanceLedgerHeight(model.glanceLayoutForPage(page).pages, stacked) + 4;
            if (model.hasSectionsAfterWidgets(page)) height += 8;
            if (p.isEditingGlanceLayout.get()) height += stacked ? 52 : 70;
            break;
        }
        case IslandPageSection::actions:
            if (combined) {
                const CombinedMenuLayout menu(n, homeWidth - 36 - 21, model.combinedMenuControlsFraction.get(),
                                              combinedMenuRowHeight(model.appsDockTiles()));
                height += combinedMenuSectionHeight(menu.rowCount, menu.rowHeight);
            } else if (page != 0) {
                height += actionsPaneHeight(n, true);
            } else {
                height += actionsPaneHeight(n, false) + (pageCount > 1 && last ? 6 : 8);
            }
            break;
        }
    }
    // 12 between neighbours, so three sections add 24. The list is not empty here, which keeps the
    // unsigned size() - 1 from wrapping.
    height += 12.0 * (sections.size() - 1);
    const auto lastSection = sections.back();
    if (showsWidgets) height += 6;
    else if (pageCount > 1
             && (lastSection == IslandPageSection::recents || (lastSection == IslandPageSection::actions && page != 0)))
        height += 6;
    return height;
}

}

// Only expandedSize differs in the result. The incoming expandedSize is also an input to the
// widths, so pass the base geometry, not an earlier result.
NotchGeometry expandedIslandSize(const IslandPresentation& p, const NotchGeometry& cg, const Rect& vf) {
    const IslandViewModel& model = p.model();
    const Rect& S = cg.screenFrame;
    const double W = S.width(), Hs = S.height();
    const Rect& notch = cg.notchRect;
    const double mid = notch.midX();
    const double left = std::max(S.minX(), vf.minX()), right = std::min(S.maxX(), vf.maxX());
    const double floorY = std::max(S.minY(), vf.minY());
    const TileGridLayout grid = model.tileGridLayout;
    const bool oneRow = grid == TileGridLayout::oneRow;
    const double inset = p.expandedContentInset();
    const double learn = p.learningPanelHeight();

    // Room for the side docks: a 4.25 gap, the 164-pt dock and a 12-pt margin on each side.
    const double leftRoom = clamp0(std::floor(2 * (mid - left - 180.25)));
    // The island is centred on the notch, so the tighter side decides for both: a middle at 500
    // with 500 free on each side allows floor(2 × 319.75) = 639.
    const double R = std::min(clamp0(std::floor(2 * (right - mid - 180.25))), leftRoom);
    const double O = std::min({ std::max(704.0, std::min(cg.expandedSize.width, cg.compactSize.width)), R, W - 120 });
    const double B = std::min(W - 120, (cg.expandedSize.width - 60) * 0.25 * 5 + 52 + 32);

    const auto& settings = p.settingsSection.get();
    const auto& crownSlot = p.activeCrownSlot.get();
    const bool setupOrLibrary = p.isShowingSetupStep() || p.isShowingLearningLibrary();
    // Only the left side limits the settings pane, since its dock stands there.
    const double settingsWidth = std::min(leftRoom, setupOrLibrary ? 704.0 : 600.0);
    // Subtracts everything the final height adds around the content, so the finished island stays
    // 48 above the floor while there is room at all. The pane's measured height applies if
    // smaller, and 444 stands in until it is known.
    const double settingsHeight =
        std::min(clamp0(std::floor(S.maxY() - floorY - 48 - notch.height() / cg.expandedScale - inset - 14 - learn)),
                 p.settingsContentHeight.get().value_or(444));
    const auto crownHeight = crownSlot ? crownPanelHeight(*crownSlot, p, grid) : std::nullopt;
    const auto crownWidth = crownSlot ? earSlotPanelWidth(*crownSlot, grid, B) : std::nullopt;

    // The first open pane in this chain sets the content height; empty means the home page. The
    // width chain below tests panes in the same order and must keep doing so, or one pane's height
    // would meet another's width.
    std::optional<double> U;
    if (p.isFilesOpen.get()) {
        const auto files = FilesHooks::layoutOf(p.filesSession.get());
        // A scrolled list grows to its fitted height within 214 and 40% of the screen: on a
        // 1000-high screen, 520 becomes 400 and 150 becomes 214.
        U = files.isScrolledForMoreFiles ? std::max(214.0, std::min(0.4 * Hs, files.fittedContentHeight)) : 214;
    } else if (p.isPasswordsOpen.get()) U = 380;
    else if (settings) U = settingsHeight;
    else if (p.isPageEditorOpen.get()) U = std::min(560.0, O) - 36 >= 428 ? 212 : 384;
    else if (p.isNotificationCenterOpen.get()) U = 310;
    else if (p.crownEditorLane.get()) {
        const auto& crown = model.crownLayout.get();
        const int k = int(CrownEditorPane::slotCatalog(crown.left, crown.right).size());
        // With 10 slots: 320 of rows, 72 and 6 fixed, and 54 of gaps make 452.
        U = 32.0 * k + 72 + 6.0 * (k - 1) + 6;
    } else if (crownHeight) U = *crownHeight;
    else if (p.activeWindowShelfTile.get()) U = 204;
    else if (const auto& tile = p.activeQuickActionTile.get()) {
        const int count = model.quickActionCount(*tile, p.isEditingQuickActions.get());
        // The grid must be measured at the width the island will get: B in one row, otherwise the
        // base width, which applies because the width chain leaves Wp empty then.
        U = balancedGridHeight(count, oneRow, oneRow ? B : cg.expandedSize.width);
        if (tile->action.opensApplication("com.apple.dt.Xcode") && model.hasXcodeContextChoices()) *U += 47;
    }
    // Panes get the learning panel's height here; the home branch adds it itself, so it counts
    // once either way.
    if (U) *U += learn;

    std::optional<double> Wp;
    if (p.isFilesOpen.get()) Wp = 716;
    else if (p.isPasswordsOpen.get()) Wp = 460;
    else if (settings) Wp = settingsWidth;
    else if (p.isPageEditorOpen.get()) Wp = std::min(560.0, O);
    else if (p.isNotificationCenterOpen.get()) Wp = 440;
    else if (p.crownEditorLane.get()) Wp = 595;
    else if (p.activeWindowShelfTile.get())
        Wp = std::min(std::max(cg.compactSize.width, W - 72),
                      std::max(p.windowShelfFittedPaneWidth.get().value_or(770), notch.width() + 324));
    else if (crownWidth) Wp = *crownWidth;
    else if (p.activeQuickActionTile.get()) {
        if (oneRow) Wp = B;
    } else Wp = O;

    // While a crown slot is active outside settings and the page editor, the content keeps at
    // least 120.
    double contentHeight;
    if (!U) contentHeight = learn + homeHeight(p, O);
    else if (!settings && !p.isPageEditorOpen.get() && crownSlot) contentHeight = std::max(120.0, *U);
    else contentHeight = *U;

    // Settings, the page editor and home may be narrower than the base sizes; other panes may not.
    // A 460-wide pane with base widths 640 and 500 becomes 500.
    const double minimum = !settings && !p.isPageEditorOpen.get() && !p.isShowingHome()
        ? std::min(cg.expandedSize.width, cg.compactSize.width)
        : 0;
    const double N = Wp ? std::min(W - 120, std::max(*Wp, minimum)) : cg.expandedSize.width;
    double H = notch.height() / cg.expandedScale + inset + contentHeight + 14;
    // While learning is active the whole island, not just its content, is held 48 above the floor.
    if (p.isLearningActive()) H = std::min(H, clamp0(std::floor(S.maxY() - floorY - 48)));

    NotchGeometry result = cg;
    result.expandedSize = { N, H };
    return result;
}

}
