/*
 * Routes key presses to the tray's session and keeps one record of which panels, menus, previews
 * and preparations are open. attach binds the view, store and coordinator and installs the key
 * monitor; from then on events enter through handleKeyDown, which either swallows them or passes
 * them on. Everything outside is held weakly and locked again on each call, so an expired owner
 * turns a call into a no-op. Code that opens or closes native UI ends in updateNativeFlag, which
 * passes the combined state to the session.
 */
#include "Tarnwick/Files/FilesNativeInteraction.hpp"

#include <cctype>

#include "Platform/Events.hpp"
#include "Platform/Menus.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sharing.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "UI/Gestures.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

namespace {

namespace key {
constexpr std::uint16_t escape = 53, space = 49, returnKey = 36, keypadEnter = 76, deleteBackward = 51;
constexpr std::uint16_t left = 123, right = 124, down = 125, up = 126;
}
constexpr std::uint64_t functionFlag = 1ull << 23;

// Command shortcuts also take Control on this desktop.
bool commandHeld(const platform::Event& e) {
    return e.modifierFlags & (ui::modifierFlag::command | ui::modifierFlag::control);
}
// Shift is left out of the mask on purpose of typing: a capital letter still counts as plain text
// for the filter.
bool anyCommandModifier(const platform::Event& e) {
    return e.modifierFlags
        & (ui::modifierFlag::command | ui::modifierFlag::control | ui::modifierFlag::option | functionFlag);
}

// The letter of a shortcut key: its characters without modifiers, or, where Control turned them into a
// control character, the letter at the key's place on the keyboard.
char shortcutLetter(const platform::Event& e) {
    // Control+A can arrive as the single byte 1, which is not a letter, so it falls through to the
    // key codes. The cast matters because isalpha is undefined for negative char values.
    if (e.characters.size() == 1 && std::isalpha(static_cast<unsigned char>(e.characters[0])))
        return char(std::tolower(static_cast<unsigned char>(e.characters[0])));
    switch (e.keyCode) {
    case 0: return 'a';
    case 3: return 'f';
    case 31: return 'o';
    case 16: return 'y';
    default: return 0;
    }
}

}

FilesNativeInteraction::FilesNativeInteraction(std::weak_ptr<FilesActivitySession> s) : session(std::move(s)) {}

FilesNativeInteraction::~FilesNativeInteraction() = default;

std::shared_ptr<platform::Panel> FilesNativeInteraction::anchorWindow() const {
    const auto view = anchor.lock();
    return view ? view->window() : nullptr;
}

void FilesNativeInteraction::attach(const std::shared_ptr<FilesNativeAnchorView>& view,
                                    const std::shared_ptr<FilesTrayStore>& s, FileOperationCoordinator& coordinator,
                                    std::function<void()> dismiss) {
    anchor = view;
    // Undoes an earlier tearDown; while the flag is set, restoreIslandFocus does nothing.
    isClosing = false;
    store = s;
    operations = coordinator.weak_from_this();
    onDismiss = std::move(dismiss);
    if (auto owner = session.lock()) {
        owner->presentedStore = s;
        owner->observeOperations(coordinator);
    }
    observeSelection();
    // A second attach keeps the running monitor. That is enough, because handleKeyDown reads
    // anchor, store and operations afresh for each event.
    if (!keyMonitor.isActive() && platform::Services::isInstalled() && platform::Services::current().events) {
        std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
        keyMonitor = platform::Services::current().events->addLocalMonitorForEvents(
            platform::maskOf(platform::EventType::keyDown), [weak](const platform::Event& event) -> std::optional<platform::Event> {
                auto self = weak.lock();
                if (!self) return event;
                return self->handleKeyDown(event);
            });
    }
}

void FilesNativeInteraction::observeSelection() {
    // Neither detach nor tearDown ends this subscription, so the guard keeps a later attach from
    // subscribing twice.
    if (selectionObservation.isActive()) return;
    const auto owner = session.lock();
    if (!owner) return;
    std::weak_ptr<FilesNativeInteraction> weak = weak_from_this();
    selectionObservation = owner->selectedIDs.publisher().dropFirst().removeDuplicates().receiveOnMain().sink(
        [weak](const std::set<Uuid>& selection) {
            if (auto self = weak.lock()) self->selectionDidChange(selection);
        });
}

// Only the bound view can unbind. If a new view attached first, the late detach of the old one
// must not remove the new view's monitor or cancel its panel.
void FilesNativeInteraction::detach(const FilesNativeAnchorView& view) {
    const auto bound = anchor.lock();
    if (!bound || bound.get() != &view) return;
    sharingWindowLevel.restore();
    keyMonitor = Cancellable();
    anchor.reset();
    // The local copy keeps the panel alive through cancel, even if a callback from it resets
    // filePanel.
    if (auto panel = filePanel) panel->cancel();
    filePanel.reset();
}

