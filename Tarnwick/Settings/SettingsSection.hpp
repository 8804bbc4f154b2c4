#pragma once
#include <vector>

#include "Foundation/Published.hpp"

namespace tarnwick {

enum class SettingsSection { behavior, general, shortcuts, communications, displays };

// The sections of the settings tab dock: displays only with more than one screen.
inline std::vector<SettingsSection> visibleSettingsSections(int screenCount) {
    std::vector<SettingsSection> sections { SettingsSection::behavior, SettingsSection::general,
                                            SettingsSection::shortcuts, SettingsSection::communications };
    if (screenCount > 1) sections.push_back(SettingsSection::displays);
    return sections;
}

// The hover state of a navigation dock beside the open island.
class SettingsNavigationDockState : public ObservableObject {
public:
    static constexpr double collapsedWidth = 58;
    static constexpr double expandedWidth = 164;
    Published<double> width { this, collapsedWidth };
};

}
