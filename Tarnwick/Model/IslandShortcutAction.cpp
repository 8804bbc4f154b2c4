#include "Tarnwick/Model/IslandShortcutAction.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace tarnwick {

namespace {

using Case = IslandShortcutAction::Kind::Case;

constexpr std::string_view pagePrefix = "page.";
constexpr std::array<std::pair<Case, std::string_view>, 7> fixedIDs { {
    { Case::toggleIsland, "island.toggle" },
    { Case::togglePin, "island.pin" },
    { Case::openSettings, "island.settings" },
    { Case::openNotifications, "island.notifications" },
    { Case::openWindows, "activity.windows" },
    { Case::openFiles, "activity.files" },
    { Case::openPasswords, "activity.passwords" },
} };

}

std::string IslandShortcutAction::Kind::id() const {
    if (value == Case::openPage) return std::string(pagePrefix) + std::to_string(pageID);
    for (const auto& [c, text] : fixedIDs)
        if (c == value) return std::string(text);
    return {};
}

std::optional<IslandShortcutAction::Kind> IslandShortcutAction::Kind::fromID(std::string_view id) {
    for (const auto& [c, text] : fixedIDs)
        if (id == text) return of(c);
    if (!id.starts_with(pagePrefix)) return std::nullopt;
    std::string_view rest = id.substr(pagePrefix.size());
    // An optional single sign, then digits only.
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    const std::string digits = (negative ? "-" : "") + std::string(rest);
    std::int64_t page = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), page);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return openPage(page);
}

const std::vector<IslandShortcutAction>& IslandShortcutAction::islandActions() {
    static const std::vector<IslandShortcutAction> actions {
        { Kind::of(Case::toggleIsland), "Open or close the island", "rectangle.expand.vertical",
          "Expands the island on the display you are working on and closes it again on the next press. An opened "
          "island lingers for a moment and stays while the pointer is over it." },
        { Kind::of(Case::togglePin), "Pin the island", "pin", "Keeps the island open until you unpin it." },
        { Kind::of(Case::openSettings), "Settings", "gearshape", "Opens these settings." },
        { Kind::of(Case::openNotifications), "Notifications", "bell", "Opens the notification history." },
    };
    return actions;
}

const std::vector<IslandShortcutAction>& IslandShortcutAction::activityActions() {
    static const std::vector<IslandShortcutAction> actions {
        { Kind::of(Case::openWindows), "Windows", "macwindow.on.rectangle", "Opens the window switcher." },
        { Kind::of(Case::openFiles), "Files", "tray.full", "Opens the Files tray." },
        { Kind::of(Case::openPasswords), "Passwords", "key", "Opens the Passwords pane." },
    };
    return actions;
}

}
