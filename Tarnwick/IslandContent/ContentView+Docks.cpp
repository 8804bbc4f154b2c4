// The docks around the open island, laid over the whole panel in three layers: the window-shelf and
// recent-apps docks below the island, the settings, page and action docks beside it, and the Files dock
// below the Files pane. Each is placed in the panel's unscaled coordinates and offset by the factor.
#include <algorithm>

#include "Platform/Screens.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Files/FilesActivityDock.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionNavigationDock.hpp"
#include "Tarnwick/Pages/PageNavigationDock.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacitySurface.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsNavigationDock.hpp"
#include "Tarnwick/IslandContent/TileButton.hpp"
#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"
#include "Tarnwick/WindowShelf/WindowShelfDock.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// The width serves to centre the dock: its origin lies half of it, 167, to the left of the
// island's middle.
constexpr double filesDockWidth = 334, filesDockHeight = 42;

// Scaled only where the factor is not 1.

// A dock at its unscaled corner in the panel.
ui::View placed(ui::View dock, Point origin, double f) {
    // The offset moves the dock inside a frame that fills the panel and is aligned to its top
    // left, so the origin counts from that corner. With the default centring, the same numbers
    // would land elsewhere.
    return dock.offset(scaled(origin.x, f), scaled(origin.y, f)).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
}

// Gives the identifier of the app a tile opens, or nothing for a tile with another action. The
// callers below compare it with the launcher's and load windows by it.
std::optional<std::string> appBundle(const Tile& tile) {
    if (tile.action.kind != TileAction::Kind::openApp) return std::nullopt;
    return tile.action.payload;
}

}

// The island's rectangle in unscaled panel coordinates, from which every dock placement below is
// derived. It is computed from the presentation's current island size, so the docks follow the
// island as it grows.
Rect ContentView::dockIslandRect(double panelWidth) const {
    const double f = presentation->effectiveScale();
    const double W = f == 1 ? panelWidth : panelWidth / f;
    const Size island = presentation->islandSize();
    // The island is centred, and its left edge stays at 0 if it is wider than the panel. The top
    // is divided by the factor because placed multiplies it back, which leaves 4 on screen at any
    // factor. With a panel of 1000, a factor of 1.25 and an island of 600, W is 800, x is 100 and
    // y is 3.2; on screen that is 125 and 4.
    return { std::max(0.0, (W - island.width) / 2), f == 1 ? 4 : 4 / f, island.width, island.height };
}

double ContentView::dockTopOffset() const {
    const NotchGeometry& g = presentation->geometry.get();
    // The notch height is freed of the expanded scale before the content inset is added. A notch
    // of 32 at scale 1 with an inset of 10 gives 19.5; a sum below 22.5 gives 0, so a dock does
    // not start above the island.
    return std::max(0.0, g.notchRect.height() / g.expandedScale + presentation->expandedContentInset() - 22.5);
}

ContentView::DockPlacement ContentView::pageNavigationDockPlacement(double panelWidth) const {
    const Rect R = dockIslandRect(panelWidth);
    const int n = presentation->pageDockItemCount();
    // Items of 36 with gaps of 9 between them and 22 in addition: three items need 108 + 18 + 22 =
    // 148. The lower bounds keep an empty dock at 22 instead of counting a negative gap.
    const double height = 36.0 * std::max(n, 0) + 9.0 * std::max(n - 1, 0) + 22;
    // The dock's left edge ends up 54 to the left of the island's: an island starting at 100 puts
    // it at 46.
    return { { R.minX() + 14 - 10 - 58, R.minY() + dockTopOffset() }, height };
}

ContentView::DockPlacement ContentView::actionNavigationDockPlacement(double panelWidth) const {
    const Rect R = dockIslandRect(panelWidth);
    // At least one item is counted, so the height is not less than 58. Three items with gaps of 3
    // need 108 + 6 + 22 = 136.
    const int m = std::max(1, presentation->actionDockItemCount());
    // The dock starts 4 inside the island's right edge, so the two overlap slightly.
    return { { R.maxX() - 14 + 10, R.minY() + dockTopOffset() }, 36.0 * m + 3.0 * (m - 1) + 22 };
}

