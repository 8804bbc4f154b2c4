/*
 * Keeps a newest-first list of bundle identifiers in the user defaults and builds tiles from such
 * identifiers. Activations go through `moveToFront` and seeds through `merge`, which only appends;
 * both end in `publish`, which stores the list. A seed begins as an asynchronous query and falls
 * back to the running applications when there is no query, or it fails, times out or yields
 * nothing usable. Tile colours come from `tint`, which averages an application's icon and caches
 * settled answers.
 */
#include "Tarnwick/Apps/RecentAppsService.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "Foundation/Crypto.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"
#include "Tarnwick/PagesCore/AppTileIdentifier.hpp"

namespace tarnwick {

namespace {

platform::Workspace* recentAppsWorkspace() {
    return platform::Services::isInstalled() ? platform::Services::current().workspace.get() : nullptr;
}

// A true result also means that the identifier is present, which lets `start` dereference it
// without another check.
bool isRecordableApplication(const platform::RunningApplicationRef& app) {
    if (!app || app->activationPolicy() != platform::ActivationPolicy::regular) return false;
    const auto id = app->bundleIdentifier();
    return id && RecentAppsService::isRecordable(*id);
}

}

// Allocated once and never deleted, so the destructor does not run for this instance at exit.
RecentAppsService& RecentAppsService::shared() {
    static auto* service = new RecentAppsService;
    return *service;
}

RecentAppsService::RecentAppsService(UserDefaults* defaults, AppIconCache* icons)
    : m_defaults(defaults ? defaults : &UserDefaults::standard()), m_icons(icons) {
    // A missing value just leaves the list empty. Only a value that exists but is not a string
    // array sets the flag that `publish` acts on.
    if (const auto list = m_defaults->stringArray(defaultsKey)) {
        auto stored = *list;
        // The list's own rules hold whatever was stored: one copy of each, at most 24.
        std::vector<std::string> clean;
        for (auto& id : stored)
            if (std::find(clean.begin(), clean.end(), id) == clean.end() && clean.size() < listLimit) clean.push_back(std::move(id));
        // Assigned directly, not through `publish`, so loading writes nothing back: a stored list
        // with duplicates stays in the defaults until the list next changes.
        recentBundleIDs = std::move(clean);
    } else if (m_defaults->object(defaultsKey)) {
        m_storedValueUnreadable = true;
    }
}

// The flag is cleared first because the activation, query and time-out callbacks check it through
// a weak pointer before they touch any member.
RecentAppsService::~RecentAppsService() {
    *m_alive = false;
    m_observer.cancel();
    stopSeed();
}

const std::set<std::string>& RecentAppsService::excludedBundleIdentifiers() {
    static const std::set<std::string> excluded { "com.apple.loginwindow",         "com.apple.WebKit.WebContent",
                                                  "com.apple.dock.extra",          "com.apple.notificationcenterui",
                                                  "com.apple.controlcenter",       "com.apple.systemuiserver" };
    return excluded;
}

bool RecentAppsService::isRecordable(const std::string& bundleID) {
    if (bundleID.empty() || excludedBundleIdentifiers().contains(bundleID)) return false;
    // This application under any of its names (an entry that runs its program counts too).
    const auto* workspace = recentAppsWorkspace();
    // Without a workspace nothing can be matched to this application, so the identifier passes.
    return !(workspace && workspace->isThisApplication(bundleID));
}

void RecentAppsService::recordUse(const std::string& bundleID) {
    if (!isRecordable(bundleID)) return;
    moveToFront(bundleID);
}

void RecentAppsService::moveToFront(const std::string& bundleID) {
    auto list = recentBundleIDs.get();
    // Erasing first keeps one copy of each identifier. A new one added to a full list makes 25
    // entries, and the resize drops the last, which is the oldest.
    std::erase(list, bundleID);
    list.insert(list.begin(), bundleID);
    if (list.size() > listLimit) list.resize(listLimit);
    publish(std::move(list));
}

void RecentAppsService::publish(std::vector<std::string> list) {
    // Activating the application that already leads the list changes nothing, so it causes no
    // write.
    if (list == recentBundleIDs.get()) return;
    // The flag is cleared as it is read, so the old value is set aside at most once. It must
    // happen before `set` replaces that value under the same key.
    if (std::exchange(m_storedValueUnreadable, false)) keepUnreadableValueAside(*m_defaults, defaultsKey);
    PlistValue::Array stored;
    for (const auto& id : list) stored.emplace_back(id);
    recentBundleIDs = std::move(list);
    m_defaults->set(defaultsKey, PlistValue(std::move(stored)));
}

void RecentAppsService::start() {
    ++m_startCalls;
    if (m_started) return;
    m_started = true;
    auto* workspace = recentAppsWorkspace();
    if (!workspace) return;
    m_observer = workspace->didActivateApplication.connect([this, alive = std::weak_ptr<bool>(m_alive)](const platform::RunningApplicationRef& app) {
        const auto live = alive.lock();
        if (!live || !*live || !isRecordableApplication(app)) return;
        moveToFront(*app->bundleIdentifier());
    });
    // The connection reports only later activations, so the application already in front is
    // recorded here. It counts towards the threshold below: four stored identifiers plus a new
    // frontmost one make five, and no seed starts.
    if (const auto front = workspace->frontmostApplication(); isRecordableApplication(front)) moveToFront(*front->bundleIdentifier());
    if (recentBundleIDs->size() < seedThreshold) startSeed();
}

void RecentAppsService::startSeed() {
    if (m_seedQuery) return;
    const auto source = platform::RecentApplications::installed();
    // Each attempt gets its own number, so a late callback from an earlier query cannot be taken
    // for the current one.
    const int generation = ++m_seedGeneration;
    std::shared_ptr<platform::RecentApplicationsQuery> query;
    if (source)
        query = source->start([this, alive = std::weak_ptr<bool>(m_alive), generation](const std::optional<std::vector<platform::RecentApplicationUse>>& results) {
            const auto live = alive.lock();
            // A gathering that ends after the time-out finds no query and does nothing.
            if (!live || !*live || !m_seedQuery || m_seedGeneration != generation) return;
            seedFinished(results);
        });
    // Having no source and getting no query from it are treated alike: the running applications
    // are used at once, without waiting for a time-out.
    if (!query) {
        stopSeed();
        seedFromRunningApplications();
        return;
    }
    // The results and the time-out race. Whichever comes first calls `stopSeed`, which empties
    // `m_seedQuery`, and the other then returns at its own check of that pointer.
    m_seedQuery = std::move(query);
    m_seedTimeout = MainQueue::shared().after(seedTimeout, [this, alive = std::weak_ptr<bool>(m_alive), generation] {
        const auto live = alive.lock();
        if (!live || !*live || !m_seedQuery || m_seedGeneration != generation) return;
        stopSeed();
        seedFromRunningApplications();
    });
}

void RecentAppsService::seedFinished(const std::optional<std::vector<platform::RecentApplicationUse>>& results) {
    if (!results) {
        // A query that failed once started is a query that could not start.
        stopSeed();
        seedFromRunningApplications();
        return;
    }
    std::vector<std::string> collected;
    for (const auto& result : *results) {
        // The results are read in the order given and reading stops at 24, so that order decides
        // which applications get in and how they rank.
        if (collected.size() >= listLimit) break;
        if (!result.path || !result.lastUsed || !result.entry) continue;
        const auto& id = result.entry->identifier;
        if (!isRecordable(id) || !isRegularApplication(*result.entry)) continue;
        if (std::find(collected.begin(), collected.end(), id) != collected.end()) continue;
        collected.push_back(id);
    }
    // The identifiers were copied into `collected`, so the query can be released before they are
    // merged.
    stopSeed();
    if (collected.empty()) seedFromRunningApplications();
    else merge(collected);
}

// Also reached when no query was ever stored, hence the check before `stop`.
void RecentAppsService::stopSeed() {
    if (m_seedQuery) m_seedQuery->stop();
    m_seedQuery.reset();
    m_seedTimeout.cancel();
}

void RecentAppsService::seedFromRunningApplications() {
    auto* workspace = recentAppsWorkspace();
    if (!workspace) return;
    std::vector<platform::RunningApplicationRef> apps;
    for (auto& app : workspace->runningApplications())
        if (app && app->activationPolicy() == platform::ActivationPolicy::regular) apps.push_back(app);
    // Latest launch first. An application without a launch date counts as launched in the distant
    // past and sorts last; equal dates keep the workspace's order.
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
        return a->launchDate().value_or(Date::distantPast()).timeIntervalSince1970()
            > b->launchDate().value_or(Date::distantPast()).timeIntervalSince1970();
    });
    std::vector<std::string> seeds;
    for (const auto& app : apps)
        if (const auto id = app->bundleIdentifier(); id && isRecordable(*id)) seeds.push_back(*id);
    // Two processes of one application can put its identifier in `seeds` twice; `merge` drops the
    // second.
    merge(seeds);
}

