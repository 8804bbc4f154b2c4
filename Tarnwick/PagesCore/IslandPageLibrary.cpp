/*
 * Keeps an ordered list of island pages valid while it is loaded, edited and saved. fromJson takes
 * the stored fields as they are and sanitized then repairs them, so that edits start from unique
 * page ids and a usable nextPageID. The paths that set a page's sections run them through
 * cleanedSections, which holds actions and recents together as one block. Deleting a built-in page
 * records its id, and sanitized uses that record to keep the page from coming back. The editing
 * sessions at the end share no state with the library.
 */
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"

#include <algorithm>
#include <limits>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t maximumNameLength = 48;
// Kept out of use as a page id: sanitized adds one to the highest id and addPage increments
// nextPageID, and either would overflow from here.
constexpr std::int64_t largestID = std::numeric_limits<std::int64_t>::max();
bool isBuiltIn(std::int64_t id) { return id >= 0 && id <= 2; }
bool contains(const std::vector<IslandPageSection>& list, IslandPageSection s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
bool isPairMember(IslandPageSection s) { return s == IslandPageSection::actions || s == IslandPageSection::recents; }
}

// When both pair members occur, the first one met writes the whole pair and later ones are skipped
// because actions is already in the output. So recents, widgets, actions becomes actions, recents,
// widgets. A lone recents is treated like any other section and gains no partner.
std::vector<IslandPageSection> IslandPage::cleanedSections(const std::vector<IslandPageSection>& sections) {
    const bool paired = contains(sections, IslandPageSection::actions) && contains(sections, IslandPageSection::recents);
    std::vector<IslandPageSection> out;
    for (auto s : sections) {
        if (paired && isPairMember(s)) {
            if (!contains(out, IslandPageSection::actions)) {
                out.push_back(IslandPageSection::actions);
                out.push_back(IslandPageSection::recents);
            }
        } else if (!contains(out, s)) {
            out.push_back(s);
        }
    }
    return out;
}

IslandPage IslandPage::normalized() const {
    IslandPage page = *this;
    // Trimming comes before the empty test, so a name made of spaces also becomes the untitled
    // one. The cut counts graphemes, so it does not split a combined character.
    page.name = text::trimmingWhitespaceAndNewlines(name);
    page.name = page.name.empty() ? "Untitled Page" : text::graphemePrefix(page.name, maximumNameLength);
    page.symbol = text::trimmingWhitespaceAndNewlines(symbol);
    if (page.symbol.empty()) page.symbol = "square.grid.2x2";
    page.sections = cleanedSections(sections);
    page.widgetLayout.pages = GlanceLayout::normalizedPages(widgetLayout.pages);
    return page;
}