ContentView::DockPlacement ContentView::settingsNavigationDockPlacement(double panelWidth) const {
    const IslandPresentation& p = *presentation;
    const Rect R = dockIslandRect(panelWidth);
    // The number of displays decides which sections are visible, so the height must be worked out
    // from the same count that the overlay passes to the dock.
    const int n = int(visibleSettingsSections(connectedDisplayCount()).size());
    // The top is limited to the island's height, so the dock starts no lower than the island's
    // bottom edge even when the island is short.
    const double top = std::min(dockTopOffset(), std::max(R.height(), 0.0));
    // Ten sections would need 360 + 27 + 22 = 409; if the content may be only 380 high, the dock
    // gets 380. A negative maximum counts as 0.
    const double height = std::min(std::max(p.maximumContentHeight(), 0.0), 36.0 * n + 3.0 * std::max(n - 1, 0) + 22);
    return { { R.minX() - 4.25 - 164, R.minY() + top }, height };
}

Point ContentView::filesActivityDockOrigin(double panelWidth) const {
    const Rect R = dockIslandRect(panelWidth);
    return { R.midX() - filesDockWidth / 2, R.maxY() + 12 };
}

Point ContentView::recentAppsDockOrigin(double panelWidth) const {
    const Rect R = dockIslandRect(panelWidth);
    // The width is that of the dock's current form, so the dock stays centred under the island
    // when it changes between the row of apps and the action menu.
    return { R.midX() - presentation->recentAppsDockMenuSize().width / 2, R.maxY() + 7.6 };
}

Point ContentView::windowShelfDockOrigin(double panelWidth) const {
    const Rect R = dockIslandRect(panelWidth);
    return { R.midX() - WindowShelfDock::width / 2, R.maxY() + 7.6 };
}

// The screens are asked for on every call and nothing is cached, so a display that was plugged in
// or removed counts from the next build on.
int ContentView::connectedDisplayCount() { return int(platform::Services::current().screens->screens().size()); }

double ContentView::dockBackgroundProgress() const {
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    // The chosen opacity applies only with the glass effect on; without it the dock backgrounds
    // are fully opaque.
    return settings.glassEffectEnabled ? settings.backgroundOpacity : 1.0;
}

// Layers

