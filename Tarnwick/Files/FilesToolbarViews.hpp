#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

enum class FilesPrimaryAction { share, copy, move, preview, open };
std::string_view toRaw(FilesPrimaryAction action);
std::optional<FilesPrimaryAction> filesPrimaryActionFromRaw(std::string_view text);
// The button's title, its symbol and its help text.
struct FilesPrimaryActionLabel {
    const char* title;
    const char* symbol;
    const char* help;
};
const FilesPrimaryActionLabel& labelOf(FilesPrimaryAction action);

// Share, Copy To… and Move To… while the tray can be organised, else Share, Preview and Open; the two that
// start an operation wait while one runs.
struct FilesPrimaryActionsRow {
    bool canModifyTray { true };
    bool isBusy { false };
    std::function<void(FilesPrimaryAction)> onAction;
    static std::array<FilesPrimaryAction, 3> offered(bool canModifyTray);
    static bool isEnabled(FilesPrimaryAction action, bool isBusy);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The filename filter's capsule around its editor, with a clear button.
struct FilesFilterControl {
    double width { 0 };  // unscaled
    ui::View editor;
    std::function<void()> onClear;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A hairline divider of the Files views, across (`vertical` false) or upright of `length` points.
ui::View filesDivider(bool vertical = false, double length = 0);

}
