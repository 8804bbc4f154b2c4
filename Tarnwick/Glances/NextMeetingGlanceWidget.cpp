/*
 * Shows one of three faces: a notice when calendar access is not authorized, the first timed event
 * with a countdown, or a message that nothing is scheduled. Body picks the face and fills a column
 * of views, and the shared padding and frame are applied once at the end. The clock is observed
 * around the countdown label alone, so the passing of time does not by itself concern the rest of
 * the widget.
 */
#include "Tarnwick/Glances/NextMeetingGlanceWidget.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/TeamsGlanceWidget.hpp"
#include "Tarnwick/Glances/TodayGlanceWidget.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

std::string NextMeetingWidget::startText(const CalendarGlanceService::GlanceEvent& event, const std::string& locale,
                                         const std::string& timeZone) {
    // Formats the time without a date, then uppercases it, which affects day period markers such
    // as "pm".
    return text::uppercased(text::DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle, locale, timeZone).string(event.start));
}

namespace {

// A view of its own, so that the clock is read in its body and not in the widget's. It keeps the
// start date by value and needs a non-null model.
struct NextMeetingCountdown {
    std::shared_ptr<IslandViewModel> model;
    Date start;
    ui::View body(const ui::Environment&) const {
        return MicroLabel { meetingCountdownText(start, model->clock.now.get()), 9, ui::Weight::medium, 1.2, glanceOrange };
    }
    TARNWICK_VIEW_MODIFIERS
};

ui::View nextMeetingRow(const CalendarGlanceService::GlanceEvent& event, bool isWide, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    // Captures pt by reference, which is fine only because the helper is used up before this
    // function returns; a closure stored in a view would need a copy.
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    return ui::HStack(ui::VerticalAlignment::top, s(9), {
        ui::RoundedRectangle(s(2), ui::CornerStyle::continuous)
            .fill(ui::Color(colorFromHex(event.colorHex)))
            .frame(ui::width(s(3)).maxHeight(s(isWide ? 34 : 30))),
        ui::VStack(ui::HorizontalAlignment::leading, s(3), {
            ui::Text(ui::verbatim, event.title)
                .font(glanceFont(isWide ? 15 : 14, ui::Weight::semibold, pt))
                .tracking(s(-0.2))
                .foregroundStyle(glancePrimaryInk(scheme))
                .lineLimit(2),
            MicroLabel { NextMeetingWidget::startText(event), 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) },
        }),
        ui::Spacer(0),
    });
}

}

ui::View NextMeetingWidget::body(const ui::Environment& env) const {
    if (!model) return ui::View();
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    const auto& calendar = *model->calendarGlance;
    const ui::View meetingLabel = MicroLabel { "MEETING", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) };
    ui::Views column;
    // Access is tested before events are looked up, so a lack of permission is not shown as an
    // empty calendar.
    if (calendar.accessState.get() != CalendarGlanceService::AccessState::authorized) {
        column = { meetingLabel, ui::Spacer(0),
                   ui::Text(ui::verbatim, "Needs Calendar").font(glanceFont(13, ui::Weight::medium, pt)).foregroundStyle(glancePrimaryInk(scheme)),
                   ui::Spacer(0) };
    } else if (const auto event = calendar.firstTimedEvent()) {
        // The spacers on both sides of the row share the free height, which keeps the row between
        // the label at the top and whatever ends the column.
        column = { ui::View(NextMeetingCountdown { model, event->start }).observe(model->clock), ui::Spacer(0),
                   calendarEventEntity(nextMeetingRow(*event, isWide, scheme, pt), event), ui::Spacer(0) };
        // Added after the last spacer, so the button sits at the bottom; an event without a join
        // link ends with the spacer.
        if (event->joinURL) column.push_back(MeetingJoinButton { *event->joinURL, 32 });
    } else {
        column = { meetingLabel, ui::Spacer(0),
                   ui::Text(ui::verbatim, "Clear").font(glanceFont(15, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)),
                   ui::View(MicroLabel { "NOTHING SCHEDULED", 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) }).padding(ui::Edge::top, s(3)),
                   ui::Spacer(0) };
    }
    // The padding is applied before the filling frame, so the insets lie inside the space the host
    // gives.
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::horizontal, s(isWide ? 13 : 12))
        .padding(ui::Edge::vertical, s(14))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
}

}
