#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Settings/SettingsPalette.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// A titled section of a settings page that unfolds when the pointer rests on its title.
struct SettingsFlatSection {
    std::string title;
    std::optional<std::string> icon {};
    ui::View content {};
    SettingsSectionDisclosure* disclosure { &SettingsSectionDisclosure::shared() };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The heading over a settings page, with the brand mark and a rule.
struct SettingsPageHeading {
    std::string title;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The application's mark and name.
struct SettingsBrandMark {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The hairline between rows, covering whole device pixels.
struct SettingsFlatDivider {
    // max(1, round(0.5 × factor × displayScale)) / displayScale, halves away from zero.
    static double thickness(double factor, double displayScale);
    // The shift that moves a line whose top is at `y` (window points) onto a device-pixel boundary.
    static double pixelShift(double y, double displayScale);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
