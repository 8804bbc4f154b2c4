#include "Tarnwick/SettingsCore/SettingsTabOrder.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
bool containsSection(const std::vector<SettingsSection>& list, SettingsSection s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
}

std::string settingsSectionName(SettingsSection section) { return std::string(toRaw(section)); }

SettingsTabOrder SettingsTabOrder::decode(const std::vector<std::string>& stored) {
    std::vector<SettingsSection> working;
    for (const auto& text : stored)
        if (const auto s = fromRaw<SettingsSection>(text)) working.push_back(*s);
    const auto& defaults = defaultSettingsTabOrder();
    working.insert(working.end(), defaults.begin(), defaults.end());
    SettingsTabOrder order;
    for (const auto s : working)
        if (containsSection(defaults, s) && !containsSection(order.sections, s)) order.sections.push_back(s);
    return order;
}

std::vector<SettingsSection> loadSettingsTabOrder(int screenCount, const std::vector<SettingsSection>& sections) {
    const auto offered = visibleSettingsSections(screenCount);
    std::vector<SettingsSection> out;
    for (const auto s : sections)
        if (containsSection(offered, s)) out.push_back(s);
    return out;
}

std::vector<SettingsSection> SettingsTabOrder::resolved(int screenCount) const {
    return loadSettingsTabOrder(screenCount, sections);
}

void SettingsTabOrder::move(SettingsSection section, int index, int screenCount) {
    auto order = resolved(screenCount);
    const auto it = std::find(order.begin(), order.end(), section);
    if (it == order.end()) return;
    const int from = int(it - order.begin());
    const int to = std::clamp(index, 0, int(order.size()) - 1);
    if (to == from) return;
    order.erase(it);
    order.insert(order.begin() + to, section);
    // Offered sections fill their old slots in the new sequence; the others stay where they are.
    const auto offered = visibleSettingsSections(screenCount);
    auto next = order.begin();
    for (auto& s : sections)
        if (containsSection(offered, s)) s = *next++;
}

void saveSettingsTabOrder(UserDefaults& defaults, const SettingsTabOrder& order) {
    PlistValue::Array stored;
    for (auto s : order.sections) stored.emplace_back(settingsSectionName(s));
    defaults.set(settingsTabOrderDefaultsKey, std::move(stored));
}

}
