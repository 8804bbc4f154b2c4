#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/ImageData.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesThumbnailDiskStore.hpp"
#include "Tarnwick/Files/FilesThumbnailJob.hpp"
#include "Tarnwick/Files/FilesTrayEntry.hpp"

namespace tarnwick {

class FilesTrayStore;

namespace platform {
class ImageCodec;
class Thumbnails;
}

// A small least-recently-used cache with a count limit and a total cost limit (0: none); any thread.
// It may drop anything at any time: what it held is simply made again.
template <class V> class FilesMemoryCache {
public:
    std::optional<V> object(const std::string& key) {
        std::lock_guard hold(m_lock);
        const auto it = m_index.find(key);
        if (it == m_index.end()) return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->value;
    }
    // Whether the key is held, leaving the order of use as it is.
    bool contains(const std::string& key) const {
        std::lock_guard hold(m_lock);
        return m_index.count(key) > 0;
    }
    void setObject(V value, const std::string& key, std::int64_t cost = 0) {
        std::lock_guard hold(m_lock);
        eraseLocked(key);
        m_order.push_front({ key, std::move(value), cost });
        m_index[key] = m_order.begin();
        m_totalCost += cost;
        evictLocked();
    }
    void removeObject(const std::string& key) {
        std::lock_guard hold(m_lock);
        eraseLocked(key);
    }
    void removeAllObjects() {
        std::lock_guard hold(m_lock);
        m_order.clear();
        m_index.clear();
        m_totalCost = 0;
    }
    void setCountLimit(std::size_t limit) {
        std::lock_guard hold(m_lock);
        m_countLimit = limit;
        evictLocked();
    }
    void setTotalCostLimit(std::int64_t limit) {
        std::lock_guard hold(m_lock);
        m_costLimit = limit;
        evictLocked();
    }
    std::size_t countLimit() const { return m_countLimit; }
    std::int64_t totalCostLimit() const { return m_costLimit; }
    std::size_t count() const {
        std::lock_guard hold(m_lock);
        return m_order.size();
    }

private:
    struct Item {
        std::string key;
        V value;
        std::int64_t cost;
    };
    void eraseLocked(const std::string& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return;
        m_totalCost -= it->second->cost;
        m_order.erase(it->second);
        m_index.erase(it);
    }
    void evictLocked() {
        while (!m_order.empty() && ((m_countLimit && m_order.size() > m_countLimit) || (m_costLimit && m_totalCost > m_costLimit)))
            eraseLocked(m_order.back().key);
    }
    mutable std::mutex m_lock;
    std::list<Item> m_order;
    std::unordered_map<std::string, typename std::list<Item>::iterator> m_index;
    std::size_t m_countLimit { 0 };
    std::int64_t m_costLimit { 0 };
    std::int64_t m_totalCost { 0 };
};

// Tells the views of one entry to read its image, icon and status again.
class FilesThumbnailObservation : public ObservableObject {
public:
    Published<std::int64_t> revision { this, 0 };
};

struct WeakFilesThumbnailObservation {
    std::weak_ptr<FilesThumbnailObservation> value;
};

// Where the Files views get a picture for an entry: a rendered thumbnail for images and PDFs, the file's icon
// otherwise and until then; with the per-entry status, observation and load bookkeeping. Main thread only.
class FilesThumbnailCache : public ObservableObject, public std::enable_shared_from_this<FilesThumbnailCache> {
public:
    using ImageCache = FilesMemoryCache<platform::Bitmap>;
    using MakeJob = std::function<std::shared_ptr<FilesThumbnailJob>(const std::filesystem::path&)>;
    static constexpr std::size_t imageCountLimit = 48;
    static constexpr std::int64_t imageCostLimit = 16'777'216;
    static constexpr std::int64_t imageCost = 228'800;
    static constexpr std::size_t iconCountLimit = 128;
    static constexpr std::size_t bookkeepingLimit = 128;
    static constexpr int renderingSlots = 2;
    static constexpr double slotPollInterval = 0.06;
    static constexpr double preparationDeadline = 20;

