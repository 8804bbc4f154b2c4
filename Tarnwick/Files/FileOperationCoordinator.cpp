/*
 * Accepts or refuses file operations one at a time, publishes their state, settles destination
 * conflicts and reports progress, while disk work runs on separate queues. startTransfer reserves
 * the tray entries and sets m_busy, and finishWorker reverses both. The cancellation token is
 * shared with the worker, so cancel merely asks and the worker stops when it notices. On a
 * conflict chooseDestination suspends until decideConflict resumes it, directly or through cancel.
 * Interrupted operations are read again from the recovery records after creation and after later
 * changes to them.
 */
#include "Tarnwick/Files/FileOperationCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <cctype>

#include "Foundation/Paths.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/SecurityScopedAccess.hpp"
#include "Tarnwick/Files/FileOperationQueues.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesTransaction.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Once the weak reference is locked, the coordinator stays alive until both waits are over.
// Leftover temporary files are cleared before the records are listed.
Task<> launchScan(std::weak_ptr<FileOperationCoordinator> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    const fs::path dir = self->directory();
    // On the queue that writes records: a half-written record's temporary file is never taken for a stale one.
    auto cleaning = onQueue(filesOperationQueue(), [dir] { return removeTemporaryRecordFiles(dir); });
    (void)co_await cleaning;
    auto refreshing = self->refreshInterruptedOperations();
    co_await refreshing;
}


// The conflict wait: the dispatch stores the resume handle, decideConflict calls it with the decision in place.
using DecisionRead = std::function<FilesConflictDecision()>;
detail::WorkAwaiter<DecisionRead> waitForDecision(std::function<void(std::function<void()>)> store, DecisionRead read) {
    return detail::WorkAwaiter<DecisionRead>(std::move(store), std::move(read));
}

}

// Lets through at most one update per tenth of a second. After one at 5.00, a call at 5.06 is
// refused and leaves m_last alone, so one at 5.12 passes. The lock makes the test and the update
// one step for callers on different threads, and a steady clock isn't upset by changes to the
// system time.
bool FilesProgressGate::shouldPublish() {
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::lock_guard lock(m_lock);
    if (now - m_last < 0.1) return false;
    m_last = now;
    return true;
}

FileOperationCoordinator::FileOperationCoordinator(fs::path directory) : m_directory(std::move(directory)) {}

// The scan starts here and not in the constructor, because shared_from_this, which the scan relies
// on, doesn't work until a shared_ptr owns the object.
std::shared_ptr<FileOperationCoordinator> FileOperationCoordinator::create(fs::path directory) {
    auto coordinator = std::make_shared<FileOperationCoordinator>(std::move(directory));
    launchScan(coordinator);
    return coordinator;
}

namespace {
// Null until shared() has run, so sharedIfMade can look without creating the coordinator and
// starting its scan. It doesn't own the object; the static in shared() does.
FileOperationCoordinator* madeShared = nullptr;
}

FileOperationCoordinator& FileOperationCoordinator::shared() {
    static const auto coordinator = create(Paths::applicationSupport() / "Tarnwick" / "Files");
    madeShared = coordinator.get();
    return *coordinator;
}

FileOperationCoordinator* FileOperationCoordinator::sharedIfMade() { return madeShared; }

// Does nothing without a current snapshot, which is why change can take a plain reference.
void FileOperationCoordinator::updateOperation(const std::function<void(FilesOperationSnapshot&)>& change) {
    if (!operation.get()) return;
    operation.modify([&](std::optional<FilesOperationSnapshot>& snapshot) { change(*snapshot); });
}

