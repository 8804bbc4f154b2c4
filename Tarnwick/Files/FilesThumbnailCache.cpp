/*
 * Pictures for tray entries are answered from memory here, while slow work runs elsewhere and
 * reports back. The lookups return at once with what is held; a missing icon goes to the disk
 * store's queue and returns through iconArrived on the main loop. New images and statuses enter
 * through admit and setStatus, which raise the entry's revision so that its views read again. Rows
 * are found by entry id but compared by content key, so a status left from an earlier state of a
 * file no longer matches. Running loads are told apart by token.
 */
#include "Tarnwick/Files/FilesThumbnailCache.hpp"

#include <cstring>

#include "Foundation/TextFormat.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Files/FilesJson.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

std::string urlText(const fs::path& url) { return filesjson::fileURLString(url); }

// Takes the exact bits of the double, not rounded text, so dates that differ by the smallest step
// still give different keys: 1.0 second becomes 4607182418800017408. No date gives 0.
std::uint64_t dateBits(const std::optional<Date>& date) {
    if (!date) return 0;
    const double seconds = date->timeIntervalSinceReferenceDate();
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    return bits;
}

}

// A codec or icon source passed in wins over the installed services. With neither, icon() hands
// out empty bitmaps.
FilesThumbnailCache::FilesThumbnailCache(std::shared_ptr<ImageCache> images, std::optional<fs::path> folder, MakeJob makeJob,
                                         std::shared_ptr<const platform::ImageCodec> codec, IconSource iconSource)
    : images(images ? std::move(images) : std::make_shared<ImageCache>()), makeJob(std::move(makeJob)),
      m_codec(std::move(codec)), m_iconSource(std::move(iconSource)) {
    if (platform::Services::isInstalled()) {
        auto& s = platform::Services::current();
        if (!m_codec) m_codec = s.imageCodec;
        // Held weakly: a lookup still on its way when the services go must not be what keeps the workspace.
        if (!m_iconSource && s.workspace)
            m_iconSource = [workspace = std::weak_ptr(s.workspace)](const fs::path& file) {
                // The lock keeps the workspace alive for the length of the call. Once it is gone
                // the empty data counts as "no icon".
                const auto alive = workspace.lock();
                return alive ? alive->icon(file) : platform::ImageData {};
            };
    }
    // Must follow the fallback above, since the store takes its own copy of the codec pointer.
    disk = std::make_shared<FilesThumbnailDiskStore>(std::move(folder), m_codec);
    // The qualified name matters: the parameter of the same name has already been moved from. The
    // same holds for images below.
    if (!this->makeJob) this->makeJob = &FilesThumbnailCache::defaultMakeJob;
    // A cache passed in by the caller gets these limits too, and evicts at once if it holds more.
    // At the fixed cost per image, 48 images come to 10,982,400, below the cost limit, so the
    // count is reached first.
    this->images->setCountLimit(imageCountLimit);
    this->images->setTotalCostLimit(imageCostLimit);
    icons.setCountLimit(iconCountLimit);
}

std::shared_ptr<FilesThumbnailJob> FilesThumbnailCache::defaultMakeJob(const fs::path& file) {
    std::shared_ptr<platform::Thumbnails> thumbnails;
    if (platform::Services::isInstalled()) thumbnails = platform::Services::current().thumbnails;
    return FilesThumbnailJob::rendering(std::move(thumbnails), file);
}

// Prefers the volume's UUID and falls back on the device number. With device 7, inode 42, birth
// 100 s and 5 ns, no date and no size, the part after the URL reads "|device:7:42:100:5|0|-1". The
// -1 keeps an unknown size apart from an empty file.
std::string FilesThumbnailCache::cacheKey(const FilesTrayEntry& e) {
    const FilesIdentity& i = e.identity;
    const std::string volume = i.volumeUUID ? *i.volumeUUID : "device:" + std::to_string(i.device);
    return "v1|" + urlText(e.url) + "|" + volume + ":" + std::to_string(i.inode) + ":" + std::to_string(i.birthSeconds) + ":" +
           std::to_string(i.birthNanoseconds) + "|" + std::to_string(dateBits(e.modifiedAt)) + "|" +
           std::to_string(e.byteCount.value_or(-1));
}

// Unlike cacheKey, this includes availability, so a file that changes from cloud-only to available
// no longer matches its old mark.
std::string FilesThumbnailCache::skipKey(const FilesTrayEntry& e) {
    const FilesIdentity& i = e.identity;
    const double seconds = e.modifiedAt ? e.modifiedAt->timeIntervalSinceReferenceDate() : 0;
    return e.id.uuidString() + "|" + urlText(e.url) + "|" + std::to_string(i.device) + ":" + std::to_string(i.inode) + ":" +
           std::to_string(i.birthSeconds) + ":" + std::to_string(i.birthNanoseconds) + "|" + std::string(toRaw(e.availability)) +
           "|" + doubleDescription(seconds) + "|" + std::to_string(e.byteCount.value_or(-1));
}

