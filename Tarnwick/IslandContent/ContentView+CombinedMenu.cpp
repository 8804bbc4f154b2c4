// The controls section of a page, and the combined menu where the page shows recent apps too: the controls,
// the divider that shares the row between them, and the sideways-scrolling grid of app tiles.
#include <algorithm>

#include "Tarnwick/IslandContent/CombinedMenuDivider.hpp"
#include "Tarnwick/IslandContent/CombinedMenuLayout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Both the plain controls section and the combined menu start from this pane, so a tile runs,
// opens its quick actions and is edited in the same way in either place.
ActionsPaneView tilePane(const ContentView& view) {
    ActionsPaneView pane(view.model, view.presentation);
    // One shared copy of the view serves all four closures. They run long after this call and must
    // not refer to the view parameter.
    const auto self = view.sharedCopy();
    pane.status = [self](const Tile& t) { return self->tileStatus(t); };
    pane.onRun = [self](const Tile& t) { self->runTile(t); };
    pane.onSecondary = [self](const Tile& t) { self->openTileQuickActions(t); };
    pane.onEditTile = [self](const Tile& t) { self->presentation->showQuickActions(t); };
    return pane;
}

// Rows are stacked with gaps of 8 between them, so there is one gap fewer than there are rows: two
// rows of 60 give 128. The result is unscaled, and the caller multiplies it by the factor.
double gridHeight(const CombinedMenuLayout& layout) { return layout.rowCount * layout.rowHeight + (layout.rowCount - 1) * 8.0; }

}

int ContentView::homeActionCellCount() const {
    const int tiles = int(model->tiles->size());
    // While the actions are being edited, one more cell is counted as long as there are fewer than
    // six tiles. Five tiles then take six cells, and six tiles still take six.
    return tiles + (presentation->isEditingHomeActions.get() && tiles < 6 ? 1 : 0);
}

ui::View ContentView::actionsSectionPane(ExpandedPage page) const {
    ActionsPaneView pane = tilePane(*this);
    const auto sections = primarySections(page);
    // The emptiness test must come before back(), which is undefined on an empty vector.
    const bool lastOnActionsPage = page.rawValue == 0 && !sections.empty() && sections.back() == IslandPageSection::actions;
    // The inset drops to 6 only where there are several pages and the actions end the page with
    // raw value 0; otherwise it is 8.
    pane.bottomInset = model->pageIDs().size() > 1 && lastOnActionsPage ? 6 : 8;
    return pane;
}

// Takes an unscaled width. The height estimate and the real menu both come through here, so they
// share the cell count, the stored fraction and the row height and can differ only in width.
CombinedMenuLayout ContentView::combinedMenuLayout(double width) const {
    return CombinedMenuLayout(homeActionCellCount(), width, model->combinedMenuControlsFraction.get(), combinedMenuRowHeight(model->appsDockTiles()));
}

double ContentView::firstAppIconWidth() const {
    const auto tiles = model->appsDockTiles();
    // With no tiles, or with a first tile that hides its icon, the width is 0, and the divider
    // offset is then worked out as for an icon without width.
    if (tiles.empty() || !tiles.front().appearance.showIcon) return 0;
    const Tile& first = tiles.front();
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    const bool framed = first.appearance.showLabel || first.appearance.showCapsule;
    const double base = framed ? (oneRow ? 46 : 34) : (oneRow ? 60 : 54);
    // A tile with a label or capsule uses the smaller base. In more than one row such a tile gives
    // 34 × 0.92 = 31.28, and with a dynamic role 34 × 1.14 × 0.92, about 35.66.
    return base * (first.dynamicRole ? 1.14 : 1.0) * 0.92;
}

double ContentView::combinedMenuDividerOffset(double columnWidth, double iconWidth) {
    // Half the difference between the icon's side margin and that of a 50 wide icon in the same
    // column. For a column of 70 and an icon of 46 the margins are 12 and 10, so the offset is 1.
    // A wider icon than 50 gives a negative offset.
    return ((columnWidth - iconWidth) * 0.5 - (columnWidth - 50) * 0.5) * 0.5;
}

