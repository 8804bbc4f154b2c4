#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick::platform {
class FileCoordinator;
}

namespace tarnwick {

// Carries one item of a copy, move or rename to `destination` as a crash-safe transaction: the source and any
// replaced item are proven by identity and fingerprint before each step, new content is staged under a hidden
// name and committed by an exclusive rename, a replaced item is parked as a backup, and a recovery record naming
// every location a step can leave behind is on disk before the step begins.
Result<FilesMutationResult> runFileTransaction(const std::filesystem::path& source,
                                               const std::filesystem::path& destination,
                                               platform::FileCoordinator& coordinator,
                                               const FilesCancellation& cancellation, const FilesTrayEntry& entry,
                                               const std::optional<FilesIdentity>& replacing, FilesOperationKind kind,
                                               const std::filesystem::path& directory,
                                               const std::optional<std::string>& expectedFingerprint,
                                               const FilesProgress& progress);

// Called after every record write with the record as written: the place where crash tests stop the process.
using FilesRecordWriteObserver = std::function<void(const FilesRecoveryRecord&)>;
void setFilesRecordWriteObserver(FilesRecordWriteObserver observer);

// Writes the record and tells the observer.
Status writeObservedRecoveryRecord(const FilesRecoveryRecord& record, const std::filesystem::path& directory);

constexpr const char* filesStagingPrefix = ".tarnwick-copy-";
constexpr const char* filesSourceStagingPrefix = ".tarnwick-source-";
constexpr const char* filesBackupPrefix = ".tarnwick-backup-";
constexpr const char* filesUndoPrefix = ".tarnwick-undo-";

}
