/*
 * Turns drags over the Files pane into hover messages, tray reordering or new pinned entries. A
 * drag passes through dropEntered and dropUpdated, then ends in either dropExited or performDrop,
 * and dropped files go on to addDroppedFiles. The work after a drop is asynchronous, so a table
 * shared by all sessions counts the running intakes of each one. Every beginDropIntake needs its
 * matching endDropIntake, since the session stops being a drop target only when its count is back
 * at zero.
 */
#include "Tarnwick/Files/FilesDropDelegate.hpp"

#include <map>

#include "Foundation/Task.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using IntakeTable = std::map<std::weak_ptr<const FilesActivitySession>, int, std::owner_less<std::weak_ptr<const FilesActivitySession>>>;

// Each access first sweeps out expired sessions, which invalidates iterators to their entries.
// Callers therefore fetch the table once and look up in that reference.
IntakeTable& intakes() {
    static IntakeTable table;
    // Sessions that have gone leave no count behind.
    std::erase_if(table, [](const auto& item) { return item.first.expired(); });
    return table;
}

// The session has to be owned by a shared_ptr. Otherwise the key is an empty weak_ptr, which
// counts as expired and is swept out at the next access.
std::weak_ptr<const FilesActivitySession> keyOf(const FilesActivitySession& session) { return session.weak_from_this(); }

std::string counted(std::size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::size_t fileURLCount(const platform::DraggingInfo& info) { return info.urls ? info.urls->size() : 0; }

}

int pendingDropIntakes(const FilesActivitySession& session) {
    auto& table = intakes();
    const auto found = table.find(keyOf(session));
    return found == table.end() ? 0 : found->second;
}

// Intakes nest: performDrop opens one and addDroppedFiles opens a second inside it, so the count
// goes 1, 2, 1, 0 and the pane stays a target until the outer one ends.
void beginDropIntake(FilesActivitySession& session) {
    intakes()[keyOf(session)] += 1;
    session.isDropTarget = true;
    session.updateIslandHold();
}

void endDropIntake(FilesActivitySession& session) {
    auto& table = intakes();
    const auto found = table.find(keyOf(session));
    // A session without an entry is treated as having one intake left, so remaining is 0 and the
    // target state is still cleared.
    const int remaining = (found == table.end() ? 1 : found->second) - 1;
    if (remaining > 0) found->second = remaining;
    else if (found != table.end()) table.erase(found);
    if (remaining == 0) {
        session.isDropTarget = false;
        session.updateIslandHold();
    }
}

std::optional<fs::path> FilesDropDelegate::fileURL(const std::string& url) {
    const auto parsed = Url::parse(url);
    if (!parsed || !parsed->isFileUrl()) return std::nullopt;
    const auto path = parsed->filePath();
    // Relative paths are refused, as they would depend on the process's working directory.
    if (path.empty() || !path.is_absolute()) return std::nullopt;
    return path;
}

ui::DropDelegate FilesDropDelegate::viewDelegate() const {
    // The closures hold a copy with its shared pointers, so the session and the store live at
    // least as long as the returned delegate.
    const FilesDropDelegate self = *this;
    ui::DropDelegate d;
    d.validateDrop = [self](const platform::DraggingInfo& i) { return self.validateDrop(i); };
    d.dropEntered = [self](const platform::DraggingInfo& i) { self.dropEntered(i); };
    d.dropUpdated = [self](const platform::DraggingInfo& i) { return self.dropUpdated(i); };
    d.dropExited = [self](const platform::DraggingInfo& i) { self.dropExited(i); };
    d.performDrop = [self](const platform::DraggingInfo& i) { return self.performDrop(i); };
    return d;
}

// Nothing is turned away here. The test for file URLs is made later, in dropUpdated and
// performDrop, where the user can be told about it.
bool FilesDropDelegate::validateDrop(const platform::DraggingInfo&) const { return true; }

void FilesDropDelegate::dropEntered(const platform::DraggingInfo& info) const {
    if (!session || !store) return;
    session->isDropTarget = true;
    session->updateIslandHold();
    const auto& local = FilesLocalDrag::current();
    // While a folder is shown, the tray's own tiles are not singled out and count as ordinary
    // files below.
    if (!store->isShowingFolder() && local.isFrom(*store)) {
        if (session->isArrangingTray.get()) {
            session->reorderTargetID = beforeID;
            session->dropMessage = "Reorder " + counted(local.ids.size(), "item", "items");
        } else {
            session->dropMessage = std::string("Already in Pinned");
        }
        return;
    }
    const auto n = fileURLCount(info);
    session->dropMessage = n == 0 ? "Only existing files and folders can be added."
                                  : "Add " + counted(n, "item", "items") + " to Pinned";
}

platform::DragOperation FilesDropDelegate::dropUpdated(const platform::DraggingInfo& info) const {
    return fileURLCount(info) > 0 ? platform::DragOperation::copy : platform::DragOperation::none;
}

