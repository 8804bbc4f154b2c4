/*
 * Draws the Teams tile and supplies the countdown text, the link opening and the Join button that
 * go with it. The tile's body reads the Teams and calendar services through the model, sends the
 * raw values through small static functions that turn them into a colour, a label or a title, then
 * stacks a header, one of three main blocks and, for an event with a link, a button. Nothing here
 * polls or keeps state: the services own the values, the countdown takes its time from the island
 * clock, and a click hands the link to the desktop.
 */
#include "Tarnwick/Glances/TeamsGlanceWidget.hpp"

#include <cmath>

#include "Platform/Services.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/TodayGlanceWidget.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

std::string meetingCountdownText(Date start, Date now) {
    if (start <= now) return "NOW";
    // Truncation drops the unfinished minute: 119 seconds give 1 and 3599 seconds give 59. The
    // test above has already taken every start that is not in the future, so the value cannot be
    // negative.
    const long long minutes = static_cast<long long>(std::trunc(start.timeIntervalSince(now) / 60));
    // The last seconds before the start count as one minute, so a meeting that has not begun never
    // reads as zero minutes away.
    if (minutes < 1) return "IN 1 MIN";
    if (minutes < 60) return "IN " + std::to_string(minutes) + " MIN";
    // Hours are not carried into days: 60 minutes read "IN 1H 0M" and 1565 minutes read "IN 26H
    // 5M".
    return "IN " + std::to_string(minutes / 60) + "H " + std::to_string(minutes % 60) + "M";
}

void openJoinURL(const Url& url) {
    if (auto* workspace = platform::workspace()) (void)workspace->open(url.absoluteString());
}

ui::View MeetingJoinButton::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto shape = ui::RoundedRectangle(glanceScaled(10, pt), ui::CornerStyle::continuous);
    const ui::View label = ui::Text(ui::verbatim, "Join")
                               .font(glanceFont(13, ui::Weight::medium, pt))
                               .foregroundStyle(ui::Color::white)
                               .frame(ui::maxWidth(ui::infinity).height(glanceScaled(height, pt)))
                               .background(shape.fill(glanceBlue))
                               .shadow(glanceBlue.opacity(0.45), glanceScaled(3, pt), 0, glanceScaled(1, pt))
                               .contentShape(shape);
    // The click handler captures its own copy of the link rather than this view, so it does not
    // depend on the view still existing when the click comes.
    const Url link = url;
    return ui::View(GlanceWidgetButton { label, [link] { openJoinURL(link); } }).help("Join in Teams");
}

// Unknown and offline share the neutral ink, so only presenceLabel tells them apart.
ui::Color TeamsWidget::presenceColor(std::optional<TeamsLocalService::Presence> presence, ui::ColorScheme scheme) {
    using P = TeamsLocalService::Presence;
    if (!presence) return glanceSecondaryInk(scheme);
    switch (*presence) {
    case P::available: return glanceGreen;
    case P::busy:
    case P::doNotDisturb:
    case P::inAMeeting:
    case P::inACall:
    case P::presenting: return glanceRed;
    case P::away:
    case P::beRightBack: return glanceOrange;
    // Leaves the switch for the shared return below. There is no default case, which lets a
    // compiler warn when a new presence is not handled here.
    case P::offline: break;
    }
    return glanceSecondaryInk(scheme);
}

std::string TeamsWidget::presenceLabel(std::optional<TeamsLocalService::Presence> presence, bool isRunning) {
    using P = TeamsLocalService::Presence;
    // Without a presence all that is known is whether the process runs. Once there is a presence,
    // isRunning is ignored.
    if (!presence) return isRunning ? "RUNNING" : "OFFLINE";
    switch (*presence) {
    case P::available: return "AVAILABLE";
    case P::busy: return "BUSY";
    case P::doNotDisturb: return "DO NOT DISTURB";
    case P::away: return "AWAY";
    case P::beRightBack: return "BE RIGHT BACK";
    case P::offline: return "OFFLINE";
    case P::inAMeeting: return "IN A MEETING";
    case P::inACall: return "IN A CALL";
    case P::presenting: return "PRESENTING";
    }
    return "OFFLINE";
}

std::string TeamsWidget::statusTitle(bool accessibilityBlocked, const std::optional<std::string>& unreadBadge) {
    // The blocked case goes first because the badge cannot be read without accessibility access; a
    // missing badge would then be shown as "No unread", which nobody has checked.
    if (accessibilityBlocked) return "Teams";
    // The badge is text and is used as it stands: "3" becomes "3 unread", and no number is parsed.
    if (unreadBadge) return *unreadBadge + " unread";
    return "No unread";
}

