/*
 * Builds the calendar detail and the month grid inside it. The detail takes one of two routes,
 * chosen by whether `next` holds an event: a card for that event with the later rows and
 * tomorrow's line, or the large date beside the grid with a strip below. Both routes push views
 * into one list that is stacked at the end, so push order is screen order. The grid runs from
 * `cells`, which flattens the month's weeks, through `look`, which picks a style for each day, to
 * a seven-column layout.
 */
#include "Tarnwick/EdgeDock/EdgeDockCalendarDetail.hpp"

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"

namespace tarnwick {

// Flattens the weeks into one list, row after row. Blanks at the front stay, because they push the
// first day under its weekday; blanks at the back are dropped so that the list ends on a real day.
// The trimming loop checks for an empty list first, since `back()` needs an element.
EdgeDockMonthGrid::Cells EdgeDockMonthGrid::cells(Date today, const Calendar& calendar) {
    Cells c;
    c.headers = monthGridWeekdaySymbols(calendar);
    c.today = calendar.components(today).day;
    for (const auto& week : monthGridWeeks(today, calendar))
        for (const auto& day : week) c.days.push_back(day);
    while (!c.days.empty() && !c.days.back()) c.days.pop_back();
    return c;
}

// The tests run in order and the first match wins, so a weekend day that has gone by counts as
// past. With today Wednesday the 15th, 15 is today, 11 (a Saturday) is past, 18 is weekend and 20
// is weekday. `day` is read as a day of today's month.
EdgeDockMonthGrid::DayLook EdgeDockMonthGrid::look(int day, Date today, const Calendar& calendar) {
    auto parts = calendar.components(today);
    if (day == parts.day) return DayLook::today;
    if (day < parts.day) return DayLook::past;
    // Only the day is replaced, so year and month stay today's. If the calendar can make no date
    // from the parts, the day falls through to the weekday look.
    parts.day = day;
    if (const auto date = calendar.date(parts)) {
        const int weekday = calendar.weekday(*date);
        if (weekday == 1 || weekday == 7) return DayLook::weekend;
    }
    return DayLook::weekday;
}

ui::View EdgeDockMonthGrid::body(const ui::Environment& env) const {
    const auto c = cells(today, calendar);
    std::vector<ui::View> views;
    for (const auto& h : c.headers)
        views.push_back(ui::Text(h).font(ui::Font::system(9.5, ui::Weight::semibold)).foregroundStyle(edgeDockDetailQuiet(env, 2)).frame(ui::height(14)));
    for (const auto& day : c.days) {
        if (!day) {
            // A blank still has to fill its grid cell, or the days after it would slide left under
            // the wrong weekday. It is as tall as a day cell.
            views.push_back(ui::Color().frame(ui::height(18)));
            continue;
        }
        const std::string number = std::to_string(*day);
        switch (look(*day, today, calendar)) {
        case DayLook::today:
            // The frame comes before the background, so the capsule fills the whole 20 by 18 box
            // and keeps its size for one digit or two.
            views.push_back(ui::Text(number).font(ui::Font::system(11, ui::Weight::bold).monospacedDigit())
                                .foregroundStyle(ui::ShapeStyle(platform::Color::white(1)))
                                .frame(ui::size(20, 18))
                                .background(ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(ink))));
            break;
        case DayLook::past:
            views.push_back(ui::Text(number).font(ui::Font::system(11, ui::Weight::medium).monospacedDigit())
                                .foregroundStyle(edgeDockDetailQuiet(env, 3)).frame(ui::height(18)));
            break;
        case DayLook::weekend:
            views.push_back(ui::Text(number).font(ui::Font::system(11, ui::Weight::medium).monospacedDigit())
                                .foregroundStyle(edgeDockDetailQuiet(env, 1)).frame(ui::height(18)));
            break;
        case DayLook::weekday:
            views.push_back(ui::Text(number).font(ui::Font::system(11, ui::Weight::medium).monospacedDigit())
                                .foregroundStyle(ui::ShapeStyle(ui::primary)).frame(ui::height(18)));
            break;
        }
    }
    // The heads and days share one flow of cells: seven columns make the seven heads the first
    // row, and the days wrap below them.
    const std::vector<ui::GridItem> columns(7, ui::GridItem::flexible(10).withSpacing(0));
    // Assistive technology gets a single element that speaks today's full date instead of a long
    // run of bare numbers.
    return ui::LazyVGrid(columns, ui::HorizontalAlignment::center, 2, views)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(formatDate(today, DateStyle::fullStyle, DateStyle::none, calendar.locale(), calendar.timeZone()));
}

