/*
 * Copies or moves one item to a destination, optionally replacing what is there, and keeps a
 * recovery record of the phase it has reached. Within one volume a move renames the source aside
 * and then into place; a copy, or a move to another volume, builds a verified payload in a staging
 * folder beside the destination and renames that. A failure before the commit tries to put the
 * source and the replaced item back; after it, the destination is left alone. Steps throw through
 * must() and fail(), and runFileTransaction turns that into a Result.
 */
#include "Tarnwick/Files/FilesTransaction.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <future>
#include <system_error>

#include "Foundation/FileSystem.hpp"
#include "Platform/FileCoordination.hpp"
#include "Tarnwick/Files/FilesFailure.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using namespace filesdetail;

namespace {

// One observer for the whole process, empty until setFilesRecordWriteObserver fills it.
FilesRecordWriteObserver& observer() {
    static FilesRecordWriteObserver o;
    return o;
}

// True when the status lookup succeeds; a failed lookup of whatever kind reads as free.
bool isTaken(const fs::path& p) { return lstatItem(p).ok(); }

// Catches another item put at the same path: the path still resolves, but to a different identity
// than the one seen earlier.
void verifyIdentity(const fs::path& url, const FilesIdentity& identity) {
    if (!must(currentIdentity(url)).isSameItem(identity)) fail(FilesBackendError::changed(url));
}

// Identity alone would miss an edit in place, so this compares a digest taken now with an earlier
// one.
void verifyFingerprint(const fs::path& url, const std::string& fingerprint, const FilesCancellation& cancellation) {
    if (must(fingerprintItem(url, cancellation, true)) != fingerprint) fail(FilesBackendError::changed(url));
}

// One run of one transaction. It keeps references to the caller's arguments, so it must not
// outlive the call that made it. Its flags tell failureProcedure how far the run got and so what
// has to be put back.
class FileTransaction {
public:
    FileTransaction(const fs::path& source, const fs::path& destination, platform::FileCoordinator& coordinator,
                const FilesCancellation& cancellation, const FilesTrayEntry& entry,
                const std::optional<FilesIdentity>& replacing, FilesOperationKind kind, const fs::path& directory,
                const std::optional<std::string>& expectedFingerprint, const FilesProgress& progress)
        : source(source), destination(destination), coordinator(coordinator), cancellation(cancellation),
          entry(entry), replacing(replacing), kind(kind), directory(directory),
          expectedFingerprint(expectedFingerprint), progress(progress) {}

    FilesMutationResult run() {
        // Preflight: nothing is written until the source is proven.
        if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
        verifyIdentity(source, entry.identity);
        // Compares the paths as text after normalising, without reading the disk: /a/./b and /a/b
        // count as the same item.
        if (source.lexically_normal() == destination.lexically_normal())
            fail(FilesBackendError::message("Source and destination are the same item."));

        // One random id names the record, the staging places and the backup, so what one run
        // leaves can be matched up. Each name sits in the same folder as the item it stands in
        // for, which keeps the later renames inside one volume.
        const Uuid id = Uuid::random();
        const std::string suffix = id.uuidString();
        staging = destination.parent_path() / (filesStagingPrefix + suffix);
        payload = staging / "payload";
        sourceStaging = source.parent_path() / (filesSourceStagingPrefix + suffix);
        if (replacing) backup = destination.parent_path() / (filesBackupPrefix + suffix);

        record.id = id;
        record.createdAt = Date::now();
        record.kind = kind;
        record.sourceURL = source;
        record.destinationURL = destination;
        record.backupURL = backup;
        record.expectedSourceIdentity = entry.identity;
        record.expectedDestinationIdentity = replacing;
        // The record is written before the work starts. If that fails, the error leaves run()
        // directly, outside the try, as there is nothing to put back yet.
        must(writePhase("prepared"));

        try {
            return afterFirstRecord();
        } catch (...) {
            failureProcedure(errorFromException(std::current_exception()));
        }
    }

private:
    Status writePhase(const char* phase) {
        record.phase = phase;
        return writeObservedRecoveryRecord(record, directory);
    }
    // Throws if the record can't be written, so the step a phase announces doesn't run unrecorded.
    void write(const char* phase) { must(writePhase(phase)); }

