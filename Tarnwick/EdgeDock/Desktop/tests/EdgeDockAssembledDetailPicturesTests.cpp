// The widget details as the dock assembles them from scripted services, in both schemes: every kind, the
// states before consent and access, the Home card connected and missing, a glance widget inside the Home
// detail, and the onward menus beside their cards, drawn through the Qt canvas.
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using W = EdgeDockWidget;

// Takes the same flag as assembledPictureBacking, and a cell must pass one value to both, or the
// text of one scheme would be drawn on the ground of the other.
ui::Environment assembledPictureEnv(bool dark) {
    ui::Environment e;
    e.set<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    e.set<IslandLayoutScaleKey>({ 1, 2 });
    return e;
}

// An opaque ground for views that are drawn here without the panel around them.
ui::View assembledPictureBacking(ui::View view, bool dark) {
    return view.background(dark ? ui::Color(0.11, 0.11, 0.13, 1) : ui::Color(0.93, 0.93, 0.95, 1));
}

// A drawn stand-in of a context menu: the platform draws the real one outside the panel.
ui::View assembledMenuSketch(const std::vector<ui::MenuEntry>& entries, bool dark) {
    std::vector<ui::View> rows;
    for (const auto& e : entries) {
        if (e.kind == ui::MenuEntry::Kind::divider) {
            // A divider carries no title or symbol, so it becomes a line one unit high and skips
            // the row built below.
            rows.push_back(ui::Rectangle().fill(ui::ShapeStyle(ui::secondary.opacity(0.3))).frame(ui::height(1)));
            continue;
        }
        std::vector<ui::View> row;
        // An unchecked entry still fills the 12 wide column with a blank, so the titles line up
        // whether or not an entry is checked.
        row.push_back(ui::Text(e.checked ? "✓" : " ").frame(ui::width(12)));
        // Without a symbol an equally large box takes its place, for the same alignment.
        row.push_back(e.symbolName.empty() ? ui::View(ui::Color().frame(ui::size(14, 14)))
                                           : ui::View(ui::Image::system(e.symbolName)).frame(ui::size(14, 14)));
        row.push_back(ui::Text(e.title));
        row.push_back(ui::Spacer(8));
        if (e.kind == ui::MenuEntry::Kind::submenu) row.push_back(ui::Text("›"));
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, 6, row).opacity(e.disabled ? 0.4 : 1));
        // A picture cannot open a submenu, so its items are listed indented right under it. Just
        // one level is drawn: dividers and deeper submenus among the children are left out, and a
        // disabled parent dims its children too.
        if (e.kind == ui::MenuEntry::Kind::submenu)
            for (const auto& c : e.children)
                if (c.kind == ui::MenuEntry::Kind::item)
                    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 6,
                                              { ui::Color().frame(ui::size(26, 1)), ui::Text(c.checked ? "✓" : " ").frame(ui::width(12)), ui::Text(c.title) })
                                       .opacity(c.disabled || e.disabled ? 0.4 : 1));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, 5, rows)
        .font(ui::Font::system(12))
        .padding(10)
        .frame(ui::width(230))
        .background(ui::RoundedRectangle(8).fill(ui::ShapeStyle(dark ? ui::Color(0.22, 0.22, 0.25, 1) : ui::Color(1, 1, 1, 1))));
}

