// Tiles pressed in the island, the apps the window-shelf dock lists, and the quick actions of a tile.
#include <algorithm>

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using K = TileAction::Kind;

// Compares the tile's action with the launcher's bundle identifier, so a launcher tile is
// recognised whatever its id.
bool isLauncher(const Tile& tile) { return tile.action.opensApplication(launcherBundleIdentifier); }

}

// Clears the active shelf tile before the run, because in the other order a shelf tile set during
// the run would be wiped at once. The check avoids a write when no shelf is active.
void ContentView::performTile(const Tile& tile) const {
    if (presentation->activeWindowShelfTile.get()) presentation->activeWindowShelfTile = std::nullopt;
    runTileFromPracticeGate(tile);
}

// Works in two passes: during a practice the first switch decides whether the kind may run, then
// the second runs it. A kind added only to the second switch is refused in every practice until
// the first one allows it too.
void ContentView::runTileFromPracticeGate(const Tile& tile) const {
    IslandPresentation& p = *presentation;
    if (model->practice.get()) {
        bool allowed = false;
        switch (tile.action.kind) {
        case K::togglePin:
        case K::openWiFiPanel:
        case K::openBluetoothPanel:
        case K::openNotificationCenter: allowed = true; break;
        case K::openWindowSwitcher: allowed = windowShelf.get()->sampleWindows->has_value(); break;
        case K::openFiles: allowed = p.practiceFiles.get() != nullptr; break;
        case K::openPasswords: allowed = p.practiceVault.get() != nullptr; break;
        default: break;
        }
        // A refused press runs nothing but is still reported, with the same signal for each
        // refused kind.
        if (!allowed) {
            p.recordPracticeSignal(IslandPracticeSignal::recentAppOpened);
            return;
        }
    }
    switch (tile.action.kind) {
    case K::togglePin: p.togglePin(); return;
    case K::openWiFiPanel: p.toggleCrownSlot(EarSlot::wifi); return;
    case K::openBluetoothPanel: p.toggleCrownSlot(EarSlot::bluetooth); return;
    case K::openNotificationCenter: p.openNotificationCenter(); return;
    case K::openWindowSwitcher: {
        // The shelf opens for the service's current app, not for the pressed tile. Nothing happens
        // when there is no current tile, when it has no application, or when that application is
        // the launcher.
        const auto current = RecentAppsService::shared().currentAppTile();
        const auto app = current ? current->action.application() : std::nullopt;
        if (!app || *app == launcherBundleIdentifier) return;
        p.openWindowShelf(*current);
        windowShelf.get()->loadWindows(*app);
        return;
    }
    case K::openFiles: p.openFiles(); return;
    case K::openPasswords: p.openPasswords(); return;
    default: model->perform(tile); return;
    }
}

// While a shelf is active the press only closes it and the tile does not run; it takes a second
// press to run the tile.
void ContentView::runTileOrCloseWindowShelf(const Tile& tile) const {
    if (presentation->activeWindowShelfTile.get()) {
        closeWindowShelf();
        return;
    }
    runTile(tile);
}

void ContentView::closeWindowShelf() const {
    if (presentation->activeWindowShelfTile.get()) presentation->activeWindowShelfTile = std::nullopt;
}

// Keeps the order of the recent tiles, drops the launcher and puts the given tile first if its app
// is not listed. Recents of launcher, A, B with tile C give C, A, B; with tile B they give A, B.
std::vector<Tile> ContentView::recentAppTilesForDock(const Tile& tile) const {
    std::vector<Tile> tiles;
    for (const auto& t : model->recentAppTiles.get())
        if (!isLauncher(t)) tiles.push_back(t);
    const auto app = tile.action.application();
    // Matches by application rather than by tile id, so a second tile for the same app is not
    // added. Two tiles without an application also count as equal here.
    if (std::ranges::none_of(tiles, [&app](const Tile& t) { return t.action.application() == app; })) tiles.insert(tiles.begin(), tile);
    return tiles;
}

// Editing returns the whole list, hidden actions included; otherwise the keys in the tile's hidden
// set are left out and the order is kept.
std::vector<ContentView::QuickActionItem> ContentView::shownQuickActions(const std::vector<QuickActionItem>& actions, const Tile& tile, bool editing) {
    if (editing) return actions;
    std::vector<QuickActionItem> shown;
    for (const auto& a : actions)
        if (!tile.hiddenQuickActions.contains(a.key)) shown.push_back(a);
    return shown;
}

ContentView::QuickActionGridMetrics ContentView::quickActionGridMetrics(int count, bool compact, bool oneRowLayout, double expandedWidth) {
    const int columns = compact ? RecentAppsDock::columnCount(count) : balancedGridColumns(count, oneRowLayout, expandedWidth);
    const double item = compact ? 80 : 104;
    // Item widths plus a gap of 8 between neighbours, before scaling: 4 compact columns give 80 *
    // 4 + 3 * 8 = 344. The max keeps the gap term from going negative when there are no columns.
    return { columns, item, item * columns + std::max(columns - 1, 0) * 8 };
}

bool ContentView::showsXcodeSection(const Tile& tile) const {
    return tile.action.opensApplication(xcodeBundleIdentifier) && model->hasXcodeContextChoices();
}

ui::View ContentView::quickActionsView(const Tile& tile, bool compact) const { return quickActionsView(tile, compact, quickActions(tile)); }

ui::View ContentView::quickActionsView(const Tile& tile, bool compact, const std::vector<QuickActionItem>& actions) const {
    const double f = presentation->effectiveScale();
    // The compact form is never in editing, even while the presentation's flag is set, so hidden
    // actions stay hidden there.
    const bool editing = !compact && presentation->isEditingQuickActions.get();
    const auto shown = shownQuickActions(actions, tile, editing);
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    const QuickActionGridMetrics metrics = quickActionGridMetrics(int(shown.size()), compact, oneRow, presentation->geometry->expandedSize.width);
    // The spacing of 8 must agree with the gap counted in quickActionGridMetrics, otherwise the
    // maximum width below no longer fits the columns. Both are scaled by f only here.
    std::vector<ui::GridItem> columns(std::size_t(metrics.columns), ui::GridItem::flexible(10).withSpacing(8 * f));
    ui::Views items;
    // Counts the shown actions only, so a hidden one leaves no gap in the offsets.
    int offset = 0;
    for (const auto& a : shown) items.push_back(quickActionGridItem(offset++, a, tile, compact, editing));
    ui::Views stack;
    stack.push_back(ui::LazyVGrid(std::move(columns), ui::HorizontalAlignment::center, 8 * f, std::move(items))
                        .frame(ui::maxWidth(metrics.gridWidth * f)));
    if (showsXcodeSection(tile))
        stack.push_back(TileSwoopIn { .content = xcodeQuickActionsFooter(compact), .index = 2, .isActive = true, .isEnabled = !compact });
    return ui::VStack(ui::HorizontalAlignment::center, 10 * f, std::move(stack))
        .padding(ui::Edge::horizontal, compact ? 0 : 10 * f)
        .animation(std::optional(animationC()), editing);
}

}
