/*
 * Polls the build manifests, compares each scan with the runs already announced, and turns the
 * differences into onStarted and onFinished calls. The first scan only records what is there.
 * Scans run on one queue and post their results to the main loop, where the watcher's state
 * changes. The log of an ended run is decompressed by gzip, scanned on a second queue and reported
 * back through the loop. Callbacks hold a weak m_alive and do nothing once the watcher is gone.
 */
#include "Tarnwick/Xcode/XcodeBuildWatcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <system_error>

#include "Foundation/Date.hpp"
#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/ProcessRunner.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"

namespace tarnwick {

namespace {
// Every occurrence of `piece` taken out of `text`.
std::string withoutEvery(std::string text, std::string_view piece) {
    // `piece` must not be empty: find() would then return 0 each time and the loop would not end.
    for (std::size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
    return text;
}

// None means the manifest could not be understood, while an empty map means it lists no build or
// test. A single malformed run rejects the whole manifest, so the caller sees an unreadable folder
// rather than a run that seems to have vanished.
std::optional<std::map<std::string, XcodeLogEntry>> parsedManifest(const std::filesystem::path& manifest,
                                                                  const std::filesystem::path& dir) {
    auto bytes = files::readFile(manifest);
    if (!bytes) return std::nullopt;
    auto plist = PropertyList::read(*bytes);
    if (!plist) return std::nullopt;
    const PlistValue* logs = plist->find("logs");
    if (!plist->dictionary() || !logs || !logs->dictionary()) return std::nullopt;
    for (const auto& [key, run] : *logs->dictionary())
        if (!run.dictionary()) return std::nullopt;

    std::map<std::string, XcodeLogEntry> entries;
    for (const auto& [key, run] : *logs->dictionary()) {
        auto textOf = [&run](const char* name) -> const std::string* {
            const PlistValue* v = run.find(name);
            return v ? v->string() : nullptr;
        };
        const std::string title = textOf("title") ? *textOf("title") : std::string();
        const bool isTest = title.starts_with("Test ");
        if (!isTest && !title.starts_with("Build ")) continue;
        XcodeLogEntry entry;
        entry.id = key;
        entry.isTest = isTest;
        const PlistValue* stoppedValue = run.find("timeStoppedRecording");
        const double stopped = stoppedValue && stoppedValue->is(PlistValue::Kind::real) ? *stoppedValue->real()
            : stoppedValue && stoppedValue->is(PlistValue::Kind::integer)               ? stoppedValue->integer()->toDouble()
                                                                                        : 0;
        // A missing, non-numeric, zero or negative time leaves `stopped` empty, which marks the
        // run as still recording.
        if (stopped > 0) entry.stopped = stopped;
        // Without a scheme name the title serves: "Test App" gives "App". Each occurrence goes, so
        // "Build My Build Kit" gives "My Kit".
        if (const std::string* scheme = textOf("schemeIdentifier-schemeName"))
            entry.scheme = *scheme;
        else
            entry.scheme = withoutEvery(withoutEvery(title, "Build "), "Test ");
        if (entry.scheme.empty()) entry.scheme = "Xcode";
        if (const std::string* fileName = textOf("fileName")) entry.fileName = *fileName;
        entry.dir = dir;
        entries.emplace(key, std::move(entry));
    }
    return entries;
}
}

// The inode is in the stamp so that a file swapped in by rename differs even when its time and
// size match.
std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, path.c_str(), &st, 0) != 0) return std::nullopt;
    return FileStamp { std::uint64_t(st.st_ino), std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec),
                       std::int64_t(st.st_size) };
}

// Either pointer may stay null. Without a runner, ended runs are reported with no log read;
// without a workspace, Xcode counts as not running.
XcodeBuildWatcher::XcodeBuildWatcher(std::shared_ptr<platform::ProcessRunner> runner,
                                     std::shared_ptr<platform::Workspace> workspace)
    : m_loop(RunLoop::main()), m_runner(std::move(runner)), m_workspace(std::move(workspace)),
      m_root(defaultDerivedDataRoot()), m_scanQueue(std::make_unique<SerialQueue>("Tarnwick.XcodeBuildWatcher.scan")),
      m_logQueue(std::make_unique<SerialQueue>("Tarnwick.XcodeBuildWatcher.log")) {
    if (platform::Services::isInstalled()) {
        if (!m_runner) m_runner = platform::Services::current().processes;
        if (!m_workspace) m_workspace = platform::Services::current().workspace;
    }
    // Signal 0 delivers nothing and only checks that the process can be signalled.
    isProcessAlive = [](std::int32_t pid) { return ::kill(pid, 0) == 0; };
}

