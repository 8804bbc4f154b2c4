/*
 * Loads the clipboard history from a private folder at start and writes it back after changes, as
 * one JSON file with the pictures and their thumbnails in files beside it. Disk work runs on a
 * serial work queue over copied or shared data, and thumbnail decoding runs on a queue of its own;
 * results return to the service through coroutines that check it is still alive before touching
 * it. A load publishes the clips first and fills in picture thumbnails later. A save takes a
 * snapshot of the list, writes the pictures, then the JSON, and last removes files no longer in
 * use. A shared memory-only flag stops saving when an unreadable folder could not be moved aside.
 */
#include <algorithm>
#include <atomic>
#include <set>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Images.hpp"
#include "Platform/Pasteboard.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
namespace pbt = platform::pasteboardType;

// One clip in "history.json"; the keys are the field names, in this order.
struct ClipboardHistoryService::StoredClip {
    Uuid id;
    // Kept as text so that an unknown kind costs one clip in clipFromStored and does not fail the
    // decoding of the whole list.
    std::string kind;
    std::string preview;
    std::optional<std::string> sourceName;
    std::optional<std::string> sourceBundleID;
    Date date;
    std::optional<std::string> text;
    std::vector<std::string> filePaths;
    std::optional<std::string> colorHex;
    // A bare file name inside the storage folder, not a path; the bytes themselves stay out of the
    // JSON.
    std::optional<std::string> imageFile;
    std::optional<std::string> imageType;
    std::optional<std::string> thumbnailFile;
};

struct ClipboardHistoryService::ImageWrite {
    // Index into the records of the same save. The writer uses it to enter the thumbnail's name
    // once that file is really there.
    std::size_t record { 0 };
    std::string file;
    ClipBytes data;
    std::string thumbnailFile;
    std::optional<platform::Bitmap> thumbnail;
};

struct ClipboardHistoryService::ThumbnailJob {
    Uuid id;
    // Absent when no acceptable thumbnail file was recorded; the thumbnail is then made from the
    // payload.
    std::optional<fs::path> thumbnailURL;
    ClipBytes payload;
};

// What the load read on the work queue.
struct ClipboardHistoryService::StoredHistory {
    // Kept beside the clips because a Clip has no field for the thumbnail's file name, which
    // loadStoredThumbnails still needs.
    std::vector<StoredClip> records;
    std::vector<Clip> clips;
};

void toJson(JsonWriter& w, const ClipboardHistoryService::StoredClip& c) {
    w.beginObject();
    w.member("id", c.id).member("kind", c.kind).member("preview", c.preview);
    w.member("sourceName", c.sourceName).member("sourceBundleID", c.sourceBundleID).member("date", c.date);
    w.member("text", c.text).member("filePaths", c.filePaths).member("colorHex", c.colorHex);
    w.member("imageFile", c.imageFile).member("imageType", c.imageType).member("thumbnailFile", c.thumbnailFile);
    w.endObject();
}

// The members read with getIfPresent may be absent, the others are required. The records are
// decoded as one list, so a single failing record makes loadHistory treat the whole file as
// unreadable.
void fromJson(const JsonReader& r, ClipboardHistoryService::StoredClip& c) {
    r.requireObject();
    c.id = r.get<Uuid>("id");
    c.kind = r.get<std::string>("kind");
    c.preview = r.get<std::string>("preview");
    c.sourceName = r.getIfPresent<std::string>("sourceName");
    c.sourceBundleID = r.getIfPresent<std::string>("sourceBundleID");
    c.date = r.get<Date>("date");
    c.text = r.getIfPresent<std::string>("text");
    c.filePaths = r.get<std::vector<std::string>>("filePaths");
    c.colorHex = r.getIfPresent<std::string>("colorHex");
    c.imageFile = r.getIfPresent<std::string>("imageFile");
    c.imageType = r.getIfPresent<std::string>("imageType");
    c.thumbnailFile = r.getIfPresent<std::string>("thumbnailFile");
}

