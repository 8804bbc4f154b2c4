/*
 * Draws the clock widget from the model's clock and the environment's locale, layout scale and
 * colour scheme. The static functions each turn an instant into a plain value, such as a day
 * fraction, a text or a list of runs, and body lays those values out. Progress and time left both
 * measure against endOfDay, so the bar fills up at the moment the countdown runs out. The wide and
 * the narrow layout share the bar and the time text, and differ in what stands around them.
 */
#include "Tarnwick/Glances/ClockGlanceWidget.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

Date ClockWidget::endOfDay(Date now, const Calendar& calendar) {
    const Date start = calendar.startOfDay(now);
    // Asking the calendar keeps a day of 23 or 25 hours right where the clocks change; the fixed
    // length serves only when the calendar has no answer.
    if (const auto next = calendar.addingDays(1, start)) return *next;
    return start.addingTimeInterval(86400);
}

// Divides by the day's real length: noon is 43200 / 86400 = 0.5 on a plain day, but 11 / 23, about
// 0.48, on a day that lost an hour in the morning.
double ClockWidget::dayProgress(Date now, const Calendar& calendar) {
    const Date start = calendar.startOfDay(now);
    const Date end = endOfDay(now, calendar);
    const double p = now.timeIntervalSince(start) / end.timeIntervalSince(start);
    // Written as a negation so that a not-a-number quotient also gives 0; with the cap below, the
    // result stays in 0...1.
    if (!(p > 0)) return 0;
    return std::min(p, 1.0);
}

// Cuts to whole minutes before splitting: at 14:07:30 on a 24-hour day 35550 s are left, which is
// 592 minutes and reads "9H 52M LEFT". The last minute of the day reads "0H 0M LEFT".
std::string ClockWidget::timeLeftText(Date now, const Calendar& calendar) {
    const double left = endOfDay(now, calendar).timeIntervalSince(now);
    const long long minutes = left > 0 ? static_cast<long long>(std::trunc(left / 60)) : 0;
    return std::to_string(minutes / 60) + "H " + std::to_string(minutes % 60) + "M LEFT";
}

std::string ClockWidget::dateText(Date now, const std::string& locale, const std::string& timeZone) {
    return text::uppercased(text::DateFormatter::withTemplate("EEEdMMM", locale, timeZone).string(now));
}

// The "j" in the template takes the locale's own hour cycle, so a 24-hour locale has no day-period
// field and gives a single run. "2:07 PM" with a plain space has that field at 5 to 7 and becomes
// "2:07 " and "PM"; a locale that writes the marker first gives the marker's run first.
std::vector<ClockWidget::TimeRun> ClockWidget::timeRuns(Date now, const std::string& locale, const std::string& timeZone) {
    const auto fielded = text::DateFormatter::withTemplate("jm", locale, timeZone).fieldedString(now);
    std::vector<TimeRun> runs;
    std::size_t at = 0;
    // Drops empty pieces and joins neighbours of one kind, so the runs alternate between digits
    // and marker.
    const auto push = [&runs](std::string piece, bool isDayPeriod) {
        if (piece.empty()) return;
        if (!runs.empty() && runs.back().isDayPeriod == isDayPeriod) runs.back().text += piece;
        else runs.push_back({ std::move(piece), isDayPeriod });
    };
    for (const auto& f : fielded.fields) {
        // A field that begins before `at` is skipped, so no text comes out twice and the
        // subtraction below cannot go under zero.
        if (f.field != text::DateFormatter::Field::dayPeriod || f.begin < at) continue;
        push(fielded.text.substr(at, f.begin - at), false);
        push(fielded.text.substr(f.begin, f.end - f.begin), true);
        at = f.end;
    }
    // substr throws for a start past the end, hence the min. When the marker closes the text this
    // tail is empty and push drops it.
    push(fielded.text.substr(std::min(at, fielded.text.size())), false);
    return runs;
}

std::string ClockWidget::timeZoneAbbreviation(Date now, const std::string& locale, const std::string& timeZone) {
    return text::DateFormatter::withPattern("zzz", locale, timeZone).string(now);
}

