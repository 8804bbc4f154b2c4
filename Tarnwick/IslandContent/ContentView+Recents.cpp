// The recent apps of the open island: the recents section as the rail or a grid, and the helpers of every
// sideways-scrolling row of apps (its overflow flags and fade, and the on-screen frame the wheel routing reads).
#include <algorithm>

#include "Tarnwick/Apps/RecentAppsRail.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Chooses between rail and grid. A page that shows the recents section gets the rail with the
// dock's tiles, and its column count goes unread there. Any other page gets a grid: 5 columns when
// expanded, otherwise 4, or in the one-row layout 5 or 6 by the number of tiles.
ContentView::RecentsMode ContentView::recentsMode(ExpandedPage page) const {
    const auto visible = model->visibleSections(page.rawValue, false);
    if (std::ranges::find(visible, IslandPageSection::recents) != visible.end()) return { true, model->appsDockTiles(), 6 };
    const bool expanded = presentation->isRecentAppsExpanded.get();
    RecentsMode mode { false, model->recentAppTilesForDock(expanded), 4 };
    // Expansion wins over the one-row layout. In that layout, collapsed, 5 tiles or fewer give 5
    // columns and 6 tiles or more give 6.
    if (expanded) mode.columns = 5;
    else if (model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow) mode.columns = mode.tiles.size() < 6 ? 5 : 6;
    return mode;
}

// One leading tile plus the pinned ones: three pinned apps give 4. Practice leaves the pins out
// and gives 1.
int ContentView::recentAppsFixedCount() const { return model->practice.get() ? 1 : 1 + int(model->pinnedAppTiles->size()); }

// The inner frame caps the grid at 636 scaled points and the outer one takes the full width, which
// centers the capped grid. The height uses the same call and arguments as homeSectionHeight does
// for recents, so a change to one needs the other.
ui::View ContentView::recentsSection(ExpandedPage page) const {
    const double s = presentation->effectiveScale();
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    return recentsGrid(page)
        .frame(ui::maxWidth(636 * s))
        .frame(ui::maxWidth(ui::infinity))
        .frame(ui::height(actionGridHeight(model->compactAppsDockTiles(), oneRow, false, true) * s));
}

ui::View ContentView::recentsGrid(ExpandedPage page) const {
    const IslandPresentation& p = *presentation;
    const double s = p.effectiveScale();
    const RecentsMode mode = recentsMode(page);
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    // For the rail the watched value is always false, so expanding the recent apps animates the
    // grid only.
    return recentsRailOrGrid(mode.rail, mode.tiles, page, mode.columns, 8 * s)
        .padding(ui::Edge::horizontal, oneRow ? 8 * s : 0)
        .animation(std::optional(animationC()), !mode.rail && p.isRecentAppsExpanded.get());
}

ui::View ContentView::recentAppCell(const Tile& tile, ExpandedPage page, std::optional<int> index) const {
    return appTile(tile, page, index, false, false, false);
}

// The rail takes its tiles and a fixed spacing of 8, and leaves columns and the spacing argument
// unread. The grid uses both. Cells come from recentAppCell either way, so a tile looks and acts
// the same in both.
ui::View ContentView::recentsRailOrGrid(bool rail, const std::vector<Tile>& tiles, ExpandedPage page, int columns, double spacing) const {
    const IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    if (rail) {
        // Stays empty during practice, so the rail has no handler with which to change the user's
        // real pins. Outside practice, a pin that arrives after the model is gone is dropped.
        std::function<void(const Tile&, std::optional<int>)> onPin;
        if (!model->practice.get()) {
            std::weak_ptr<IslandViewModel> weak = model;
            onPin = [weak](const Tile& tile, std::optional<int> slot) {
                if (auto m = weak.lock()) m->setAppTilePinned(tile, slot);
            };
        }
        return RecentAppsRail { .tiles = tiles,
                                .spacing = 8,
                                .fixedCount = recentAppsFixedCount(),
                                .launcherDividerPadding = 0,
                                .axis = ui::Axis::horizontal,
                                .isScrollDisabled = p.isArrangingSections.get(),
                                .isWheelEnabled = isAppsScrollerLive(page, false),
                                .onViewportChange = [self, page](const std::optional<Rect>& r) { self->recordRecentAppsViewport(r, page); },
                                .onPin = std::move(onPin),
                                .cell = [self, page](const Tile& t, std::optional<int> i) { return self->recentAppCell(t, page, i); } };
    }
    // At least one column, since a negative count would turn into a huge size when cast.
    std::vector<ui::GridItem> grid(std::size_t(std::max(columns, 1)), ui::GridItem::flexible(10).withSpacing(spacing));
    ui::Views cells;
    // Identified by the tile's id and not its position, so a cell follows its app when the order
    // changes.
    for (std::size_t i = 0; i < tiles.size(); ++i) cells.push_back(recentAppCell(tiles[i], page, int(i)).id(tiles[i].id.uuidString()));
    return ui::LazyVGrid(std::move(grid), ui::HorizontalAlignment::center, spacing, std::move(cells));
}

