#pragma once
#include <memory>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;
enum class FilesPrimaryAction;

// The detached bar of the selection's primary actions beside the Files pane; Copy To… and Move To… open the
// organize panel in a popover on it. Hidden while the displayed list is empty.
struct FilesActivityDock {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    double backgroundProgress { 1 };

    bool isDisabled() const;
    void performPrimaryAction(FilesPrimaryAction action) const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Copy or move, the destination folder, what will happen, and the confirm button.
struct FilesOrganizePanel {
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };

    std::string title() const;
    std::string confirmTitle() const;
    std::string explanation() const;
    bool canConfirm() const;
    void chooseDestination() const;
    void cancel() const;
    void confirm() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
