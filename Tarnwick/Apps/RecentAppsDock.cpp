#include "Tarnwick/Apps/RecentAppsDock.hpp"

#include <algorithm>

namespace tarnwick {

namespace {
int ceilDiv(int a, int b) { return (a + b - 1) / b; }
}

int RecentAppsDock::columnCount(int items) {
    if (items <= 0) return 1;
    const int rows = ceilDiv(items, 5);
    return ceilDiv(items, rows);
}

Size RecentAppsDock::gridSize(int items, bool xcodeContextChoices) {
    const int columns = columnCount(items);
    const int rows = std::max(1, items > 0 ? ceilDiv(items, columns) : 0);
    return { 360, rows * 64.0 + (rows - 1) * 8.0 + 24 + (xcodeContextChoices ? 53.2 : 0) };
}

}