void FilesNativeInteraction::tearDown() {
    isClosing = true;
    sharingWindowLevel.restore();
    cancelPreparation();
    if (auto panel = filePanel) panel->cancel();
    filePanel.reset();
    // A share in progress keeps its picker, so updateNativeFlag below still reports native
    // interaction until the share finishes.
    if (!shareInProgress && sharingPicker) finishSharing();
    closePreview();
    keyMonitor = Cancellable();
    updateNativeFlag();
}

// Returns nullopt for a key it has used and the event itself for one that should travel on. The
// order of the checks decides which meaning of a key wins.
std::optional<platform::Event> FilesNativeInteraction::handleKeyDown(const platform::Event& event) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    const auto coordinator = operations.lock();
    if (!owner || !shown || !coordinator) return event;
    const auto view = anchor.lock();
    const auto eventWindow = event.window.lock();
    // With an anchor, only events of its own window count; without one, only events that carry no
    // window.
    if (view ? eventWindow != view->window() : eventWindow != nullptr) return event;

    if (event.keyCode == key::escape) {
        // Outside a drag, or while reordering, Escape goes to the session first and closes the
        // pane only if the session had no use for it. In any other drag it is used only when a
        // preparation message is up, and otherwise passes on.
        if (!owner->isDragging.get() || owner->isReordering.get()) {
            if (!owner->handleEscape() && onDismiss) onDismiss();
            return std::nullopt;
        }
        if (!owner->preparationMessage->has_value()) return event;
        owner->isDragging = false;
        owner->updateIslandHold();
        owner->preparationMessage = std::nullopt;
        return std::nullopt;
    }
    const char letter = commandHeld(event) ? shortcutLetter(event) : 0;
    // Stands before the text editing check so that the filter shortcut also works while a field
    // has the keyboard.
    if (letter == 'f' && handleTyping(event, *shown)) return std::nullopt;
    // A field being edited gets the remaining keys, otherwise Space, Return and the arrows would
    // act on the tiles instead of the text.
    if (eventWindow)
        if (const auto root = std::dynamic_pointer_cast<ui::Root>(eventWindow->content()); root && root->isEditingText())
            return event;
    if (letter == 'a') {
        owner->selectAll(*shown);
        return std::nullopt;
    }
    if (letter == 'o') {
        openSelection(*shown);
        return std::nullopt;
    }
    // Tested before handleTyping, so a space typed outside a text field opens the preview and
    // never starts a filter.
    if (event.keyCode == key::space || letter == 'y') {
        toggleQuickLook(*shown);
        return std::nullopt;
    }
    if (event.keyCode == key::returnKey || event.keyCode == key::keypadEnter) {
        owner->beginRename(*shown, *coordinator);
        return std::nullopt;
    }
    if (handleArrowKey(event.keyCode, event.modifierFlags)) return std::nullopt;
    if (handleTyping(event, *shown)) return std::nullopt;
    return event;
}

bool FilesNativeInteraction::handleTyping(const platform::Event& event, const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return false;
    if (commandHeld(event) && shortcutLetter(event) == 'f') return owner->handleTypedCharacters(shown, std::nullopt);
    // Comes after the filter shortcut, which needs a modifier; other combinations must not end up
    // as filter text.
    if (anyCommandModifier(event)) return false;
    if (event.keyCode == key::deleteBackward && !owner->filterQuery->empty()) {
        if (!owner->handleTypedCharacters(shown, std::nullopt)) return false;
        std::string query = owner->filterQuery.get();
        // Drop the last whole character, not its last byte.
        std::size_t cut = query.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(query[cut]) & 0xC0) == 0x80) --cut;
        // Example: "aé" is the bytes 61 C3 A9. The cut starts at 2, steps back over the
        // continuation byte A9 to C3 at 1, and erasing from there leaves "a".
        query.erase(cut);
        owner->setFilterQuery(query, shown);
        return true;
    }
    if (event.characters.empty() || hasNonFilterCharacters(event.characters)) return false;
    return owner->handleTypedCharacters(shown, event.characters);
}

// Left and right move by one entry, up and down by three: from position 4, down asks for 7 and up
// for 1. Shift is the only modifier looked at, so Command with an arrow moves the focus as well.
bool FilesNativeInteraction::handleArrowKey(std::uint16_t keyCode, std::uint64_t modifiers) {
    const auto owner = session.lock();
    const auto shown = store.lock();
    if (!owner || !shown) return false;
    int offset = 0;
    switch (keyCode) {
    case key::left: offset = -1; break;
    case key::right: offset = 1; break;
    case key::down: offset = 3; break;
    case key::up: offset = -3; break;
    default: return false;
    }
    owner->moveFocus(offset, modifiers & ui::modifierFlag::shift, *shown);
    return true;
}

