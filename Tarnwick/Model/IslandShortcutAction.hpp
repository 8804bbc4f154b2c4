#pragma once
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// An island action a global hot key can carry, known by its text id.
struct IslandShortcutAction {
    enum class Case { openPage, toggleIsland, togglePin, openSettings, openNotifications, openWindows, openFiles,
                      openPasswords };
    struct Kind {
        Case kind { Case::toggleIsland };
        // openPage's page library id.
        int pageID { 0 };

        // "page.<id>", "island.toggle", …; none for an id that names no action.
        static std::optional<Kind> fromID(std::string_view id) {
            static constexpr std::pair<std::string_view, Case> fixed[] = {
                { "island.toggle", Case::toggleIsland },       { "island.pin", Case::togglePin },
                { "island.settings", Case::openSettings },     { "island.notifications", Case::openNotifications },
                { "activity.windows", Case::openWindows },     { "activity.files", Case::openFiles },
                { "activity.passwords", Case::openPasswords },
            };
            for (const auto& [text, c] : fixed)
                if (id == text) return Kind { c, 0 };
            constexpr std::string_view pagePrefix = "page.";
            if (!id.starts_with(pagePrefix) || id.size() == pagePrefix.size()) return std::nullopt;
            const std::string_view digits = id.substr(pagePrefix.size());
            int page = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
            if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
            return Kind { Case::openPage, page };
        }

        bool operator==(const Kind&) const = default;
    };
};

}