// Works on groups, where the pair is one group and any other section stands alone. Take
// nowPlaying, actions, recents, widgets with only nowPlaying and widgets shown: moving widgets
// before nowPlaying reorders places 0 and 2 and leaves the pair at 1, giving widgets, actions,
// recents, nowPlaying.
IslandPage IslandPage::moveSection(IslandPageSection section, std::optional<IslandPageSection> target,
                                   const std::vector<IslandPageSection>& shown) const {
    const bool paired = contains(sections, IslandPageSection::actions) && contains(sections, IslandPageSection::recents);
    std::vector<IslandPageSection> visible = shown;
    // One shown member makes the whole pair visible, so either name works as section or target.
    // The duplicates this can add do no harm, since the list is only searched.
    if (paired && std::any_of(visible.begin(), visible.end(), isPairMember)) {
        visible.push_back(IslandPageSection::actions);
        visible.push_back(IslandPageSection::recents);
    }
    if (!contains(visible, section)) return *this;
    if (target && (*target == section || !contains(visible, *target))) return *this;

    using Group = std::vector<IslandPageSection>;
    std::vector<Group> groups;
    // Cleaning first guarantees a single actions entry to carry the pair, so skipping recents
    // loses nothing.
    for (auto s : cleanedSections(sections)) {
        if (paired && s == IslandPageSection::recents) continue;  // it rides with actions
        if (paired && s == IslandPageSection::actions) groups.push_back({ IslandPageSection::actions, IslandPageSection::recents });
        else groups.push_back({ s });
    }
    const auto isVisible = [&](const Group& g) { return std::any_of(g.begin(), g.end(), [&](auto s) { return contains(visible, s); }); };
    std::vector<std::size_t> places;
    std::vector<Group> shownGroups;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (isVisible(groups[i])) {
            places.push_back(i);
            shownGroups.push_back(groups[i]);
        }
    const auto moving = std::find_if(shownGroups.begin(), shownGroups.end(), [&](const Group& g) { return contains(g, section); });
    if (moving == shownGroups.end()) return *this;
    // Actions aimed at recents would otherwise erase its own target below, find nothing, and land
    // at the end.
    if (target && contains(*moving, *target)) return *this;
    // Copied before the erase, which invalidates the iterator.
    const Group group = *moving;
    shownGroups.erase(moving);
    auto at = shownGroups.end();
    // Searched after the erase so the position is current. A target that is shown but not among
    // this page's sections is not found, and the group goes to the end.
    if (target) at = std::find_if(shownGroups.begin(), shownGroups.end(), [&](const Group& g) { return contains(g, *target); });
    shownGroups.insert(at, group);
    // One group was removed and one inserted, so the shown groups fill exactly the recorded
    // places.
    for (std::size_t i = 0; i < places.size(); ++i) groups[places[i]] = shownGroups[i];

    IslandPage page = *this;
    page.sections.clear();
    for (const auto& g : groups) page.sections.insert(page.sections.end(), g.begin(), g.end());
    return page;
}

// An empty library is left alone, as there is no first page to fall back on.
void IslandPageLibrary::repairDefaultPage() {
    if (pages.empty() || page(defaultPageID)) return;
    defaultPageID = page(2) ? 2 : pages.front().id;
}

IslandPageLibrary IslandPageLibrary::sanitized(IslandPageLibrary library, const IslandPage& defaultPage) {
    // Done before the pages are filtered; otherwise a stray id such as 7 in the deleted list would
    // remove a custom page.
    std::erase_if(library.deletedBuiltInPageIDs, [](std::int64_t id) { return !isBuiltIn(id); });
    std::vector<IslandPage> kept;
    std::set<std::int64_t> seen;
    for (const auto& page : library.pages) {
        // The insert into seen comes last and fails on a repeat, so the first page with an id
        // wins.
        if (page.id < 0 || page.id == largestID || library.deletedBuiltInPageIDs.contains(page.id) || !seen.insert(page.id).second)
            continue;
        kept.push_back(page.normalized());
    }
    if (kept.empty()) {
        kept.push_back(defaultPage.normalized());
        // The restored page must leave the deleted list, or the next pass would drop it again.
        library.deletedBuiltInPageIDs.erase(defaultPage.id);
    }
    library.pages = std::move(kept);
    // Reads library.pages, so it has to follow the assignment above.
    library.repairDefaultPage();
    // With a highest id of 7 and a stored next id of 4, the next id becomes 8; 3 is the floor
    // because 0 to 2 are built-in.
    std::int64_t highest = 0;
    for (const auto& p : library.pages) highest = std::max(highest, p.id);
    // Below the largest integer, so one more still fits.
    library.nextPageID = std::max({ library.nextPageID, highest + 1, std::int64_t(3) });
    return library;
}

