/*
 * Serves application and file icons from memory and loads misses in the background, raising
 * generation when a picture arrives so that callers can ask again. Three caches hold plain, flat
 * and running-application icons, and an entry without a picture is a known absence. A serial
 * worker reads, decodes and draws; its results return to the main loop, where the caches and the
 * bookkeeping change. An application that is not installed can be fetched remotely: first from a
 * file on disk, then by a lookup and an artwork request for each country in turn.
 */
#include "Tarnwick/Apps/AppIconCache.hpp"

#include <sys/stat.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Images.hpp"
#include "Platform/Path.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/Fnv1a.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using platform::Bitmap;

std::string lowercasedBundleIdentifier(std::string_view identifier) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), std::int32_t(identifier.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace {

// The region of a locale identifier ("en_GB" → "GB", "de-AT.UTF-8" → "AT"), upper-cased; empty without one.
std::string regionOfLocale(const std::string& identifier) {
    // Encoding and modifier go first, so "de-AT.UTF-8" becomes "de-AT". Without either, npos keeps
    // the whole text.
    std::string id = identifier.substr(0, identifier.find_first_of(".@"));
    const auto sep = id.find_first_of("_-");
    if (sep == std::string::npos) return {};
    std::string rest = id.substr(sep + 1);
    // A script comes first in "zh_Hant_TW".
    if (rest.size() == 4) {
        const auto next = rest.find_first_of("_-");
        if (next == std::string::npos) return {};
        rest = rest.substr(next + 1);
    } else if (const auto next = rest.find_first_of("_-"); next != std::string::npos) {
        // A separator at index 4 means that a script comes first: "Hant_TW" leaves "TW", while
        // "US_POSIX" is cut to "US".
        if (next == 4) rest = rest.substr(next + 1);
        else rest = rest.substr(0, next);
    }
    rest = rest.substr(0, rest.find_first_of("_-"));
    // Regions have two letters or three digits, as in "GB" or "419"; any other length counts as no
    // region.
    if (rest.size() != 2 && rest.size() != 3) return {};
    for (char& c : rest) c = char(std::toupper(static_cast<unsigned char>(c)));
    return rest;
}

// No value when the file cannot be examined, which cachedRemoteIcon treats as stale. Nanoseconds
// become the fraction of the second.
std::optional<Date> modificationDate(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    return Date::fromTimeIntervalSince1970(double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9);
}

bool isHttps(const std::string& url) {
    const auto parts = UrlComponents::parse(url);
    if (!parts || !parts->scheme) return false;
    std::string scheme = *parts->scheme;
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "https";
}

// The MIME type a response names, without its parameters; none when it names none.
std::optional<std::string> mimeTypeOf(const platform::HttpResponse& response) {
    const auto header = response.header("Content-Type");
    if (!header) return std::nullopt;
    // "image/png; q=1" gives "image/png". Without a semicolon, npos keeps the whole header.
    std::string type = text::trimmingWhitespace(header->substr(0, header->find(';')));
    if (type.empty()) return std::nullopt;
    return type;
}

}

// What a worker found for one key: the pictures to keep, each under its key, or a known absence.
struct AppIconCache::Found {
    // Each list goes to the cache of its kind: raw to m_cache, flat to m_flatCache, running to
    // m_runningCache. An entry without a bitmap is stored too, so the key is not loaded again
    // while the entry stays in the cache.
    std::vector<std::pair<std::string, std::optional<Bitmap>>> raw;
    std::vector<std::pair<std::string, std::optional<Bitmap>>> flat;
    std::vector<std::pair<std::string, std::optional<Bitmap>>> running;
    // Whether a picture arrived (absences raise nothing).
    bool arrived() const {
        for (const auto* list : { &raw, &flat, &running })
            for (const auto& [key, image] : *list)
                if (image) return true;
        return false;
    }
};

AppIconCache& AppIconCache::shared() {
    // Never deleted, so its destructor, which waits for the worker, does not run while the process
    // exits.
    static AppIconCache* cache = new AppIconCache();
    return *cache;
}

AppIconCache::AppIconCache() : AppIconCache(Setup {}) {}

AppIconCache::AppIconCache(Setup setup)
    : m_setup(std::move(setup)), m_worker(std::make_unique<SerialQueue>("tarnwick.appicons")), m_alive(std::make_shared<bool>(true)),
      m_cache(m_setup.countLimit), m_flatCache(m_setup.countLimit), m_runningCache(m_setup.countLimit),
      m_failureLimit(m_setup.countLimit) {
    // Installed services fill only what the Setup left empty, so anything passed in takes
    // precedence.
    if (platform::Services::isInstalled()) {
        auto& s = platform::Services::current();
        if (!m_setup.workspace) m_setup.workspace = s.workspace;
        if (!m_setup.appearance) m_setup.appearance = s.appearance;
        if (!m_setup.codec) m_setup.codec = s.imageCodec;
        if (!m_setup.http) m_setup.http = s.http;
    }
    if (!m_setup.iconSource && m_setup.workspace)
        m_setup.iconSource = [workspace = std::weak_ptr(m_setup.workspace)](const fs::path& file) {
            // The weak pointer does not keep the workspace alive; once it is gone the source
            // returns an empty image.
            const auto alive = workspace.lock();
            return alive ? alive->icon(file) : platform::ImageData {};
        };
    // A change of appearance drops all cached icons, and flush also voids the loads already under
    // way.
    if (m_setup.appearance)
        m_appearanceObserver = m_setup.appearance->didChangeEffectiveAppearance.connect(
            [this](const platform::AppearanceName&) { flush(); });
}

// The order matters. The flag falls first, so callbacks that arrive during or after the teardown
// return before touching a member. The worker goes last because its queued work still uses this
// object's codec and icon source.
AppIconCache::~AppIconCache() {
    *m_alive = false;
    m_appearanceObserver.cancel();
    m_requests.clear();
    // Work still queued finishes before the worker goes; its answers find the cache gone.
    m_worker.reset();
}

std::string AppIconCache::appearanceWord() const {
    return m_setup.appearance && m_setup.appearance->isDark() ? "Dark" : "Light";
}

// The system reuses process ids, so the launch date separates two runs with the same one. Without
// a date the key ends in -1.0, as in "runtime|Dark|org.example.App|42|-1.0".
std::string AppIconCache::runtimeKey(const std::string& bundleID, std::int32_t pid, std::optional<Date> launchDate) const {
    const std::string launched = launchDate ? doubleDescription(launchDate->timeIntervalSinceReferenceDate()) : "-1.0";
    return "runtime|" + appearanceWord() + "|" + bundleID + "|" + std::to_string(pid) + "|" + launched;
}

bool AppIconCache::holds(const std::string& key) const {
    return m_cache.contains(key) || m_flatCache.contains(key) || m_runningCache.contains(key);
}

// An empty result means either that the key is not held or that it is a known absence; holds() is
// true only for the second.
std::optional<Bitmap> AppIconCache::lookUp(IconMemoryCache<std::optional<Bitmap>>& cache, const std::string& key) {
    if (const auto* held = cache.find(key)) return *held;
    return std::nullopt;
}

// The companion identifier resolves to the bundle of the running application itself, with no
// search by identifier if that has no URL. Both sides are lower-cased, so spelling in another case
// still matches.
std::optional<fs::path> AppIconCache::applicationURL(const std::string& bundleID) const {
    if (!m_setup.workspace) return std::nullopt;
    if (lowercasedBundleIdentifier(bundleID) == lowercasedBundleIdentifier(companionIdentifier)) {
        if (const auto self = m_setup.workspace->currentApplication())
            if (const auto url = self->bundleURL()) return url;
        return std::nullopt;
    }
    return m_setup.workspace->urlForApplication(bundleID);
}

// Shared by local, running, stored and downloaded icons. The pixel size is checked before
// decoding, so an oversized picture is never decoded; a side of exactly maxDecodedSide still
// passes.
std::optional<Bitmap> AppIconCache::decodeIcon(const Bytes& data) const {
    if (!m_setup.codec || data.empty()) return std::nullopt;
    const auto size = m_setup.codec->pixelSize(data);
    if (!size || size->width > maxDecodedSide || size->height > maxDecodedSide) return std::nullopt;
    auto image = m_setup.codec->decode(data);
    if (!image || image->isNull()) return std::nullopt;
    return image;
}

// Fills the whole canvas with the icon and returns nothing if any step fails, leaving the caller
// to decide whether that is recorded.
std::optional<Bitmap> AppIconCache::drawFlat(const Bitmap& icon) const {
    if (!m_setup.codec) return std::nullopt;
    auto canvas = m_setup.codec->makeCanvas({ 128, 128 }, 2);
    if (!canvas) return std::nullopt;
    canvas->drawImage(icon, { 0, 0, 128, 128 }, platform::Interpolation::high);
    Bitmap flat = canvas->snapshot();
    if (flat.isNull()) return std::nullopt;
    return flat;
}

// Runs work on the worker and stores its result on the main loop. While a key is pending, further
// calls for it return at once and rely on the first. The work must not touch the caches, which
// change only in the posted part.
void AppIconCache::load(const std::string& pendingKey, std::function<Found()> work) {
    if (!m_pending.insert(pendingKey).second) return;
    // The epoch is copied now. If a flush raises it from 5 to 6 while the work runs, the answer
    // still carries 5 and is dropped.
    m_worker->async([this, alive = std::weak_ptr<bool>(m_alive), loop = &RunLoop::main(), epoch = m_epoch, pendingKey,
                     work = std::move(work)] {
        if (workerHook) workerHook();
        auto found = std::make_shared<Found>(work());
        // A test's loop may be gone by the time the shared cache's worker answers.
        RunLoop::postIfAlive(loop, [this, alive, epoch, pendingKey, found] {
            // Only the captured flag may be read until it is known to be true, because the cache
            // may already be destroyed.
            const auto live = alive.lock();
            // An outdated answer must leave m_pending alone as well: the flush emptied it, and the
            // same key may since belong to a newer load.
            if (!live || !*live || epoch != m_epoch) return;
            m_pending.erase(pendingKey);
            for (auto& [key, image] : found->raw) m_cache.put(key, image);
            for (auto& [key, image] : found->flat) m_flatCache.put(key, image);
            for (auto& [key, image] : found->running) m_runningCache.put(key, image);
            // Raised once per load, however many pictures came; an absence alone gives callers
            // nothing new to draw.
            if (found->arrived()) generation = generation.get() + 1;
        });
    });
}

// An empty result means either that no icon is known or that one may be on its way; generation
// tells the caller when to ask again.
std::optional<Bitmap> AppIconCache::icon(const std::string& bundleID, bool allowsRemoteLookup) {
    if (bundleID.empty()) return std::nullopt;
    const std::string key = rawKey(bundleID);
    // A held absence ends the search here, so an installed application whose icon could not be
    // decoded is not looked up remotely.
    if (const auto* held = m_cache.find(key)) return *held;
    const auto url = applicationURL(bundleID);
    if (url) {
        // The work may use this object because the destructor lets the queue finish before the
        // members go.
        load(key, [this, key, path = *url] {
            Found found;
            // The icon source is set here: a URL needs a workspace, and the constructor supplies a
            // source whenever there is one.
            found.raw.emplace_back(key, decodeIcon(m_setup.iconSource(path).data));
            return found;
        });
        return std::nullopt;
    }
    if (!allowsRemoteLookup) return std::nullopt;
    loadRemoteFile(bundleID);
    return std::nullopt;
}

// Reads the stored file on the worker, then decides on the main loop whether the network is
// needed. That second step is why it does not go through load.
void AppIconCache::loadRemoteFile(const std::string& bundleID) {
    const std::string key = rawKey(bundleID);
    // The prefix keeps this read apart from a local load pending under the plain key.
    const std::string pendingKey = "remote|" + key;
    if (!m_pending.insert(pendingKey).second) return;
    m_worker->async([this, alive = std::weak_ptr<bool>(m_alive), loop = &RunLoop::main(), epoch = m_epoch, bundleID, key,
                     pendingKey] {
        if (workerHook) workerHook();
        auto cached = std::make_shared<CachedRemoteIcon>(cachedRemoteIcon(bundleID));
        RunLoop::postIfAlive(loop, [this, alive, epoch, bundleID, key, pendingKey, cached] {
            const auto live = alive.lock();
            if (!live || !*live || epoch != m_epoch) return;
            m_pending.erase(pendingKey);
            // A stale picture is shown at once and renewed behind the scenes. A missing one is not
            // recorded as an absence, so a later call comes here again; requestRemoteIcon keeps
            // that from becoming repeated traffic.
            if (cached->image) {
                m_cache.put(key, cached->image);
                generation = generation.get() + 1;
                if (cached->isStale) requestRemoteIcon(bundleID);
            } else {
                requestRemoteIcon(bundleID);
            }
        });
    });
}

// Prefers the picture of the running process itself. While that is loading, or once it is known to
// be absent, the icon of the installed application stands in, without any remote lookup.
std::optional<Bitmap> AppIconCache::runningApplicationIcon(const std::string& bundleID, std::int32_t pid,
                                                           std::optional<Date> launchDate) {
    const std::string key = runtimeKey(bundleID, pid, launchDate);
    if (const auto* held = m_runningCache.find(key)) {
        if (*held) return *held;
        return icon(bundleID, false);
    }
    platform::RunningApplicationRef app;
    if (m_setup.workspace)
        for (const auto& running : m_setup.workspace->runningApplications())
            if (running->processIdentifier() == pid && !running->isTerminated()) app = running;
    // Without a live process of that id nothing is recorded, so a later call searches again. The
    // closure holds the application until the worker has read its icon.
    if (app) {
        load(key, [this, key, app] {
            Found found;
            found.running.emplace_back(key, decodeIcon(app->icon().data));
            return found;
        });
    }
    return icon(bundleID, false);
}

// Shares m_cache with the application icons under keys of its own. A picture that cannot be
// decoded is kept as an absence; without an icon source nothing is loaded or recorded.
std::optional<Bitmap> AppIconCache::fileIcon(const std::string& path) {
    const std::string key = fileKey(path);
    if (const auto* held = m_cache.find(key)) return *held;
    if (m_setup.iconSource)
        load(key, [this, key, path] {
            Found found;
            found.raw.emplace_back(key, decodeIcon(m_setup.iconSource(path).data));
            return found;
        });
    return std::nullopt;
}

// Takes the shortest way to the picture: the flat icon if held, else a drawing from the held plain
// icon, else a load of both.
std::optional<Bitmap> AppIconCache::flatIcon(const std::string& bundleID) {
    if (bundleID.empty()) return std::nullopt;
    const std::string key = flatKey(bundleID);
    if (const auto* held = m_flatCache.find(key)) return *held;
    const std::string raw = rawKey(bundleID);
    if (const auto* held = m_cache.find(raw)) {
        if (!*held) return std::nullopt;
        // The bitmap is captured by value, since the cache entry behind the pointer may be evicted
        // or flushed before the worker draws.
        load(key, [this, key, icon = **held] {
            Found found;
            // A bitmap that cannot be drawn falls back to the plain icon, kept nowhere.
            if (auto flat = drawFlat(icon)) found.flat.emplace_back(key, std::move(flat));
            return found;
        });
        return std::nullopt;
    }
    const auto url = applicationURL(bundleID);
    if (!url) return std::nullopt;
    // One trip finds the icon and draws it flat, so its arrival raises the generation once.
    load(key, [this, key, raw, path = *url] {
        Found found;
        const auto plain = decodeIcon(m_setup.iconSource(path).data);
        // The plain result is kept whatever it is, so a missing icon is recorded in both caches.
        // If only the drawing fails, the flat key stays open and the next call tries it from the
        // plain icon.
        found.raw.emplace_back(raw, plain);
        if (plain) {
            if (auto flat = drawFlat(*plain)) found.flat.emplace_back(key, std::move(flat));
        } else {
            found.flat.emplace_back(key, std::nullopt);
        }
        return found;
    });
    return std::nullopt;
}

// Emptying m_pending lets the same keys load again at once, and the new epoch keeps older answers
// out. Remote tasks and failure dates are left alone, so a flush neither repeats a download nor
// shortens a back-off. The raised generation makes callers ask again.
void AppIconCache::flush() {
    m_cache.clear();
    m_flatCache.clear();
    m_runningCache.clear();
    m_pending.clear();
    ++m_epoch;
    generation = generation.get() + 1;
}

// ---- Remote icons

std::optional<fs::path> AppIconCache::remoteIconDirectory() const {
    // A folder from the Setup wins. With no folder at all, remote icons are neither read from nor
    // written to disk, but can still be held in memory.
    if (m_setup.remoteIconFolder) return m_setup.remoteIconFolder;
    const fs::path caches = Paths::caches();
    if (caches.empty()) return std::nullopt;
    return caches / "Tarnwick" / "RemoteAppIcons";
}

std::optional<fs::path> AppIconCache::remoteIconFileURL(const std::string& bundleID) const {
    const auto folder = remoteIconDirectory();
    if (!folder) return std::nullopt;
    // Sixteen hex digits, ".png" and the terminator take 21 bytes. Hashing the identifier means
    // none of its characters, such as a slash, reaches the path.
    char name[32];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".png", fnv1a64(lowercasedBundleIdentifier(bundleID)));
    return *folder / name;
}

