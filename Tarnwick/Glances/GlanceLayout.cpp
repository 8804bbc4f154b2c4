/*
 * Holds the widget table, the meaning of span codes and the grid rules that the rest of the layout
 * code builds on. placements is the core: it lays a page out greedily on a grid of four columns
 * and one or two rows, and a page fits exactly when it returns a value. overflowing,
 * normalizedPages and paginated repair or build pages through that test. Spans may be stored out
 * of range, so they go through clampedSpan before being measured. The JSON functions at the end
 * write pages and read three different shapes back.
 */
#include "Tarnwick/Glances/GlanceLayout.hpp"

#include <algorithm>
#include <set>

namespace tarnwick {

namespace {
constexpr int gridColumns = 4;

bool isTwoRowCode(int span) { return isTwoRowGlanceSpan(span); }
int columnsOf(int span) { return glanceSpanColumns(span); }

struct ModuleFacts {
    std::string_view title, image;
    bool addable;
};
// In declaration order.
constexpr ModuleFacts moduleFacts[] = {
    { "Clock", "clock.fill", true },
    { "Weather", "cloud.sun.fill", true },
    { "Today", "calendar", true },
    { "Next Meeting", "video.fill", false },
    { "Teams", "person.2.fill", true },
    { "System Vitals", "chart.bar.fill", true },
    { "Now Playing", "music.note", true },
    { "Battery", "battery.75percent", true },
    { "Timer", "timer", true },
    { "Volume", "speaker.wave.2.fill", true },
    { "Brightness", "sun.max.fill", true },
    { "Shortcuts", "wand.and.stars", true },
    { "Clipboard", "doc.on.clipboard", true },
    { "Reminders", "checklist", true },
    { "HomeKit", "homekit", false },
    { "TV Remote", "appletvremote.gen4.fill", false },
};
// The table is indexed by the enum's value, and this checks only the count: a new module needs its
// row at the matching position.
static_assert(std::size(moduleFacts) == RawCases<GlanceModule>::values.size());

// Compares the stored span, accepting just the two-row codes that clampedSpan lets through for
// these modules. A battery with span 8 therefore does not give its page a second row.
bool isTwoRowHomeControl(const GlanceEntry& e) {
    return (e.module == GlanceModule::homeKit && e.span == 8)
        || (e.module == GlanceModule::tvRemote && (e.span == 12 || e.span == 22));
}

bool fits(const GlanceLayout::Page& page) { return GlanceLayout::placements(page).has_value(); }
}

std::string_view moduleTitle(GlanceModule module) { return moduleFacts[static_cast<std::size_t>(module)].title; }
std::string_view systemImage(GlanceModule module) { return moduleFacts[static_cast<std::size_t>(module)].image; }

const std::vector<GlanceModule>& addableGlanceModules() {
    // Built once on first use; the order is that of RawCases.
    static const std::vector<GlanceModule> modules = [] {
        std::vector<GlanceModule> all;
        for (const auto& [module, name] : RawCases<GlanceModule>::values)
            if (moduleFacts[static_cast<std::size_t>(module)].addable) all.push_back(module);
        return all;
    }();
    return modules;
}

// Codes 8, 12 and 22 are names for shapes, not column counts: 8 is four columns, 12 one and 22
// two, each over two rows. Other values are held to 1 to 3 columns.
int glanceSpanColumns(int span) {
    switch (span) {
    case 22: return 2;
    case 12: return 1;
    case 8: return 4;
    default: return span <= 1 ? 1 : span == 2 ? 2 : 3;
    }
}

bool isTwoRowGlanceSpan(int span) { return span == 8 || span == 12 || span == 22; }

// Examples: 8 covers 8 cells, 22 covers 4, 12 covers 2 and 3 covers 3.
int glanceSpanCells(int span) { return glanceSpanColumns(span) * (isTwoRowGlanceSpan(span) ? 2 : 1); }

// Two-row codes pass only for the module that owns them; elsewhere they fall to the module's
// limit. HomeKit with 12 becomes 3, battery with 3 becomes 2, the TV remote with 2 becomes 1, and
// 0 becomes 1.
int clampedSpan(GlanceModule module, int span) {
    if (module == GlanceModule::tvRemote && (span == 12 || span == 22)) return span;
    if (module == GlanceModule::homeKit && span == 8) return span;
    int limit = 3;
    if (module == GlanceModule::battery || module == GlanceModule::volume || module == GlanceModule::brightness)
        limit = 2;
    else if (module == GlanceModule::tvRemote)
        limit = 1;
    return std::min(std::max(span, 1), limit);
}

GlanceLayout GlanceLayout::earlierDefault() {
    return { { { { GlanceModule::today, 2 }, { GlanceModule::weather, 1 }, { GlanceModule::timer, 1 } },
               { { GlanceModule::clipboard, 2 }, { GlanceModule::vitals, 1 }, { GlanceModule::shortcuts, 1 } } } };
}

std::vector<GlanceLayout::Page> GlanceLayout::removingEmptyPages(std::vector<Page> pages) {
    std::erase_if(pages, [](const Page& p) { return p.empty(); });
    return pages;
}

// Pages emptied this way stay in the list, so page indices hold; removingEmptyPages is the
// separate step that drops them.
std::vector<GlanceLayout::Page> GlanceLayout::removingHomeModules(std::vector<Page> pages) {
    for (auto& page : pages)
        std::erase_if(page, [](const GlanceEntry& e) {
            return e.module == GlanceModule::homeKit || e.module == GlanceModule::tvRemote;
        });
    return pages;
}

std::vector<GlanceEntry> GlanceLayout::allEntries(const std::vector<Page>& pages) {
    std::vector<GlanceEntry> all;
    for (const auto& page : pages) all.insert(all.end(), page.begin(), page.end());
    return all;
}

std::optional<GlanceLayout::Location> GlanceLayout::location(GlanceModule module, const std::vector<Page>& pages) {
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (std::size_t i = 0; i < pages[p].size(); ++i)
            if (pages[p][i].module == module) return Location { int(p), int(i) };
    return std::nullopt;
}

std::optional<int> GlanceLayout::pageIndex(GlanceModule module, const std::vector<Page>& pages) {
    if (const auto at = location(module, pages)) return at->page;
    return std::nullopt;
}

// Span 22 reads 4×, span 2 reads 2×.
std::string GlanceLayout::cellCountLabel(int span) {
    // The table's codes count columns times rows; any other code its columns alone.
    return std::to_string(isTwoRowCode(span) ? glanceSpanCells(span) : columnsOf(span)) + "\u00d7";
}

// Takes widgets from the back of a page that is too full and puts each at the front of the next,
// which keeps their order. With a protected P of span 2 last in 2, 1, 1, P, both 1s leave: the
// page becomes 2, P and the next starts with 1, 1.
std::vector<GlanceLayout::Page> GlanceLayout::overflowing(std::vector<Page> pages,
                                                          std::optional<GlanceModule> protectedModule,
                                                          int protectedPage) {
    // The size is read anew on each pass, so a page added below is checked in its turn. A lone
    // widget fits the grid, so the cascade ends.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        while (!fits(pages[i])) {
            const bool guarded = protectedModule && int(i) == protectedPage;
            auto it = std::find_if(pages[i].rbegin(), pages[i].rend(),
                                   [&](const GlanceEntry& e) { return !guarded || e.module != *protectedModule; });
            if (it == pages[i].rend()) break;
            GlanceEntry moved = *it;
            // Converts the reverse iterator to the forward one of the same element; base() alone
            // would point one past it.
            pages[i].erase(std::next(it).base());
            moved.preferredRow.reset();
            if (i + 1 == pages.size()) pages.emplace_back();
            pages[i + 1].insert(pages[i + 1].begin(), moved);
        }
    }
    return pages;
}