namespace {

// Sizes are unscaled and go through `pt` here: at size 40 the marker is 12 and the digits are
// tracked by -2.32.
ui::View clockTimeText(const std::vector<ClockWidget::TimeRun>& runs, double size, const IslandLayoutScale& pt, ui::ColorScheme scheme) {
    ui::Views pieces;
    std::size_t index = 0;
    for (const auto& run : runs) {
        ui::View piece = run.isDayPeriod ? ui::Text(ui::verbatim, run.text)
                                               .font(glanceFont(0.3 * size, ui::Weight::medium, pt))
                                               .foregroundStyle(glanceSecondaryInk(scheme))
                                         : ui::Text(ui::verbatim, run.text)
                                               .font(glanceFont(size, ui::Weight::semibold, pt))
                                               .tracking(glanceScaled(-0.058 * size, pt))
                                               .foregroundStyle(glancePrimaryInk(scheme));
        // The id is the run's position, so it stays the same while the digits change.
        pieces.push_back(piece.lineLimit(1).id(index++));
    }
    return ui::HStack(ui::VerticalAlignment::lastTextBaseline, 0, std::move(pieces)).lineLimit(1).minimumScaleFactor(0.6);
}

}

ui::View ClockWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    // The clock's own locale, when set, governs the time and the hour marks; date and zone keep
    // the environment's.
    const std::string clockLocale = model->clockLocale.get().empty() ? locale : model->clockLocale.get();
    // Read once, so that digits, date, bar and time left describe the same instant even around
    // midnight.
    const Date now = model->clock.now.get();
    const Calendar calendar = Calendar::current();
    const std::string zone = timeZoneAbbreviation(now, locale);
    const std::string date = dateText(now, locale);
    const double progress = dayProgress(now, calendar);
    const auto runs = timeRuns(now, clockLocale);

    // The fill is a share of a width known only at layout: at 14:07 progress is 847 / 1440, about
    // 0.588, or 117.6 of 200. The closure captures by value because it may run after body has
    // returned.
    const ui::View bar = ui::GeometryReader([progress, scheme](const ui::GeometryProxy& proxy) -> ui::View {
        return ui::ZStack(ui::Alignment::leading, {
            ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(scheme == ui::ColorScheme::dark ? 0.14 : 0.10)),
            ui::Capsule(ui::CornerStyle::continuous)
                .fill(ui::LinearGradient { ui::Gradient::colors({ glanceCyan, glanceBlue }), ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                .frame(ui::width(progress * proxy.size().width)),
        }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
    }).frame(ui::maxWidth(ui::infinity).height(glanceScaled(4, pt)));

    ui::View scale;
    if (isWide) {
        ui::Views marks;
        std::size_t i = 0;
        for (const auto& label : CompactIslandReadoutLayout::hourLabelSamples(clockLocale))
            marks.push_back(ui::View(MicroLabel { label, 8.5, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) })
                                .frame(ui::maxWidth(ui::infinity))
                                .id(i++));
        scale = ui::HStack(std::move(marks));
    } else {
        scale = ui::HStack({
            MicroLabel { zone, 9, ui::Weight::regular, 0.6, glanceBlue },
            ui::Spacer(glanceScaled(4, pt)),
            MicroLabel { timeLeftText(now, calendar), 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) },
        });
    }
    const ui::View day = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(7, pt), { bar, scale });

    ui::Views column;
    if (isWide) {
        column.push_back(ui::HStack(ui::VerticalAlignment::firstTextBaseline, {
            clockTimeText(runs, 44, pt, scheme),
            ui::Spacer(glanceScaled(8, pt)),
            ui::HStack(ui::VerticalAlignment::center, 0, {
                MicroLabel { date + " \u00b7 ", 10, ui::Weight::regular, 1.3, glanceSecondaryInk(scheme) },
                MicroLabel { zone, 10, ui::Weight::regular, 1.3, glanceBlue },
            }),
        }));
    } else {
        column.push_back(MicroLabel { date, 9.5, ui::Weight::regular, 1.4, glanceSecondaryInk(scheme) });
        // Shares the spare height with the spacer ahead of the day bar, which leaves the narrow
        // time midway between date and bar.
        column.push_back(ui::Spacer(0));
        column.push_back(clockTimeText(runs, 40, pt, scheme));
    }
    column.push_back(ui::Spacer(0));
    column.push_back(day);
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::horizontal, glanceScaled(isWide ? 16 : 15, pt))
        .padding(ui::Edge::vertical, glanceScaled(14, pt))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
        .observe(model->clock);
}

}
