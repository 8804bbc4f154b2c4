#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "Tarnwick/Files/FilesTrayEntry.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesTrayStore;

// A range of a name in UTF-16 code units.
struct FilesTextRange {
    std::size_t location { 0 };
    std::size_t length { 0 };
    bool operator==(const FilesTextRange&) const = default;
};

// What the rename field selects first: a folder's whole name, else the name up to its extension when it has
// one (a last dot that is not first, followed by text without blanks).
FilesTextRange renameSelectionRange(const std::string& name, bool isFolder);
// A UTF-16 range of `text` as byte offsets at character boundaries, clamped to the text.
std::pair<std::size_t, std::size_t> utf16RangeToBytes(const std::string& text, const FilesTextRange& range);

// The name field of the rename editor: edits the draft on every keystroke, Return submits, Escape cancels,
// and it takes the focus with its initial selection once, on a later turn.
struct FilesRenameField {
    ui::Binding<std::string> text;
    FilesTextRange initialSelection;
    std::function<void()> onSubmit;
    std::function<void()> onCancel;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The content of a tile's rename popover.
struct FilesRenameEditor {
    FilesTrayEntry entry;
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };

    std::string title() const;
    bool canRename() const;
    void cancel() const;
    void rename() const;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
