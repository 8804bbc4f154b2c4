#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;

// Asks what to do about one name conflict: Keep Both, Replace, Skip or Cancel Transfer. Every choice goes to
// the coordinator with this view's conflict, so a panel left from an earlier conflict changes nothing.
struct FilesConflictView {
    FilesConflict conflict;
    FileOperationCoordinator* operations { nullptr };

    std::string title() const;
    std::string folderLine() const;
    void decide(FilesConflictDecision decision) const;
    static ui::View sideRow(const ui::Environment& env, const std::string& label, const std::filesystem::path& url,
                            std::optional<std::int64_t> byteCount);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