// Fills the services behind one model by hand, builds each detail the way the dock does and places
// it in a sheet, once per scheme. The expectations cover the writing of the two pictures.
TEST(EdgeDockAssembledDetailPictures, EveryDetailFromScriptedServicesWithItsMenuInBothSchemes) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Must come before now is read: all ages and start times below are offsets from it, so a fixed
    // date makes the pictures the same on each run.
    loop.setWallDate(Date::fromTimeIntervalSince1970(1'790'000'000));
    const Date now = Date::now();
    auto model = std::make_shared<IslandViewModel>();
    // The model has a clock value of its own, which has to be set to the same date.
    model->clock.now = now;
    // Only PDF gets a description, so the .iso and .qqz items below are drawn with none registered
    // for their types.
    sim.workspace.describeType(".pdf", "PDF document");
    DockDownloadsService downloads { UserDefaults::standard(), std::filesystem::path("/nonexistent/Downloads"), true };
    // Gets no items and is not connected, and serves just the third card of the first row. Its
    // path differs from that of the service above.
    DockDownloadsService unconnected { UserDefaults::standard(), std::filesystem::path("/nonexistent/Other"), false };

    // Clipboard.
    {
        Clip text;
        text.preview = "The meeting moved to Thursday at ten.";
        text.sourceName = "Text Editor";
        // The three ages, two minutes, three hours and two days, make the card write each in a
        // different unit.
        text.date = now.addingTimeInterval(-120);
        Clip link;
        link.kind = Clip::Kind::link;
        link.preview = "https://www.example.com/notes/today";
        link.date = now.addingTimeInterval(-3 * 3600);
        Clip colour;
        colour.kind = Clip::Kind::color;
        colour.preview = "#3478F6";
        colour.colorHex = "#3478F6";
        colour.date = now.addingTimeInterval(-2 * 86'400);
        model->clipboard->clips = std::vector<Clip> { text, link, colour };
    }
    downloads.isConnected = true;
    downloads.items = std::vector<DockDownload> { { "/d/Quarterly report.pdf", "Quarterly report.pdf", 2'100'000, now.addingTimeInterval(-600), false },
                                                  { "/d/installer.iso", "installer.iso", 48'200'000, now, true },
                                                  { "/d/photo.qqz", "photo.qqz", 5'400, now.addingTimeInterval(-86'400), false } };
    // Statistics.
    {
        auto& s = *model->systemStats;
        s.cpuUsage = 0.83;
        s.gpuUsage = 0.31;
        // The cast comes before the shift: 16 << 30 is 2 to the power 34 and would overflow a
        // 32-bit int.
        s.memoryTotal = std::uint64_t(16) << 30;
        // 11 of 16 GiB is 0.6875, in line with the last entry of memoryHistory, 0.69, so figure
        // and graph agree.
        s.memoryUsed = std::uint64_t(11) << 30;
        s.cpuHistory = std::vector<double> { 0.2, 0.4, 0.5, 0.9, 0.83 };
        s.gpuHistory = std::vector<double> { 0.1, 0.3, 0.31 };
        s.memoryHistory = std::vector<double> { 0.6, 0.65, 0.69 };
        // The two rates are far apart, over a million bytes against 640, so large and small
        // figures are both drawn.
        s.networkDownBytesPerSec = 1'250'000;
        s.networkUpBytesPerSec = 640;
        s.topProcesses = std::vector<TopProcessSample> { { "compiler", 900 << 20, 180 }, { "browser", 1500u << 20, 12 }, { "shell", 20 << 20, 0.4 } };
    }
    // Calendar.
    {
        auto& c = *model->calendarGlance;
        c.accessState = CalendarGlanceService::AccessState::authorized;
        // startIn is in seconds from now and negative for the past: "Breakfast" began 7200 s ago
        // and lasted 1800 s, so it ended 90 minutes before now.
        const auto event = [&](std::string id, std::string title, double startIn, double length, const char* colour) {
            CalendarGlanceService::GlanceEvent e;
            e.id = id;
            e.title = title;
            e.start = now.addingTimeInterval(startIn);
            e.end = e.start.addingTimeInterval(length);
            e.colorHex = colour;
            return e;
        };
        auto standup = event("1", "Team stand-up", 8 * 60, 900, "#FF9500");
        // Only this event has a link to join, so the other two are drawn without one.
        standup.joinURL = Url::parse("https://meet.example.com/standup");
        c.todaysEvents = std::vector<CalendarGlanceService::GlanceEvent> { event("0", "Breakfast", -7200, 1800, "#34C759"), standup,
                                                                           event("2", "Design review", 3 * 3600, 3600, "#AF52DE") };
        auto tomorrow = event("3", "Dentist", 86'400, 1800, "#FF3B30");
        c.tomorrowFirstEvent = tomorrow;
    }
    // Weather.
    {
        WeatherGlanceService::Reading r;
        r.temperatureC = 17.4;
        r.weatherCode = 2;
        r.city = "Lisbon";
        r.highC = 21;
        r.lowC = 12;
        std::vector<WeatherGlanceService::HourForecast> hours;
        // The labels are written out as 11 to 16 and not derived from the dates, so the time zone
        // cannot change them. Temperatures rise from 17.5 to 20, and the codes go 1, 2, 0 and
        // repeat.
        for (int i = 1; i <= 6; ++i) hours.push_back({ now.addingTimeInterval(i * 3600.0), std::to_string(10 + i), 17.0 + i * 0.5, i % 3, true, std::nullopt });
        r.hours = hours;
        std::vector<WeatherGlanceService::DayForecast> days;
        // Days start at local midnight, unlike the hours, which count from now.
        const auto midnight = Calendar::current().startOfDay(now);
        const char* names[] = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
        // Lows go 10, 11, 12 and repeat while highs climb from 19 to 24, so the span between them
        // differs from day to day.
        for (int i = 0; i < 6; ++i) days.push_back({ midnight.addingTimeInterval(i * 86'400.0), names[i], 10.0 + i % 3, 19.0 + i, i % 4, std::nullopt });
        r.days = days;
        model->weather->reading = r;
        // Set by hand so that the figures do not depend on which unit the service would start
        // with.
        model->weather->unit = WeatherGlanceService::Unit::celsius;
    }
    model->outputDeviceName = "Built-in speakers";
    model->startTimer(25);
    // Lets the timer run for a while, so that its card is drawn partly elapsed and not at its full
    // length.
    loop.advance(61);
    // Brings the model's clock level with the loop again. The constant now stays 61 s behind, so
    // the stand-up, set for 480 s after it, is drawn as 419 s away.
    model->clock.now = Date::now();

    // Declared before the sheets: the drawn views stop observing these services when they go.
    std::vector<std::shared_ptr<IslandViewModel>> extra;
    std::vector<std::unique_ptr<test::PictureSheet>> sheets;
    for (int i = 0; i < 2; ++i) sheets.push_back(std::make_unique<test::PictureSheet>(loop));
    for (const bool dark : { true, false }) {
        // Sheet 0 is the dark one and sheet 1 the light one; the file names at the end rely on
        // this.
        auto& sheet = *sheets[dark ? 0 : 1];
        const auto env = assembledPictureEnv(dark);
        // Builds a detail as a value that holds plain pointers to the model and the downloads
        // service, so both must outlive the sheets. Without a second argument the connected
        // service is used.
        const auto card = [&](W widget, DockDownloadsService* d = nullptr) {
            EdgeDockWidgetDetail detail;
            detail.widget = widget;
            detail.model = model.get();
            detail.downloads = d ? d : &downloads;
            detail.batteries = EdgeDockBatteryEntry::entries(*model, {});
            // The handlers do nothing, since no one clicks in a picture.
            detail.close = [] {};
            detail.openPanel = [](EarSlot) {};
            return detail;
        };
        int row = 0;
        for (const auto w : { W::clipboard, W::downloads }) sheet.cell(assembledPictureBacking(card(w), dark), env, row);
        sheet.cell(assembledPictureBacking(card(W::downloads, &unconnected), dark), env, row);
        ++row;
        sheet.cell(assembledPictureBacking(card(W::systemActivity), dark), env, row);
        sheet.cell(assembledPictureBacking(card(W::nextEvent), dark), env, row);
        // Built from a second, equal card: the menu depends on the widget and the model, not on
        // the card that was drawn.
        sheet.cell(assembledMenuSketch(card(W::nextEvent).onwardMenu(), dark), env, row);
        ++row;
        sheet.cell(assembledPictureBacking(card(W::weather), dark), env, row);
        sheet.cell(assembledPictureBacking(card(W::nowPlaying), dark), env, row);
        sheet.cell(assembledPictureBacking(card(W::deviceBatteries), dark), env, row);
        sheet.cell(assembledPictureBacking(card(W::timer), dark), env, row);
        ++row;
        // Home: a thermostat, a lamp, a choice that is gone, and the glance widget before the bridge is ready. Each
        // state has a view model of its own: a cell reads its services whenever the sheet lays it out.
        HomeAccessorySnapshot hall;
        hall.id = "hall";
        hall.name = "Thermostat";
        hall.room = "Hall";
        hall.kind = HomeAccessorySnapshot::Kind::thermostat;
        hall.isReachable = true;
        // The current 20.5 lies below the target of 22 with both modes on heat, so the card shows
        // a room being warmed.
        hall.currentTemperatureC = 20.5;
        hall.targetTemperatureC = 22;
        hall.currentMode = HomeAccessorySnapshot::ClimateMode::heat;
        hall.targetMode = HomeAccessorySnapshot::ClimateMode::heat;
        HomeAccessorySnapshot lamp;
        lamp.id = "lamp";
        lamp.name = "Reading lamp";
        lamp.room = "Living room";
        lamp.kind = HomeAccessorySnapshot::Kind::light;
        lamp.isReachable = true;
        lamp.isOn = true;
        lamp.brightness = 75;
        // With a selection the Home service is connected, with one snapshot of both accessories
        // and a scene. Without one it stays in its initial state and the glance widget hook is
        // installed, which draws from this same new model.
        const auto homeCard = [&](std::optional<EdgeDockHomeSelection> selection) {
            auto m = std::make_shared<IslandViewModel>();
            m->clock.now = now;
            m->weather->unit = WeatherGlanceService::Unit::celsius;
            // Copied from the main model, so the new one has weather to show although no service
            // fetches it.
            m->weather->reading = model->weather->reading.get();
            if (selection) {
                m->homeGlance->state = HomeGlanceService::State::connected;
                m->homeGlance->snapshot =
                    HomeSnapshot { "Home", { hall, lamp }, { HomeSceneSnapshot { "night", "Good night", HomeSceneSnapshot::SceneType::sleep } }, now };
                m->homeGlance->dockSelection = *selection;
            } else {
                // The hook is global and captures m by shared pointer, so it keeps this model
                // alive until it is replaced or cleared.
                EdgeDockDetailHooks::glanceWidget = [m](GlanceModule module, int span) { return ui::View(GlanceWidgetView { module, span, m }); };
            }
            // The detail holds only a raw pointer, and m would end with this lambda. The list
            // keeps each model until the sheets are done with it.
            extra.push_back(m);
            EdgeDockWidgetDetail detail;
            detail.widget = W::home;
            detail.model = m.get();
            detail.close = [] {};
            return detail;
        };
        sheet.cell(assembledPictureBacking(homeCard(EdgeDockHomeSelection::accessory("hall")), dark), env, row);
        // Kept in a variable so that the card and its menu share one model; a second call would
        // create another.
        const auto lampCard = homeCard(EdgeDockHomeSelection::accessory("lamp"));
        sheet.cell(assembledPictureBacking(lampCard, dark), env, row);
        sheet.cell(assembledMenuSketch(lampCard.onwardMenu(), dark), env, row);
        ++row;
        // The snapshot's one scene is "night", so "gone" selects something that is no longer
        // there.
        const auto missing = homeCard(EdgeDockHomeSelection::scene("gone"));
        sheet.cell(assembledPictureBacking(missing, dark), env, row);
        sheet.cell(assembledMenuSketch(missing.onwardMenu(), dark), env, row);
        sheet.cell(assembledPictureBacking(homeCard(std::nullopt), dark), env, row);
        ++row;
    }
    EXPECT_TRUE(sheets[0]->write("edge-dock-assembled-details-dark.png"));
    EXPECT_TRUE(sheets[1]->write("edge-dock-assembled-details-light.png"));
    // Other tests in the same process would otherwise find the hook still set, along with the
    // model it holds.
    EdgeDockDetailHooks::glanceWidget = nullptr;
}

}
}
