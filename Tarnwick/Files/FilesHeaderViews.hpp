#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick::platform {
class Menu;
}

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;
struct FilesSource;

// "Pinned", or a folder's last path component (its whole path when that is empty).
std::string filesSourceDisplayName(const FilesSource& source);
// The source picker's title while the stored folder sources are still being found again.
constexpr const char* filesLookingForSourceTitle = "Looking for\u2026";

// The back button and the title heading the Files pane: the subfolder being browsed, or "Files"; the drag
// title while a drag hovers the pane. Back goes up one folder, or leaves the pane through `onEscape`.
struct FilesHeaderIdentity {
    std::shared_ptr<FilesTrayStore> store;
    std::optional<std::string> dragTitle;
    std::function<void()> onEscape;
    std::string title() const;
    std::string backLabel() const;
    void goBack() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The active source, popping up the source menu.
struct FilesHeaderSourcePicker {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    std::shared_ptr<platform::Menu> makeSourcesMenu() const;
    void showMenu() const;
    void chooseSource(const FilesSource& source) const;
    void openPinnedInFinder() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Add (or Done while rearranging), the filter button or the filter control, and More, within
// `availableWidth` (unscaled).
struct FilesHeaderActions {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    double availableWidth { 0 };
    static double filterWidth(double availableWidth);
    double filterWidth() const { return filterWidth(availableWidth); }
    void submitFilter() const;
    void clearFilter() const;
    void addFiles() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