// Runs on the worker. A file that is missing, too large or undecodable gives a result without an
// image, and the caller then requests a new one.
AppIconCache::CachedRemoteIcon AppIconCache::cachedRemoteIcon(const std::string& bundleID) const {
    const auto file = remoteIconFileURL(bundleID);
    if (!file) return {};
    auto bytes = files::readFile(*file, artworkBodyLimit);
    if (!bytes) return {};
    auto image = decodeIcon(*bytes);
    if (!image) return {};
    const auto written = modificationDate(*file);
    // An unknown date counts as stale, and so does an age of exactly remoteFreshSeconds.
    const bool stale = !written || Date::now().timeIntervalSince(*written) >= remoteFreshSeconds;
    return { std::move(image), stale };
}

// The directory must exist before the write. A failure is ignored, because the picture still
// reaches the memory cache and can be fetched again later.
void AppIconCache::storeRemoteIcon(const Bytes& png, const std::string& bundleID) const {
    const auto folder = remoteIconDirectory();
    const auto file = remoteIconFileURL(bundleID);
    if (!folder || !file) return;
    if (!Paths::ensurePrivateDirectory(*folder)) return;
    (void)files::writeAtomically(*file, png, 0600);
}

std::optional<Date> AppIconCache::lastRemoteFailure(const std::string& bundleID) const {
    const auto it = m_remoteFailures.find(lowercasedBundleIdentifier(bundleID));
    if (it == m_remoteFailures.end()) return std::nullopt;
    return it->second;
}

