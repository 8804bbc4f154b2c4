/*
 * Keeps a set of pages consistent: it normalises single pages, repairs and edits a whole library,
 * converts it to and from JSON and records who is editing which page. The edits leave the library
 * as it was when a request cannot be met, such as an unknown id. fromJson takes the values as they
 * stand, so ids are made unique, and the default page valid, by sanitized(). A missing sections
 * flag is read as false, which is what lets adoptExplicitSections fill in the built-in pages.
 */
#include "Tarnwick/Pages/IslandPageLibrary.hpp"

#include <algorithm>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t maximumNameLength = 48;
bool isBuiltIn(int id) { return id >= 0 && id <= 2; }
}

// Keeps the first of each repeated section and the order given: widgets, actions, widgets becomes
// widgets, actions.
std::vector<IslandPageSection> IslandPage::cleanedSections(const std::vector<IslandPageSection>& sections) {
    std::vector<IslandPageSection> out;
    for (auto s : sections)
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    return out;
}

IslandPage IslandPage::normalized() const {
    IslandPage page = *this;
    page.name = text::trimmingWhitespaceAndNewlines(name);
    // Tested after trimming, so a name of spaces alone also gets the fallback.
    if (page.name.empty()) page.name = "Untitled Page";
    page.name = text::graphemePrefix(page.name, maximumNameLength);
    page.symbol = text::trimmingWhitespaceAndNewlines(symbol);
    if (page.symbol.empty()) page.symbol = "square.grid.2x2";
    page.sections = cleanedSections(sections);
    page.widgetLayout.pages = GlanceLayout::normalizedPages(widgetLayout.pages);
    return page;
}

IslandPageLibrary IslandPageLibrary::sanitized(IslandPageLibrary library, const IslandPage& defaultPage) {
    std::erase_if(library.deletedBuiltInPageIDs, [](int id) { return !isBuiltIn(id); });
    std::vector<IslandPage> kept;
    std::set<int> seen;
    for (const auto& page : library.pages) {
        // The insert into `seen` comes last, so a page rejected for its id is not recorded, and of
        // several pages sharing an id the first is kept.
        if (page.id < 0 || library.deletedBuiltInPageIDs.contains(page.id) || !seen.insert(page.id).second) continue;
        kept.push_back(page.normalized());
    }
    if (kept.empty()) {
        kept.push_back(defaultPage.normalized());
        // The default page may be a built-in one marked as deleted; with the mark left in place,
        // the next call would drop it again.
        library.deletedBuiltInPageIDs.erase(defaultPage.id);
    }
    library.pages = std::move(kept);
    // Looks in the pages just stored, so this must follow the move. A default that names no page
    // falls back to page 2, then to the first page.
    if (!library.page(library.defaultPageID)) library.defaultPageID = library.page(2) ? 2 : library.pages.front().id;
    int highest = 0;
    for (const auto& p : library.pages) highest = std::max(highest, p.id);
    // Pages 1 and 5 with a stored next id of 4 give max(4, 6, 3) = 6; the 3 keeps new pages off
    // the built-in ids.
    library.nextPageID = std::max({ library.nextPageID, highest + 1, 3 });
    return library;
}

IslandPageLibrary IslandPageLibrary::adoptExplicitSections(IslandPageLibrary library,
                                                           const std::vector<IslandPage>& builtIns) {
    // Pages with other ids keep their sections. Once the flag is set, a second call changes
    // nothing.
    if (!library.hasExplicitPageSections)
        for (auto& page : library.pages) {
            if (!isBuiltIn(page.id)) continue;
            for (const auto& builtIn : builtIns)
                if (builtIn.id == page.id) page.sections = IslandPage::cleanedSections(builtIn.sections);
        }
    library.hasExplicitPageSections = true;
    return library;
}

std::optional<IslandPage> IslandPageLibrary::addPage(const std::string& name, const std::string& symbol,
                                                     const std::vector<IslandPageSection>& sections) {
    if (nextPageID < 0) return std::nullopt;
    IslandPage page { nextPageID, name, symbol, sections, {}, false };
    page = page.normalized();
    pages.push_back(page);
    // The counter only moves forward and deletePage does not lower it, so the id of a deleted page
    // is not handed out again.
    ++nextPageID;
    return page;
}

void IslandPageLibrary::setSections(const std::vector<IslandPageSection>& sections, int pageID) {
    for (auto& page : pages)
        if (page.id == pageID) {
            page.sections = IslandPage::cleanedSections(sections);
            return;
        }
}

void IslandPageLibrary::reorder(const std::vector<int>& ids) {
    if (ids.size() != pages.size()) return;
    std::vector<IslandPage> ordered;
    for (int id : ids) {
        const auto* p = page(id);
        // With equal sizes, known ids and no repeats, the list must be a permutation of the pages.
        // For pages 2, 0, 1 the request 0, 0, 1 stops at the second 0, before `pages` is touched.
        if (!p || std::any_of(ordered.begin(), ordered.end(), [&](const IslandPage& o) { return o.id == id; })) return;
        ordered.push_back(*p);
    }
    pages = std::move(ordered);
}

bool IslandPageLibrary::canDelete(int pageID) const { return pages.size() >= 2 && page(pageID); }

void IslandPageLibrary::deletePage(int id) {
    if (!canDelete(id)) return;
    std::erase_if(pages, [&](const IslandPage& p) { return p.id == id; });
    // Remembered so that sanitized() keeps the page out if it turns up again.
    if (isBuiltIn(id)) deletedBuiltInPageIDs.insert(id);
}

void toJson(JsonWriter& w, const IslandPageLibrary& library) {
    w.beginObject();
    w.member("pages", library.pages);
    w.member("defaultPageID", library.defaultPageID);
    w.member("nextPageID", library.nextPageID);
    w.member("deletedBuiltInPageIDs", std::vector<int>(library.deletedBuiltInPageIDs.begin(),
                                                       library.deletedBuiltInPageIDs.end()));
    w.member("hasExplicitPageSections", library.hasExplicitPageSections);
    w.endObject();
}

void fromJson(const JsonReader& r, IslandPageLibrary& library) {
    r.requireObject();
    library.pages = r.get<std::vector<IslandPage>>("pages");
    library.defaultPageID = r.get<int>("defaultPageID");
    library.nextPageID = r.get<int>("nextPageID");
    const auto deleted = r.getIfPresent<std::vector<int>>("deletedBuiltInPageIDs").value_or(std::vector<int> {});
    library.deletedBuiltInPageIDs = std::set<int>(deleted.begin(), deleted.end());
    library.hasExplicitPageSections = r.getIfPresent<bool>("hasExplicitPageSections").value_or(false);
}

void IslandPageEditingSessions::update(int page, const Uuid& owner, bool isEditing) {
    if (isEditing) {
        owners[page].insert(owner);
        return;
    }
    const auto it = owners.find(page);
    if (it == owners.end()) return;
    // The owner set may stay behind empty; isEditing() counts that as not editing.
    it->second.erase(owner);
}

}
