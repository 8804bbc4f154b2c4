/*
 * Edits the pages of a layout: removing, resizing and moving a widget, each on its own copy of the
 * pages, which it returns. After the direct change, GlanceLayout::placements decides whether a
 * page still fits. Pages that are too full are repaired by overflowing, which pushes widgets to
 * later pages, and compacting pulls widgets forward into space that came free. Moving between two
 * pages first tries a swap of widgets between just those two, so that the other pages stay as they
 * are.
 */
#include "Tarnwick/Glances/GlanceLayout.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <tuple>

namespace tarnwick {

namespace {

using EditPage = GlanceLayout::Page;

bool pageFits(const EditPage& page) { return GlanceLayout::placements(page).has_value(); }

int entryColumns(const GlanceEntry& e) { return glanceSpanColumns(clampedSpan(e.module, e.span)); }
int entryCells(const GlanceEntry& e) { return glanceSpanCells(clampedSpan(e.module, e.span)); }

// A preferred row belongs to the page the widget stands on, so it is dropped whenever the widget
// goes elsewhere.
GlanceEntry withoutRow(GlanceEntry e) {
    e.preferredRow.reset();
    return e;
}

// Sum of the column counts of the first `count` entries of a page.
int columnsBefore(const EditPage& page, std::size_t count) {
    // Widths are summed in entry order, whatever row an entry sits in, so the result is a position
    // along the page's sequence rather than a grid column.
    int sum = 0;
    for (std::size_t i = 0; i < count && i < page.size(); ++i) sum += entryColumns(page[i]);
    return sum;
}

// Number of entries that change page, their cells, their distance from the point they leave.
using ExchangeCost = std::tuple<int, int, int>;

// The exchange between the old pages s and t that makes both fit while moving the fewest, smallest and
// nearest widgets; masks in ascending order, strict improvements only.
std::optional<std::pair<EditPage, EditPage>> cheapestExchange(const EditPage& oldSource, std::size_t j,
                                                              const EditPage& oldTarget, std::size_t k,
                                                              const GlanceEntry& moved) {
    // The pool holds the source page without the moved widget, then the whole target page. Every
    // split of the pool over the two pages is tried. With spans 2, 2 on the source and 2, 1, 1 on
    // the target, moving a 2 to the target's front sends the target's 2 back at cost (1, 2, 0),
    // which beats sending both 1s.
    struct PoolEntry {
        GlanceEntry entry;
        bool fromSource;
        int cells;
        int distance;  // from the anchor of the point it would leave
    };
    const int sourceAnchor = columnsBefore(oldSource, j), targetAnchor = columnsBefore(oldTarget, k);
    std::vector<PoolEntry> pool;
    int offset = 0;
    // The moved widget is left out of the pool but still advances the offset. For spans 2, 1, 1
    // with j = 1 the anchor is 2, and the others get distances 2 and 1.
    for (std::size_t i = 0; i < oldSource.size(); ++i) {
        if (i != j) pool.push_back({ oldSource[i], true, entryCells(oldSource[i]), std::abs(offset - sourceAnchor) });
        offset += entryColumns(oldSource[i]);
    }
    const std::size_t sourceCount = pool.size();
    offset = 0;
    for (const auto& e : oldTarget) {
        pool.push_back({ e, false, entryCells(e), std::abs(offset - targetAnchor) });
        offset += entryColumns(e);
    }
    const std::size_t n = pool.size();
    // The masks are 64 bits wide, and shifting by 64 would be undefined. The caller passes only
    // pages that fit the grid, so n is at most 7 + 8 = 15, or 32768 masks.
    if (n >= 64) return std::nullopt;

    std::optional<ExchangeCost> best;
    std::optional<std::pair<EditPage, EditPage>> chosen;
    const std::uint64_t end = std::uint64_t(1) << n;
    for (std::uint64_t mask = 0; mask < end; ++mask) {
        // A set bit means the entry ends up on the target page, wherever it came from. With two
        // source and three target entries, mask 28 (binary 11100) leaves everyone in place.
        const auto onTarget = [&](std::size_t i) { return (mask >> i) & 1; };
        ExchangeCost cost { 0, 0, 0 };
        for (std::size_t i = 0; i < n; ++i) {
            if (bool(onTarget(i)) != pool[i].fromSource) continue;  // stays on its page
            ++std::get<0>(cost);
            std::get<1>(cost) += pool[i].cells;
            std::get<2>(cost) += pool[i].distance;
        }
        // Tuples compare by count, then cells, then distance. An equal cost is skipped, so the
        // lowest mask wins ties, and the page building below is spared for candidates that cannot
        // win.
        if (best && !(cost < *best)) continue;

        // New page s: the source entries that stay, with the target's leavers where the moved widget stood.
        EditPage source, arrivingAtSource;
        std::size_t sourceInsert = 0;
        for (std::size_t i = 0; i < sourceCount; ++i) {
            if (onTarget(i)) continue;
            source.push_back(pool[i].entry);
            // Pool index i is old index i before j and i + 1 after it.
            if (i < j) ++sourceInsert;
        }
        for (std::size_t i = sourceCount; i < n; ++i)
            if (!onTarget(i)) arrivingAtSource.push_back(withoutRow(pool[i].entry));
        source.insert(source.begin() + std::ptrdiff_t(sourceInsert), arrivingAtSource.begin(), arrivingAtSource.end());
        if (!pageFits(source)) continue;

        // New page t: the target entries that stay, with the moved widget and the source's leavers at the drop.
        EditPage target, arrivingAtTarget { moved };
        // The drop index shrinks by the target entries that leave from before it: with k = 2 and
        // the first entry leaving, the insertion is at 1.
        std::size_t targetInsert = 0;
        for (std::size_t i = sourceCount; i < n; ++i) {
            if (!onTarget(i)) continue;
            target.push_back(pool[i].entry);
            if (i - sourceCount < k) ++targetInsert;
        }
        for (std::size_t i = 0; i < sourceCount; ++i)
            if (onTarget(i)) arrivingAtTarget.push_back(withoutRow(pool[i].entry));
        target.insert(target.begin() + std::ptrdiff_t(targetInsert), arrivingAtTarget.begin(), arrivingAtTarget.end());
        if (!pageFits(target)) continue;

        best = cost;
        chosen = std::pair { std::move(source), std::move(target) };
    }
    return chosen;
}

}

// Fills page after page from start on with the front widgets of the pages behind, keeping their
// order. Spans [2], [2, 1], [1] become [2, 2], [1, 1], and the third page goes.
std::vector<GlanceLayout::Page> GlanceLayout::compacting(std::vector<Page> pages, int start) {
    const std::size_t s = std::size_t(std::max(start, 0));
    if (s >= pages.size()) return pages;
    std::set<std::size_t> emptied;
    for (std::size_t t = s; t < pages.size(); ++t) {
        // A page that was empty beforehand is a barrier that nothing is pulled across. The start
        // page is exempt, since removing may just have emptied it.
        if (t != s && pages[t].empty() && !emptied.contains(t)) break;
        for (std::size_t i = t + 1; i < pages.size();) {
            if (pages[i].empty()) {
                if (!emptied.contains(i)) break;
                ++i;
                continue;
            }
            Page grown = pages[t];
            grown.push_back(withoutRow(pages[i].front()));
            Page rest(pages[i].begin() + 1, pages[i].end());
            // The donor is tested as well: losing a two-row control takes it back to one row,
            // where its remaining widgets may no longer fit.
            if (!pageFits(grown) || !pageFits(rest)) break;
            pages[t] = std::move(grown);
            pages[i] = std::move(rest);
            if (pages[i].empty()) emptied.insert(i);
        }
    }
    // Only the pages this pass emptied go; pages that were empty before stay.
    for (auto it = emptied.rbegin(); it != emptied.rend(); ++it)
        if (pages[*it].empty()) pages.erase(pages.begin() + std::ptrdiff_t(*it));
    return pages;
}

std::vector<GlanceLayout::Page> GlanceLayout::removing(GlanceModule module, std::vector<Page> pages) {
    const auto at = location(module, pages);
    if (!at) return pages;
    pages[at->page].erase(pages[at->page].begin() + at->index);
    // Overflow runs first, because without a removed two-row control the page has only one row and
    // may be too full; only then is free space filled.
    return compacting(overflowing(std::move(pages)), at->page);
}

std::vector<GlanceLayout::Page> GlanceLayout::resizing(GlanceModule module, int span, std::vector<Page> pages) {
    const auto at = location(module, pages);
    if (!at) return pages;
    const int p = at->page;
    GlanceEntry& entry = pages[p][at->index];
    const int oldSpan = clampedSpan(module, entry.span), newSpan = clampedSpan(module, span);
    // Row count and occupied row are read before the span changes, as both can differ afterwards.
    const int rows = rowCount(pages[p]);
    std::optional<int> occupiedRow;
    if (const auto placed = placements(pages[p])) occupiedRow = (*placed)[at->index].row;

    entry.span = newSpan;
    if (isTwoRowGlanceSpan(newSpan))
        entry.preferredRow.reset();
    else if (rows == 2 && !isTwoRowGlanceSpan(oldSpan) && oldSpan != newSpan && occupiedRow)
        entry.preferredRow = occupiedRow;  // stays in its row on the two-row page

    // When a two-row size is involved, the resized widget is protected on its page and its
    // neighbours give way instead.
    const bool tall = isTwoRowGlanceSpan(oldSpan) || isTwoRowGlanceSpan(newSpan);
    pages = tall ? overflowing(std::move(pages), module, p) : overflowing(std::move(pages));

    if (glanceSpanCells(newSpan) < glanceSpanCells(oldSpan)) {
        // Walks back to the first page after the nearest empty one, so a shrunken widget does not
        // jump across an empty page.
        int first = p;
        while (first > 0 && !pages[first - 1].empty()) --first;
        // Overflowing may have shifted entries, so the old index is not reused.
        const auto own = std::find_if(pages[p].begin(), pages[p].end(), [&](const GlanceEntry& e) { return e.module == module; });
        if (own == pages[p].end()) return compacting(std::move(pages), p);
        Page rest = pages[p];
        rest.erase(rest.begin() + (own - pages[p].begin()));
        if (pageFits(rest)) {
            // The earliest page with room wins. With spans 2, 1 on the page before, a widget
            // shrunk from 2 to 1 moves there and fills its fourth column.
            for (int k = first; k < p; ++k) {
                Page grown = pages[k];
                grown.push_back(GlanceEntry { module, newSpan });
                if (!pageFits(grown)) continue;
                pages[k] = std::move(grown);
                pages[p] = std::move(rest);
                if (pages[p].empty()) {
                    pages.erase(pages.begin() + p);
                    return pages;
                }
                return compacting(std::move(pages), p);
            }
        }
        return compacting(std::move(pages), p);
    }
    // The page went from one row to two, so widgets from later pages can move up into the new
    // cells.
    if (rowCount(pages[p]) > rows) return compacting(std::move(pages), p);
    return pages;
}

std::vector<GlanceLayout::Page> GlanceLayout::moving(GlanceModule module, int toPage,
                                                     std::optional<GlanceModule> before, std::vector<Page> pages) {
    const auto at = location(module, pages);
    if (toPage < 0 || !at) return pages;
    const std::size_t s = std::size_t(at->page), j = std::size_t(at->index), t = std::size_t(toPage);
    const bool targetExisted = t < pages.size();
    // The exchange works from the pages as they were, with j and k as indices into them.
    const std::vector<Page> old = pages;

    const GlanceEntry moved = withoutRow(pages[s][j]);
    pages[s].erase(pages[s].begin() + std::ptrdiff_t(j));
    while (pages.size() <= t) pages.emplace_back();
    Page& target = pages[t];
    // The index is looked up after the erase, which matters within one page: moving A before C in
    // A, B, C searches B, C and gives B, A, C. An absent successor means the end of the page.
    std::size_t k = target.size();
    if (before)
        if (const auto it = std::find_if(target.begin(), target.end(), [&](const GlanceEntry& e) { return e.module == *before; });
            it != target.end())
            k = std::size_t(it - target.begin());
    target.insert(target.begin() + std::ptrdiff_t(k), moved);
    if (pageFits(pages[t]) && pageFits(pages[s])) return pages;

    // An exchange needs two different pages that existed and fitted before the move; otherwise
    // overflow handles it.
    if (s != t && targetExisted && pageFits(old[s]) && pageFits(old[t]))
        if (auto exchange = cheapestExchange(old[s], j, old[t], k, moved)) {
            pages[s] = std::move(exchange->first);
            pages[t] = std::move(exchange->second);
            return pages;
        }
    // Neither compacts nor drops pages: a source page left empty stays.
    return overflowing(std::move(pages), module, toPage);
}

}