// Allows one task per identifier and none during the back-off after a failure. The key stays in
// m_remoteTasks through download, decoding and storing, until finishRemote removes it.
void AppIconCache::requestRemoteIcon(const std::string& bundleID) {
    const std::string key = lowercasedBundleIdentifier(bundleID);
    if (m_remoteTasks.contains(key)) return;
    if (const auto it = m_remoteFailures.find(key);
        it != m_remoteFailures.end() && Date::now().timeIntervalSince(it->second) < remoteBackOffSeconds)
        return;
    // Inserted before the fetch, because the completion can run inside that call when no lookup
    // URL can be built or no HTTP client is set. Inserted afterwards, the key would stay behind
    // and block later requests.
    m_remoteTasks.insert(key);
    fetchRemoteIcon(bundleID, [this, alive = std::weak_ptr<bool>(m_alive), bundleID, key](std::optional<Bytes> bytes) {
        const auto live = alive.lock();
        if (!live || !*live) return;
        finishRemote(bundleID, key, std::move(bytes));
    });
}

// No bytes means that every country was tried without success; recording it starts the back-off.
void AppIconCache::finishRemote(const std::string& bundleID, const std::string& key, std::optional<Bytes> bytes) {
    if (!bytes) {
        m_remoteTasks.erase(key);
        recordFailure(key);
        return;
    }
    // Decoding, drawing and the file's write happen on the worker; the maps change back here.
    m_worker->async([this, alive = std::weak_ptr<bool>(m_alive), loop = &RunLoop::main(), bundleID, key, bytes = std::move(*bytes)] {
        if (workerHook) workerHook();
        auto normalized = std::make_shared<std::optional<NormalizedIcon>>(normalizedRemoteIcon(bytes));
        // Only the redrawn PNG reaches the disk, not the bytes as downloaded.
        if (*normalized) storeRemoteIcon((*normalized)->png, bundleID);
        RunLoop::postIfAlive(loop, [this, alive, bundleID, key, normalized] {
            const auto live = alive.lock();
            if (!live || !*live) return;
            // Unlike in load, no epoch is compared, so a download begun before a flush still
            // counts. The task ends here for success and failure alike.
            m_remoteTasks.erase(key);
            if (!*normalized) {
                recordFailure(key);
                return;
            }
            // A success clears the old failure, so the back-off no longer applies.
            m_remoteFailures.erase(key);
            m_cache.put(rawKey(bundleID), (*normalized)->image);
            generation = generation.get() + 1;
        });
    });
}

