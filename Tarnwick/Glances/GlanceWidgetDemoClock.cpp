/*
 * Draws the clock sample for one sample moment, written in the environment's locale and the
 * current calendar's time zone. Both widths share the time text and the progress rail. The wide
 * form puts time, date and zone on one line above a row of hour labels; the narrow form stacks
 * date and time above a zone line.
 */
#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/ClockGlanceWidget.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Island/CompactDisplayLayout.hpp"

namespace tarnwick {

namespace {

// The runs are drawn as separate texts because the day period has its own size, weight and ink: at
// size 44 it is 13.2 points, while the other runs are tightened by 0.058 * 44, about 2.55 points.
// Aligning on the last baseline puts the small text on the foot of the digits. If the line is too
// wide it may shrink to 0.6 of its size.
ui::View demoClockTime(const std::vector<ClockWidget::TimeRun>& runs, double size, const IslandLayoutScale& pt, ui::ColorScheme scheme) {
    ui::Views pieces;
    std::size_t index = 0;
    for (const auto& run : runs) {
        ui::View piece = run.isDayPeriod ? ui::Text(ui::verbatim, run.text)
                                               .font(glanceFont(0.3 * size, ui::Weight::medium, pt))
                                               .tracking(0)
                                               .foregroundStyle(glanceSecondaryInk(scheme))
                                         : ui::Text(ui::verbatim, run.text)
                                               .font(glanceFont(size, ui::Weight::semibold, pt))
                                               .tracking(glanceScaled(-0.058 * size, pt))
                                               .foregroundStyle(glancePrimaryInk(scheme));
        pieces.push_back(piece.lineLimit(1).id(index++));
    }
    return ui::HStack(ui::VerticalAlignment::lastTextBaseline, 0, std::move(pieces)).lineLimit(1).minimumScaleFactor(0.6);
}

}

ui::View DemoClock::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    const std::string zoneName = Calendar::current().timeZone();
    // Date, zone and time are formatted from this one value so that they agree; the zone
    // abbreviation can depend on the date too, where daylight saving applies.
    const Date sample = demoSampleDate();
    const std::string date = ClockWidget::dateText(sample, locale, zoneName);
    const std::string zone = ClockWidget::timeZoneAbbreviation(sample, locale, zoneName);
    const auto runs = ClockWidget::timeRuns(sample, locale, zoneName);

    ui::View scale;
    if (isWide) {
        // Unlimited width on each label divides the row evenly, so the labels spread over the
        // length of the rail.
        ui::Views marks;
        std::size_t i = 0;
        for (const auto& label : CompactIslandReadoutLayout::hourLabelSamples(locale))
            marks.push_back(DemoMicro { label, 8.5, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) }.frame(ui::maxWidth(ui::infinity)).id(i++));
        scale = ui::HStack(std::move(marks));
    } else {
        // The time left is fixed text and does not follow the sample moment, so a change of that
        // moment has to be carried over here by hand.
        scale = ui::HStack({
            DemoMicro { zone, 9, ui::Weight::regular, 0.6, glanceBlue },
            ui::Spacer(glanceScaled(4, pt)),
            DemoMicro { "14H 19M LEFT", 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) },
        });
    }
    const ui::View bottom = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(7, pt), {
        DemoProgressRail { dayShare, { glanceCyan, glanceBlue } },
        scale,
    });

    // The spacers take up the spare height. In the narrow form two of them hold the date at the
    // top, the time between and the rail at the bottom; the wide form needs one.
    ui::Views column;
    if (isWide) {
        column.push_back(ui::HStack(ui::VerticalAlignment::firstTextBaseline, {
            demoClockTime(runs, 44, pt, scheme),
            ui::Spacer(glanceScaled(8, pt)),
            ui::HStack(ui::VerticalAlignment::center, 0, {
                DemoMicro { date + " \u00b7 ", 10, ui::Weight::regular, 1.3, glanceSecondaryInk(scheme) },
                DemoMicro { zone, 10, ui::Weight::regular, 1.3, glanceBlue },
            }),
        }));
    } else {
        column.push_back(DemoMicro { date, 9.5, ui::Weight::regular, 1.4, glanceSecondaryInk(scheme) });
        column.push_back(ui::Spacer(0));
        column.push_back(demoClockTime(runs, 40, pt, scheme));
    }
    column.push_back(ui::Spacer(0));
    column.push_back(bottom);
    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(column))
        .padding(ui::Edge::horizontal, glanceScaled(isWide ? 16 : 15, pt))
        .padding(ui::Edge::vertical, glanceScaled(14, pt));
}

}
