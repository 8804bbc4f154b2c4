#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/Apps/LaunchpadFolder.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The panel of an open folder: its name (a field while editing, renaming live) over a grid of its
// applications on glass.
struct LaunchpadFolderPopover {
    LaunchpadFolder folder;
    bool isEditing { false };
    std::function<void(const LaunchpadApp&)> onLaunch;
    std::function<void(const LaunchpadApp&)> onRemoveApp;
    std::function<void(const std::string&)> onRename;
    // What the title field holds; none: the folder's own name (so the panel and every change of the folder
    // or of the editing mode start from it).
    ui::State<std::optional<std::string>> draftName {};

    // The panel's columns, rows and size in unscaled points for n applications in W × H.
    struct Layout {
        int columns { 1 };
        int rows { 1 };
        double width { 0 };
        double height { 0 };
        bool operator==(const Layout&) const = default;
    };
    static Layout layout(int n, double W, double H);

    ui::View body(const ui::Environment& env) const;
};

}
