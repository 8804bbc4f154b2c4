#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/ImageData.hpp"

namespace tarnwick {

class SerialQueue;

namespace platform {
class Appearance;
class HttpClient;
class ImageCodec;
class Workspace;
}

// The bundle identifier lower-cased the same way in every locale (no Turkish dotless i), as the remote
// lookup's keys and the companion's identifier are compared.
std::string lowercasedBundleIdentifier(std::string_view identifier);

// Least recently used first out, at most `limit` entries. An entry may go at any time; nobody is told.
template <class V> class IconMemoryCache {
public:
    explicit IconMemoryCache(std::size_t limit) : m_limit(limit) {}
    const V* find(const std::string& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second);
        return &it->second->second;
    }
    bool contains(const std::string& key) const { return m_index.contains(key); }
    void put(const std::string& key, V value) {
        if (const auto it = m_index.find(key); it != m_index.end()) {
            it->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        m_order.emplace_front(key, std::move(value));
        m_index[key] = m_order.begin();
        while (m_order.size() > m_limit) {
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }
    void clear() {
        m_index.clear();
        m_order.clear();
    }
    std::size_t size() const { return m_order.size(); }

private:
    std::size_t m_limit;
    std::list<std::pair<std::string, V>> m_order;
    std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> m_index;
};

// Where the application's views get the icons of applications and files. Keys carry the appearance word
// ("Light" or "Dark"), so an appearance change empties every cache and raises the generation. Every answer
// comes from memory: a miss answers none and asks a worker, which finds the picture (the workspace's icon
// theme, the running process, the remote artwork file), decodes and redraws it; its arrival raises the
// generation once, and the views that redraw then find it. For applications not installed here a caller may
// allow a remote lookup: artwork found at the configured lookup host, drawn into a rounded square and kept
// as a PNG file for 30 days.
class AppIconCache final : public ObservableObject {
public:
    struct Setup {
        // None: the installed services' own.
        std::shared_ptr<platform::Workspace> workspace;
        std::shared_ptr<platform::Appearance> appearance;
        std::shared_ptr<platform::ImageCodec> codec;
        std::shared_ptr<platform::HttpClient> http;
        // The icon of an application's location or of a file, asked on the worker; none: the workspace's.
        std::function<platform::ImageData(const std::filesystem::path&)> iconSource;
        // Where the remote icon files live; none: <caches>/Tarnwick/RemoteAppIcons.
        std::optional<std::filesystem::path> remoteIconFolder;
        // The locale's region ("GB"); none: the current locale's.
        std::function<std::string()> region;
        // The lookup host ("host" or "host:port") and the artwork domain; none: the user defaults below.
        std::function<std::string()> lookupHost;
        std::function<std::string()> artworkDomain;
        // How many pictures each memory cache keeps.
        std::size_t countLimit { 256 };
    };

    // The settings naming the lookup host and the artwork domain; empty by default, and with no lookup host
    // no remote lookup is made.
    static constexpr const char* lookupHostKey = "tarnwick.appIcons.lookupHost";
    static constexpr const char* artworkDomainKey = "tarnwick.appIcons.artworkDomain";
    // The companion phone application's identifier: it shows this application's icon.
    static constexpr const char* companionIdentifier = "HV.TarnwickPhone";

    static constexpr double remoteFreshSeconds = 2'592'000;
    static constexpr double remoteBackOffSeconds = 600;
    static constexpr std::size_t lookupBodyLimit = 1'048'576;
    static constexpr std::size_t artworkBodyLimit = 5'242'880;
    static constexpr double lookupTimeout = 8;
    static constexpr double artworkTimeout = 12;
    // A picture declaring more pixels than this on a side is refused before it is decoded.
    static constexpr int maxDecodedSide = 4096;

    static AppIconCache& shared();
    AppIconCache();
    explicit AppIconCache(Setup setup);
    ~AppIconCache() override;
    AppIconCache(const AppIconCache&) = delete;
    AppIconCache& operator=(const AppIconCache&) = delete;

    Published<int> generation { this, 0 };

    // "Dark" or "Light", read afresh each time.
    std::string appearanceWord() const;

    // The application's icon, none while it is being found or when there is none (callers draw their own
    // placeholder). With `allowsRemoteLookup`, an application that is not installed here gets its remote
    // artwork.
    std::optional<platform::Bitmap> icon(const std::string& bundleID, bool allowsRemoteLookup = false);
    // The running process's own icon, else the application's (that answer is kept only under its own key).
    std::optional<platform::Bitmap> runningApplicationIcon(const std::string& bundleID, std::int32_t processIdentifier,
                                                           std::optional<Date> launchDate);
    // The file's icon by its type; a missing file gets the generic file icon.
    std::optional<platform::Bitmap> fileIcon(const std::string& path);
    // The application's icon drawn flat at 128 points, 256 × 256 pixels, its own transparency kept.
    std::optional<platform::Bitmap> flatIcon(const std::string& bundleID);
    // Drops every picture in memory and raises the generation; remote lookups, failures and files stay.
    void flush();

    // The cache keys, exactly as the maps hold them.
    std::string rawKey(const std::string& bundleID) const { return "raw|" + appearanceWord() + "|" + bundleID; }
    std::string fileKey(const std::string& path) const { return "file|" + appearanceWord() + "|" + path; }
    std::string flatKey(const std::string& bundleID) const { return "flat|" + appearanceWord() + "|" + bundleID; }
    std::string runtimeKey(const std::string& bundleID, std::int32_t processIdentifier, std::optional<Date> launchDate) const;
    // Whether a picture (or a known absence) is held under the key.
    bool holds(const std::string& key) const;

    // ---- Remote icons
    struct CachedRemoteIcon {
        std::optional<platform::Bitmap> image;
        bool isStale { true };
    };
    // From any thread: the file's picture and whether it is 30 days old or more.
    CachedRemoteIcon cachedRemoteIcon(const std::string& bundleID) const;
    // Starts a lookup unless one runs for the identifier in any letter case or one failed less than 600 s ago.
    void requestRemoteIcon(const std::string& bundleID);
    using BytesCompletion = std::function<void(std::optional<Bytes>)>;
    // The artwork's bytes for the identifier, trying the region's country, then "US".
    void fetchRemoteIcon(const std::string& bundleID, BytesCompletion completion);
    // The accepted artwork URL of the first result matching the identifier.
    void lookupArtworkURL(const std::string& bundleID, const std::string& country,
                          std::function<void(std::optional<std::string>)> completion);
    struct NormalizedIcon {
        platform::Bitmap image;
        Bytes png;
    };
    // From any thread: the artwork drawn into the rounded square, 256 × 256 pixels.
    std::optional<NormalizedIcon> normalizedRemoteIcon(const Bytes& artwork) const;
    // From any thread: writes the file atomically (folder 0700, file 0600); errors are dropped.
    void storeRemoteIcon(const Bytes& png, const std::string& bundleID) const;
    std::optional<std::filesystem::path> remoteIconDirectory() const;
    std::optional<std::filesystem::path> remoteIconFileURL(const std::string& bundleID) const;

    // The countries to ask, in order, for a region.
    static std::vector<std::string> lookupCountries(std::string region);
    // Whether an artwork URL is https on the domain or one of its subdomains.
    static bool acceptsArtworkURL(const std::string& url, const std::string& domain);
    // The lookup request's URL; none when it cannot be formed.
    static std::optional<std::string> lookupURL(const std::string& host, const std::string& bundleID, const std::string& country);
    // The accepted artwork URL from a lookup body; none when it does not decode or nothing matches.
    static std::optional<std::string> artworkFromLookup(const Bytes& body, const std::string& bundleID, const std::string& domain);

    // Remote lookups running, and the failure times, by lower-cased identifier.
    bool isLookingUp(const std::string& bundleID) const { return m_remoteTasks.contains(lowercasedBundleIdentifier(bundleID)); }
    std::optional<Date> lastRemoteFailure(const std::string& bundleID) const;

    // The worker the pictures are found and drawn on (tests drain it).
    SerialQueue& worker() { return *m_worker; }
    // Called on the worker before each picture is found there (tests check the thread).
    std::function<void()> workerHook;

private:
    struct Found;
    std::optional<std::filesystem::path> applicationURL(const std::string& bundleID) const;
    std::optional<platform::Bitmap> lookUp(IconMemoryCache<std::optional<platform::Bitmap>>& cache, const std::string& key);
    void load(const std::string& pendingKey, std::function<Found()> work);
    void loadRemoteFile(const std::string& bundleID);
    void finishRemote(const std::string& bundleID, const std::string& key, std::optional<Bytes> bytes);
    void recordFailure(const std::string& key);
    std::optional<platform::Bitmap> decodeIcon(const Bytes& data) const;
    std::optional<platform::Bitmap> drawFlat(const platform::Bitmap& icon) const;
    void tryCountry(std::string bundleID, std::vector<std::string> countries, std::size_t index, BytesCompletion completion);
    std::string lookupHost() const;
    std::string artworkDomain() const;

    Setup m_setup;
    std::unique_ptr<SerialQueue> m_worker;
    std::shared_ptr<bool> m_alive;
    IconMemoryCache<std::optional<platform::Bitmap>> m_cache;
    IconMemoryCache<std::optional<platform::Bitmap>> m_flatCache;
    IconMemoryCache<std::optional<platform::Bitmap>> m_runningCache;
    // Keys a worker is finding, and how many flushes have happened (answers of an older one are dropped).
    std::set<std::string> m_pending;
    std::uint64_t m_epoch { 0 };
    std::set<std::string> m_remoteTasks;
    std::map<std::string, Date> m_remoteFailures;
    std::size_t m_failureLimit;
    std::map<std::uint64_t, Cancellable> m_requests;
    std::uint64_t m_nextRequest { 0 };
    Cancellable m_appearanceObserver;
};

}