// The queues finish what they hold before the watcher goes; what they post back finds it gone.
XcodeBuildWatcher::~XcodeBuildWatcher() {
    // This goes first, so a callback that fires during the rest of the teardown finds the pointer
    // expired.
    m_alive.reset();
    m_inspections.clear();
    m_scanQueue.reset();
    m_logQueue.reset();
}

std::filesystem::path XcodeBuildWatcher::defaultDerivedDataRoot() {
    return Paths::home() / "Library/Developer/Xcode/DerivedData";
}

// A std::string can hold a NUL, where a C path would end, so the file opened would not be the name
// checked.
bool XcodeBuildWatcher::isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

void XcodeBuildWatcher::start() {
    // Makes a repeated start harmless: without it a second pair of observers would be connected.
    stop();
    m_isStarted = true;
    installWorkspaceObservers();
    startPolling();
}

// A scan or log read under way is not cancelled, and its result is still applied and reported. The
// process identifier is dropped because nothing keeps it current once the observers are gone.
void XcodeBuildWatcher::stop() {
    m_isStarted = false;
    m_timer.invalidate();
    m_workspaceObservers.clear();
    m_xcodeProcessIdentifier.reset();
    m_xcodeNeedsLookup = true;
}

void XcodeBuildWatcher::installWorkspaceObservers() {
    if (!m_workspace) return;
    std::weak_ptr<int> alive = m_alive;
    for (const bool isLaunch : { true, false }) {
        auto& signal = isLaunch ? m_workspace->didLaunchApplication : m_workspace->didTerminateApplication;
        m_workspaceObservers.push_back(signal.connect([this, alive, isLaunch](const platform::RunningApplicationRef& app) {
            if (!alive.lock() || !app || app->bundleIdentifier() != std::optional<std::string>(xcodeBundleIdentifier)) return;
            const std::int32_t pid = app->processIdentifier();
            if (isLaunch && pid >= 1) {
                m_xcodeProcessIdentifier = pid;
                // Xcode may build now: the poll comes back.
                startPolling();
            } else {
                // Another copy of Xcode may still run, so the next question lists the applications
                // again instead of assuming none.
                m_xcodeProcessIdentifier.reset();
                m_xcodeNeedsLookup = true;
            }
        }));
    }
}

void XcodeBuildWatcher::startPolling() {
    // One timer at most: a launch seen while polling changes nothing here.
    if (!m_isStarted || m_timer.isValid()) return;
    std::weak_ptr<int> alive = m_alive;
    m_timer = Timer::scheduled(m_loop, pollInterval, true, pollTolerance, [this, alive] {
        if (alive.lock()) poll();
    }, RunLoopMode::common);
    // Scans now rather than one interval later. It must follow the timer's creation, since poll()
    // may invalidate the timer when there is nothing to find.
    poll();
}

void XcodeBuildWatcher::stopPollingWhenIdle() {
    // Before the seed a scan is still owed, and a tracked run needs polls after Xcode quits so
    // that its end is noticed.
    if (m_seeded && !m_pollInFlight && m_trackedInProgress.empty() && !isXcodeRunning()) m_timer.invalidate();
}

// Three states: a known process, a lookup due, or known absent. Known absent answers false without
// listing applications, until a launch sets the identifier or a termination or stop() asks for a
// new lookup.
bool XcodeBuildWatcher::isXcodeRunning() {
    if (m_xcodeProcessIdentifier) {
        if (*m_xcodeProcessIdentifier > 0 && isProcessAlive && isProcessAlive(*m_xcodeProcessIdentifier)) return true;
        // A dead process falls through to one fresh lookup.
        m_xcodeProcessIdentifier.reset();
    } else if (!m_xcodeNeedsLookup) {
        return false;
    }
    // Cleared before the search, so a miss is remembered too.
    m_xcodeNeedsLookup = false;
    if (!m_workspace) return false;
    for (const auto& app : m_workspace->runningApplications()) {
        if (app && app->bundleIdentifier() == std::optional<std::string>(xcodeBundleIdentifier)) {
            m_xcodeProcessIdentifier = app->processIdentifier();
            return true;
        }
    }
    return false;
}

