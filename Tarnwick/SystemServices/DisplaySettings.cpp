/*
 * Keeps the display choices in the user defaults and works out which connected displays get an
 * island. The constructor loads the three settings and only then hooks their observers, so from
 * there on an assignment is all it takes to save. Stored values that cannot be read fall back to
 * defaults instead of failing.
 */
#include "Tarnwick/SystemServices/DisplaySettings.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
// A value of another type counts as missing, so the callers fall back to their default.
std::optional<std::string> storedString(const UserDefaults& defaults, const char* key) {
    const auto value = defaults.object(key);
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

// An unsigned 32-bit decimal, a leading "+" allowed; nothing else.
std::optional<std::uint32_t> parseDisplayID(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Both checks are needed: "4294967296" overflows and sets the error, while "12a" parses as 12
    // without one but stops before the end.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}
}

DisplaySettings& DisplaySettings::shared() {
    static DisplaySettings settings(UserDefaults::standard());
    return settings;
}

// Keeps a reference, so the defaults must outlive this object.
DisplaySettings::DisplaySettings(UserDefaults& defaults) : m_defaults(defaults) {
    disabledDisplayIDs = loadDisabledDisplays();
    expansionMode = loadExpansionMode();
    popupRouting = loadPopupRouting();
    // Hooked after loading, so reading the defaults writes nothing back.
    disabledDisplayIDs.onDidSet([this](const auto&) { saveDisabledDisplays(); });
    expansionMode.onDidSet([this](const auto&) { m_defaults.set(expansionModeKey, toRaw(expansionMode.get())); });
    popupRouting.onDidSet([this](const auto&) { m_defaults.set(popupRoutingKey, toRaw(popupRouting.get())); });
}

std::set<std::uint32_t> DisplaySettings::loadDisabledDisplays() const {
    std::set<std::uint32_t> ids;
    // Unreadable entries are skipped one by one, and the rest still count. "7" and "+7" become one
    // display, and the next save writes it as "7".
    for (const auto& text : m_defaults.stringArray(disabledDisplaysKey).value_or(std::vector<std::string> {}))
        if (const auto id = parseDisplayID(text)) ids.insert(*id);
    return ids;
}

DisplaySettings::ExpansionMode DisplaySettings::loadExpansionMode() const {
    // Anything but "mirror", a missing value too, means independent.
    return storedString(m_defaults, expansionModeKey) == "mirror" ? ExpansionMode::mirror : ExpansionMode::independent;
}

DisplaySettings::PopupRouting DisplaySettings::loadPopupRouting() const {
    const auto raw = storedString(m_defaults, popupRoutingKey);
    if (raw == "activeDisplay") return PopupRouting::activeDisplay;
    if (raw == "allDisplays") return PopupRouting::allDisplays;
    return PopupRouting::mainOnly;
}

void DisplaySettings::setDisplayEnabled(bool enabled, std::uint32_t displayID) {
    auto ids = disabledDisplayIDs.get();
    if (enabled) ids.erase(displayID);
    else ids.insert(displayID);
    disabledDisplayIDs = std::move(ids);
}

void DisplaySettings::saveDisabledDisplays() {
    PlistValue::Array array;
    // The set runs in ascending order of the numbers, so 10 and 9 are written as "9", "10".
    for (auto id : disabledDisplayIDs.get()) array.emplace_back(std::to_string(id));
    m_defaults.set(disabledDisplaysKey, array);
}

std::string DisplaySettings::toRaw(ExpansionMode mode) {
    return mode == ExpansionMode::mirror ? "mirror" : "independent";
}

// These spellings are the ones loadPopupRouting() compares with; one changed on a single side
// would read back as mainOnly.
std::string DisplaySettings::toRaw(PopupRouting routing) {
    switch (routing) {
    case PopupRouting::activeDisplay: return "activeDisplay";
    case PopupRouting::allDisplays: return "allDisplays";
    case PopupRouting::mainOnly: break;
    }
    return "mainOnly";
}

std::vector<std::uint32_t> DisplaySettings::enabledDisplays(const std::vector<std::uint32_t>& connected, std::uint32_t mainDisplayID) const {
    std::vector<std::uint32_t> enabled;
    for (const auto id : connected)
        if (!disabledDisplayIDs->contains(id)) enabled.push_back(id);
    // With 1 and 2 connected and both switched off, a main display 2 gives {2}, and a main display
    // 9, which is not connected, gives {1}. With nothing connected the result stays empty.
    if (enabled.empty() && !connected.empty()) {
        const bool mainConnected = std::find(connected.begin(), connected.end(), mainDisplayID) != connected.end();
        enabled.push_back(mainConnected ? mainDisplayID : connected.front());
    }
    return enabled;
}

}
