#include "Tarnwick/Settings/SettingsHeaderViews.hpp"

#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View SettingsUtilitiesButton::body(const ui::Environment&) const {
    const auto showing = isShowing.binding();
    return IslandHeaderNavigationButton { "ellipsis.circle", "Settings actions", [showing] { showing.set(!showing.get()); } };
}

ui::View WeatherSettingsChip::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    std::weak_ptr<IslandPresentation> weak = presentation;
    return ui::Button(ui::HStack(4 * f, { islandFont(ui::Image::system("gearshape"), headerSymbolFont()), ui::Text("Weather") }),
                      [weak] {
                          if (auto p = weak.lock()) p->setWeatherSettingsPopoverOpen(!p->isWeatherSettingsPopoverOpen.get());
                      })
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .accessibilityLabel("Weather settings")
        .accessibilityHint("Weather settings");
}

}
