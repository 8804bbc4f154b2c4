/*
 * Finds application entry files on disk and fits them into a launchpad layout. discoverApps runs
 * one LaunchpadWalk over all source folders, so duplicates are caught across folders, and then
 * sorts what was found. The two reconcile methods share one pass that first filters the existing
 * layout and then appends what is not placed yet; they differ only in the tests they hand to it.
 */
#include "Tarnwick/Apps/LaunchpadDiscovery.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Platform/ApplicationEntries.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

SerialQueue& LaunchpadDiscovery::queue() {
    // Held by a pointer that is never deleted, so no destructor runs at exit while work may still
    // be on the queue.
    static auto* discoveryQueue = new SerialQueue("tarnwick.launchpad.discovery");
    return *discoveryQueue;
}

namespace {

// The state of one discovery, shared by every folder it visits. It only refers to the source,
// which must outlive it.
struct LaunchpadWalk {
    const platform::ApplicationEntries& source;
    std::string extension;
    std::unordered_set<std::string> visitedPaths;
    std::unordered_set<std::string> metIds;
    std::vector<LaunchpadDiscoveredApp> results;

    // top stays the same through the recursion, because entry ids are formed from the path
    // relative to it; folder is the level being read.
    void collect(const fs::path& top, const fs::path& folder, int depth) {
        // Deep enough for any real tree; a bound against a pathological one.
        if (depth > 64) return;
        std::error_code ec;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        // A folder that is missing or cannot be opened adds nothing, and the walk goes on with the
        // others.
        if (ec) return;
        std::vector<fs::path> items;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            // A failed step ends this listing; the items gathered so far are still used.
            if (ec) break;
            const auto name = it->path().filename().string();
            if (!name.empty() && name.front() == '.') continue;
            items.push_back(it->path());
        }
        // One order on every file system, so the first of two equal ids is always the same one.
        std::sort(items.begin(), items.end());
        for (const auto& item : items) {
            // Tested before the folder check, so a folder whose name carries the entry extension
            // is handled as an entry and not walked into.
            if (item.extension() == extension) {
                std::error_code e;
                fs::path resolved = fs::weakly_canonical(item, e);
                if (e) continue;
                // Compared by resolved path, so two links to one file count once. The result still
                // keeps the path as it was met.
                if (!visitedPaths.insert(resolved.lexically_normal().string()).second) continue;
                std::string entryId = source.entryId(item.lexically_relative(top));
                // The id is claimed before the file is read. If it were claimed after the
                // noDisplay test, an entry hidden in an earlier folder would reappear from a later
                // one.
                if (!metIds.insert(entryId).second) continue;
                auto facts = source.read(item);
                if (!facts || facts->noDisplay) continue;
                // An entry without a name falls back to its file name; the extension comes off
                // below, so "Editor.desktop" shows as "Editor".
                std::string name = facts->name.empty() ? item.filename().string() : facts->name;
                results.push_back({ item, LaunchpadApp::withoutEntryExtension(std::move(name)), std::move(entryId) });
                continue;
            }
            std::error_code e;
            // symlink_status describes the link itself, where status would follow it and could
            // lead back into a parent folder.
            const auto status = fs::symlink_status(item, e);
            if (e) continue;
            if (fs::is_directory(status)) collect(top, item, depth + 1);
        }
    }
};

// Decomposing puts an accented letter beside its base letter: "élan" starts with a plain e and
// sorts before "files", while a composed é would sort after z.
std::string launchpadSortKey(const fs::path& url) {
    return text::normalized(text::lowercased(url.filename().string()), text::NormalizationForm::nfd);
}

}

std::vector<LaunchpadDiscoveredApp> LaunchpadDiscovery::discoverApps(const platform::ApplicationEntries& source,
                                                                     bool includeNames) {
    LaunchpadWalk walk { source, source.entryExtension(), {}, {}, {} };
    for (const auto& folder : source.folders()) walk.collect(folder, folder, 0);
    std::vector<std::pair<std::string, LaunchpadDiscoveredApp>> keyed;
    keyed.reserve(walk.results.size());
    // The key is worked out once per application, not in each comparison, and is complete before
    // app is moved from.
    for (auto& app : walk.results) keyed.emplace_back(launchpadSortKey(app.url), std::move(app));
    // Files of the same name in different folders have equal keys and keep the order in which the
    // walk met them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LaunchpadDiscoveredApp> out;
    out.reserve(keyed.size());
    for (auto& [key, app] : keyed) {
        if (!includeNames) app.name.reset();
        out.push_back(std::move(app));
    }
    return out;
}

namespace {

// Keeps the order of base and adds newcomers at the end. With base A and a folder holding only B,
// known applications A and C, and B not surviving, the folder goes and the result is A, C.
std::vector<LaunchpadEntry> reconcileLaunchpadLayout(const std::vector<LaunchpadEntry>& base,
                                                     const std::vector<LaunchpadApp>& knownApps,
                                                     const std::set<std::string>& removed,
                                                     const std::function<bool(const std::string&)>& survivesBase,
                                                     const std::function<bool(const std::string&)>& appendable) {
    std::vector<LaunchpadEntry> result;
    std::set<std::string> placed;
    for (const auto& entry : base) {
        if (const auto* folder = entry.folder()) {
            // Rebuilt with the same id and name, so the folder remains the same entry while its
            // applications are filtered.
            LaunchpadFolder kept { folder->id, folder->name, {} };
            for (const auto& app : folder->apps)
                if (survivesBase(app.id())) kept.apps.push_back(app);
            if (kept.apps.empty()) continue;
            for (const auto& app : kept.apps) placed.insert(app.id());
            result.emplace_back(std::move(kept));
        } else if (survivesBase(entry.app()->id())) {
            placed.insert(entry.app()->id());
            result.push_back(entry);
        }
    }
    for (const auto& app : knownApps) {
        const auto path = app.id();
        // Applications inside folders count as placed too, so they are not added a second time at
        // the top level. Recording each newcomer also keeps a path repeated in knownApps to one
        // tile.
        if (placed.contains(path) || removed.contains(path) || !appendable(path)) continue;
        placed.insert(path);
        result.emplace_back(app);
    }
    return result;
}

}

std::vector<LaunchpadEntry> LaunchpadDiscovery::reconcileDiscoveredLayout(const std::vector<LaunchpadEntry>& base,
                                                                          const std::vector<LaunchpadApp>& knownApps,
                                                                          const std::set<std::string>& removed,
                                                                          const std::set<std::string>& knownPaths) {
    // Here a base application must be among knownPaths to stay; newcomers are taken from knownApps
    // without a further test.
    return reconcileLaunchpadLayout(
        base, knownApps, removed,
        [&](const std::string& path) { return knownPaths.contains(path) && !removed.contains(path); },
        [](const std::string&) { return true; });
}

std::vector<LaunchpadEntry> LaunchpadDiscovery::reconcileLoadedLayout(const std::vector<LaunchpadEntry>& saved,
                                                                      const std::vector<LaunchpadApp>& knownApps,
                                                                      const std::set<std::string>& removed,
                                                                      const std::function<bool(const std::string&)>& fileExists) {
    // The removed set is asked first, so no file is looked up for a removed application. Newcomers
    // must exist on disk as well.
    return reconcileLaunchpadLayout(
        saved, knownApps, removed, [&](const std::string& path) { return !removed.contains(path) && fileExists(path); },
        fileExists);
}

}