namespace {

std::string imageFileName(const Uuid& id, std::string_view type) {
    // Any type other than PNG gets the ".tiff" ending. isImageFileName accepts exactly these two
    // endings, so a new one has to be added in both places.
    return id.uuidString() + (type == pbt::png ? ".png" : ".tiff");
}
std::string thumbnailFileName(const Uuid& id) { return id.uuidString() + "-thumb.png"; }

// Stored names are trusted only as the names a save writes, so none reaches outside the folder.
bool isImageFileName(const Uuid& id, const std::string& name) {
    return name == id.uuidString() + ".png" || name == id.uuidString() + ".tiff";
}

// UTF-8 with each malformed sequence replaced by U+FFFD.
std::string lossyUtf8(std::string raw) {
    if (text::isValidUtf8(raw)) return raw;
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        // The lead byte gives the expected length, and 0 marks a byte that cannot start a
        // sequence. For C3 28 the length is 2 but the pair is invalid, so C3 becomes U+FFFD and 28
        // is then read again as "(".
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
        if (length > 0 && i + length <= raw.size() && text::isValidUtf8(std::string_view(raw).substr(i, length))) {
            out.append(raw, i, length);
            i += length;
        } else {
            out += "\uFFFD";
            // Advances a single byte, so valid text right after a bad lead byte is not swallowed.
            // A cut-off E2 82 at the end therefore gives two replacement characters.
            ++i;
        }
    }
    return out;
}

}

namespace {

std::optional<Clip> clipFromStored(const ClipboardHistoryService::StoredClip& record, const fs::path& dir,
                                   const platform::ImageCodec* codec) {
    const auto kind = fromRaw<Clip::Kind>(record.kind);
    // An empty result drops this clip alone; the rest of the history still loads.
    if (!kind) return std::nullopt;
    Clip clip;
    switch (*kind) {
    case Clip::Kind::text:
    case Clip::Kind::link:
    case Clip::Kind::color:
        if (!record.text) return std::nullopt;
        clip.payload[std::string(pbt::string)] = bytesOf(*record.text);
        break;
    case Clip::Kind::file:
        if (record.filePaths.empty()) return std::nullopt;
        break;
    case Clip::Kind::image: {
        // The name is checked before it is joined to the folder, so a record naming anything but
        // its own picture is dropped without a file being read.
        if (!record.imageFile || !record.imageType || !isImageFileName(record.id, *record.imageFile) || !codec) return std::nullopt;
        auto bytes = files::readFile(dir / *record.imageFile);
        // A file that is gone or no longer holds a picture drops the clip, since there would be
        // nothing to restore.
        if (!bytes || !codec->holdsImage(*bytes)) return std::nullopt;
        clip.payload[*record.imageType] = std::move(*bytes);
        break;
    }
    }
    clip.id = record.id;
    clip.kind = *kind;
    clip.preview = record.preview;
    clip.sourceName = record.sourceName;
    clip.sourceBundleID = record.sourceBundleID;
    clip.date = record.date;
    for (const auto& path : record.filePaths) clip.fileURLs.emplace_back(path);
    clip.colorHex = record.colorHex;
    return clip;
}

}

void ClipboardHistoryService::loadHistory() {
    if (m_hasLoaded) return;
    // Set before the read begins, so a second call made while the first is still reading does
    // nothing.
    m_hasLoaded = true;
    // The files are read on the work queue, after any save already queued; captures wait for the list.
    m_loadTask = [](ClipboardHistoryService* self, std::weak_ptr<bool> weak, fs::path dir,
                    std::shared_ptr<platform::ImageCodec> codec, std::shared_ptr<std::atomic<bool>> memoryOnly,
                    std::int64_t clearCount) -> Task<> {
        // The coroutine gets its values as parameters because the lambda object is gone by the
        // time it resumes, while parameters live on in its frame. The queued work copies what it
        // needs and leaves the service untouched.
        auto reading = onQueue(workQueue(), [dir, codec, memoryOnly] {
            std::optional<StoredHistory> history;
            std::error_code ec;
            const fs::path file = dir / historyFileName;
            // The link itself is examined, not its target: a dangling link counts as present and
            // goes on to the failed-read path instead of passing for a first run.
            if (!fs::exists(fs::symlink_status(file, ec))) return history;  // a first run
            auto bytes = files::readFile(file);
            std::optional<std::vector<StoredClip>> records;
            if (bytes) {
                auto decoded = decodeJson<std::vector<StoredClip>>(*bytes);
                if (decoded) records = std::move(*decoded);
            }
            if (!records) {
                // Never lost to a bad read: the whole folder goes aside ("Clipboard.unreadable-<UTC date>") and
                // the history starts again beside it; where it cannot move, nothing is written this run.
                if (!files::keepAside(dir)) memoryOnly->store(true);
                return history;
            }
            // From here on a result exists even if no clip survives, which differs from the empty
            // optional returned for a first run or an unreadable file.
            history.emplace();
            for (const auto& record : *records)
                if (auto clip = clipFromStored(record, dir, codec.get())) history->clips.push_back(std::move(*clip));
            // Cuts from the end of the file's order. The records are not cut, which does no harm
            // because thumbnails are looked up by the identifiers of the clips that remain.
            if (history->clips.size() > clipLimit) history->clips.resize(clipLimit);
            history->records = std::move(*records);
            return history;
        });
        std::optional<StoredHistory> history = co_await reading;
        // The liveness check has to come before any use of self, because the service may have been
        // destroyed during the wait.
        if (!weak.lock() || !history) co_return;
        // A clear while the files were read wins over what they held.
        if (self->m_clearCount != clearCount) co_return;
        self->applyLoaded(std::move(*history));
    }(this, alive(), m_storageDirectory, m_codec, m_memoryOnly, m_clearCount);
}

