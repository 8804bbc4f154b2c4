#pragma once
#include <string>
#include <vector>

#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick {

class UserDefaults;

inline constexpr const char* settingsTabOrderDefaultsKey = "tarnwick.settingsTabOrder.v1";

// The user's order of the settings tabs: every section of the default tab order once.
struct SettingsTabOrder {
    std::vector<SettingsSection> sections;

    // Known raw values once each in stored order, then the rest of the default order; nothing else.
    static SettingsTabOrder decode(const std::vector<std::string>& names);
    // The offered sections in this order (what the dock shows and moves within).
    std::vector<SettingsSection> resolved(int screenCount) const;
    // Moves the section to `index` of the resolved order, clamped; the sections not offered keep their slots.
    void move(SettingsSection section, int index, int screenCount);
    bool operator==(const SettingsTabOrder&) const = default;
};

// The elements of `sections` that are offered for this many screens, in the order of `sections`.
std::vector<SettingsSection> loadSettingsTabOrder(int screenCount, const std::vector<SettingsSection>& sections);
void saveSettingsTabOrder(UserDefaults& defaults, const SettingsTabOrder& order);
std::string settingsSectionName(SettingsSection section);

}
