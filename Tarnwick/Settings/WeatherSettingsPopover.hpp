#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "UI/UI.hpp"

namespace tarnwick {

class WeatherGlanceService;

// The weather's settings: where the weather comes from, the unit, location access and a status line. It
// keeps only the city being typed; everything else is the service's published state.
struct WeatherSettingsPopover {
    WeatherGlanceService* weather { nullptr };
    ui::State<std::string> cityDraft {};
    ui::State<bool> cityFieldIsFocused { false };

    static constexpr const char* locationInfo = "Automatic uses this computer's location. Custom uses a city you choose.";
    static constexpr const char* allowNote = "The desktop asks once; weather appears right after.";
    static constexpr const char* deniedNote = "Location is off. Grant it in your desktop's privacy settings or choose a custom city.";
    static constexpr const char* locationSettingsAnchor = "Privacy_LocationServices";

    // White space and newlines gone from both ends.
    static std::string trimmed(std::string_view text);
    // The trimmed draft is not empty and is not exactly the stored city.
    static bool hasPendingCityChange(const std::string& draft, const std::string& manualCity);
    static std::string manualStatusSymbol(const WeatherGlanceService& weather, const std::string& draft);
    static std::string manualStatusText(const WeatherGlanceService& weather, const std::string& draft);
    // Only in automatic mode with location allowed.
    static std::optional<std::string> automaticStatusText(const WeatherGlanceService& weather);
    // "Apply", "Retry" or "Refresh", and whether it is disabled.
    static std::string cityButtonTitle(const WeatherGlanceService& weather, const std::string& draft);
    static bool cityButtonDisabled(const WeatherGlanceService& weather, const std::string& draft);

    // Stores the trimmed draft as the city; a blank draft does nothing.
    void applyCity() const;
    static void applyCity(const ui::Binding<std::string>& draft, const ui::Binding<bool>& focused, WeatherGlanceService* weather);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