// One two-row control gives the whole page its second row, so removing it can make the other
// widgets too many.
int GlanceLayout::rowCount(const Page& page) {
    return std::any_of(page.begin(), page.end(), isTwoRowHomeControl) ? 2 : 1;
}

// All or nothing: the result has one position per entry in page order, or is empty as soon as one
// entry finds no place. Entries are not reordered to make them fit.
std::optional<std::vector<GlanceGridPosition>> GlanceLayout::placements(const Page& page) {
    const int rows = rowCount(page);
    bool taken[2][gridColumns] {};
    // Cells outside the grid count as taken, so callers need no bounds check of their own.
    const auto cellsFree = [&](int column, int row, int width, int height) {
        for (int r = row; r < row + height; ++r)
            for (int c = column; c < column + width; ++c)
                if (r >= rows || c >= gridColumns || taken[r][c]) return false;
        return true;
    };
    // The cell after the last widget of a run that began with a pinned one. If a TV remote of span
    // 12 fills column 0 and a widget of span 1 is pinned to row 1, it takes column 1 there, and
    // the next unpinned one tries column 2 of row 1 before the normal scan.
    std::optional<GlanceGridPosition> continuation;
    std::vector<GlanceGridPosition> result;
    for (const auto& entry : page) {
        const int span = clampedSpan(entry.module, entry.span);
        const int width = columnsOf(span), height = isTwoRowCode(span) ? 2 : 1;
        if (height > rows) return std::nullopt;
        const bool validRow = entry.preferredRow && *entry.preferredRow >= 0 && *entry.preferredRow < rows;
        std::optional<GlanceGridPosition> at;
        if (height == 1 && !validRow && continuation && cellsFree(continuation->column, continuation->row, width, 1))
            at = continuation;
        if (!at) {
            std::vector<int> candidates;
            // A two-row widget has row 0 as its only candidate.
            for (int r = 0; r <= rows - height; ++r) candidates.push_back(r);
            if (validRow) {
                const auto it = std::find(candidates.begin(), candidates.end(), *entry.preferredRow);
                // Moves the preferred row to the front and keeps the other as a fallback: 0, 1
                // with row 1 preferred becomes 1, 0. The preference is a wish, not a condition.
                if (it != candidates.end()) std::rotate(candidates.begin(), it, it + 1);
            }
            for (int r : candidates) {
                for (int c = 0; c <= gridColumns - width && !at; ++c)
                    if (cellsFree(c, r, width, height)) at = GlanceGridPosition { c, r };
                if (at) break;
            }
        }
        if (!at) return std::nullopt;
        for (int r = at->row; r < at->row + height; ++r)
            for (int c = at->column; c < at->column + width; ++c) taken[r][c] = true;
        result.push_back(*at);
        // A widget pinned to a row draws the unpinned one-row widgets after it into the cells beside it.
        if (height == 1 && (validRow || continuation)) continuation = GlanceGridPosition { at->column + width, at->row };
    }
    return result;
}

