// The file menu of the selection: its actions by group, the platform menu made of them, and how it pops up
// over the island, at a tile's click or at the pointer.
#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesDropDelegate.hpp"
#include "Tarnwick/Files/FilesMenuAction.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"

namespace tarnwick {

// Returns four groups in menu order, or none when the session or store is gone. Titles and enabled
// states are worked out once, from the selection and the busy state at this moment, so a menu
// already built does not follow later changes.
std::vector<std::vector<FileAction>> FilesNativeInteraction::makeFileActions(const std::shared_ptr<FilesTrayStore>& shown,
                                                                              FileOperationCoordinator& coordinator) {
    const auto owner = session.lock();
    if (!owner || !shown) return {};
    const auto selected = owner->selectedEntries(*shown);
    const std::size_t n = selected.size();
    const bool folder = shown->isShowingFolder();
    const bool busy = coordinator.isBusy();
    const bool any = n > 0;
    // Looks at the whole source and not at the selection, so rearranging can be offered with
    // nothing selected.
    const bool hasEntries = !FilesActivitySession::sourceEntries(*shown).empty();

    // The actions outlive this call inside a menu, so they refer to the interaction, session and
    // coordinator weakly. The store is captured strongly and stays alive as long as an action
    // holds it.
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    std::weak_ptr<FilesActivitySession> weakSession = owner;
    std::weak_ptr<FileOperationCoordinator> weakCoordinator = coordinator.weak_from_this();
    // Each action closes the menus first, then runs while the interaction lives.
    auto act = [weak](std::function<void(FilesNativeInteraction&)> body) {
        return [weak, body = std::move(body)] {
            auto self = weak.lock();
            if (!self) return;
            self->performFileAction([&] { body(*self); });
        };
    };
    // Those that reach the session and the coordinator.
    auto edit = [act, weakSession, weakCoordinator, shown](std::function<void(FilesActivitySession&, FileOperationCoordinator&)> body) {
        return act([weakSession, weakCoordinator, shown, body](FilesNativeInteraction&) {
            // Locked when the item is chosen, not when the menu is built. If either is gone the
            // menus still close, and nothing else happens.
            auto s = weakSession.lock();
            auto c = weakCoordinator.lock();
            if (s && c) body(*s, *c);
        });
    };

    std::vector<std::vector<FileAction>> groups(4);
    groups[0] = {
        { "Open", "arrow.up.forward.square", any, act([shown](FilesNativeInteraction& i) { i.openSelection(*shown); }) },
        { "Open With…", "arrow.up.forward.app", any, act([shown](FilesNativeInteraction& i) { i.openSelectionWith(*shown); }) },
        { "Quick Look", "eye", any, act([shown](FilesNativeInteraction& i) { i.toggleQuickLook(*shown); }) },
    };
    groups[1] = {
        { "Show in File Manager", "folder", any, act([shown](FilesNativeInteraction& i) { i.revealSelection(*shown); }) },
        { "Copy as File Path", "doc.on.clipboard", any, act([shown](FilesNativeInteraction& i) { i.copySelectionPaths(*shown); }) },
        { "Share…", "square.and.arrow.up", any, act([shown](FilesNativeInteraction& i) { i.shareSelection(*shown); }) },
    };
    // Offered only in a folder listing. The items below that change tray entries are instead
    // disabled or left out there.
    if (folder) groups[1].push_back({ "Pin to Pinned", "pin", any, act([shown](FilesNativeInteraction& i) { i.pinSelection(*shown); }) });
    // Needs exactly one tray entry and an idle coordinator: with two files selected n is 2, and
    // the item shows but is disabled.
    groups[1].push_back({ "Rename…", "pencil", !folder && n == 1 && !busy,
                          edit([shown](FilesActivitySession& s, FileOperationCoordinator& c) { s.beginRename(*shown, c); }) });
    groups[2] = {
        { "Copy To…", "doc.on.doc", !folder && !busy && any, edit([shown](FilesActivitySession& s, FileOperationCoordinator& c) {
              s.beginOrganize(FilesActivitySession::TransferMode::copy, *shown, c);
          }) },
        { "Move To…", "folder", !folder && !busy && any, edit([shown](FilesActivitySession& s, FileOperationCoordinator& c) {
              s.beginOrganize(FilesActivitySession::TransferMode::move, *shown, c);
          }) },
    };
    // Left out altogether, not just disabled, unless one tray entry is selected. The entry is
    // copied into the action, so a later change of selection does not change which file is
    // located.
    if (!folder && n == 1) {
        const FilesTrayEntry entry = selected.front();
        groups[2].push_back({ "Locate…", "location.magnifyingglass", !busy,
                              act([shown, entry](FilesNativeInteraction& i) { i.locateMissing(entry, *shown); }) });
    }
    groups[3] = {
        { "Remove from Tray", "minus.circle", !folder && !busy && any,
          edit([shown](FilesActivitySession& s, FileOperationCoordinator& c) { s.removeSelection(shown, c); }) },
        // The refresh runs even when the interaction has gone.
        { "Refresh Availability", "arrow.clockwise", true,
          [weak, weakSession, shown] {
              // The empty action is there for its side effect of closing the menus. The refresh
              // itself needs only the weak session and the store.
              if (auto self = weak.lock()) self->performFileAction([] {});
              refreshAvailability(weakSession, shown);
          } },
    };
    // The title follows the arranging flag, and choosing the item flips that flag through
    // toggleArranging.
    if (!folder)
        groups[3].push_back({ owner->isArrangingTray.get() ? "Finish Rearranging" : "Rearrange Tray", "arrow.up.arrow.down",
                              !busy && hasEntries, act([shown](FilesNativeInteraction& i) { i.toggleArranging(*shown); }) });
    return groups;
}

// Clears both menu states before the action, so a panel or preview the action opens does not meet
// a menu still marked as open. The hold is recomputed after each change. The action runs even when
// the session has gone; callers that need the session lock it themselves.
void FilesNativeInteraction::performFileAction(const std::function<void()>& action) {
    if (auto owner = session.lock()) {
        owner->contextMenuID = std::nullopt;
        owner->updateIslandHold();
        owner->showsMore = false;
        owner->updateIslandHold();
    }
    action();
}

// Puts a separator before every group but the first, so four groups get three separators. With no
// groups the menu comes back empty.
std::shared_ptr<platform::Menu> FilesNativeInteraction::makeFileMenu(const std::shared_ptr<FilesTrayStore>& shown,
                                                                     FileOperationCoordinator& coordinator) {
    auto menu = platform::Menu::make();
    bool first = true;
    for (auto& group : makeFileActions(shown, coordinator)) {
        if (!first) menu->addItem(platform::MenuItem::separator());
        first = false;
        for (auto& action : group) {
            // The callback is moved out of the temporary list, which is not read again; the menu
            // item then owns it through its MenuAction.
            platform::MenuItem item(action.title, MenuAction::target(std::move(action.perform)));
            item.symbolName = action.symbol;
            item.isEnabled = action.isEnabled;
            menu->addItem(std::move(item));
        }
    }
    return menu;
}

// Shows the menu for the tile whose id the session holds in contextMenuID, and clears that id
// afterwards. The caller must have set the id beforehand, or nothing is shown.
void FilesNativeInteraction::popUpFileMenu(const Uuid& id, const std::shared_ptr<FilesTrayStore>& shown,
                                           std::optional<Point> clickLocation, const std::shared_ptr<platform::Panel>& viewWindow) {
    const auto owner = session.lock();
    const auto coordinator = operations.lock();
    // A request that no longer matches the id is dropped, for instance when another tile's menu
    // has taken its place.
    if (!owner || !coordinator || !shown || owner->contextMenuID.get() != id) return;
    auto menu = makeFileMenu(shown, *coordinator);
    if (!platform::Services::isInstalled()) return;
    auto& services = platform::Services::current();
    if (!services.menus || !services.events) return;
    // At the click in the tile's window when there is one; otherwise at the pointer over the island.
    const auto window = clickLocation && viewWindow ? viewWindow : anchorWindow();
    // A window above menuHostLevel is lowered to it for the length of the popUp call. The former
    // level is remembered only if it was really changed.
    std::optional<int> former;
    if (window && window->level() > menuHostLevel) {
        former = window->level();
        window->setLevel(menuHostLevel);
    }
    // Without a click the location is the pointer's and no window is passed, though the anchor
    // window's level has still been adjusted.
    services.menus->popUp(menu, clickLocation.value_or(services.events->mouseLocation()), clickLocation ? window : nullptr);
    // Restored only while the level is still the one set here, so a level that other code chose in
    // the meantime is kept.
    if (window && former && window->level() == menuHostLevel) window->setLevel(*former);
    // The chosen action may already have cleared the id, or another tile may have claimed it, so
    // only this menu's own id is cleared. The session is locked afresh because it may have ended
    // while the menu was up.
    if (auto still = session.lock(); still && still->contextMenuID.get() == id) {
        still->contextMenuID = std::nullopt;
        still->updateIslandHold();
    }
}

// The paths are gathered now and added on a later turn of the main loop, so a change of selection
// in between has no effect. The store must be owned by a shared pointer, and the posted closure
// keeps it alive.
void FilesNativeInteraction::pinSelection(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    std::vector<std::filesystem::path> urls;
    for (const auto& e : owner->selectedEntries(shown)) urls.push_back(e.url);
    auto store = std::const_pointer_cast<FilesTrayStore>(shown.shared_from_this());
    RunLoop::main().post([weak = std::weak_ptr<FilesActivitySession>(owner), urls, store] {
        if (auto s = weak.lock()) addDroppedFiles(s, urls, store);
    });
}

void FilesNativeInteraction::refreshAvailability(std::weak_ptr<FilesActivitySession> weakSession, std::shared_ptr<FilesTrayStore> shown) {
    if (!shown) return;
    // The coroutine takes its state as parameters and captures nothing. Parameters are kept in the
    // coroutine's frame, while captures would sit in the temporary lambda and be gone after the
    // first suspension.
    [](std::weak_ptr<FilesActivitySession> weakSession, std::shared_ptr<FilesTrayStore> shown) -> Task<> {
        if (shown->isShowingFolder()) {
            auto reloading = shown->reloadFolderListing();
            co_await reloading;
        } else {
            auto refreshing = shown->refreshEntries();
            co_await refreshing;
        }
        // Read after the wait, so thumbnails are retried for the refreshed entries and not for the
        // earlier list.
        const auto displayed = FilesActivitySession::sourceEntries(*shown);
        for (const auto& entry : displayed) {
            // The store's refresh completes even without a session; only the thumbnails need one,
            // so the loop ends here when it has gone.
            auto owner = weakSession.lock();
            if (!owner) co_return;
            owner->thumbnails()->retry(entry);
        }
    }(std::move(weakSession), std::move(shown));
}

// Ending clears the flag and updates the hold here, while starting is left to the session, which
// needs the store for it.
void FilesNativeInteraction::toggleArranging(const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    if (owner->isArrangingTray.get()) {
        owner->isArrangingTray = false;
        owner->updateIslandHold();
    } else {
        owner->beginArranging(shown);
    }
}

}
