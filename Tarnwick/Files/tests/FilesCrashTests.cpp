// Each case runs one transaction in a child process that kills itself with SIGKILL right after its N-th
// counted event (a recovery record write, a copied chunk, a removed item, a rename), for every N until the
// run completes without being stopped. After each kill the scan must list the operation, and every original
// and every replaced item must still exist, fingerprint-equal, at a place a record names.
#include <spawn.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/FileCoordination.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"

extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// Before any thread starts: the ramfs of a scenario is mounted where only this program and its children see it.
[[maybe_unused]] const bool g_crashTestsOwnMounts = test::ownMountNamespace();

constexpr const char* crashVariable = "TARNWICK_FILES_CRASH_CHILD";

// What a run counts towards its stop: record writes only, or the copy's chunks and items, or the removal of a
// moved source item by item; "undo" counts the renames of undoing the finished transaction (the output's return
// and the backup's), and "failure" every write and step of the failure procedure that a spoiled commit item
// sets off.
enum class Counted { writes, copy, removal, undo, failure };

constexpr std::pair<Counted, const char*> countedNames[] = { { Counted::writes, "writes" }, { Counted::copy, "copy" },
    { Counted::removal, "removal" }, { Counted::undo, "undo" }, { Counted::failure, "failure" } };

const char* nameOf(Counted c) {
    for (const auto& [k, n] : countedNames) if (k == c) return n;
    return "";
}

Counted countedFrom(const std::string& text) {
    for (const auto& [k, n] : countedNames) if (text == n) return k;
    return Counted::writes;
}

// kind, source, destination, replace (0 or 1), records folder, the event to stop after, what counts, and the
// file that a run that was not stopped writes its number of counted events to: one a line.
int runChild(const std::string& spec) {
    std::istringstream in(spec);
    std::string kindText, source, destination, replace, directory, stopAt, countedText, countFile;
    for (auto* line : { &kindText, &source, &destination, &replace, &directory, &stopAt, &countedText, &countFile })
        std::getline(in, *line);
    const int stopAfter = std::stoi(stopAt);
    const Counted counted = countedFrom(countedText);
    bool counting = counted != Counted::undo && counted != Counted::failure;
    int events = 0;
    const auto event = [&](std::string_view step) {
        if (!counting) return;
        const bool counts = counted == Counted::writes    ? step == "write"
                            : counted == Counted::copy    ? step == "copy"
                            : counted == Counted::removal ? step == "remove"
                            : counted == Counted::undo    ? step == "rename"
                                                          : true;
        if (counts && ++events == stopAfter) ::raise(SIGKILL);
    };
    setFilesRecordWriteObserver([&](const FilesRecoveryRecord& r) {
        if (counted == Counted::failure && !counting && r.phase == "committing" && !r.committedIdentity) {
            ::setxattr(r.temporaryURL->c_str(), "user.spoiled", "1", 1, 0);
            counting = true;
        }
        event("write");
    });
    setFilesStepObserver(event);
    const auto entry = makeTrayEntry(source, Uuid::random());
    if (!entry) return 3;
    std::optional<FilesIdentity> replacing;
    if (replace == "1") replacing = *currentIdentity(destination);
    const auto coordinator = FilesPlatform::current().coordination->makeCoordinator();
    const FilesCancellation never;
    const auto result = runFileTransaction(entry->url, destination, *coordinator, never, *entry, replacing,
                                           *filesOperationKindFromRaw(kindText), directory, std::nullopt, {});
    bool expected = result.ok();
    if (counted == Counted::failure) expected = !result.ok();
    if (counted == Counted::undo) {
        if (!result || !result->undo) return 5;
        counting = true;
        expected = FileOperationCoordinator::undoStepCore(*result->undo, result->undo->originalURL, std::nullopt,
                                                          directory, never)
                       .ok();
    }
    std::ofstream(countFile) << events;
    return expected ? 0 : 4;
}

// Runs before the test framework starts, in the child only.
const bool childHandled = [] {
    if (const char* spec = std::getenv(crashVariable)) std::_Exit(runChild(spec));
    return false;
}();

struct Outcome {
    bool killed { false };
    int exitCode { 0 };
};

// Threads of this process that the child would lack: a fork is safe only while there are none.
bool filesCrashIsSingleThreaded() {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/self/task")) ++threads;
    return threads == 1;
}