ui::View ContentView::dockLayers(bool reduceMotion) const {
    const IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    // With reduced motion both animations are empty, so visibility changes driven by them take
    // effect at once.
    const auto c = reduceMotion ? std::nullopt : std::optional(animationC());
    const auto quick = reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(0.22));
    // The chosen tile is tested along with the pane, because the first layer dereferences it to
    // build the dock.
    const bool shelfShown = p.isWindowShelfPaneVisible() && p.activeWindowShelfTile->has_value();
    const bool recentsShown = p.isExpanded() && p.isRecentAppsDockAvailable();
    const bool settingsShown = p.isSettingsPaneVisible();
    const bool filesShown = p.isFilesPaneVisible();
    const bool pageShown = p.isPageDockVisible(), actionShown = p.isActionDockVisible();
    // Each layer reads the panel's size through its own geometry reader. The placements need that
    // width, which is not known until layout.
    const auto layer = [](std::function<ui::View(Size)> content) {
        return ui::View(ui::GeometryReader([content](const ui::GeometryProxy& proxy) { return content(proxy.size()); }));
    };
    // The visibility flags are computed outside and captured, so the layer's content agrees with
    // the state its animation is tied to. Each dock places itself, and the stack only overlays
    // them.
    ui::View first = layer([self, shelfShown, recentsShown, reduceMotion](Size panel) {
                         ui::Views docks;
                         if (shelfShown)
                             docks.push_back(self->windowShelfDockOverlay(panel, *self->presentation->activeWindowShelfTile.get())
                                                 .transition(windowShelfFadeTransition(reduceMotion)));
                         if (recentsShown) docks.push_back(self->recentAppsDockOverlay(panel, reduceMotion));
                         return ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(docks)));
                     }).animation(c, p.isWindowShelfPaneVisible());
    // The page and action docks are added even when hidden; their overlays then return an empty
    // view. This keeps the animation in place to carry their transitions, while the settings dock
    // is left out altogether when not shown.
    ui::View second = layer([self, settingsShown, pageShown, actionShown, quick](Size panel) {
        ui::Views docks;
        if (settingsShown) docks.push_back(self->settingsNavigationDockOverlay(panel));
        docks.push_back(self->pageNavigationDockOverlay(panel).accessibilityHidden(!pageShown).animation(quick, pageShown));
        docks.push_back(self->actionNavigationDockOverlay(panel).accessibilityHidden(!actionShown).animation(quick, actionShown));
        return ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(docks)));
    });
    ui::View third = layer([self, filesShown, reduceMotion](Size panel) {
                         ui::Views docks;
                         if (filesShown) docks.push_back(self->filesActivityDockOverlay(panel).transition(filesActivityTransition(reduceMotion)));
                         return ui::View(ui::ZStack(ui::Alignment::topLeading, std::move(docks)));
                     }).animation(c, filesShown);
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    // Adaptive opacity needs both the setting and an open panel. Otherwise the pointer is null and
    // the function below stays empty, and both reach the docks in that form.
    AdaptiveIslandOpacity* adaptive = settings.adaptiveOpacityEnabled && showsOpenPanel() ? &presentation->adaptiveOpacity : nullptr;
    DockSurfaceAdaptiveOpacityKey::Value surfaces;
    if (adaptive)
        surfaces = [adaptive](double baseline, bool isEnabled, std::function<ui::View(double)> content) {
            return adaptiveSurfaceGroup(*adaptive, baseline, isEnabled, std::move(content));
        };
    // Later layers are drawn over earlier ones, so the Files dock is on top. All three receive the
    // same environment values, which gives every dock surface the same opacity handling.
    return ui::ZStack(ui::Alignment::topLeading, {
                                                     first.environment<AdaptiveIslandOpacityKey>(adaptive).environment<DockSurfaceAdaptiveOpacityKey>(surfaces),
                                                     second.environment<AdaptiveIslandOpacityKey>(adaptive).environment<DockSurfaceAdaptiveOpacityKey>(surfaces),
                                                     third.environment<AdaptiveIslandOpacityKey>(adaptive).environment<DockSurfaceAdaptiveOpacityKey>(surfaces),
                                                 });
}

// Beside the island. Their tips show outside them, beside the item, so no tip covers the next icon.

ui::View ContentView::pageNavigationDockOverlay(Size panel) const {
    const IslandPresentation& p = *presentation;
    // The test is repeated here because dockLayers calls this whether or not the dock is shown.
    if (!p.isPageDockVisible()) return ui::View();
    const double f = p.effectiveScale();
    const DockPlacement place = pageNavigationDockPlacement(panel.width);
    // The dock is aligned to the right of its frame, the side facing the island. Its transition
    // starts 16 to the right and 4 above its place, so it seems to come out of the island.
    const ui::View dock = ui::View(PageNavigationDock { .model = model, .presentation = presentation, .height = place.height })
                              .frame(ui::width(PageNavigationDock::width * f), ui::Alignment::trailing)
                              .environment<ui::HelpPlacementKey>(ui::HelpPlacement::leading)
                              .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::offset(16 * f, -4 * f)));
    return placed(dock, place.origin, f);
}

