#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {

std::optional<std::string> shelfDockBundle(const Tile& t) {
    return t.action.kind == TileAction::Kind::openApp ? std::optional(t.action.payload) : std::nullopt;
}

}

WindowShelfDock::TapOutcome WindowShelfDock::tapOutcome(const Tile& tile, bool isActionInFlight) {
    if (isActionInFlight) return TapOutcome::ignored;
    return shelfDockBundle(tile) == std::optional<std::string>(launcherBundleIdentifier) ? TapOutcome::openApps : TapOutcome::select;
}

ui::View WindowShelfDock::body(const ui::Environment&) const {
    const auto service = windowShelf;
    const bool inFlight = service && service->isActionInFlight();
    const auto openApps = onOpenApps;
    const auto select = onSelect;
    const auto tap = [service, openApps, select](const Tile& tile) {
        switch (tapOutcome(tile, service && service->isActionInFlight())) {
        case TapOutcome::ignored: break;
        case TapOutcome::openApps:
            if (openApps) openApps(tile);
            break;
        case TapOutcome::select:
            if (select) select(tile);
            break;
        }
    };
    RecentAppsDock dock { .activityState = activityState,
                          .windowShelf = windowShelf,
                          .tiles = tiles,
                          .fixedCount = 1,
                          .isPinned = isPinned,
                          .isMuted = isMuted,
                          .isOneRowLayout = isOneRowLayout,
                          .orientation = ui::Axis::horizontal,
                          .length = width,
                          .isVisible = true,
                          .artworkScale = 1,
                          .spacingReduction = 0,
                          .launcherDividerPadding = 0,
                          .edgeFadeWidth = std::nullopt,
                          .selectedWindowAppBundleIdentifier = shelfDockBundle(selectedTile),
                          .isInteractionDisabled = inFlight,
                          .status = [](const Tile&) { return TileStatus::idle(); },
                          .onOpenApp = tap,
                          .onShowWindows =
                              [service, select](const Tile& tile) {
                                  if (service && service->isActionInFlight()) return;
                                  if (select) select(tile);
                              },
                          .horizontalInset = 14 };
    return RecentAppsDockContainer { .activityState = activityState,
                                     .size = { width, height },
                                     .isMenu = false,
                                     .backgroundProgress = backgroundProgress,
                                     .orientation = ui::Axis::horizontal,
                                     .keepsExpanded = false,
                                     .animatesSizeChanges = true,
                                     .isHighlighted = false,
                                     .content = ui::View(dock) };
}

}
