#pragma once

namespace tarnwick {

// The geometry of the combined menu: controls left, apps right, sharing one row of the open island.
struct CombinedMenuLayout {
    double controlsWidth { 0 };
    double appsWidth { 0 };
    int rowCount { 2 };
    double rowHeight { 52 };
    int appColumns { 1 };
    int controlColumns { 1 };
    double columnWidth { 1 };

    // itemCount control cells in `width` points, the controls taking `controlsFraction`, rows `rowHeight` tall.
    CombinedMenuLayout(int itemCount, double width, double controlsFraction, double rowHeight);
};

}