    FilesMutationResult afterFirstRecord() {
        sourceFingerprint = must(fingerprintItem(source, cancellation, true));
        // A fingerprint from the caller ties the run to contents seen earlier; without one, the
        // digest just taken is the reference for the later checks.
        if (expectedFingerprint && *expectedFingerprint != sourceFingerprint) fail(FilesBackendError::changed(source));
        const auto sourceStatus = must(lstatItem(source));
        const auto parentStatus = must(lstatItem(destination.parent_path()));
        // A rename can't cross volumes. A move from device 1 to a folder on device 1 renames; the
        // same move to device 2, or a copy to either, takes the copying path.
        copyPath = kind == FilesOperationKind::copy || sourceStatus.device != parentStatus.device;

        fs::path commitItem;
        FilesIdentity commitIdentity;
        std::string commitFingerprint;
        if (copyPath) {
            // The record names the container before mkdir creates it, so a stop right after mkdir
            // still leaves a folder that the record can point to. Mode 0700 keeps the folder to
            // its owner.
            record.stagingContainerURL = staging;
            write("creatingStagingContainer");
            if (::mkdir(staging.c_str(), 0700) != 0) fail(Error::posix(errno));
            record.expectedStagingContainerIdentity = must(currentIdentity(staging));
            // Learned inside the staging container, so a stop leaves the probe only where the record names.
            const auto keeps = must(destinationCapabilities(staging));
            record.temporaryURL = payload;
            write("copying");
            FilesMetadataLeft left;
            must(copyItemTree(source, payload, cancellation, progress, keeps, &left));
            record.expectedTemporaryIdentity = must(currentIdentity(payload));
            record.metadataNotKept = metadataNotKeptLine(left, keeps);
            // Two walks side by side, each reading its item afresh and giving two digests: the source's in
            // full (unchanged since the first) and as the destination keeps it, and the payload's alike. The
            // content digests compare only what the destination keeps.
            const auto walking = [&](const fs::path& item, std::vector<FilesFingerprintKind> kinds) {
                // Both walks use the cancellation by reference. A future from std::async waits in
                // its destructor, so neither walk outlives this scope even if something throws.
                return std::async(std::launch::async, [&cancellation = cancellation, item, kinds] {
                    return fingerprintItemAs(item, cancellation, kinds);
                });
            };
            const FilesFingerprintKind full { true, {} }, kept { false, keeps };
            auto sourceWalk = walking(source, { full, kept }), payloadWalk = walking(payload, { full, kept });
            const auto sourcePrints = sourceWalk.get(), payloadPrints = payloadWalk.get();
            const auto& sourceNow = must(sourcePrints);
            const auto& payloadNow = must(payloadPrints);
            // Index 0 is the full digest, index 1 the one limited to what the destination keeps.
            // With source digests A and K and payload digests B and K, the copy passes although A
            // and B differ, because K matches and A is still the first source digest.
            if (sourceNow[0] != sourceFingerprint || sourceNow[1] != payloadNow[1])
                fail(FilesBackendError::message("The copied contents could not be verified. The original was retained."));
            commitItem = payload;
            commitIdentity = *record.expectedTemporaryIdentity;
            // The payload's own full digest, not the source's: later checks read the destination
            // in full, and metadata that wasn't kept would make the source's digest fail there.
            commitFingerprint = payloadNow[0];
            // The payload reaches the disk before it takes the destination's name.
            must(flushFileSystem(payload));
        } else {
            // No data is copied here. The source itself, parked under a staging name in its own
            // folder, becomes the item to commit.
            commitItem = sourceStaging;
            commitIdentity = entry.identity;
            commitFingerprint = sourceFingerprint;
        }

        // Copying and hashing can take long, so the cancellation and the source's identity are
        // checked again before an existing item is moved.
        if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
        verifyIdentity(source, entry.identity);
        if (!copyPath) {
            record.sourceStagingURL = sourceStaging;
            write("stagingSource");
            verifyIdentity(source, entry.identity);
            must(renameExclusiveDurably(source, sourceStaging));
            sourceStaged = true;
            verifyIdentity(sourceStaging, entry.identity);
            // Repeated after the rename, to catch a change made between the first digest and the
            // moment the item left its old name.
            verifyFingerprint(sourceStaging, sourceFingerprint, cancellation);
        }

        if (replacing) {
            // Parking the folder that holds the source would leave the original only inside a backup.
            if (isItemOrAncestor(destination, source) || isItemOrAncestor(destination, sourceStaging))
                fail(FilesBackendError::message(filesReplaceHoldsSourceMessage));
            verifyIdentity(destination, *replacing);
            // Taken before the item is parked, so that it can prove the backup just below and go
            // into the undo step as the backup's fingerprint.
            destinationFingerprint = must(fingerprintItem(destination, cancellation, true));
            write("backingUpDestination");
            verifyIdentity(destination, *replacing);
            must(renameExclusiveDurably(destination, *backup));
            // From here until the commit, a failure makes failureProcedure rename the backup back
            // to the destination.
            backupMade = true;
            verifyIdentity(*backup, *replacing);
            verifyFingerprint(*backup, destinationFingerprint, cancellation);
            record.expectedBackupIdentity = replacing;
        } else if (isTaken(destination)) {
            fail(FilesBackendError::message("A destination appeared during the operation. Try again to review the conflict."));
        }

        write("committing");
        verifyIdentity(commitItem, commitIdentity);
        verifyFingerprint(commitItem, commitFingerprint, cancellation);
        // The phase is written a second time because the record now also holds the identity and
        // fingerprint of the item about to take the destination's name. With them, whatever is
        // found at the destination after a stop can be compared with what was meant to go there.
        record.committedIdentity = commitIdentity;
        record.committedFingerprint = commitFingerprint;
        write("committing");
        must(renameExclusive(commitItem, destination));
        // Set straight after the rename and before the folders are synced. If the sync fails, the
        // destination already holds the item, and failureProcedure must not rename the backup over
        // to it or the source back.
        committed = true;
        must(syncParentFolders(commitItem, destination));
        // The payload has left the staging container, or there never was one, so the record stops
        // naming it.
        record.temporaryURL.reset();
        write(kind != FilesOperationKind::copy && copyPath ? "destinationCommittedSourceRemains" : "committed");
        // Checks of the committed destination use a token that is never requested, so a late
        // cancellation can't turn a finished commit into a failure.
        const FilesCancellation never;
        verifyIdentity(destination, commitIdentity);
        verifyFingerprint(destination, commitFingerprint, never);

        std::optional<std::string> removalText;
        bool sourceRemains = false, sourceIntact = true;
        if (!copyPath) {
            coordinator.itemDidMove(source, destination);
        } else if (kind != FilesOperationKind::copy) {
            // For a plain copy neither branch runs and sourceRemains stays false: the flag speaks
            // only of a source that should have gone and didn't.
            removeMovedSource(removalText, sourceRemains, sourceIntact);
        }

        verifyIdentity(destination, commitIdentity);
        verifyFingerprint(destination, commitFingerprint, never);

        FilesMutationResult result;
        result.destination = destination;
        result.sourceRemains = sourceRemains;
        result.message = removalText;
        if (record.metadataNotKept)
            result.message = removalText ? *removalText + " " + *record.metadataNotKept : *record.metadataNotKept;
        // Undo is offered when the source is gone or still whole. A source that remains but fails
        // its check gets none, since the destination may then be the only complete copy.
        if (!sourceRemains || sourceIntact) {
            FilesUndoStep step;
            step.recoveryID = record.id;
            step.entryID = entry.id;
            // A move whose source stayed has in effect made a copy, so its undo step is recorded
            // as one.
            step.kind = sourceRemains ? FilesOperationKind::copy : kind;
            step.originalURL = source;
            step.outputURL = destination;
            step.outputIdentity = commitIdentity;
            step.outputFingerprint = commitFingerprint;
            if (backupMade) {
                step.backupURL = backup;
                step.backupIdentity = replacing;
                step.backupFingerprint = destinationFingerprint;
            }
            result.undo = step;
        }
        record.message = removalText;
        if (!removalText && backupMade) record.message = "Replacement backup retained for Undo at " + backup->string() + ".";
        write(!sourceRemains ? "completed" : sourceIntact ? "sourceRemains" : "sourceNeedsRecovery");
        // The empty container goes while the record still names it: a stop in between leaves nothing unnamed.
        removeStagingContainer(record.expectedStagingContainerIdentity, staging);
        // The record is deleted only when neither a backup nor a remaining source depends on it.
        // An error from the removal is ignored, as the operation itself has succeeded.
        if (!backupMade && !sourceRemains) {
            std::error_code ec;
            fs::remove(recoveryRecordPath(record.id, directory), ec);
        }
        return result;
    }

