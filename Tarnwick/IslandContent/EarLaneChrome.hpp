#pragma once
#include <string>

#include "UI/Controls.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The symbol of a lane button or readout: 12 pt semibold in an 18 pt square, times `scale`.
struct EarLaneGlyph {
    std::string systemImage;
    double scale { 1 };
    ui::View body(const ui::Environment& env) const;
    bool operator==(const EarLaneGlyph&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

// The look of a lane button: a glass plate, full while what it opens is open, half while hovered or
// pressed, else none.
struct EarLaneButtonStyle {
    bool isOpen { false };

    struct Plate {
        ui::View label;
        bool isPressed { false };
        bool isOpen { false };
        ui::State<bool> isHovered { false };

        double glassStrength() const { return isOpen ? 1 : isHovered.get() || isPressed ? 0.5 : 0; }
        ui::View body(const ui::Environment& env) const;
        TARNWICK_VIEW_MODIFIERS
    };

    Plate makeBody(const ui::ButtonStyleConfiguration& configuration) const {
        return Plate { configuration.label, configuration.isPressed, isOpen };
    }
    operator ui::ButtonStyle() const;
};

// The thin rule between two controls of a lane.
struct EarLaneDivider {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
