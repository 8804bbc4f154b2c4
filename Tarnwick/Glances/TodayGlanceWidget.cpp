/*
 * Draws the calendar widget: a prompt until calendar access is granted, then the date with an
 * event, a month grid, or both side by side when the widget is wide. TodayWidget::body chooses the
 * layout and reads the model's calendar service, while the small views for weekday, day number and
 * month take the date from the island clock themselves. The text helpers are static and work only
 * on their arguments, and no state is kept here.
 */
#include "Tarnwick/Glances/TodayGlanceWidget.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/CalendarCompactFace.hpp"
#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/MonthGrid.hpp"
#include "Tarnwick/Intents/IslandCalendarEventEntity.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"

namespace tarnwick {

// Hands the view back unchanged when there is no event or when no entity can be made from it, so
// callers can wrap a row or label without checking first.
ui::View calendarEventEntity(ui::View view, const std::optional<CalendarGlanceService::GlanceEvent>& event) {
    if (!event) return view;
    const auto entity = IslandCalendarEventEntity::make(*event);
    return entity ? islandSiriEntity(std::move(view), entity->id) : view;
}

std::string TodayWidget::timeRangeText(const CalendarGlanceService::GlanceEvent& event, const std::string& locale,
                                       const std::string& timeZone) {
    // Answered before any formatting, as the clock times of an all-day event would tell the user
    // nothing.
    if (event.isAllDay) return "ALL-DAY";
    const auto time = text::DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle, locale, timeZone);
    // Only times are printed, joined by an en dash, so an event that ends on the next day shows
    // its end time without a date.
    return text::uppercased(time.string(event.start) + "\u2013" + time.string(event.end));
}

// `field` is a date template, not a fixed pattern: callers here pass "EEEE" for the weekday and
// "MMMM" for the month, and the locale settles the final form.
std::string TodayWidget::upperDateText(Date now, const char* field, const std::string& locale, const std::string& timeZone) {
    return text::uppercased(text::DateFormatter::withTemplate(field, locale, timeZone).string(now));
}

std::string TodayWidget::moreText(std::int64_t todaysEventCount) {
    // One event already has its own row and is taken off: a count of 4 gives "+3 MORE TODAY".
    // Counts of 1 and 0 both give an empty text, which the column takes as no line at all.
    const std::int64_t more = std::max<std::int64_t>(todaysEventCount - 1, 0);
    return more > 0 ? "+" + std::to_string(more) + " MORE TODAY" : std::string();
}

namespace {

// The pieces that follow the island clock: each reads the clock's time when it is built.
struct TodayWeekdayLabel {
    std::shared_ptr<IslandViewModel> model;
    double size { 10 };
    ui::View body(const ui::Environment&) const {
        return MicroLabel { TodayWidget::upperDateText(model->clock.now.get(), "EEEE"), size, ui::Weight::medium, 1.3, glanceRed };
    }
    TARNWICK_VIEW_MODIFIERS
};

struct TodayDayNumber {
    std::shared_ptr<IslandViewModel> model;
    double size { 36 };
    ui::View body(const ui::Environment& env) const {
        // Taken from the calendar's components and not from a formatter, so it is the plain
        // number: "7", not "07".
        const int day = Calendar::current().components(model->clock.now.get()).day;
        return HeroNumeral { std::to_string(day), size, glancePrimaryInk(env.get<ui::ColorSchemeKey>()) };
    }
    TARNWICK_VIEW_MODIFIERS
};

struct TodayMonthBlock {
    std::shared_ptr<IslandViewModel> model;
    double columnWidth { 18 };
    double height { 106 };
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        // One reading serves both parts, so the month's name and its grid cannot disagree around
        // midnight at the end of a month. The grid gets the start of the day, a value that stays
        // the same while the clock moves on within that day.
        const Date now = model->clock.now.get();
        const Calendar calendar = Calendar::current();
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
            MicroLabel { TodayWidget::upperDateText(now, "MMMM"), 9.5, ui::Weight::medium, 1.3, glanceRed },
            MonthGrid { calendar.startOfDay(now), calendar, columnWidth, height },
        });
    }
    TARNWICK_VIEW_MODIFIERS
};

