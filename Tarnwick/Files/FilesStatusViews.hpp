#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;

// At most one short-lived line under the pane: a drop, a preparation, a removal to undo, or the hint while
// the tray is rearranged.
struct FilesTransientStatus {
    enum class Case { drop, preparing, removed, rearranging };
    Case kind { Case::removed };
    std::string text;
    static FilesTransientStatus drop(std::string t) { return { Case::drop, std::move(t) }; }
    static FilesTransientStatus preparing(std::string t) { return { Case::preparing, std::move(t) }; }
    static FilesTransientStatus removed() { return { Case::removed, {} }; }
    static FilesTransientStatus rearranging() { return { Case::rearranging, {} }; }
    bool operator==(const FilesTransientStatus&) const = default;
};

// The capsule every status line of the pane is drawn in.
struct FilesStatusCapsule {
    ui::View content;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// "copy", "move", "rename", "undo"; capitalised "Copy" and so on.
std::string filesKindWord(FilesOperationKind kind, bool capitalised);

// A mini titled button in the system's default style.
ui::View filesMiniButton(const std::string& title, std::function<void()> action, bool enabled = true);

// The per-item results of a finished operation, in a 360 × 230 scroll view.
struct FilesOperationDetails {
    FilesOperationSnapshot snapshot;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One interrupted or retained operation record: its phase, subject, output hint and recorded locations.
struct FilesRecordRow {
    FilesRecoveryRecord record;
    std::function<void(const std::filesystem::path&)> reveal;
    // "Dismiss" releases the record; none shows no button, and an unreadable record has none.
    std::function<void(const FilesRecoveryRecord&)> dismiss;
    bool canDismiss { true };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// "File Operation Records", in a 400 × 300 scroll view.
struct FilesRecordsPanel {
    std::vector<FilesRecoveryRecord> records;
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<void(const FilesRecoveryRecord&)> dismiss;
    bool canDismiss { true };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The locations a record names, in the order they are listed, each with its label.
std::vector<std::pair<std::string, std::filesystem::path>> filesRecordedLocations(const FilesRecoveryRecord& record);

}