    // A move across volumes: the source goes only after the committed copy is proven and on disk.
    void removeMovedSource(std::optional<std::string>& text, bool& remains, bool& intact) {
        bool renamed = false;
        try {
            // What is thrown in this block becomes text in the handler below. A cancellation here
            // therefore ends with a complete copy and a remaining source, not with a failed
            // transaction.
            if (cancellation.isRequested()) fail(FilesBackendError::cancelled());
            verifyIdentity(source, entry.identity);
            verifyFingerprint(source, sourceFingerprint, cancellation);
            // The destination's folder is synced before the source is touched, so the new name is
            // on disk before the other copy goes.
            must(files::syncPath(destination.parent_path()));
            record.sourceStagingURL = sourceStaging;
            write("stagingVerifiedSource");
            verifyIdentity(source, entry.identity);
            must(renameExclusive(source, sourceStaging));
            renamed = true;
            must(syncParentFolders(source, sourceStaging));
            verifyIdentity(sourceStaging, entry.identity);
            verifyFingerprint(sourceStaging, sourceFingerprint, cancellation);
            write("removingVerifiedSource");
            const FilesCancellation never;
            // A last look at both copies before the removal, which can't be taken back: the
            // destination must still be the committed item, and the parked source the original
            // one.
            verifyIdentity(destination, *record.committedIdentity);
            verifyFingerprint(destination, *record.committedFingerprint, never);
            verifyIdentity(sourceStaging, entry.identity);
            // Nothing is removed unless all of it can be: a read-only folder or a mount point inside keeps the
            // whole source.
            must(checkRemovableTree(sourceStaging));
            must(removeTree(sourceStaging));
            (void)syncParentFolders(sourceStaging, sourceStaging);
            coordinator.itemDidMove(source, destination);
        } catch (...) {
            const Error error = errorFromException(std::current_exception());
            if (renamed && !isTaken(source)) (void)renameExclusiveDurably(sourceStaging, source);
            const FilesCancellation never;
            // Judged from the disk, not from how far the block got. Intact needs the original
            // identity and the original digest at the original path, and a lookup that fails
            // counts as not intact.
            const auto now = currentIdentity(source);
            const auto print = fingerprintItem(source, never, true);
            intact = now && now->isSameItem(entry.identity) && print && *print == sourceFingerprint;
            remains = true;
            text = (intact ? "Copied; source remains. "
                           : "The destination is complete, but the original needs recovery. Undo is unavailable to "
                             "protect the complete copy. ") +
                   error.localizedDescription();
        }
    }

