#include "Tarnwick/SystemServices/DisplaySettings.hpp"

#include <charconv>
#include <string>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

DisplaySettings& DisplaySettings::shared() {
    static DisplaySettings settings(UserDefaults::standard());
    return settings;
}

DisplaySettings::DisplaySettings(UserDefaults& defaults) : m_defaults(defaults) {
    std::set<std::uint32_t> ids;
    for (const auto& text : defaults.stringArray(disabledDisplaysKey).value_or(std::vector<std::string> {})) {
        std::uint32_t id = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (error == std::errc() && end == text.data() + text.size()) ids.insert(id);
    }
    disabledDisplayIDs = ids;
}

void DisplaySettings::saveDisabledDisplays() {
    PlistValue::Array array;
    for (auto id : disabledDisplayIDs.get()) array.emplace_back(std::to_string(id));
    m_defaults.set(disabledDisplaysKey, array);
}

}
