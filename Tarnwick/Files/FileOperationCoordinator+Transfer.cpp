/*
 * Runs one copy, move or rename over a list of tray entries, one after another, as a coroutine.
 * Each entry is resolved, given a target, checked for a conflict there and then transferred; the
 * file work goes to the operation queue, and progress and results are published through the
 * operation's snapshot between the steps. An item that fails is noted and the run goes on, while a
 * cancellation ends the loop and keeps what was done. At the end the undo steps are stored as one
 * group, the final phase is set and the worker is closed.
 */
#include "Foundation/SerialQueue.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FileOperationQueues.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Completes the summary "3 items couldn’t be …", so it has to be a past participle. Any kind other
// than copy and move reads as renamed.
std::string verbFor(FilesOperationKind kind) {
    switch (kind) {
    case FilesOperationKind::copy: return "copied";
    case FilesOperationKind::move: return "moved";
    default: return "renamed";
    }
}

}

// The arguments are taken by value because the coroutine's frame must own them across its
// suspensions. A rename needs newName, which is read without a check; a copy or move without a
// destination fails item by item instead.
Task<> FileOperationCoordinator::runTransfer(std::weak_ptr<FileOperationCoordinator> weak,
                                             std::vector<FilesTrayEntry> entries, FilesOperationKind kind,
                                             std::optional<fs::path> destination, std::optional<std::string> newName,
                                             std::shared_ptr<FilesTrayStore> store, Uuid operationID,
                                             std::shared_ptr<FilesCancellation> cancellation, std::set<Uuid> ids) {
    // The strong reference is held to the end, so the coordinator can't go away in mid-run. If it
    // is already gone, nothing is started.
    auto self = weak.lock();
    if (!self) co_return;
    std::vector<std::string> failures;
    std::vector<FilesUndoStep> group;
    const int count = int(entries.size());

    auto record = [&](FilesOperationItemResult result) {
        self->updateOperation([&](FilesOperationSnapshot& s) { s.results.push_back(std::move(result)); });
    };
    // A failed step stops the run when it was a cancellation, else it only fails the item.
    auto failItem = [&](const FilesTrayEntry& entry, const fs::path& source, const Error& error) {
        // False tells the caller to break, true to continue. An error that arrives after a
        // cancellation is not recorded as a failure, since stopping may have caused it.
        if (cancellation->isRequested()) return false;
        failures.push_back(error.localizedDescription());
        record({ entry.id, source, std::nullopt, FilesItemOutcome::failed, error.localizedDescription() });
        return true;
    };

    for (const auto& entry : entries) {
        if (cancellation->isRequested()) break;
        const int itemToken = ++self->m_itemGeneration;
        self->updateOperation([&](FilesOperationSnapshot& s) {
            s.phase = FilesOperationPhase::preparing;
            s.currentName = entry.name;
            s.detail = "Preparing and verifying the selected file.";
        });
        // The tray's path is used until the entry is resolved, so that a failure to resolve it
        // still has a path to report.
        fs::path source = entry.url;
        auto resolving = onQueue(filesOperationQueue(), [entry] { return resolveTrayEntry(entry); });
        auto resolved = co_await resolving;
        if (!resolved) {
            if (failItem(entry, source, resolved.error())) continue;
            break;
        }
        source = resolved->url;
        // Asked again after waiting, because the request can arrive while the coroutine is
        // suspended.
        if (cancellation->isRequested()) break;

        fs::path target;
        if (kind == FilesOperationKind::rename) {
            // A rename stays in its folder: /a/b.txt with the new name c.txt becomes /a/c.txt.
            target = source.parent_path() / *newName;
        } else if (!destination) {
            if (failItem(entry, source, FilesBackendError::message("Choose a destination folder."))) continue;
            break;
        } else {
            auto validating = onQueue(filesOperationQueue(), [destination, source] {
                return validateDestination(*destination, source);
            });
            auto folder = co_await validating;
            if (!folder) {
                if (failItem(entry, source, folder.error())) continue;
                break;
            }
            target = *folder / resolved->name;
        }

        // Three cases in one value: empty for a copy, true for a move, false for a rename.
        const std::optional<bool> sameLocation = kind == FilesOperationKind::copy ? std::nullopt
                                                 : std::optional<bool>(kind == FilesOperationKind::move);
        auto choosing = self->chooseDestination(source, target, resolved->identity,
                                                kind == FilesOperationKind::rename, sameLocation, cancellation);
        auto choice = co_await choosing;
        // The answer has two layers. An error fails the item, an empty choice skips it, and a
        // filled one says where to write.
        if (!choice) {
            if (failItem(entry, source, choice.error())) continue;
            break;
        }
        if (!*choice) {
            std::optional<std::string> message;
            // Compares the spelling of the paths without touching the disk, so /a/./b.txt equals
            // /a/b.txt. Other skips carry no message.
            if (kind == FilesOperationKind::move && target.lexically_normal() == source.lexically_normal())
                message = "Already in " + source.parent_path().filename().string() + ".";
            self->updateOperation([](FilesOperationSnapshot& s) { ++s.skippedCount; });
            record({ entry.id, source, target, FilesItemOutcome::skipped, message });
            continue;
        }
        if (cancellation->isRequested()) break;
        self->updateOperation([&](FilesOperationSnapshot& s) {
            s.phase = FilesOperationPhase::transferring;
            s.detail = resolved->availability == FilesAvailability::cloudOnly
                           ? "Preparing cloud contents, then transferring and verifying."
                           : "Transferring and verifying file contents and metadata.";
        });
        const auto progress = self->publishProgress(std::make_shared<FilesProgressGate>(), operationID, cancellation,
                                                    itemToken, resolved->byteCount, count);
        // The queued work gets its own copies, so it doesn't depend on the loop's variables.
        const FilesTrayEntry item = *resolved;
        const DestinationChoice chosen = **choice;
        const fs::path dir = self->m_directory;
        auto transferring = onQueue(filesOperationQueue(), [item, chosen, kind, dir, cancellation, progress] {
            return runItemTransaction(item, chosen, kind, dir, *cancellation, progress);
        });
        auto result = co_await transferring;
        if (!result) {
            if (failItem(entry, source, result.error())) continue;
            break;
        }
        // Kept even when the source remains and the item counts as failed, so that what was done
        // can still be undone.
        if (result->undo) group.push_back(*result->undo);
        // After a copy the tray keeps pointing at the original. After a move or rename it follows
        // the file, unless the source is still there.
        if (kind != FilesOperationKind::copy && !result->sourceRemains) {
            auto relocating = store->relocateEntry(resolved->id, result->destination);
            const auto saved = co_await relocating;
            if (!saved)
                self->lastError = "The file operation completed, but its tray reference could not be saved. " +
                                  saved.error().localizedDescription();
        }
        // An item whose source remains is recorded as failed but keeps its destination, so the
        // details can show where the file went.
        record({ entry.id, source, result->destination,
                 result->sourceRemains ? FilesItemOutcome::failed : FilesItemOutcome::completed, result->message });
        if (result->sourceRemains) {
            failures.push_back(result->message.value_or(resolved->name + " couldn’t be completed."));
        } else {
            // Skipped items count as progress too: with four items, one skipped and one completed
            // give 2/4, or 0.5.
            self->updateOperation([&](FilesOperationSnapshot& s) {
                ++s.completedCount;
                s.fractionCompleted = double(s.completedCount + s.skippedCount) / count;
            });
        }
    }

    // One entry for the whole run, also after a cancellation, so the items are undone together. An
    // empty group is not stored.
    if (!group.empty()) self->m_undoStack.push_back(group);
    // A single failure is shown in its own words, several as a count. Either replaces an earlier
    // message about an unsaved tray reference; without failures that message stays.
    if (failures.size() == 1) self->lastError = failures[0];
    else if (failures.size() > 1)
        self->lastError = std::to_string(failures.size()) + " items couldn’t be " + verbFor(kind) +
                          ". Details lists each one.";
    const bool cancelled = cancellation->isRequested();
    const auto summary = self->lastError.get();
    // Cancellation outranks failure, so a run that had both ends as cancelled.
    self->updateOperation([&](FilesOperationSnapshot& s) {
        if (cancelled) {
            s.phase = FilesOperationPhase::cancelled;
            s.detail = "Cancelled. Completed items remain completed.";
        } else if (!failures.empty()) {
            s.phase = FilesOperationPhase::failed;
            s.detail = summary;
        } else {
            s.phase = FilesOperationPhase::completed;
            s.detail = "Finished. " + std::to_string(s.completedCount) + " completed; " +
                       std::to_string(s.skippedCount) + " skipped.";
            // Skipping doesn't move the fraction by itself, so a run that ends in skips would
            // otherwise stop short of 1.
            s.fractionCompleted = 1.0;
        }
    });
    // Comes after the final snapshot, so the outcome is already published when the worker is
    // closed.
    self->finishWorker(*store, ids);
    auto refreshing = self->refreshInterruptedOperations();
    co_await refreshing;
}

}
