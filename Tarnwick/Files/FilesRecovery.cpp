#include "Tarnwick/Files/FilesRecovery.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Platform/Trash.hpp"
#include "Tarnwick/Files/FilesFingerprint.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;

// The id is the whole stem of the file name, which lets makeUnreadableRecord recover it from a
// file whose contents cannot be decoded.
fs::path recoveryRecordPath(const Uuid& id, const fs::path& directory) {
    return directory / filesRecoveryFolderName / (id.uuidString() + ".json");
}

// A record that cannot be serialised returns its error before the file is touched, so a record
// stored earlier under the same id stays as it was.
Status writeRecoveryRecord(const FilesRecoveryRecord& record, const fs::path& directory) {
    auto text = filesjson::dumpDocument(json(record));
    if (!text) return text.error();
    return files::writeAtomically(recoveryRecordPath(record.id, directory), *text);
}

// True only when a file was really removed: a record that was already absent gives false, just as
// a failed removal does.
bool removeRecoveryRecord(const Uuid& id, const fs::path& directory) {
    std::error_code ec;
    return fs::remove(recoveryRecordPath(id, directory), ec) && !ec;
}

namespace {

Result<FilesRecoveryRecord> decodeRecordFile(const fs::path& file) {
    const auto bytes = files::readFile(file);
    if (!bytes) return bytes.error();
    return filesjson::decodeDocument<FilesRecoveryRecord>(
        *bytes, [](const JsonReader& r) { return filesjson::readRecord<FilesRecoveryRecord>(r); });
}

}

Result<FilesRecoveryRecord> readRecoveryRecord(const Uuid& id, const fs::path& directory) {
    return decodeRecordFile(recoveryRecordPath(id, directory));
}

// Builds the record that represents a file or folder that could not be read. Its undo kind makes
// recordLeftNothingElsewhere reject it and rules out the backup case of retainedCopy, and
// dismissRecoveryRecord refuses its phase.
FilesRecoveryRecord makeUnreadableRecord(const fs::path& url, const std::string& message) {
    FilesRecoveryRecord r;
    if (auto id = Uuid::parse(url.stem().string()); id) {
        r.id = *id;
    } else {
        // Without an id in the name, the first 16 bytes of the path's hash serve as one, so the
        // same path gets the same id on every scan.
        FilesHasher hasher;
        hasher.update(url.lexically_normal().string());
        const auto digest = hasher.finish();
        std::array<std::uint8_t, 16> bytes {};
        std::copy_n(digest.begin(), 16, bytes.begin());
        r.id = Uuid(bytes);
    }
    const auto st = lstatItem(url);
    // The modification time stands in for the unknown creation time; if that cannot be read
    // either, the record dates from 1970 and sorts first.
    r.createdAt = Date::fromTimeIntervalSince1970(st ? double(st->modifiedSeconds) : 0.0);
    r.kind = FilesOperationKind::undo;
    r.phase = filesUnreadableRecordPhase;
    r.sourceURL = url;
    r.message = message;
    return r;
}

std::vector<FilesRecoveryRecord> scanRecoveryRecords(const fs::path& directory) {
    const fs::path folder = directory / filesRecoveryFolderName;
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    // An error at the start or midway discards the names gathered so far: a partial list would
    // pass for a complete one. A folder that does not exist simply means no records, while any
    // other failure yields one record for the folder itself.
    if (ec) {
        const auto st = lstatItem(folder);
        if (!st && st.error().code == ENOENT) return {};
        return { makeUnreadableRecord(folder, filesUnreadableRecoveryFolderMessage) };
    }
    std::vector<FilesRecoveryRecord> records;
    for (const auto& file : files) {
        if (file.extension() != ".json") continue;
        const auto record = decodeRecordFile(file);
        records.push_back(record ? *record : makeUnreadableRecord(file, filesUnreadableRecordMessage));
    }
    // Oldest first; records with equal times keep the order in which the folder listed them.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.createdAt < b.createdAt; });
    return records;
}

int removeTemporaryRecordFiles(const fs::path& directory) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(directory / filesRecoveryFolderName, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto mark = name.rfind(".json.");
        // Accepts names of the form ".<id>.json.<suffix>". With a 36-character id the mark is at
        // 37, and substr(1, 36) is exactly the id. Finished records lack the leading dot and are
        // passed over.
        if (!name.starts_with(".") || mark == std::string::npos || !Uuid::parse(name.substr(1, mark - 1))) continue;
        std::error_code kind;
        // is_regular_file follows symbolic links, so a link to a regular file needs the second
        // test to be skipped.
        if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
        std::error_code gone;
        if (fs::remove(it->path(), gone)) ++removed;
    }
    return removed;
}

