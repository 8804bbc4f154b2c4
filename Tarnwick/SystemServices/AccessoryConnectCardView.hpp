#pragma once
#include <functional>

#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The card of an accessory that just connected or disconnected.
struct AccessoryConnectCardView {
    AccessoryConnectionSnapshot snapshot;
    double hiddenTopInset { 0 };
    std::function<void()> onDismiss;
    bool startsLanded { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
