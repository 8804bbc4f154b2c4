#include "Tarnwick/Settings/SettingsPane.hpp"

#include "Tarnwick/IslandContent/PlainPane.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

const char* sectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::behavior: return "Behavior";
    case SettingsSection::general: return "General";
    case SettingsSection::shortcuts: return "Shortcuts";
    case SettingsSection::communications: return "Communications";
    case SettingsSection::displays: return "Displays";
    }
    return "";
}

}

ui::View SettingsPane::body(const ui::Environment&) const {
    std::vector<std::string> lines;
    if (presentation && presentation->settingsSection.get()) lines.emplace_back(sectionTitle(*presentation->settingsSection.get()));
    return plainPane("gearshape.fill", "Settings", lines);
}

}
