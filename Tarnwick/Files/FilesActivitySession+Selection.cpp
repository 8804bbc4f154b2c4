// Which entries are visible and selected: the filter, the selection rules of clicks and arrows, and moves by
// one place in the Pinned tray.
#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {

namespace {

std::vector<Uuid> idsOf(const std::vector<FilesTrayEntry>& entries) {
    std::vector<Uuid> ids;
    ids.reserve(entries.size());
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
}

// A missing id and an id not in the list give the same answer, so callers treat an anchor hidden
// by the filter as no anchor.
std::optional<std::size_t> positionOf(const std::vector<Uuid>& ids, const std::optional<Uuid>& id) {
    if (!id) return std::nullopt;
    const auto it = std::find(ids.begin(), ids.end(), *id);
    if (it == ids.end()) return std::nullopt;
    return std::size_t(it - ids.begin());
}

// Control counts as Command on this desktop, as the project's shortcuts do.
bool togglesWith(std::uint64_t modifiers) {
    return modifiers & (ui::modifierFlag::command | ui::modifierFlag::control);
}
bool extendsWith(std::uint64_t modifiers) { return modifiers & ui::modifierFlag::shift; }

// Whether an entry's name holds an already trimmed, non-blank query.
bool nameMatches(const FilesTrayEntry& e, const std::string& trimmed) { return text::localizedStandardContains(e.name, trimmed); }

}

// A query of spaces alone counts as no filter and keeps every entry. The order of the entries is
// preserved, which range selection and arrow moves depend on.
std::vector<FilesTrayEntry> filterEntries(const std::vector<FilesTrayEntry>& entries, const std::string& query) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(query);
    if (trimmed.empty()) return entries;
    std::vector<FilesTrayEntry> kept;
    for (const auto& e : entries)
        if (nameMatches(e, trimmed)) kept.push_back(e);
    return kept;
}

bool FilesActivitySession::filtersEntries() const { return !text::trimmingWhitespaceAndNewlines(filterQuery.get()).empty(); }

// Counts without copying entries. It must agree with filterEntries, so both trim the query and ask
// nameMatches.
std::size_t FilesActivitySession::visibleEntryCount(const FilesTrayStore& store) const {
    const auto& source = sourceEntries(store);
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(filterQuery.get());
    if (trimmed.empty()) return source.size();
    return std::size_t(std::count_if(source.begin(), source.end(), [&](const FilesTrayEntry& e) { return nameMatches(e, trimmed); }));
}

FilesSelectionSnapshot FilesSelectionSnapshot::reconciled(const FilesSelectionSnapshot& snapshot,
                                                          const std::vector<Uuid>& visible) {
    const std::set<Uuid> shown(visible.begin(), visible.end());
    FilesSelectionSnapshot result;
    for (const auto& id : snapshot.selected)
        if (shown.count(id)) result.selected.insert(id);
    // The first survivor is sought in display order, because the set itself is ordered by id.
    std::optional<Uuid> first;
    for (const auto& id : visible)
        if (result.selected.count(id)) {
            first = id;
            break;
        }
    // An unset anchor or focus stays unset; only a hidden one moves to the first survivor. With A,
    // C, D visible, B, C, D selected, anchor B and focus D, the result is C and D selected, anchor
    // C and focus D.
    result.anchor = !snapshot.anchor || shown.count(*snapshot.anchor) ? snapshot.anchor : first;
    result.focused = !snapshot.focused || shown.count(*snapshot.focused) ? snapshot.focused : first;
    return result;
}

// The flag is only ever set here, so a pointer that returns to its starting point still counts as
// having dragged.
void FilesTilePointerGesture::track(double dx, double dy) {
    if (std::hypot(dx, dy) >= dragThreshold) crossedDragThreshold = true;
}

