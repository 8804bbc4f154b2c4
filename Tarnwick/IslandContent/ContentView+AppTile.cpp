// The status every island tile shows, and the app tile with its window-count badge, its quick actions and
// the task that keeps its window count fresh.
#include <algorithm>
#include <cmath>

#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/SecondaryClick.hpp"
#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/IslandContent/TileSwoopIn.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

using K = TileAction::Kind;

TileStatus activeWhen(bool on) { return on ? TileStatus::active() : TileStatus::idle(); }

// The role decides, not the action: a tile that opens an app but has another role gets neither a
// window badge nor a refresh loop.
bool isAppTile(const Tile& tile) { return tile.dynamicRole == TileDynamicRole::app; }

// A failed Low Power request shows on its tile while its event lasts: the event pops up only on the compact
// island, and the tile was clicked in the open one. The events are the view model's failure events.
Tile withLowPowerFailure(Tile tile, const std::optional<IslandEvent>& event) {
    // The event is recognised by its symbol, tint and title alone, so these strings must stay
    // equal to those the view model puts in its failure events. A change on one side only would
    // leave the tile looking normal.
    if (tile.action.kind != K::toggleLowPowerMode || !event || event->systemImage != "battery.25percent"
        || event->tint != IslandEvent::Tint::amber)
        return tile;
    if (event->title == "Low Power Unavailable") tile.label = "Unavailable";
    else if (event->title == "Allow at Login") tile.label = event->title;
    else return tile;
    tile.systemImage = "exclamationmark.triangle.fill";
    tile.tintHex = "#FF9F0A";
    // `tile` is a by-value copy, so the caller's tile keeps its label, symbol and tint.
    return tile;
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first suspension.
Task<void> windowCountLoop(std::shared_ptr<WindowShelfService> shelf, Tile tile, std::optional<std::string> bundleID) {
    if (!isAppTile(tile) || !bundleID || *bundleID == launcherBundleIdentifier) co_return;
    for (;;) {
        if (currentTaskIsCancelled()) co_return;
        // The first refresh happens at once and the wait comes after it, so a newly shown tile
        // need not sit through an interval for its count.
        shelf->refreshWindowCount(*bundleID, false);
        const bool slept = co_await sleep(ContentView::windowCountRefreshInterval);
        // Cancellation during the sleep ends the loop before another refresh.
        if (!slept || currentTaskIsCancelled()) co_return;
    }
}

}

TileStatus ContentView::tileStatus(const Tile& tile) const {
    const IslandPresentation& p = *presentation;
    switch (tile.action.kind) {
    case K::openApp: return activeWhen(model->isRunning(tile.action.payload));
    // A missing progress means no timer is reported for this tile's minutes, and the tile stays
    // idle.
    case K::startTimer: {
        const std::int64_t minutes = tile.action.minutes;
        const auto progress = model->timerProgress(minutes);
        if (!progress) return TileStatus::idle();
        const auto& t = model->timerActivity;
        // The activity counts as paused for this tile only when its total matches the tile's
        // length to within half a second. A 25-minute tile compares with 1500 seconds, so a paused
        // total of 1499.8 matches, while a 30-minute tile ignores it.
        const bool paused = t && t->paused && std::abs(t->totalDuration - double(minutes) * 60) < 0.5;
        return TileStatus::progress(*progress, paused);
    }
    case K::toggleMute: return activeWhen(model->isMuted.get());
    case K::openWiFiPanel: return activeWhen(p.activeCrownSlot.get() == EarSlot::wifi);
    case K::openBluetoothPanel: return activeWhen(p.activeCrownSlot.get() == EarSlot::bluetooth);
    case K::openNotificationCenter: return activeWhen(p.isNotificationCenterOpen.get());
    case K::openWindowSwitcher: return activeWhen(p.activeWindowShelfTile.get().has_value());
    case K::openFiles: return activeWhen(p.isFilesOpen.get());
    case K::openPasswords: return activeWhen(p.isPasswordsOpen.get());
    // These kinds have no state to show. They are listed without a default so that compilers can
    // warn when a new kind is not handled; the return after the switch covers values outside the
    // enumeration.
    case K::openURL:
    case K::runShortcut:
    case K::togglePin:
    case K::toggleMediaPlayPause:
    case K::lockScreen:
    case K::startScreenSaver:
    case K::openLaunchpad:
    case K::toggleLowPowerMode: return TileStatus::idle();
    }
    return TileStatus::idle();
}

