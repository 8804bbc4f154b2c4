/*
 * Copies a stored value to a free dated key beside the original, which stays in place for the
 * caller to replace.
 */
#include "Tarnwick/Island/UnreadableValue.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

std::string keepUnreadableValueAside(UserDefaults& defaults, const std::string& key) {
    const auto value = defaults.object(key);
    if (!value) return {};
    const std::string base = key + ".unreadable-"
        + text::DateFormatter::withPattern("yyyy-MM-dd'T'HHmmss'Z'", text::posixLocale, "UTC").string(Date::now());
    std::string target = base;
    // Tries the plain name, then "-1", "-2" and so on, so two copies made within the same second
    // are both kept.
    for (int n = 1; defaults.object(target); ++n) target = base + "-" + std::to_string(n);
    defaults.set(target, *value);
    return target;
}

}