// An empty rect means the row went away, and the page's entry is erased so that no stale frame is
// left for wheel routing. Layout can report the same frame many times, and only a changed one is
// stored.
void ContentView::recordRecentAppsViewport(const std::optional<Rect>& rect, ExpandedPage page) const {
    auto& frames = presentation->recentAppsScrollFrames;
    if (!rect) {
        frames.erase(page);
        return;
    }
    const auto it = frames.find(page);
    if (it == frames.end() || it->second != *rect) frames[page] = *rect;
}

// Tells whether content is hidden on each side, with one point of tolerance. With content 500
// wide, a container of 300 and no insets, offset 0 gives only trailing overflow and offset 200
// only leading, because 200 is not below 199. Content narrower than its container gives neither:
// the max keeps the end of the range from falling below its start.
ContentView::RecentAppsScrollEdges ContentView::recentAppsScrollEdges(const ui::ScrollGeometry& g) {
    const double x = g.contentOffset.x;
    const double leading = g.contentInsets.leading, trailing = g.contentInsets.trailing;
    return { x > 1 - leading, x < std::max(-leading, g.contentSize.width - g.containerSize.width + trailing) - 1 };
}

// Called as the row scrolls, while the flags change only near the ends. Returning early on equal
// flags avoids setting the state, and so a redraw, for each scroll step. Other pages keep their
// entries, since the whole map is copied and set back.
void ContentView::setRecentAppsScrollEdges(const RecentAppsScrollEdges& edges, ExpandedPage page) const {
    const auto& stored = recentAppsScrollEdgesByPage.get();
    const auto it = stored.find(page);
    if (it != stored.end() && it->second == edges) return;
    auto next = stored;
    next[page] = edges;
    recentAppsScrollEdgesByPage.set(std::move(next));
}

// A mask in which only alpha counts: opaque in the middle, with a strip of 8 scaled points on each
// side. A side with overflow runs from 0 at the outer edge to 1. A side without it runs from 1 to
// 1, so its apps are not dimmed.
ui::View ContentView::recentAppsEdgeMask(const RecentAppsScrollEdges& edges) const {
    const double s = presentation->effectiveScale();
    const auto fade = [](double from, double to) {
        return ui::LinearGradient { ui::Gradient::colors({ ui::Color(0, 0, 0, from), ui::Color(0, 0, 0, to) }), ui::UnitPoint::leading(), ui::UnitPoint::trailing() };
    };
    return ui::HStack(ui::VerticalAlignment::center, 0, {
                                                            ui::View(fade(edges.hasLeadingOverflow ? 0 : 1, 1)).frame(ui::width(8 * s)),
                                                            ui::View(ui::Color::black),
                                                            ui::View(fade(1, edges.hasTrailingOverflow ? 0 : 1)).frame(ui::width(8 * s)),
                                                        });
}

// An invisible view that records its frame in global coordinates whenever it is laid out and
// erases it on disappearing. It takes no hits, so presses reach the row.
ui::View ContentView::recentAppsScrollFrameReporter(ExpandedPage page) const {
    const auto self = sharedCopy();
    return ui::View(ui::GeometryReader([self, page](const ui::GeometryProxy& proxy) {
               self->recordRecentAppsViewport(proxy.frame(ui::CoordinateSpace::global()), page);
               return ui::View(ui::Color::clear);
           }))
        .onDisappear([self, page] { self->recordRecentAppsViewport(std::nullopt, page); })
        .allowsHitTesting(false);
}

}
