#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"

namespace tarnwick::platform {

// One application the last-use query found, newest first.
struct RecentApplicationUse {
    // The application's location (its desktop entry); none when the result names no file.
    std::optional<std::filesystem::path> path;
    // Absent for an application never used.
    std::optional<Date> lastUsed;
    // What the entry at `path` says of itself, read with the results; none when no application opens there.
    struct Entry {
        std::string identifier;
        // The raw texts of the entry's keys that keep an application out of sight ("NoDisplay", "Hidden").
        std::optional<std::string> noDisplay;
        std::optional<std::string> hidden;
    };
    std::optional<Entry> entry;
};

// A running query of applications by last use. Dropping or stopping it stops it; its completion then never runs.
class RecentApplicationsQuery {
public:
    virtual ~RecentApplicationsQuery() = default;
    virtual void stop() = 0;
};

// Applications by last use: the seed of the recent-apps list.
class RecentApplications {
public:
    virtual ~RecentApplications() = default;
    // Starts gathering; none when the query cannot start. `finished` runs once on the main queue, with the
    // results, or with none when the query failed.
    virtual std::shared_ptr<RecentApplicationsQuery> start(
        std::function<void(std::optional<std::vector<RecentApplicationUse>>)> finished) = 0;

    // The process's query source, installed beside the services bundle; null when none is.
    static std::shared_ptr<RecentApplications>& installed();
};

}
