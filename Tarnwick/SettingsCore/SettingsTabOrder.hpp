#pragma once
#include <string>
#include <vector>

#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

class UserDefaults;

// The user's order of the settings tabs.
struct SettingsTabOrder {
    std::vector<SettingsSection> sections;

    // Unknown and repeated names are skipped.
    static SettingsTabOrder decode(const std::vector<std::string>& names);
    // The order limited to the sections that apply, followed by those it does not name.
    std::vector<SettingsSection> resolved(int screenCount) const;
    // Moves the section to the index of the resolved order, clamped to it.
    void move(SettingsSection section, int index, int screenCount);
    bool operator==(const SettingsTabOrder&) const = default;
};

void saveSettingsTabOrder(UserDefaults& defaults, const SettingsTabOrder& order);
std::string settingsSectionName(SettingsSection section);

}