void ClipboardHistoryService::applyLoaded(StoredHistory history) {
    // Published before any thumbnail is ready. Both steps below work from this list, so the
    // assignment has to come first.
    clips = std::move(history.clips);
    for (const auto& clip : clips.get()) requestFileThumbnail(clip);
    loadStoredThumbnails(history.records);
}

void ClipboardHistoryService::loadStoredThumbnails(const std::vector<StoredClip>& records) {
    std::map<Uuid, std::string> stored;
    for (const auto& r : records)
        if (r.thumbnailFile) stored[r.id] = *r.thumbnailFile;
    std::vector<ThumbnailJob> jobs;
    for (const auto& clip : clips.get()) {
        // Other kinds have no picture to decode; file clips had their thumbnails requested in
        // applyLoaded.
        if (clip.kind != Clip::Kind::image || clip.payload.empty()) continue;
        ThumbnailJob job { clip.id, std::nullopt, clip.payload.begin()->second };
        // Only the name a save writes; any other stored name counts as no thumbnail file.
        if (auto it = stored.find(clip.id); it != stored.end() && it->second == thumbnailFileName(clip.id))
            job.thumbnailURL = m_storageDirectory / it->second;
        jobs.push_back(std::move(job));
    }
    if (jobs.empty() || !m_codec) return;
    [](ClipboardHistoryService* self, std::weak_ptr<bool> weak, std::vector<ThumbnailJob> jobs,
       std::shared_ptr<platform::ImageCodec> codec) -> Task<> {
        auto loading = onQueue(thumbnailsQueue(), [jobs = std::move(jobs), codec] {
            std::map<Uuid, platform::Bitmap> out;
            for (const auto& job : jobs) {
                // The stored thumbnail is tried first. If it is missing, unreadable or decodes to
                // nothing, the full picture is decoded instead, so a damaged thumbnail file costs
                // time but not the thumbnail.
                if (job.thumbnailURL)
                    if (auto bytes = files::readFile(*job.thumbnailURL))
                        if (auto bitmap = codec->decode(*bytes); bitmap && !bitmap->isNull()) {
                            out[job.id] = *bitmap;
                            continue;
                        }
                if (auto decoded = decodeImageData(*codec, job.payload); decoded && decoded->thumbnail)
                    out[job.id] = *decoded->thumbnail;
            }
            return out;
        });
        const std::map<Uuid, platform::Bitmap> loaded = co_await loading;
        if (!weak.lock() || loaded.empty()) co_return;
        // Taken afresh after the wait, since clips may have been added or removed meanwhile.
        // Matching by identifier skips those that are gone, and a clip that already has a
        // thumbnail keeps it.
        std::vector<Clip> list = self->clips.get();
        bool changed = false;
        for (auto& clip : list)
            if (auto it = loaded.find(clip.id); it != loaded.end() && !clip.thumbnail) {
                clip.thumbnail = ClipImage::halfSize(it->second);
                // The raw bitmap is kept as well because saveHistory passes it on to be written as
                // the thumbnail file.
                clip.thumbnailBitmap = it->second;
                changed = true;
            }
        // All thumbnails go in with one assignment, and none is made when nothing changed.
        if (changed) self->clips = std::move(list);
    }(this, alive(), std::move(jobs), m_codec);
}

void ClipboardHistoryService::scheduleSave() {
    // Each call restarts the wait, so a burst of changes leads to one save, saveDelay after the
    // last of them.
    m_saveTask.cancel();
    m_saveTask = [](ClipboardHistoryService* self, std::weak_ptr<bool> weak) -> Task<> {
        const bool slept = co_await sleep(saveDelay);
        if (slept && weak.lock()) self->saveHistory();
    }(this, alive());
}