std::vector<Uuid> nudgedEntryIDs(const std::set<Uuid>& moving, int direction, const std::vector<Uuid>& order) {
    if (direction != -1 && direction != 1) return order;
    std::vector<Uuid> result = order;
    const long n = long(result.size());
    const auto visit = [&](long i) {
        if (!moving.count(result[i])) return;
        const long j = i + direction;
        if (j < 0 || j >= n || moving.count(result[j])) return;
        std::swap(result[i], result[j]);
    };
    // Entries are visited from the edge they move towards, so neighbours travel together. Moving B
    // and C back in A B C D gives B A C D, then B C A D. From the other end, C would be blocked by
    // B and the pair would split. A block already at the edge stays put, since an entry never
    // swaps with another moving one.
    if (direction == -1)
        for (long i = 0; i < n; ++i) visit(i);
    else
        for (long i = n - 1; i >= 0; --i) visit(i);
    return result;
}

// Writes only the fields that differ, so applying an unchanged snapshot leaves the published
// values alone.
void FilesActivitySession::applySelection(const FilesSelectionSnapshot& snapshot) {
    if (selectedIDs.get() != snapshot.selected) selectedIDs = snapshot.selected;
    if (anchorID.get() != snapshot.anchor) anchorID = snapshot.anchor;
    if (focusedID.get() != snapshot.focused) focusedID = snapshot.focused;
}

// Anchor and focus are kept, so a later arrow key or Shift click continues from the same place.
void FilesActivitySession::clearSelection() {
    if (!selectedIDs->empty()) selectedIDs = std::set<Uuid> {};
}

void FilesActivitySession::requestScroll(std::optional<Uuid> id, bool animated) {
    FilesScrollRequest request { id, animated };
    if (!(request == scrollRequest.get())) scrollRequest = request;
}

void FilesActivitySession::reconcileSelection(const std::vector<FilesTrayEntry>& source) {
    const auto ordered = idsOf(filterEntries(source, filterQuery.get()));
    const std::set<Uuid> shown(ordered.begin(), ordered.end());
    const auto isShown = [&](const std::optional<Uuid>& id) { return id && shown.count(*id); };
    // std::includes needs sorted ranges, which the sets provide. The test must come before
    // applySelection, while selectedIDs still holds the entries about to be dropped; losing one
    // cancels the native preparation.
    if (!std::includes(shown.begin(), shown.end(), selectedIDs->begin(), selectedIDs->end()) && m_native)
        m_native->cancelPreparation();
    applySelection(FilesSelectionSnapshot::reconciled({ selectedIDs.get(), anchorID.get(), focusedID.get() }, ordered));
    if (contextMenuID->has_value() && !isShown(contextMenuID.get())) contextMenuID = std::nullopt;
    if (renameID->has_value() && !isShown(renameID.get())) renameID = std::nullopt;
    // Runs after the selection is applied, so a scroll request for a hidden entry is redirected to
    // the corrected focus.
    if (scrollRequest->id && !isShown(scrollRequest->id)) requestScroll(focusedID.get(), false);
    const auto& organizing = organizeIDs.get();
    // One hidden entry cancels the whole organize request; it is not shrunk to a smaller set than
    // the user was shown. An empty request passes the test and changes nothing.
    if (!std::all_of(organizing.begin(), organizing.end(), [&](const Uuid& id) { return shown.count(id) > 0; })) {
        showsOrganize = false;
        organizeIDs = std::vector<Uuid> {};
    }
}

