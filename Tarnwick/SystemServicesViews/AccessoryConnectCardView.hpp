#pragma once
#include <functional>
#include <optional>
#include <utility>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The card of an accessory that just connected or disconnected: its symbol, name and state, and for a
// connection its levels as a ring, a left and right pair and the case. It enters once; a battery update of
// the same announcement redraws only what changed.
struct AccessoryConnectCardView {
    AccessoryConnectionSnapshot snapshot;
    double hiddenTopInset { 0 };
    std::function<void()> onDismiss;
    bool startsLanded { false };
    ui::State<bool> landed { false };

    // Which gauges the levels draw: two side figures, else one ring, and the case chip beside either
    // the ring or nothing.
    struct Gauges {
        std::optional<std::pair<int, int>> sides;
        std::optional<int> ring;
        std::optional<int> caseChip;
        bool operator==(const Gauges&) const = default;
    };
    static Gauges gauges(const AccessoryConnectionSnapshot& snapshot);
    static bool hasLevels(const AccessoryConnectionSnapshot& snapshot);
    static bool isCentred(const AccessoryConnectionSnapshot& snapshot);
    // Red to 10, amber to 20, else the primary colour at 0.88.
    static ui::ShapeStyle levelColor(int level);
    // 2.6 points at factor 1; otherwise scaled and snapped to whole device pixels.
    static double ringStrokeWidth(const IslandLayoutScale& scale);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