// The raw value sets the pages apart, so menus of two pages that exist at once do not share a
// coordinate space. The section and its divider must use the same name.
std::string ContentView::combinedMenuSpaceName(ExpandedPage page) { return "tarnwick.combinedmenu." + std::to_string(page.rawValue); }

ui::View ContentView::combinedMenuSection(ExpandedPage page) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const std::string space = combinedMenuSpaceName(page);
    // The section's height has to be fixed before the geometry reader has reported a width,
    // because the reader takes the space it is given. The row count is therefore estimated from
    // the expanded island's width; the 21 taken off matches the two horizontal paddings of 10.5
    // below.
    const CombinedMenuLayout estimate = combinedMenuLayout(p.geometry->expandedSize.width - 36 - 21);
    const auto self = sharedCopy();
    return ui::View(ui::GeometryReader([self, page, space](const ui::GeometryProxy& proxy) { return self->combinedMenu(proxy.size().width, page, space); }))
        .coordinateSpace(space)
        .frame(ui::height(f * combinedMenuSectionHeight(estimate.rowCount, estimate.rowHeight)))
        .padding(ui::Edge::horizontal, 10.5 * f);
}

ui::View ContentView::combinedMenu(double width, ExpandedPage page, const std::string& coordinateSpace) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    // The measured width includes the factor while the layout works without it, so it is divided
    // out here and multiplied back into each frame below. At a factor of 1.25, a measured 500 is
    // laid out as 400.
    const double menuWidth = f == 1 ? width : width / f;
    const CombinedMenuLayout layout = combinedMenuLayout(menuWidth);
    const double grid = gridHeight(layout);

    ActionsPaneView controls = tilePane(*this);
    controls.embedded = true;
    controls.embeddedHostPage = page;
    controls.bottomInset = 8;
    // The controls receive the very layout that sizes the apps grid, so both halves of the row
    // work from the same row count and row height.
    controls.combinedLayout = layout;

    std::weak_ptr<IslandViewModel> weak = model;
    // Dragging the divider writes the fraction into the model, and combinedMenuLayout reads it
    // from there to divide the row anew. Once the model is gone, reading gives 0.5 and writing
    // does nothing.
    const ui::Binding<double> fraction([weak] { auto m = weak.lock(); return m ? m->combinedMenuControlsFraction.get() : 0.5; },
                                       [weak](double v) { if (auto m = weak.lock()) m->combinedMenuControlsFraction = v; });
    const auto self = sharedCopy();
    // The divider does not respond while the actions are edited or the sections arranged, so the
    // fraction cannot be dragged during either.
    const ui::View divider = ui::View(CombinedMenuDivider { .fraction = fraction,
                                                            .menuWidth = menuWidth,
                                                            .visualOffset = combinedMenuDividerOffset(layout.columnWidth, firstAppIconWidth()),
                                                            .coordinateSpace = coordinateSpace,
                                                            .onDraggingChanged = [self](bool dragging) { self->setCombinedMenuResizing(dragging); } })
                                 .disabled(p.isEditingHomeActions.get() || p.isArrangingSections.get());
    // The divider lies over a clear strip of 8 and not in the row itself, so its own size does not
    // push the halves apart. The raised z-index keeps it above the apps grid, which comes later in
    // the row and does not clip its content.
    return ui::HStack(ui::VerticalAlignment::center, 0, {
                                                            ui::View(std::move(controls)).frame(ui::size(f * layout.controlsWidth, grid * f)),
                                                            ui::View(ui::Color::clear).frame(ui::width(8 * f)).overlay(divider).zIndex(1),
                                                            combinedAppsGrid(page, layout).frame(ui::size(f * layout.appsWidth, grid * f)),
                                                        })
        .frame(ui::height(grid * f))
        .padding(ui::Edge::top, 7 * f)
        .padding(ui::Edge::bottom, 2.25 * f);
}

void ContentView::setCombinedMenuResizing(bool resizing) const {
    // The flag is set before the style is synced, so the sync already sees the new value. While it
    // is set, isAppsScrollerLive also stops the combined grid from scrolling.
    presentation->isResizingCombinedMenu = resizing;
    presentation->syncPresentationStyle();
}

