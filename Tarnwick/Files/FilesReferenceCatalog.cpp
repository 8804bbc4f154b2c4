/*
 * Keeps a shared catalog of file entries as JSON in two copies, current and last good, guarded by
 * a lock file so that several processes can use it. Reads take the lock, decode the current copy
 * and check it whole; if it fails, the last good copy is republished under a new generation.
 * Publishing loads the catalog, derives the next snapshot from the new entry list, and writes only
 * when something changed. A write first saves the old current copy as last good, then replaces the
 * current one. Whoever calls the loading, writing and publishing steps directly has to hold the
 * lock around them.
 */
#include "Tarnwick/Files/FilesReferenceCatalog.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include <nlohmann/json.hpp>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace filesjson;

namespace {

constexpr const char* unreadableMessage = "The shared Files catalog could not be read. Both saved copies were preserved.";
constexpr const char* invalidMessage = "The shared Files catalog is invalid; its files were preserved for recovery.";
constexpr const char* invalidBuildMessage = "The Files collection contains invalid references or revisions.";
constexpr const char* removedImportMessage = "The file manager's reference was removed before it could be saved.";
constexpr const char* differentOriginalMessage = "This file manager request already refers to a different original.";
// Leaves room under the 255 bytes that isValidRecord accepts: the longest counter suffix is 23
// bytes, " (" and ")" around a 20-digit number, so 230 + 23 = 253.
constexpr std::size_t displayNameByteLimit = 230;

// lstat looks at the link itself, so a symbolic link with a missing target still counts as an
// item.
bool itemExists(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// readFinderRecord reads back these same seven keys, so a key changed here has to change there
// too.
void to_json(json& j, const FilesFinderRecord& r) {
    j = json::object();
    j["id"] = r.id;
    putText(j, "displayName", r.displayName);
    putText(j, "sourceName", r.sourceName);
    putURL(j, "sourceURL", r.sourceURL);
    j["sourceIdentity"] = r.sourceIdentity;
    j["aliasBookmarkData"] = base64::encode(r.aliasBookmarkData);
    j["revision"] = r.revision;
}

FilesFinderRecord readFinderRecord(const JsonReader& r) {
    requireRecordObject(r);
    FilesFinderRecord rec;
    rec.id = r.get<std::string>("id");
    rec.displayName = getText(r, "displayName");
    rec.sourceName = getText(r, "sourceName");
    rec.sourceURL = fileURL(r["sourceURL"]);
    rec.sourceIdentity = readRecord<FilesIdentity>(r["sourceIdentity"]);
    rec.aliasBookmarkData = r["aliasBookmarkData"].data();
    rec.revision = r.get<std::uint64_t>("revision");
    return rec;
}

// A record has to agree with the entry of the same ID on path, identity and name, and cannot be
// newer than the snapshot that holds it. The map points into the snapshot's own entries, so it
// must not outlive them.
bool isValidRecord(const FilesFinderRecord& record, const FilesReferenceSnapshot& snapshot,
                   const std::map<std::string, const FilesTrayEntry*>& entriesByID) {
    if (record.revision > snapshot.revision) return false;
    const std::string& name = record.displayName;
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // The explicit length 3 keeps the NUL in the set; without it the view would end before that
    // character.
    if (name.find_first_of(std::string_view("/:\0", 3)) != std::string::npos) return false;
    const auto it = entriesByID.find(record.id);
    if (it == entriesByID.end()) return false;
    const FilesTrayEntry& entry = *it->second;
    return entry.url == record.sourceURL && entry.identity.isSameItem(record.sourceIdentity) &&
           entry.name == record.sourceName;
}

// Accepts a snapshot only as a whole: one bad record refuses all of it, and the caller turns to
// the other copy. buildSnapshot has to produce what passes here, or the next read would reject
// what was just written.
bool isValid(const FilesReferenceSnapshot& s) {
    if (s.version != 2 || s.generation.empty()) return false;
    std::map<std::string, const FilesTrayEntry*> entriesByID;
    for (const auto& e : s.entries)
        if (!entriesByID.emplace(e.id.uuidString(), &e).second) return false;
    std::set<std::string> recordIDs;
    for (const auto& r : s.finderRecords)
        if (!recordIDs.insert(r.id).second) return false;
    // Both sets hold unique IDs, so equal sizes plus each entry ID being found among the records
    // prove that the two sets are the same.
    if (recordIDs.size() != entriesByID.size()) return false;
    for (const auto& [id, _] : entriesByID)
        if (!recordIDs.count(id)) return false;
    std::set<std::string> tombstoneIDs;
    // An ID is either live or a tombstone; one that appears in both, or twice among the
    // tombstones, fails.
    for (const auto& t : s.tombstones)
        if (!tombstoneIDs.insert(t.id).second || entriesByID.count(t.id) || t.revision > s.revision) return false;
    // Names are compared folded, so "Notes.txt" and "notes.TXT" in one snapshot count as a clash.
    std::set<std::string> folded;
    for (const auto& r : s.finderRecords)
        if (!folded.insert(filesFoldedName(r.displayName)).second) return false;
    for (const auto& e : s.entries)
        if (!e.url.is_absolute()) return false;
    for (const auto& r : s.finderRecords)
        if (!isValidRecord(r, s, entriesByID)) return false;
    return true;
}

// The longest prefix of whole characters that fits in `limit` bytes.
std::string cutToBytes(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Binary search over the number of characters, since a cut at a byte offset could split one.
    // With 100 characters of 4 bytes and a limit of 230, it settles on 57 characters, 228 bytes.
    // Rounding mid up makes low advance each time, so the loop ends.
    std::size_t low = 0, high = text::graphemeCount(text);
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (text::graphemePrefix(text, mid).size() <= limit) low = mid;
        else high = mid - 1;
    }
    return text::graphemePrefix(text, low);
}

std::string fileIfUnnamed(std::string name) {
    if (name.empty() || name == "." || name == "..") return "File";
    return name;
}

// A current file that does not validate is never replaced without its bytes kept beside it.
Status keepAsideIfUnreadable(const fs::path& url) {
    // Nothing at the path is a success. A failure to keep the bytes goes back to the caller, which
    // then stops before overwriting them.
    if (!itemExists(url)) return {};
    auto kept = files::keepAside(url);
    if (!kept) return kept.error();
    return {};
}

}