ui::View EdgeDockCalendarDetail::body(const ui::Environment& env) const {
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const platform::Color tint = edgeDockWidgetTint(EdgeDockWidget::nextEvent, scheme);
    const auto quiet = [&](int tier) { return edgeDockDetailQuiet(env, tier); };
    std::vector<ui::View> parts;
    if (next) {
        const auto& e = *next;
        std::vector<ui::View> texts;
        if (e.status)
            texts.push_back(ui::Text(*e.status).font(ui::Font::system(10, ui::Weight::bold)).tracking(0.6).textCase(ui::TextCase::uppercase)
                                .foregroundStyle(ui::ShapeStyle(e.color)));
        texts.push_back(ui::Text(e.title).font(ui::Font::system(16, ui::Weight::semibold)).lineLimit(2));
        texts.push_back(ui::Text(e.time).font(ui::Font::system(11.5)).foregroundStyle(quiet(1)).lineLimit(1));
        // The unlimited width makes the text column take the spare room, which pushes a join
        // button to the trailing edge.
        std::vector<ui::View> row { ui::VStack(ui::HorizontalAlignment::leading, 4, texts).frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) };
        if (e.canJoin) {
            const platform::Color green = scheme == ui::ColorScheme::dark ? EdgeDockColor::green().resolved(true) : platform::Color::rgb(0.1, 0.5, 0.2);
            row.push_back(EdgeDockSquareButton { "video.fill", "Join " + e.title, std::string("Join"), green, std::nullopt, 56.0, 50, true, join });
        }
        ui::View card = ui::HStack(ui::VerticalAlignment::center, 10, row)
                            .padding(12)
                            .padding(ui::Edge::bottom, e.progress ? 4 : 0)
                            .background(ui::Color(e.color.multipliedAlpha(0.1)));
        if (e.progress) card = card.overlay(EdgeDockFootMeter { *e.progress, e.color }, ui::Alignment::bottom);
        // Clipping comes after the meter is overlaid, so the rounded corners cut the meter's ends
        // as well. The card keeps its children as separate accessibility elements so that the join
        // button can still be reached.
        parts.push_back(card.clipShape(ui::RoundedRectangle(14, ui::CornerStyle::continuous))
                            .accessibilityElement(ui::AccessibilityChildBehavior::contain));
        // Later events appear only under a featured one; without `next` this list is not looked
        // at.
        if (!later.empty()) {
            std::vector<ui::View> rows;
            for (const auto& l : later) {
                std::vector<ui::View> row {
                    ui::RoundedRectangle(1.5, ui::CornerStyle::continuous).fill(ui::ShapeStyle(l.color)).frame(ui::size(3, 26)),
                    ui::VStack(ui::HorizontalAlignment::leading, 1,
                               { ui::Text(l.title).font(ui::Font::system(12.5, ui::Weight::semibold)).lineLimit(1),
                                 ui::Text(l.time).font(ui::Font::system(11)).foregroundStyle(quiet(1)).lineLimit(1) }),
                    ui::Spacer(0),
                };
                if (l.status) row.push_back(ui::Text(*l.status).font(ui::Font::system(11)).foregroundStyle(quiet(1)));
                // Each row is read out as one element and is identified by its event's id rather
                // than by its position.
                rows.push_back(ui::HStack(ui::VerticalAlignment::center, 10, row).frame(ui::height(38))
                                   .accessibilityElement(ui::AccessibilityChildBehavior::combine).id(l.id));
            }
            parts.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0, rows));
        }
        if (tomorrow) parts.push_back(ui::Text(*tomorrow).font(ui::Font::system(11)).foregroundStyle(quiet(2)).lineLimit(1));
    } else {
        const int day = calendar.components(today).day;
        // The month name follows the calendar's locale and time zone, so that near midnight it is
        // worked out in the same zone as the calendar's own dates.
        const std::string month = text::DateFormatter::withTemplate("MMMM", calendar.locale(), calendar.timeZone()).string(today);
        // The number may shrink to 0.6 of its 64 points, about 38, to keep two digits on one line
        // within the 78 wide column.
        ui::View date = ui::VStack(ui::HorizontalAlignment::leading, 2,
                                   { ui::Text(std::to_string(day)).font(ui::Font::system(64, ui::Weight::light, ui::FontDesign::rounded).monospacedDigit())
                                         .tracking(-2).lineLimit(1).minimumScaleFactor(0.6),
                                     ui::Text(month).font(ui::Font::system(12, ui::Weight::medium)).foregroundStyle(quiet(1)).lineLimit(1) })
                            .frame(ui::width(78), ui::Alignment::leading);
        parts.push_back(ui::HStack(ui::VerticalAlignment::top, 14, { date, EdgeDockMonthGrid { today, calendar, tint } }));
        ui::View badge = ui::View(ui::Image::system("checkmark")).font(ui::Font::system(10.5, ui::Weight::bold))
                             .foregroundStyle(ui::ShapeStyle(tint))
                             .frame(ui::size(24, 24))
                             .background(ui::Circle().fill(ui::ShapeStyle(tint.multipliedAlpha(0.16))));
        // The headline tells a day whose events are over from a day that had none. Below it, a
        // missing `tomorrow` is worded as a clear day, whereas the route with a featured event
        // simply leaves that line out.
        ui::View headline = hadEventsToday ? ui::Text("Nothing else today") : ui::Text("Nothing today");
        parts.push_back(ui::HStack(ui::VerticalAlignment::center, 10,
                                   { badge,
                                     ui::VStack(ui::HorizontalAlignment::leading, 2,
                                                { headline.font(ui::Font::system(12.5, ui::Weight::semibold)),
                                                  ui::Text(tomorrow.value_or("Tomorrow is clear too")).font(ui::Font::system(11))
                                                      .foregroundStyle(quiet(1)).lineLimit(1) }),
                                     ui::Spacer(0) })
                            .padding(ui::Edge::horizontal, 12)
                            .frame(ui::height(48))
                            .background(ui::RoundedRectangle(12, ui::CornerStyle::continuous).fill(ui::ShapeStyle(ui::primary.opacity(0.06)))));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 12, parts);
}

}
