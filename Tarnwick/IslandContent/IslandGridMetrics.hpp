#pragma once
#include <vector>

#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Pages/Tile.hpp"

namespace tarnwick {

// The heights of the island's grids, shared by the views and the island's size estimate.
double tallestActionTile(const std::vector<TileAppearance>& appearances, bool singleRow);
double actionGridHeight(const std::vector<Tile>& tiles, bool singleRow, bool fiveColumns, bool sixColumns);
double glanceRowHeight(const std::vector<GlanceEntry>& row);
double glanceLedgerHeight(const std::vector<std::vector<GlanceEntry>>& pages, bool stacked);
int balancedGridColumns(int count, bool adaptive, double width);
double balancedGridHeight(int count, bool adaptive, double width);

}
