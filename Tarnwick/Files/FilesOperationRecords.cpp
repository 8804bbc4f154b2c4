/*
 * Turns the Files operation enums, errors, recovery records and undo steps into text, Error values
 * and JSON, and reads the text and JSON back. Each enum has one constexpr table that serves both
 * directions, so toRaw and the matching FromRaw function cannot drift apart. Each of the two
 * record types has a to_json and a fromJson that must name the same keys: a field added on one
 * side alone is lost on the next round trip. The FilesBackendError functions build plain Error
 * values whose code is the Case number, which is() compares later.
 */
#include "Tarnwick/Files/FilesOperationRecords.hpp"

#include <array>

#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

using nlohmann::json;
using namespace filesjson;

namespace {

// N has to equal the number of rows. Too many rows do not compile, but too few leave
// value-initialised rows at the end: with N = 5 for the four kinds, the fifth row would be copy
// with an empty text, and fromRaw would then read an empty string as copy.
template <class E, std::size_t N> using Table = std::array<std::pair<E, std::string_view>, N>;

constexpr Table<FilesOperationKind, 4> kindTexts { { { FilesOperationKind::copy, "copy" },
    { FilesOperationKind::move, "move" }, { FilesOperationKind::rename, "rename" },
    { FilesOperationKind::undo, "undo" } } };

constexpr Table<FilesOperationPhase, 7> phaseTexts { { { FilesOperationPhase::preparing, "preparing" },
    { FilesOperationPhase::transferring, "transferring" },
    { FilesOperationPhase::waitingForConflict, "waitingForConflict" },
    { FilesOperationPhase::cancelling, "cancelling" }, { FilesOperationPhase::completed, "completed" },
    { FilesOperationPhase::cancelled, "cancelled" }, { FilesOperationPhase::failed, "failed" } } };

constexpr Table<FilesItemOutcome, 3> outcomeTexts { { { FilesItemOutcome::completed, "completed" },
    { FilesItemOutcome::skipped, "skipped" }, { FilesItemOutcome::failed, "failed" } } };

constexpr Table<FilesConflictDecision, 4> decisionTexts { { { FilesConflictDecision::keepBoth, "keepBoth" },
    { FilesConflictDecision::replace, "replace" }, { FilesConflictDecision::skip, "skip" },
    { FilesConflictDecision::cancel, "cancel" } } };

// A linear search in which the first match wins. The returned view points at a string literal, so
// it stays valid after the call; a value with no row gives an empty view.
template <class E, std::size_t N> std::string_view rawOf(const Table<E, N>& t, E v) {
    for (const auto& [e, s] : t) if (e == v) return s;
    return {};
}

// The match is exact and case-sensitive: "keepBoth" is found, while "KeepBoth" or an empty text
// gives nullopt, and the caller decides what an unknown word means.
template <class E, std::size_t N> std::optional<E> fromRaw(const Table<E, N>& t, std::string_view text) {
    for (const auto& [e, s] : t) if (s == text) return e;
    return std::nullopt;
}

// An empty identity writes no key at all rather than a null; the readers below fetch the same keys
// with getIfPresent.
void putIdentity(json& j, const char* key, const std::optional<FilesIdentity>& i) {
    if (i) j[key] = *i;
}

}

std::string_view toRaw(FilesOperationKind v) { return rawOf(kindTexts, v); }
std::optional<FilesOperationKind> filesOperationKindFromRaw(std::string_view t) { return fromRaw(kindTexts, t); }
std::string_view toRaw(FilesOperationPhase v) { return rawOf(phaseTexts, v); }
std::optional<FilesOperationPhase> filesOperationPhaseFromRaw(std::string_view t) { return fromRaw(phaseTexts, t); }
std::string_view toRaw(FilesItemOutcome v) { return rawOf(outcomeTexts, v); }
std::optional<FilesItemOutcome> filesItemOutcomeFromRaw(std::string_view t) { return fromRaw(outcomeTexts, t); }
std::string_view toRaw(FilesConflictDecision v) { return rawOf(decisionTexts, v); }
std::optional<FilesConflictDecision> filesConflictDecisionFromRaw(std::string_view t) {
    return fromRaw(decisionTexts, t);
}

// The end phases are listed by hand, so a phase added to the enum counts as unfinished until it is
// named here.
bool isFinished(FilesOperationPhase phase) {
    return phase == FilesOperationPhase::completed || phase == FilesOperationPhase::cancelled ||
           phase == FilesOperationPhase::failed;
}

// Errors built here share one code whatever their text, so is() can tell this case from the other
// three but not one message from another.
Error FilesBackendError::message(std::string text) { return Error(domain, long(Case::message), std::move(text)); }

Error FilesBackendError::changed(const std::filesystem::path& url) {
    return Error(domain, long(Case::changed),
                 lastPathComponent(url) + " has changed or is a different item. Locate it before continuing.");
}

Error FilesBackendError::missing(const std::filesystem::path& url) {
    return Error(domain, long(Case::missing), lastPathComponent(url) + " is missing or its volume is unavailable.");
}

Error FilesBackendError::cancelled() {
    return Error(domain, long(Case::cancelled), "The operation was cancelled. Completed items are unchanged.");
}

