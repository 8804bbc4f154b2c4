#include "Tarnwick/Settings/SettingsPane.hpp"

#include "Tarnwick/Island/PlainPane.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View SettingsPane::body(const ui::Environment&) const {
    std::vector<std::string> lines;
    if (presentation && presentation->settingsSection.get()) lines.emplace_back(settingsSectionTitle(*presentation->settingsSection.get()));
    return plainPane("gearshape.fill", "Settings", lines);
}

}
