/*
 * Takes back the newest group of recorded file steps, later steps before earlier ones. undoLast
 * makes the checks, reserves the tray entries and starts runUndo, which settles destinations and
 * hands the disk work to undoStep on the file operation queue. The helpers there report failure by
 * throwing, and undoStepCore turns that into a Result for the coroutine. A created copy is renamed
 * aside rather than deleted, other kinds are moved back, and a replaced item then returns from its
 * backup. Steps that were skipped or not reached go back on the undo stack.
 */
#include <system_error>

#include "Foundation/SerialQueue.hpp"
#include "Platform/FileCoordination.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FileOperationQueues.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

namespace {

// Compares identity before content, so a different item at the path answers false without the cost
// of a fingerprint. An item that can't be read leaves through must as an error, which keeps
// "differs" and "unknown" apart.
bool isUnchanged(const fs::path& url, const FilesIdentity& identity, const std::string& fingerprint,
                 const FilesCancellation& cancellation) {
    if (!must(currentIdentity(url)).isSameItem(identity)) return false;
    return must(fingerprintItem(url, cancellation, true)) == fingerprint;
}

// A step without a recorded identity or fingerprint counts as a changed backup, since nothing
// could then prove that this is the file set aside. Both optionals are tested before they are
// dereferenced.
void requireBackup(const FilesUndoStep& step, const fs::path& backup, const FilesCancellation& cancellation) {
    const auto identity = must(currentIdentity(backup));
    if (!step.backupIdentity || !identity.isSameItem(*step.backupIdentity) || !step.backupFingerprint ||
        must(fingerprintItem(backup, cancellation, true)) != *step.backupFingerprint)
        fail(FilesBackendError::changed(backup));
}

// Checks the copy on both sides of the rename. The first check stops before anything moves; the
// second catches a write that slipped in between, and the copy then goes back to its old name.
void retainCopiedOutput(const FilesUndoStep& step, const FilesCancellation& cancellation, const fs::path& output,
                        const fs::path& retention, platform::FileCoordinator& coordinator) {
    if (!isUnchanged(output, step.outputIdentity, step.outputFingerprint, cancellation))
        fail(FilesBackendError::changed(output));
    must(renameExclusiveDurably(output, retention));
    try {
        // A token of its own, so a user's cancel can't interrupt this check and leave the renamed
        // copy unverified.
        const FilesCancellation never;
        if (!isUnchanged(retention, step.outputIdentity, step.outputFingerprint, never))
            fail(FilesBackendError::changed(retention));
    } catch (...) {
        // Goes back only while the old name is free, so an item that has appeared there is left
        // alone. The outcome is dropped because the error in flight is the one the caller needs.
        if (!lstatItem(output)) (void)renameExclusiveDurably(retention, output);
        throw;
    }
    coordinator.itemDidMove(output, retention);
}

// Ignores cancellation because the output has already left its place, and stopping now would leave
// neither item there. A changed backup or an occupied place ends the attempt before the rename,
// with the backup where it was.
void restoreBackup(const FilesUndoStep& step, const fs::path& backup, const fs::path& place,
                   platform::FileCoordinator& coordinator) {
    const FilesCancellation never;
    requireBackup(step, backup, never);
    if (lstatItem(place))
        fail(FilesBackendError::message(
            "Undo restored the source, but another item occupies the replacement destination. Its backup was retained."));
    must(renameExclusiveDurably(backup, place));
    coordinator.itemDidMove(backup, place);
}

// Undo told the user the backup was retained: its record leaves the sweep's reach but stays listed.
void keepBackupAfterFailedRestore(const FilesUndoStep& step, const fs::path& directory, const Error& error) {
    if (!step.recoveryID) return;
    auto record = readRecoveryRecord(*step.recoveryID, directory);
    FilesRecoveryRecord kept;
    if (record) {
        kept = *record;
    } else {
        // No record could be read, so one is rebuilt from the step under the same ID, with the
        // path and identity that keep the backup findable.
        kept.id = *step.recoveryID;
        kept.createdAt = Date::now();
        kept.kind = step.kind;
        kept.sourceURL = step.originalURL;
        kept.destinationURL = step.outputURL;
        kept.backupURL = step.backupURL;
        kept.expectedBackupIdentity = step.backupIdentity;
    }
    kept.phase = filesBackupKeptAfterUndoPhase;
    kept.message = error.localizedDescription();
    (void)writeObservedRecoveryRecord(kept, directory);
}

// Returns the restored location, or nothing for a copy, whose original stayed where it was.
// Cancellation, output and backup are checked before the first change on disk, so a step refused
// by them leaves the files as they were.
std::optional<fs::path> undoStep(const FilesUndoStep& step, const fs::path& target,
                                 const std::optional<FilesIdentity>& replacing, const fs::path& directory,
                                 const FilesCancellation& cancellation) {
    if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
    if (!isUnchanged(step.outputURL, step.outputIdentity, step.outputFingerprint, cancellation))
        fail(FilesBackendError::message(lastPathComponent(step.outputURL) +
                                        " changed after the operation. Undo will not remove or overwrite it."));
    if (step.backupURL) requireBackup(step, *step.backupURL, cancellation);

    std::optional<fs::path> restored;
    if (step.kind == FilesOperationKind::copy) {
        const fs::path retention = step.outputURL.parent_path() / (filesUndoPrefix + Uuid::random().uuidString());
        FilesRecoveryRecord record;
        record.id = Uuid::random();
        record.createdAt = Date::now();
        record.kind = FilesOperationKind::undo;
        record.phase = "retainingCopiedOutput";
        record.sourceURL = step.outputURL;
        record.destinationURL = retention;
        record.backupURL = step.backupURL;
        record.expectedSourceIdentity = step.outputIdentity;
        // Written before the rename, so an interruption in between leaves a record of both paths.
        // If the write fails, the step ends with the copy still in place.
        must(writeObservedRecoveryRecord(record, directory));
        must(coordinateFileAccess(step.outputURL, retention, false,
                                  [&](const fs::path& a, const fs::path& b, platform::FileCoordinator& c) {
                                      retainCopiedOutput(step, cancellation, a, b, c);
                                      return Status();
                                  }, &cancellation));
        // The same record now says where the copy ended up. It is kept after a successful undo;
        // the removal further down concerns the record named by step.recoveryID.
        record.phase = "undoOutputRetained";
        record.expectedDestinationIdentity = step.outputIdentity;
        record.message = "Undo removed the created copy from its destination. A recoverable copy remains at " +
                         retention.string() + ".";
        must(writeObservedRecoveryRecord(record, directory));
    } else {
        const auto entry = must(makeTrayEntry(step.outputURL, step.entryID));
        // The new entry carries an identity of its own, which has to match the recorded one
        // because the output could have been exchanged since the check at the top.
        if (!entry.identity.isSameItem(step.outputIdentity)) fail(FilesBackendError::changed(step.outputURL));
        auto& access = *FilesPlatform::current().access;
        const bool sourceAccess = access.startAccessing(entry.url);
        const bool folderAccess = access.startAccessing(target.parent_path());
        auto moved = coordinateFileAccess<FilesMutationResult>(
            entry.url, target, false, [&](const fs::path& a, const fs::path& b, platform::FileCoordinator& c) {
                return runFileTransaction(a, b, c, cancellation, entry, replacing, FilesOperationKind::move, directory,
                                          step.outputFingerprint, {});
            }, &cancellation);
        // Access ends before must looks at the result, because must throws on failure and would
        // skip these calls. A stop is paired only with a start that returned true.
        if (sourceAccess) access.stopAccessing(entry.url);
        if (folderAccess) access.stopAccessing(target.parent_path());
        const auto result = must(std::move(moved));
        // A transaction can return a result and still leave its source behind. That fails the step
        // here, as the output's path is then not free for the backup.
        if (result.sourceRemains)
            fail(FilesBackendError::message(result.message.value_or("Undo needs recovery; its verified copies were retained.")));
        restored = target;
    }
    if (step.backupURL) {
        // The output is gone by now, which frees its path for the item it replaced. Unlike the
        // calls above, this one gets no cancellation token, so a cancel can't split the two halves
        // of the step.
        const auto restoredBackup = coordinateFileAccess(*step.backupURL, step.outputURL, false,
            [&](const fs::path& a, const fs::path& b, platform::FileCoordinator& c) {
                restoreBackup(step, a, b, c);
                return Status();
            });
        if (!restoredBackup) {
            keepBackupAfterFailedRestore(step, directory, restoredBackup.error());
            fail(restoredBackup.error());
        }
    }
    // Reached after both halves succeeded. A failed delete ends in ec and is ignored, since the
    // files are already back and a leftover record should not fail the step.
    if (step.recoveryID) {
        std::error_code ec;
        fs::remove(recoveryRecordPath(*step.recoveryID, directory), ec);
    }
    return restored;
}

}

