/*
 * Derives an app's id, shown name and icon identifier from its path. Two process-wide maps, keyed
 * by id, take precedence over what the file name gives. They are plain maps without a lock, so
 * calls must not overlap across threads.
 */
#include "Tarnwick/Apps/LaunchpadApp.hpp"

namespace tarnwick {

std::string LaunchpadApp::id() const {
    // Trailing slashes go, so /a/b/ and /a/b share one cache key; a lone / stays.
    std::string text = url.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string LaunchpadApp::withoutEntryExtension(std::string name) {
    static constexpr std::string_view extension = ".desktop";
    // The match is exact in case, and a name that is just .desktop becomes empty.
    if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    return name;
}

std::string LaunchpadApp::displayName() const {
    auto& cache = displayNameCache();
    const std::string path = id();
    if (auto hit = cache.find(path); hit != cache.end()) return hit->second;
    std::string name = withoutEntryExtension(std::filesystem::path(path).filename().string());
    // The derived name is kept, so later calls return it until someone writes another under this
    // path.
    cache[path] = name;
    return name;
}

std::string LaunchpadApp::iconIdentifier() const {
    const auto& ids = entryIdCache();
    if (auto hit = ids.find(id()); hit != ids.end()) return hit->second;
    return withoutEntryExtension(url.filename().string());
}

std::unordered_map<std::string, std::string>& LaunchpadApp::entryIdCache() {
    // Never freed, so the map stays usable while other statics are destroyed at exit.
    static auto* cache = new std::unordered_map<std::string, std::string>;
    return *cache;
}

std::unordered_map<std::string, std::string>& LaunchpadApp::displayNameCache() {
    static auto* cache = new std::unordered_map<std::string, std::string>;
    return *cache;
}

}