// Seeds rank below everything already recorded, including activations that arrived while the query
// ran. A list of A, B with seeds B, C becomes A, B, C.
void RecentAppsService::merge(const std::vector<std::string>& seeds) {
    auto list = recentBundleIDs.get();
    for (const auto& id : seeds) {
        if (std::find(list.begin(), list.end(), id) != list.end()) continue;
        if (list.size() >= listLimit) break;
        list.push_back(id);
    }
    publish(std::move(list));
}

bool RecentAppsService::entryValueIsTrue(const std::optional<std::string>& value) {
    if (!value) return false;
    std::string lower = *value;
    // The `unsigned char` parameter matters: `std::tolower` is undefined for the negative values a
    // plain `char` may hold outside ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower == "1" || lower == "true" || lower == "yes";
}

bool RecentAppsService::isRegularApplication(const platform::RecentApplicationUse::Entry& entry) {
    return !entryValueIsTrue(entry.noDisplay) && !entryValueIsTrue(entry.hidden);
}

Tile RecentAppsService::makeAppTile(const std::string& bundleID, std::string label, TileAppearance appearance) {
    Tile tile;
    tile.id = stableTileID(bundleID);
    tile.label = std::move(label);
    tile.systemImage = "app.fill";
    // This function is static, so the tint comes from the shared service and its cache, even when
    // another instance asked for the tile.
    tile.tintHex = shared().tint(bundleID);
    tile.action = TileAction::openApp(bundleID);
    tile.appearance = appearance;
    tile.dynamicRole = TileDynamicRole::app;
    return tile;
}

