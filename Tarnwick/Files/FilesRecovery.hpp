#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"

namespace tarnwick {

class SerialQueue;

constexpr const char* filesRecoveryFolderName = "recovery";
constexpr const char* filesUnreadableRecordPhase = "unreadableRecord";
constexpr const char* filesUnreadableRecordMessage =
    "This recovery record could not be read and was retained. No recovery actions were performed.";
constexpr const char* filesUnreadableRecoveryFolderMessage =
    "The recovery directory could not be read and was retained. No recovery actions were performed.";
constexpr const char* filesRetentionQueueLabel = "tarnwick.files.retention";

std::filesystem::path recoveryRecordPath(const Uuid& id, const std::filesystem::path& directory);
// Replaces "<directory>/recovery/<ID>.json" atomically, creating the folder when needed.
Status writeRecoveryRecord(const FilesRecoveryRecord& record, const std::filesystem::path& directory);
bool removeRecoveryRecord(const Uuid& id, const std::filesystem::path& directory);
Result<FilesRecoveryRecord> readRecoveryRecord(const Uuid& id, const std::filesystem::path& directory);

// The phase of a transaction whose backup Undo could not put back: the backup stays where it is, the scan keeps
// listing it and the sweep never sends it to the Trash.
constexpr const char* filesBackupKeptAfterUndoPhase = "undoBackupRetained";

// Every record of the folder, oldest first; one that cannot be read is listed as unreadable and left alone.
std::vector<FilesRecoveryRecord> scanRecoveryRecords(const std::filesystem::path& directory);
// Removes the temporary files that a write of a record left when the process was stopped during it
// (".<ID>.json.XXXXXX"); run at launch, before any transaction. Returns how many went.
int removeTemporaryRecordFiles(const std::filesystem::path& directory);
FilesRecoveryRecord makeUnreadableRecord(const std::filesystem::path& url, const std::string& message);

struct FilesRetainedCopy {
    std::filesystem::path location;
    FilesIdentity identity;
};
// What a finished record keeps for the sweep, judged by its phase and the retained item's name.
std::optional<FilesRetainedCopy> retainedCopy(const FilesRecoveryRecord& record);
// Blocks on disk, links measured as links.
std::int64_t allocatedSize(const std::filesystem::path& url);

struct FilesSweepSummary {
    std::int64_t moved { 0 };
    std::int64_t bytes { 0 };
    std::int64_t kept { 0 };
    std::int64_t released { 0 };
    bool operator==(const FilesSweepSummary&) const = default;
};

// A cancelled or failed operation that left every item of the user's where it was: the source (and a replaced
// destination) at its place under its identity, and nothing at any staging, temporary or backup place the
// record names. Its record has nothing to restore.
bool recordLeftNothingElsewhere(const FilesRecoveryRecord& record);
// Sends retained copies of records older than the cutoff to the Trash once each is proven the same item, and
// releases the records of any age that left nothing elsewhere.
FilesSweepSummary sweepRetainedCopies(const std::filesystem::path& directory, Date cutoff);

constexpr const char* filesRecordChangedMessage = "This record changed after it was shown. Review it again before dismissing it.";
constexpr const char* filesRecordFilesMovedMessage =
    "The files aren’t where this record says. Check the recorded locations before dismissing it.";
// Releases a record the user dismissed, as shown to them: only while it is still the same on disk and each
// hidden place it names (staged source, temporary output, backup) is empty or holds the item it records.
Status dismissRecoveryRecord(const FilesRecoveryRecord& shown, const std::filesystem::path& directory);
// The file-style byte count ("Zero KB", "12 bytes", "5 KB", "1.2 MB").
std::string formattedByteCount(std::int64_t bytes);
using FilesLogLine = std::function<void(const std::string&)>;
// Sweeps, writes the summary line, then hands the counts to the completion.
void logRetentionSweep(const std::filesystem::path& directory, Date cutoff,
                       const std::function<void(const FilesSweepSummary&)>& completion, const FilesLogLine& log = {});

// The application's serial queue for retention work, made on first use.
SerialQueue& filesRetentionQueue();

// Records older than this are swept.
constexpr double filesRetentionInterval = 86400;
constexpr double filesRetentionSweepDelay = 30;
// After `delay` seconds on the main queue's clock, runs logRetentionSweep on `queue`; the completion is called there.
[[nodiscard]] WorkItem scheduleRetentionSweep(MainQueue& main, SerialQueue& queue, std::filesystem::path directory,
                                              Date cutoff, std::function<void(const FilesSweepSummary&)> completion,
                                              FilesLogLine log = {}, double delay = filesRetentionSweepDelay);

}