Result<std::optional<fs::path>> FileOperationCoordinator::undoStepCore(const FilesUndoStep& step, const fs::path& target,
                                                                      const std::optional<FilesIdentity>& replacing,
                                                                      const fs::path& directory,
                                                                      const FilesCancellation& cancellation) {
    return catching([&] { return undoStep(step, target, replacing, directory, cancellation); });
}

// True means the worker was started, not that the undo is done. A refusal returns false with the
// reason in lastError.
bool FileOperationCoordinator::undoLast(std::shared_ptr<FilesTrayStore> store) {
    if (m_busy) {
        lastError = std::optional<std::string>("Wait for the active file operation to finish before Undo.");
        return false;
    }
    if (m_undoStack.empty() || m_undoStack.back().empty()) {
        lastError = std::optional<std::string>("There is no file operation to undo in this session.");
        return false;
    }
    // A copy: the group itself stays on the stack until runUndo replaces it with what is left.
    const auto group = m_undoStack.back();
    // Steps can share an entry, hence the set. The IDs are tested in full before the first is
    // reserved, so a refusal leaves no reservation behind.
    std::set<Uuid> ids;
    for (const auto& step : group) ids.insert(step.entryID);
    for (const auto& id : ids)
        if (store->operationIDs.count(id)) {
            lastError = std::optional<std::string>("A file needed by Undo is in use.");
            return false;
        }
    store->operationIDs.insert(ids.begin(), ids.end());
    m_cancellation = std::make_shared<FilesCancellation>();
    lastError = std::nullopt;
    FilesOperationSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.kind = FilesOperationKind::undo;
    snapshot.totalCount = int(group.size());
    operation = snapshot;
    m_busy = true;
    m_worker = runUndo(weak_from_this(), group, std::move(store), m_cancellation, std::move(ids));
    return true;
}

