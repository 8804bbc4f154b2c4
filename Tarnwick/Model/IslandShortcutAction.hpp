#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// One island action a global shortcut can run, with the text id its combo is stored and reported under.
struct IslandShortcutAction {
    struct Kind {
        enum class Case { openPage, toggleIsland, togglePin, openSettings, openNotifications, openWindows, openFiles,
                          openPasswords };
        Case value { Case::toggleIsland };
        // openPage's page id (the page's own id, not its position).
        std::int64_t pageID { 0 };

        static Kind openPage(std::int64_t page) { return { Case::openPage, page }; }
        static Kind of(Case c) { return { c, 0 }; }
        // The inverse of `id`; none for an id that names no action.
        static std::optional<Kind> fromID(std::string_view id);
        std::string id() const;

        bool operator==(const Kind& o) const { return value == o.value && (value != Case::openPage || pageID == o.pageID); }
    };

    Kind kind;
    std::string title;
    std::string systemImage;
    std::string detail;

    std::string id() const { return kind.id(); }
    bool operator==(const IslandShortcutAction&) const = default;

    static const std::vector<IslandShortcutAction>& islandActions();
    static const std::vector<IslandShortcutAction>& activityActions();
};

}