std::vector<GlanceLayout::Page> GlanceLayout::normalizedPages(std::vector<Page> pages) {
    // Shared by all pages, so the first occurrence of a module wins across the whole layout.
    std::set<GlanceModule> seen;
    for (auto& page : pages) {
        Page kept;
        for (auto entry : page) {
            if (!seen.insert(entry.module).second) continue;
            // The span is clamped before the row test, which depends on whether the final span has
            // two rows.
            entry.span = clampedSpan(entry.module, entry.span);
            const bool rowAllowed = entry.preferredRow && (*entry.preferredRow == 0 || *entry.preferredRow == 1)
                                 && !isTwoRowCode(entry.span);
            if (!rowAllowed) entry.preferredRow.reset();
            kept.push_back(entry);
        }
        page = std::move(kept);
    }
    // Runs after clamping and removing duplicates, when the real widths are known; empty pages go
    // last, after overflow has settled.
    pages = overflowing(std::move(pages));
    std::erase_if(pages, [](const Page& p) { return p.empty(); });
    return pages;
}

// Fills pages in order and never goes back to an earlier one: spans 2, 1, 1, 3 give [2, 1, 1] and
// [3]. A page is closed only when it holds something, so no empty page results.
std::vector<GlanceLayout::Page> GlanceLayout::paginated(const std::vector<GlanceEntry>& entries) {
    std::vector<Page> pages;
    Page current;
    for (const auto& entry : entries) {
        if (!current.empty()) {
            Page tried = current;
            tried.push_back(entry);
            if (!fits(tried)) pages.push_back(std::exchange(current, {}));
        }
        current.push_back(entry);
        // Four columns do not fill a two-row page, so such a page stays open until an entry no
        // longer fits.
        if (std::any_of(current.begin(), current.end(), isTwoRowHomeControl)) continue;
        int columns = 0;
        for (const auto& e : current) columns += columnsOf(clampedSpan(e.module, e.span));
        if (columns == gridColumns) pages.push_back(std::exchange(current, {}));
    }
    if (!current.empty()) pages.push_back(std::move(current));
    return pages;
}

Result<GlanceEntry, DecodingError> decodeGlanceEntry(const JsonReader& r) {
    try {
        // Only a DecodingError becomes a result; other exceptions pass through.
        return r.as<GlanceEntry>();
    } catch (const DecodingError& e) {
        return e;
    }
}

void toJson(JsonWriter& w, const GlanceLayout& layout) {
    w.beginObject().member("pages", layout.pages).endObject();
}

// The first key present decides, and pages wins over the others. Entries is a flat list that still
// has to be divided into pages, slots only names modules and gives each span 1, and an object with
// none of them gets earlierDefault. Spans and duplicates are not corrected here; that is the work
// of normalizedPages.
void fromJson(const JsonReader& r, GlanceLayout& layout) {
    r.requireObject();
    if (r.contains("pages")) {
        layout.pages = r.get<std::vector<GlanceLayout::Page>>("pages");
    } else if (r.contains("entries")) {
        layout.pages = GlanceLayout::paginated(r.get<std::vector<GlanceEntry>>("entries"));
    } else if (r.contains("slots")) {
        std::vector<GlanceEntry> entries;
        for (GlanceModule module : r.get<std::vector<GlanceModule>>("slots")) entries.push_back({ module, 1 });
        layout.pages = GlanceLayout::paginated(entries);
    } else {
        layout = GlanceLayout::earlierDefault();
    }
}

}