void AppIconCache::recordFailure(const std::string& key) {
    m_remoteFailures[key] = Date::now();
    // Capped like the caches: the oldest failures go first (a forgotten one may simply be retried).
    while (m_remoteFailures.size() > m_failureLimit) {
        // The map holds more than the limit here, so it is not empty and begin() is valid. The
        // scan is linear, but normally a single entry has to go.
        auto oldest = m_remoteFailures.begin();
        for (auto it = m_remoteFailures.begin(); it != m_remoteFailures.end(); ++it)
            if (it->second < oldest->second) oldest = it;
        m_remoteFailures.erase(oldest);
    }
}

// The user's region is tried first and US is the fallback: "at" gives AT and US, while "us" or no
// region gives US once.
std::vector<std::string> AppIconCache::lookupCountries(std::string region) {
    for (char& c : region) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (region.empty() || region == "US") return { "US" };
    return { region, "US" };
}

// Checks both the artwork URL from a lookup and every redirect of its download. Without a domain
// nothing is accepted.
bool AppIconCache::acceptsArtworkURL(const std::string& url, const std::string& domain) {
    if (domain.empty()) return false;
    const auto parts = UrlComponents::parse(url);
    if (!parts || !parts->scheme || !isHttps(url)) return false;
    const auto host = parts->host();
    if (!host || host->empty()) return false;
    std::string h = *host;
    std::string d = domain;
    for (char& c : h) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : d) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The dot keeps lookalikes out: for example.com, img.example.com passes and badexample.com
    // does not. The length test also refuses a host that is just the dot and the domain.
    return h == d || (h.size() > d.size() + 1 && h.ends_with("." + d));
}

