#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Pages/IslandPageLibrary.hpp"
#include "Tarnwick/Pages/Tile.hpp"
#include "Tarnwick/Presentation/IslandSurfacePreferences.hpp"
#include "Tarnwick/Shell/IslandClock.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

class UserDefaults;

// The one view model of the application. This holds what the island window reads so far; the settings,
// services and their persistence join it feature by feature.
class IslandViewModel : public ObservableObject {
public:
    enum class AppearancePreference { system, light, dark };
    enum class CompactIslandMode { enabled, off, dark, clear };
    enum class PresentationStyle { compact, expanded };
    enum class TileGridLayout { twoRows, oneRow };
    enum class BatteryPercentagePlacement { inside, beside };

    struct CompactDisplayLayout {
        EarSlot left { EarSlot::time };
        EarSlot right { EarSlot::battery };
        bool operator==(const CompactDisplayLayout&) const = default;
    };
    struct CompactReadoutWidths {
        double side { 0 };
        double extra { 0 };
    };

    IslandViewModel();

    IslandClock clock;

    Published<IslandSurfacePreferences> surfacePreferences { this, {} };
    Published<bool> isSystemDarkMode { this, false };
    Published<AppearancePreference> appearancePreference { this, AppearancePreference::system };
    Published<std::optional<IslandEvent>> activeEvent { this, std::nullopt };
    Published<std::optional<AccessoryConnectionSnapshot>> accessoryCard { this, std::nullopt };
    Published<std::optional<CommunicationActivity>> communicationActivity { this, std::nullopt };
    // The island-scale setting as stored; layout normalises it first.
    Published<double> islandScale { this, 1.05 };
    Published<bool> timerRinging { this, false };
    Published<std::vector<IslandActivity>> activities { this, {} };
    Published<IslandPageLibrary> pageLibrary { this, {} };
    Published<std::vector<Tile>> tiles { this, {} };
    Published<std::vector<Tile>> recentAppTiles { this, {} };
    Published<std::vector<Tile>> actionDockTiles { this, {} };
    Published<double> combinedMenuControlsFraction { this, 0.5 };
    Published<std::optional<double>> expandedMessageContentHeight { this, std::nullopt };
    Published<std::optional<NowPlayingState>> nowPlaying { this, std::nullopt };
    Published<CrownLayout> crownLayout { this, {} };
    Published<CompactIslandMode> compactIslandMode { this, CompactIslandMode::enabled };
    Published<bool> clockShowsSeconds { this, false };
    Published<BatteryPercentagePlacement> batteryPercentagePlacement { this, BatteryPercentagePlacement::inside };
    Published<CompactDisplayLayout> compactDisplayLayout { this, {} };
    Published<bool> compactIslandExpandsOnHover { this, true };
    // Persisted under "tarnwick.showsDockIcon.v1"; false gives the accessory policy (no Dock icon).
    Published<bool> showsDockIcon { this, false };

    TileGridLayout tileGridLayout { TileGridLayout::oneRow };
    // The pending save of the surface preferences, performed at termination.
    std::optional<std::function<void()>> surfacePreferencesSaveWork;
    // Installed by the island controller; toggles the pin of the target island.
    std::function<void()> onTogglePin;

    // One-time migration, guarded by a dated marker: an existing installation (one with stored tiles) keeps
    // the earlier default of every listed setting it never stored; a fresh one only gets the marker. Keys
    // holding any value are left alone. Runs before anything reads the settings.
    static void pinPreviousDefaults(UserDefaults& defaults);

    void start();
    bool hasStarted() const { return m_started; }
    void syncServicesWithDemand();
    // Makes `event` the active one (replacing any) and removes it `duration` seconds later.
    void showEvent(IslandEvent event);
    void refreshBattery();
    int batteryRefreshCount() const { return m_batteryRefreshes; }

    bool prefersDarkAppearance() const;
    bool hasNowPlayingTrack() const;
    bool hasTimerActivity() const;
    bool compactReadoutNeedsWideLayout() const;
    CompactReadoutWidths compactReadoutWidths() const;

    std::vector<int> pageIDs() const;
    int defaultPageID() const;
    std::vector<IslandPageSection> visibleSections(int page, bool includingIdleMedia) const;
    GlanceLayout glanceLayout(int page) const;
    bool widgetsStacked(int page) const;
    bool hasSectionsAfterWidgets(int page) const;
    bool pageShowsWidgets(int page) const;
    // The apps dock: pinned app tiles first, then the recent apps not already pinned.
    std::vector<Tile> appsDockTiles() const;
    std::vector<Tile> compactAppsDockTiles() const;
    int quickActionCount(const Tile& tile, bool includingHidden) const;
    bool hasXcodeContextChoices() const { return false; }

    // Each tile's quick-action item keys, by tile identifier; the tiles' editor fills it.
    std::map<std::string, std::vector<std::string>> quickActionItems;
    // The widget layout of the built-in widgets page.
    GlanceLayout ownGlanceLayout;
    bool glanceWidgetsStacked { false };

private:
    WorkItem m_eventDismissal;
    bool m_started { false };
    int m_batteryRefreshes { 0 };
};

}