void FilesDropDelegate::dropExited(const platform::DraggingInfo&) const {
    // A drag may leave while an earlier drop is still being added. The target state and its
    // progress message then belong to that intake and stay.
    if (!session || !session->isDropTarget.get() || pendingDropIntakes(*session) > 0) return;
    session->isDropTarget = false;
    session->updateIslandHold();
    session->dropMessage = std::nullopt;
    session->reorderTargetID = std::nullopt;
}

bool FilesDropDelegate::performDrop(const platform::DraggingInfo& info) const {
    if (!session || !store) return false;
    // The hover state is cleared for every outcome first; beginDropIntake sets the target again if
    // files are really taken in.
    session->isDropTarget = false;
    session->updateIslandHold();
    session->dropMessage = std::nullopt;
    session->reorderTargetID = std::nullopt;
    const auto& local = FilesLocalDrag::current();
    if (!store->isShowingFolder() && local.isFrom(*store)) {
        if (session->isArrangingTray.get()) reorderDraggedEntries(local.ids, beforeID, store);
        // Outside arranging mode the tiles stay where they are, but the drop still counts as
        // handled and is not added a second time.
        return true;
    }
    const std::size_t files = fileURLCount(info);
    if (files == 0) {
        session->errorMessage = std::string("Only existing files and folders can be added. Promised files and web links aren’t supported.");
        return false;
    }
    // The drag may hold more items than file URLs. With an itemCount of 5 and 3 URLs, one of them
    // a web link, unsupported starts at 2 and ends at 3. A negative count becomes 0, and the
    // comparison inside the coroutine keeps the unsigned subtraction from wrapping.
    const std::size_t total = info.itemCount ? std::size_t(std::max(0, *info.itemCount)) : files;
    beginDropIntake(*session);
    // Everything is passed as parameters because a coroutine keeps its parameters in its frame,
    // while captures would go with the temporary lambda at the first suspension.
    [](FilesDropDelegate delegate, std::vector<std::string> providers, std::size_t total) -> Task<> {
        std::size_t unsupported = total > providers.size() ? total - providers.size() : 0;
        std::vector<fs::path> urls;
        for (const auto& provider : providers) {
            if (auto url = fileURL(provider)) urls.push_back(std::move(*url));
            else ++unsupported;
        }
        auto adding = addDroppedFiles(delegate.session, std::move(urls), delegate.store);
        co_await adding;
        // Set after the await, since addDroppedFiles clears errorMessage when it starts and would
        // wipe the notice.
        if (unsupported >= 1)
            delegate.session->errorMessage = std::to_string(unsupported) + " unsupported "
                + (unsupported == 1 ? "item wasn’t" : "items weren’t") + " added. Use existing files or folders.";
        endDropIntake(*delegate.session);
    }(*this, *info.urls, total);
    return true;
}

Task<std::size_t> addDroppedFiles(std::shared_ptr<FilesActivitySession> session, std::vector<fs::path> urls,
                                  std::shared_ptr<FilesTrayStore> store) {
    if (!session || urls.empty() || !store) co_return 0;
    // The reference stays valid across the awaits because the session pointer is a by-value
    // parameter held in the coroutine frame.
    auto& s = *session;
    beginDropIntake(s);
    s.errorMessage = std::nullopt;
    store->lastError = std::nullopt;
    s.dropMessage = std::string("Adding to Pinned…");
    auto adding = store->addFiles(std::move(urls));
    const auto added = co_await adding;
    if (added.empty()) {
        s.dropMessage = std::nullopt;
        endDropIntake(s);
        co_return 0;
    }
    // Pinned has to be the shown source before sourceEntries is read, or the new ids would be
    // looked for in another listing.
    auto showing = store->showSource(FilesSource::pinned());
    co_await showing;
    s.clearFilter(store.get());
    s.isArrangingTray = false;
    s.updateIslandHold();
    const std::set<Uuid> wanted(added.begin(), added.end());
    // Collected in listing order, not in the order of adding. If C and A were added and the list
    // shows A, B, C, then A becomes the anchor, C gets the focus and the message counts 2 items.
    // An added id that is not listed is left out of both.
    std::vector<Uuid> shown;
    for (const auto& e : FilesActivitySession::sourceEntries(*store))
        if (wanted.count(e.id)) shown.push_back(e.id);
    s.selectedIDs = std::set<Uuid>(shown.begin(), shown.end());
    s.anchorID = shown.empty() ? std::nullopt : std::optional<Uuid>(shown.front());
    s.focusedID = shown.empty() ? std::nullopt : std::optional<Uuid>(shown.back());
    s.requestScroll(s.anchorID.get(), false);
    const std::string message = "Added " + counted(shown.size(), "item", "items") + " to Pinned";
    s.dropMessage = message;
    // Holds the session weakly so that the wait does not keep it alive, and leaves the message
    // alone if a different one has replaced it meanwhile.
    [](std::weak_ptr<FilesActivitySession> weak, std::string message) -> Task<> {
        auto sleeping = sleep(filesDropMessageLifetime);
        co_await sleeping;
        if (auto self = weak.lock(); self && self->dropMessage.get() == message) self->dropMessage = std::nullopt;
    }(session, message);
    endDropIntake(s);
    co_return shown.size();
}

}