ui::View ContentView::actionNavigationDockOverlay(Size panel) const {
    IslandPresentation& p = *presentation;
    if (!p.isActionDockVisible()) return ui::View();
    const double f = p.effectiveScale();
    const DockPlacement place = actionNavigationDockPlacement(panel.width);
    const auto self = sharedCopy();
    // The frame has the full expanded width whatever the dock currently shows, and the dock keeps
    // to its left side. It therefore grows away from the island. The transition mirrors that of
    // the page dock, from 16 to the left.
    const ui::View dock = ui::View(ActionNavigationDock { .model = model,
                                                          .presentation = presentation,
                                                          .dockState = &p.actionNavigationDock,
                                                          .activityState = &p.actionDockActivity,
                                                          .height = place.height,
                                                          .status = [self](const Tile& t) { return self->tileStatus(t); },
                                                          .onRun = [self](const Tile& t) { self->runTileOrCloseWindowShelf(t); } })
                              .frame(ui::width(SettingsNavigationDockState::expandedWidth * f), ui::Alignment::leading)
                              .environment<ui::HelpPlacementKey>(ui::HelpPlacement::trailing)
                              .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::offset(-16 * f, -4 * f)));
    return placed(dock, place.origin, f);
}

ui::View ContentView::settingsNavigationDockOverlay(Size panel) const {
    IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const DockPlacement place = settingsNavigationDockPlacement(panel.width);
    std::weak_ptr<IslandPresentation> weak = presentation;
    // Unlike the page and action docks this one does not test its own visibility; dockLayers adds
    // it only while the settings pane is visible. Being aligned to the right, it stays beside the
    // island and widens outwards. It also observes the face unlock setup, so a change there
    // updates the dock without a change of the presentation.
    const ui::View dock = ui::View(SettingsNavigationDock { .model = model,
                                                            .presentation = presentation,
                                                            .dockState = &p.settingsNavigationDock,
                                                            .height = place.height,
                                                            .connectedDisplayCount = connectedDisplayCount() })
                              .observe(p.faceUnlockSetup)
                              .frame(ui::width(SettingsNavigationDockState::expandedWidth * f), ui::Alignment::trailing)
                              .environment<ui::HelpPlacementKey>(ui::HelpPlacement::leading)
                              .onExitCommand([weak] {
                                  // The weak pointer keeps the dock's closure from holding the
                                  // presentation, which keeps the dock's own state.
                                  if (auto q = weak.lock()) q->closeSettings();
                              });
    return placed(dock, place.origin, f);
}

// Below the island

ui::View ContentView::filesActivityDockContent(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& operations,
                                               double backgroundProgress) const {
    // The store is shared, but the operations are passed as a plain pointer, so the coordinator
    // must live as long as the returned view.
    return ui::View(FilesActivityDock { .session = presentation->filesSession,
                                        .store = store,
                                        .operations = &operations,
                                        .backgroundProgress = backgroundProgress });
}

ui::View ContentView::filesActivityDockOverlay(Size panel) const {
    const IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    // The exit command is attached here and not in the content, so whoever uses
    // filesActivityDockContent alone decides for itself what Escape does.
    const ui::View dock = filesActivityDockContent(p.filesStore(), p.filesOperations(), dockBackgroundProgress())
                              .onExitCommand([self] { self->handleFilesEscape(); });
    return placed(dock, filesActivityDockOrigin(panel.width), p.effectiveScale());
}

// Escape takes the same way out as the header, so both leave the Files pane by one path.
void ContentView::handleFilesEscape() const { leaveFilesFromHeader(); }

ui::View ContentView::recentAppsDockOverlay(Size panel, bool reduceMotion) const {
    IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const Size size = p.recentAppsDockMenuSize();
    // A tile stored here means that its action menu replaces the row of apps. The same value
    // chooses the content and sets isMenu, so the container and what it holds agree.
    const auto& menuTile = p.recentAppsDockActionTile.get();
    std::weak_ptr<IslandPresentation> weak = presentation;
    // The animation is tied to the size, so the change between row and menu is animated while
    // other updates are not animated by it.
    const ui::View dock = ui::View(RecentAppsDockContainer { .activityState = &p.recentAppsDockActivity,
                                                             .size = size,
                                                             .isMenu = menuTile.has_value(),
                                                             .backgroundProgress = dockBackgroundProgress(),
                                                             .isHighlighted = p.isAwaitingRecentAppsPractice(),
                                                             .content = recentAppsDockContent(menuTile) })
                              .animation(reduceMotion ? std::nullopt : std::optional(animationC()), size)
                              .onExitCommand([weak] {
                                  // Escape here leaves the action menu through the presentation,
                                  // not through the closures of the view.
                                  if (auto q = weak.lock()) q->leaveRecentAppsDockMenu();
                              });
    return placed(dock, recentAppsDockOrigin(panel.width), f);
}