Outcome filesCrashOutcomeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return { WTERMSIG(status) == SIGKILL, -1 };
    return { false, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

Outcome spawnChild(const std::string& spec) {
    // A sanitized program takes about half a second to load: a fork of this one starts at once. With other
    // threads running (earlier tests in the same process), a fresh copy of the program runs the child.
    if (filesCrashIsSingleThreaded()) {
        const pid_t pid = ::fork();
        if (pid == 0) std::_Exit(runChild(spec));
        if (pid < 0) {
            ADD_FAILURE() << "fork failed";
            return {};
        }
        return filesCrashOutcomeOf(pid);
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(crashVariable) + "=" + spec);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string(), filter = "--gtest_filter=-*";
    char* argv[] = { exe.data(), filter.data(), nullptr };
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return filesCrashOutcomeOf(pid);
}

std::string print(const fs::path& p) {
    const FilesCancellation never;
    auto f = fingerprintItem(p, never, true);
    return f ? *f : "";
}

bool foundAtANamedPlace(const std::vector<FilesRecoveryRecord>& records, const std::string& fingerprint) {
    for (const auto& r : records)
        for (const auto& place : { r.sourceURL, r.sourceStagingURL, r.destinationURL, r.temporaryURL, r.backupURL })
            if (place && print(*place) == fingerprint) return true;
    return false;
}

// Where the items go, and what the source holds besides the album's two files.
enum class Onto { scratch, volumeWithoutAttributes };
enum class Depth { shallow, pastPathMax };

struct Scenario {
    const char* name;
    FilesOperationKind kind;
    bool replace;
    bool acrossVolumes;
    Counted counted { Counted::writes };
    Onto onto { Onto::scratch };
    Depth depth { Depth::shallow };
};

class FilesCrashRecovery : public ::testing::TestWithParam<Scenario> {};

TEST_P(FilesCrashRecovery, EveryStopLeavesTheOriginalsWhereTheRecordSays) {
    const auto scenario = GetParam();
    FilesScratch s;
    // The items live in memory (/dev/shm) where there is such a file system, so that flushing them is cheap;
    // a move across volumes then goes to the disk.
    const auto shm = s.otherVolume();
    if (scenario.acrossVolumes && !shm) GTEST_SKIP() << "No second file system: /dev/shm is absent or on the same device.";
    const fs::path base = shm ? *shm : s.root;
    // A ramfs keeps no extended attributes: the copy leaves the download's origin behind.
    std::optional<test::ScratchMount> ramfs;
    if (scenario.onto == Onto::volumeWithoutAttributes) {
        ramfs.emplace(s.root / "ramfs", "ramfs");
        SKIP_UNLESS_MOUNTED(*ramfs);
    }
    int stops = 0;
    bool finished = false;
    for (int stopAfter = 1; stopAfter < 60 && !finished; ++stopAfter) {
        const fs::path run = base / ("run" + std::to_string(stopAfter));
        const fs::path from = run / "From";
        const fs::path to = ramfs                   ? ramfs->path / ("run" + std::to_string(stopAfter))
                            : scenario.acrossVolumes ? s.root / ("run" + std::to_string(stopAfter))
                                                     : run / "To";
        fs::create_directories(from);
        fs::create_directories(to);
        const auto source = from / "Album";
        fs::create_directory(source);
        std::ofstream(source / "photo.jpg") << std::string(300000, 'p');
        std::ofstream(source / "notes.txt") << "notes";
        if (ramfs) {
            const std::string origin = "https://example.org/photo.jpg";
            ASSERT_EQ(::setxattr((source / "photo.jpg").c_str(), "user.xdg.origin.url", origin.data(), origin.size(), 0), 0);
        }
        if (scenario.depth == Depth::pastPathMax) {
            ASSERT_GT(test::makeDeepChain(source, 18), std::size_t(PATH_MAX));
        }
        const fs::path destination = scenario.kind == FilesOperationKind::rename ? from / "Album renamed" : to / "Album";
        std::string replacedPrint;
        if (scenario.replace) {
            fs::create_directories(destination);
            std::ofstream(destination / "older.txt") << "the item being replaced";
            replacedPrint = print(destination);
        }
        const auto originalPrint = print(source);
        const fs::path records = run / "Files";
        const fs::path countFile = run / "events";
        const std::string spec = std::string(toRaw(scenario.kind)) + "\n" + source.string() + "\n" +
                                 destination.string() + "\n" + (scenario.replace ? "1" : "0") + "\n" +
                                 records.string() + "\n" + std::to_string(stopAfter) + "\n" +
                                 nameOf(scenario.counted) + "\n" + countFile.string() + "\n";
        const auto outcome = spawnChild(spec);
        if (!outcome.killed) {
            ASSERT_EQ(outcome.exitCode, 0) << "the run ended otherwise than expected without a stop";
            // Every earlier run was stopped at an event it really had: the whole run has one fewer.
            EXPECT_EQ(std::stoi(test::readText(countFile)), stopAfter - 1);
            const bool movedBack = scenario.counted == Counted::undo || scenario.counted == Counted::failure;
            if (ramfs) {
                // The copy holds what the volume keeps of the original.
                const FilesCancellation never;
                const auto keeps = destinationCapabilities(ramfs->path);
                ASSERT_TRUE(keeps.ok());
                EXPECT_EQ(print(destination), fingerprintItem(source, never, true, *keeps).valueOr(""));
            } else {
                EXPECT_EQ(print(movedBack ? source : destination), originalPrint);
            }
            if (movedBack && scenario.replace) {
                EXPECT_EQ(print(destination), replacedPrint);
            }
            finished = true;
            break;
        }
        ++stops;
        const auto listed = scanRecoveryRecords(records);
        ASSERT_FALSE(listed.empty()) << "stopped after event " << stopAfter;
        for (const auto& r : listed) EXPECT_NE(r.phase, "unreadableRecord");
        EXPECT_TRUE(foundAtANamedPlace(listed, originalPrint))
            << scenario.name << ": original lost after event " << stopAfter << ", phase " << listed.back().phase;
        if (scenario.replace) {
            EXPECT_TRUE(foundAtANamedPlace(listed, replacedPrint))
                << scenario.name << ": replaced item lost after event " << stopAfter << ", phase " << listed.back().phase;
        }
    }
    EXPECT_TRUE(finished) << "the loop ended before a run went through unstopped";
    EXPECT_GE(stops, 2) << "the run was never stopped";
    // The scratch's own removal cannot pass PATH_MAX.
    if (scenario.depth == Depth::pastPathMax)
        for (const auto& folder : { base, s.root })
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().starts_with("run")) (void)removeTree(e.path());
}

