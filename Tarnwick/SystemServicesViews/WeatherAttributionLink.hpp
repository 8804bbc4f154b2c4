#pragma once
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The weather's data attribution: the service's mark (or its name while the mark loads or when it cannot),
// and optionally "Data sources", as one link to the service's legal page. Nothing while the service has
// no attribution.
struct WeatherAttributionLink {
    const WeatherGlanceService& weather;
    double markHeight { 12 };
    bool usesLightMark { false };
    bool showsDataSources { false };

    static constexpr const char* helpText = "Weather data sources";
    static constexpr const char* dataSourcesText = "Data sources";
    // The mark frame's width for its height.
    static constexpr double markAspect = 5.8;

    // Opens only web pages: the address comes from a reply or a stored setting.
    static bool openLegalPage(const std::string& url);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
