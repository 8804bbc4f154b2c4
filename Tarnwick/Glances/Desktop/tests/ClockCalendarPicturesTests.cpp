// The clock calendar drawn through the Qt canvas at the clock panel's size, at layout factors 1 and 1.5, in
// the dark and the light appearance, written to the build folder and checked against reference pictures.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Glances/ClockCalendarView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;
using ui::testing::LaidOutView;

// `now` sets which day is today and `shown` sets the month on display, so the two can lie in
// different months. The width is unscaled.
struct Shot {
    const char* name;
    Date now;
    Date shown;
    std::set<Date> days;
    int firstWeekday { 1 };
    double width { 480 };
};

// Dereferences the calendar's answer unchecked, so the fields must name a real date. Without an
// hour it gives midnight, the start of the day in UTC.
Date at(const Calendar& c, int y, int m, int d, int h = 0) { return *c.date({ y, m, d, h, 0, 0 }); }

TEST(ClockCalendarPictures, MonthsInBothAppearancesAtBothFactors) {
    VirtualRunLoop loop;
    QtTextShaper::ensureApplication();
    QtTextShaper shaper;
    // A fixed zone and locale keep the pictures independent of the machine's settings.
    const Calendar utc = Calendar::gregorian("UTC", "en_US");
    // August 2026 starts on a Saturday: with Sunday first, 6 leading days and its own 31 make 37,
    // which takes six weeks. Some event days lie outside the month shown, so the dots of
    // neighbouring months' days are drawn too.
    const Shot shots[] = {
        { "five rows, today with events", at(utc, 2026, 2, 17, 14), at(utc, 2026, 2, 17),
          { at(utc, 2026, 2, 17), at(utc, 2026, 2, 3), at(utc, 2026, 3, 2) } },
        { "six rows, today without events", at(utc, 2026, 8, 12, 9), at(utc, 2026, 8, 12),
          { at(utc, 2026, 7, 28), at(utc, 2026, 8, 20), at(utc, 2026, 9, 4) } },
        { "browsing back: today among the trailing days", at(utc, 2026, 3, 3, 9), at(utc, 2026, 2, 3),
          { at(utc, 2026, 3, 3), at(utc, 2026, 3, 5) } },
        { "a week starting on Monday", at(utc, 2026, 3, 18, 9), at(utc, 2026, 3, 18), { at(utc, 2026, 3, 2) }, 2 },
        { "a narrow panel", at(utc, 2026, 3, 18, 9), at(utc, 2026, 3, 18), { at(utc, 2026, 3, 20) }, 1, 330 },
    };
    for (const ui::ColorScheme scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        // Each pairing of scheme and factor stacks the five shots in one picture, which makes four
        // files.
        for (const double f : { 1.0, 1.5 }) {
            std::vector<std::unique_ptr<LaidOutView>> cells;
            double width = 0, height = 0;
            for (const auto& s : shots) {
                // A copy, because the first weekday is changed per shot and `utc` serves them all.
                Calendar calendar = utc;
                calendar.setFirstWeekday(s.firstWeekday);
                // The panel grows with the factor that the environment also carries: the narrow
                // one is 495 by 321 at 1.5. Changing only one of the two would test a different
                // fit.
                const Size size { s.width * f, 214 * f };
                // The three texts are fixed and do not follow `s.now`; only the month part varies
                // between shots.
                ui::View v = ClockCalendarView { "09:41", "Wednesday", "18 March", s.now, ClockCalendarMonth(s.shown, calendar),
                                                 s.days, [] {}, [] {}, [] {} };
                const ui::Color background = scheme == ui::ColorScheme::dark ? ui::Color(0.06, 0.06, 0.07) : ui::Color(0.93, 0.93, 0.95);
                v = v.frame(ui::size(size.width, size.height)).background(background);
                cells.push_back(std::make_unique<LaidOutView>(
                    v, ui::ProposedSize { size.width, size.height },
                    ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 }).with<ui::ColorSchemeKey>(scheme), &shaper,
                    &loop.main()));
                width = std::max(width, size.width);
                // The canvas needs its full size before anything is drawn, so this pass only lays
                // out and adds up. At factor 1 it comes to 500 by 1130: five panels of 214, each
                // with a gap of 10, and the top margin.
                height += size.height + 10;
            }
            // Lets work queued by the layouts finish before the views are updated and drawn.
            loop.runUntilIdle();
            QPainterCanvas canvas({ width + 20, height + 10 }, 2, { 0.3, 0.3, 0.32, 1 });
            double y = 10;
            for (auto& c : cells) {
                c->root().update();
                // Save and restore undo each translation; otherwise the offsets would add up from
                // panel to panel.
                canvas.save();
                canvas.translate(10, y);
                c->draw(canvas);
                canvas.restore();
                y += c->size().height + 10;
            }
            const std::string file = std::string("clock-calendar-") + (scheme == ui::ColorScheme::dark ? "dark" : "light") +
                                     (f == 1 ? "-1x" : "-1.5x") + ".png";
            // An expectation rather than an assertion, so one differing picture does not keep the
            // others from being drawn.
            EXPECT_TRUE(test::matchesReference(canvas, file));
        }
    }
}

}
}
