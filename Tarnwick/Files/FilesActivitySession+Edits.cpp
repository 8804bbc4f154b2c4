// The pane's edits of the Pinned tray through the store, the rename request and the organize request.
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace {

// The parameters are taken by value because the coroutine outlives its caller's statement. The
// store is held through the wait, but the session only weakly, so closing the pane does not stop
// the removal.
Task<> removeThenReconcile(std::weak_ptr<FilesActivitySession> weak, std::shared_ptr<FilesTrayStore> store,
                           std::set<Uuid> ids) {
    auto removing = store->removeEntries(std::move(ids), FilesActivitySession::removalUndoLifetime);
    co_await removing;
    if (auto session = weak.lock()) session->reconcileSelection(FilesActivitySession::sourceEntries(*store));
}

// Each move waits for the one before, then reads the tray as it is now, so quick moves add up.
Task<> moveOnePlace(std::weak_ptr<FilesActivitySession> weak, std::shared_ptr<FilesTrayStore> store,
                    std::set<Uuid> moving, int direction, std::optional<Task<>> previous) {
    if (previous) {
        auto before = *previous;
        co_await before;
    }
    auto loading = store->waitUntilLoaded();
    co_await loading;
    // Checked after the waits, since the pane may have gone or switched to a folder in the
    // meantime.
    if (weak.expired() || store->isShowingFolder()) co_return;
    std::vector<Uuid> order;
    for (const auto& e : store->entries.get()) order.push_back(e.id);
    auto moved = nudgedEntryIDs(moving, direction, order);
    // Entries already at the edge give back the same order, and then nothing is written to the
    // store.
    if (moved == order) co_return;
    auto applying = store->moveEntries(std::move(moved));
    co_await applying;
}

}

void FilesActivitySession::removeSelection(const std::shared_ptr<FilesTrayStore>& store,
                                           const FileOperationCoordinator& coordinator) {
    if (!store || store->isShowingFolder() || coordinator.isBusy() || selectedIDs->empty()) return;
    std::set<Uuid> ids;
    for (const auto& e : selectedEntries(*store)) ids.insert(e.id);
    if (ids.empty()) return;
    // Saved before the removal starts, because the later reconcileSelection drops these ids from
    // the selection and may move the anchor. undoRemoval restores from these two fields.
    removalSelection = ids;
    removalAnchor = anchorID.get();
    contextMenuID = std::nullopt;
    showsMore = false;
    removeThenReconcile(weak_from_this(), store, std::move(ids));
}

Task<> FilesActivitySession::undoRemoval(std::shared_ptr<FilesTrayStore> store) {
    // The coroutine frame holds only a bare this, so the shared pointer keeps the session alive
    // across the wait.
    const auto keep = shared_from_this();
    auto undoing = store->undoRemoval();
    co_await undoing;
    std::set<Uuid> selected;
    // Reselects only what has come back and passes the current filter.
    for (const auto& e : visibleEntries(*store))
        if (removalSelection.count(e.id)) selected.insert(e.id);
    selectedIDs = selected;
    anchorID = removalAnchor;
    // Focus goes to the saved anchor, else to the first restored entry in list order.
    // reconcileSelection then replaces an anchor or focus that is not visible, which is why the
    // scroll reads focusedID afterwards.
    std::optional<Uuid> focus = anchorID.get();
    if (!focus)
        for (const auto& e : sourceEntries(*store))
            if (selected.count(e.id)) {
                focus = e.id;
                break;
            }
    focusedID = focus;
    reconcileSelection(sourceEntries(*store));
    requestScroll(focusedID.get(), false);
}

Task<> FilesActivitySession::addFiles(std::vector<std::filesystem::path> urls, std::shared_ptr<FilesTrayStore> store) {
    const auto keep = shared_from_this();
    auto adding = store->addFiles(std::move(urls));
    const auto added = co_await adding;
    if (added.empty()) co_return;
    // The filter is cleared before selecting, or a new file whose name does not match it would be
    // selected but hidden. When nothing was added, the filter and selection stay as they were.
    clearFilter(store.get());
    isArrangingTray = false;
    selectedIDs = std::set<Uuid>(added.begin(), added.end());
    anchorID = added.front();
    focusedID = added.back();
    requestScroll(added.front(), false);
}

void FilesActivitySession::moveSelection(int direction, const std::shared_ptr<FilesTrayStore>& store) {
    if (!store || store->isShowingFolder()) return;
    std::set<Uuid> moving;
    for (const auto& e : selectedEntries(*store)) moving.insert(e.id);
    std::optional<Task<>> previous;
    // The selection is captured now, but the order is read only when the earlier move is done. Two
    // quick steps forward for A in A B C therefore give B A C and then B C A, instead of computing
    // B A C twice.
    if (m_lastMove && !m_lastMove->isFinished()) previous = m_lastMove;
    m_lastMove = moveOnePlace(weak_from_this(), store, std::move(moving), direction, std::move(previous));
}

void FilesActivitySession::beginArranging(const FilesTrayStore& store) {
    if (store.isShowingFolder() || store.entries->empty()) return;
    clearFilter(&store);
    isArrangingTray = true;
}

void FilesActivitySession::beginRename(const FilesTrayStore& store, const FileOperationCoordinator& coordinator) {
    if (store.isShowingFolder() || coordinator.isBusy()) return;
    const auto selected = selectedEntries(store);
    // Both counts must be one: selectedIDs may hold an id for which selectedEntries returns
    // nothing, and the single entry found would then not be the whole selection.
    if (selected.size() != 1 || selectedIDs->size() != 1) return;
    contextMenuID = std::nullopt;
    showsMore = false;
    // The draft is set before renameID, so whatever reacts to the rename starting finds the name
    // already there.
    renameDraft = selected.front().name;
    renameID = selected.front().id;
}

void FilesActivitySession::commitRename(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator) {
    if (!renameID->has_value() || !store) return;
    const Uuid id = *renameID.get();
    const auto entry = store->entry(id);
    // An unchanged name ends the rename without an operation, even while the coordinator is busy.
    // In the later cases a refusal keeps renameID and the draft, so the typed name is not lost.
    if (entry && renameDraft.get() == entry->name) {
        renameID = std::nullopt;
        return;
    }
    if (store->isShowingFolder() || coordinator.isBusy()) return;
    if (coordinator.rename(id, renameDraft.get(), store)) renameID = std::nullopt;
}

void FilesActivitySession::beginOrganize(TransferMode mode, const FilesTrayStore& store,
                                         const FileOperationCoordinator& coordinator) {
    const auto entries = selectedEntries(store);
    if (store.isShowingFolder() || coordinator.isBusy() || entries.empty()) return;
    contextMenuID = std::nullopt;
    showsMore = false;
    transferMode = mode;
    std::vector<Uuid> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    // The ids are fixed here in the order selectedEntries gives, and showsOrganize comes last so
    // that the panel opens on a complete request.
    organizeIDs = ids;
    showsOrganize = true;
}

void FilesActivitySession::performOrganize(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator) {
    if (!store || store->isShowingFolder() || !destinationURL->has_value() || organizeIDs->empty() || coordinator.isBusy())
        return;
    const auto kind = transferMode.get() == TransferMode::move ? FilesOperationKind::move : FilesOperationKind::copy;
    // The panel closes only if the coordinator accepts the transfer; otherwise the request stays
    // and can be confirmed again.
    if (coordinator.startTransfer(kind, organizeIDs.get(), destinationURL.get(), std::nullopt, store)) showsOrganize = false;
}

}
