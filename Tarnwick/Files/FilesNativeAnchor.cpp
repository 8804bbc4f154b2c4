/*
 * Hosts an invisible platform view and ties the session's native interaction to that view's life.
 * Updates hand over the store, coordinator and dismiss callback again, and dismantling finds the
 * interaction through the weak reference an earlier update left on the view.
 */
#include "Tarnwick/Files/FilesNativeAnchor.hpp"

#include "Platform/Panels.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"

namespace tarnwick {

void FilesNativeAnchorView::makeFirstResponder() {
    if (const auto panel = window(); panel && !panel->isKeyWindow()) panel->makeKeyWindow();
    m_firstResponder = true;
}

ui::View FilesNativeAnchor::body(const ui::Environment&) const {
    const FilesNativeAnchor record = *this;
    ui::PlatformViewHost host;
    host.make = [](const std::shared_ptr<void>&) -> std::shared_ptr<ui::PlatformView> {
        return std::make_shared<FilesNativeAnchorView>();
    };
    host.update = [record](ui::PlatformView& view, const ui::Environment&) {
        auto& anchor = static_cast<FilesNativeAnchorView&>(view);
        // An incomplete record changes nothing: the view stays unbound, or bound as the last
        // complete update left it.
        if (!record.session || !record.store || !record.operations) return;
        const auto& native = record.session->nativeInteraction();
        anchor.native = native;
        native->attach(anchor.shared_from_this(), record.store, *record.operations, record.onDismiss);
    };
    host.dismantle = [](ui::PlatformView& view, const std::shared_ptr<void>&) {
        auto& anchor = static_cast<FilesNativeAnchorView&>(view);
        // A view that was never bound has nothing to lock here and goes away quietly.
        if (const auto native = anchor.native.lock()) native->detach(anchor);
    };
    return ui::View(host).accessibilityHidden(true);
}

}