// Ends in "|retry:0" until retry() first counts up, then "|retry:1". Pruning an entry takes its
// count back to 0.
std::string FilesThumbnailCache::taskKey(const FilesTrayEntry& e) const {
    const auto retries = retryRevisions.find(e.id);
    return cacheKey(e) + "|" + std::string(toRaw(e.availability)) + "|retry:" +
           std::to_string(retries == retryRevisions.end() ? 0 : retries->second);
}

// The table holds weak pointers only: the caller must keep the result, or notify() finds nobody. A
// live observation is shared, so every view of an entry follows one revision.
std::shared_ptr<FilesThumbnailObservation> FilesThumbnailCache::observation(const Uuid& id) {
    if (const auto it = observations.find(id); it != observations.end())
        if (auto alive = it->second.value.lock()) return alive;
    // Only expired rows go, so the table can grow past the limit while more observations than that
    // are alive.
    if (observations.size() > bookkeepingLimit)
        std::erase_if(observations, [](const auto& row) { return row.second.value.expired(); });
    auto made = std::make_shared<FilesThumbnailObservation>();
    observations[id] = { made };
    return made;
}

// Both cachedImage and cachedStatus ask this first, so an entry that turns unavailable stops
// showing an image that is still in memory.
bool FilesThumbnailCache::isEligible(const FilesTrayEntry& e) {
    return e.isImageOrPDF() && (e.availability == FilesAvailability::available || e.availability == FilesAvailability::cloudOnly);
}

std::optional<platform::Bitmap> FilesThumbnailCache::cachedImage(const FilesTrayEntry& e) {
    if (!isEligible(e)) return std::nullopt;
    return images->object(cacheKey(e));
}

platform::Bitmap FilesThumbnailCache::icon(const FilesTrayEntry& e) {
    const std::string key = cacheKey(e);
    if (auto held = icons.object(key)) return *held;
    if (!m_iconSource || !m_codec) {
        // The empty bitmap is stored as an answer, so the next call for this key ends at the first
        // lookup.
        icons.setObject({}, key);
        return {};
    }
    // One lookup runs per key. If entries A and B ask for the same key, A starts the lookup and B
    // only joins the waiting set; both are notified when the icon arrives.
    const auto [lookup, fresh] = m_iconLookups.try_emplace(key);
    lookup->second.insert(e.id);
    if (!fresh) return {};
    // The type and the theme's pictures are read from disk: on the disk store's queue, the answer back on
    // the main loop.
    disk->queue().async([weak = weak_from_this(), loop = &RunLoop::main(), source = m_iconSource, codec = m_codec, url = e.url, key] {
        // Stays null when there is no data or it does not decode. It is posted all the same,
        // because iconArrived must clear the lookup.
        platform::Bitmap image;
        const auto data = source(url);
        if (!data.data.empty())
            if (auto decoded = codec->decode(data.data)) image = std::move(*decoded);
        RunLoop::postIfAlive(loop, [weak, key, image = std::move(image)] {
            if (const auto self = weak.lock()) self->iconArrived(key, image);
        });
    });
    return {};
}

void FilesThumbnailCache::iconArrived(const std::string& key, const platform::Bitmap& image) {
    const auto lookup = m_iconLookups.find(key);
    if (lookup == m_iconLookups.end()) return;
    // Moved out before the row is erased. The icon is stored before anyone is notified, so a view
    // that asks again finds it in memory.
    const std::set<Uuid> waiting = std::move(lookup->second);
    m_iconLookups.erase(lookup);
    // An empty result is kept as well, which stops a file without an icon from being looked up at
    // each redraw.
    icons.setObject(image, key);
    // No icon looks as the wait did: nothing to draw again.
    if (image.isNull()) return;
    for (const Uuid& id : waiting) notify(id);
}

FilesThumbnailStatus FilesThumbnailCache::cachedStatus(const FilesTrayEntry& e) {
    if (!isEligible(e)) return FilesThumbnailStatus::idle();
    const std::string key = cacheKey(e);
    // An image in memory outranks any stored row. A row counts only for the current key: a failure
    // recorded before the file was edited reads as idle.
    if (images->object(key)) return FilesThumbnailStatus::ready();
    if (const auto row = states.find(e.id); row != states.end() && row->second.key == key) return row->second.status;
    return FilesThumbnailStatus::idle();
}