// Closes at most one thing per call, in the order panel, preview, picker, preparation, and returns
// false when nothing was open. Repeated calls thus peel the layers off one by one.
bool FilesNativeInteraction::dismissTransientUI() {
    if (filePanel) {
        auto panel = filePanel;
        panel->cancel();
        filePanel.reset();
        updateNativeFlag();
        return true;
    }
    if (previewWindow) {
        closePreview();
        return true;
    }
    if (sharingPicker && !shareInProgress) {
        finishSharing();
        return true;
    }
    const auto owner = session.lock();
    if (owner && owner->preparationMessage->has_value()) {
        cancelPreparation();
        return true;
    }
    return false;
}

void FilesNativeInteraction::focusAnchor() {
    if (const auto view = anchor.lock(); view && view->window()) view->makeFirstResponder();
}

// The sources flag is not touched here; showSourcesMenu clears it itself.
void FilesNativeInteraction::closeMenus() {
    const auto owner = session.lock();
    if (!owner) return;
    owner->contextMenuID = std::nullopt;
    owner->showsMore = false;
}

void FilesNativeInteraction::popUpAtPointer(const std::shared_ptr<platform::Menu>& menu) {
    if (!menu || !platform::Services::isInstalled()) return;
    auto& services = platform::Services::current();
    if (!services.menus || !services.events) return;
    const auto window = anchorWindow();
    std::optional<int> former;
    // A window at level 120 drops to 100 for the menu and returns to 120 afterwards; one at 80 is
    // already low enough and stays as it is.
    if (window && window->level() > menuHostLevel) {
        former = window->level();
        window->setLevel(menuHostLevel);
    }
    // The code relies on this call returning only after the menu has closed, since the level and
    // the callers' menu flags are reset right after it.
    services.menus->popUp(menu, services.events->mouseLocation());
    if (window && former && window->level() == menuHostLevel) window->setLevel(*former);
}

void FilesNativeInteraction::showMoreMenu(const std::shared_ptr<FilesTrayStore>& shown, FileOperationCoordinator& coordinator) {
    const auto owner = session.lock();
    if (!owner) return;
    owner->contextMenuID = std::nullopt;
    owner->showsSources = false;
    owner->showsMore = true;
    popUpAtPointer(makeFileMenu(shown, coordinator));
    if (auto still = session.lock()) still->showsMore = false;
}

void FilesNativeInteraction::showSourcesMenu(const std::shared_ptr<platform::Menu>& menu) {
    const auto owner = session.lock();
    if (!owner) return;
    owner->contextMenuID = std::nullopt;
    owner->showsMore = false;
    owner->showsSources = true;
    popUpAtPointer(menu);
    if (auto still = session.lock()) still->showsSources = false;
}

void FilesNativeInteraction::showContextMenu(const Uuid& id, const FilesTrayStore& shown) {
    const auto owner = session.lock();
    if (!owner) return;
    // The selection has to be set first, because the file menu acts on the selected entries.
    owner->selectForContextMenu(id, FilesActivitySession::sourceEntries(shown));
    popUpFileMenu(id, std::const_pointer_cast<FilesTrayStore>(shown.shared_from_this()));
}

void FilesNativeInteraction::cancelPreparation() {
    // A fresh token marks any earlier run as outdated, so a run that compares its token can tell
    // it was replaced even if it finishes despite the cancel.
    generation = Uuid::random();
    if (preparationTask) preparationTask->cancel();
    preparationTask.reset();
    // Must precede updateNativeFlag, which counts a remaining message as native interaction.
    if (auto owner = session.lock()) owner->preparationMessage = std::nullopt;
    updateNativeFlag();
}

// Recomputes the flag from the current members rather than counting openings and closings, so it
// has to run after each change to them and may safely run twice. The hold is updated last because
// the flag must be current by then.
void FilesNativeInteraction::updateNativeFlag() {
    const auto owner = session.lock();
    if (!owner) return;
    owner->hasNativeInteraction = filePanel || sharingPicker || previewWindow || owner->preparationMessage->has_value();
    owner->updateIslandHold();
}

void FilesNativeInteraction::restoreIslandFocus() {
    const auto view = anchor.lock();
    // Focus is taken only for a pane that is really on screen, and never during tearDown. On an
    // early return priorResponder is kept.
    if (isClosing || !view || view->isHiddenOrHasHiddenAncestor() || view->visibleRect().isEmpty()) return;
    const auto window = view->window();
    if (!window || !window->isVisible()) return;
    window->makeKeyWindow();
    view->makeFirstResponder();
    priorResponder.reset();
}


}
