#pragma once

namespace tarnwick {

// Where a recent-apps dock runs: along the island, or down the left or right screen edge.
enum class RecentAppsDockOrientation { horizontal, left, right };

inline bool isVertical(RecentAppsDockOrientation o) { return o != RecentAppsDockOrientation::horizontal; }

}