// True means the worker was started. The refusals come before any change of state other than
// lastError, so a refused request needs no cleanup.
bool FileOperationCoordinator::startTransfer(FilesOperationKind kind, const std::vector<Uuid>& ids,
                                             std::optional<fs::path> destination, std::optional<std::string> newName,
                                             std::shared_ptr<FilesTrayStore> store) {
    auto refuse = [&](const char* text) {
        lastError = std::optional<std::string>(text);
        return false;
    };
    if (store->isShowingFolder()) return refuse("Choose Pinned to organize or rename files.");
    if (m_busy) return refuse("A file operation is already active. Wait for it to finish or cancel it.");
    std::vector<FilesTrayEntry> collected;
    std::set<Uuid> distinct(ids.begin(), ids.end()), collectedIDs;
    for (const auto& id : ids) {
        if (collectedIDs.count(id)) continue;
        const auto& list = store->entries.get();
        const auto it = std::find_if(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
        if (it == list.end()) continue;
        collected.push_back(*it);
        collectedIDs.insert(id);
    }
    // distinct counts what was asked for, collected what the tray holds. For A, A, B both reach 2
    // and the request goes on; if B has left the tray, 2 against 1 refuses the whole request
    // rather than transferring part of it.
    if (collected.empty() || distinct.size() != collected.size())
        return refuse("Select available references from the Files tray.");
    for (const auto& container : collected) {
        if (container.kind != FilesEntryKind::folder && container.kind != FilesEntryKind::package) continue;
        // The closing slash limits the match to real contents: /a/doc holds /a/doc/x but not
        // /a/doc2/x. With both selected, moving the folder would carry the file away from the path
        // its own entry names.
        const std::string prefix = container.url.string() + "/";
        for (const auto& other : collected)
            if (other.id != container.id && other.url.string().starts_with(prefix))
                return refuse("Select the folder or its contained files, rather than both in one operation.");
    }
    for (const auto& id : collectedIDs)
        if (store->operationIDs.count(id)) return refuse("A selected file is already in use by another operation.");

    store->operationIDs.insert(collectedIDs.begin(), collectedIDs.end());
    m_cancellation = std::make_shared<FilesCancellation>();
    lastError = std::nullopt;
    conflict = std::nullopt;
    FilesOperationSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.kind = kind;
    snapshot.totalCount = int(collected.size());
    snapshot.destinationURL = destination;
    operation = snapshot;
    m_busy = true;
    m_worker = runTransfer(weak_from_this(), std::move(collected), kind, std::move(destination), std::move(newName),
                           std::move(store), snapshot.id, m_cancellation, std::move(collectedIDs));
    return true;
}

// An unchanged name counts as success without starting a worker. While a folder is shown that
// shortcut is passed over and startTransfer refuses the request.
bool FileOperationCoordinator::rename(const Uuid& id, const std::string& newName, std::shared_ptr<FilesTrayStore> store) {
    if (const auto valid = validateFileName(newName); !valid) {
        lastError = valid.error().localizedDescription();
        return false;
    }
    if (!store->isShowingFolder()) {
        const auto& list = store->entries.get();
        const auto it = std::find_if(list.begin(), list.end(), [&](const FilesTrayEntry& e) { return e.id == id; });
        if (it != list.end() && it->name == newName) {
            lastError = std::nullopt;
            return true;
        }
    }
    return startTransfer(FilesOperationKind::rename, { id }, std::nullopt, newName, std::move(store));
}

// Returns at once; m_busy stays set until the worker reaches finishWorker.
void FileOperationCoordinator::cancel() {
    if (!m_busy) return;
    if (m_cancellation) m_cancellation->request();
    updateOperation([](FilesOperationSnapshot& s) {
        s.phase = FilesOperationPhase::cancelling;
        s.detail = "Cancelling… waiting for the file operation to acknowledge.";
    });
    // A worker suspended on a conflict isn't looking at the token, so it has to be woken with an
    // answer.
    if (const auto pending = conflict.get()) decideConflict(FilesConflictDecision::cancel, pending->id);
}

// An answer whose ID doesn't match the pending conflict is ignored, such as a second click that
// arrives once the next question is showing.
void FileOperationCoordinator::decideConflict(FilesConflictDecision decision, const Uuid& conflictID) {
    const auto pending = conflict.get();
    if (!pending || pending->id != conflictID || !m_decisionContinuation) return;
    // The conflict stays pending after this refusal, so another choice can still be made.
    if (decision == FilesConflictDecision::replace && !pending->replaceAllowed) {
        lastError = pending->replaceUnavailableReason;
        return;
    }
    // Taken out and cleared before resume is called: the coroutine may run on at once and store a
    // handle for its next conflict, which a later clear would wipe out.
    auto resume = std::move(m_decisionContinuation);
    m_decisionContinuation = nullptr;
    conflict = std::nullopt;
    if (decision == FilesConflictDecision::cancel) {
        if (m_cancellation) m_cancellation->request();
        updateOperation([](FilesOperationSnapshot& s) { s.phase = FilesOperationPhase::cancelling; });
    }
    // Set before resume, because the reader in chooseDestination dereferences it on waking.
    m_decision = decision;
    resume();
}

void FileOperationCoordinator::dismissOperation() {
    const auto& current = operation.get();
    // A finished phase alone is not enough, since runUndo sets it shortly before finishWorker
    // clears m_busy.
    if (current && isFinished(current->phase) && !m_busy) operation = std::nullopt;
}

Task<> FileOperationCoordinator::refreshInterruptedOperations() {
    auto self = shared_from_this();
    // When scans overlap, the one started last publishes. If scan 4 returns after scan 5 began, 4
    // no longer equals m_recoveryGeneration and its older list is dropped.
    const int generation = ++self->m_recoveryGeneration;
    const fs::path dir = self->m_directory;
    auto scanning = onQueue(filesScanQueue(), [dir] { return scanRecoveryRecords(dir); });
    auto records = co_await scanning;
    if (self->m_recoveryGeneration == generation) self->interruptedOperations = std::move(records);
}

// Does nothing while an operation is active. The list is read again even after a failed dismissal,
// so it follows what is on disk.
Task<> FileOperationCoordinator::dismissRecord(FilesRecoveryRecord record) {
    auto self = shared_from_this();
    if (self->m_busy) co_return;
    const fs::path dir = self->m_directory;
    auto dismissing = onQueue(filesScanQueue(), [record = std::move(record), dir] { return dismissRecoveryRecord(record, dir); });
    const auto done = co_await dismissing;
    if (!done) self->lastError = done.error().localizedDescription();
    auto reading = self->refreshInterruptedOperations();
    co_await reading;
}

// Schedules one sweep in the coordinator's lifetime. The cutoff is fixed at the time of this call,
// not when the sweep runs.
void FileOperationCoordinator::scheduleRetentionSweep() {
    if (m_retentionSweepScheduled) return;
    m_retentionSweepScheduled = true;
    const Date cutoff = Date::now().addingTimeInterval(-filesRetentionInterval);
    auto weak = weak_from_this();
    m_retentionSweep = tarnwick::scheduleRetentionSweep(MainQueue::shared(), filesRetentionQueue(), m_directory, cutoff,
        [weak](const FilesSweepSummary& summary) {
            // A sweep that changed nothing needs no new scan. Otherwise the refresh hops to the
            // main queue, and the weak reference keeps the sweep from prolonging the coordinator's
            // life.
            if (summary.moved == 0 && summary.released == 0) return;
            MainQueue::shared().async([weak] {
                if (auto self = weak.lock()) self->refreshInterruptedOperations();
            });
        });
}

// Releases the reservations and returns to idle. The undo stack has to be final before this call,
// because canUndo is read from it.
void FileOperationCoordinator::finishWorker(FilesTrayStore& store, const std::set<Uuid>& ids) {
    for (const auto& id : ids) store.operationIDs.erase(id);
    m_busy = false;
    m_cancellation.reset();
    m_decisionContinuation = nullptr;
    conflict = std::nullopt;
    canUndo = !m_undoStack.empty();
}

// Has three outcomes: an error, an empty optional for skip, or a destination, which carries an
// identity when an existing item is to be replaced.
Task<Result<std::optional<FileOperationCoordinator::DestinationChoice>>> FileOperationCoordinator::chooseDestination(
    fs::path source, fs::path requested, FilesIdentity sourceIdentity, bool allowsCaseOnlyRename,
    std::optional<bool> sameLocation, std::shared_ptr<FilesCancellation> token) {
    using Answer = Result<std::optional<DestinationChoice>>;
    auto self = shared_from_this();
    auto probing = onQueue(filesOperationQueue(), [requested] { return currentIdentity(requested); });
    auto probe = co_await probing;
    // No identity at the requested path is taken as a free name, so nobody is asked.
    if (!probe) co_return Answer(DestinationChoice { requested, std::nullopt });

    const bool sameItem = probe->isSameItem(sourceIdentity);
    const std::string sourceName = source.filename().string(), requestedName = requested.filename().string();
    // On a volume that ignores case, renaming Notes.txt to notes.txt finds the source itself at
    // the requested path, which is no conflict.
    if (sameItem && allowsCaseOnlyRename && source.parent_path() == requested.parent_path() &&
        isCaseOnlyChange(sourceName, requestedName))
        co_return Answer(DestinationChoice { requested, std::nullopt });
    bool original = false;
    // Source and destination are one path here, and sameLocation picks the outcome: false is an
    // error, true a skip. An unset optional equals neither, so it goes on to the question, with
    // Keep Both offering a second copy beside the original.
    if (sameItem && source.lexically_normal() == requested.lexically_normal()) {
        if (sameLocation == false)
            co_return Answer(FilesBackendError::message("Source and destination are the same item. Choose another folder or name."));
        if (sameLocation == true) co_return Answer(std::optional<DestinationChoice>());
        original = true;
    }

    struct Details {
        std::optional<std::int64_t> sourceBytes, destinationBytes;
        bool replaceAllowed { false };
        bool holdsSource { false };
        std::optional<std::string> keepBothName;
    };
    auto describing = onQueue(filesOperationQueue(), [source, requested, sameItem, original] {
        Details d;
        if (auto st = lstatItem(source)) d.sourceBytes = st->size;
        if (auto st = lstatItem(requested)) d.destinationBytes = st->size;
        // Moving /a/x/x into /a asks for /a/x, the folder that holds the source. Replacing that
        // would take the source away with it, so replacement is ruled out before
        // canReplaceDestination is consulted.
        d.holdsSource = !sameItem && isItemOrAncestor(requested, source);
        d.replaceAllowed = !sameItem && !d.holdsSource && canReplaceDestination(requested);
        if (original) d.keepBothName = keepBothURL(requested).filename().string();
        return d;
    });
    auto details = co_await describing;
    FilesConflict pending;
    pending.id = Uuid::random();
    pending.sourceURL = source;
    pending.destinationURL = requested;
    pending.sourceByteCount = details.sourceBytes;
    pending.destinationByteCount = details.destinationBytes;
    pending.replaceAllowed = details.replaceAllowed;
    if (!details.replaceAllowed)
        pending.replaceUnavailableReason =
            details.holdsSource ? std::string(filesReplaceHoldsSourceMessage)
            : details.keepBothName ? "This is the original. Keep Both adds a copy named “" + *details.keepBothName + "” beside it."
                                 : std::string("This destination cannot be replaced with a recoverable backup.");
    self->updateOperation([](FilesOperationSnapshot& s) {
        s.phase = FilesOperationPhase::waitingForConflict;
        s.detail = "Waiting for a destination conflict decision.";
    });

    auto deciding = waitForDecision(
        [self, pending, token](std::function<void()> resume) {
            // The handle is stored before the conflict is published, since decideConflict ignores
            // an answer without one. The token is checked last because a cancel made before this
            // point found no conflict to answer, and the coroutine would otherwise keep waiting.
            self->m_decisionContinuation = std::move(resume);
            self->conflict = pending;
            if (token->isRequested()) self->decideConflict(FilesConflictDecision::cancel, pending.id);
        },
        [self] { return *self->m_decision; });
    const auto decision = co_await deciding;

    self->conflict = std::nullopt;
    if (token->isRequested()) co_return Answer(FilesBackendError::cancelled());
    switch (decision) {
    case FilesConflictDecision::keepBoth: {
        // Worked out after the answer, because a name that was free when the question appeared may
        // have been taken during the wait.
        auto naming = onQueue(filesOperationQueue(), [requested] { return keepBothURL(requested); });
        auto free = co_await naming;
        co_return Answer(DestinationChoice { free, std::nullopt });
    }
    case FilesConflictDecision::replace:
        if (!pending.replaceAllowed) co_return Answer(FilesBackendError::message(*pending.replaceUnavailableReason));
        // Passes on the identity probed before the question, so the answer applies to the item the
        // user was asked about and not to a newcomer at the same path.
        co_return Answer(DestinationChoice { requested, *probe });
    case FilesConflictDecision::skip:
        co_return Answer(std::optional<DestinationChoice>());
    case FilesConflictDecision::cancel:
        token->request();
        co_return Answer(FilesBackendError::cancelled());
    }
    co_return Answer(FilesBackendError::cancelled());
}

Result<FilesMutationResult> FileOperationCoordinator::runItemTransaction(const FilesTrayEntry& entry,
                                                                         const DestinationChoice& choice,
                                                                         FilesOperationKind kind,
                                                                         const fs::path& directory,
                                                                         const FilesCancellation& cancellation,
                                                                         const FilesProgress& progress) {
    auto& access = *FilesPlatform::current().access;
    const bool sourceAccess = access.startAccessing(entry.url);
    const bool folderAccess = access.startAccessing(choice.url.parent_path());
    auto result = coordinateFileAccess<FilesMutationResult>(
        entry.url, choice.url, kind == FilesOperationKind::copy,
        [&](const fs::path& source, const fs::path& destination, platform::FileCoordinator& coordinator) {
            return runFileTransaction(source, destination, coordinator, cancellation, entry, choice.replacing, kind,
                                      directory, std::nullopt, progress);
        }, &cancellation);
    // The result is held and not unwrapped, so a failed transaction also comes through here and
    // gives back the access that was started.
    if (sourceAccess) access.stopAccessing(entry.url);
    if (folderAccess) access.stopAccessing(choice.url.parent_path());
    return result;
}

FilesProgress FileOperationCoordinator::publishProgress(std::shared_ptr<FilesProgressGate> gate, Uuid operationID,
                                                        std::shared_ptr<FilesCancellation> cancellation,
                                                        int itemToken, std::optional<std::int64_t> byteCount,
                                                        int entryCount) {
    auto weak = weak_from_this();
    return [gate, weak, operationID, cancellation, itemToken, byteCount, entryCount](std::int64_t bytes) {
        // Throttled before queuing, so a fast stream of callbacks doesn't flood the main queue.
        if (!gate->shouldPublish()) return;
        MainQueue::shared().async([=] {
            auto self = weak.lock();
            if (!self) return;
            const auto& current = self->operation.get();
            // The update may arrive late. A different operation, a newer item, a cancel or another
            // phase makes it stale, and an unknown or zero size gives nothing to divide by.
            if (!current || current->id != operationID || cancellation->isRequested() ||
                current->phase != FilesOperationPhase::transferring || self->m_itemGeneration != itemToken ||
                !byteCount || *byteCount <= 0)
                return;
            self->updateOperation([&](FilesOperationSnapshot& s) {
                // The cap keeps a fully written item from counting as done before completedCount
                // rises. With four entries, one completed, one skipped and 50 of 100 bytes, the
                // result is (1 + 1 + 0.5) / 4 = 0.625; at 100 bytes it is 2.95 / 4 = 0.7375.
                const double share = std::min(double(bytes) / double(*byteCount), 0.95);
                s.fractionCompleted = (s.completedCount + s.skippedCount + share) / entryCount;
            });
        });
    };
}

}