std::optional<std::string> AppIconCache::lookupURL(const std::string& host, const std::string& bundleID, const std::string& country) {
    if (host.empty()) return std::nullopt;
    auto parts = UrlComponents::parse("https://" + host + "/lookup");
    // The host is configurable text, so the parsed path must be exactly what was appended;
    // "example.com/x" would give "/x/lookup" and is refused.
    if (!parts || !parts->host() || parts->host()->empty() || parts->path() != "/lookup") return std::nullopt;
    // Setting the items through the components keeps the identifier a value, apart from the URL's
    // own structure.
    parts->setQueryItems(std::vector<UrlQueryItem> { { "bundleId", bundleID }, { "country", country }, { "entity", "software" } });
    return parts->string();
}

// Gives the artwork URL of the first result whose identifier matches, ignoring case, or nothing if
// the body, that result or its URL is not acceptable.
std::optional<std::string> AppIconCache::artworkFromLookup(const Bytes& body, const std::string& bundleID, const std::string& domain) {
    auto document = JsonDocument::parse(body);
    if (!document) return std::nullopt;
    const nlohmann::json& root = document->json();
    if (!root.is_object() || !root.contains("results") || !root["results"].is_array()) return std::nullopt;
    struct Result {
        std::string bundleId;
        std::optional<std::string> artwork512, artwork100;
    };
    std::vector<Result> results;
    // Returns false only for a member of the wrong type; a missing or null one is fine and leaves
    // out empty.
    auto optionalText = [](const nlohmann::json& object, const char* name, std::optional<std::string>& out) {
        if (!object.contains(name) || object[name].is_null()) return true;
        if (!object[name].is_string()) return false;
        out = object[name].get<std::string>();
        return true;
    };
    // One malformed result fails the whole body, as a strict decoder would.
    for (const auto& item : root["results"]) {
        if (!item.is_object() || !item.contains("bundleId") || !item["bundleId"].is_string()) return std::nullopt;
        Result r { item["bundleId"].get<std::string>(), std::nullopt, std::nullopt };
        if (!optionalText(item, "artworkUrl512", r.artwork512) || !optionalText(item, "artworkUrl100", r.artwork100))
            return std::nullopt;
        results.push_back(std::move(r));
    }
    const std::string wanted = lowercasedBundleIdentifier(bundleID);
    for (const auto& r : results) {
        if (lowercasedBundleIdentifier(r.bundleId) != wanted) continue;
        // The larger artwork is preferred. If its URL is refused below, neither the smaller one
        // nor a later result is tried.
        const auto text = r.artwork512 ? r.artwork512 : r.artwork100;
        if (!text || !Url::parse(*text)) return std::nullopt;
        if (!acceptsArtworkURL(*text, domain)) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

// A function from the Setup is asked on every call, and otherwise the user default is read afresh,
// so a changed setting applies from the next lookup.
std::string AppIconCache::lookupHost() const {
    if (m_setup.lookupHost) return m_setup.lookupHost();
    return UserDefaults::standard().string(lookupHostKey).value_or("");
}

std::string AppIconCache::artworkDomain() const {
    if (m_setup.artworkDomain) return m_setup.artworkDomain();
    return UserDefaults::standard().string(artworkDomainKey).value_or("");
}

// Calls completion with the artwork URL or with nothing, possibly before returning. If the cache
// is destroyed first, completion is not called.
void AppIconCache::lookupArtworkURL(const std::string& bundleID, const std::string& country,
                                    std::function<void(std::optional<std::string>)> completion) {
    const auto url = lookupURL(lookupHost(), bundleID, country);
    if (!url || !m_setup.http) {
        completion(std::nullopt);
        return;
    }
    platform::HttpRequest request = platform::HttpRequest::get(*url);
    request.timeout = lookupTimeout;
    request.maxBodyBytes = lookupBodyLimit;
    // A redirect may change the host here but must stay on https; the artwork request below is
    // stricter.
    request.redirectCheck = [](const std::string& to) { return isHttps(to); };
    // Each token is kept under a new number, so an answer removes only its own and the destructor
    // can drop all that are open.
    const std::uint64_t id = ++m_nextRequest;
    m_requests[id] = m_setup.http->send(request, [this, alive = std::weak_ptr<bool>(m_alive), id, bundleID, domain = artworkDomain(),
                                                  completion](Result<platform::HttpResponse> result) {
        const auto live = alive.lock();
        if (!live || !*live) return;
        // The token moves to a local, so it lives until this callback ends instead of being
        // destroyed by the erase while its own completion runs.
        auto done = std::move(m_requests[id]);
        m_requests.erase(id);
        // The size is checked here as well, so the limit holds even if the client does not enforce
        // maxBodyBytes.
        if (!result || result->statusCode != 200 || result->body.size() > lookupBodyLimit) {
            completion(std::nullopt);
            return;
        }
        completion(artworkFromLookup(result->body, bundleID, domain));
    });
}

// Without a region from the Setup the locale decides: "de_AT.UTF-8" leads to AT and then US.
void AppIconCache::fetchRemoteIcon(const std::string& bundleID, BytesCompletion completion) {
    const std::string region = m_setup.region ? m_setup.region() : regionOfLocale(text::currentLocaleIdentifier());
    tryCountry(bundleID, lookupCountries(region), 0, std::move(completion));
}

// Tries one country per call. With AT and US, index 0 asks AT, 1 asks US, and 2 ends with nothing.
// The arguments are taken by value because the callbacks outlive this call.
void AppIconCache::tryCountry(std::string bundleID, std::vector<std::string> countries, std::size_t index, BytesCompletion completion) {
    if (index >= countries.size()) {
        completion(std::nullopt);
        return;
    }
    const std::string country = countries[index];
    // Uses this object without a check of its own, so it may be called only after the alive test,
    // as both callbacks do.
    auto next = [this, bundleID, countries, index, completion] { tryCountry(bundleID, countries, index + 1, completion); };
    lookupArtworkURL(bundleID, country, [this, alive = std::weak_ptr<bool>(m_alive), next, completion](std::optional<std::string> artwork) {
        const auto live = alive.lock();
        if (!live || !*live) return;
        if (!artwork) {
            next();
            return;
        }
        platform::HttpRequest request = platform::HttpRequest::get(*artwork);
        request.timeout = artworkTimeout;
        request.maxBodyBytes = artworkBodyLimit;
        // A hop may not lead where the artwork URL itself could not.
        request.redirectCheck = [domain = artworkDomain()](const std::string& to) { return acceptsArtworkURL(to, domain); };
        const std::uint64_t id = ++m_nextRequest;
        m_requests[id] = m_setup.http->send(request, [this, alive, id, next, completion](Result<platform::HttpResponse> result) {
            const auto live = alive.lock();
            if (!live || !*live) return;
            auto done = std::move(m_requests[id]);
            m_requests.erase(id);
            if (!result || result->statusCode != 200 || result->body.size() > artworkBodyLimit) {
                next();
                return;
            }
            const auto type = mimeTypeOf(*result);
            // A page sent with status 200 is not an icon; a missing or different type moves on to
            // the next country.
            if (!type || !type->starts_with("image/")) {
                next();
                return;
            }
            completion(std::move(result->body));
        });
    });
}

// Runs on the worker. Bitmap and PNG come from the same drawing, so the icon looks the same from
// memory and from disk.
std::optional<AppIconCache::NormalizedIcon> AppIconCache::normalizedRemoteIcon(const Bytes& artwork) const {
    const auto image = decodeIcon(artwork);
    if (!image || !m_setup.codec) return std::nullopt;
    auto canvas = m_setup.codec->makeCanvas({ 128, 128 }, 2);
    if (!canvas) return std::nullopt;
    // A square of 80.5 % of the side, centred, its corners 23 % of its side, drawn with circular arcs.
    const Rect square { 12.48, 12.48, 103.04, 103.04 };
    platform::Path clip;
    // With a side of 128, 0.805 × 128 = 103.04, the margin is (128 - 103.04) / 2 = 12.48, and the
    // radius is 0.23 × 103.04 = 23.6992.
    clip.addRoundedRect(square, 23.6992, platform::CornerStyle::circular);
    canvas->save();
    // The clip has to be set before the image is drawn, or the corners would stay square.
    canvas->clip(clip);
    canvas->drawImage(*image, square, platform::Interpolation::high);
    canvas->restore();
    Bitmap drawn = canvas->snapshot();
    if (drawn.isNull()) return std::nullopt;
    auto png = m_setup.codec->encodePng(drawn);
    if (!png) return std::nullopt;
    return NormalizedIcon { std::move(drawn), std::move(*png) };
}

}
