#include "Tarnwick/Model/IslandViewModel.hpp"

#include <algorithm>

#include "Tarnwick/Apps/RecentAppsDock.hpp"

namespace tarnwick {

namespace {
// With no page library, the home page shows every section.
constexpr int homePageID = 2;

double readoutWidth(EarSlot slot, bool showsSeconds, bool batteryIsBeside) {
    switch (slot) {
    case EarSlot::time: return showsSeconds ? 62 : 35;
    case EarSlot::date:
    case EarSlot::weather:
    case EarSlot::timer: return 62;
    case EarSlot::battery: return batteryIsBeside ? 67 : 35;
    case EarSlot::none: return 0;
    default: return 35;
    }
}
}

IslandViewModel::IslandViewModel() = default;

void IslandViewModel::start() { m_started = true; }

void IslandViewModel::syncServicesWithDemand() {}

void IslandViewModel::showEvent(IslandEvent event) {
    m_eventDismissal.cancel();
    const Uuid id = event.id;
    const double duration = event.duration;
    activeEvent = std::move(event);
    m_eventDismissal = MainQueue::shared().after(duration, [this, id] {
        if (activeEvent.get() && activeEvent.get()->id == id) activeEvent = std::nullopt;
    });
}

void IslandViewModel::refreshBattery() { ++m_batteryRefreshes; }

bool IslandViewModel::prefersDarkAppearance() const {
    return appearancePreference.get() == AppearancePreference::dark
        || (appearancePreference.get() == AppearancePreference::system && isSystemDarkMode.get());
}

bool IslandViewModel::hasNowPlayingTrack() const { return nowPlaying.get() && !nowPlaying.get()->title.empty(); }

bool IslandViewModel::hasTimerActivity() const { return !activities.get().empty() || timerRinging.get(); }

bool IslandViewModel::compactReadoutNeedsWideLayout() const {
    const auto widths = compactReadoutWidths();
    return widths.side > 35;
}

IslandViewModel::CompactReadoutWidths IslandViewModel::compactReadoutWidths() const {
    const auto& layout = compactDisplayLayout.get();
    const bool beside = batteryPercentagePlacement.get() == BatteryPercentagePlacement::beside;
    const double side = std::max(readoutWidth(layout.left, clockShowsSeconds, beside),
                                 readoutWidth(layout.right, clockShowsSeconds, beside));
    const bool showsActivity = layout.left == EarSlot::timer || layout.right == EarSlot::timer;
    return { side, !activities.get().empty() && !showsActivity ? 62.0 : 0.0 };
}

std::vector<int> IslandViewModel::pageIDs() const {
    const auto& library = pageLibrary.get();
    if (library.pages.empty()) return { homePageID };
    std::vector<int> ids;
    for (const auto& p : library.pages) ids.push_back(p.id);
    return ids;
}

int IslandViewModel::defaultPageID() const {
    const auto& library = pageLibrary.get();
    return library.pages.empty() ? homePageID : library.defaultPageID;
}

std::vector<IslandPageSection> IslandViewModel::visibleSections(int page, bool includingIdleMedia) const {
    std::vector<IslandPageSection> sections;
    if (const auto* p = pageLibrary.get().page(page)) sections = p->sections;
    else if (pageLibrary.get().pages.empty())
        sections = page == homePageID ? std::vector { IslandPageSection::nowPlaying, IslandPageSection::actions,
                                                      IslandPageSection::recents, IslandPageSection::widgets }
                                      : std::vector { IslandPageSection::nowPlaying };
    if (!includingIdleMedia && !hasNowPlayingTrack()) std::erase(sections, IslandPageSection::nowPlaying);
    return sections;
}

GlanceLayout IslandViewModel::glanceLayout(int page) const {
    if (const auto* p = pageLibrary.get().page(page)) return p->widgetLayout;
    return pageLibrary.get().pages.empty() && page == homePageID ? ownGlanceLayout : GlanceLayout {};
}

bool IslandViewModel::widgetsStacked(int page) const {
    if (const auto* p = pageLibrary.get().page(page)) return p->widgetsStacked;
    return pageLibrary.get().pages.empty() && page == homePageID ? glanceWidgetsStacked : true;
}

bool IslandViewModel::pageShowsWidgets(int page) const {
    const auto sections = visibleSections(page, true);
    return std::find(sections.begin(), sections.end(), IslandPageSection::widgets) != sections.end();
}

bool IslandViewModel::hasSectionsAfterWidgets(int page) const {
    const auto sections = visibleSections(page, false);
    const auto it = std::find(sections.begin(), sections.end(), IslandPageSection::widgets);
    if (it == sections.end() || it + 1 == sections.end()) return false;
    return widgetsStacked(page) || glanceLayout(page).pages.size() > 1;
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