// The key for the tile's refresh task: the bundle identifier while the tile's page is open and
// unobstructed, otherwise nothing. An empty key makes windowCountLoop return at once, so hidden
// tiles do not keep refreshing. The conditions match those in openAppCellQuickActions.
std::optional<std::string> ContentView::appTileTaskKey(const Tile& tile, ExpandedPage page) const {
    const IslandPresentation& p = *presentation;
    if (tile.action.kind != K::openApp) return std::nullopt;
    if (!p.isExpanded() || p.expandedPage.get() != page || p.isArrangingSections.get()) return std::nullopt;
    if (p.activeCrownSlot.get() || p.activeQuickActionTile.get() || p.activeWindowShelfTile.get()) return std::nullopt;
    return tile.action.payload;
}

ui::View ContentView::appTile(const Tile& tile, ExpandedPage page, std::optional<int> entranceIndex, bool skipsEntrance,
                              bool acceptsAnyClick, bool usesBalancedMenuAppearance) const {
    // The callbacks hold this shared copy rather than `this`, because they can run after the
    // current view value is gone.
    const auto self = sharedCopy();
    const std::shared_ptr<WindowShelfService> shelf = windowShelf.get();
    std::optional<std::string> bundleID;
    // Empty means the count is not known yet, which differs from zero; the badge is hidden in that
    // case.
    std::optional<int> count;
    bool partial = false;
    if (tile.action.kind == K::openApp) {
        bundleID = tile.action.payload;
        if (const auto it = shelf->counts->find(*bundleID); it != shelf->counts->end()) count = it->second;
        partial = shelf->partialCountBundleIdentifiers->contains(*bundleID);
    }
    // Only the drawn tile carries the failure text. Status, action and badge keep using the
    // original, so a click still runs the tile's real action.
    const Tile shownTile = withLowPowerFailure(tile, model->activeEvent.get());
    ui::View button = TileButton { .tile = shownTile,
                                   .status = tileStatus(tile),
                                   .isPinned = presentation->isPinned.get(),
                                   .isMuted = model->isMuted.get(),
                                   .isOneRowLayout = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow,
                                   .usesBalancedMenuAppearance = usesBalancedMenuAppearance,
                                   .action = [self, tile] { self->runTile(tile); },
                                   .badge = [self, tile, bundleID, count, partial] {
                                       // An unknown count is passed as 0 together with hidden =
                                       // true.
                                       return self->windowCountBadge(tile, bundleID, tile.label, count.value_or(0), partial, !count);
                                   } };
    // With the caller's flag any right press counts; without it a control-click is left to the island.
    const auto accepts = [acceptsAnyClick](const platform::Event& e) { return acceptsAnyClick || (e.modifierFlags & ui::modifierFlag::control) == 0; };
    // A secondary click and a long press both lead to openAppCellQuickActions, which checks the
    // island's state for itself. The cell observes the shelf because the count and its partial
    // mark were read from it above; `shelf` must therefore not be null, even for tiles that open
    // no app.
    ui::View cell = button.background(SecondaryClickTarget { .acceptsEvent = accepts,
                                                             .action = [self, tile, page] { return self->openAppCellQuickActions(tile, page); } })
                        .simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self, tile, page] { self->openAppCellQuickActions(tile, page); }))
                        .task(appTileTaskKey(tile, page), [self, tile](const std::optional<std::string>& key) { return self->refreshWindowCountLoop(tile, key); })
                        .observe(*shelf);
    if (skipsEntrance) return cell;
    // A tile without an entrance index enters as index 0.
    return TileSwoopIn { .content = cell, .index = entranceIndex.value_or(0), .isActive = true, .isEnabled = true };
}

bool ContentView::showsWindowCountBadge(const Tile& tile, const std::optional<std::string>& bundleID, int count, bool hidden) {
    // An empty bundle identifier does not equal the launcher's, so it does not hide the badge by
    // itself; appTile hides it through the unknown count.
    if (!isAppTile(tile) || bundleID == launcherBundleIdentifier || hidden) return false;
    // One window needs no badge, which is also why the help and accessibility texts can always use
    // the plural.
    return count >= 2;
}