ui::View todayEventRow(const CalendarGlanceService::GlanceEvent& event, int span, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const ui::Color colour = ui::Color(colorFromHex(event.colorHex));
    const bool dark = scheme == ui::ColorScheme::dark;
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    const ui::View column = ui::VStack(ui::HorizontalAlignment::leading, s(1), {
        ui::Text(ui::verbatim, event.title).font(glanceFont(span >= 2 ? 12.5 : 12, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)).lineLimit(1),
        MicroLabel { TodayWidget::timeRangeText(event), 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) },
    });
    // The bar is as high as the row: it lies over the room left for it beside the texts.
    const ui::View bar = ui::RoundedRectangle(s(1.5), ui::CornerStyle::continuous).fill(colour).frame(ui::width(s(3)).maxHeight(ui::infinity));
    // The leading padding leaves 3 for the bar and 7 as its gap to the texts. The bar is overlaid
    // before the outer paddings are added, so it spans the texts and not the whole tinted box,
    // which the background fills last.
    return ui::HStack(ui::VerticalAlignment::center, 0, { column, ui::Spacer(0) })
        .padding(ui::Edge::leading, s(3 + 7))
        .overlay(bar, ui::Alignment::leading)
        .padding(ui::Edge::horizontal, s(6))
        .padding(ui::Edge::vertical, s(5))
        .background(ui::RoundedRectangle(s(7), ui::CornerStyle::continuous).fill(colour.opacity(dark ? 0.2 : 0.14)));
}

// Shared by the compact and the wide layout; `span` changes only the text sizes and whether the
// header also carries the event count.
ui::View todayEventsColumn(const std::shared_ptr<IslandViewModel>& model, int span, ui::ColorScheme scheme, const IslandLayoutScale& pt) {
    const auto& calendar = *model->calendarGlance;
    const bool wide = span >= 2;
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    ui::Views header { ui::View(TodayWeekdayLabel { model, wide ? 10.0 : 9.5 }).observe(model->clock) };
    if (wide) {
        header.push_back(ui::Spacer(s(6)));
        header.push_back(MicroLabel { std::to_string(calendar.todaysEventCount.get()) + " EVENTS", 9.5, ui::Weight::regular, 1.0, glanceTertiaryInk(scheme) });
    }
    ui::Views column {
        ui::HStack(ui::VerticalAlignment::center, s(8), std::move(header)),
        ui::View(TodayDayNumber { model, wide ? 36.0 : 32.0 }).observe(model->clock),
    };
    // Today's events come first; tomorrow's first event is looked at only when this list is empty,
    // and the closing line appears when there is neither.
    const auto events = calendar.todaysEvents.get();
    if (!events.empty()) {
        column.push_back(ui::Spacer(s(8)));
        column.push_back(calendarEventEntity(todayEventRow(events.front(), span, scheme, pt), events.front()));
        // The number of further events comes from the service's count, not from the size of the
        // list above.
        if (const auto more = TodayWidget::moreText(calendar.todaysEventCount.get()); !more.empty())
            column.push_back(ui::View(MicroLabel { more, 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) }).padding(ui::Edge::top, s(4)));
    } else if (const auto tomorrow = calendar.tomorrowFirstEvent.get()) {
        const ui::View label = MicroLabel { "TOMORROW \u2014 " + text::uppercased(tomorrow->title), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) };
        column.push_back(calendarEventEntity(label, tomorrow).padding(ui::Edge::top, s(12)));
    } else {
        column.push_back(ui::View(MicroLabel { "NO MORE EVENTS TODAY", 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) }).padding(ui::Edge::top, s(12)));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column));
}

}

ui::View TodayWidget::body(const ui::Environment& env) const {
    if (!model) return ui::View();
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto s = [&pt](double v) { return glanceScaled(v, pt); };
    auto& calendar = *model->calendarGlance;
    // Checked before the layouts, so the month face also waits for access, although it is given
    // nothing but a date and a calendar.
    if (calendar.accessState.get() != CalendarGlanceService::AccessState::authorized) {
        const bool denied = calendar.accessState.get() == CalendarGlanceService::AccessState::denied;
        CalendarGlanceService* service = &calendar;
        // The service belongs to the view model that holds this widget.
        return glanceAccessPrompt("calendar", "Today", "Calendar access needed", denied, [service, denied] {
            // After a refusal macOS does not show its request again, so the button leads to the
            // privacy settings; in the other unauthorized states it asks for access.
            if (denied) service->openPrivacySettings();
            else service->requestAccess();
        }, env);
    }
    // The choice of compact face counts only below a span of 2, since the wide layout has room for
    // the events and the month together.
    if (span < 2 && model->calendarCompactFace.get() == CalendarCompactFace::month)
        return ui::View(TodayMonthBlock { model, 17.5, 108 })
            .observe(model->clock)
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
            .padding(ui::Edge::horizontal, s(12))
            .padding(ui::Edge::vertical, s(13));
    if (span < 2)
        return todayEventsColumn(model, span, scheme, pt)
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
            .padding(ui::Edge::horizontal, s(13))
            .padding(ui::Edge::vertical, s(14));
    // The month block is fixed at its ideal width, so the events column takes what is left and a
    // long title is cut there instead of squeezing the grid.
    return ui::HStack(ui::VerticalAlignment::top, s(14), {
               todayEventsColumn(model, span, scheme, pt).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
               ui::View(TodayMonthBlock { model, 18, 106 }).observe(model->clock).fixedSize(true, false),
           })
        .padding(ui::Edge::horizontal, s(13))
        .padding(ui::Edge::vertical, s(14));
}

}