    // Puts back what was parked, records the failure and throws. Each item returns only if its old
    // name is free, so something that appeared there meanwhile isn't overwritten. After the commit
    // nothing is moved.
    [[noreturn]] void failureProcedure(const Error& e) {
        if (!committed) {
            if (backupMade && !isTaken(destination)) (void)renameExclusiveDurably(*backup, destination);
            if (sourceStaged && !isTaken(source)) (void)renameExclusiveDurably(sourceStaging, source);
        }
        const std::string text = e.localizedDescription() + " Source: " + source.string() +
                                 ". Destination: " + destination.string() + ".";
        record.message = text;
        // Neither a failed status nor an exception from this write is passed on, so that the
        // caller still gets the error that ended the run.
        try {
            (void)writePhase(committed ? "committedNeedsReview" : "failed");
        } catch (...) {
        }
        removeStagingContainer(record.expectedStagingContainerIdentity, staging);
        fail(FilesBackendError::message(text));
    }

    const fs::path& source;
    const fs::path& destination;
    platform::FileCoordinator& coordinator;
    const FilesCancellation& cancellation;
    const FilesTrayEntry& entry;
    const std::optional<FilesIdentity>& replacing;
    FilesOperationKind kind;
    const fs::path& directory;
    const std::optional<std::string>& expectedFingerprint;
    const FilesProgress& progress;

    FilesRecoveryRecord record;
    fs::path staging, payload, sourceStaging;
    std::optional<fs::path> backup;
    std::string sourceFingerprint, destinationFingerprint;
    bool copyPath { false };
    bool sourceStaged { false };
    bool backupMade { false };
    // Divides the two kinds of failure: false means roll back, true means leave the files and mark
    // the record for a look.
    bool committed { false };
};

}

void setFilesRecordWriteObserver(FilesRecordWriteObserver o) { observer() = std::move(o); }

Status writeObservedRecoveryRecord(const FilesRecoveryRecord& record, const fs::path& directory) {
    auto s = writeRecoveryRecord(record, directory);
    // The observer sees only records that were written successfully, after the write; a failed
    // write returns its status without a call.
    if (s && observer()) observer()(record);
    return s;
}

Result<FilesMutationResult> runFileTransaction(const fs::path& source, const fs::path& destination,
                                               platform::FileCoordinator& coordinator,
                                               const FilesCancellation& cancellation, const FilesTrayEntry& entry,
                                               const std::optional<FilesIdentity>& replacing, FilesOperationKind kind,
                                               const fs::path& directory,
                                               const std::optional<std::string>& expectedFingerprint,
                                               const FilesProgress& progress) {
    return catching([&] {
        return FileTransaction(source, destination, coordinator, cancellation, entry, replacing, kind, directory,
                           expectedFingerprint, progress)
            .run();
    });
}

}
