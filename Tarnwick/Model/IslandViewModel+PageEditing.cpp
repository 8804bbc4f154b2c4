// The page editor's commands.
#include <algorithm>

#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

std::int64_t IslandViewModel::addPage(const std::string& name, const std::string& symbol,
                             const std::vector<IslandPageSection>& sections) {
    auto library = pageLibrary.get();
    if (library.pages.empty()) {
        // The built-in pages become real library pages first.
        for (std::int64_t id : defaultPageIDs()) library.pages.push_back(builtInPage(id));
        library.defaultPageID = fallbackDefaultPageID();
    }
    const auto added = library.addPage(name, symbol, sections);
    if (!added) return defaultPageID();
    pageLibrary = std::move(library);
    return added->id;
}

void IslandViewModel::renamePage(std::int64_t page, const std::string& name, const std::string& symbol) {
    auto library = pageLibrary.get();
    for (auto& p : library.pages)
        if (p.id == page) {
            IslandPage renamed = p;
            renamed.name = name;
            renamed.symbol = symbol;
            renamed = renamed.normalized();
            p.name = renamed.name;
            p.symbol = renamed.symbol;
            pageLibrary = std::move(library);
            return;
        }
}

void IslandViewModel::setSections(const std::vector<IslandPageSection>& sections, std::int64_t page) {
    auto library = pageLibrary.get();
    library.setSections(sections, page);
    pageLibrary = std::move(library);
}

void IslandViewModel::movePage(std::int64_t page, int offset) {
    auto ids = pageIDs();
    const auto it = std::find(ids.begin(), ids.end(), page);
    if (it == ids.end()) return;
    const int from = int(it - ids.begin());
    const long long wanted = static_cast<long long>(from) + offset;
    const int to = int(std::clamp(wanted, 0LL, static_cast<long long>(ids.size()) - 1));
    if (to == from) return;
    ids.erase(ids.begin() + from);
    ids.insert(ids.begin() + to, page);
    setPageOrder(std::move(ids));
}

void IslandViewModel::setDefaultPage(std::int64_t page) {
    if (!pageLibrary->page(page)) return;
    auto library = pageLibrary.get();
    library.defaultPageID = page;
    pageLibrary = std::move(library);
}

void IslandViewModel::setPageOrder(std::vector<std::int64_t> order) {
    if (!pageLibrary->pages.empty()) {
        auto library = pageLibrary.get();
        library.reorder(order);
        pageLibrary = std::move(library);
        return;
    }
    // Folded built-in pages keep their place in the arrangement.
    const auto current = IslandViewModelSettings::pageIDs(expandedPageArrangement);
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (std::find(order.begin(), order.end(), current[i]) != order.end()) continue;
        order.insert(i <= order.size() ? order.begin() + long(i) : order.end(), current[i]);
    }
    if (const auto found = arrangement(order)) expandedPageArrangement = *found;
}

void IslandViewModel::deletePage(std::int64_t page) {
    if (!pageLibrary->canDelete(page)) return;
    auto library = pageLibrary.get();
    library.deletePage(page);
    glanceEditingSessions.removeAll(page);
    pageLibrary = std::move(library);
}

void IslandViewModel::setWidgetsStacked(bool stacked, std::int64_t page) {
    if (page == 2) {
        glanceWidgetsStacked = stacked;
        return;
    }
    auto library = pageLibrary.get();
    for (auto& p : library.pages)
        if (p.id == page) {
            p.widgetsStacked = stacked;
            pageLibrary = std::move(library);
            return;
        }
}

void IslandViewModel::toggleGlanceModule(GlanceModule module, std::int64_t page) {
    auto pages = glanceLayoutForPage(page).pages;
    if (GlanceLayout::location(module, pages)) {
        setGlanceLayout(GlanceLayout::removing(module, std::move(pages)), page);
        return;
    }
    const GlanceEntry entry { module, 1 };
    for (auto& widgets : pages) {
        auto extended = widgets;
        extended.push_back(entry);
        if (!GlanceLayout::placements(extended)) continue;
        widgets = std::move(extended);
        setGlanceLayout(std::move(pages), page);
        return;
    }
    pages.push_back({ entry });
    setGlanceLayout(std::move(pages), page);
}

void IslandViewModel::setGlanceEditing(bool editing, std::int64_t page, const Uuid& owner) {
    const bool wasEditing = glanceEditingSessions.isEditing(page);
    glanceEditingSessions.update(page, owner, editing);
    const bool isEditing = glanceEditingSessions.isEditing(page);
    if (wasEditing == isEditing) return;
    auto pages = glanceLayoutForPage(page).pages;
    if (isEditing) {
        while (pages.size() >= 2 && pages.back().empty() && pages[pages.size() - 2].empty()) pages.pop_back();
        if (pages.empty() || !pages.back().empty()) pages.emplace_back();
    } else {
        pages = GlanceLayout::removingEmptyPages(std::move(pages));
    }
    storeWidgetPages(std::move(pages), page);
}

}
