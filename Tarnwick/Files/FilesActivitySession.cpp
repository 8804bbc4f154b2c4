/*
 * Derives from the session's published flags whether the island stays open and whether the pane
 * wants the keyboard. Hooks set in the constructor rerun that calculation as flags change, and
 * observeOperations feeds the coordinator's conflict into two of the hooked flags. The native side
 * and the thumbnail cache are made on first request. The queries filter the store's list afresh on
 * each call, so selection and filter results are never cached here.
 */
#include "Tarnwick/Files/FilesActivitySession.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

FilesActivitySession::FilesActivitySession() {
    // Every assignment of a field that can hold the island recomputes the hold at once.
    const auto hold = [this](const auto&) { updateIslandHold(); };
    isFilterEditing.onDidSet(hold);
    isArrangingTray.onDidSet(hold);
    showsMore.onDidSet(hold);
    contextMenuID.onDidSet(hold);
    showsSources.onDidSet(hold);
    showsOrganize.onDidSet(hold);
    showsConflict.onDidSet(hold);
    hasPendingConflict.onDidSet(hold);
    showsRecovery.onDidSet(hold);
    showsResults.onDidSet(hold);
    renameID.onDidSet(hold);
    isDropTarget.onDidSet(hold);
}

FilesActivitySession::~FilesActivitySession() = default;

// Works from the current flags alone, so repeated calls give the same answer. Only a rename or
// filter editing asks for the keyboard.
void FilesActivitySession::updateIslandHold() {
    requestsKeyboardFocus = renameID->has_value() || isFilterEditing.get();
    keepsIslandOpen = showsSources.get() || showsMore.get() || contextMenuID->has_value() || showsOrganize.get()
        || showsConflict.get() || hasPendingConflict.get() || showsRecovery.get() || showsResults.get()
        || renameID->has_value() || hasNativeInteraction.get() || isDragging.get() || isDropTarget.get()
        || isFilterEditing.get() || isArrangingTray.get();
}

void FilesActivitySession::observeOperations(FileOperationCoordinator& coordinator) {
    // A coordinator that has gone locks to null, so a new one at the same address still gets a
    // fresh subscription.
    if (observedCoordinator.lock().get() == &coordinator) return;
    observedCoordinator = coordinator.weak_from_this();
    // The outer optional is empty until the first value arrives; the inner one is empty for "no
    // conflict". A first value of none therefore still clears both flags.
    auto last = std::make_shared<std::optional<std::optional<Uuid>>>();
    // The subscription is the session's own member, so it ends before the session does.
    conflictObservation = coordinator.conflict.sink([this, last](const std::optional<FilesConflict>& conflict) {
        const std::optional<Uuid> id = conflict ? std::optional<Uuid>(conflict->id) : std::nullopt;
        // A conflict published again with the same id must not reopen a popover the user has
        // closed.
        if (*last && **last == id) return;
        *last = id;
        hasPendingConflict = id.has_value();
        showsConflict = id.has_value();
    });
}

void FilesActivitySession::stopObservingOperations() {
    conflictObservation = Cancellable();
    observedCoordinator.reset();
    if (hasPendingConflict.get()) hasPendingConflict = false;
}

void FilesActivitySession::fitContentHeight(double height) {
    // Rounds up and never goes below the default: 300.2 gives 301, 180 gives 214.
    const double fitted = std::max(defaultFittedContentHeight, std::ceil(height));
    if (fitted != fittedContentHeight.get()) fittedContentHeight = fitted;
}

void FilesActivitySession::resetContentFit() {
    fittedContentHeight = defaultFittedContentHeight;
    if (isScrolledForMoreFiles.get()) isScrolledForMoreFiles = false;
}

void FilesActivitySession::resetForClose() {
    // Tests the member directly, since native() would create the object just to tear it down.
    if (m_native) m_native->tearDown();
    isFilterEditing = false;
    filterQuery = "";
    isArrangingTray = false;
    contextMenuID = std::nullopt;
    showsMore = false;
    showsSources = false;
    showsOrganize = false;
    // hasPendingConflict stays as it is, so an unanswered conflict still holds the island open.
    showsConflict = false;
    showsRecovery = false;
    showsResults = false;
    renameID = std::nullopt;
    isDropTarget = false;
    isDragging = false;
    // isDragging has no hook, so the hold must be worked out again once it is false.
    updateIslandHold();
    isReordering = false;
    reorderTargetID = std::nullopt;
    dropMessage = std::nullopt;
    errorMessage = std::nullopt;
    applySelection({});
    requestScroll(std::nullopt, false);
    if (auto store = presentedStore.lock()) {
        store->lastError = std::nullopt;
        store->clearRemovalUndo();
    }
    if (auto coordinator = observedCoordinator.lock()) coordinator->lastError = std::nullopt;
}

const std::shared_ptr<FilesNativeInteraction>& FilesActivitySession::nativeInteraction() {
    // weak_from_this gives a usable reference only when a shared_ptr already owns the session, so
    // this can't run from the constructor.
    if (!m_native) m_native = std::make_shared<FilesNativeInteraction>(weak_from_this());
    return m_native;
}

const std::shared_ptr<FilesThumbnailCache>& FilesActivitySession::thumbnails() {
    if (!m_thumbnails)
        m_thumbnails = std::make_shared<FilesThumbnailCache>(std::make_shared<FilesThumbnailCache::ImageCache>(),
                                                             FilesThumbnailDiskStore::defaultDirectory(),
                                                             &FilesThumbnailCache::defaultMakeJob);
    return m_thumbnails;
}

const std::vector<FilesTrayEntry>& FilesActivitySession::sourceEntries(const FilesTrayStore& store) {
    return store.isShowingFolder() ? store.browsedEntries.get() : store.entries.get();
}

std::vector<FilesTrayEntry> FilesActivitySession::visibleEntries(const FilesTrayStore& store) const {
    return filterEntries(sourceEntries(store), filterQuery.get());
}

std::vector<Uuid> FilesActivitySession::selectedEntryIDs(const FilesTrayStore& store) const {
    std::vector<Uuid> ids;
    for (const auto& e : selectedEntries(store)) ids.push_back(e.id);
    return ids;
}

// Keeps the visible order and leaves out selected ids that the filter hides. The entries are moved
// out of a temporary copy, so the store's list is untouched.
std::vector<FilesTrayEntry> FilesActivitySession::selectedEntries(const FilesTrayStore& store) const {
    std::vector<FilesTrayEntry> selected;
    for (auto& entry : visibleEntries(store))
        if (selectedIDs->count(entry.id)) selected.push_back(std::move(entry));
    return selected;
}

// True while the filter is being edited, even with an empty query.
bool FilesActivitySession::hasActiveFilter() const { return isFilterEditing.get() || !filterQuery->empty(); }

}