void XcodeBuildWatcher::poll() {
    // Scans never overlap, so each one starts from the cache the last one returned.
    if (m_pollInFlight) return;
    // The first scan runs even without Xcode, because it records the old runs that must not be
    // announced.
    if (m_seeded && !isXcodeRunning() && m_trackedInProgress.empty()) {
        m_timer.invalidate();
        return;
    }
    m_pollInFlight = true;
    std::weak_ptr<int> alive = m_alive;
    // Root and cache are copied into the block, so the scan reads no member off the main thread.
    m_scanQueue->async([this, alive, root = m_root, cache = m_manifestCache, &loop = m_loop] {
        auto result = std::make_shared<std::pair<ManifestScan, ManifestCache>>(scanBuildManifests(root, cache));
        loop.post([this, alive, result] {
            if (!alive.lock()) return;
            // Must be cleared before stopPollingWhenIdle(), which keeps the timer while a poll is
            // in flight.
            m_pollInFlight = false;
            m_manifestCache = std::move(result->second);
            applyScan(result->first);
            stopPollingWhenIdle();
        });
    });
}

std::pair<ManifestScan, ManifestCache> XcodeBuildWatcher::scanBuildManifests(const std::filesystem::path& root,
                                                                             const ManifestCache& cache) {
    ManifestScan scan;
    ManifestCache next;
    const auto rootStamp = FileStamp::of(root);
    // A folder's stamp changes when its direct children come or go, not for changes deeper down.
    // It therefore vouches for the project list only, and each manifest has its own stamp.
    if (rootStamp && cache.derivedStamp && *rootStamp == *cache.derivedStamp) {
        next.derivedStamp = cache.derivedStamp;
        next.projects = cache.projects;
    } else {
        std::error_code ec;
        std::filesystem::directory_iterator it(root, ec);
        if (ec) {
            // The empty cache makes the next scan list everything afresh.
            scan.rootReadable = false;
            return { std::move(scan), ManifestCache {} };
        }
        for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
            if (ec) break;
            next.projects.push_back(it->path());
        }
        // A failed increment can end the loop just as the last entry does, so the error is tested
        // again. A partial list would make runs look vanished.
        if (ec) {
            scan.rootReadable = false;
            return { std::move(scan), ManifestCache {} };
        }
        next.derivedStamp = rootStamp;
    }
    for (const auto& project : next.projects) {
        const auto dir = project / "Logs/Build";
        const auto stamp = FileStamp::of(dir / "LogStoreManifest.plist");
        // A project without a manifest is skipped, not counted as unreadable.
        if (!stamp) continue;
        if (auto cached = cache.manifests.find(dir); cached != cache.manifests.end() && cached->second.stamp == *stamp) {
            for (const auto& [id, entry] : cached->second.logs) scan.logs.insert_or_assign(id, entry);
            next.manifests.emplace(dir, cached->second);
            continue;
        }
        auto logs = parsedManifest(dir / "LogStoreManifest.plist", dir);
        if (!logs) {
            // Nothing is cached for this folder, so the next scan tries it again even if its stamp
            // is unchanged.
            scan.unreadableBuildDirectories.insert(dir);
            continue;
        }
        for (const auto& [id, entry] : *logs) scan.logs.insert_or_assign(id, entry);
        // The stamp was taken before the read. A manifest rewritten in between is stored under its
        // old stamp and so is read again next time.
        next.manifests.emplace(dir, ManifestCache::Parsed { *stamp, std::move(*logs) });
    }
    return { std::move(scan), std::move(next) };
}

