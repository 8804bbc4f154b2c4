// The widget details with records filled by the test, each at its width in both schemes, the shared chrome,
// the month grid for months starting on each weekday in two locales, and the tint of every kind, drawn
// through the Qt canvas and checked against a reference picture.
#include <gtest/gtest.h>

#include "Foundation/Calendar.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeDockActivityDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockCalendarDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockClipboardDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailChrome.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDownloadsDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockNowPlayingDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockTimerDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWeatherDetail.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SystemAudioRoutePicker.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using P = platform::Color;

// Colour scheme and layout scale travel to the views through this environment. The helpers below
// also take the dark flag directly for tints and panel colours, so one cell must get the same flag
// in both places, or dark tints land on a light panel.
ui::Environment detailPictureEnv(bool dark) {
    ui::Environment e;
    e.set<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    e.set<IslandLayoutScaleKey>({ 1, 2 });
    return e;
}

// A detail in its container, as the popover holds it: light cells on a light panel.
ui::View detailPictureCard(ui::View header, ui::View content, bool dark, double width = 292) {
    // A default-made View has no node, and that is how a caller says there is no header. The
    // content then stands alone, without an empty first row and its 12 points of spacing.
    ui::View body = header.node() ? ui::View(ui::VStack(ui::HorizontalAlignment::leading, 12, { header, content })) : content;
    return ui::View(EdgeDockDetailContainer { width, body })
        .background(dark ? ui::Color(0.11, 0.11, 0.13, 1) : ui::Color(0.93, 0.93, 0.95, 1));
}

// The tint is looked up here by widget and scheme, so callers pass the kind and never a colour. An
// empty trailing string gives an empty View instead of an empty Text.
ui::View detailPictureHeader(const char* title, const char* symbol, EdgeDockWidget widget, bool dark, const std::string& trailing = {}) {
    return EdgeDockDetailHeader { title, symbol, edgeDockWidgetTint(widget, dark ? ui::ColorScheme::dark : ui::ColorScheme::light),
                                  trailing.empty() ? ui::View() : ui::View(ui::Text(trailing)) };
}

// Stands in for artwork, thumbnails and icons with pixels computed from the size alone, so the
// same call gives the same bitmap on each run and no image file is needed.
platform::Bitmap detailPictureGradient(int w, int h) {
    std::vector<std::uint8_t> rgba;
    // Rows are the outer loop because the bytes go in row by row, four to a pixel in the order
    // red, green, blue, alpha.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer arithmetic, multiplied before it is divided so the ramp keeps its steps. As
            // x stays below w, red stays below 210 and fits a byte: at w = 120 the last column
            // gives 60 + 148 = 208.
            rgba.push_back(std::uint8_t(60 + 150 * x / w));
            // Green climbs down the rows in the same way and stays below 190: at h = 80 the last
            // row gives 90 + 98 = 188.
            rgba.push_back(std::uint8_t(90 + 100 * y / h));
            rgba.push_back(180);
            rgba.push_back(255);
        }
    // The buffer holds exactly w * h * 4 bytes here and is moved into the bitmap, so rgba must not
    // be used after this.
    return platform::Bitmap(w, h, std::move(rgba));
}

// Ids are random, so two calls give records that look alike but do not match by id. Take the list
// once and pick ids out of that same list.
std::vector<EdgeDockClipItem> detailPictureClips() {
    using K = EdgeDockClipItem::Kind;
    // Order and number count: the test picks the copied clip by index 3, the dark blue colour, and
    // writes \"8 clips\" in the header by hand. The pairs cover a near white and a dark colour,
    // and an image with a bitmap and one without, which also has an empty age.
    return {
        { Uuid::random(), K::text, "Meeting notes: the launch moves to Thursday, with the review before lunch and the demo after.", "Notes", {}, "now" },
        { Uuid::random(), K::link, "https://www.example.org/guides/getting-started", "Browser", {}, "2m" },
        { Uuid::random(), K::color, "#F4F4F4", {}, {}, "5m", {}, {}, P::rgb(0.96, 0.96, 0.96) },
        { Uuid::random(), K::color, "#2A4B8D", {}, {}, "9m", {}, {}, P::rgb(0.16, 0.29, 0.55) },
        { Uuid::random(), K::file, "Quarterly report.pdf", "Files", {}, "1h" },
        { Uuid::random(), K::image, "Screenshot.png", {}, {}, "3h", detailPictureGradient(120, 80) },
        { Uuid::random(), K::image, "photo.heic", {}, {}, "" },
        { Uuid::random(), K::text, "A short line", {}, {}, "2d" },
    };
}