INSTANTIATE_TEST_SUITE_P(Phases, FilesCrashRecovery,
                         testing::Values(Scenario { "copy", FilesOperationKind::copy, false, false },
                                         Scenario { "move", FilesOperationKind::move, false, false },
                                         Scenario { "rename", FilesOperationKind::rename, false, false },
                                         Scenario { "copyReplacing", FilesOperationKind::copy, true, false },
                                         Scenario { "moveReplacing", FilesOperationKind::move, true, false },
                                         Scenario { "moveAcrossVolumes", FilesOperationKind::move, false, true },
                                         Scenario { "moveAcrossVolumesReplacing", FilesOperationKind::move, true, true },
                                         Scenario { "duringTheCopy", FilesOperationKind::copy, false, false, Counted::copy },
                                         Scenario { "duringTheRemovalOfAMovedSource", FilesOperationKind::move, false,
                                                    true, Counted::removal },
                                         Scenario { "duringUndoRestoringABackup", FilesOperationKind::move, true, false,
                                                    Counted::undo },
                                         Scenario { "duringTheFailureProcedure", FilesOperationKind::copy, true, false,
                                                    Counted::failure },
                                         Scenario { "duringTheCopyOntoAVolumeWithoutAttributes", FilesOperationKind::copy,
                                                    false, false, Counted::copy, Onto::volumeWithoutAttributes },
                                         Scenario { "duringTheCopyOfATreePastPathMax", FilesOperationKind::copy, false,
                                                    false, Counted::copy, Onto::scratch, Depth::pastPathMax },
                                         Scenario { "duringTheRemovalOfAMovedTreePastPathMax", FilesOperationKind::move,
                                                    false, true, Counted::removal, Onto::scratch, Depth::pastPathMax }),
                         [](const auto& info) { return std::string(info.param.name); });

}
}
