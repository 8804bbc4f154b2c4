/*
 * Declares the vocabulary of a Files operation: its kinds, phases, outcomes and conflict
 * decisions, and the plain value types that carry its journal, undo data, conflicts and progress.
 * Operations are described from the outside by FilesOperationSnapshot, which gathers one
 * FilesOperationItemResult per reported item, while FilesMutationResult hands back a single change
 * together with the FilesUndoStep that can reverse it. The JSON functions at the end cover the
 * recovery record and the undo step. Failures are ordinary Error values, recognised by domain and
 * code through FilesBackendError::is().
 */
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

// Kinds are written to JSON as words, not numbers, so the enumerators can be reordered without
// changing stored records. A new one needs a row in its text table, and a changed word makes
// records holding the old one unreadable.
enum class FilesOperationKind { copy, move, rename, undo };
std::string_view toRaw(FilesOperationKind kind);
std::optional<FilesOperationKind> filesOperationKindFromRaw(std::string_view text);

enum class FilesOperationPhase { preparing, transferring, waitingForConflict, cancelling, completed, cancelled, failed };
std::string_view toRaw(FilesOperationPhase phase);
std::optional<FilesOperationPhase> filesOperationPhaseFromRaw(std::string_view text);
// A cancelling operation is not finished yet: it still has to acknowledge.
bool isFinished(FilesOperationPhase phase);

enum class FilesItemOutcome { completed, skipped, failed };
std::string_view toRaw(FilesItemOutcome outcome);
std::optional<FilesItemOutcome> filesItemOutcomeFromRaw(std::string_view text);

enum class FilesConflictDecision { keepBoth, replace, skip, cancel };
std::string_view toRaw(FilesConflictDecision decision);
std::optional<FilesConflictDecision> filesConflictDecisionFromRaw(std::string_view text);

// The journal of one transaction, rewritten before every step; written as "recovery/<ID>.json".
struct FilesRecoveryRecord {
    Uuid id;
    Date createdAt;
    FilesOperationKind kind { FilesOperationKind::copy };
    // A string rather than a FilesOperationPhase, so the journal can name steps that the enum does
    // not have.
    std::string phase;
    std::optional<std::filesystem::path> sourceURL;
    std::optional<std::filesystem::path> destinationURL;
    std::optional<std::filesystem::path> temporaryURL;
    std::optional<std::filesystem::path> backupURL;
    std::optional<std::string> message;
    std::optional<std::filesystem::path> sourceStagingURL;
    // The expected identities sit beside the URLs because a path alone cannot show that the item
    // found there is still the one the record was written about.
    std::optional<FilesIdentity> expectedSourceIdentity;
    std::optional<FilesIdentity> expectedDestinationIdentity;
    std::optional<FilesIdentity> expectedTemporaryIdentity;
    std::optional<FilesIdentity> expectedBackupIdentity;
    std::optional<std::filesystem::path> stagingContainerURL;
    std::optional<FilesIdentity> expectedStagingContainerIdentity;
    std::optional<FilesIdentity> committedIdentity;
    std::optional<std::string> committedFingerprint;
    // What a copy left behind of the source's metadata because the destination does not keep it.
    std::optional<std::string> metadataNotKept;

    // Being defaulted, the comparison takes in a new field by itself; to_json and fromJson do not
    // and must be extended by hand.
    bool operator==(const FilesRecoveryRecord&) const = default;
};

// What reverses one finished transaction; held in memory by the coordinator.
struct FilesUndoStep {
    std::optional<Uuid> recoveryID;
    Uuid entryID;
    FilesOperationKind kind { FilesOperationKind::copy };
    std::filesystem::path originalURL;
    std::filesystem::path outputURL;
    FilesIdentity outputIdentity;
    // Required along with the identity, while the backup fields below are optional, because a step
    // can exist without a backup.
    std::string outputFingerprint;
    std::optional<std::filesystem::path> backupURL;
    std::optional<FilesIdentity> backupIdentity;
    std::optional<std::string> backupFingerprint;

    bool operator==(const FilesUndoStep&) const = default;
};

struct FilesConflict {
    Uuid id;
    std::filesystem::path sourceURL;
    std::filesystem::path destinationURL;
    // An empty count is different from 0, which is the size of an empty file.
    std::optional<std::int64_t> sourceByteCount;
    std::optional<std::int64_t> destinationByteCount;
    // Starts out false, so replacing has to be allowed on purpose when a conflict is built.
    bool replaceAllowed { false };
    std::optional<std::string> replaceUnavailableReason;

    bool operator==(const FilesConflict&) const = default;
};

struct FilesOperationItemResult {
    Uuid id;
    std::filesystem::path sourceURL;
    std::optional<std::filesystem::path> destinationURL;
    // Starts as completed, so a skipped or failed item must set its outcome explicitly.
    FilesItemOutcome outcome { FilesItemOutcome::completed };
    std::optional<std::string> message;

    bool operator==(const FilesOperationItemResult&) const = default;
};

struct FilesOperationSnapshot {
    Uuid id;
    FilesOperationKind kind { FilesOperationKind::copy };
    FilesOperationPhase phase { FilesOperationPhase::preparing };
    int totalCount { 0 };
    int completedCount { 0 };
    int skippedCount { 0 };
    std::optional<std::string> currentName;
    std::optional<std::filesystem::path> destinationURL;
    // Empty and 0.0 are different states, also to operator==, so a reader has to check for a value
    // before using it as a fraction.
    std::optional<double> fractionCompleted;
    std::optional<std::string> detail;
    std::vector<FilesOperationItemResult> results;

    bool operator==(const FilesOperationSnapshot&) const = default;
};

struct FilesMutationResult {
    std::filesystem::path destination;
    // Empty when the change comes with nothing to undo it by.
    std::optional<FilesUndoStep> undo;
    bool sourceRemains { false };
    std::optional<std::string> message;
};

// The error of every Files component; it travels as an Error in its own domain, with its sentence.
struct FilesBackendError {
    // The position is the error code: message is 0, changed 1, missing 2 and cancelled 3.
    // Reordering the cases changes the codes that is() looks for.
    enum class Case { message, changed, missing, cancelled };
    static constexpr const char* domain = "FilesBackendError";

    static Error message(std::string text);
    static Error changed(const std::filesystem::path& url);
    static Error missing(const std::filesystem::path& url);
    static Error cancelled();

    // The domain is compared as well as the code, because small codes such as 1 or 2 also occur in
    // other domains.
    static bool is(const Error& e, Case c) { return e.domain == domain && e.code == long(c); }
};

void fromJson(const JsonReader& r, FilesRecoveryRecord& record);
void fromJson(const JsonReader& r, FilesUndoStep& step);
void to_json(nlohmann::json& j, const FilesRecoveryRecord& r);
void from_json(const nlohmann::json& j, FilesRecoveryRecord& r);
void to_json(nlohmann::json& j, const FilesUndoStep& s);
void from_json(const nlohmann::json& j, FilesUndoStep& s);

}