// Identifiers are resolved one at a time so that those not installed do not use up the limit: with
// a limit of 2 and A, a missing one, then B, both A and B are returned.
std::vector<Tile> RecentAppsService::recentAppTiles(std::size_t limit, TileAppearance appearance) {
    std::vector<Tile> out;
    const auto* workspace = recentAppsWorkspace();
    if (!workspace) return out;
    for (const auto& bundleID : recentBundleIDs.get()) {
        if (out.size() >= limit) break;
        if (auto made = tiles({ bundleID }, appearance); !made.empty()) out.push_back(std::move(made.front()));
    }
    return out;
}

std::vector<Tile> RecentAppsService::tiles(const std::vector<std::string>& bundleIDs, TileAppearance appearance) {
    std::vector<Tile> out;
    const auto* workspace = recentAppsWorkspace();
    if (!workspace) return out;
    for (const auto& bundleID : bundleIDs) {
        const auto url = workspace->urlForApplication(bundleID);
        if (!url) continue;
        std::string label = appDisplayName(bundleID).value_or("");
        // Without a display name the file name serves, so `Foo.app` is labelled `Foo`.
        if (label.empty()) {
            label = url->filename().string();
            if (label.ends_with(".app")) label.resize(label.size() - 4);
        }
        out.push_back(makeAppTile(bundleID, std::move(label), appearance));
    }
    return out;
}

Tile RecentAppsService::launcherTile(TileAppearance appearance) {
    Tile tile = makeAppTile(launcherBundleIdentifier, "Apps", appearance);
    tile.systemImage = "square.grid.3x3.fill";
    return tile;
}

Uuid RecentAppsService::stableTileID(const std::string& bundleID) { return appTileIdentifier(bundleID); }

std::string RecentAppsService::tint(const std::string& bundleID) {
    if (const auto hit = m_tintCache.find(bundleID); hit != m_tintCache.end()) return hit->second;
    // Returned without caching, so a call made once the services are installed can still find the
    // real colour.
    if (!platform::Services::isInstalled()) return defaultTint;
    AppIconCache& icons = m_icons ? *m_icons : AppIconCache::shared();
    const auto icon = icons.flatIcon(bundleID);
    // An icon still being found is no answer yet: the grey default is kept only for a known absence.
    if (!icon && !icons.holds(icons.flatKey(bundleID))) {
        // An identifier with no installed application, or no workspace to ask, falls through, and
        // its default is cached below. Returning early leaves the cache empty, so the next call
        // tries again.
        const auto* workspace = recentAppsWorkspace();
        const bool knownWithoutIcon = icons.holds(icons.rawKey(bundleID)) && !icons.icon(bundleID);
        if (workspace && workspace->urlForApplication(bundleID) && !knownWithoutIcon) return defaultTint;
    }
    std::string tint = defaultTint;
    if (icon)
        if (auto average = averageTint(*icon)) tint = std::move(*average);
    m_tintCache.emplace(bundleID, tint);
    return tint;
}