void FilesThumbnailCache::notify(const Uuid& id) {
    const auto it = observations.find(id);
    if (it == observations.end()) return;
    if (auto alive = it->second.value.lock()) alive->revision = alive->revision.get() + 1;
}

void FilesThumbnailCache::setStatus(const FilesThumbnailStatus& status, const FilesTrayEntry& e) {
    const std::string key = cacheKey(e);
    // Repeating a status for the same key neither writes nor notifies, which spares the views a
    // redraw.
    if (const auto row = states.find(e.id); row != states.end() && row->second.key == key && row->second.status == status) return;
    states[e.id] = { key, status };
    notify(e.id);
}

void FilesThumbnailCache::admit(const platform::Bitmap& image, const FilesTrayEntry& e) {
    const std::string key = cacheKey(e);
    // When the file has changed, say from 100 to 120 bytes, its key has too, and the image under
    // the old key would only take up room.
    if (const auto old = cachedKeys.find(e.id); old != cachedKeys.end() && old->second != key) images->removeObject(old->second);
    cachedKeys[e.id] = key;
    images->setObject(image, key, imageCost);
    // Readiness is read from the image itself, so no row is needed. If the image is evicted later,
    // the status falls back to idle.
    states.erase(e.id);
    skippedKeys.erase(e.id);
    notify(e.id);
}

// Does nothing while an image is held or a request is running, or when the entry has neither
// failed nor been skipped.
void FilesThumbnailCache::retry(const FilesTrayEntry& e) {
    if (isEligible(e) && images->object(cacheKey(e))) return;
    if (requests.count(e.id)) return;
    if (cachedStatus(e).kind == FilesThumbnailStatus::Case::failed) states.erase(e.id);
    else if (!skippedKeys.count(e.id)) return;
    skippedKeys.erase(e.id);
    // The higher count changes taskKey, and the notification makes the views compute it again,
    // which restarts their load.
    ++retryRevisions[e.id];
    notify(e.id);
}

void FilesThumbnailCache::finishRequest(const FilesTrayEntry& e, const Uuid& token) {
    // The token guards a newer load: if B has replaced A in the table, A finishing late must not
    // clear B's request. Only a loading row is removed; a failure stays visible.
    if (const auto it = requests.find(e.id); it != requests.end() && it->second == token) {
        requests.erase(it);
        if (const auto row = states.find(e.id); row != states.end() && row->second.status.kind == FilesThumbnailStatus::Case::loading) {
            states.erase(row);
            notify(e.id);
        }
    }
    if (const auto it = jobs.find(e.id); it != jobs.end() && it->second.token == token) jobs.erase(it);
}

void FilesThumbnailCache::dropJob(const Uuid& id) {
    const auto it = jobs.find(id);
    if (it == jobs.end()) return;
    // This copy keeps the job alive after its row is gone. The row goes first, so whatever
    // finish() sets off no longer finds it.
    const auto job = it->second.job;
    jobs.erase(it);
    if (job && !job->result) {
        job->finish(FilesThumbnailFailure::cancelled());
        if (job->cancelRequest) job->cancelRequest();
    }
}

void FilesThumbnailCache::pruneBookkeeping(const FilesTrayStore& store) {
    // Counts rows, not entries: 50 entries with rows in three of these tables make 150 and pass
    // the limit of 128.
    if (states.size() + cachedKeys.size() + retryRevisions.size() + skippedKeys.size() <= bookkeepingLimit) return;
    std::set<Uuid> shown;
    for (const auto& e : store.shownEntries()) shown.insert(e.id);
    // Ids are gathered first, because erasing from a map while looping over it would invalidate
    // the loop's iterator.
    std::set<Uuid> stale;
    auto collect = [&](const auto& table) {
        for (const auto& row : table)
            if (!shown.count(row.first)) stale.insert(row.first);
    };
    collect(states);
    collect(cachedKeys);
    collect(retryRevisions);
    collect(requests);
    collect(jobs);
    collect(skippedKeys);
    for (const Uuid& id : stale) {
        // Removed before the job is cancelled, so a load that then calls finishRequest finds its
        // token gone.
        requests.erase(id);
        dropJob(id);
        if (const auto key = cachedKeys.find(id); key != cachedKeys.end()) {
            images->removeObject(key->second);
            cachedKeys.erase(key);
        }
        states.erase(id);
        retryRevisions.erase(id);
        skippedKeys.erase(id);
    }
    std::erase_if(observations, [](const auto& row) { return row.second.value.expired(); });
    // Notified last, when every table is already consistent for views that read again.
    for (const Uuid& id : stale) notify(id);
}

}