Task<> FileOperationCoordinator::runUndo(std::weak_ptr<FileOperationCoordinator> weak, std::vector<FilesUndoStep> group,
                                         std::shared_ptr<FilesTrayStore> store,
                                         std::shared_ptr<FilesCancellation> cancellation, std::set<Uuid> ids) {
    auto self = weak.lock();
    if (!self) co_return;
    std::vector<FilesUndoStep> remaining = group;
    std::optional<Error> stopError;
    // Walks group from the back while finished steps are erased from remaining, so the index stays
    // valid. Three steps run as 2, 1, 0.
    std::size_t i = group.size();
    while (i > 0 && !cancellation->isRequested()) {
        const FilesUndoStep step = group[i - 1];
        self->updateOperation([&](FilesOperationSnapshot& s) {
            s.currentName = step.outputURL.filename().string();
            s.phase = FilesOperationPhase::preparing;
        });
        // A quick identity check before the user is asked anything; undoStep repeats it together
        // with the fingerprint.
        const fs::path output = step.outputURL;
        auto probing = onQueue(filesOperationQueue(), [output] { return currentIdentity(output); });
        auto identity = co_await probing;
        if (!identity) {
            stopError = identity.error();
            break;
        }
        if (!identity->isSameItem(step.outputIdentity)) {
            stopError = FilesBackendError::changed(step.outputURL);
            break;
        }
        fs::path target = step.originalURL;
        std::optional<FilesIdentity> replacing;
        // Undoing a copy moves nothing back, so there is no destination to choose. For the other
        // kinds, passing false as sameLocation makes an output that already sits at its original
        // path an error instead of a question.
        if (step.kind != FilesOperationKind::copy) {
            auto choosing = self->chooseDestination(step.outputURL, step.originalURL, *identity,
                                                    step.kind == FilesOperationKind::rename, false, cancellation);
            auto choice = co_await choosing;
            if (!choice) {
                stopError = choice.error();
                break;
            }
            // An empty choice means skip: the step stays in remaining and the loop goes on with
            // the one before it.
            if (!*choice) {
                self->updateOperation([&](FilesOperationSnapshot& s) {
                    ++s.skippedCount;
                    s.results.push_back({ step.entryID, step.outputURL, step.originalURL, FilesItemOutcome::skipped,
                                          "This step is still available to undo." });
                });
                --i;
                continue;
            }
            target = (*choice)->url;
            replacing = (*choice)->replacing;
        }
        self->updateOperation([](FilesOperationSnapshot& s) {
            s.phase = FilesOperationPhase::transferring;
            s.detail = "Verifying the unchanged output and restoring the previous state.";
        });
        const fs::path dir = self->m_directory;
        auto undoing = onQueue(filesOperationQueue(), [step, target, replacing, dir, cancellation] {
            return undoStepCore(step, target, replacing, dir, *cancellation);
        });
        auto restored = co_await undoing;
        if (!restored) {
            stopError = restored.error();
            break;
        }
        std::erase_if(remaining, [&](const FilesUndoStep& s) {
            return s.outputURL == step.outputURL && s.entryID == step.entryID;
        });
        self->updateOperation([&](FilesOperationSnapshot& s) {
            ++s.completedCount;
            s.results.push_back({ step.entryID, step.outputURL, *restored, FilesItemOutcome::completed, std::nullopt });
        });
        // Empty for a copy. A tray save that fails leaves a message but doesn't stop the loop,
        // because the file has already moved back.
        if (*restored) {
            auto relocating = store->relocateEntry(step.entryID, **restored);
            const auto saved = co_await relocating;
            if (!saved)
                self->lastError = "Undo completed, but its tray reference could not be saved. " +
                                  saved.error().localizedDescription();
        }
        --i;
    }

    // A cancel can surface as an error from the step in progress; it is shown as the cancelled
    // phase below and not as a failure.
    if (stopError && !cancellation->isRequested()) self->lastError = stopError->localizedDescription();
    // The top of the stack is still the group undoLast copied, because undoLast and startTransfer
    // refuse while m_busy is set. If one of three steps was skipped, a group of one takes its
    // place.
    self->m_undoStack.pop_back();
    if (!remaining.empty()) self->m_undoStack.push_back(remaining);
    const bool cancelled = cancellation->isRequested();
    const auto error = self->lastError.get();
    self->updateOperation([&](FilesOperationSnapshot& s) {
        if (cancelled) {
            s.phase = FilesOperationPhase::cancelled;
            s.detail = "Undo cancelled. Completed changes remain applied.";
        } else if (stopError) {
            s.phase = FilesOperationPhase::failed;
            s.detail = error;
        } else {
            s.phase = FilesOperationPhase::completed;
            s.detail = std::to_string(s.completedCount) + " undo steps applied; " + std::to_string(s.skippedCount) +
                       " skipped and still available to undo.";
        }
    });
    // Has to follow the stack change, since finishWorker derives canUndo from the stack.
    self->finishWorker(*store, ids);
    auto refreshing = self->refreshInterruptedOperations();
    co_await refreshing;
}

}
