/*
 * Checks which background services the model keeps running for what is on screen: crown readouts,
 * island pages, the edge dock, dormancy and practice sessions. A test changes those inputs, lets
 * the model work out its demand, and compares the services' state, gathered into one Running
 * value, with what should be left on. Assigning the crown layout sets demand off at once, while a
 * dormancy change reaches it on a later turn of the loop.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {
namespace {

using Fixture = test::StartedModelFixture;
using Stats = SystemStatsService::Cadence;
using Teams = TeamsLocalService::Cadence;
using Widget = EdgeDockWidget;
using Module = GlanceModule;

// What service demand left running.
struct Running {
    bool wifiCrown { false };
    bool bluetooth { false };
    bool weather { false };
    bool calendar { false };
    bool reminders { false };
    bool clipboard { false };
    bool home { false };
    // Empty means that sampling is stopped; the same holds for teams below.
    std::optional<Stats> stats;
    bool sweeps { false };
    std::optional<Teams> teams;
    // Comparing all fields together also catches a service that runs without being asked for.
    bool operator==(const Running&) const = default;
};

// Gives readable failure messages. The lambda serves both cadence types and relies on full being
// the enumerator with value 0 in each.
std::ostream& operator<<(std::ostream& os, const Running& r) {
    const auto cadence = [](auto c) { return !c ? "stopped" : int(*c) == 0 ? "full" : "background"; };
    return os << "wifi " << r.wifiCrown << " bluetooth " << r.bluetooth << " weather " << r.weather << " calendar "
              << r.calendar << " reminders " << r.reminders << " clipboard " << r.clipboard << " home " << r.home
              << " stats " << cadence(r.stats) << " sweeps " << r.sweeps << " teams " << cadence(r.teams);
}

// The values are matched to the fields of Running by position, so both lists must keep the same
// order.
Running running(const IslandViewModel& m) {
    return { m.wifi->monitoring().needsCrownStatus, m.bluetooth->isStarted(), m.weather->isRunning(),
             m.calendarGlance->isRunning(), m.remindersGlance->isRunning(), m.clipboard->isPolling(),
             m.homeGlance->isBridgeRunning(), m.systemStats->cadence(), m.systemStats->processSweepsEnabled(),
             m.teamsLocal->cadence() };
}

// Puts all modules on one single page.
GlanceLayout widgets(std::vector<Module> modules) {
    GlanceLayout layout;
    layout.pages.emplace_back();
    for (auto m : modules) layout.pages.back().push_back({ m, 1 });
    return layout;
}

// The defaults ask for no service at all, so a case names just what it changes, and an empty
// setting expects an empty Running.
struct Setting {
    std::vector<EarSlot> crown { EarSlot::time, EarSlot::battery };
    std::vector<Module> modules { Module::clock };
    int islands { 0 };
    bool expanded { false };
    std::set<Widget> dock;
    bool dockVisible { false };
    bool detailOpen { false };
    bool dormant { false };
};

// An island on screen is enough for weather and calendar. Reminders and teams need their widget
// and an island, while the clipboard widget works without one. Vitals and the dock's activity
// widget sample in the background until something shows them, but a cpu readout asks for full
// sampling by itself. Dormancy stops stats and teams and leaves weather and calendar running.
TEST_F(Fixture, DemandFollowsTheReadoutsPagesDocksAndDormancy) {
    // With no stored pages the home page (2) carries the model's own widget grid.
    const struct {
        const char* name;
        Setting setting;
        Running expected;
    } cases[] = {
        { "nothing on screen", {}, {} },
        { "an island on screen", { .islands = 1 }, { .weather = true, .calendar = true } },
        { "wifi and bluetooth readouts", { .crown = { EarSlot::wifi, EarSlot::bluetooth } },
          { .wifiCrown = true, .bluetooth = true } },
        { "a cpu readout", { .crown = { EarSlot::cpu } }, { .stats = Stats::full } },
        { "reminders on a page", { .modules = { Module::reminders }, .islands = 1 },
          { .weather = true, .calendar = true, .reminders = true } },
        { "reminders without an island", { .modules = { Module::reminders } }, {} },
        { "clipboard widget", { .modules = { Module::clipboard } }, { .clipboard = true } },
        { "edge dock weather and next event", { .dock = { Widget::weather, Widget::nextEvent } },
          { .weather = true, .calendar = true } },
        { "edge dock clipboard and home", { .dock = { Widget::clipboard, Widget::home } },
          { .clipboard = true, .home = true } },
        { "vitals nobody shows, dock hidden", { .modules = { Module::vitals }, .islands = 1 },
          { .weather = true, .calendar = true, .stats = Stats::background } },
        { "vitals shown in an open island", { .modules = { Module::vitals }, .islands = 1, .expanded = true },
          { .weather = true, .calendar = true, .stats = Stats::full } },
        { "vitals not shown, dock visible with its activity widget",
          { .modules = { Module::vitals }, .islands = 1, .dock = { Widget::systemActivity }, .dockVisible = true },
          { .weather = true, .calendar = true, .stats = Stats::full } },
        { "dock activity widget alone, dock hidden", { .dock = { Widget::systemActivity } },
          { .stats = Stats::background } },
        { "vitals, dock visible without its activity widget",
          { .modules = { Module::vitals }, .dockVisible = true }, { .stats = Stats::background } },
        { "activity detail open",
          { .modules = { Module::vitals }, .dock = { Widget::systemActivity }, .dockVisible = true, .detailOpen = true },
          { .stats = Stats::full, .sweeps = true } },
        { "teams nobody shows", { .modules = { Module::teams }, .islands = 1 },
          { .weather = true, .calendar = true, .teams = Teams::background } },
        { "teams shown", { .modules = { Module::teams }, .islands = 1, .expanded = true },
          { .weather = true, .calendar = true, .teams = Teams::full } },
        { "teams without an island", { .modules = { Module::teams } }, {} },
        { "dormant", { .crown = { EarSlot::cpu }, .modules = { Module::teams, Module::vitals }, .islands = 1, .expanded = true, .dormant = true },
          { .weather = true, .calendar = true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Setting& s = c.setting;
        // One model serves all the cases, so the islands of the previous case have to go first,
        // and each setting below is assigned even when it is a default.
        islands.clear();
        for (int i = 0; i < s.islands; ++i) {
            auto& island = addIsland();
            // Opens the page that carries the widget grid, so that an expanded island really shows
            // the modules under test.
            island.expandedPage = 2;
            if (s.expanded) island.presentationStyle = IslandViewModel::PresentationStyle::expanded;
        }
        // These inputs come before the crown layout because the demand run it sets off has to see
        // the complete setting.
        model->edgeDockWidgets = s.dock;
        model->edgeDockIsVisible = s.dockVisible;
        model->edgeDockActivityDetailIsOpen = s.detailOpen;
        SystemActivity::shared().isDormant = s.dormant;
        model->glanceLayout = widgets(s.modules);
        model->crownLayout = CrownLayout { s.crown, {} };  // its change runs demand
        EXPECT_EQ(running(*model), c.expected);
    }
}

TEST_F(Fixture, TheWiFiReadoutSamplesOnceWhenItAppears) {
    auto& wifi = sim.wifi.addInterface();
    auto& session = model->wifi->monitoring();
    model->crownLayout = CrownLayout { { EarSlot::wifi }, {} };
    // The first reading is taken as soon as the readout appears, not after the first interval.
    EXPECT_EQ(wifi.readingCount(), 1);
    EXPECT_TRUE(session.isSampling());
    // Running demand again must neither sample at once nor start the session anew.
    model->syncServicesWithDemand();
    EXPECT_EQ(wifi.readingCount(), 1) << "already on";
    loop.advance(5);
    EXPECT_EQ(wifi.readingCount(), 2) << "the 5 s sample";
    model->crownLayout = CrownLayout { { EarSlot::time }, {} };
    EXPECT_FALSE(session.needsCrownStatus);
    EXPECT_FALSE(session.isSampling());
    // 20 s would hold four more samples if the interval were still running.
    loop.advance(20);
    EXPECT_EQ(wifi.readingCount(), 2);
}

TEST_F(Fixture, APracticeSessionFreezesDemand) {
    model->crownLayout = CrownLayout { { EarSlot::time }, {} };
    // Taken before the practice begins, as the state that must survive it.
    const Running before = running(*model);
    model->beginPractice(IslandLearningTopic::widgets);
    // Each change here would normally start a service. The two direct calls below show that demand
    // is held back itself, not just the reaction to a changed property.
    model->crownLayout = CrownLayout { { EarSlot::wifi, EarSlot::cpu, EarSlot::bluetooth }, {} };
    model->edgeDockWidgets = { Widget::clipboard, Widget::weather };
    model->syncServicesWithDemand();
    model->refreshSamplingDemand();
    EXPECT_EQ(running(*model), before);
    // The crown layout set during the practice still asks for bluetooth, and that request now
    // takes effect.
    model->endPractice();
    EXPECT_TRUE(model->bluetooth->isStarted()) << "ending the practice runs demand again";
}

TEST_F(Fixture, DormancyChangesReachSamplingOnALaterTurnAndOnlyWhenTheyChange) {
    model->start();
    model->crownLayout = CrownLayout { { EarSlot::cpu }, {} };
    EXPECT_EQ(model->systemStats->cadence(), Stats::full);
    // Only a turn of the loop carries this to the sampler, so the cadence is checked before and
    // after it.
    SystemActivity::shared().isDormant = true;
    EXPECT_EQ(model->systemStats->cadence(), Stats::full) << "not inside the publisher's delivery";
    loop.runUntilIdle();
    EXPECT_FALSE(model->systemStats->cadence());
    // Set by hand as a marker: while dormant, demand would stop the sampling, so a background
    // cadence that survives the next turn proves that demand did not run.
    model->systemStats->setCadence(Stats::background, false);
    SystemActivity::shared().isDormant = true;  // the same value again
    loop.runUntilIdle();
    EXPECT_EQ(model->systemStats->cadence(), Stats::background);
    SystemActivity::shared().isDormant = false;
    loop.runUntilIdle();
    EXPECT_EQ(model->systemStats->cadence(), Stats::full);
}

}
}
