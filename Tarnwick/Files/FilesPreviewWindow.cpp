/*
 * `open` saves the levels it is about to change, connects the observers, shows the panel and then
 * claims it; from then on the panel pulls items, keys and source frames through the controller
 * callbacks. The panel closing or hiding, the application going inactive and a loss of control
 * while hidden all lead to `close`, which undoes the setup and calls the owner. `isOpen` turns
 * away callbacks that arrive late, and an empty `onClose` marks a session that has ended.
 * `entryIDs` and `items` hold the same list in the same order, so an index found in one fits the
 * other.
 */
#include "Tarnwick/Files/FilesPreviewWindow.hpp"

#include <algorithm>

#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {

std::shared_ptr<platform::PreviewPanel> sharedPanel() { return platform::PreviewPanel::installed(); }

}

FilesPreviewWindow::FilesPreviewWindow(std::weak_ptr<platform::Panel> h, std::function<void()> closed)
    : host(std::move(h)), onClose(std::move(closed)) {}

FilesPreviewWindow::~FilesPreviewWindow() = default;

void FilesPreviewWindow::storeItems(std::vector<FilesPreviewItem> list) {
    entryIDs.clear();
    for (const auto& item : list) entryIDs.push_back(item.id);
    items.setItems(std::move(list));
}

void FilesPreviewWindow::takeControl(platform::PreviewPanel& panel) {
    panel.updateController(shared_from_this());
    // If `updateController` has not made this object the controller, it is set directly as source
    // and delegate, so the panel still gets its items from here.
    if (isOpen && panel.currentController().get() != this) {
        panel.dataSource = weak_from_this();
        panel.delegate = weak_from_this();
    }
}

void FilesPreviewWindow::showSelected(platform::PreviewPanel& panel, const std::optional<Uuid>& selectedID) {
    panel.reloadData();
    // A missing or unknown ID falls back to the first item; with the IDs a, b, c and c selected,
    // the index is 2.
    const auto at = selectedID ? std::find(entryIDs.begin(), entryIDs.end(), *selectedID) : entryIDs.end();
    panel.setCurrentItemIndex(at == entryIDs.end() ? 0 : int(at - entryIDs.begin()));
    if (!panel.isInFullScreenMode() && panel.level() != platform::PreviewPanel::previewLevel)
        panel.setLevel(platform::PreviewPanel::previewLevel);
}

void FilesPreviewWindow::open(std::vector<FilesPreviewItem> list, std::optional<Uuid> selectedID) {
    const auto panel = sharedPanel();
    // With nothing to show the session ends here, so the owner still gets its callback. After an
    // earlier close this does nothing, because `close` returns when `onClose` is empty.
    if (list.empty() || !onClose || !panel) return close(false);
    storeItems(std::move(list));
    isOpen = true;
    // A host at 120 is moved to 99 and 120 is remembered; one at 99 or below is left alone. The
    // check for a remembered level keeps a second `open` from overwriting the original.
    if (const auto window = host.lock(); window && !hostLevelBeforePreview && window->level() > hostLevelDuringPreview) {
        hostLevelBeforePreview = window->level();
        window->setLevel(hostLevelDuringPreview);
    }
    // Opened below the island, which would cover its top.
    if (const auto window = host.lock(); window && !panel->isVisible()) panel->keepsClearOf = window->frame();
    panelState = PanelState { panel->level(), panel->collectionBehavior() };
    panel->setCollectionBehavior(panel->collectionBehavior() | platform::PreviewPanel::fullScreenAuxiliary);
    panel->setLevel(platform::PreviewPanel::previewLevel);
    installObservers(*panel);
    panel->makeKeyAndOrderFront();
    // While this is false, a hidden panel counts as not shown yet rather than dismissed; the
    // visibility observer sets it later if the panel appears late.
    hasAppeared = panel->isVisible();
    takeControl(*panel);
    showSelected(*panel, selectedID);
}

void FilesPreviewWindow::update(std::vector<FilesPreviewItem> list, std::optional<Uuid> selectedID) {
    if (!isOpen || list.empty()) return;
    const auto panel = sharedPanel();
    if (!panel) return;
    storeItems(std::move(list));
    takeControl(*panel);
    showSelected(*panel, selectedID);
}

