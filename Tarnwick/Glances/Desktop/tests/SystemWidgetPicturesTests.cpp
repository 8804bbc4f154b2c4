// Every system and time widget at each of its spans, on its tile surface, in both schemes and at layout
// factors 1 and 1.25, against scripted state: a running and a paused countdown, a battery charging and low,
// a weather reading with and without days, a day with a meeting and one without, Teams not running and busy,
// no calendar access, drawn through the Qt canvas and checked against references.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarCompactFace.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Weather = WeatherGlanceService;

// A fixed zone and locale keep midnight, weekdays and clock times the same on whatever machine
// draws the pictures.
const Calendar pictureCalendar = Calendar::gregorian("UTC", "en_US");
// The date is a Tuesday at 21:07 UTC, and the forecast labels and meeting times below are chosen
// to fit it. Moving it means changing those too. The result is dereferenced unchecked, so the
// components must name a real date.
Date pictureNow() { return *pictureCalendar.date({ 2026, 12, 15, 21, 7, 0 }); }

// The current values are the same in both forms. Without days, the forecast list is left as a new
// reading has it, which gives the widget its other state to draw.
Weather::Reading pictureReading(bool withDays) {
    Weather::Reading r;
    r.temperatureC = 7.4;
    r.weatherCode = 3;
    r.city = std::string("Lisbon");
    r.highC = 11;
    r.lowC = 4;
    if (withDays) {
        // Days are stepped from midnight in blocks of 86400 seconds, which holds because UTC has
        // no clock changes. The first entry is the picture's own day, so its 4 and 11 repeat the
        // reading's low and high.
        const Date day = pictureCalendar.startOfDay(pictureNow());
        const char* labels[] = { "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };
        const double lows[] = { 4, -2, 1, 6, 9, 3 };
        const double highs[] = { 11, 6, 9, 17, 23, 12 };
        std::vector<Weather::DayForecast> days;
        // The bound of 6 matches the three arrays, which must grow with it. The codes alternate, 2
        // on even indices and 61 on odd ones, so neighbouring days differ.
        for (int i = 0; i < 6; ++i)
            days.push_back({ day.addingTimeInterval(86400.0 * i), labels[i], lows[i], highs[i], i % 2 ? 61 : 2, {} });
        r.days = days;
    }
    return r;
}

// One model per state, its clock stopped at the picture's moment.
std::shared_ptr<IslandViewModel> pictureModel() {
    // Each call makes a new model, so what one state sets on its model isn't set on the others.
    auto model = std::make_shared<IslandViewModel>();
    model->clock.now = pictureNow();
    model->clockLocale = "en_US";
    return model;
}

TEST(SystemWidgetPictures, EveryWidgetAtEachSpanInBothSchemes) {
    // The loop is declared first because the machine is built on it; locals are destroyed in
    // reverse, so the loop outlives the machine and the models.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    auto idle = pictureModel();
    idle->volume = 0.62f;
    idle->outputDeviceName = "Built-in Speakers";
    BatterySnapshot charging;
    charging.percentage = 64;
    charging.isCharging = true;
    charging.isPluggedIn = true;
    charging.isPresent = true;
    idle->battery = charging;
    idle->weather->reading = pictureReading(true);
    idle->weather->unit = Weather::Unit::celsius;

    auto& stats = *idle->systemStats;
    stats.cpuUsage = 0.42;
    stats.gpuUsage = 0.81;
    // The ull suffix matters: 12 << 30 doesn't fit in a 32-bit int. The result is 12 of 16 GiB, or
    // 75 percent.
    stats.memoryUsed = 12ull << 30;
    stats.memoryTotal = 16ull << 30;
    std::vector<double> cpu, gpu, ram;
    // Three different curves: the first climbs from 0.2 to 0.38 and restarts every seven samples,
    // the second rises steadily from 0.5 to 0.88, and the third is flat. The current usage is set
    // separately above and isn't taken from the last sample.
    for (int i = 0; i < 20; ++i) {
        cpu.push_back(0.2 + 0.03 * (i % 7));
        gpu.push_back(0.5 + 0.02 * i);
        ram.push_back(0.74);
    }
    stats.cpuHistory = cpu;
    stats.gpuHistory = gpu;
    stats.memoryHistory = ram;
    DisplayBrightnessState screens;
    screens.displays = { { 1, "Built-in Display", true, BrightnessDisplay::Control::hardware },
                         { 2, "Studio", false, BrightnessDisplay::Control::software } };
    // Levels are matched to displays by id, so 1 and 2 must be the ids listed just above.
    screens.levels = { { 1, 0.7f }, { 2, 0.4f } };
    idle->brightnessState = screens;

    auto busy = pictureModel();
    // Muted with a volume that isn't zero, so the two can be told apart in the picture.
    busy->isMuted = true;
    busy->volume = 0.3f;
    BatterySnapshot low;
    low.percentage = 12;
    low.timeRemaining = 65;
    low.isPresent = true;
    busy->battery = low;
    busy->isLowPowerModeEnabled = true;
    // The date lies 500 seconds (8 min 20 s) past the stopped clock, a third of the 1500 given
    // last.
    busy->activities = { IslandActivity::makeTimer({ pictureNow().addingTimeInterval(500), false, 0, 1500 }) };
    busy->weather->reading = pictureReading(false);
    busy->weather->unit = Weather::Unit::celsius;

    auto paused = pictureModel();
    // The same date and 1500 as the running timer; the paused flag and the 1125, three quarters of
    // 1500, are what differ.
    paused->activities = { IslandActivity::makeTimer({ pictureNow().addingTimeInterval(500), true, 1125, 1500 }) };
    // No reading is set on this model, and its calendar access is left untouched, which the last
    // row of widgets relies on.
    paused->weather->authorization = platform::LocationAuthorization::denied;

    // A day with a meeting that has a link, three more events and Teams not running; a day without events,
    // Teams busy with unread messages; no calendar access.
    using GlanceEvent = CalendarGlanceService::GlanceEvent;
    const Date day = pictureCalendar.startOfDay(pictureNow());
    GlanceEvent standup;
    standup.id = "standup";
    standup.title = "Design review";
    // 21.5 hours after midnight is 21:30, so the meeting is still 23 minutes ahead of the stopped
    // clock.
    standup.start = day.addingTimeInterval(21.5 * 3600);
    standup.end = day.addingTimeInterval(22 * 3600);
    standup.colorHex = "#FF9F0A";
    standup.joinURL = Url::parse("msteams:/l/meetup-join/picture");
    GlanceEvent tomorrow;
    tomorrow.id = "tomorrow";
    tomorrow.title = "Standup";
    // Counted from the same midnight, 33 hours is 09:00 the next day and 33.25 is 09:15.
    tomorrow.start = day.addingTimeInterval(33 * 3600);
    tomorrow.end = day.addingTimeInterval(33.25 * 3600);
    auto meetings = pictureModel();
    meetings->calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
    meetings->calendarGlance->todaysEvents = std::vector<GlanceEvent> { standup };
    // The list holds one event; the other three exist just in this count.
    meetings->calendarGlance->todaysEventCount = 4;
    auto quiet = pictureModel();
    quiet->calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
    // Today's events stay unset here, so tomorrow's first event is the one this model has to
    // offer.
    quiet->calendarGlance->tomorrowFirstEvent = tomorrow;
    quiet->calendarCompactFace = CalendarCompactFace::month;
    quiet->teamsLocal->isRunning = true;
    quiet->teamsLocal->presence = TeamsLocalService::Presence::busy;
    quiet->teamsLocal->unreadBadge = std::string("12");

    // The pairs are a widget and its span. Models are shared between rows and across all four
    // sheets, so a change made to one while drawing would carry into later pictures.
    struct Row {
        std::shared_ptr<IslandViewModel> model;
        std::vector<std::pair<GlanceModule, int>> widgets;
    };
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        for (const double f : { 1.0, 1.25 }) {
            // The model picks the state: the idle one has no activity, so its timer widgets draw
            // without a countdown, while the busy and paused ones have one.
            const std::vector<Row> rows {
                { idle, { { GlanceModule::clock, 1 }, { GlanceModule::clock, 2 }, { GlanceModule::volume, 1 }, { GlanceModule::volume, 2 } } },
                { busy, { { GlanceModule::timer, 1 }, { GlanceModule::timer, 2 }, { GlanceModule::volume, 1 }, { GlanceModule::volume, 2 } } },
                { idle, { { GlanceModule::timer, 1 }, { GlanceModule::timer, 3 }, { GlanceModule::battery, 1 }, { GlanceModule::battery, 2 } } },
                { paused, { { GlanceModule::timer, 1 }, { GlanceModule::timer, 2 }, { GlanceModule::weather, 1 } } },
                { busy, { { GlanceModule::battery, 1 }, { GlanceModule::battery, 2 }, { GlanceModule::weather, 1 }, { GlanceModule::weather, 2 } } },
                { idle, { { GlanceModule::weather, 1 }, { GlanceModule::weather, 3 }, { GlanceModule::vitals, 1 }, { GlanceModule::tvRemote, 1 } } },
                { idle, { { GlanceModule::vitals, 1 }, { GlanceModule::vitals, 2 }, { GlanceModule::brightness, 1 }, { GlanceModule::brightness, 2 } } },
                { busy, { { GlanceModule::brightness, 1 }, { GlanceModule::brightness, 2 }, { GlanceModule::shortcuts, 1 }, { GlanceModule::today, 2 } } },
                { meetings, { { GlanceModule::today, 1 }, { GlanceModule::today, 2 }, { GlanceModule::teams, 1 }, { GlanceModule::teams, 2 } } },
                { meetings, { { GlanceModule::nextMeeting, 1 }, { GlanceModule::nextMeeting, 2 }, { GlanceModule::today, 3 } } },
                { quiet, { { GlanceModule::today, 1 }, { GlanceModule::today, 2 }, { GlanceModule::teams, 1 }, { GlanceModule::teams, 2 } } },
                { quiet, { { GlanceModule::nextMeeting, 1 }, { GlanceModule::nextMeeting, 2 } } },
                { paused, { { GlanceModule::nextMeeting, 1 }, { GlanceModule::nextMeeting, 2 }, { GlanceModule::today, 1 } } },
            };
            // A new sheet for each scheme and factor, on a backdrop that matches the scheme.
            test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.05, 0.05, 0.06, 1 }
                                                                           : platform::Color { 0.9, 0.9, 0.92, 1 });
            const ui::Environment env = ui::Environment {}
                                            .with<IslandLayoutScaleKey>({ f, 2 })
                                            .with<ui::ColorSchemeKey>(scheme)
                                            .with<GlassEffectEnabledEnvironmentKey>(false)
                                            .with<ui::LocaleKey>("en_US");
            for (std::size_t r = 0; r < rows.size(); ++r)
                for (const auto& [module, span] : rows[r].widgets) {
                    // One span is 140 wide and each further one adds 140 plus a gap of 12: 292 for
                    // two, 444 for three. Any span other than 1 or 2 gets the width of three.
                    const double width = span == 1 ? 140 : span == 2 ? 292 : 444;
                    // The frame is multiplied by f here while env carries the same f to the views,
                    // so the two must agree. At 1.25 a two-span tile is 365 by 175.
                    const ui::View tile = GlanceSurface { ui::View(GlanceWidgetView { module, span, rows[r].model })
                                                              .frame(ui::size(width * f, 140 * f)),
                                                          14, false, 0.82, false };
                    sheet.cell(tile, env, int(r));
                }
            // Any factor other than 1 is named 1.25x, so a third factor needs a name of its own or
            // it would reuse that file name.
            const std::string file = std::string("system-widgets-") + (scheme == ui::ColorScheme::dark ? "dark" : "light") +
                                     (f == 1 ? "-1x" : "-1.25x") + ".png";
            // EXPECT rather than ASSERT, so a sheet that fails doesn't keep the remaining ones
            // from being drawn.
            EXPECT_TRUE(sheet.write(file));
        }
    }
}

}
}
