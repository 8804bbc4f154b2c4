#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Platform/Color.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The Home detail's card for an item other than a thermostat: the state in large type beside the item's symbol,
// then either a target stepper or one action button.
struct EdgeDockHomeCard {
    EdgeDockHomeSummary summary;
    std::optional<std::string> room;
    std::optional<std::string> target;
    std::optional<std::string> actionTitle;
    bool isEnabled { true };
    bool showsName { true };
    std::function<void()> onDecrease;
    std::function<void()> onIncrease;
    std::function<void()> onAction;

    // The colour of a tone in a scheme.
    static platform::Color tint(EdgeDockHomeSummary::Tone tone, bool dark);
    // The state line under the large text: the state without the compact text and its separator; none when
    // the two are the same.
    std::optional<std::string> stateLine() const;
    // The room line: only when it is not empty and differs from the name.
    std::optional<std::string> roomLine() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The capsule button of the Home card, tinted, darker while hovered and pressed.
struct EdgeDockHomeActionStyle {
    platform::Color tint;
    static double fillOpacity(bool pressed, bool hovered) { return pressed ? 0.32 : hovered ? 0.26 : 0.18; }
    ui::ButtonStyle style() const;
};

// The capsule button under the downloads and calendar empty states, in the primary colour.
struct EdgeDockDetailActionStyle {
    static double fillOpacity(bool pressed, bool hovered) { return pressed ? 0.2 : hovered ? 0.16 : 0.11; }
    static ui::ButtonStyle style();
};

}
