#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

class FilesTrayStore;

// Admits at most one progress publication per 0.1 s of real time; callable from any thread.
class FilesProgressGate {
public:
    bool shouldPublish();

private:
    std::mutex m_lock;
    double m_last { -1e300 };
};

// Runs the Files operations (copy, move, rename, undo) one at a time and publishes their state for the
// Files activity. Lives on the main thread; file work runs on its queues.
class FileOperationCoordinator : public ObservableObject, public std::enable_shared_from_this<FileOperationCoordinator> {
public:
    struct DestinationChoice {
        std::filesystem::path url;
        std::optional<FilesIdentity> replacing;
    };

    // Starts the launch scan of interrupted operations on the next main-queue turn.
    static std::shared_ptr<FileOperationCoordinator> create(std::filesystem::path directory);
    // The application's coordinator, working in "Tarnwick/Files" under Application Support.
    static FileOperationCoordinator& shared();
    // The shared coordinator when something has made it already; none otherwise (nothing is started).
    static FileOperationCoordinator* sharedIfMade();

    Published<std::optional<FilesOperationSnapshot>> operation { this, std::nullopt };
    Published<std::optional<FilesConflict>> conflict { this, std::nullopt };
    Published<bool> canUndo { this, false };
    Published<std::optional<std::string>> lastError { this, std::nullopt };
    Published<std::vector<FilesRecoveryRecord>> interruptedOperations { this, {} };

    const std::filesystem::path& directory() const { return m_directory; }
    bool isBusy() const { return m_busy; }
    const std::vector<std::vector<FilesUndoStep>>& undoStack() const { return m_undoStack; }

    bool startTransfer(FilesOperationKind kind, const std::vector<Uuid>& ids,
                       std::optional<std::filesystem::path> destination, std::optional<std::string> newName,
                       std::shared_ptr<FilesTrayStore> store);
    bool rename(const Uuid& id, const std::string& newName, std::shared_ptr<FilesTrayStore> store);
    void cancel();
    void decideConflict(FilesConflictDecision decision, const Uuid& conflictID);
    bool undoLast(std::shared_ptr<FilesTrayStore> store);
    void dismissOperation();
    Task<> refreshInterruptedOperations();
    // The user's Dismiss of one listed record: released off the main thread when it is still as shown and its
    // files are where it says, then the list is read again; a refusal shows as the last error. Nothing while
    // an operation runs, since its own record may be listed.
    Task<> dismissRecord(FilesRecoveryRecord record);
    // Once per coordinator: the retention sweep 30 s later, for records older than a day from now.
    void scheduleRetentionSweep();

    // The worker's parts, reachable for the undo and the tests.
    // Where an item goes: the requested place when free, else what the user decides (none: skip it).
    Task<Result<std::optional<DestinationChoice>>> chooseDestination(std::filesystem::path source,
                                                                     std::filesystem::path requested,
                                                                     FilesIdentity sourceIdentity,
                                                                     bool allowsCaseOnlyRename,
                                                                     std::optional<bool> sameLocation,
                                                                     std::shared_ptr<FilesCancellation> token);
    static Result<FilesMutationResult> runItemTransaction(const FilesTrayEntry& entry, const DestinationChoice& choice,
                                                          FilesOperationKind kind,
                                                          const std::filesystem::path& directory,
                                                          const FilesCancellation& cancellation,
                                                          const FilesProgress& progress);
    static Result<std::optional<std::filesystem::path>> undoStepCore(const FilesUndoStep& step,
                                                                      const std::filesystem::path& target,
                                                                      const std::optional<FilesIdentity>& replacing,
                                                                      const std::filesystem::path& directory,
                                                                      const FilesCancellation& cancellation);

    explicit FileOperationCoordinator(std::filesystem::path directory);

private:
    static Task<> runTransfer(std::weak_ptr<FileOperationCoordinator> weak, std::vector<FilesTrayEntry> entries,
                              FilesOperationKind kind, std::optional<std::filesystem::path> destination,
                              std::optional<std::string> newName, std::shared_ptr<FilesTrayStore> store,
                              Uuid operationID, std::shared_ptr<FilesCancellation> cancellation,
                              std::set<Uuid> ids);
    static Task<> runUndo(std::weak_ptr<FileOperationCoordinator> weak, std::vector<FilesUndoStep> group,
                          std::shared_ptr<FilesTrayStore> store, std::shared_ptr<FilesCancellation> cancellation,
                          std::set<Uuid> ids);
    void finishWorker(FilesTrayStore& store, const std::set<Uuid>& ids);
    void updateOperation(const std::function<void(FilesOperationSnapshot&)>& change);
    FilesProgress publishProgress(std::shared_ptr<FilesProgressGate> gate, Uuid operationID,
                                  std::shared_ptr<FilesCancellation> cancellation, int itemToken,
                                  std::optional<std::int64_t> byteCount, int entryCount);

    std::filesystem::path m_directory;
    Task<> m_worker;
    bool m_busy { false };
    std::shared_ptr<FilesCancellation> m_cancellation;
    std::function<void()> m_decisionContinuation;
    std::optional<FilesConflictDecision> m_decision;
    std::vector<std::vector<FilesUndoStep>> m_undoStack;
    int m_recoveryGeneration { 0 };
    int m_itemGeneration { 0 };
    bool m_retentionSweepScheduled { false };
    WorkItem m_retentionSweep;
};

}