// Gives the copy a finished operation left behind, with the identity it must still have. The name
// must match too: the undo prefix, or the backup name carrying this record's own id. A record
// pointing at an ordinarily named item therefore never sends it to the Trash.
std::optional<FilesRetainedCopy> retainedCopy(const FilesRecoveryRecord& r) {
    if (r.phase == "undoOutputRetained" && r.kind == FilesOperationKind::undo && r.destinationURL &&
        r.expectedDestinationIdentity && r.destinationURL->filename().string().starts_with(".tarnwick-undo-"))
        return FilesRetainedCopy { *r.destinationURL, *r.expectedDestinationIdentity };
    if (r.phase == "completed" && r.kind != FilesOperationKind::undo && r.backupURL && r.expectedBackupIdentity &&
        r.backupURL->filename().string() == ".tarnwick-backup-" + r.id.uuidString())
        return FilesRetainedCopy { *r.backupURL, *r.expectedBackupIdentity };
    return std::nullopt;
}

// Space taken on disk rather than length: a 1-byte file holding 8 blocks counts as 4096. Symbolic
// links count as themselves, a file with several hard links counts once per name met, and whatever
// cannot be read adds nothing.
std::int64_t allocatedSize(const fs::path& url) {
    const auto st = lstatItem(url);
    if (!st) return 0;
    std::int64_t total = st->blocks * 512;
    if (st->isDirectory()) {
        std::error_code ec;
        fs::directory_iterator it(url, ec);
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) total += allocatedSize(it->path());
    }
    return total;
}

namespace {

// An unreadable place counts as taken: what cannot be seen is not known to be gone.
bool isOccupied(const std::optional<fs::path>& url) {
    if (!url) return false;
    const auto st = lstatItem(*url);
    return st || st.error().code != ENOENT;
}

// False when the place or identity was not recorded, or when the item cannot be read: only a
// positive match counts.
bool holdsItem(const std::optional<fs::path>& url, const std::optional<FilesIdentity>& identity) {
    if (!url || !identity) return false;
    const auto now = currentIdentity(*url);
    return now && now->isSameItem(*identity);
}

}

// Tells whether a failed operation's record has nothing left to point to: the source is in place,
// a recorded destination still holds its item, and every staging, temporary and backup place is
// known to be empty.
bool recordLeftNothingElsewhere(const FilesRecoveryRecord& r) {
    if (r.phase != "failed" || r.kind == FilesOperationKind::undo) return false;
    if (!holdsItem(r.sourceURL, r.expectedSourceIdentity)) return false;
    if (r.expectedDestinationIdentity && !holdsItem(r.destinationURL, r.expectedDestinationIdentity)) return false;
    for (const auto* elsewhere : { &r.sourceStagingURL, &r.temporaryURL, &r.stagingContainerURL, &r.backupURL })
        if (isOccupied(*elsewhere)) return false;
    return true;
}

// Removes a record at the user's request, but only if the stored one still equals the one shown,
// so a record that changed meanwhile is not lost.
Status dismissRecoveryRecord(const FilesRecoveryRecord& shown, const fs::path& directory) {
    if (shown.phase == filesUnreadableRecordPhase) return FilesBackendError::message(filesRecordChangedMessage);
    const auto stored = readRecoveryRecord(shown.id, directory);
    if (!stored || !(*stored == shown)) return FilesBackendError::message(filesRecordChangedMessage);
    const std::pair<const std::optional<fs::path>*, const std::optional<FilesIdentity>*> hidden[] = {
        { &shown.sourceStagingURL, &shown.expectedSourceIdentity },
        { &shown.temporaryURL, &shown.expectedTemporaryIdentity },
        { &shown.backupURL, &shown.expectedBackupIdentity },
    };
    // An empty place passes, and so does one holding the recorded item. Anything else there,
    // including an item that cannot be read or has no recorded identity, stops the dismissal.
    for (const auto& [url, identity] : hidden)
        if (isOccupied(*url) && !holdsItem(*url, *identity)) return FilesBackendError::message(filesRecordFilesMovedMessage);
    if (!removeRecoveryRecord(shown.id, directory)) return Error::posix(errno);
    return {};
}

