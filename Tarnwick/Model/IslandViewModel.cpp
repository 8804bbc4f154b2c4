#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {

IslandViewModel::IslandViewModel()
    : IslandViewModelSettings(this), IslandViewModelPractice(this), IslandViewModelAppearance(this),
      IslandViewModelLayouts(this), IslandViewModelBattery(this), IslandViewModelDeviceBatteries(this),
      IslandViewModelClock(this), IslandViewModelAudio(this), IslandViewModelServices(this) {
    loadSettings(UserDefaults::standard());
    installSettingsHandlers();
    installLayoutHandlers();
}

void IslandViewModel::showEvent(IslandEvent event) {
    m_eventDismissal.cancel();
    const Uuid id = event.id;
    const double duration = event.duration;
    activeEvent = std::move(event);
    m_eventDismissal = MainQueue::shared().after(duration, [this, id] {
        if (activeEvent.get() && activeEvent.get()->id == id) activeEvent = std::nullopt;
    });
}

bool IslandViewModel::prefersDarkAppearance() const {
    return appearancePreference.get() == AppearancePreference::dark
        || (appearancePreference.get() == AppearancePreference::system && isSystemDarkMode.get());
}

bool IslandViewModel::hasNowPlayingTrack() const { return nowPlaying.get() && !nowPlaying.get()->title.empty(); }

bool IslandViewModel::hasTimerActivity() const { return !activities.get().empty() || timerRinging.get(); }

bool IslandViewModel::compactReadoutNeedsWideLayout() const {
    return compactDisplayLayout->needsWideLayout(clockShowsSeconds, batteryPercentagePlacement.get()
                                                     == BatteryPercentagePlacement::beside,
                                                 clockLocale);
}

IslandViewModel::CompactReadoutWidths IslandViewModel::compactReadoutWidths() const {
    const auto& layout = compactDisplayLayout.get();
    const bool beside = batteryPercentagePlacement.get() == BatteryPercentagePlacement::beside;
    const auto width = [&](EarSlot slot) {
        return CompactDisplayReadoutMetrics { slot, clockShowsSeconds, beside, clockLocale }.readoutWidth();
    };
    const double side = std::max(width(layout.left), width(layout.right));
    const bool showsActivity = layout.contains(EarSlot::timer);
    return { side, !activities.get().empty() && !showsActivity ? width(EarSlot::timer) : 0.0 };
}

std::vector<Tile> IslandViewModel::appsDockTiles() const {
    Tile launcher;
    launcher.label = "Apps";
    launcher.systemImage = "square.grid.3x3.fill";
    launcher.action = TileAction::openApp(launcherBundleIdentifier);
    launcher.appearance = { true, false, false };
    launcher.dynamicRole = TileDynamicRole::app;
    std::vector<Tile> result { launcher };
    const auto listed = [&](const Tile& t) {
        return std::any_of(result.begin(), result.end(), [&](const Tile& p) { return p.action == t.action; });
    };
    for (const auto* list : { &actionDockTiles.get(), &recentAppTiles.get() })
        for (const auto& t : *list)
            if (t.action.kind == TileAction::Kind::openApp && !listed(t)) result.push_back(t);
    return result;
}

std::vector<Tile> IslandViewModel::compactAppsDockTiles() const {
    auto all = appsDockTiles();
    if (all.size() > 6) all.resize(6);
    return all;
}

int IslandViewModel::quickActionCount(const Tile& tile, bool includingHidden) const {
    const auto it = quickActionItems.find(tile.id.uuidString());
    if (it == quickActionItems.end()) return 0;
    if (includingHidden) return int(it->second.size());
    return int(std::count_if(it->second.begin(), it->second.end(),
                             [&](const std::string& key) { return !tile.hiddenQuickActions.contains(key); }));
}

}