ui::View ContentView::recentAppsDockContent(const std::optional<Tile>& actionTile) const {
    // The menu and the row each carry an opacity transition, so one fades out while the other
    // fades in.
    if (actionTile) return recentAppsDockMenu(*actionTile).transition(ui::AnyTransition::opacity());
    IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    // In practice mode this stays empty, so the dock is given no way to change the pinned apps.
    // Outside it, the closure reaches the model through a weak pointer and does nothing once the
    // model is gone.
    std::function<void(const Tile&, std::optional<int>)> onPin;
    if (!model->practice.get()) {
        std::weak_ptr<IslandViewModel> weak = model;
        onPin = [weak](const Tile& tile, std::optional<int> slot) {
            if (auto m = weak.lock()) m->setAppTilePinned(tile, slot);
        };
    }
    // The dock draws neither tiles nor badges itself but receives closures for both. The face
    // closure reads the pinned, muted and layout values when a tile is drawn, whereas the fields
    // of the same kind on the dock are fixed when it is built.
    return ui::View(RecentAppsDock { .activityState = &p.recentAppsDockActivity,
                                     .windowCounts = windowShelfDockCounts(windowShelf.get()),
                                     .tiles = model->appsDockTiles(),
                                     .fixedCount = recentAppsFixedCount(),
                                     .onPin = std::move(onPin),
                                     .isPinned = p.isPinned.get(),
                                     .isMuted = model->isMuted.get(),
                                     .isOneRowLayout = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow,
                                     .length = 360,
                                     .status = [self](const Tile& t) { return self->tileStatus(t); },
                                     .onOpenApp = [self](const Tile& t) { self->openRecentAppFromDock(t); },
                                     .onShowActions = [self](const Tile& t) { return self->showRecentAppActions(t); },
                                     .onShowWindows = [self](const Tile& t) { self->showRecentAppWindows(t); },
                                     .face = [self](const Tile& t, const TileStatus& status, bool hovered) {
                                         return ui::View(TileButtonFace { .tile = t,
                                                                          .status = status,
                                                                          .isPinned = self->presentation->isPinned.get(),
                                                                          .isMuted = self->model->isMuted.get(),
                                                                          .isHovered = hovered,
                                                                          .isOneRowLayout = self->model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow });
                                     },
                                     .badge = [](int count, bool partial, bool selected) {
                                         return ui::View(WindowShelfCountBadge { .count = count, .isPartial = partial, .isSelected = selected });
                                     },
                                     .horizontalInset = 14 })
        .transition(ui::AnyTransition::opacity());
}

ui::View ContentView::recentAppsDockMenu(const Tile& tile) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const Size size = p.recentAppsDockMenuSize();
    // The padding comes before the frame, so it counts within the menu's size. In the other order
    // the menu would exceed the size by which recentAppsDockOrigin centres it.
    return quickActionsContent(tile, true)
        .padding(EdgeInsets { 12 * f, 18 * f, 12 * f, 18 * f })
        .frame(ui::size(size.width * f, size.height * f))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel("App actions for " + tile.label);
}

void ContentView::openRecentAppFromDock(const Tile& tile) const {
    const IslandPresentation& p = *presentation;
    // The state is tested again at the moment of the click, because a dock that is fading out, or
    // that has just switched to its menu, can still deliver one.
    if (!p.isExpanded() || !p.isRecentAppsDockAvailable() || p.recentAppsDockActionTile->has_value()) return;
    runTileOrCloseWindowShelf(tile);
}