// The flag makes this a one-time step: later calls leave the sections alone, so changes made since
// are kept. Custom pages, and built-in ones without a template, keep what they have.
IslandPageLibrary IslandPageLibrary::adoptExplicitSections(IslandPageLibrary library,
                                                           const std::vector<IslandPage>& builtIns) {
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
    // Every refusal comes before any change. An id below 3 would fall in the built-in range or
    // below zero.
    if (sections.empty() || nextPageID < 3 || nextPageID == largestID || page(nextPageID)) return std::nullopt;
    // A new page starts with stacked widgets, unlike the struct's default, and the caller gets the
    // normalised page, not the raw arguments.
    const IslandPage added = IslandPage { nextPageID, name, symbol, sections, {}, true }.normalized();
    ++nextPageID;
    pages.push_back(added);
    return added;
}

// An empty list or an unknown id changes nothing, so a page cannot lose its last section here.
void IslandPageLibrary::setSections(const std::vector<IslandPageSection>& sections, std::int64_t pageID) {
    if (sections.empty()) return;
    for (auto& page : pages)
        if (page.id == pageID) {
            page.sections = IslandPage::cleanedSections(sections);
            return;
        }
}

// Equal length, known ids and no repeats together prove a permutation: with three pages, 0, 2, 2
// stops at the second 2. The new order is built aside, so a refusal leaves the pages untouched.
void IslandPageLibrary::reorder(const std::vector<std::int64_t>& ids) {
    if (ids.size() != pages.size()) return;
    std::vector<IslandPage> ordered;
    for (std::int64_t id : ids) {
        const auto* p = page(id);
        if (!p || std::any_of(ordered.begin(), ordered.end(), [&](const IslandPage& o) { return o.id == id; })) return;
        ordered.push_back(*p);
    }
    pages = std::move(ordered);
}

bool IslandPageLibrary::canDelete(std::int64_t pageID) const { return pages.size() >= 2 && page(pageID); }

// canDelete keeps the last page in place. The default is repaired after the removal so that it
// cannot settle on the page being deleted; nextPageID stays, so the id is not handed out again.
void IslandPageLibrary::deletePage(std::int64_t id) {
    if (!canDelete(id)) return;
    std::erase_if(pages, [&](const IslandPage& p) { return p.id == id; });
    if (isBuiltIn(id)) deletedBuiltInPageIDs.insert(id);
    repairDefaultPage();
}

void toJson(JsonWriter& w, const IslandPageLibrary& library) {
    w.beginObject();
    w.member("pages", library.pages);
    w.member("defaultPageID", library.defaultPageID);
    w.member("nextPageID", library.nextPageID);
    w.member("deletedBuiltInPageIDs", std::vector<std::int64_t>(library.deletedBuiltInPageIDs.begin(),
                                                       library.deletedBuiltInPageIDs.end()));
    w.member("hasExplicitPageSections", library.hasExplicitPageSections);
    w.endObject();
}

// Nothing is validated here; that is left to sanitized. A missing flag reads as false, which lets
// adoptExplicitSections replace the built-in pages' sections.
void fromJson(const JsonReader& r, IslandPageLibrary& library) {
    r.requireObject();
    library.pages = r.get<std::vector<IslandPage>>("pages");
    library.defaultPageID = r.get<std::int64_t>("defaultPageID");
    library.nextPageID = r.get<std::int64_t>("nextPageID");
    const auto deleted = r.getIfPresent<std::vector<std::int64_t>>("deletedBuiltInPageIDs").value_or(std::vector<std::int64_t> {});
    library.deletedBuiltInPageIDs = std::set<std::int64_t>(deleted.begin(), deleted.end());
    library.hasExplicitPageSections = r.getIfPresent<bool>("hasExplicitPageSections").value_or(false);
}

void IslandPageEditingSessions::update(std::int64_t page, const Uuid& owner, bool isEditing) {
    if (isEditing) {
        ownersByPage[page].insert(owner);
        return;
    }
    // Looked up with find because indexing would create an entry for a page nobody edits.
    const auto it = ownersByPage.find(page);
    if (it == ownersByPage.end()) return;
    it->second.erase(owner);
    // isEditing only asks whether the key exists, so an empty owner set must go.
    if (it->second.empty()) ownersByPage.erase(it);
}

}
