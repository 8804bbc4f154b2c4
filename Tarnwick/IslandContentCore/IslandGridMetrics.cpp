/*
 * Works out row counts, tile sizes and heights for the island's grids from plain counts, flags and
 * widths, keeping no state between calls. Grid heights follow one pattern: a count is divided by
 * the columns and rounded up, then rows times tile height is added to the gaps between rows.
 * Column choice and tile side are separate steps that the height functions call, so a view using
 * the same functions gets matching numbers.
 */
#include "Tarnwick/IslandContentCore/IslandGridMetrics.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {
int ceilDiv(int a, int b) { return int(std::ceil(double(a) / b)); }
}

double tallestActionTile(const std::vector<TileAppearance>& appearances, bool singleRow) {
    const double tall = singleRow ? 90 : 88, iconOnly = singleRow ? 72 : 74;
    // Without tiles the taller height stands in, so an empty grid still reserves a full row.
    if (appearances.empty()) return tall;
    double best = 0;
    for (const auto& a : appearances)
        best = std::max(best, (!a.showIcon || a.showLabel || a.showCapsule) ? tall : iconOnly);
    return best;
}

double actionGridHeight(const std::vector<Tile>& tiles, bool singleRow, bool fiveColumns, bool sixColumns) {
    const int n = int(tiles.size());
    int rows = sixColumns ? ceilDiv(n, 6) : fiveColumns ? ceilDiv(n, 5) : !singleRow ? ceilDiv(n, 4) : 0;
    // A single row with neither column flag arrives here as 0 rows, and so does an empty grid;
    // both become one. Nine tiles in five columns give 2 rows, and with labels 2 × 88 + 8 = 184.
    rows = std::max(1, rows);
    std::vector<TileAppearance> appearances;
    for (const auto& t : tiles) appearances.push_back(t.appearance);
    return rows * tallestActionTile(appearances, singleRow) + 8.0 * (rows - 1);
}

double glanceRowHeight(const std::vector<GlanceEntry>& row) { return GlanceLayout::rowCount(row) == 2 ? 312 : 150; }

double glanceLedgerHeight(const std::vector<std::vector<GlanceEntry>>& pages, bool stacked) {
    // Returning early also keeps the unsigned size() - 1 below from wrapping round.
    if (pages.empty()) return 150;
    double sum = 0, tallest = 0;
    for (const auto& page : pages) {
        const double h = page.empty() ? (stacked ? 28 : 150) : glanceRowHeight(page);
        sum += h;
        tallest = std::max(tallest, h);
    }
    return stacked ? sum + 12.0 * (pages.size() - 1) : tallest;
}

int balancedGridColumns(int count, bool adaptive, double width) {
    if (count <= 0) return 1;
    if (!adaptive) return 4;
    // Whole 72-point columns that fit once margins are taken off. Width 408 gives 360 / 72 = 5.
    int c = int(std::trunc((width - 20 - 36 + 8) / 72));
    if (c >= 7) {
        c = 7;
        if (count <= 7) return count;
    } else if (c <= 3) {
        c = 4;
        if (count <= 4) return count;
    } else if (count <= c) {
        return count;
    }
    // Spreads tiles evenly instead of leaving a short last row: 8 tiles at 5 columns need 2 rows,
    // so 4 columns are returned, 4 + 4 rather than 5 + 3.
    const int rows = ceilDiv(count, c);
    return ceilDiv(count, rows);
}

double balancedGridHeight(int count, bool adaptive, double width) {
    const int cols = balancedGridColumns(count, adaptive, width);
    const int rows = std::max(1, ceilDiv(count, cols));
    return 70.0 * rows + 8.0 * (rows - 1);
}

ActionTileSide actionTileSide(int count, bool compact) {
    const int rows = count < 10 ? 1 : 2;
    // Raising the count to 1 keeps perRow from being 0, which the next line divides by. Nine tiles
    // in one row get (608 - 80) / 9, about 58.7; ten go to two rows of five, where 113.6 is
    // clamped to 72, or 48 when compact.
    const int perRow = int(std::ceil(double(std::max(count, 1)) / rows));
    const double side = std::clamp((608.0 - 10.0 * (perRow - 1)) / perRow, 1.0, compact ? 48.0 : 72.0);
    return { count, rows, perRow, side };
}

std::vector<Rect> hitBandRects(const Rect& frame, bool flipped, double gap) {
    constexpr double bandWidth = 360, bandHeight = 96, menuHeight = 84;
    const double y = flipped ? frame.maxY() + gap : frame.minY() - gap - bandHeight;
    const Rect band { frame.midX() - bandWidth / 2, y, bandWidth, bandHeight };
    const double height = std::min(bandHeight, menuHeight);
    return { Rect(band.minX(), band.midY() - height / 2, bandWidth, height) };
}

double actionsPaneHeight(int cells, bool compact) {
    const ActionTileSide t = actionTileSide(cells, compact);
    return t.side * t.rows + 10.0 * std::max(t.rows - 1, 0) + (compact ? 18 : 28);
}

double combinedMenuRowHeight(const std::vector<Tile>& appsDockTiles) {
    double tallest = 0;
    for (const auto& tile : appsDockTiles) tallest = std::max(tallest, tile.isIconOnly() ? 72.0 : 90.0);
    // Any tile contributes at least 72, so 0 can only mean there were none.
    return tallest == 0 ? 90 : tallest;
}

// Two rows of 90 come to 180 + 8 + 9.25 = 197.25.
double combinedMenuSectionHeight(int rowCount, double rowHeight) { return rowCount * rowHeight + (rowCount - 1) * 8.0 + 7 + 2.25; }

}