void XcodeBuildWatcher::applyScan(const ManifestScan& scan) {
    if (!m_seeded) {
        m_seeded = true;
        // Runs still recording are included, so they are never reported, not even when they end.
        for (const auto& [id, entry] : scan.logs) m_announcedIDs.insert(id);
        return;
    }
    const double now = m_loop.wallDate().timeIntervalSinceReferenceDate();
    for (const auto& [id, entry] : scan.logs) {
        if (m_announcedIDs.count(id)) continue;
        // Skips runs that ended long ago but show up late, for instance when a folder was
        // unreadable during the first scan. With now at 1000, a stop at 700 is skipped and one at
        // 701 is announced.
        if (entry.stopped && *entry.stopped <= now - recentStopWindow) continue;
        m_announcedIDs.insert(id);
        // A run that began and ended between two polls gets its start here and its finish right
        // after, so a start precedes each finish.
        if (onStarted) onStarted(id, entry.isTest, entry.scheme);
        if (!entry.stopped)
            m_trackedInProgress[id] = entry;
        else
            finishStoppedRun(entry);
    }
    // Loops over a copy because the body erases from the member map.
    for (const auto& [id, tracked] : std::map(m_trackedInProgress)) {
        auto listed = scan.logs.find(id);
        if (listed == scan.logs.end() || !listed->second.stopped) continue;
        m_trackedInProgress.erase(id);
        m_consecutiveMissingPolls.erase(id);
        finishStoppedRun(listed->second);
    }
    if (m_trackedInProgress.empty()) return;
    const bool xcodeRuns = isXcodeRunning();
    for (const auto& [id, entry] : std::map(m_trackedInProgress)) {
        if (scan.logs.count(id)) {
            // Only misses in a row count, so one sighting starts the count over.
            m_consecutiveMissingPolls.erase(id);
            continue;
        }
        // A store being rewritten is not a vanished run.
        if (xcodeRuns && (!scan.rootReadable || scan.unreadableBuildDirectories.count(entry.dir))) continue;
        // With Xcode running, the first miss gives 1 and waits, and the second gives 2 and reports
        // a failure. Without Xcode the first miss is enough.
        const int count = ++m_consecutiveMissingPolls[id];
        if (!xcodeRuns || count >= missingPollsBeforeVanished) {
            m_trackedInProgress.erase(id);
            m_consecutiveMissingPolls.erase(id);
            if (onFinished) onFinished(entry.id, entry.isTest, BuildLogInspection::emptyFailure(), entry.scheme);
        }
    }
}

void XcodeBuildWatcher::finishStoppedRun(const XcodeLogEntry& entry) {
    ++m_finishesInFlight;
    // A name that is not one plain name could reach any file of the user: read as no log at all.
    if (!isPlainFileName(entry.fileName) || !m_runner) {
        const auto inspected = entry;
        std::weak_ptr<int> alive = m_alive;
        // Posted, so that onFinished does not run in the middle of applyScan().
        m_loop.post([this, alive, inspected] {
            if (alive.lock()) reportFinished(inspected, BuildLogInspection::emptySuccess());
        });
        return;
    }
    const std::uint64_t id = m_nextInspection++;
    auto scanner = std::make_shared<BuildLogScanner>();
    std::weak_ptr<int> alive = m_alive;
    platform::ProcessRequest request(gzipProgram, { "-dc", (entry.dir / entry.fileName).string() });
    request.onStandardOutput = [this, alive, scanner](std::string_view chunk) {
        if (!alive.lock()) return;
        // The chunk is only a view, so its bytes are copied for the later block. The scanner is
        // used on this serial queue alone, which keeps the chunks in order without a lock.
        m_logQueue->async([scanner, bytes = std::string(chunk)] { scanner->append(bytes); });
    };
    m_inspections.emplace(id, m_runner->run(request, [this, alive, id, scanner, entry](const Result<platform::ProcessOutput>& result) {
        if (!alive.lock()) return;
        m_inspections.erase(id);
        // With no process result there is no log to judge, so the run is reported with the empty
        // success.
        if (!result) {
            reportFinished(entry, BuildLogInspection::emptySuccess());
            return;
        }
        // Whatever was decompressed is scanned, whatever gzip's exit status.
        m_logQueue->async([this, alive, scanner, entry, &loop = m_loop] {
            auto inspection = scanner->finish();
            loop.post([this, alive, entry, inspection] {
                if (alive.lock()) reportFinished(entry, inspection);
            });
        });
    }));
}

void XcodeBuildWatcher::reportFinished(const XcodeLogEntry& entry, const BuildLogInspection& inspection) {
    // Lowered before the callback, so a handler that asks finishesInFlight() no longer counts this
    // run.
    --m_finishesInFlight;
    if (onFinished) onFinished(entry.id, entry.isTest, inspection, entry.scheme);
}

}
