#pragma once
#include "Foundation/Geometry.hpp"

namespace tarnwick {

// The system launcher: first in the apps dock, never pinned and never among its recents.
inline constexpr const char* launcherBundleIdentifier = "com.apple.apps.launcher";

// Sizing of the recent-apps dock's quick-action menu grid.
struct RecentAppsDock {
    // At most five columns, the items balanced over the rows.
    static int columnCount(int items);
    // 360 wide; rows of 64 with 8 between and 24 of padding; the Xcode context choices add 53.2.
    static Size gridSize(int items, bool xcodeContextChoices);
};

}