FilesSweepSummary sweepRetainedCopies(const fs::path& directory, Date cutoff) {
    FilesSweepSummary s;
    for (const auto& record : scanRecoveryRecords(directory)) {
        // Tested before the cutoff, so these records are released whatever their age.
        if (recordLeftNothingElsewhere(record)) {
            if (removeRecoveryRecord(record.id, directory)) ++s.released;
            else ++s.kept;
            continue;
        }
        // A record made exactly at the cutoff is not yet old enough; it is skipped without being
        // counted as kept.
        if (!(record.createdAt < cutoff)) continue;
        const auto copy = retainedCopy(record);
        if (!copy) continue;
        const auto st = lstatItem(copy->location);
        if (!st) {
            if (st.error().code != ENOENT) {
                ++s.kept;
                continue;
            }
            // Gone: release the record only while its folder is on the recorded volume.
            const fs::path parent = copy->location.parent_path();
            const auto parentStatus = lstatItem(parent);
            if (!parentStatus) {
                ++s.kept;
                continue;
            }
            const auto parentIdentity = identityOf(*parentStatus, parent);
            // A missing copy may just mean its volume is not mounted, leaving the bare mount point
            // as parent. The UUID decides when the parent has one; device numbers are compared
            // only when neither side has a UUID.
            const bool sameVolume = parentIdentity.volumeUUID
                                        ? copy->identity.volumeUUID && *copy->identity.volumeUUID == *parentIdentity.volumeUUID
                                        : !copy->identity.volumeUUID && parentIdentity.device == copy->identity.device;
            if (!sameVolume) {
                ++s.kept;
                continue;
            }
            if (removeRecoveryRecord(record.id, directory)) ++s.released;
            else ++s.kept;
            continue;
        }
        // Another item now has the copy's name, so it must not be trashed.
        if (!identityOf(*st, copy->location).isSameItem(copy->identity)) {
            ++s.kept;
            continue;
        }
        // Measured before the move, since afterwards the copy is no longer at this location.
        const std::int64_t size = allocatedSize(copy->location);
        const auto trashed = FilesPlatform::current().trash->trashItem(copy->location);
        if (!trashed) {
            ++s.kept;
            continue;
        }
        ++s.moved;
        s.bytes += size;
        // The record goes only once the same item is confirmed in the Trash. Otherwise it stays,
        // and a later sweep can release it through the branch for missing copies.
        if (*trashed) {
            const auto there = currentIdentity(**trashed);
            if (there && there->isSameItem(copy->identity)) removeRecoveryRecord(record.id, directory);
        }
    }
    return s;
}

std::string formattedByteCount(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1000) return std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = { "KB", "MB", "GB", "TB", "PB", "EB" };
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Switching at 999.95 keeps one-decimal rounding from showing "1000.0": 999,950 bytes become
    // 0.99995 of the next unit and print as "1 MB". With five steps at most, the index stays
    // inside the table.
    while (value >= 999.95 && unit < 5) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    if (unit == 0) std::snprintf(text, sizeof text, "%.0f %s", std::round(value), units[unit]);
    else {
        // One decimal for MB, two above: 1,500,000 gives "1.5 MB" and 1,234,567,890 gives "1.23
        // GB".
        std::snprintf(text, sizeof text, unit == 1 ? "%.1f %s" : "%.2f %s", value, units[unit]);
        // Trailing zeros of the fraction are not shown.
        std::string t = text;
        const auto space = t.find(' ');
        auto number = t.substr(0, space);
        // Zeros are stripped only after a decimal point, so "100.0" becomes "100" and not "1".
        if (number.find('.') != std::string::npos) {
            while (number.back() == '0') number.pop_back();
            if (number.back() == '.') number.pop_back();
        }
        return number + t.substr(space);
    }
    return text;
}

// Runs the sweep on the calling thread, and calls the completion after the line is logged. A given
// `log` replaces the system logger.
void logRetentionSweep(const fs::path& directory, Date cutoff,
                       const std::function<void(const FilesSweepSummary&)>& completion, const FilesLogLine& log) {
    const auto s = sweepRetainedCopies(directory, cutoff);
    const std::string line = "Tarnwick Files retention: moved " + std::to_string(s.moved) + " retained copies (" +
                             formattedByteCount(s.bytes) + " on disk) to the Trash; kept " + std::to_string(s.kept) +
                             "; released " + std::to_string(s.released) + " records whose copy was already gone.";
    if (log) {
        log(line);
    } else {
        static const Logger logger("com.tarnwick.files", "retention");
        logger.notice("{}", publicValue(line));  // counts and a size only: nothing personal
    }
    if (completion) completion(s);
}

SerialQueue& filesRetentionQueue() {
    static SerialQueue queue(filesRetentionQueueLabel);
    return queue;
}

// The queue is captured by reference and must outlive the pending work. The cutoff is fixed now,
// not when the delay ends, and both `log` and `completion` run on the queue rather than the main
// thread.
WorkItem scheduleRetentionSweep(MainQueue& main, SerialQueue& queue, fs::path directory, Date cutoff,
                                std::function<void(const FilesSweepSummary&)> completion, FilesLogLine log,
                                double delay) {
    return main.after(delay, [&queue, directory = std::move(directory), cutoff, completion = std::move(completion),
                              log = std::move(log)] {
        queue.async([directory, cutoff, completion, log] { logRetentionSweep(directory, cutoff, completion, log); });
    });
}

}
