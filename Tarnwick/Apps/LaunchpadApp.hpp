#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>

namespace tarnwick {

// One application of the launchpad: its entry file (a desktop entry). Equal, and named, by that path.
struct LaunchpadApp {
    std::filesystem::path url;

    // The path as text, without a trailing slash.
    std::string id() const;
    // The cached name; on a miss the entry's file name without its extension (discovery, which reads the
    // entries off the main thread, replaces it with the entry's own name). Main thread only.
    std::string displayName() const;

    // The entry id its icon is found by: as discovery met it, else the file name without its extension.
    std::string iconIdentifier() const;

    bool operator==(const LaunchpadApp& other) const { return id() == other.id(); }

    // Path → display name, for the whole process; never cleared. Main thread only.
    static std::unordered_map<std::string, std::string>& displayNameCache();
    // Path → entry id, filled by discovery. Main thread only.
    static std::unordered_map<std::string, std::string>& entryIdCache();
    // A name with a trailing ".desktop" (exactly) taken off.
    static std::string withoutEntryExtension(std::string name);
};

}
