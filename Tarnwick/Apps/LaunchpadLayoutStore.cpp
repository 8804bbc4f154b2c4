/*
 * Reads and writes the saved layout and the removed list in the given defaults, or in the standard
 * ones. Each of the two write paths looks once, before its first write, at what is stored and
 * copies an unreadable value to a dated key. The flags for this live in the object, so a new store
 * looks again.
 */
#include "Tarnwick/Apps/LaunchpadLayoutStore.hpp"

#include <ctime>

#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

LaunchpadLayoutStore::LaunchpadLayoutStore(UserDefaults* defaults) : m_defaults(defaults) {}

UserDefaults& LaunchpadLayoutStore::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

std::optional<std::vector<LaunchpadEntry>> LaunchpadLayoutStore::loadSavedLayout() const {
    const auto data = defaults().data(layoutKey);
    if (!data) return std::nullopt;
    return decodeLaunchpadLayout(*data);
}

std::string LaunchpadLayoutStore::asideKey(const std::string& key) const {
    const auto seconds = static_cast<std::time_t>(Date::now().secondsSince1970);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    const std::string base = key + ".unreadable-" + day;
    std::string candidate = base;
    // The first free key wins: with the plain date and "-2" both taken, the result ends in "-3".
    for (int n = 2; defaults().object(candidate); ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

void LaunchpadLayoutStore::keepAside(const std::string& key) {
    if (auto value = defaults().object(key)) defaults().set(asideKey(key), std::move(*value));
}

void LaunchpadLayoutStore::saveLayout(const std::vector<LaunchpadEntry>& entries) {
    if (!m_layoutChecked) {
        m_layoutChecked = true;
        // The raw object is tested apart from the decoded layout, because an absent value needs no
        // copy while a present one that fails to decode does. This has to come before the write
        // below, which replaces the value.
        if (defaults().object(layoutKey) && !loadSavedLayout()) keepAside(layoutKey);
    }
    const std::string text = encodeLaunchpadLayout(entries);
    defaults().set(layoutKey, PlistValue(Bytes(text.begin(), text.end())));
}

std::set<std::string> LaunchpadLayoutStore::removed() const {
    const auto list = defaults().stringArray(removedKey);
    if (!list) return {};
    return { list->begin(), list->end() };
}

void LaunchpadLayoutStore::addRemoved(const std::string& path) {
    if (!m_removedChecked) {
        m_removedChecked = true;
        if (defaults().object(removedKey) && !defaults().stringArray(removedKey)) keepAside(removedKey);
    }
    // The whole list is read, extended and written back. The set absorbs a path that is already
    // there and leaves the stored array sorted.
    auto paths = removed();
    paths.insert(path);
    PlistValue::Array list;
    for (const auto& p : paths) list.emplace_back(p);
    defaults().set(removedKey, PlistValue(std::move(list)));
}

}
