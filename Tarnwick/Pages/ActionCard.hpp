#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A line of `points` that stays crisp: exactly `points` at factor 1, otherwise snapped to whole device
// pixels (at least one).
double islandHairline(double points, const IslandLayoutScale& scale);

// One selectable card standing for an action kind: its label and symbol, on glass while selected.
struct ActionCard {
    TileAction::Kind kind { TileAction::Kind::toggleMute };
    bool isSelected { false };
    platform::Color accent { 0.04, 0.52, 1.0, 1 };
    std::optional<std::string> customLabel {};
    bool showsMenuChevron { false };
    std::function<void()> onTap {};
    double height { 34 };
    double cornerRadius { 9 };
    ui::State<bool> isHovering { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Minus, the minutes, plus: moves a number of minutes by one within a closed range.
struct DurationStepper {
    ui::Binding<std::int64_t> minutes;
    std::int64_t lowerBound { 1 };
    std::int64_t upperBound { 120 };

    bool canDecrease() const { return minutes.get() > lowerBound; }
    bool canIncrease() const { return minutes.get() < upperBound; }
    void decrease() const { minutes.set(std::max(lowerBound, minutes.get() - 1)); }
    void increase() const { minutes.set(std::min(upperBound, minutes.get() + 1)); }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
