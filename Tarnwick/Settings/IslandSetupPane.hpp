#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// One dot per step of the flow; the current one wide.
struct IslandSetupProgressDots {
    IslandSetupStep current { IslandSetupStep::welcome };
    static std::string spokenLabel(IslandSetupStep current);
    // The fill's opacity of the dot of `step` while `current` shows.
    static double dotOpacity(IslandSetupStep step, IslandSetupStep current, ui::ColorScheme scheme);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The frame around one setup step: its content, a footer with Back, an optional text button, the dots and the
// step's own buttons, and a close control that asks before the setup is put off.
struct IslandSetupPane {
    IslandSetupStep step { IslandSetupStep::welcome };
    std::optional<std::string> leadingTitle {};
    std::function<void()> onLeading {};
    std::function<void()> onBack {};
    std::function<void()> onClose {};
    ui::View content {};
    ui::View trailing {};
    ui::State<bool> isConfirmingClose { false };

    static constexpr const char* closeLabel = "Finish setup later";
    static constexpr const char* confirmTitle = "Finish setup later?";
    static constexpr const char* confirmText = "Pick up where you left off anytime from Settings › ⋯ › Continue Setup.";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
