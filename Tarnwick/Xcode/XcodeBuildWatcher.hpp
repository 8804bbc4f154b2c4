#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Xcode/BuildLogScanner.hpp"

namespace tarnwick {

class SerialQueue;

namespace platform {
class ProcessRunner;
class Workspace;
}

// A file's identity and version as stat() tells it, following links.
struct FileStamp {
    std::uint64_t inode { 0 };
    std::int64_t seconds { 0 };
    std::int64_t nanoseconds { 0 };
    std::int64_t size { 0 };

    // None when the path cannot be stat'ed.
    static std::optional<FileStamp> of(const std::filesystem::path& path);
    bool operator==(const FileStamp&) const = default;
};

// One build or test run as Xcode's log store lists it.
struct XcodeLogEntry {
    std::string id;
    std::string scheme;
    bool isTest { false };
    // Seconds since 2001-01-01; absent while the run still records.
    std::optional<double> stopped;
    // The compressed activity log, relative to `dir`; may be empty.
    std::string fileName;
    // The project's "Logs/Build" folder.
    std::filesystem::path dir;
    bool operator==(const XcodeLogEntry&) const = default;
};

// What one scan carries to the next, so unchanged folders and manifests are not read again.
struct ManifestCache {
    struct Parsed {
        FileStamp stamp;
        std::map<std::string, XcodeLogEntry> logs;
        bool operator==(const Parsed&) const = default;
    };
    std::optional<FileStamp> derivedStamp;
    std::vector<std::filesystem::path> projects;
    std::map<std::filesystem::path, Parsed> manifests;
    bool operator==(const ManifestCache&) const = default;
};

struct ManifestScan {
    std::map<std::string, XcodeLogEntry> logs;
    // "Logs/Build" folders whose manifest exists but cannot be read or understood.
    std::set<std::filesystem::path> unreadableBuildDirectories;
    bool rootReadable { true };
    bool operator==(const ManifestScan&) const = default;
};

// Notices builds and test runs started in Xcode itself by polling the log store under the user's DerivedData
// folder, and reads the errors and warnings of each one that ends. Main thread only; scans and log reads run
// on queues of their own. The poll runs only while a poll could find something: Xcode runs, or a run is
// tracked; Xcode's launch starts it again.
class XcodeBuildWatcher {
public:
    static constexpr double pollInterval = 3.0;
    static constexpr double pollTolerance = 0.3;
    static constexpr double recentStopWindow = 300.0;
    static constexpr int missingPollsBeforeVanished = 2;
    static constexpr const char* gzipProgram = "/usr/bin/gzip";

    // Without a runner or workspace, those of the installed platform services.
    explicit XcodeBuildWatcher(std::shared_ptr<platform::ProcessRunner> runner = nullptr,
                               std::shared_ptr<platform::Workspace> workspace = nullptr);
    ~XcodeBuildWatcher();
    XcodeBuildWatcher(const XcodeBuildWatcher&) = delete;
    XcodeBuildWatcher& operator=(const XcodeBuildWatcher&) = delete;

    // (id, isTest, scheme)
    std::function<void(const std::string&, bool, const std::string&)> onStarted;
    // (id, isTest, inspection, scheme)
    std::function<void(const std::string&, bool, const BuildLogInspection&, const std::string&)> onFinished;
    // Whether a process is alive; kill(pid, 0) unless a test replaces it.
    std::function<bool(std::int32_t)> isProcessAlive;

    void start();
    // Keeps the seed, the cache and the tracked runs.
    void stop();

    bool isStarted() const { return m_isStarted; }
    bool isPolling() const { return m_timer.isValid(); }
    bool isPollInFlight() const { return m_pollInFlight; }
    bool isSeeded() const { return m_seeded; }
    // Ended runs whose finish has not been reported yet.
    int finishesInFlight() const { return m_finishesInFlight; }
    const std::map<std::string, XcodeLogEntry>& trackedInProgress() const { return m_trackedInProgress; }
    const std::filesystem::path& derivedDataRoot() const { return m_root; }

    // The user's home + "Library/Developer/Xcode/DerivedData".
    static std::filesystem::path defaultDerivedDataRoot();
    // Pure: reads the file system under `root` only.
    static std::pair<ManifestScan, ManifestCache> scanBuildManifests(const std::filesystem::path& root,
                                                                     const ManifestCache& cache);
    // A manifest's file name names a file in its own folder only as one plain name.
    static bool isPlainFileName(const std::string& name);

    void poll();

private:
    void installWorkspaceObservers();
    void startPolling();
    void stopPollingWhenIdle();
    bool isXcodeRunning();
    void applyScan(const ManifestScan& scan);
    void finishStoppedRun(const XcodeLogEntry& entry);
    void reportFinished(const XcodeLogEntry& entry, const BuildLogInspection& inspection);

    RunLoop& m_loop;
    std::shared_ptr<platform::ProcessRunner> m_runner;
    std::shared_ptr<platform::Workspace> m_workspace;
    std::filesystem::path m_root;
    Timer m_timer;
    std::vector<Cancellable> m_workspaceObservers;
    bool m_isStarted { false };
    ManifestCache m_manifestCache;
    std::optional<std::int32_t> m_xcodeProcessIdentifier;
    bool m_xcodeNeedsLookup { true };
    bool m_pollInFlight { false };
    std::map<std::string, XcodeLogEntry> m_trackedInProgress;
    std::map<std::string, int> m_consecutiveMissingPolls;
    std::set<std::string> m_announcedIDs;
    bool m_seeded { false };
    std::map<std::uint64_t, Cancellable> m_inspections;
    std::uint64_t m_nextInspection { 1 };
    int m_finishesInFlight { 0 };
    std::unique_ptr<SerialQueue> m_scanQueue;
    std::unique_ptr<SerialQueue> m_logQueue;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
