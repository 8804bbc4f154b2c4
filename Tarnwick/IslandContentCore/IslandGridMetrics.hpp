#pragma once
#include <vector>

#include "Foundation/Geometry.hpp"

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// How many square tiles of which side fit the 608-point row of the actions pane.
struct ActionTileSide {
    int count { 0 };
    int rows { 1 };
    int tilesPerRow { 1 };
    double side { 72 };  // unscaled
    bool operator==(const ActionTileSide&) const = default;
};
ActionTileSide actionTileSide(int count, bool compact);
// The hit rectangle of the 360 × 84 menu hanging `gap` below `frame`: a 360 × 96 band trimmed about its
// centre; `flipped` when y grows downward.
std::vector<Rect> hitBandRects(const Rect& frame, bool flipped, double gap);

// The heights of the island's grids, shared by the views and the island's size estimate.
double tallestActionTile(const std::vector<TileAppearance>& appearances, bool singleRow);
double actionGridHeight(const std::vector<Tile>& tiles, bool singleRow, bool fiveColumns, bool sixColumns);
double glanceRowHeight(const std::vector<GlanceEntry>& row);
double glanceLedgerHeight(const std::vector<std::vector<GlanceEntry>>& pages, bool stacked);
int balancedGridColumns(int count, bool adaptive, double width);
double balancedGridHeight(int count, bool adaptive, double width);

// The controls pane's height for `cells` cells without its bottom inset: the embedded (compact) pane or the
// large one of the actions page.
double actionsPaneHeight(int cells, bool compact);
// The combined menu's rows: 72 tall when every apps-dock tile shows its icon alone, else 90; 90 without tiles.
double combinedMenuRowHeight(const std::vector<Tile>& appsDockTiles);
// The combined menu section: its rows with 8 between them, 7 above and 2.25 below.
double combinedMenuSectionHeight(int rowCount, double rowHeight);

}
