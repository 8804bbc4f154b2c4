#pragma once
#include <functional>
#include <optional>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/PagesCore/ActionIconStyle.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"

namespace tarnwick {

struct IslandViewModelAppearance : IslandViewModelArea {
    enum class AppearancePreference { system, light, dark };

    explicit IslandViewModelAppearance(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<SettingsTabOrder> settingsTabOrder { m_model, {} };
    Published<IslandSurfacePreferences> surfacePreferences { m_model, {} };
    // The pending save of the surface preferences; termination performs it at once.
    std::optional<std::function<void()>> surfacePreferencesSaveWork;
    // The island-scale setting as assigned; layout and the store normalise it.
    Published<double> islandScale { m_model, 1.05 };
    Published<AppearancePreference> appearancePreference { m_model, AppearancePreference::system };
    Published<ActionIconStyle> actionIconStyle { m_model, ActionIconStyle::current };
    // The system's look as last announced; only its change signal refreshes it after construction.
    Published<bool> isSystemDarkMode { m_model, false };
    // The system's change signal, connected once.
    Cancellable systemAppearanceObserver;

protected:
    WorkItem m_surfacePreferencesSave;
};

template <> struct RawCases<IslandViewModelAppearance::AppearancePreference> {
    using E = IslandViewModelAppearance::AppearancePreference;
    static constexpr std::string_view typeName = "AppearancePreference";
    static constexpr std::array values {
        std::pair { E::system, std::string_view("system") }, std::pair { E::light, std::string_view("light") },
        std::pair { E::dark, std::string_view("dark") },
    };
};

}
