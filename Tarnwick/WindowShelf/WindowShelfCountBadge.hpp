#pragma once
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

// The small glass capsule with a window count that app tiles carry; its hit area is at least
// `minimumHitSize` square. `isSelected` is the caller's; the look does not depend on it.
struct WindowShelfCountBadge {
    int count { 0 };
    bool isPartial { false };
    bool isSelected { false };
    double minimumHitSize { 22 };  // unscaled

    // "99+" from 100 windows; a lower bound gets a "+".
    static std::string label(int count, bool isPartial);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
