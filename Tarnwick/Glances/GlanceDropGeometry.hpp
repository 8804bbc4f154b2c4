#pragma once
#include <map>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"

namespace tarnwick {

// Where a dragged widget would land: a widget page and the item to insert before, or none for the page's end.
template <class Id> struct GlanceDragPlacement {
    int page { 0 };
    std::optional<Id> before;
    bool operator==(const GlanceDragPlacement&) const = default;
};

// A tile of the ledger and its frame, in the drag coordinate space's unscaled points.
template <class Id> struct GlanceDragItem {
    Id id {};
    Rect frame;
    bool operator==(const GlanceDragItem&) const = default;
};

// One visible widget row that can take a drop, with its tiles in entry order.
template <class Id> struct GlanceDragRow {
    int page { 0 };
    Rect bounds;
    std::vector<GlanceDragItem<Id>> items;
    bool operator==(const GlanceDragRow&) const = default;
};

using GlanceModulePlacement = GlanceDragPlacement<GlanceModule>;
using GlanceModuleDragItem = GlanceDragItem<GlanceModule>;
using GlanceModuleDragRow = GlanceDragRow<GlanceModule>;

// The tile frames of one widget page laid into `rect`: four columns over `contentWidth` with 12-point
// gutters, starting `leadingOffset` in; a page that does not fit runs left to right in one line.
std::vector<GlanceModuleDragItem> glanceDragItems(const GlanceLayout::Page& entries, bool centreVertically,
                                                  const Rect& rect, double contentWidth, double leadingOffset);

// What the ledger's rows are built from.
struct GlanceLedgerRowsInput {
    std::vector<GlanceLayout::Page> pages;
    bool stacked { false };
    // The carousel's page as the presentation holds it, not clamped.
    int carouselPage { 0 };
    bool isEditing { false };
    // The frames the stacked rows reported, by widget page index.
    std::map<int, Rect> measuredRows;
};

// The rows of a ledger `width` wide: every measured row when stacked, else the carousel's current page.
std::vector<GlanceModuleDragRow> glanceDragRows(const GlanceLedgerRowsInput& ledger, double width);

// The placement the point designates for the dragged module: the first row holding the point, before its
// first other tile whose middle lies right of the point.
std::optional<GlanceModulePlacement> glanceDropPlacement(GlanceModule dragged, const std::vector<GlanceModuleDragRow>& rows,
                                                         Point p);

// The dwell of a drag at a carousel edge: -1 towards the previous page, +1 towards the next.
struct GlanceDragEdgeDwell {
    std::optional<int> candidate;
    // Uptime in seconds at which the current candidate began.
    std::optional<double> enteredAt;
    // The direction last turned; it blocks another turn that way until the pointer leaves the bands.
    std::optional<int> latched;

    void update(std::optional<int> candidate, double now);
    bool operator==(const GlanceDragEdgeDwell&) const = default;
};

// The carousel's drop area for the pages, `width` wide.
Rect glanceCarouselEdgeArea(const std::vector<GlanceLayout::Page>& pages, double width);
// 10 % of the area's width, between 32 and 52.
double glanceEdgeBandWidth(double width);
// The page turn a point in the edge bands of `area` asks for on carousel page k of n, if any.
std::optional<int> glanceEdgeDirection(const Rect& area, int k, int n, Point p);

}
