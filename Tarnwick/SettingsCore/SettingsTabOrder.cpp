#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
constexpr std::pair<SettingsSection, const char*> names[] = {
    { SettingsSection::behavior, "behavior" }, { SettingsSection::general, "general" },
    { SettingsSection::shortcuts, "shortcuts" }, { SettingsSection::communications, "communications" },
    { SettingsSection::displays, "displays" },
};
}

std::string settingsSectionName(SettingsSection section) {
    for (const auto& [s, name] : names)
        if (s == section) return name;
    return {};
}

SettingsTabOrder SettingsTabOrder::decode(const std::vector<std::string>& stored) {
    SettingsTabOrder order;
    for (const auto& text : stored)
        for (const auto& [s, name] : names)
            if (text == name && std::find(order.sections.begin(), order.sections.end(), s) == order.sections.end())
                order.sections.push_back(s);
    return order;
}

std::vector<SettingsSection> SettingsTabOrder::resolved(int screenCount) const {
    const auto applicable = visibleSettingsSections(screenCount);
    std::vector<SettingsSection> out;
    for (auto s : sections)
        if (std::find(applicable.begin(), applicable.end(), s) != applicable.end()) out.push_back(s);
    for (auto s : applicable)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

void SettingsTabOrder::move(SettingsSection section, int index, int screenCount) {
    auto order = resolved(screenCount);
    const auto it = std::find(order.begin(), order.end(), section);
    if (it == order.end()) return;
    order.erase(it);
    const int clamped = std::clamp(index, 0, int(order.size()));
    order.insert(order.begin() + clamped, section);
    sections = std::move(order);
}

void saveSettingsTabOrder(UserDefaults& defaults, const SettingsTabOrder& order) {
    PlistValue::Array stored;
    for (auto s : order.sections) stored.emplace_back(settingsSectionName(s));
    defaults.set("tarnwick.settingsTabOrder.v1", std::move(stored));
}

}
