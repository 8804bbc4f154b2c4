/*
 * Turns the state of one dock controller into the view tree that its panel shows. The body draws
 * nothing until the dock is revealed and has both a panel and a surface frame; it then sets the
 * layout scale and places the surface inside the panel. The surface is assembled from the inside
 * out: app tiles, widget rail, divider, editing tiles and mode control go into a strip, the strip
 * goes into a container, and resize handles, yielding and appearance are layered over it. State
 * stays in the controller, which the body observes; the callbacks hand each gesture back to it, to
 * its manager or to the model link.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockHost.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "Platform/Panels.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Apps/RecentAppsDockContainer.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetEditTile.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockResizeHandles.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModeStrip.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/EdgeDock/EdgeDockOuterHooks.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

namespace {

// The bottom edge leaves the switch by break, so the return after it serves both that edge and a
// value outside the enumeration.
RecentAppsDockOrientation dockOrientation(AppDockEdge edge) {
    switch (edge) {
    case AppDockEdge::left: return RecentAppsDockOrientation::left;
    case AppDockEdge::right: return RecentAppsDockOrientation::right;
    case AppDockEdge::bottom: break;
    }
    return RecentAppsDockOrientation::horizontal;
}

// A widget's face in the rail: its symbol and title on a tile of the rail's cell length.
ui::View dockWidgetFace(EdgeDockWidget widget, bool isVertical, bool collapsed, double f) {
    // The length along the edge, before scaling; the other side is 80. At a factor of 1.5 an
    // uncollapsed face is 120 wide by 96 high on a side dock and 222 by 120 on the bottom one,
    // while a collapsed face takes 66 along the edge on either.
    const double along = collapsed ? 44 : isVertical ? 64 : 148;
    const auto symbol = ui::View(ui::Image::system(std::string(dockWidgetSymbol(widget)))).font(ui::Font::system(16 * f, ui::Weight::semibold));
    ui::View content = symbol;
    // A collapsed face drops its title to fit the short cell; the accessibility label below still
    // carries it, so the widget keeps a spoken name.
    if (!collapsed)
        content = ui::View(ui::VStack(6 * f, { symbol, ui::View(ui::Text(std::string(dockWidgetTitle(widget))))
                                                          .font(ui::Font::system(10 * f, ui::Weight::medium))
                                                          .lineLimit(isVertical ? 2 : 1)
                                                          .multilineTextAlignment(ui::TextAlignment::center) }));
    return content.foregroundStyle(ui::primary.opacity(0.9))
        .padding(4 * f)
        .frame(isVertical ? ui::size(80 * f, along * f) : ui::size(along * f, 80 * f))
        .background(ui::RoundedRectangle(18 * f, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.08)))
        .accessibilityElement()
        .accessibilityLabel(std::string(dockWidgetTitle(widget)));
}

// While editing, a widget's cell wobbles as the island's tiles do; it keeps still while a widget is dragged.
ui::View dockWidgetJiggle(ui::View cell, const EdgeAppDockController& c, EdgeDockWidget widget, bool collapsed) {
    // The wobble comes from a hook that may be unset, in which case the cell passes through
    // unchanged. A set hook is called outside editing too, with the switch off.
    const auto& jiggle = edgeDockOuterHooks().jiggle;
    if (!jiggle) return cell;
    const bool on = c.isEditingWidgets.get() && !c.isReorderingWidgets.get();
    // The third argument is hashed from the widget's raw value, so it stays the same for a widget
    // across rebuilds within one run and does not depend on its place in the rail.
    return jiggle(std::move(cell), on, std::int64_t(std::hash<std::string_view> {}(rawValue(widget))), collapsed ? 2.4 : 0.9);
}

// While editing, the badge at a widget's top-leading corner that takes it out of the dock.
ui::View dockWidgetRemoveBadge(const ui::View& cell, const EdgeAppDockController& c, EdgeDockWidget widget) {
    // Read from the controller because this helper gets no environment; the body builds the
    // environment's layout scale from the same value.
    const double s = c.scale.get();
    return cell.overlay(ui::View(ui::Button(ui::View(ui::Image::system("minus.circle.fill")).font(ui::Font::system(14 * s)),
                                            [manager = c.owner(), widget] {
                                                // Removal goes through the manager rather than the
                                                // controller, since the manager is what hands a dock
                                                // its widgets. Without a manager the button does
                                                // nothing.
                                                if (manager) manager->setWidget(widget, false);
                                            }))
                            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                            .help("Remove " + std::string(dockWidgetTitle(widget)))
                            .offset(-8 * s, -8 * s),
                        ui::Alignment::topLeading);
}

}

// Builds the whole surface afresh from the controller's current values. The environment passed in
// must already carry the dock's layout scale, because the sizes computed here multiply by it
// directly.
ui::View EdgeAppDockHost::dock(const ui::Environment& env) const {
    EdgeAppDockController& c = *controller;
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool vertical = c.edge != AppDockEdge::bottom;
    const bool revealed = c.isRevealed.get();
    const auto orientation = dockOrientation(c.edge);
    const auto layout = c.widgetModeLayout();
    const auto& link = c.model();
    // Fixes content to the dock's thickness of 96 and to a length along the edge, both scaled.
    // With a length of 200 and a factor of 1.5, a side dock gives 144 by 300 and the bottom dock
    // 300 by 144.
    const auto box = [&](ui::View content, double along) {
        return content.frame(vertical ? ui::size(96 * f, along * f) : ui::size(along * f, 96 * f));
    };

    // The apps keep their apps-view length in the widget view too, where the strip shows them at none.
    const double appsLength = layout.showsApps ? c.currentAppsLength() : 0;
    // The activity state is lent by address and the container below gets the same one, so tiles
    // and container share it; the controller has to outlive the views built here.
    RecentAppsDock apps { .activityState = &c.activityState };
    if (link) {
        apps.tiles = link->appsDockTiles();
        // One more than the pinned apps: with three pinned the count is 4. While practising the
        // pinned apps are left out and it is 1.
        apps.fixedCount = link->isPracticing() ? 1 : 1 + link->pinnedAppCount();
        apps.isMuted = link->isMuted();
        // Tiles of any other kind than an app stay idle, even if their payload happened to match a
        // running app. The closure holds its own share of the link.
        apps.status = [link](const Tile& tile) {
            return tile.action.kind == TileAction::Kind::openApp && link->isAppRunning(tile.action.payload) ? TileStatus::active()
                                                                                                            : TileStatus::idle();
        };
    }
    // The counts come from the dock's own window shelf, which draws their badge.
    if (const auto* shelf = c.windowShelf()) {
        apps.windowCounts = shelf->windowCounts();
        // The shelf is asked for again at each call instead of keeping the pointer from this
        // build, so a badge drawn when there is no shelf is an empty view.
        apps.badge = [controller = controller](int count, bool isPartial, bool isSelected) {
            const auto* shelf = controller->windowShelf();
            return shelf ? shelf->countBadge(count, isPartial, isSelected) : ui::View();
        };
    }
    apps.orientation = orientation;
    apps.length = appsLength;
    // In the full widget view the apps count as not visible even though the dock is revealed.
    apps.isVisible = revealed && !c.isShowingAllWidgets.get();
    // Tiles ignore input while a length drag, a widget drag or widget editing runs, so a gesture
    // cannot also open an app.
    apps.isInteractionDisabled = c.isResizing.get() || c.isReorderingWidgets.get() || c.isEditingWidgets.get();
    // The callbacks copy the controller handle rather than capture this host, so they do not
    // depend on the host value staying alive.
    apps.onOpenApp = [controller = controller](const Tile& tile) { controller->openApp(tile); };
    apps.onShowActions = [controller = controller](const Tile& tile) { return controller->requestTileMenu(tile); };
    apps.onShowWindows = [controller = controller](const Tile& tile) { controller->showWindows(tile); };
    // Left unset while practising, so dragging a tile there cannot change the user's pinned apps.
    if (link && !link->isPracticing())
        apps.onPin = [link](const Tile& tile, std::optional<int> position) { link->pinAppTile(tile, position); };
    apps.artworkScale = 1.12;
    apps.spacingReduction = 0.25;
    apps.launcherDividerPadding = 3;
    apps.edgeFadeWidth = 24;
    apps.horizontalInset = 14;

    // The widget part takes one of three forms: an add tile for a widgets dock with nothing in it,
    // live faces when the link supplies an island view model, or plain symbol faces otherwise.
    ui::View widgets;
    const auto visible = c.visibleWidgets();
    // Tests the dock's own widget list, not the ones in view. Editing is excluded because the
    // editing tiles built further down offer the same add command.
    const bool emptyWidgetsDock = !c.isPracticeSampling && c.contents.get() == EdgeDockContents::widgets && c.widgets->empty()
        && !c.isEditingWidgets.get();
    if (emptyWidgetsDock) {
        widgets = box(EdgeDockWidgetEditTile { "plus", "Add a widget", vertical, false, [controller = controller] { controller->showAddWidgetMenu(); } },
                      layout.widgetRailLength());
    } else if (IslandViewModel* viewModel = link ? link->islandViewModel() : nullptr) {
        // Live faces in the reorderable rail; the order the rail writes replaces the shown widgets' places.
        EdgeDockWidgetRail rail;
        // The getter returns the list captured at this build, so a drop shows lastingly once the
        // controller has taken the order and the dock is rebuilt.
        rail.widgets = ui::Binding<std::vector<EdgeDockWidget>>(
            [visible] { return visible; },
            [controller = controller](std::vector<EdgeDockWidget> order) {
                // Practice shows sample widgets, so an order dragged there is dropped before it
                // can reach the stored arrangement.
                if (controller->isPracticeSampling) return;
                controller->applyRailOrder(order);
            });
        rail.collapsedWidgets = c.widgetPresentation->collapsed;
        rail.isVertical = vertical;
        rail.length = layout.widgetRailLength();
        rail.isVisible = revealed;
        rail.isInteractionDisabled = c.isResizing.get();
        // An open widget detail locks the order.
        rail.isReorderingLocked = c.widgetDetail->has_value();
        rail.onReorderingChanged = [controller = controller](bool on) { controller->setReorderingWidgets(on); };
        rail.onExit = [controller = controller] { controller->handleBackCommand(); };
        // Runs per widget when the rail asks for a cell, so it reads the controller's state at
        // that moment rather than values from this build.
        rail.content = [controller = controller, viewModel, vertical](EdgeDockWidget widget, const EdgeDockWidgetDragInteraction& interaction) {
            auto& dock = *controller;
            EdgeDockWidgetView view;
            view.widget = widget;
            view.model = viewModel;
            view.downloads = &dock.owner()->downloads;
            view.edge = dock.edge;
            view.accessories = dock.accessoryBatteries.get();
            view.isSample = dock.isPracticeSampling;
            view.isCollapsed = dock.widgetPresentation->collapsed.contains(widget);
            view.isArranging = dock.isEditingWidgets.get();
            view.onHold = [controller] { controller->beginWidgetEditing(); };
            // Through the setter, so the level, the hide and the tile menu follow the detail.
            view.detail = ui::Binding<std::optional<EdgeDockWidget>>([controller] { return controller->widgetDetail.get(); },
                                                                     [controller](std::optional<EdgeDockWidget> w) { controller->setWidgetDetail(w); });
            view.dragInteraction = interaction;
            view.fileIcon = [](const std::filesystem::path& path) { return AppIconCache::shared().fileIcon(path.string()); };
            (void)vertical;
            // The wobble wraps the face first and the badge is laid over the result, so the remove
            // button itself keeps still. Observing the icon cache redraws the cell when an icon it
            // looked up changes.
            ui::View cell = dockWidgetJiggle(ui::View(view), dock, widget, view.isCollapsed)
                                .onSecondaryClick([controller, widget](Point) { controller->showWidgetMenu(widget); })
                                .observe(AppIconCache::shared());
            if (dock.isEditingWidgets.get()) cell = dockWidgetRemoveBadge(cell, dock, widget);
            return cell;
        };
        widgets = ui::View(rail);
    } else {
        // Without a view model there are no live faces and no drag to reorder; the menu, wobble
        // and remove badge work as in the live rail.
        ui::Views cells;
        for (const auto widget : visible) {
            const bool collapsed = c.widgetPresentation->collapsed.contains(widget);
            ui::View cell = dockWidgetJiggle(dockWidgetFace(widget, vertical, collapsed, f), c, widget, collapsed)
                                .onSecondaryClick([controller = controller, widget](Point) { controller->showWidgetMenu(widget); });
            if (c.isEditingWidgets.get()) cell = dockWidgetRemoveBadge(cell, c, widget);
            // The raw value as identity lets a cell keep its state when the order changes.
            cells.push_back(cell.id(std::string(rawValue(widget))));
        }
        const ui::View rail = vertical ? ui::View(ui::VStack(8 * f, std::move(cells))) : ui::View(ui::HStack(8 * f, std::move(cells)));
        // Cells have fixed sizes, so their sum can exceed the rail. On the bottom dock at scale 1,
        // three uncollapsed faces need 3 × 148 + 2 × 8 = 460 points; in a rail of 400 the extra 60
        // are clipped.
        widgets = box(rail, layout.widgetRailLength()).clipped();
    }

    // A split drag starts and moves through its own calls but ends through the same call as a
    // length drag. Hits are refused while the dock is hidden.
    ui::View divider = ui::View(EdgeAppDockSplitDivider {
                                    .isVertical = vertical,
                                    .appLength = appsLength,
                                    .isDragging = c.splitSession->has_value(),
                                    .actions = { .onBegin = [controller = controller](Point p) { return controller->beginSplit(p); },
                                                 .onDrag = [controller = controller](Point p) { controller->dragSplit(p); },
                                                 .onEnd = [controller = controller] { controller->endResize(); },
                                                 .onAdjust = [controller = controller](double step) { controller->adjustAppsLength(step); } },
                                    .pointer = pointer })
                           .allowsHitTesting(revealed);

    // Built on each pass and handed to the strip together with the other parts. The add tile
    // appears while some widget can still be added; the Done tile is there regardless, so editing
    // can be left from a full dock.
    ui::Views editingTiles;
    if (!c.addableWidgets().empty())
        editingTiles.push_back(EdgeDockWidgetEditTile { "plus", "Add a widget", vertical, false, [controller = controller] { controller->showAddWidgetMenu(); } });
    editingTiles.push_back(EdgeDockWidgetEditTile { "checkmark", "Done", vertical, true, [controller = controller] { controller->endWidgetEditing(); } });
    const ui::View editingStack = vertical ? ui::View(ui::VStack(8 * f, std::move(editingTiles))) : ui::View(ui::HStack(8 * f, std::move(editingTiles)));
    const ui::View editing = editingStack.frame(vertical ? ui::width(96 * f) : ui::height(96 * f)).allowsHitTesting(revealed);

    // True when an unpinned widget is live. With A pinned and B not, a live B sets it and a live A
    // does not; a widget without a presence entry counts as not live.
    bool hiddenActivity = false;
    for (const auto widget : c.widgets.get()) {
        if (c.pinnedWidgets->contains(widget)) continue;
        const auto it = c.widgetPresentation->presence.find(widget);
        hiddenActivity = hiddenActivity || (it != c.widgetPresentation->presence.end() && it->second == EdgeDockWidgetPresence::live);
    }
    // Disabled during length and widget drags, so the view cannot be switched beneath a gesture in
    // progress.
    const ui::View control = ui::View(EdgeDockModeControl { .isExpanded = c.isShowingAllWidgets.get(),
                                                            .isVertical = vertical,
                                                            .hasHiddenActivity = hiddenActivity,
                                                            .action = [controller = controller] { controller->toggleWidgetView(); } })
                                 .disabled(!revealed || c.isResizing.get() || c.isReorderingWidgets.get());

    // The exit command runs the same handler as the rail's own exit callback, so leaving works
    // alike wherever the focus is.
    const ui::View strip = ui::View(EdgeDockModeStrip { .layout = layout,
                                                        .isVertical = vertical,
                                                        .apps = ui::View(apps),
                                                        .widgets = widgets,
                                                        .divider = divider,
                                                        .editing = editing,
                                                        .control = control })
                               .onExitCommand([controller = controller] { controller->handleBackCommand(); });

    // The size is given as length by thickness for each edge, unscaled, with the orientation
    // beside it. Size changes are not animated during a length drag, so the surface keeps up with
    // the pointer.
    ui::View surface = ui::View(RecentAppsDockContainer { .activityState = &c.activityState,
                                                          .size = { c.dockLength.get(), 96 },
                                                          .backgroundProgress = link ? link->islandBackgroundOpacity() : 1,
                                                          .orientation = orientation,
                                                          .keepsExpanded = true,
                                                          .animatesSizeChanges = revealed && !c.isResizing.get(),
                                                          .content = strip });
    // Length handles belong to the apps view: a dock of widgets alone has none unless practising,
    // and the full widget view hides them.
    const bool showsHandles = (c.isPracticeSampling || c.contents.get() != EdgeDockContents::widgets) && !c.isShowingAllWidgets.get();
    if (showsHandles)
        surface = surface.overlay(
            ui::View(EdgeAppDockResizeHandles { .isVertical = vertical,
                                                .length = c.dockLength.get(),
                                                .onBegin = [controller = controller](EdgeAppDockResizeEnd end, Point p) {
                                                    return controller->beginResize(end, p);
                                                },
                                                .onDrag = [controller = controller](Point p) { controller->dragResize(p); },
                                                .onEnd = [controller = controller] { controller->endResize(); },
                                                .onAdjust = [controller = controller](double step) { controller->adjustDockLength(step); },
                                                .pointer = pointer })
                .allowsHitTesting(revealed));
    const bool yields = c.yieldsToWindowShelf.get();
    // Anchors the shrinking at the screen edge. A left surface 100 points wide scaled to 0.96
    // gives up its 4 points on the right and stays put at the edge.
    const ui::UnitPoint towardsEdge = c.edge == AppDockEdge::left ? ui::UnitPoint { 0, 0.5 }
        : c.edge == AppDockEdge::right                           ? ui::UnitPoint { 1, 0.5 }
                                                                 : ui::UnitPoint { 0.5, 1 };
    // While yielding, the surface stays in the tree at zero opacity, so it must also be taken out
    // of hit testing and accessibility or it would still answer unseen.
    surface = surface.opacity(yields ? 0 : 1).scaleEffect(yields ? 0.96 : 1, towardsEdge).allowsHitTesting(!yields).accessibilityHidden(yields);
    // The sampled opacity raises the user's where the background is busy, in every surface of the dock.
    surface = surface.environment<DockSurfaceAdaptiveOpacityKey>(c.adaptiveSurfaces());
    if (link) {
        // A scheme is set when the link states a preference, light included; with none, the
        // surface inherits the one around it.
        if (const auto dark = link->prefersDark()) surface = surface.colorScheme(*dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
        // The user's glass switch and surface settings reach every face and surface of the dock.
        if (const auto settings = link->surfaceSettings()) surface = islandSurfaceSettings(std::move(surface), *settings);
    }
    return surface;
}

ui::View EdgeAppDockHost::body(const ui::Environment& env) const {
    EdgeAppDockController& c = *controller;
    const auto& panel = c.panel();
    const auto surface = c.dockSurfaceFrame();
    ui::View view;
    // A hidden dock leaves the view empty, so none of the tiles, rails or menus above are built
    // for it.
    if (c.isRevealed.get() && panel && surface) {
        const Rect p = panel->frame();
        const auto screen = c.dockScreen();
        // With no screen to ask, a backing scale of 2 is assumed.
        const IslandLayoutScale scale { c.scale.get(), screen ? screen->backingScaleFactor : 2 };
        ui::Environment inner = env;
        inner.set<IslandLayoutScaleKey>(scale);
        // The scale is set twice: the inner environment serves the build itself, and the modifier
        // passes it to the child views. Screen coordinates grow upwards and view coordinates
        // downwards, hence the flip: with a panel from x 0 and a top of 900, a surface centred at
        // (54, 500) lands at (54, 400).
        view = dock(inner).environment<IslandLayoutScaleKey>(scale).position(surface->midX() - p.minX(), p.maxY() - surface->midY());
    }
    // Attached outside the condition, so an empty view still follows the controller and redraws
    // when the dock is revealed.
    view = view.observe(c);
    if (c.owner()) view = view.observe(c.owner()->downloads);
    if (c.model())
        if (const auto* source = c.model()->viewsSource()) view = view.observe(*source);
    return view;
}

}
