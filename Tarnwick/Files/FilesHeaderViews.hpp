#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;

// The title heading the Files pane: the folder being browsed, or "Files"; the drag title while a drag
// hovers the pane. Escape runs `onEscape`.
struct FilesHeaderIdentity {
    std::shared_ptr<FilesTrayStore> store;
    std::optional<std::string> dragTitle;
    std::function<void()> onEscape;
    std::string title() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Shows or hides the list of Files sources.
struct FilesHeaderSourcePicker {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Files header's actions: the more menu, within `availableWidth` (unscaled).
struct FilesHeaderActions {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    double availableWidth { 0 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
