/*
 * Draws the calendar sample: an agenda with one event card, a month grid, or both side by side.
 * The texts that depend on the date come from the shared sample moment, written in the
 * environment's locale and the current calendar's zone. The day number, the event title and the
 * counts are literals that have to agree with that moment and with each other. The small month
 * form returns early; the other two build the agenda, and the wide one adds the month.
 */
#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Glances/MonthGrid.hpp"

namespace tarnwick {

std::string DemoToday::timeRangeText(Date sample, const Calendar& calendar, const std::string& locale) {
    // The same calendar's zone forms the start and writes both texts, so the range reads 10:00 to
    // 10:30 in whichever zone is current.
    const Date start = demoTimeOnDay(sample, 10, 0, calendar);
    // 1800 seconds is the half hour of the meeting.
    const Date end = start.addingTimeInterval(1800);
    return text::uppercased(demoTimeText(start, locale, calendar.timeZone()) + "\u2013" + demoTimeText(end, locale, calendar.timeZone()));
}

ui::View DemoToday::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    const Calendar calendar = Calendar::current();
    const Date sample = demoSampleDate();
    const bool wide = isWide;

    // The lambda captures by reference, which holds because it is called within this body and not
    // stored in a view.
    const auto monthBlock = [&](double columnWidth, double gridHeight) {
        // `LLLL` is the stand-alone month name. Some languages, Russian among them, inflect the
        // month inside a full date, and that form would be wrong for a heading.
        const std::string month = text::uppercased(text::DateFormatter::withPattern("LLLL", locale, calendar.timeZone()).string(sample));
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
            DemoMicro { month, 9.5, ui::Weight::medium, 1.3, glanceRed },
            // The live month grid, handed the sample moment.
            MonthGrid { sample, calendar, columnWidth, gridHeight },
        });
    };

    // `monthOnly` counts in the small form alone; the wide form shows the month in either case.
    if (!wide && monthOnly)
        return monthBlock(17.5, 108)
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
            .padding(ui::Edge::horizontal, glanceScaled(12, pt))
            .padding(ui::Edge::vertical, glanceScaled(13, pt));

    // `EEEE` is the full weekday name, which for the sample day is Tuesday in English.
    const std::string weekday = text::uppercased(text::DateFormatter::withPattern("EEEE", locale, calendar.timeZone()).string(sample));
    ui::Views header { DemoMicro { weekday, wide ? 10.0 : 9.5, ui::Weight::medium, 1.3, glanceRed } };
    if (wide) {
        header.push_back(ui::Spacer(glanceScaled(6, pt)));
        // Three events less the one on the card leaves the two named in the last line of the
        // agenda.
        header.push_back(DemoMicro { "3 EVENTS", 9.5, ui::Weight::regular, 1.0, glanceTertiaryInk(scheme) });
    }
    const ui::View card = ui::HStack(ui::VerticalAlignment::center, glanceScaled(7, pt), {
                              ui::RoundedRectangle(glanceScaled(1.5, pt), ui::CornerStyle::continuous).fill(glanceBlue).frame(ui::width(glanceScaled(3, pt))),
                              ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(1, pt), {
                                  ui::Text("Design review")
                                      .font(glanceFont(wide ? 12.5 : 12, ui::Weight::semibold, pt))
                                      .foregroundStyle(glancePrimaryInk(scheme))
                                      .lineLimit(1),
                                  DemoMicro { timeRangeText(sample, calendar, locale), 9, ui::Weight::regular, 0.6, glanceSecondaryInk(scheme) },
                              }),
                              ui::Spacer(0),
                          })
                              .padding(ui::Edge::horizontal, glanceScaled(6, pt))
                              .padding(ui::Edge::vertical, glanceScaled(5, pt))
                              .background(ui::RoundedRectangle(glanceScaled(7, pt), ui::CornerStyle::continuous)
                                              .fill(glanceBlue.opacity(scheme == ui::ColorScheme::dark ? 0.2 : 0.14)));
    // The 22 is the sample's day of the month written out, so it has to change along with
    // `demoSampleDate`.
    const ui::View agenda = ui::VStack(ui::HorizontalAlignment::leading, 0, {
        ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), std::move(header)),
        DemoHero { "22", wide ? 36.0 : 32.0, glancePrimaryInk(scheme) },
        ui::Spacer(glanceScaled(8, pt)),
        card,
        DemoMicro { "+2 MORE TODAY", 9, ui::Weight::regular, 0.6, glanceTertiaryInk(scheme) }.padding(ui::Edge::top, glanceScaled(4, pt)),
    });
    ui::View content = agenda.frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    // The month keeps its natural width and the agenda, with no upper limit, takes the rest. The
    // right side is built from the old `content` before the assignment replaces it.
    if (wide) content = ui::HStack(ui::VerticalAlignment::top, glanceScaled(14, pt), { content, monthBlock(18, 106).fixedSize(true, false) });
    return content.padding(ui::Edge::horizontal, glanceScaled(13, pt)).padding(ui::Edge::vertical, glanceScaled(14, pt));
}

}
