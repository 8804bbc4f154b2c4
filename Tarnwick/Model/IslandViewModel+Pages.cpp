// The built-in pages and the page and section queries.
#include <algorithm>

#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {
constexpr std::int64_t actionsPageID = 0;
constexpr std::int64_t appsPageID = 1;
constexpr std::int64_t homePageID = 2;

bool contains(const std::vector<IslandPageSection>& sections, IslandPageSection s) {
    return std::find(sections.begin(), sections.end(), s) != sections.end();
}

// Widgets that need the home controls never show on a page; the stored layout keeps them.
GlanceLayout removingHomeModules(const GlanceLayout& layout) { return { GlanceLayout::removingHomeModules(layout.pages) }; }
}

bool IslandViewModel::dockPlacementsSwapped() const {
    return actionsDockPlacement.get() == ActionsDockPlacement::appsPage
        && recentAppsPlacement.get() == RecentAppsPlacement::actionsPage;
}

std::int64_t IslandViewModel::actionsDockPageID() const {
    if (actionsDockPlacement.get() == ActionsDockPlacement::home) return homePageID;
    return dockPlacementsSwapped() ? appsPageID : actionsPageID;
}

std::int64_t IslandViewModel::recentAppsPageID() const {
    return recentAppsPlacement.get() == RecentAppsPlacement::home ? homePageID : appsPageID;
}

std::set<std::int64_t> IslandViewModel::builtInPagesFoldedIntoHome() const {
    std::set<std::int64_t> folded;
    if (actionsDockPlacement.get() == ActionsDockPlacement::home || dockPlacementsSwapped()) folded.insert(actionsPageID);
    if (recentAppsPlacement.get() == RecentAppsPlacement::home) folded.insert(appsPageID);
    return folded;
}

std::vector<IslandPageSection> IslandViewModel::defaultSections(std::int64_t page) const {
    if (page > homePageID) return {};
    std::vector<IslandPageSection> sections;
    for (auto s : homeSectionOrder.get()) {
        const bool belongs = s == IslandPageSection::nowPlaying
            || (s == IslandPageSection::actions && actionsDockPageID() == page)
            || (s == IslandPageSection::recents && recentAppsPageID() == page)
            || (s == IslandPageSection::widgets && page == homePageID);
        if (belongs) sections.push_back(s);
    }
    return sections;
}

IslandPage IslandViewModel::builtInPage(std::int64_t id) const {
    if (id == homePageID) return { id, "Home", "house", defaultSections(id), glanceLayout, glanceWidgetsStacked };
    if (id == appsPageID) return { id, "Menu", "square.stack.3d.up", defaultSections(id), {}, true };
    return { id, "Actions", "bolt", defaultSections(id), {}, true };
}

std::vector<std::int64_t> IslandViewModel::defaultPageIDs() const {
    const auto folded = builtInPagesFoldedIntoHome();
    std::vector<std::int64_t> ids;
    for (std::int64_t id : IslandViewModelSettings::pageIDs(expandedPageArrangement))
        if (!folded.contains(id)) ids.push_back(id);
    return ids;
}

std::int64_t IslandViewModel::fallbackDefaultPageID() const {
    const std::int64_t middle = IslandViewModelSettings::pageIDs(expandedPageArrangement)[1];
    const auto ids = defaultPageIDs();
    if (std::find(ids.begin(), ids.end(), middle) != ids.end()) return middle;
    if (middle == appsPageID) return recentAppsPageID();
    if (middle == actionsPageID) return actionsDockPageID();
    return homePageID;
}

std::vector<std::int64_t> IslandViewModel::pageIDs() const {
    const auto& library = pageLibrary.get();
    if (library.pages.empty()) return defaultPageIDs();
    std::vector<std::int64_t> ids;
    for (const auto& p : library.pages) ids.push_back(p.id);
    return ids;
}

std::int64_t IslandViewModel::defaultPageID() const {
    const auto& library = pageLibrary.get();
    return library.pages.empty() ? fallbackDefaultPageID() : library.defaultPageID;
}

std::optional<IslandPage> IslandViewModel::page(std::int64_t id) const {
    if (const auto* p = pageLibrary->page(id)) {
        IslandPage found = *p;
        if (id == homePageID) {
            found.widgetLayout = glanceLayout;
            found.widgetsStacked = glanceWidgetsStacked;
        }
        return found;
    }
    if (pageLibrary->pages.empty() && id <= homePageID) return builtInPage(id);
    return std::nullopt;
}

std::vector<IslandPageSection> IslandViewModel::visibleSections(std::int64_t page, bool includingIdleMedia) const {
    std::vector<IslandPageSection> source;
    if (pageLibrary->pages.empty()) source = defaultSections(page);
    else if (const auto* p = pageLibrary->page(page)) source = p->sections;
    const bool showsMedia = includingIdleMedia || hasNowPlayingTrack();
    std::vector<IslandPageSection> kept;
    for (auto s : source)
        if (s != IslandPageSection::nowPlaying || showsMedia) kept.push_back(s);
    // A page whose only content is media still shows its media section, idle.
    if (kept.empty() && contains(source, IslandPageSection::nowPlaying)) return { IslandPageSection::nowPlaying };
    return kept;
}

std::optional<std::int64_t> IslandViewModel::pageID(IslandPageSection section, std::optional<std::int64_t> preferring) const {
    const auto ids = pageIDs();
    if (preferring && std::find(ids.begin(), ids.end(), *preferring) != ids.end()
        && contains(visibleSections(*preferring, true), section))
        return preferring;
    for (std::int64_t id : ids)
        if (contains(visibleSections(id, true), section)) return id;
    return std::nullopt;
}

GlanceLayout IslandViewModel::glanceLayoutForPage(std::int64_t page) const {
    if (page == homePageID) return removingHomeModules(glanceLayout);
    const auto* p = pageLibrary->page(page);
    return p ? removingHomeModules(p->widgetLayout) : GlanceLayout {};
}

bool IslandViewModel::widgetsStacked(std::int64_t page) const {
    if (page == homePageID) return glanceWidgetsStacked;
    const auto* p = pageLibrary->page(page);
    return p ? p->widgetsStacked : true;
}

bool IslandViewModel::hasSectionsAfterWidgets(std::int64_t page) const {
    const auto visible = visibleSections(page, false);
    const bool manyRows = widgetsStacked(page) || glanceLayoutForPage(page).pages.size() > 1;
    const auto it = std::find(visible.begin(), visible.end(), IslandPageSection::widgets);
    return manyRows && it != visible.end() && it + 1 != visible.end();
}

bool IslandViewModel::pageShowsWidgets(std::int64_t page) const {
    const auto visible = visibleSections(page, false);
    if (visible.empty()) return false;
    return page == homePageID || contains(visible, IslandPageSection::widgets);
}

}