namespace {

// The countdown of a meeting, redrawn on every new time of the island clock.
struct TeamsMeetingCountdown {
    std::shared_ptr<IslandViewModel> model;
    Date start;
    ui::View body(const ui::Environment&) const {
        // The clock is read inside this body, not passed in as finished text, so each redraw works
        // out the countdown afresh from the fixed start.
        return MicroLabel { meetingCountdownText(start, model->clock.now.get()), 9, ui::Weight::medium, 1.0, glanceOrange };
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View TeamsWidget::body(const ui::Environment& env) const {
    // Without a model the tile is empty. A model that is present must have both its Teams and
    // calendar services, since they are used below without a check.
    if (!model) return ui::View();
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto& teams = *model->teamsLocal;
    const bool running = teams.isRunning.get();
    const auto presence = teams.presence.get();
    const auto badge = teams.unreadBadge.get();
    const auto event = model->calendarGlance->firstTimedEvent();
    // One colour serves both the dot and the label beside it, so the two cannot disagree.
    const ui::Color dot = presenceColor(presence, scheme);
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };

    ui::Views header {
        MicroLabel { "TEAMS", 9, ui::Weight::medium, 1.2, glanceSecondaryInk(scheme) },
        ui::Spacer(s(6)),
        ui::HStack(ui::VerticalAlignment::center, s(5), {
            ui::Circle().fill(dot).frame(ui::size(s(7), s(7))),
            MicroLabel { presenceLabel(presence, running), 9, ui::Weight::medium, 1.2, dot },
        }),
    };
    // The minimum width applies before the padding and the capsule is drawn after it, so a single
    // digit gets a pill of at least 24 by 16 unscaled points, and longer text widens it.
    if (badge)
        header.push_back(islandFont(ui::Text(ui::verbatim, *badge), { 9.5, ui::Weight::medium, ui::FontDesign::standard })
                             .foregroundStyle(ui::Color::white)
                             .frame(ui::minWidth(s(16)).minHeight(s(16)))
                             .padding(ui::Edge::horizontal, s(4))
                             .background(ui::Capsule(ui::CornerStyle::continuous).fill(glanceRed)));

    // The order of the cases matters: a Teams that is not running hides the event's title and
    // countdown, and an event in turn hides the unread and access status.
    ui::View main;
    if (!running) {
        const auto align = isWide ? ui::HorizontalAlignment::leading : ui::HorizontalAlignment::center;
        main = ui::VStack(align, s(9), {
                   ui::Text(ui::verbatim, "Not running").font(glanceFont(isWide ? 15 : 14, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)),
                   MicroLabel { "OPEN TEAMS →", 9, ui::Weight::medium, 0.7, glanceBlue },
               }).frame(ui::maxWidth(ui::infinity), isWide ? ui::Alignment::leading : ui::Alignment::center);
    } else if (event) {
        const ui::View title = ui::Text(ui::verbatim, event->title)
                                   .font(glanceFont(isWide ? 15 : 14, ui::Weight::semibold, pt))
                                   .tracking(s(-0.2))
                                   .foregroundStyle(glancePrimaryInk(scheme))
                                   .lineLimit(2);
        main = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            calendarEventEntity(title, event),
            ui::View(TeamsMeetingCountdown { model, event->start }).observe(model->clock).padding(ui::Edge::top, s(2)),
        });
    } else {
        const bool blocked = teams.accessibilityBlocked.get();
        main = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            ui::Text(ui::verbatim, statusTitle(blocked, badge)).font(glanceFont(14, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)),
            ui::View(MicroLabel { blocked ? "ACCESS NEEDED" : "ALL CAUGHT UP", 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) })
                .padding(ui::Edge::top, s(2)),
        });
    }

    // The two flexible spacers share the spare height, which centres the main block between the
    // header and the bottom edge or the button. The header is moved from here, so anything added
    // to it has to come earlier.
    ui::Views column { ui::HStack(ui::VerticalAlignment::center, std::move(header)), ui::Spacer(0), main, ui::Spacer(0) };
    // The test does not look at whether Teams runs, so the button can stand under "Not running".
    // The height is passed unscaled because the button scales it itself; scaling it here too would
    // apply the factor twice.
    if (event && event->joinURL) column.push_back(MeetingJoinButton { *event->joinURL, 34 });
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::horizontal, s(isWide ? 16 : 15))
        .padding(ui::Edge::vertical, s(14))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
}

}