// The generation is filled at once because isValid refuses an empty one.
FilesReferenceSnapshot FilesReferenceSnapshot::fresh() {
    FilesReferenceSnapshot s;
    s.generation = Uuid::random().uuidString();
    return s;
}

std::string filesFoldedName(const std::string& name) {
    return text::folding(name, text::caseInsensitive | text::diacriticInsensitive, text::posixLocale);
}

std::string filesPathExtension(const std::string& name) {
    // A leading dot or a trailing one gives no extension: ".profile" and "notes." return empty,
    // while "a.tar.gz" returns "gz".
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

// Returns a name whose folded form is not yet in `taken`, and adds that form, so calls sharing one
// set cannot collide. With "a-b.txt" taken, "a/b.txt" becomes "a-b.txt" and then "a-b (2).txt".
std::string uniqueDisplayName(const std::string& name, std::set<std::string>& taken) {
    std::string cleaned;
    for (const char c : name) {
        // Replaces or drops exactly the characters that isValidRecord refuses.
        if (c == '/' || c == ':') cleaned += '-';
        else if (c != '\0') cleaned += c;
    }
    // "File" again after the cut: a first character longer than the limit would otherwise leave nothing.
    const std::string base = fileIfUnnamed(cutToBytes(fileIfUnnamed(cleaned), displayNameByteLimit));
    const std::string extension = filesPathExtension(base);
    const std::string stem = extension.empty() ? base : base.substr(0, base.size() - extension.size() - 1);
    std::string candidate = base;
    for (std::uint64_t counter = 2; taken.count(filesFoldedName(candidate)); ++counter)
        candidate = stem + " (" + std::to_string(counter) + ")" + (extension.empty() ? "" : "." + extension);
    taken.insert(filesFoldedName(candidate));
    return candidate;
}

// Derives the next snapshot without touching the disk. Names, alias data and revisions carry over
// from `previous` wherever the entry still matches, so an unchanged list gives back the same
// revision.
Result<FilesReferenceSnapshot> buildSnapshot(const FilesReferenceSnapshot& previous,
                                             const std::vector<FilesTrayEntry>& entries,
                                             const FilesAliasDataProvider& aliasData) {
    std::set<std::string> entryIDs;
    for (const auto& e : entries)
        if (!entryIDs.insert(e.id.uuidString()).second || !e.url.is_absolute())
            return FilesBackendError::message(invalidBuildMessage);
    // Refused before the addition below, which would otherwise wrap the revision round to 0.
    if (previous.revision == std::numeric_limits<std::uint64_t>::max())
        return FilesBackendError::message(invalidBuildMessage);

    FilesReferenceSnapshot next = previous;
    next.entries = entries;
    // A recovery notice therefore stays on disk until the next build that is actually written.
    next.recoveryNotice.reset();
    std::map<std::string, const FilesFinderRecord*> previousRecords;
    for (const auto& r : previous.finderRecords) previousRecords.emplace(r.id, &r);
    const std::uint64_t nextRevision = previous.revision + 1;

    // Kept names are reserved for the whole list before any new name is made. Otherwise a new
    // "a.txt" listed ahead of an old one would take its name; this way the new one becomes "a
    // (2).txt". An entry whose source name changed gets a new name.
    std::set<std::string> taken;
    std::map<std::string, std::string> keptNames;
    for (const auto& e : entries) {
        const auto it = previousRecords.find(e.id.uuidString());
        if (it == previousRecords.end() || it->second->sourceName != e.name) continue;
        if (taken.insert(filesFoldedName(it->second->displayName)).second)
            keptNames[e.id.uuidString()] = it->second->displayName;
    }

    next.finderRecords.clear();
    for (const auto& e : entries) {
        const std::string id = e.id.uuidString();
        const auto prev = previousRecords.find(id);
        const FilesFinderRecord* old = prev == previousRecords.end() ? nullptr : prev->second;
        FilesFinderRecord record;
        record.id = id;
        const auto kept = keptNames.find(id);
        record.displayName = kept != keptNames.end() ? kept->second : uniqueDisplayName(e.name, taken);
        record.sourceName = e.name;
        record.sourceURL = e.url;
        record.sourceIdentity = e.identity;
        // Alias data is reused only for the same path and the same item. Empty data is never
        // reused, so an entry whose alias could not be made is tried again at the next build.
        if (old && old->sourceURL == e.url && old->sourceIdentity.isSameItem(e.identity) && !old->aliasBookmarkData.empty()) {
            record.aliasBookmarkData = old->aliasBookmarkData;
        } else if (auto made = aliasData(e)) {
            record.aliasBookmarkData = std::move(*made);
        }
        // Takes the old revision first so that the comparison sees only real differences; any
        // difference then raises it to the new revision.
        record.revision = old ? old->revision : nextRevision;
        if (!old || !(record == *old)) record.revision = nextRevision;
        next.finderRecords.push_back(std::move(record));
    }

    // An ID that came back loses its tombstone, and one that just left gains a tombstone at the
    // new revision. Older tombstones keep the revision they had.
    next.tombstones.clear();
    for (const auto& t : previous.tombstones)
        if (!entryIDs.count(t.id)) next.tombstones.push_back(t);
    for (const auto& r : previous.finderRecords) {
        if (entryIDs.count(r.id)) continue;
        std::erase_if(next.tombstones, [&](const FilesFinderTombstone& t) { return t.id == r.id; });
        next.tombstones.push_back({ r.id, nextRevision });
    }

    // The entry lists are compared in order, so a mere reordering counts as a change. The test for
    // revision 0 makes a first build count as one even with no entries.
    const bool changed = entries != previous.entries || next.finderRecords != previous.finderRecords || previous.revision == 0;
    next.revision = changed ? nextRevision : previous.revision;
    return next;
}

Result<std::string> encodeSnapshot(const FilesReferenceSnapshot& s) {
    json j = json::object();
    j["version"] = s.version;
    j["generation"] = s.generation;
    j["revision"] = s.revision;
    j["entries"] = s.entries;
    j["finderRecords"] = json::array();
    for (const auto& r : s.finderRecords) {
        json record;
        // Called by name because argument-dependent lookup does not search unnamed namespaces, so
        // the library's own conversion would not find this overload.
        to_json(record, r);
        j["finderRecords"].push_back(std::move(record));
    }
    j["tombstones"] = json::array();
    for (const auto& t : s.tombstones) j["tombstones"].push_back({ { "id", t.id }, { "revision", t.revision } });
    if (s.recoveryNotice) j["recoveryNotice"] = *s.recoveryNotice;
    // An absent map and an empty one stay distinct: the key is left out for the first and written
    // as an empty object for the second.
    if (s.finderImports) {
        j["finderImports"] = json::object();
        for (const auto& [key, receipt] : *s.finderImports)
            j["finderImports"][key] = { { "entryID", receipt.entryID.uuidString() }, { "bookmarkDigest", receipt.bookmarkDigest } };
    }
    return dumpDocument(j);
}

Result<std::shared_ptr<FilesReferenceCatalog>> FilesReferenceCatalog::make() {
    // On Linux the app group is a folder of our own, always there to be made.
    return std::make_shared<FilesReferenceCatalog>(Paths::appGroup(filesCollectionAppGroup) / "FilesCollection");
}

// The mutex covers threads sharing this catalog object and the file lock covers other processes. A
// body must not call this again: the second open gets its own lock on the same file and would wait
// for the first forever.
Status FilesReferenceCatalog::withCatalogLock(const std::function<Status()>& body) {
    std::lock_guard hold(m_lock);
    if (auto made = Paths::ensurePrivateDirectory(directory); !made) return made;
    // O_NOFOLLOW makes the open fail if the lock path is a symbolic link, and O_CLOEXEC keeps a
    // program started meanwhile from inheriting the descriptor and with it the lock.
    const int fd = ::open(lockURL().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Error::posix(errno);
    int locked;
    // A signal can interrupt the wait, which is no failure, so it is simply taken up again.
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return Error::posix(err);
    }
    Status result = body();
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

Result<FilesReferenceSnapshot> FilesReferenceCatalog::readSnapshot() {
    // The body always reports success and leaves its outcome here, so a failed lock and a failed
    // read stay separate. Once the lock status is good, the body has run and the value is set.
    std::optional<Result<FilesReferenceSnapshot>> read;
    const Status locked = withCatalogLock([&] {
        read.emplace(loadSnapshot());
        return Status();
    });
    if (!locked) return locked.error();
    return std::move(*read);
}

Result<FilesReferenceSnapshot> FilesReferenceCatalog::readOrCreateSnapshot(
    const std::function<Result<std::vector<FilesTrayEntry>>()>& seedEntries, const FilesAliasDataProvider& aliasData) {
    std::optional<Result<FilesReferenceSnapshot>> read;
    const Status locked = withCatalogLock([&] {
        read.emplace(loadOrCreateSnapshot(seedEntries, aliasData));
        return Status();
    });
    if (!locked) return locked.error();
    return std::move(*read);
}

Result<FilesReferenceSnapshot> FilesReferenceCatalog::decodeSnapshot(const fs::path& url) {
    const auto bytes = files::readFile(url, UINT64_MAX);
    if (!bytes) return bytes.error();
    auto decoded = decodeDocument<FilesReferenceSnapshot>(*bytes, [](const JsonReader& root) {
        requireRecordObject(root);
        FilesReferenceSnapshot s;
        s.version = root.get<std::int64_t>("version");
        s.generation = root.get<std::string>("generation");
        s.revision = root.get<std::uint64_t>("revision");
        for (const auto& e : root["entries"].elements()) s.entries.push_back(readRecord<FilesTrayEntry>(e));
        for (const auto& r : root["finderRecords"].elements()) s.finderRecords.push_back(readFinderRecord(r));
        for (const auto& t : root["tombstones"].elements()) {
            requireRecordObject(t);
            s.tombstones.push_back({ t.get<std::string>("id"), t.get<std::uint64_t>("revision") });
        }
        s.recoveryNotice = root.getIfPresent<std::string>("recoveryNotice");
        if (auto imports = root.ifPresent("finderImports")) {
            s.finderImports.emplace();
            for (const auto& key : imports->keys()) {
                const auto receipt = (*imports)[key];
                requireRecordObject(receipt);
                (*s.finderImports)[key] = { receipt.get<Uuid>("entryID"), receipt.get<std::string>("bookmarkDigest") };
            }
        }
        return s;
    });
    if (!decoded) return decoded.error();
    // Well-formed JSON that breaks the catalog's rules fails just like an unreadable file, which
    // sends loadSnapshot to the last good copy.
    if (!isValid(*decoded)) return FilesBackendError::message(invalidMessage);
    return std::move(*decoded);
}

// May write as well as read, since a recovery replaces the current file. If the last good copy
// fails too, it returns before changing either.
Result<FilesReferenceSnapshot> FilesReferenceCatalog::loadSnapshot() {
    if (auto current = decodeSnapshot(currentURL())) return std::move(*current);
    auto recovered = decodeSnapshot(lastGoodURL());
    if (!recovered) return FilesBackendError::message(unreadableMessage);
    // The last good copy can be behind the lost one, so its revision may repeat numbers already
    // used; the new generation tells the two sequences apart.
    recovered->generation = Uuid::random().uuidString();
    recovered->recoveryNotice = filesSharedRecoveryNotice;
    const auto text = encodeSnapshot(*recovered);
    if (!text) return text.error();
    // Comes before the write, which would otherwise destroy the only copy of the unreadable bytes.
    if (auto kept = keepAsideIfUnreadable(currentURL()); !kept) return kept.error();
    if (auto written = files::writeAtomically(currentURL(), *text); !written) return written.error();
    return std::move(*recovered);
}

Result<FilesReferenceSnapshot> FilesReferenceCatalog::loadOrCreateSnapshot(
    const std::function<Result<std::vector<FilesTrayEntry>>()>& seedEntries, const FilesAliasDataProvider& aliasData) {
    // Seeding happens only when neither copy exists. If either is there but cannot be read, the
    // result is an error or a recovery, never a new catalog over the old one.
    if (itemExists(currentURL()) || itemExists(lastGoodURL())) return loadSnapshot();
    auto seed = seedEntries();
    if (!seed) return seed.error();
    auto built = buildSnapshot(FilesReferenceSnapshot::fresh(), *seed, aliasData);
    if (!built) return built.error();
    if (auto written = writeSnapshot(*built); !written) return written.error();
    return std::move(*built);
}

Status FilesReferenceCatalog::writeSnapshot(const FilesReferenceSnapshot& snapshot) {
    const auto text = encodeSnapshot(snapshot);
    if (!text) return text.error();
    // The current copy moves to last good before it is replaced, so a stop between the two writes
    // leaves a readable catalog. Going from revision 4 to 5, last good becomes 4 and then current
    // becomes 5.
    if (const auto current = decodeSnapshot(currentURL())) {
        const auto again = encodeSnapshot(*current);
        if (!again) return again.error();
        if (auto s = files::writeAtomically(lastGoodURL(), *again); !s) return s;
    } else {
        // With no readable current copy, an existing last good file is left as it is. Only when
        // there is none, as on the first write, does the new text go to both places.
        if (auto kept = keepAsideIfUnreadable(currentURL()); !kept) return kept;
        if (!itemExists(lastGoodURL()))
            if (auto s = files::writeAtomically(lastGoodURL(), *text); !s) return s;
    }
    return files::writeAtomically(currentURL(), *text);
}

// Takes no lock itself, so the load, build and write form one step for other processes only inside
// withCatalogLock.
Status FilesReferenceCatalog::publishEntries(const std::vector<FilesTrayEntry>& entries,
                                             const FilesAliasDataProvider& aliasData,
                                             const std::optional<FilesFinderImport>& receipt) {
    auto current = loadSnapshot();
    if (!current) return current.error();
    auto built = buildSnapshot(*current, entries, aliasData);
    if (!built) return built.error();
    if (receipt) {
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const FilesTrayEntry& e) { return e.id == receipt->entryID; });
        if (!listed) return FilesBackendError::message(removedImportMessage);
        auto receipts = current->finderImports.value_or(std::map<std::string, FilesFinderImportReceipt> {});
        const FilesFinderImportReceipt wanted { receipt->entryID, receipt->bookmarkDigest };
        // Repeating a request with the same entry and digest is accepted and changes nothing; the
        // same key with other values is refused before anything is written.
        if (auto it = receipts.find(receipt->requestKey); it != receipts.end() && !(it->second == wanted))
            return FilesBackendError::message(differentOriginalMessage);
        receipts.emplace(receipt->requestKey, wanted);
        built->finderImports = std::move(receipts);
    }
    // Skipping the write also keeps last good one step behind; rewriting an unchanged snapshot
    // would make both copies the same.
    if (built->revision == current->revision && built->finderImports == current->finderImports) return {};
    return writeSnapshot(*built);
}

}
