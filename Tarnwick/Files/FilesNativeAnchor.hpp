#pragma once
#include <functional>
#include <memory>

#include "UI/PlatformViewHost.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesNativeInteraction;
class FilesTrayStore;

// The invisible view behind the Files pane: it binds the session's native side to the pane's window, can hold
// the keyboard focus, and never takes a click.
class FilesNativeAnchorView final : public ui::PlatformView, public std::enable_shared_from_this<FilesNativeAnchorView> {
public:
    std::weak_ptr<FilesNativeInteraction> native;

    bool takesClicks() const override { return false; }
    bool acceptsFirstResponder() const { return true; }
    // Focus to the pane: the window becomes key and the anchor its first responder, so the filter field
    // gives the keyboard up.
    void makeFirstResponder();
    bool isFirstResponder() const { return m_firstResponder; }
    void resignFirstResponder() { m_firstResponder = false; }

private:
    bool m_firstResponder { false };
};

// The record the view tree hosts: on every update it attaches the session's native side with the store, the
// coordinator and the dismiss callback; on dismantle it detaches when still bound to this very view.
struct FilesNativeAnchor {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    std::function<void()> onDismiss;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