std::string ContentView::windowCountBadgeHelp(const std::string& name, int count, bool isPartial) {
    // A partial count is a lower bound: 5 windows of Editor read "Show at least 5 windows for
    // Editor".
    return (isPartial ? "Show at least " : "Show ") + std::to_string(count) + " windows for " + name;
}

std::string ContentView::windowCountBadgeAccessibilityLabel(const std::string& name, int count, bool isPartial) {
    return name + (isPartial ? ", at least " : ", ") + std::to_string(count) + " windows";
}

ui::View ContentView::windowCountBadge(const Tile& tile, const std::optional<std::string>& bundleID, const std::string& name, int count,
                                       bool isPartial, bool hidden) const {
    // An empty view stands in for a hidden badge, so appTile can pass the badge callback for each
    // tile without testing first.
    if (!showsWindowCountBadge(tile, bundleID, count, hidden)) return ui::View();
    const double s = presentation->effectiveScale();
    const auto self = sharedCopy();
    return ui::View(ui::Button(windowCountBadgeLabel(count, isPartial, tile), [self, tile] { self->showAppWindows(tile); }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .offset(4 * s, -4 * s)
        .help(windowCountBadgeHelp(name, count, isPartial))
        .accessibilityLabel(windowCountBadgeAccessibilityLabel(name, count, isPartial))
        .accessibilityAction("Show windows", [self, tile] { self->showAppWindows(tile); });
}

ui::View ContentView::windowCountBadgeLabel(int count, bool isPartial, const Tile& tile) const {
    const auto& shown = presentation->activeWindowShelfTile.get();
    // The badge is drawn as selected while the window shelf is open for this very tile, matched by
    // id.
    return WindowShelfCountBadge { .count = count, .isPartial = isPartial, .isSelected = shown && shown->id == tile.id, .minimumHitSize = 36 };
}

void ContentView::openTileQuickActions(const Tile& tile) const {
    // A tile that is no app and has at most two quick actions goes straight to editing its home
    // action. App tiles, and others with three or more, open the quick actions from the dock.
    if (!isAppTile(tile) && model->quickActionCount(tile, false) <= 2) {
        presentation->beginEditingHomeAction(tile.id);
        return;
    }
    presentation->openQuickActionsFromDock(tile);
}

bool ContentView::openAppCellQuickActions(const Tile& tile, ExpandedPage page) const {
    const IslandPresentation& p = *presentation;
    // The state is checked when the click or press arrives, since it may have changed after the
    // view was built. The result is true only when quick actions or the editor were requested.
    if (!p.isExpanded() || p.expandedPage.get() != page || p.isArrangingSections.get()) return false;
    if (p.activeCrownSlot.get() || p.activeQuickActionTile.get() || p.activeWindowShelfTile.get()) return false;
    openTileQuickActions(tile);
    return true;
}

bool ContentView::isInsideRecentAppsScroller(Point windowPoint, std::optional<double> contentHeight, bool enabled) const {
    // When the check is disabled, each point counts as inside.
    if (!enabled) return true;
    const auto frame = presentation->currentRecentAppsScrollFrame();
    if (!frame || !contentHeight) return false;
    // The window point is measured from the bottom and the scroll frame from the top, so y is
    // flipped: at a content height of 300, a y of 40 becomes 260.
    return frame->contains({ windowPoint.x, *contentHeight - windowPoint.y });
}

bool ContentView::isInsideRecentAppsScroller(const platform::Event& event, bool enabled) const {
    if (!enabled) return true;
    const auto window = event.window.lock();
    // The event holds its window weakly. If that window is gone there is no height to flip with,
    // and the point counts as outside.
    return isInsideRecentAppsScroller(event.locationInWindow, window ? std::optional(window->frame().height()) : std::nullopt, enabled);
}

Task<void> ContentView::refreshWindowCountLoop(Tile tile, std::optional<std::string> bundleID) const {
    // This is a plain function that hands the shelf pointer to the coroutine, so the running loop
    // never refers to this ContentView.
    return windowCountLoop(windowShelf.get(), std::move(tile), std::move(bundleID));
}

}