void FilesActivitySession::selectWithPointer(const Uuid& id, std::uint64_t modifiers,
                                             const std::vector<FilesTrayEntry>& source, bool animated) {
    const auto visible = idsOf(filterEntries(source, filterQuery.get()));
    const auto at = positionOf(visible, id);
    if (!at) return;
    FilesSelectionSnapshot next { selectedIDs.get(), anchorID.get(), focusedID.get() };
    const auto anchorAt = positionOf(visible, anchorID.get());
    // Shift without a visible anchor falls through to the toggle or plain case.
    if (extendsWith(modifiers) && anchorAt) {
        const auto [low, high] = std::minmax(*anchorAt, *at);
        // The range includes both ends, hence the + 1, and the anchor stays where it was. With A
        // to E visible and anchor D, a Shift click on B selects B to D, and a following one on E
        // selects D and E. With Command or Control held as well, the range is added to the
        // selection.
        std::set<Uuid> range(visible.begin() + long(low), visible.begin() + long(high) + 1);
        if (togglesWith(modifiers)) next.selected.insert(range.begin(), range.end());
        else next.selected = std::move(range);
    } else if (togglesWith(modifiers)) {
        // erase returns 0 when the id was not selected, and only then is it inserted. The entry
        // becomes the anchor even when this click deselects it.
        if (!next.selected.erase(id)) next.selected.insert(id);
        next.anchor = id;
    } else {
        next.selected = { id };
        next.anchor = id;
    }
    next.focused = id;
    applySelection(next);
    requestScroll(id, animated);
}

// A whole click (pressed and released without a drag): a plain one selects the entry alone, also within a
// larger selection, which only a press that goes on to drag keeps.
void FilesActivitySession::selectFromGallery(const Uuid& id, std::uint64_t modifiers,
                                             const std::vector<FilesTrayEntry>& source) {
    selectWithPointer(id, modifiers, source, false);
}

void FilesActivitySession::selectForContextMenu(const Uuid& id, const std::vector<FilesTrayEntry>& source) {
    const auto visible = idsOf(filterEntries(source, filterQuery.get()));
    if (!positionOf(visible, id)) return;
    auto next = FilesSelectionSnapshot::reconciled({ selectedIDs.get(), anchorID.get(), focusedID.get() }, visible);
    // Opening the menu on a selected entry keeps the whole selection for its commands; on any
    // other entry, that entry alone is selected first.
    if (!next.selected.count(id)) next = { { id }, id, id };
    applySelection(next);
    focusedID = id;
    showsMore = false;
    showsSources = false;
    contextMenuID = id;
}

void FilesActivitySession::moveFocus(int offset, bool extend, const FilesTrayStore& store) {
    const auto visible = visibleEntries(store);
    const auto ordered = idsOf(visible);
    const long count = long(ordered.size());
    if (count == 0) return;
    const auto focused = positionOf(ordered, focusedID.get());
    long target = 0;
    // An offset of 3 either way means a move by one row in a grid three entries wide; other
    // offsets walk along the list.
    if (offset == 3 || offset == -3) {
        if (!focused) target = offset > 0 ? 0 : count - 1;
        else {
            const long i = long(*focused);
            const long row = i / 3 + (offset > 0 ? 1 : -1);
            // Past the first or last row the focus stays. A short last row takes its final entry:
            // with 8 entries, moving down from index 5 asks for index 8 and gets 7, while moving
            // down from 7 stays at 7.
            target = row < 0 || row > (count - 1) / 3 ? i : std::min(row * 3 + i % 3, count - 1);
        }
    } else {
        // Without a focus the start lies just outside the list, so +1 lands on the first entry and
        // -1 on the last. Clamping stops at the ends instead of wrapping round.
        const long start = focused ? long(*focused) : (offset > 0 ? -1 : count);
        target = std::clamp(start + offset, 0L, count - 1);
    }
    // Goes through the pointer path as a Shift or plain click, so extending runs from the anchor
    // and not from the previous focus.
    selectWithPointer(ordered[std::size_t(target)], extend ? ui::modifierFlag::shift : 0, visible, true);
}

// Selects only what the filter shows, and leaves anchor and focus as they are.
void FilesActivitySession::selectAll(const FilesTrayStore& store) {
    const auto ids = idsOf(visibleEntries(store));
    selectedIDs = std::set<Uuid>(ids.begin(), ids.end());
}

}