void FilesPreviewWindow::close(bool panelIsClosing) {
    if (!onClose) return;
    // Cleared before the panel is touched, so that a callback set off by the steps below finds the
    // session already over.
    isOpen = false;
    observers.clear();
    if (const auto panel = sharedPanel()) {
        // Another controller may have taken the panel meanwhile, so source, delegate and
        // controller are each released only where they still point here.
        const bool controls = panel->currentController().get() == this;
        if (panel->dataSource.lock().get() == this || controls) {
            if (!panelIsClosing && panel->isVisible()) panel->orderOut();
            panel->dataSource.reset();
        }
        if (panel->delegate.lock().get() == this) panel->delegate.reset();
        if (controls) panel->setController(nullptr);
        if (panelState) {
            panel->setLevel(panelState->level);
            panel->setCollectionBehavior(panelState->behavior);
        }
    }
    panelState.reset();
    if (const auto remembered = std::exchange(hostLevelBeforePreview, std::nullopt)) {
        // A level someone else set meanwhile stays.
        if (const auto window = host.lock(); window && window->level() == hostLevelDuringPreview) window->setLevel(*remembered);
    }
    items.setItems({});
    // `onClose` is emptied before the call, so a `close` made from inside the callback returns at
    // once.
    std::exchange(onClose, nullptr)();
}

void FilesPreviewWindow::installObservers(platform::PreviewPanel& panel) {
    observers.clear();
    // The callbacks capture weak references; strong ones would let a connected callback keep this
    // object alive.
    std::weak_ptr<FilesPreviewWindow> weak = weak_from_this();
    observers.push_back(panel.willClose.connect([weak] {
        if (auto self = weak.lock()) self->close(true);
    }));
    std::weak_ptr<platform::PreviewPanel> weakPanel = sharedPanel();
    observers.push_back(panel.visibilityChanged.connect([weak, weakPanel] {
        const auto self = weak.lock();
        const auto shown = weakPanel.lock();
        if (!self || !shown || !self->isOpen) return;
        if (shown->isVisible()) {
            self->hasAppeared = true;
            if (!shown->isInFullScreenMode() && shown->level() != platform::PreviewPanel::previewLevel)
                shown->setLevel(platform::PreviewPanel::previewLevel);
        } else if (self->hasAppeared) {
            self->close(false);
        }
    }));
    if (platform::Services::isInstalled() && platform::Services::current().workspace)
        observers.push_back(platform::Services::current().workspace->applicationDidResignActive.connect([weak] {
            const auto self = weak.lock();
            if (!self || !self->isOpen) return;
            // `close(false)` hides the panel only while this object still feeds or controls it;
            // here it is hidden in either case.
            if (const auto shown = sharedPanel(); shown && shown->isVisible()) shown->orderOut();
            self->close(false);
        }));
}

void FilesPreviewWindow::beginPreviewPanelControl(platform::PreviewPanel& panel) {
    if (!isOpen) return;
    panel.dataSource = weak_from_this();
    panel.delegate = weak_from_this();
}

void FilesPreviewWindow::endPreviewPanelControl(platform::PreviewPanel& panel) {
    // Control can also end while the panel is still on screen, and that does not end the preview.
    if (isOpen && hasAppeared && !panel.isVisible()) close(false);
}

int FilesPreviewWindow::numberOfPreviewItems(platform::PreviewPanel&) const { return int(items.items().size()); }

std::optional<std::filesystem::path> FilesPreviewWindow::previewItem(platform::PreviewPanel&, int index) const {
    // A copy taken under the store's lock, so the range check and the read see the same list even
    // if it is replaced meanwhile.
    const auto list = items.items();
    if (index < 0 || std::size_t(index) >= list.size()) return std::nullopt;
    return list[std::size_t(index)].url;
}

bool FilesPreviewWindow::handlesKey(platform::PreviewPanel&, std::uint16_t keyCode, std::uint64_t modifiers) {
    return handleKey && handleKey(keyCode, modifiers);
}

Rect FilesPreviewWindow::sourceFrameOnScreen(platform::PreviewPanel&, const std::filesystem::path& item) {
    if (item.empty()) return {};
    // Lets `/a/./b` match a stored `/a/b`. The comparison is purely textual and resolves no links.
    const auto standard = item.lexically_normal();
    for (const auto& stored : items.items())
        if (stored.url == item || stored.url.lexically_normal() == standard) return sourceFrame ? sourceFrame(stored.id) : Rect {};
    return {};
}

}
