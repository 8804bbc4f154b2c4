// Type-to-filter and the Escape order of the pane.
#include "Foundation/Text.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace {

// The scalars of UTF-8 text; a malformed byte reads as a control character, so it is never filter text.
std::vector<char32_t> scalarsOf(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length, and 0 marks a byte that cannot lead.
        // Such a byte, or a sequence cut off by the end of the text, yields one 0 and reading
        // resumes at the next byte.
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > s.size()) {
            out.push_back(0);
            ++i;
            continue;
        }
        // The mask strips the length bits. For C3 A9 it leaves 3, and adding the six low bits of
        // A9 gives 0xE9, the letter é.
        char32_t v = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + std::size_t(k)]) & 0x3F);
        out.push_back(v);
        i += std::size_t(length);
    }
    return out;
}

// The 0 that scalarsOf writes for a malformed byte falls in this range, which is how such text
// gets refused.
bool isControlScalar(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}

// One unsuitable scalar condemns the whole text, so "a b" returns true because of its space. Empty
// text returns false.
bool hasNonFilterCharacters(const std::string& text) {
    for (char32_t c : scalarsOf(text)) {
        if (isControlScalar(c) || (c >= 0xF700 && c <= 0xF8FF)) return true;
        std::string one;
        if (c < 0x80) one = char(c);
        else {
            // Re-encode to ask the whitespace table about this one scalar.
            char32_t v = c;
            if (v < 0x800) one = { char(0xC0 | (v >> 6)), char(0x80 | (v & 0x3F)) };
            else if (v < 0x10000) one = { char(0xE0 | (v >> 12)), char(0x80 | ((v >> 6) & 0x3F)), char(0x80 | (v & 0x3F)) };
            else
                one = { char(0xF0 | (v >> 18)), char(0x80 | ((v >> 12) & 0x3F)), char(0x80 | ((v >> 6) & 0x3F)),
                        char(0x80 | (v & 0x3F)) };
        }
        // A single scalar that trims away to nothing is whitespace or a newline.
        if (text::trimmingWhitespaceAndNewlines(one).empty()) return true;
    }
    return false;
}

// Returns false, changing nothing, while a rename, sheet, native interaction or drag is under way;
// true means the input was taken. Without text it only opens the filter for editing.
bool FilesActivitySession::handleTypedCharacters(const FilesTrayStore& store, const std::optional<std::string>& text) {
    if (renameID->has_value() || showsOrganize.get() || showsConflict.get() || showsRecovery.get() || showsResults.get()
        || hasNativeInteraction.get() || isDragging.get())
        return false;
    isArrangingTray = false;
    contextMenuID = std::nullopt;
    showsMore = false;
    showsSources = false;
    isFilterEditing = true;
    if (text) setFilterQuery(filterQuery.get() + *text, store);
    return true;
}

void FilesActivitySession::setFilterQuery(const std::string& query, const FilesTrayStore& store) {
    if (query == filterQuery.get()) return;
    filterQuery = query;
    // Has to follow the assignment, since reconcileSelection filters by the stored query.
    // Scrolling then aims at the corrected focus, or at the first visible entry when there is
    // none.
    reconcileSelection(sourceEntries(store));
    std::optional<Uuid> target = focusedID.get();
    if (!target) {
        const auto visible = visibleEntries(store);
        if (!visible.empty()) target = visible.front().id;
    }
    requestScroll(target, false);
}

// A null store is allowed: the filter is still reset, but the selection is not reconciled.
// handleEscape relies on this when the presented store has gone.
void FilesActivitySession::clearFilter(const FilesTrayStore* store) {
    isFilterEditing = false;
    filterQuery = "";
    if (store) reconcileSelection(sourceEntries(*store));
}

// Undoes one layer per press, so the order of the checks is the behaviour. With the More menu
// open, a filter set and an entry selected, three presses close the menu, clear the filter and
// drop the selection; a fourth returns false.
bool FilesActivitySession::handleEscape() {
    if (isReordering.get()) {
        // Both flags are cleared before updateIslandHold, so that it runs on the ended state.
        isReordering = false;
        isDragging = false;
        updateIslandHold();
        reorderTargetID = std::nullopt;
        return true;
    }
    if (m_native && m_native->dismissTransientUI()) return true;
    if (renameID->has_value()) {
        renameID = std::nullopt;
        return true;
    }
    for (Published<bool>* sheet : { &showsConflict, &showsRecovery, &showsResults, &showsOrganize })
        if (sheet->get()) {
            *sheet = false;
            return true;
        }
    if (contextMenuID->has_value()) {
        contextMenuID = std::nullopt;
        return true;
    }
    for (Published<bool>* menu : { &showsMore, &showsSources })
        if (menu->get()) {
            *menu = false;
            return true;
        }
    if (hasActiveFilter()) {
        const auto store = presentedStore.lock();
        clearFilter(store.get());
        if (m_native) m_native->focusAnchor();
        return true;
    }
    if (isArrangingTray.get()) {
        isArrangingTray = false;
        return true;
    }
    if (!selectedIDs->empty()) {
        clearSelection();
        return true;
    }
    return false;
}

}