// Fills three sheets, dark details, light details and month grids, and compares them only at the
// end. Each cell is made of fixed records and null handlers, so nothing is tapped and no service
// is asked. A changed text, number, cell or row changes the picture and calls for a new reference.
TEST(EdgeDockDetailPictures, EveryDetailWithItsRecordsTheChromeTheMonthGridAndTheTints) {
    // Declared first because the machine and the sheets are built on this loop. Locals are
    // destroyed in reverse order, so the loop outlives them.
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // One picture per scheme and one of the month grids, each small enough to read.
    std::vector<std::unique_ptr<test::PictureSheet>> sheets;
    // Index 0 is the dark sheet, 1 the light one and 2 the month grids. The scheme loop and the
    // file names at the end both rely on this order.
    for (int i = 0; i < 3; ++i) sheets.push_back(std::make_unique<test::PictureSheet>(loop));
    int row = 0;
    // Zone and locale are spelled out so that the picture does not depend on the settings of the
    // computer that runs the test.
    const Calendar calendar = Calendar::gregorian("UTC", "en_US");
    // A fixed moment, Wednesday 18 March 2026 at 10:05 UTC, used in place of the clock. The event
    // labels further down are plain strings and do not follow from it, so a change here leaves
    // them as they are.
    const Date today = *calendar.date({ 2026, 3, 18, 10, 5, 0 });

    // Both passes draw the same cells in the same order, so the two pictures can be laid side by
    // side. Whatever depends on the scheme has to come from dark, env or scheme.
    for (const bool dark : { true, false }) {
        auto& sheet = *sheets[dark ? 0 : 1];
        // The count starts again for each sheet; without this the light sheet would begin at row
        // 5, where the dark pass stopped.
        row = 0;
        const auto env = detailPictureEnv(dark);
        const auto scheme = dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
        // The chrome: header with a count, onward link, foot meter, buttons of each kind, the empty states.
        {
            // The home tint serves as the common colour of the meter and the buttons, so that they
            // differ from each other by state and not by hue.
            const P ink = edgeDockWidgetTint(EdgeDockWidget::home, scheme);
            // All the chrome is stacked into one view and so takes one cell. Minus and plus differ
            // in their last flag, and the two mode buttons in their optional one, so both values
            // of each are drawn. The last empty state gets no tint, while the one before it does.
            ui::View chrome = ui::VStack(ui::HorizontalAlignment::leading, 12,
                                         { detailPictureHeader("Clipboard", "doc.on.clipboard", EdgeDockWidget::clipboard, dark, "3 clips"),
                                           detailPictureHeader("Home", "house", EdgeDockWidget::home, dark),
                                           EdgeDockDetailOnward { "Open Home", nullptr },
                                           EdgeDockFootMeter { 0.5, ink },
                                           ui::HStack(ui::VerticalAlignment::center, 8,
                                                      { EdgeDockSquareButton { "minus", "Lower", std::nullopt, ink, std::nullopt, 34.0, 34, true, nullptr },
                                                        EdgeDockSquareButton { "plus", "Raise", std::nullopt, ink, std::nullopt, 34.0, 34, false, nullptr },
                                                        EdgeDockSquareButton { "snowflake", "Cool mode", std::string("Cool"), ink, true, 60.0, 54, true, nullptr },
                                                        EdgeDockSquareButton { "power", "Off mode", std::string("Off"), ink, false, 60.0, 54, true, nullptr },
                                                        EdgeDockDetailButton { "lightbulb.fill", "Toggle", ink, nullptr } }),
                                           EdgeDockDetailEmpty { "calendar", "Calendar access needed", "Allow access to show today's events here.",
                                                                 edgeDockWidgetTint(EdgeDockWidget::nextEvent, scheme) },
                                           EdgeDockDetailEmpty { "house", "Home", "Selected item unavailable", std::nullopt } });
            // The empty header makes the card use the content alone, since this stack already
            // carries two headers of its own.
            sheet.cell(detailPictureCard({}, chrome, dark), env, row);
        }
        // Clipboard with each kind, one of them copied; and empty.
        {
            // Kept in a local because the copied id must come from the very list that is shown. A
            // second call would make new ids, and none of its clips would match.
            auto clips = detailPictureClips();
            sheet.cell(detailPictureCard(detailPictureHeader("Clipboard", "doc.on.clipboard", EdgeDockWidget::clipboard, dark, "8 clips"),
                                         EdgeDockClipboardDetail { clips, clips[3].id, nullptr, nullptr }, dark),
                       env, row);
            // No clips and no copied id, and the header goes without its count, so its trailing
            // view is empty too.
            sheet.cell(detailPictureCard(detailPictureHeader("Clipboard", "doc.on.clipboard", EdgeDockWidget::clipboard, dark),
                                         EdgeDockClipboardDetail { {}, std::nullopt, nullptr, nullptr }, dark),
                       env, row);
        }
        // Downloads with one in progress, and the consent state.
        {
            // Fields left off at the end of a record take their defaults. The first record alone
            // sets the last flag, which makes it the one in progress, and slides.pdf alone has a
            // thumbnail. The long name shows what the row does when the text does not fit.
            std::vector<EdgeDockDownloadItem> items {
                { Url::fileUrl("/home/u/Downloads/archive-2026.tar.gz"), "archive-2026.tar.gz", "12.4 MB received", {}, {}, {}, true },
                { Url::fileUrl("/home/u/Downloads/slides.pdf"), "slides.pdf", "2.1 MB \u00B7 PDF document", {}, detailPictureGradient(40, 40) },
                { Url::fileUrl("/home/u/Downloads/notes.txt"), "notes.txt", "4 KB \u00B7 Plain text" },
                { Url::fileUrl("/home/u/Downloads/a-very-long-file-name-that-goes-on-and-on.zip"), "a-very-long-file-name-that-goes-on-and-on.zip", "88 MB \u00B7 ZIP archive" },
            };
            sheet.cell(detailPictureCard(detailPictureHeader("Downloads", "arrow.down.circle", EdgeDockWidget::downloads, dark),
                                         EdgeDockDownloadsDetail { items, nullptr, nullptr, nullptr }, dark),
                       env, row);
            // Removing the first record takes away the download in progress and leaves three
            // finished ones. It has to come before the next line, which means slides.pdf when it
            // says front().
            items.erase(items.begin());
            items.front().age = "5m ago";
            sheet.cell(detailPictureCard(detailPictureHeader("Downloads", "arrow.down.circle", EdgeDockWidget::downloads, dark),
                                         EdgeDockDownloadsDetail { items, nullptr, nullptr, nullptr }, dark),
                       env, row);
            // The consent state is the shared empty view under the downloads header, so the
            // downloads detail itself is not involved.
            sheet.cell(detailPictureCard(detailPictureHeader("Downloads", "arrow.down.circle", EdgeDockWidget::downloads, dark),
                                         EdgeDockDetailEmpty { "arrow.down.circle", "Your latest downloads", "Connect your Downloads folder to keep recent files within reach.",
                                                               edgeDockWidgetTint(EdgeDockWidget::downloads, scheme) },
                                         dark),
                       env, row);
        }
        // Cells passed the same row value belong together. The rows of a scheme sheet are: chrome,
        // clipboard and downloads; home and activity; calendar; weather and now playing;
        // batteries, timer and tints.
        ++row;
        // Home: a connected thermostat heating, one without a set point, and a missing item.
        {
            using M = EdgeDockThermostatDetail::ClimateMode;
            // The fraction is worked out by hand from the texts beside it: a set point of 23
            // between 10 and 35 gives (23 - 10) / (35 - 10) = 0.52. Change them together.
            sheet.cell(detailPictureCard(detailPictureHeader("Home", "house", EdgeDockWidget::home, dark, "Living room"),
                                         EdgeDockThermostatDetail { "21.5°", std::string("23°"), 0.52, "10°", "35°", "Heating", "flame.fill", true,
                                                                    std::string("Outside 8° \u00B7 Cloudy"), M::heat, true },
                                         dark),
                       env, row);
            // Without a set point both its text and its fraction are nullopt, while the ends of
            // the range are still given.
            sheet.cell(detailPictureCard(detailPictureHeader("Home", "house", EdgeDockWidget::home, dark),
                                         EdgeDockThermostatDetail { "—", std::nullopt, std::nullopt, "10°", "35°", "Off", "power", false, std::nullopt,
                                                                    M::off, false },
                                         dark),
                       env, row);
            sheet.cell(detailPictureCard(detailPictureHeader("Home", "house", EdgeDockWidget::home, dark),
                                         EdgeDockDetailEmpty { "house", "Home", "Selected item unavailable", edgeDockWidgetTint(EdgeDockWidget::home, scheme) },
                                         dark),
                       env, row);
        }
        // Activity with history, one card high and one critical, and processes.
        {
            std::vector<double> history;
            // A jagged curve without random numbers. The remainder runs 0, 7, 3, 10, 6 and so on
            // through all eleven values before it repeats, so the points stay between 0.2 and 0.8:
            // i = 1 gives 0.62 and i = 3 gives 0.8.
            for (int i = 0; i < 24; ++i) history.push_back(0.2 + 0.6 * ((i * 7) % 11) / 10.0);
            // The level is set by hand and not worked out from the percentage, so each of the
            // three levels appears once. GPU has a history of just three points, against 24 for
            // the others, and it ends at 0.84 to agree with its text.
            const std::vector<EdgeDockActivityMetric> metrics {
                { "CPU", "37%", "peak 82%", history, EdgeDockColor::blue().resolved(dark), EdgeDockActivityMetric::Level::normal },
                { "GPU", "84%", "peak 91%", { 0.1, 0.5, 0.84 }, EdgeDockColor::cyan().resolved(dark), EdgeDockActivityMetric::Level::high },
                { "Memory", "96%", "15.4 of 16 GB", history, EdgeDockColor::purple().resolved(dark), EdgeDockActivityMetric::Level::critical },
            };
            // One process has an icon and the others have none, and the indexer has no percentage,
            // so the rows must still line up with those parts absent.
            const std::vector<EdgeDockProcessItem> processes {
                { "0-compiler", "compiler", {}, std::string("88%"), "1.2 GB" },
                { "1-browser", "Browser", detailPictureGradient(16, 16), std::string("12%"), "840 MB" },
                { "2-indexer", "indexer", {}, std::nullopt, "96 MB" },
                { "3-player", "player", {}, std::string("3%"), "40 MB" },
            };
            sheet.cell(detailPictureCard(detailPictureHeader("System activity", "waveform.path.ecg", EdgeDockWidget::systemActivity, dark),
                                         EdgeDockActivityDetail { metrics, processes }, dark),
                       env, row);
        }
        ++row;
        // Calendar: events ahead, the clear face, and before access.
        {
            // Used by the empty state that closes this block; the events bring their own colours.
            const P red = edgeDockWidgetTint(EdgeDockWidget::nextEvent, scheme);
            // The event under way carries a progress of 0.4, which the later ones leave out, and a
            // title long enough to strain the width of the card.
            EdgeDockCalendarEvent now { "e1", "Design review with the platform team and guests from sales", "10:00 – 11:00", std::string("Now"), 0.4,
                                        EdgeDockColor::purple().resolved(dark), true };
            // The first has a countdown label and the second has none, so both forms of the row
            // are drawn.
            std::vector<EdgeDockCalendarEvent> later {
                { "e2", "Lunch", "12:30 – 13:30", std::string("In 25 min"), {}, EdgeDockColor::orange().resolved(dark), false },
                { "e3", "One to one", "15:00 – 15:30", {}, {}, EdgeDockColor::blue().resolved(dark), false },
            };
            sheet.cell(detailPictureCard(detailPictureHeader("Next event", "calendar", EdgeDockWidget::nextEvent, dark),
                                         EdgeDockCalendarDetail { today, calendar, now, later, std::string("Tomorrow 09:00 Stand-up"), true, nullptr }, dark),
                       env, row);
            EdgeDockCalendarEvent plain { "e4", "Dentist", "16:00 – 16:30", std::string("In 45 min"), {}, EdgeDockColor::green().resolved(dark), false };
            // One event with nothing after it: the later list is empty and there is no line for
            // tomorrow.
            sheet.cell(detailPictureCard(detailPictureHeader("Next event", "calendar", EdgeDockWidget::nextEvent, dark),
                                         EdgeDockCalendarDetail { today, calendar, plain, {}, std::nullopt, true, nullptr }, dark),
                       env, row);
            sheet.cell(detailPictureCard(detailPictureHeader("Next event", "calendar", EdgeDockWidget::nextEvent, dark),
                                         EdgeDockCalendarDetail { today, calendar, std::nullopt, {}, std::nullopt, false, nullptr }, dark),
                       env, row);
            sheet.cell(detailPictureCard(detailPictureHeader("Next event", "calendar", EdgeDockWidget::nextEvent, dark),
                                         EdgeDockDetailEmpty { "calendar", "Your next event, here", "Connect Calendar to see what\u2019s coming up.", red }, dark),
                       env, row);
        }
        ++row;
        // Weather, now playing and idle.
        {
            // The first hour is written out and the loop below adds seven more, which makes eight.
            std::vector<EdgeDockWeatherHour> hours { { "now", "Now", "cloud.sun.fill", "12°" } };
            const char* hourSymbols[] = { "sun.max.fill", "cloud.fill", "cloud.rain.fill", "cloud.bolt.rain.fill", "moon.stars.fill", "cloud.moon.fill", "snowflake" };
            const char* hourLabels[] = { "11AM", "12PM", "1PM", "2PM", "3PM", "4PM", "5PM" };
            // The bound of 7 must equal the length of both arrays above. The temperatures repeat
            // 13, 14, 15, so neighbouring columns differ.
            for (int i = 0; i < 7; ++i) hours.push_back({ "h" + std::to_string(i), hourLabels[i], hourSymbols[i], std::to_string(13 + i % 3) + "°" });
            // The first two fractions place the day's low and high on the span of all four days,
            // 2° to 18°. Today's 6° gives (6 - 2) / 16 = 0.25 and 14° gives 0.75. Saturday's low
            // equals its high, so its bar has no length. A new lowest or highest value means
            // working out every row again.
            const std::vector<EdgeDockWeatherDay> days {
                { "d0", "Today", "cloud.sun.fill", "6°", "14°", 0.25, 0.75, 0.55 },
                { "d1", "Thu", "cloud.rain.fill", "4°", "10°", 0.125, 0.5 },
                { "d2", "Fri", "sun.max.fill", "2°", "18°", 0, 1 },
                { "d3", "Sat", "cloud.fill", "9°", "9°", 0.4375, 0.4375 },
            };
            // The one card that does not use the default width: 304 instead of 292.
            sheet.cell(detailPictureCard(detailPictureHeader("Weather", "cloud.sun.fill", EdgeDockWidget::weather, dark, "Berlin"),
                                         EdgeDockWeatherDetail { "12°", "Partly cloudy", "cloud.sun.fill", "H:14° L:6°", hours, days }, dark, 304),
                       env, row);
            EdgeDockNowPlayingDetail playing;
            playing.title = "A song with a rather long title that wraps";
            playing.artist = "The Artists";
            playing.artwork = detailPictureGradient(76, 76);
            playing.isPlaying = true;
            playing.elapsed = 65;
            playing.duration = 210;
            playing.output = "Built-in speakers";
            // The picker is handed over as a function that builds the view, so the detail decides
            // when to make it.
            playing.outputPicker = [] { return ui::View(SystemAudioRoutePicker { true }); };
            sheet.cell(detailPictureCard(detailPictureHeader("Now Playing", "music.note", EdgeDockWidget::nowPlaying, dark), playing, dark), env, row);
            // Title, artist, artwork and times keep their defaults here, so this cell also shows
            // what those defaults look like.
            EdgeDockNowPlayingDetail idle;
            idle.canSkip = false;
            idle.output = "Built-in speakers";
            sheet.cell(detailPictureCard(detailPictureHeader("Now Playing", "music.note", EdgeDockWidget::nowPlaying, dark), idle, dark), env, row);
        }
        ++row;
        // Batteries; timer presets, running, paused, ringing with the compact presets.
        {
            // Text and number are separate fields and must be kept in step by hand. 18 and 21 lie
            // on either side of 20, one item has its last flag set, and the last item has no level
            // at all, just a dash.
            const std::vector<EdgeDockBatteryDetailItem> items {
                { "mac", "This computer", "laptopcomputer", "64%", 64, "1h 05m left", false },
                { "a1", "Headphones", "headphones", "18%", 18, "", false },
                { "a2", "Keyboard with a long name", "keyboard", "21%", 21, "", false },
                { "p1", "Phone", "iphone", "80%", 80, "", true },
                { "a3", "Case", "airpods", "—", std::nullopt, "", false },
            };
            sheet.cell(detailPictureCard(detailPictureHeader("Batteries", "battery.75percent", EdgeDockWidget::deviceBatteries, dark),
                                         EdgeDockBatteryDetail { items }, dark),
                       env, row);
            // A computer without a battery: the level is nullopt and the text says AC in its
            // place.
            const std::vector<EdgeDockBatteryDetailItem> desktop { { "mac", "This computer", "desktopcomputer", "AC", std::nullopt, "On power", false } };
            sheet.cell(detailPictureCard(detailPictureHeader("Batteries", "battery.75percent", EdgeDockWidget::deviceBatteries, dark),
                                         EdgeDockBatteryDetail { desktop }, dark),
                       env, row);
            // All timer states share one cell, so their heights add up and a change in one moves
            // those below it. The second set of presets has longer numbers, and the last set is
            // the compact form.
            ui::View timers = ui::VStack(ui::HorizontalAlignment::leading, 12,
                                         { EdgeDockTimerPresets { { 5, 10, 25, 45 }, false, nullptr },
                                           EdgeDockTimerPresets { { 60, 90, 120, 15 }, false, nullptr },
                                           EdgeDockTimerDetail { "12:34", 0.4, false, false, nullptr, nullptr },
                                           EdgeDockTimerDetail { "3:07", 0.1, true, false, nullptr, nullptr },
                                           EdgeDockTimerDetail { "Time\u2019s up", 0, false, true, nullptr, nullptr },
                                           EdgeDockTimerPresets { { 5, 10, 25, 120 }, true, nullptr } });
            sheet.cell(detailPictureCard(detailPictureHeader("Timer", "timer", EdgeDockWidget::timer, dark), timers, dark), env, row);
        }
        // The tints by kind.
        {
            std::vector<ui::View> swatches;
            // The swatches follow the full list of widgets, so a new kind or a new order changes
            // this strip in both schemes without an edit here.
            for (const auto widget : allDockWidgets())
                swatches.push_back(ui::Circle().fill(ui::ShapeStyle(edgeDockWidgetTint(widget, scheme))).frame(ui::size(22, 22)));
            // This strip does not go through the card helper, so the two panel colours are
            // repeated and have to match the ones there.
            sheet.cell(ui::HStack(ui::VerticalAlignment::center, 6, swatches).padding(10)
                           .background(dark ? ui::Color(0.11, 0.11, 0.13, 1) : ui::Color(0.93, 0.93, 0.95, 1)),
                       env, row);
        }
        ++row;
    }
    // The month grid of months starting on Sunday ... Saturday, Sunday first and Monday first.
    const int monthStartingOn[] = { 2, 6, 9, 4, 1, 5, 8 };
    auto& sheet = *sheets[2];
    // The scheme loop leaves the count at 5, so it is set back for this sheet.
    row = 0;
    // One row per locale: en_US begins its weeks on Sunday and de_DE on Monday, so each month gets
    // a different number of leading blanks in the two rows.
    for (const char* locale : { "en_US", "de_DE" }) {
        const Calendar c = Calendar::gregorian("UTC", locale);
        for (const int month : monthStartingOn) {
            // The month list above holds for 2026 only: 1 February is a Sunday, 1 June a Monday, 1
            // September a Tuesday, and so on to 1 August, a Saturday. With another year the months
            // must be chosen again. Day 12 exists in every month, so the date can be unwrapped.
            const Date day = *c.date(DateComponents::dateOnly(2026, month, 12));
            // These grids are drawn in the dark scheme alone; tint, panel colour and environment
            // each say so and must change together.
            sheet.cell(ui::View(EdgeDockMonthGrid { day, c, edgeDockWidgetTint(EdgeDockWidget::nextEvent, ui::ColorScheme::dark) })
                           .frame(ui::width(200))
                           .padding(8)
                           .background(ui::Color(0.11, 0.11, 0.13, 1)),
                       detailPictureEnv(true), row);
        }
        ++row;
    }
    // Written after all cells are in. EXPECT rather than ASSERT lets the other two sheets be
    // compared when one does not match.
    EXPECT_TRUE(sheets[0]->write("edge-dock-details-dark.png"));
    EXPECT_TRUE(sheets[1]->write("edge-dock-details-light.png"));
    EXPECT_TRUE(sheets[2]->write("edge-dock-month-grids.png"));
}

}
}