// Tells whether the apps on this page may scroll now. Callers that pass false for editingCounts
// keep scrolling while actions are edited or the divider is dragged; the combined grid passes
// true.
bool ContentView::isAppsScrollerLive(ExpandedPage page, bool editingCounts) const {
    const IslandPresentation& p = *presentation;
    if (!p.isExpanded() || p.expandedPage.get() != page || p.isArrangingSections.get()) return false;
    if (editingCounts && (p.isEditingHomeActions.get() || p.isResizingCombinedMenu.get())) return false;
    // Each of these means that something else is open in or over the island, so the tiles must not
    // take the scrolling meant for it.
    return !p.activeCrownSlot.get() && !p.activeQuickActionTile.get() && !p.activeWindowShelfTile.get() && !p.settingsSection.get()
        && !p.isNotificationCenterOpen.get() && !p.crownEditorLane.get();
}

std::optional<Uuid> ContentView::firstRecentAppTileID() const {
    const auto tiles = model->appsDockTiles();
    const std::size_t pinned = model->practice.get() ? 0 : model->pinnedAppTiles->size();
    // One leading tile and then the pinned ones are skipped: with three pinned apps the first
    // recent one has index 4. In practice mode no pinned tiles are counted, so the index is 1.
    const std::size_t index = 1 + pinned;
    // Without a recent app the index lies past the end, and the grid then keeps its identity
    // instead of taking one from a tile.
    if (index >= tiles.size()) return std::nullopt;
    return tiles[index].id;
}

ui::View ContentView::combinedAppsGrid(ExpandedPage page, const CombinedMenuLayout& layout) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const bool live = isAppsScrollerLive(page, true);
    const auto tiles = model->appsDockTiles();
    // At least one row is needed, because the loop below advances by this number and would not end
    // with 0.
    const int rows = std::max(layout.rowCount, 1);
    // Column by column, top to bottom, as a horizontal grid fills.
    ui::Views columns;
    // Each pass takes one column. Seven tiles in three rows start columns at 0, 3 and 6, and the
    // last column holds a single tile.
    for (std::size_t start = 0; start < tiles.size(); start += std::size_t(rows)) {
        ui::Views cells;
        for (std::size_t i = start; i < std::min(tiles.size(), start + std::size_t(rows)); ++i)
            cells.push_back(appTile(tiles[i], page, std::nullopt, true, true, true)
                                .frame(ui::size(f * layout.columnWidth, f * layout.rowHeight))
                                .id(tiles[i].id.uuidString()));
        // The column takes the full height and is aligned to the top. Without this, a short last
        // column would be centred by the surrounding row and its tiles would not line up with
        // their neighbours.
        columns.push_back(ui::VStack(ui::HorizontalAlignment::center, 8 * f, std::move(cells)).frame(ui::maxHeight(ui::infinity), ui::Alignment::top));
    }
    const auto self = sharedCopy();
    ui::View grid = ui::View(ui::ScrollView { .axes = ui::ScrollAxes::horizontal,
                                              .content = ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(columns)),
                                              .showsIndicators = false,
                                              .scrollDisabled = !live,
                                              .clipsContent = false,
                                              .onScrollGeometryChange = [self, page](const ui::ScrollGeometry& g) {
                                                  // Each scroll stores the page's edges, and the
                                                  // lookup below reads them back to shape the fade of
                                                  // the mask.
                                                  self->setRecentAppsScrollEdges(recentAppsScrollEdges(g), page);
                                              } });
    // A new first recent app starts the grid over at its beginning.
    if (const auto first = firstRecentAppTileID()) grid = grid.id(first->uuidString());
    const auto stored = recentAppsScrollEdgesByPage.get().find(page);
    // A page that has not reported any scrolling has no entry and uses the default edges.
    const RecentAppsScrollEdges edges = stored == recentAppsScrollEdgesByPage.get().end() ? RecentAppsScrollEdges {} : stored->second;
    // The scroll view does not clip, so the mask does the trimming. Its negative vertical padding
    // makes it 12 taller above and below, which leaves room for what tiles draw slightly outside
    // their rows.
    return grid.mask(recentAppsEdgeMask(edges).padding(ui::Edge::vertical, -12 * f))
        .background(ui::View(HorizontalMouseWheelBridge { live, false, true, nullptr }.host()))
        .background(recentAppsScrollFrameReporter(page))
        .accessibilityLabel("Apps");
}

}