    // A file's icon, for any path, a missing one included. It may read the disk: it runs on the disk store's
    // queue, never on the main thread.
    using IconSource = std::function<platform::ImageData(const std::filesystem::path&)>;

    // The codec and the icons come from the installed platform bundle unless given.
    FilesThumbnailCache(std::shared_ptr<ImageCache> images, std::optional<std::filesystem::path> folder, MakeJob makeJob = {},
                        std::shared_ptr<const platform::ImageCodec> codec = nullptr, IconSource iconSource = {});
    // A renderer's job for the prepared file, bound to the installed thumbnailer.
    static std::shared_ptr<FilesThumbnailJob> defaultMakeJob(const std::filesystem::path& file);

    std::map<Uuid, WeakFilesThumbnailObservation> observations;
    std::shared_ptr<ImageCache> images;
    ImageCache icons;
    MakeJob makeJob;
    std::shared_ptr<FilesThumbnailDiskStore> disk;
    int activeCount { 0 };
    std::map<Uuid, Uuid> requests;
    struct JobRow {
        Uuid token;
        std::shared_ptr<FilesThumbnailJob> job;
    };
    std::map<Uuid, JobRow> jobs;
    struct StateRow {
        std::string key;
        FilesThumbnailStatus status;
    };
    std::map<Uuid, StateRow> states;
    std::map<Uuid, std::string> cachedKeys;
    std::map<Uuid, std::int64_t> retryRevisions;
    std::map<Uuid, std::string> skippedKeys;
    // For tests of the cloud paths only: the hooks every load passes to the store's preparation (off).
    FilesPreviewPreparation::FixtureHooks preparationFixtureHooks;

    // Names the entry's image, icon and disk file; changes with its place, identity, modification or size.
    static std::string cacheKey(const FilesTrayEntry& entry);
    // Marks a skipped preparation; changes with the entry's id, place, identity, availability, date or size.
    static std::string skipKey(const FilesTrayEntry& entry);
    // What a thumbnail view's load is keyed by: a retry or an availability change restarts it.
    std::string taskKey(const FilesTrayEntry& entry) const;

    std::shared_ptr<FilesThumbnailObservation> observation(const Uuid& id);
    static bool isEligible(const FilesTrayEntry& entry);
    std::optional<platform::Bitmap> cachedImage(const FilesTrayEntry& entry);
    // The icon in memory; else none for now, while it is looked up off the main thread: the entry is notified
    // once when an icon arrives.
    platform::Bitmap icon(const FilesTrayEntry& entry);
    FilesThumbnailStatus cachedStatus(const FilesTrayEntry& entry);
    void notify(const Uuid& id);
    void setStatus(const FilesThumbnailStatus& status, const FilesTrayEntry& entry);
    void admit(const platform::Bitmap& image, const FilesTrayEntry& entry);
    // The user's "try again".
    void retry(const FilesTrayEntry& entry);
    void finishRequest(const FilesTrayEntry& entry, const Uuid& token);
    void pruneBookkeeping(const FilesTrayStore& store);
    // Brings the entry's thumbnail into memory: from the disk store, else prepared and rendered (two at a time).
    Task<> loadThumbnail(FilesTrayEntry entry, std::shared_ptr<FilesTrayStore> store);

private:
    void dropJob(const Uuid& id);
    void iconArrived(const std::string& key, const platform::Bitmap& image);
    std::shared_ptr<const platform::ImageCodec> m_codec;
    IconSource m_iconSource;
    // The icons on their way, by cache key, with the entries that asked for each.
    std::map<std::string, std::set<Uuid>> m_iconLookups;
};

// The item at the URL is still the regular, local file that the identity describes.
bool thumbnailSourceMatchesIdentity(const std::filesystem::path& url, const FilesIdentity& identity);
// The fuller check before rendering, off the main thread: not a package, not a link, and still the same file.
bool thumbnailSourceIsReady(const std::filesystem::path& url, const FilesIdentity& identity);

}