namespace {

// The order protects the history: pictures first, then the JSON that names them, then the removal
// of leftovers. A failure before the JSON is replaced leaves the earlier JSON and the files it
// names in place.
void writeHistoryFiles(const fs::path& dir, std::vector<ClipboardHistoryService::StoredClip> records,
                       const std::vector<ClipboardHistoryService::ImageWrite>& imageWrites, const platform::ImageCodec* codec) {
    if (!Paths::ensurePrivateDirectory(dir)) return;
    std::set<std::string> keep;
    std::error_code ec;
    for (const auto& write : imageWrites) {
        // The file name comes from the clip's identifier and the payload never changes, so a
        // picture already on disk is not written again.
        if (!fs::exists(fs::symlink_status(dir / write.file, ec))) {
            // A failed image write gives the whole save up: nothing is written over or removed.
            if (!files::writeAtomically(dir / write.file, write.data, 0600)) return;
        }
        keep.insert(write.file);
        if (fs::exists(fs::symlink_status(dir / write.thumbnailFile, ec))) {
            keep.insert(write.thumbnailFile);
            // The name is recorded only when the file exists. A thumbnail that cannot be encoded
            // or written does not stop the save; the next load makes it from the picture.
            records[write.record].thumbnailFile = write.thumbnailFile;
        } else if (write.thumbnail && codec) {
            const auto png = codec->encodePng(*write.thumbnail);
            if (png && files::writeAtomically(dir / write.thumbnailFile, *png, 0600)) {
                keep.insert(write.thumbnailFile);
                records[write.record].thumbnailFile = write.thumbnailFile;
            }
        }
    }
    // Done here, off the main thread and before encoding, so malformed bytes in one copied text
    // are replaced rather than passed on to the JSON.
    for (auto& record : records)
        if (record.text) record.text = lossyUtf8(std::move(*record.text));
    const auto json = encodeJson(records);
    if (!json) return;
    const fs::path history = dir / ClipboardHistoryService::historyFileName;
    if (!files::writeAtomically(history, *json, 0600)) return;
    // Removes whatever this save does not name. If a deleted clip leaves B.png behind and the kept
    // names are A.png and A-thumb.png, B.png goes. Anything else placed in this folder is removed
    // too, subfolders included.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == ClipboardHistoryService::historyFileName || keep.count(name)) continue;
        // A separate error code, so a failed removal does not end the loop, whose condition tests
        // ec.
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

}

void ClipboardHistoryService::saveHistory() {
    if (m_memoryOnly->load()) return;
    std::vector<StoredClip> records;
    std::vector<ImageWrite> writes;
    for (const auto& clip : clips.get()) {
        StoredClip r;
        r.id = clip.id;
        r.kind = std::string(toRaw(clip.kind));
        r.preview = clip.preview;
        r.sourceName = clip.sourceName;
        r.sourceBundleID = clip.sourceBundleID;
        r.date = clip.date;
        for (const auto& file : clip.fileURLs) r.filePaths.push_back(file.string());
        r.colorHex = clip.colorHex;
        switch (clip.kind) {
        case Clip::Kind::text:
        case Clip::Kind::link:
        case Clip::Kind::color: {
            const auto it = clip.payload.find(pbt::string);
            // Inside the switch, continue moves on to the next clip, so a clip without its string
            // payload gets no record at all.
            if (it == clip.payload.end()) continue;
            // Made valid UTF-8 on the work queue: a text may be megabytes.
            r.text = stringOf(it->second);
            break;
        }
        case Clip::Kind::file: break;
        case Clip::Kind::image: {
            if (clip.payload.empty()) continue;
            // One representation is stored: the first type name in the map's sorted order. Any
            // further types of the clip are not written.
            const auto& [type, bytes] = *clip.payload.begin();
            // Kept in the list while the app runs, but never stored.
            if (bytes.size() > storedImageByteLimit) continue;
            r.imageFile = imageFileName(clip.id, type);
            r.imageType = type;
            // records.size() is the index this record is about to get, which holds because nothing
            // is appended between here and the push_back below. The bytes are shared with the
            // clip, not copied.
            writes.push_back({ records.size(), *r.imageFile, bytes, thumbnailFileName(clip.id), clip.thumbnailBitmap });
            break;
        }
        }
        records.push_back(std::move(r));
    }
    // Everything is moved or copied into the closure, so the save does not depend on the service
    // staying alive. The serial queue also keeps saves in order and behind a load already queued.
    workQueue().async([dir = m_storageDirectory, records = std::move(records), writes = std::move(writes), codec = m_codec,
                       memoryOnly = m_memoryOnly]() mutable {
        // Checked again because a load queued ahead of this save may have set the flag after the
        // check at the top of saveHistory.
        if (!memoryOnly->load()) writeHistoryFiles(dir, std::move(records), writes, codec.get());
    });
}

}
