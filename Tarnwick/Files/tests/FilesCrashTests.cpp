// Each case runs one transaction in a child process that kills itself with SIGKILL right after its N-th
// recovery record write, for every N until the transaction completes without being stopped. After each
// kill the scan must list the operation, and every original and every replaced item must still exist,
// fingerprint-equal, at a place its record names.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "Platform/FileCoordination.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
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

constexpr const char* crashVariable = "TARNWICK_FILES_CRASH_CHILD";

// kind, source, destination, replace (0 or 1), records folder, the write to stop after: one a line.
int runChild(const std::string& spec) {
    std::istringstream in(spec);
    std::string kindText, source, destination, replace, directory, stopAt;
    std::getline(in, kindText);
    std::getline(in, source);
    std::getline(in, destination);
    std::getline(in, replace);
    std::getline(in, directory);
    std::getline(in, stopAt);
    const int stopAfter = std::stoi(stopAt);
    int writes = 0;
    setFilesRecordWriteObserver([&](const FilesRecoveryRecord&) {
        if (++writes == stopAfter) ::raise(SIGKILL);
    });
    const auto entry = makeTrayEntry(source, Uuid::random());
    if (!entry) return 3;
    std::optional<FilesIdentity> replacing;
    if (replace == "1") replacing = *currentIdentity(destination);
    const auto coordinator = FilesPlatform::current().coordination->makeCoordinator();
    const FilesCancellation never;
    const auto result = runFileTransaction(entry->url, destination, *coordinator, never, *entry, replacing,
                                           *filesOperationKindFromRaw(kindText), directory, std::nullopt, {});
    return result.ok() ? 0 : 4;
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

Outcome spawnChild(const std::string& spec) {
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
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return { WTERMSIG(status) == SIGKILL, -1 };
    return { false, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
}

std::string print(const fs::path& p) {
    const FilesCancellation never;
    auto f = fingerprintItem(p, never, true);
    return f ? *f : "";
}

bool foundAtANamedPlace(const FilesRecoveryRecord& r, const std::string& fingerprint) {
    for (const auto& place : { r.sourceURL, r.sourceStagingURL, r.destinationURL, r.temporaryURL, r.backupURL })
        if (place && print(*place) == fingerprint) return true;
    return false;
}

struct Scenario {
    const char* name;
    FilesOperationKind kind;
    bool replace;
    bool acrossVolumes;
};

class FilesCrashRecovery : public testing::TestWithParam<Scenario> {};

TEST_P(FilesCrashRecovery, EveryStopLeavesTheOriginalsWhereTheRecordSays) {
    const auto scenario = GetParam();
    FilesScratch s;
    // The items live in memory (/dev/shm) where there is such a file system, so that flushing them is cheap;
    // a move across volumes then goes to the disk.
    const auto shm = s.otherVolume();
    if (scenario.acrossVolumes && !shm) GTEST_SKIP() << "No second file system: /dev/shm is absent or on the same device.";
    const fs::path base = shm ? *shm : s.root;
    int stops = 0;
    for (int stopAfter = 1; stopAfter < 40; ++stopAfter) {
        const fs::path run = base / ("run" + std::to_string(stopAfter));
        const fs::path from = run / "From";
        const fs::path to = scenario.acrossVolumes ? s.root / ("run" + std::to_string(stopAfter)) : run / "To";
        fs::create_directories(from);
        fs::create_directories(to);
        const auto source = from / "Album";
        fs::create_directory(source);
        std::ofstream(source / "photo.jpg") << std::string(300000, 'p');
        std::ofstream(source / "notes.txt") << "notes";
        const fs::path destination = scenario.kind == FilesOperationKind::rename ? from / "Album renamed" : to / "Album";
        std::string replacedPrint;
        if (scenario.replace) {
            fs::create_directories(destination);
            std::ofstream(destination / "older.txt") << "the item being replaced";
            replacedPrint = print(destination);
        }
        const auto originalPrint = print(source);
        const fs::path records = run / "Files";
        const std::string spec = std::string(toRaw(scenario.kind)) + "\n" + source.string() + "\n" +
                                 destination.string() + "\n" + (scenario.replace ? "1" : "0") + "\n" +
                                 records.string() + "\n" + std::to_string(stopAfter) + "\n";
        const auto outcome = spawnChild(spec);
        if (!outcome.killed) {
            ASSERT_EQ(outcome.exitCode, 0) << "the transaction failed without a stop";
            EXPECT_EQ(print(destination), originalPrint);
            break;
        }
        ++stops;
        const auto listed = scanRecoveryRecords(records);
        ASSERT_EQ(listed.size(), 1u) << "stopped after write " << stopAfter;
        const auto& record = listed[0];
        EXPECT_NE(record.phase, "unreadableRecord");
        EXPECT_TRUE(foundAtANamedPlace(record, originalPrint))
            << scenario.name << ": original lost after phase " << record.phase;
        if (scenario.replace) {
            EXPECT_TRUE(foundAtANamedPlace(record, replacedPrint))
                << scenario.name << ": replaced item lost after phase " << record.phase;
        }
    }
    EXPECT_GE(stops, 5) << "the transaction never reached its later phases";
}

INSTANTIATE_TEST_SUITE_P(Phases, FilesCrashRecovery,
                         testing::Values(Scenario { "copy", FilesOperationKind::copy, false, false },
                                         Scenario { "move", FilesOperationKind::move, false, false },
                                         Scenario { "rename", FilesOperationKind::rename, false, false },
                                         Scenario { "copyReplacing", FilesOperationKind::copy, true, false },
                                         Scenario { "moveReplacing", FilesOperationKind::move, true, false },
                                         Scenario { "moveAcrossVolumes", FilesOperationKind::move, false, true },
                                         Scenario { "moveAcrossVolumesReplacing", FilesOperationKind::move, true, true }),
                         [](const auto& info) { return std::string(info.param.name); });

}
}
