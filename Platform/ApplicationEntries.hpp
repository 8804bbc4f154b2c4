#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

// What one application entry file says of itself, as far as a list of applications needs it.
struct ApplicationEntryFacts {
    // The name in the user's locale; empty when the entry names itself nothing.
    std::string name;
    // Kept out of menus and lists ("NoDisplay").
    bool noDisplay { false };
};

// The installed applications' entry files (desktop entries on Linux) for lists that walk their folders.
// Every operation may run on any thread; reading a file is I/O, so callers keep it off the main thread
// unless `readsOnMainThread` says it is cheap there.
class ApplicationEntries {
public:
    virtual ~ApplicationEntries() = default;
    // The folders that hold the entries, the one that wins a clash of ids first.
    virtual std::vector<std::filesystem::path> folders() const = 0;
    // The extension of an entry file, with its dot: ".desktop".
    virtual std::string entryExtension() const = 0;
    // The id of an entry at a path below its folder ("kde/org.x.Y.desktop" is "kde-org.x.Y").
    virtual std::string entryId(const std::filesystem::path& relativePath) const = 0;
    // The entry of a file; none when it is unreadable, not an application or hidden (a user's way of
    // deleting a system entry).
    virtual std::optional<ApplicationEntryFacts> read(const std::filesystem::path& file) const = 0;
    // Whether reading is cheap enough for the main thread (an in-memory fake).
    virtual bool readsOnMainThread() const { return false; }

    // The process's source, installed beside the services bundle; null when none is.
    static std::shared_ptr<ApplicationEntries>& installed();
};

}