void to_json(json& j, const FilesRecoveryRecord& r) {
    // Replaces whatever j held, so a key from an earlier value cannot linger where an optional
    // field is now empty.
    j = json::object();
    j["id"] = r.id.uuidString();
    putDate(j, "createdAt", r.createdAt);
    j["kind"] = toRaw(r.kind);
    // Written as it stands, with no table in between: the phase of a record is free text and is
    // not limited to the FilesOperationPhase words.
    j["phase"] = r.phase;
    putOptionalURL(j, "sourceURL", r.sourceURL);
    putOptionalURL(j, "destinationURL", r.destinationURL);
    putOptionalURL(j, "temporaryURL", r.temporaryURL);
    putOptionalURL(j, "backupURL", r.backupURL);
    putOptionalText(j, "message", r.message);
    putOptionalURL(j, "sourceStagingURL", r.sourceStagingURL);
    putIdentity(j, "expectedSourceIdentity", r.expectedSourceIdentity);
    putIdentity(j, "expectedDestinationIdentity", r.expectedDestinationIdentity);
    putIdentity(j, "expectedTemporaryIdentity", r.expectedTemporaryIdentity);
    putIdentity(j, "expectedBackupIdentity", r.expectedBackupIdentity);
    putOptionalURL(j, "stagingContainerURL", r.stagingContainerURL);
    putIdentity(j, "expectedStagingContainerIdentity", r.expectedStagingContainerIdentity);
    putIdentity(j, "committedIdentity", r.committedIdentity);
    putOptional(j, "committedFingerprint", r.committedFingerprint);
    putOptionalText(j, "metadataNotKept", r.metadataNotKept);
}

// Fills r field by field. The id, date, kind and phase are read as required; the rest go through
// the optional readers, so a record written before those fields were set still loads.
void fromJson(const JsonReader& j, FilesRecoveryRecord& r) {
    j.requireObject();
    r.id = j.get<Uuid>("id");
    r.createdAt = j.get<Date>("createdAt");
    r.kind = j["kind"].rawValue<FilesOperationKind>(filesOperationKindFromRaw, "FilesOperationKind");
    r.phase = j.get<std::string>("phase");
    r.sourceURL = optionalFileURL(j, "sourceURL");
    r.destinationURL = optionalFileURL(j, "destinationURL");
    r.temporaryURL = optionalFileURL(j, "temporaryURL");
    r.backupURL = optionalFileURL(j, "backupURL");
    r.message = getOptionalText(j, "message");
    r.sourceStagingURL = optionalFileURL(j, "sourceStagingURL");
    r.expectedSourceIdentity = j.getIfPresent<FilesIdentity>("expectedSourceIdentity");
    r.expectedDestinationIdentity = j.getIfPresent<FilesIdentity>("expectedDestinationIdentity");
    r.expectedTemporaryIdentity = j.getIfPresent<FilesIdentity>("expectedTemporaryIdentity");
    r.expectedBackupIdentity = j.getIfPresent<FilesIdentity>("expectedBackupIdentity");
    r.stagingContainerURL = optionalFileURL(j, "stagingContainerURL");
    r.expectedStagingContainerIdentity = j.getIfPresent<FilesIdentity>("expectedStagingContainerIdentity");
    r.committedIdentity = j.getIfPresent<FilesIdentity>("committedIdentity");
    r.committedFingerprint = j.getIfPresent<std::string>("committedFingerprint");
    r.metadataNotKept = getOptionalText(j, "metadataNotKept");
}

// nlohmann finds this name by argument-dependent lookup when a json value is converted to the
// record type.
void from_json(const json& j, FilesRecoveryRecord& r) { readRecord(j, r); }

void to_json(json& j, const FilesUndoStep& s) {
    j = json::object();
    // The key is left out when there is no recovery ID, and fromJson then gets an empty optional
    // from getIfPresent.
    if (s.recoveryID) j["recoveryID"] = s.recoveryID->uuidString();
    j["entryID"] = s.entryID.uuidString();
    j["kind"] = toRaw(s.kind);
    putURL(j, "originalURL", s.originalURL);
    putURL(j, "outputURL", s.outputURL);
    j["outputIdentity"] = s.outputIdentity;
    j["outputFingerprint"] = s.outputFingerprint;
    putOptionalURL(j, "backupURL", s.backupURL);
    putIdentity(j, "backupIdentity", s.backupIdentity);
    putOptional(j, "backupFingerprint", s.backupFingerprint);
}

// Asks for more than the recovery record does: both URLs, the output identity and the output
// fingerprint are required here. The recovery ID and the three backup fields may be absent.
void fromJson(const JsonReader& j, FilesUndoStep& s) {
    j.requireObject();
    s.recoveryID = j.getIfPresent<Uuid>("recoveryID");
    s.entryID = j.get<Uuid>("entryID");
    s.kind = j["kind"].rawValue<FilesOperationKind>(filesOperationKindFromRaw, "FilesOperationKind");
    s.originalURL = fileURL(j["originalURL"]);
    s.outputURL = fileURL(j["outputURL"]);
    s.outputIdentity = j.get<FilesIdentity>("outputIdentity");
    s.outputFingerprint = j.get<std::string>("outputFingerprint");
    s.backupURL = optionalFileURL(j, "backupURL");
    s.backupIdentity = j.getIfPresent<FilesIdentity>("backupIdentity");
    s.backupFingerprint = j.getIfPresent<std::string>("backupFingerprint");
}

void from_json(const json& j, FilesUndoStep& s) { readRecord(j, s); }

}
