/*
 * Turns the ledger's pages into rows of tile rectangles and maps a drag point onto them.
 * glanceDragRows picks the visible pages and has glanceDragItems lay out each one;
 * glanceDropPlacement then searches those rows for an insertion point. Page turning at the
 * carousel's edges is separate: glanceEdgeDirection names a direction for a point, and
 * GlanceDragEdgeDwell keeps track of how long it has been held.
 */
#include "Tarnwick/Glances/GlanceDropGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"

namespace tarnwick {

namespace {
constexpr double dragTileHeight = 150, dragGutter = 12;

// A tile covers the gutters between its columns but not the one after it: span 2 at a column of
// 150 is 2 * 150 + 12 = 312 wide.
double dragTileWidth(const GlanceEntry& e, double column) {
    const int columns = std::clamp(clampedSpan(e.module, e.span), 1, 3);
    return columns * column + (columns - 1) * dragGutter;
}
}

std::vector<GlanceModuleDragItem> glanceDragItems(const GlanceLayout::Page& entries, bool centreVertically,
                                                  const Rect& rect, double contentWidth, double leadingOffset) {
    const double tallest = entries.empty() ? 0 : dragTileHeight;
    const double y0 = rect.minY() + (centreVertically ? (rect.height() - tallest) / 2 : 0);
    const double x0 = leadingOffset + rect.minX();
    // Four columns have three gutters between them, so a content width of 636 gives (636 - 36) / 4
    // = 150.
    const double column = (contentWidth - 3 * dragGutter) / 4;
    std::vector<GlanceModuleDragItem> items;
    if (const auto placed = GlanceLayout::placements(entries)) {
        const std::size_t count = std::min(placed->size(), entries.size());
        for (std::size_t k = 0; k < count; ++k)
            items.push_back({ entries[k].module,
                              Rect { x0 + (*placed)[k].column * (column + dragGutter), y0,
                                     dragTileWidth(entries[k], column), dragTileHeight } });
        return items;
    }
    // No placement exists for the whole page, so the tiles are strung out by their own widths and
    // may run past the right end of rect.
    double x = x0;
    for (const auto& e : entries) {
        const double w = dragTileWidth(e, column);
        items.push_back({ e.module, Rect { x, y0, w, dragTileHeight } });
        x += w + dragGutter;
    }
    return items;
}

std::vector<GlanceModuleDragRow> glanceDragRows(const GlanceLedgerRowsInput& ledger, double width) {
    const auto& pages = ledger.pages;
    // Written as a negation so that a NaN width is turned away along with zero and negative ones.
    if (!(width > 0) || pages.empty()) return {};
    std::vector<int> indices;
    if (ledger.stacked)
        for (int i = 0; i < int(pages.size()); ++i) indices.push_back(i);
    else
        indices.push_back(std::clamp(ledger.carouselPage, 0, int(pages.size()) - 1));
    std::vector<GlanceModuleDragRow> rows;
    for (int i : indices) {
        Rect rect;
        if (ledger.stacked) {
            const auto measured = ledger.measuredRows.find(i);
            if (measured == ledger.measuredRows.end()) continue;  // not laid out yet: no drop there
            rect = measured->second;
        } else {
            rect = glanceCarouselEdgeArea(pages, width);
        }
        // Editing takes 24 points off before the cap of 636: a row 700 wide gives 676, then 636,
        // and a leading offset of 32.
        const double content = std::clamp(rect.width() - (ledger.isEditing ? 24 : 0), 1.0, 636.0);
        const double leading = std::max((rect.width() - content) / 2, 0.0);
        rows.push_back({ i, rect, glanceDragItems(pages[std::size_t(i)], !ledger.stacked, rect, content, leading) });
    }
    return rows;
}

std::optional<GlanceModulePlacement> glanceDropPlacement(GlanceModule dragged, const std::vector<GlanceModuleDragRow>& rows,
                                                         Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const GlanceModuleDragRow& r) { return r.bounds.contains(p); });
    if (row == rows.end()) return std::nullopt;
    // Skipping the dragged tile keeps it from being named as its own successor. With middles at
    // 75, 237 and 399, a point at x = 200 lands before the second tile.
    for (const auto& item : row->items)
        if (item.id != dragged && item.frame.midX() > p.x) return GlanceModulePlacement { row->page, item.id };
    return GlanceModulePlacement { row->page, std::nullopt };
}

// Call it with each new direction. Leaving the bands clears the latch too; a repeated candidate
// keeps its enteredAt, so the time held can be measured from there. The latch itself is set by the
// caller, not here.
void GlanceDragEdgeDwell::update(std::optional<int> direction, double now) {
    if (!direction) {
        *this = {};
    } else if (latched == direction) {
        candidate.reset();
        enteredAt.reset();
    } else if (candidate != direction) {
        candidate = direction;
        enteredAt = now;
    }
}

Rect glanceCarouselEdgeArea(const std::vector<GlanceLayout::Page>& pages, double width) {
    return { 0, 8, width, glanceLedgerHeight(pages, false) };
}

double glanceEdgeBandWidth(double width) { return std::clamp(0.1 * width, 32.0, 52.0); }

// The first page has no left turn and the last no right turn. In an area 400 wide starting at 0
// the bands are 40 wide, so x = 40 gives -1 and x = 360 gives 1 on a middle page.
std::optional<int> glanceEdgeDirection(const Rect& area, int k, int n, Point p) {
    if (area.isEmpty() || k < 0 || k >= n || n < 2 || !area.contains(p)) return std::nullopt;
    const double band = glanceEdgeBandWidth(area.width());
    if (p.x <= area.minX() + band && k != 0) return -1;
    if (k + 1 < n && p.x >= area.maxX() - band) return 1;
    return std::nullopt;
}

}
