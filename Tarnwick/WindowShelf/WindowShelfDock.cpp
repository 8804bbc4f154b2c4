/*
 * Feeds the shelf's tiles and window counts to the recent-apps dock and decides what a click on a
 * tile means. The tap handler asks tapOutcome and then calls the open or select callback given by
 * the caller. Counts come through lookups that hold the shelf weakly, while the click handlers
 * hold it strongly. A running window action blocks clicks twice: through the disabled flag set
 * when the dock is drawn, and again when a click arrives.
 */
#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"

#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {

// Only an open-app action carries a bundle identifier, so the payload of another kind is not
// mistaken for one.
std::optional<std::string> shelfDockBundle(const Tile& t) {
    return t.action.kind == TileAction::Kind::openApp ? std::optional(t.action.payload) : std::nullopt;
}

}

WindowShelfDock::TapOutcome WindowShelfDock::tapOutcome(const Tile& tile, bool isActionInFlight) {
    // Tested before the tile is looked at, so a running action blocks the launcher too.
    if (isActionInFlight) return TapOutcome::ignored;
    // A tile that opens no app yields an empty optional, which never equals a filled one, so it
    // falls to select.
    return shelfDockBundle(tile) == std::optional<std::string>(launcherBundleIdentifier) ? TapOutcome::openApps : TapOutcome::select;
}

RecentAppsDockWindowCounts windowShelfDockCounts(const std::shared_ptr<WindowShelfService>& shelf) {
    if (!shelf) return {};
    // The lookups do not keep the shelf alive. Once it is gone they report no count and not
    // partial, and a refresh does nothing. The last field is a plain pointer without that check,
    // so it may be used only while the shelf lives.
    std::weak_ptr<WindowShelfService> weak = shelf;
    return { [weak](const std::string& id) { auto s = weak.lock(); return s ? s->windowCount(id) : std::nullopt; },
             [weak](const std::string& id) { auto s = weak.lock(); return s && s->partialCountBundleIdentifiers->contains(id); },
             [weak](const std::string& id) {
                 if (auto s = weak.lock()) s->refreshWindowCount(id, false);
             },
             shelf.get() };
}

ui::View WindowShelfDock::body(const ui::Environment&) const {
    const auto service = windowShelf;
    // The state at drawing time. The handlers below ask the service again, because an action may
    // start between this body and the click.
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
    // Copied into locals so that the face closure does not depend on this struct still existing
    // when the dock calls it.
    const bool pinned = isPinned, muted = isMuted, oneRow = isOneRowLayout;
    // Without a shelf the counts are empty and inFlight is false, so the dock still draws and
    // clicks still reach the callbacks. No app is marked when the selected tile does not open one.
    RecentAppsDock dock { .activityState = activityState,
                          .windowCounts = windowShelfDockCounts(windowShelf),
                          .tiles = tiles,
                          .fixedCount = 1,
                          .isPinned = isPinned,
                          .isMuted = isMuted,
                          .isOneRowLayout = isOneRowLayout,
                          .orientation = RecentAppsDockOrientation::horizontal,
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
                                  // This path does not go through tapOutcome, so it selects
                                  // whichever tile it gets, the launcher included.
                                  if (service && service->isActionInFlight()) return;
                                  if (select) select(tile);
                              },
                          .face = [pinned, muted, oneRow](const Tile& t, const TileStatus& status, bool hovered) {
                              return ui::View(TileButtonFace { .tile = t,
                                                               .status = status,
                                                               .isPinned = pinned,
                                                               .isMuted = muted,
                                                               .isHovered = hovered,
                                                               .isOneRowLayout = oneRow });
                          },
                          .badge = [](int count, bool partial, bool selected) {
                              return ui::View(WindowShelfCountBadge { .count = count, .isPartial = partial, .isSelected = selected });
                          },
                          .horizontalInset = 14 };
    return RecentAppsDockContainer { .activityState = activityState,
                                     .size = { width, height },
                                     .isMenu = false,
                                     .backgroundProgress = backgroundProgress,
                                     .orientation = RecentAppsDockOrientation::horizontal,
                                     .keepsExpanded = false,
                                     .animatesSizeChanges = true,
                                     .isHighlighted = false,
                                     .content = ui::View(dock) };
}

}