// The result tells the dock whether a menu was opened. An open menu is not replaced by another
// tile's: the call then returns false and changes nothing.
bool ContentView::showRecentAppActions(const Tile& tile) const {
    if (presentation->recentAppsDockActionTile->has_value()) return false;
    return presentation->openRecentAppsDockMenu(tile);
}

void ContentView::showRecentAppWindows(const Tile& tile) const {
    IslandPresentation& p = *presentation;
    if (!p.isExpanded() || !p.isRecentAppsDockAvailable() || p.recentAppsDockActionTile->has_value()) return;
    // Tiles that do not open an app, and the launcher, have no windows to show and skip this
    // block.
    if (const auto bundle = appBundle(tile); bundle && *bundle != launcherBundleIdentifier) {
        // The shelf is opened for the tile before its windows are requested, so the selection is
        // already in place when the results come in.
        p.openWindowShelf(tile);
        windowShelf.get()->loadWindows(*bundle);
    }
    // This step is not tied to the shelf having opened: it also runs for the launcher if some pane
    // is already showing. The flag is set before the sync, which can then take it into account.
    if (p.isShowingPane()) {
        p.pendingDetachedDockPaneEntry = true;
        p.syncPresentationStyle();
    }
}

std::vector<Tile> ContentView::windowShelfDockTiles(const Tile& selectedTile) const {
    // The launcher comes first, followed by the recent apps. The selected tile is passed to that
    // query, so the list can be made with regard to it.
    std::vector<Tile> tiles { RecentAppsService::launcherTile(model->recentsAppearance) };
    const auto recent = recentAppTilesForDock(selectedTile);
    tiles.insert(tiles.end(), recent.begin(), recent.end());
    return tiles;
}

ui::View ContentView::windowShelfDockOverlay(Size panel, const Tile& selectedTile) const {
    IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    // The two callbacks go through guarded methods below, so a click that arrives while the pane
    // closes is dropped there and not in the dock.
    const ui::View dock = ui::View(WindowShelfDock { .activityState = &p.windowShelfDockActivity,
                                                     .windowShelf = windowShelf.get(),
                                                     .tiles = windowShelfDockTiles(selectedTile),
                                                     .selectedTile = selectedTile,
                                                     .isPinned = p.isPinned.get(),
                                                     .isMuted = model->isMuted.get(),
                                                     .isOneRowLayout = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow,
                                                     .backgroundProgress = dockBackgroundProgress(),
                                                     .onOpenApps = [self](const Tile& t) { self->windowShelfDockOpenApps(t); },
                                                     .onSelect = [self](const Tile& t) { self->windowShelfDockSelect(t); } })
                              .onExitCommand([self] { self->closeWindowShelf(); });
    return placed(dock, windowShelfDockOrigin(panel.width), p.effectiveScale());
}

void ContentView::windowShelfDockOpenApps(const Tile& tile) const {
    // While a window action is still running the click is ignored, so the shelf does not change
    // under it.
    if (!presentation->isWindowShelfPaneVisible() || windowShelf.get()->isActionInFlight()) return;
    runTileOrCloseWindowShelf(tile);
}

void ContentView::windowShelfDockSelect(const Tile& tile) const {
    IslandPresentation& p = *presentation;
    if (!p.isWindowShelfPaneVisible() || windowShelf.get()->isActionInFlight()) return;
    const auto bundle = appBundle(tile);
    // Only tiles of ordinary apps can be selected; the launcher goes through
    // windowShelfDockOpenApps instead.
    if (!bundle || *bundle == launcherBundleIdentifier) return;
    const auto& selected = p.activeWindowShelfTile.get();
    // The comparison is by app and not by tile, so choosing the app already shown does not load
    // its windows again. It must come before openWindowShelf, because selected refers to the
    // stored tile, which that call may replace.
    if (selected && appBundle(*selected) == bundle) return;
    p.openWindowShelf(tile);
    // Loading comes last, after the shelf has taken the new tile, in the same order as in
    // showRecentAppWindows.
    windowShelf.get()->loadWindows(*bundle);
}

}