// Samples the picture on a 16 by 16 grid, averages the cells by opacity and colourfulness, then
// strengthens the result through hue, saturation and brightness.
std::optional<std::string> RecentAppsService::averageTint(const platform::Bitmap& image) {
    if (image.isNull()) return std::nullopt;
    constexpr int side = 16;
    const int w = image.width(), h = image.height();
    const std::uint8_t* px = image.pixels();
    double sumR = 0, sumG = 0, sumB = 0, sumW = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Each sample is the area it covers, premultiplied as a drawn bitmap holds it.
            const int x0 = x * w / side, x1 = std::max(x0 + 1, (x + 1) * w / side);
            // At a height of 40, row 1 covers pixels 2 to 4. Below 16 the `+ 1` keeps each cell
            // one pixel high, so pixels repeat: at a height of 8, rows 0 and 1 both read pixel 0.
            const int y0 = y * h / side, y1 = std::max(y0 + 1, (y + 1) * h / side);
            double r = 0, g = 0, b = 0, a = 0;
            int n = 0;
            for (int yy = y0; yy < std::min(y1, h); ++yy)
                for (int xx = x0; xx < std::min(x1, w); ++xx) {
                    const std::uint8_t* p = px + (std::size_t(yy) * w + xx) * 4;
                    const double alpha = p[3] / 255.0;
                    r += p[0] / 255.0 * alpha;
                    g += p[1] / 255.0 * alpha;
                    b += p[2] / 255.0 * alpha;
                    a += alpha;
                    ++n;
                }
            if (n == 0) continue;
            // Rounds to steps of 1/255, the values an 8-bit bitmap could hold, before the
            // thresholds are applied.
            r = std::round(r / n * 255) / 255;
            g = std::round(g / n * 255) / 255;
            b = std::round(b / n * 255) / 255;
            a = std::round(a / n * 255) / 255;
            if (a <= 0.35) continue;
            // The spread between channels makes grey weigh nothing. The channels already include
            // alpha, so opacity counts twice: an opaque (0.8, 0.4, 0.4) weighs about 0.4, the same
            // colour at half opacity about 0.1.
            const double weight = a * (std::max({ r, g, b }) - std::min({ r, g, b }));
            if (weight <= 0.02) continue;
            sumR += r * weight;
            sumG += g * weight;
            sumB += b * weight;
            sumW += weight;
        }
    if (!(sumW > 0)) return std::nullopt;
    const double r = sumR / sumW, g = sumG / sumW, b = sumB / sumW;
    // Hue, saturation and brightness.
    const double maxC = std::max({ r, g, b }), minC = std::min({ r, g, b }), delta = maxC - minC;
    double hue = 0;
    if (delta > 0) {
        // `std::fmod` keeps the sign, so a red leaning to blue comes out negative and is wrapped
        // below: (1, 0, 0.5) gives -0.5, then about -0.083, then 0.917.
        if (maxC == r) hue = std::fmod((g - b) / delta, 6.0);
        else if (maxC == g) hue = (b - r) / delta + 2;
        else hue = (r - g) / delta + 4;
        hue /= 6;
        if (hue < 0) hue += 1;
    }
    double saturation = maxC > 0 ? delta / maxC : 0;
    double brightness = maxC;
    // A saturation of 0.5 becomes 0.625, 0.2 is lifted to the floor of 0.55, and 0.9 stops at 1.
    saturation = std::min(1.0, std::max(0.55, saturation * 1.25));
    brightness = std::min(1.0, std::max(0.72, brightness * 1.1));
    // Back to red, green and blue.
    const double c = brightness * saturation;
    const double hp = hue * 6;
    // `xq` is the middle channel's share within one of six hue sectors. A hue of 0.917 gives `hp`
    // near 5.5, so the last branch sets red to `c` and blue to about half of it.
    const double xq = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r1 = 0, g1 = 0, b1 = 0;
    if (hp < 1) r1 = c, g1 = xq;
    else if (hp < 2) r1 = xq, g1 = c;
    else if (hp < 3) g1 = c, b1 = xq;
    else if (hp < 4) g1 = xq, b1 = c;
    else if (hp < 5) r1 = xq, b1 = c;
    else r1 = c, b1 = xq;
    // Added to all three channels, so the largest ends at `brightness`.
    const double m = brightness - c;
    return hexString(platform::Color { r1 + m, g1 + m, b1 + m, 1 });
}

}
