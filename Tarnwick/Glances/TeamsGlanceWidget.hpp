#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// Teams as its service reads it: presence, unread pill and whether it runs; while it runs, today's first
// timed event with its countdown; a Join button whenever that event has a meeting link.
struct TeamsWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    static ui::Color presenceColor(std::optional<TeamsLocalService::Presence> presence, ui::ColorScheme scheme);
    // The header's label, upper-cased; "RUNNING" or "OFFLINE" without a presence.
    static std::string presenceLabel(std::optional<TeamsLocalService::Presence> presence, bool isRunning);
    // The main block's title and caption when Teams runs without a timed event.
    static std::string statusTitle(bool accessibilityBlocked, const std::optional<std::string>& unreadBadge);
};

// "NOW" from the start on, else the whole minutes left: "IN 1 MIN" under a minute, "IN 45 MIN", "IN 1H 5M".
std::string meetingCountdownText(Date start, Date now);
// Hands the link to the desktop's handler for its scheme; a link nothing opens fails silently.
void openJoinURL(const Url& url);

// The full-width blue Join button of the meeting widgets, `height` unscaled points high; inert while the
// widget page is edited.
struct MeetingJoinButton {
    Url url;
    double height { 34 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
