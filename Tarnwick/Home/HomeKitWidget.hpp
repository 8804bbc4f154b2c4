#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Home/HomeWidgetHelpers.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The Home glance widget: the accessories and scenes the Home helper reports, as a 2 × 2 grid of chips
// (span 1), a row of tiles (span 2), a featured column, row and scene column (span 3) or a dashboard
// (span 8); in place of content, a card that says why nothing can be shown.
struct HomeKitWidget {
    std::shared_ptr<HomeGlanceService> home;
    int span { 1 };
    std::function<std::string(double celsius)> formatTemperature;
    double temperatureStepC { 0.5 };
    // The thermostat whose climate mode picker is open, and the one hovered element.
    ui::State<std::optional<std::string>> modePickerAccessoryID { std::nullopt };
    ui::State<std::optional<std::string>> hoveredID { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    homewidget::HomeWidgetActions actions() const { return { home, temperatureStepC }; }
    // Entering takes the hover slot; leaving gives it up only while it still holds `id`.
    void setHovered(bool inside, const std::string& id) const;
    void openModePicker(const HomeAccessorySnapshot& accessory) const;
    // The popover's binding: true while the picker names this accessory; a late false closes no other picker.
    ui::Binding<bool> isModePickerPresented(const HomeAccessorySnapshot& accessory) const;
    // A picker row: sets the mode (again, when already set) and closes the picker.
    void chooseClimateMode(HomeAccessorySnapshot::ClimateMode mode, const HomeAccessorySnapshot& accessory) const;
    std::string temperatureText(std::optional<double> celsius) const;
};

// What a thermostat is doing: HEATING, COOLING, IDLE (a target mode but no activity) or OFF.
std::string homeClimateActivity(const HomeAccessorySnapshot& accessory);

}
