#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/RecentApplications.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

class AppIconCache;
class UserDefaults;

// The applications used most recently, newest first, kept in the user defaults. `start` follows the
// activations of regular applications and, when the list is short, seeds it once from the applications by
// last use (the running ones when that query fails or takes longer than 5 s). Main thread only.
class RecentAppsService : public ObservableObject {
public:
    static constexpr const char* defaultsKey = "tarnwick.recentApps.v1";
    static constexpr std::size_t listLimit = 24;
    static constexpr double seedTimeout = 5.0;
    // A list this long or longer is not seeded.
    static constexpr std::size_t seedThreshold = 5;
    static constexpr const char* defaultTint = "#8E8E93";

    static RecentAppsService& shared();
    // A service over a defaults store and an icon cache (none: the standard store, the shared cache).
    explicit RecentAppsService(UserDefaults* defaults = nullptr, AppIconCache* icons = nullptr);
    ~RecentAppsService() override;
    RecentAppsService(const RecentAppsService&) = delete;
    RecentAppsService& operator=(const RecentAppsService&) = delete;

    Published<std::vector<std::string>> recentBundleIDs { this, {} };

    // Once: follows activations, records the frontmost application and seeds a short list.
    void start();
    bool isStarted() const { return m_started; }
    // How many times `start` was called (only the first does anything).
    int startCount() const { return m_startCalls; }
    bool isSeeding() const { return bool(m_seedQuery); }
    // Moves the identifier to the front unless it is empty, this application's or excluded.
    void recordUse(const std::string& bundleID);

    // Tiles for the recent applications that are installed, at most `limit`.
    std::vector<Tile> recentAppTiles(std::size_t limit, TileAppearance appearance);
    // One tile per installed application, in the given order; identifiers without one are skipped.
    static std::vector<Tile> tiles(const std::vector<std::string>& bundleIDs, TileAppearance appearance);
    // The fixed first tile of the apps dock: the system's application launcher.
    static Tile launcherTile(TileAppearance appearance);
    // The application the user is in: the frontmost regular one other than this one, else the running one
    // first in the recent list, else any running one; none when no regular application runs.
    std::optional<Tile> currentAppTile(TileAppearance appearance = { true, false, false }) const;
    // The same identifier for a bundle identifier on every run: its MD5 as a version 3 UUID.
    static Uuid stableTileID(const std::string& bundleID);
    // The tint of the application's icon (the grey default without one), computed once per identifier.
    std::string tint(const std::string& bundleID);

    // Excluded system identifiers, never recorded, seeded or offered.
    static const std::set<std::string>& excludedBundleIdentifiers();
    // Whether the identifier may enter the list: not empty, not this application's, not excluded.
    static bool isRecordable(const std::string& bundleID);
    // Whether an application entry is shown as a regular application (neither key says true).
    static bool isRegularApplication(const platform::RecentApplicationUse::Entry& entry);
    // The truth rule of an entry's key: "1", "true" or "yes" in any letter case.
    static bool entryValueIsTrue(const std::optional<std::string>& value);
    // The coloured pixels' weighted average, strengthened; none when no pixel is opaque and coloured enough.
    static std::optional<std::string> averageTint(const platform::Bitmap& image);

private:
    void moveToFront(const std::string& bundleID);
    void publish(std::vector<std::string> list);
    void startSeed();
    void seedFinished(const std::optional<std::vector<platform::RecentApplicationUse>>& results);
    void stopSeed();
    void seedFromRunningApplications();
    void merge(const std::vector<std::string>& seeds);
    static Tile makeAppTile(const std::string& bundleID, std::string label, TileAppearance appearance);

    UserDefaults* m_defaults;
    AppIconCache* m_icons;
    // The stored value was not a list of names: kept aside before the first write over it.
    bool m_storedValueUnreadable { false };
    bool m_started { false };
    int m_startCalls { 0 };
    Cancellable m_observer;
    std::shared_ptr<platform::RecentApplicationsQuery> m_seedQuery;
    WorkItem m_seedTimeout;
    int m_seedGeneration { 0 };
    std::map<std::string, std::string> m_tintCache;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
