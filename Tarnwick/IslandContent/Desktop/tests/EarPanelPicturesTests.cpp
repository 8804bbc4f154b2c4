// The ear panels drawn through the Qt canvas at display scale 2 and layout factors 1 and 1.25, each at the
// content size the open island gives its slot on a 1512 × 982 notched display, written to the build folder
// checked against reference pictures: every panel with the services' empty states, then with scripted readings.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/BackgroundThreads.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/EventStore.hpp"
#include "Platform/Sim/SimWiFi.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/IslandContent/ClockCalendarPane.hpp"
#include "Tarnwick/IslandContent/EarPanelView.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/IslandContent/SystemDashboardCard.hpp"
#include "Tarnwick/IslandContent/SystemStatsPanels.hpp"
#include "Tarnwick/IslandContent/WiFiPasswordPrompt.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// Lays out ear panel views over scripted model state, paints them through a Qt canvas and compares
// the result with a named reference picture. The tests set the services' values on the fixture's
// model, pair each view with a size and pass the pairs to draw, which does the layout, the
// settling and the comparison. Sizes of whole panels come from contentSize, which puts the
// presentation on a slot for the calculation. Values stay set between the pictures of a test, so
// the order of the assignments decides what later pictures show.
class EarPanelPictures : public test::ContentViewFixture {
protected:
    EarPanelPictures() {
        QtTextShaper::ensureApplication();
        SystemActivity::shared().isDormant = false;
    }
    QtTextShaper shaper;

    // The panel's content size for `slot` at island scale `f`, in unscaled points.
    Size contentSize(EarSlot slot, double f) {
        // The scale and the slot go onto the presentation first, because expandedIslandSize works
        // out the island from it. The result is stored as the new geometry before the inset and
        // the width are read, so both belong to the open island.
        NotchGeometry base = test::notchedGeometry();
        base.expandedScale = f;
        presentation->geometry = base;
        presentation->activeCrownSlot = slot;
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        const double inset = presentation->expandedContentInset();
        const double height = crownPanelHeight(slot, *presentation, model->tileGridLayout).value_or(150);
        // The slot is set only for the calculation. The geometry stays behind, but the next call
        // starts again from the base geometry, so one slot's size does not feed into another's.
        presentation->activeCrownSlot = std::nullopt;
        return { presentation->geometry.get().expandedSize.width - 2 * inset, height };
    }
    // Views side by side on the island's black, each at its factor, into one PNG. With `awaitsBackground` what
    // the views start on the background threads (the clock's walk of its month) lands before each update, however
    // late a loaded machine lets it finish; a view whose work is held (a scan) must not ask for it.
    void draw(const std::vector<std::pair<View, Size>>& cells, const std::string& file, double f, bool awaitsBackground = false) {
        Views laid;
        // Sizes arrive unscaled and are multiplied here, so callers must not apply the factor
        // themselves. A 360 × 220 cell at 1.25 gets a 450 × 275 frame and, with 12.5 of padding on
        // each side, takes 475 × 300.
        for (const auto& [view, size] : cells)
            laid.push_back(view.frame(ui::size(size.width * f, size.height * f), Alignment::topLeading)
                               .padding(10 * f)
                               .background(Color::black));
        // Three to a row, so the picture stays readable.
        Views rows;
        // Seven cells give the rows [0, 3), [3, 6) and [6, 7); the min keeps a last, shorter row
        // from running past the end.
        for (std::size_t i = 0; i < laid.size(); i += 3)
            rows.push_back(HStack(VerticalAlignment::top, 12, Views(laid.begin() + std::ptrdiff_t(i), laid.begin() + std::ptrdiff_t(std::min(i + 3, laid.size())))));
        View all = VStack(HorizontalAlignment::leading, 12, rows)
                       .padding(12)
                       .environment<IslandLayoutScaleKey>({ f, 2 })
                       .colorScheme(ColorScheme::dark);
        testing::LaidOutView v(all, {}, {}, &shaper, &loop.main());
        // An update can start work whose result calls for another update, so there are six passes.
        // Within a pass the awaited background work finishes first, the loop then runs what is
        // queued on it, and the update lays out the outcome.
        for (int i = 0; i < 6; ++i) {
            if (awaitsBackground) EXPECT_TRUE(loop.runUntil([] { return tarnwick::detail::backgroundWorkUnfinished() == 0; }));
            loop.runUntilIdle();
            v.root().update();
        }
        loop.advance(1);
        v.root().update();
        // Two pixels a point, so a 500 × 300 layout becomes a 1000 × 600 picture. The grey shows
        // in the gaps between the black cells.
        QPainterCanvas canvas(v.size(), 2, { 0.16, 0.17, 0.2, 1 });
        v.draw(canvas);
        EXPECT_TRUE(test::matchesReference(canvas, file));
    }
    View panel(EarSlot slot) { return EarPanelView { model, slot, [](double) {} }; }
    std::string suffix(double f) { return f == 1 ? "1x" : "125x"; }
};

TEST_F(EarPanelPictures, EveryPanelWithTheServicesEmptyStates) {
    const EarSlot slots[] = { EarSlot::none,    EarSlot::windows, EarSlot::time,    EarSlot::battery, EarSlot::weather,
                              EarSlot::timer,   EarSlot::volume,  EarSlot::wifi,    EarSlot::bluetooth, EarSlot::cpu,
                              EarSlot::gpu,     EarSlot::memory,  EarSlot::network, EarSlot::systemStats };
    for (const double f : { 1.0, 1.25 }) {
        std::vector<std::pair<View, Size>> cells;
        for (const auto slot : slots) cells.push_back({ panel(slot), contentSize(slot, f) });
        draw(cells, "ear-panels-empty-" + suffix(f) + ".png", f);
    }
}

TEST_F(EarPanelPictures, PanelsWithScriptedReadings) {
    model->volume = 0.426f;
    model->outputDeviceName = "Studio Display Speakers with a very long name";
    auto& stats = *model->systemStats;
    // The user and system shares add up to the total: 0.6 + 0.26 = 0.86.
    stats.cpuUsage = 0.86;
    stats.cpuUserUsage = 0.6;
    stats.cpuSystemUsage = 0.26;
    stats.gpuUsage = 0.55;
    stats.gpuRendererUsage = 0.4;
    // The ull suffix matters, as 16 << 30 does not fit a 32-bit int. 10 of 16 GiB in use is 62.5
    // %.
    stats.memoryTotal = 16ull << 30;
    stats.memoryUsed = 10ull << 30;
    stats.networkDownBytesPerSec = 2'400'000;
    stats.networkUpBytesPerSec = 180'000;
    std::vector<NetworkSample> samples;
    // Dividing by 4.0 and 3.0 keeps the waves smooth where integer division would make steps. The
    // first value swings between 1e5 and 1.9e6, the second between 5e4 and 3.5e5, so neither goes
    // below zero.
    for (int i = 0; i < 44; ++i) samples.push_back({ 1e6 + 9e5 * std::sin(i / 4.0), 2e5 + 1.5e5 * std::cos(i / 3.0) });
    stats.networkSamples = samples;
    for (const double f : { 1.0, 1.25 }) {
        std::vector<std::pair<View, Size>> cells;
        model->isMuted = false;
        cells.push_back({ panel(EarSlot::volume), contentSize(EarSlot::volume, f) });
        for (const auto slot : { EarSlot::cpu, EarSlot::gpu, EarSlot::memory, EarSlot::network, EarSlot::systemStats })
            cells.push_back({ panel(slot), contentSize(slot, f) });
        // The grid body is given the factor directly and a fixed unscaled size, since contentSize
        // answers only for slots.
        cells.push_back({ SystemStatsCombinedPanelBody::grid(model, IslandViewModelSettings::TileGridLayout::twoRows, f), { 360, 220 } });
        draw(cells, "ear-panels-readings-" + suffix(f) + ".png", f);
    }
    model->isMuted = true;
    draw({ { panel(EarSlot::volume), contentSize(EarSlot::volume, 1) } }, "ear-panel-volume-muted.png", 1);
}

TEST_F(EarPanelPictures, TheWiFiPanelInEachState) {
    auto& i = sim.wifi.addInterface();
    i.update([](platform::sim::SimWiFiInterface::Script& s) {
        s.ssid = "Home";
        s.rssi = -48;
        s.remembered = std::vector<std::string> { "Home", "Studio" };
        s.scan.networks = { { "Home", "h", -48, false }, { "Studio", "s", -64, false }, { "Cafe 10", "c", -70, true },
                            { "Cafe 2", "d", -70, false } };
    });
    auto& wifi = *model->wifi;
    // The panel scans when it appears: held, its scan never lands, so each state is drawn as set here rather than
    // as the scan's result, whenever a loaded machine lets the scan's thread finish.
    i.hold();
    // A scope guard: the pointer owns nothing and is non-null only so that the deleter runs. On
    // leaving the test, even early, it releases the held scan and runs the loop until the service
    // stops scanning, while the interface and the service it refers to still exist.
    const std::unique_ptr<void, std::function<void(void*)>> released { &i, [&](void*) {
        i.release();
        EXPECT_TRUE(loop.runUntil([&] { return !wifi.isScanning.get(); }));
    } };
    struct State {
        const char* name;
        std::function<void()> set;
    };
    const auto authorized = [&] { wifi.locationAuthorization = platform::LocationAuthorization::authorizedAlways; };
    // The states build on each other and must stay in this order. For example, "none found" sets
    // only the finished flag and the error, and takes its authorization and its empty list from
    // "looking".
    const State states[] = {
        // The panel reads the interface's power when it appears; the messages of the last factor's states are cleared.
        { "off", [&] {
              i.update([](platform::sim::SimWiFiInterface::Script& s) { s.powerOn = false; });
              wifi.isPoweredOn = false;
              wifi.lastScanError = std::nullopt;
              wifi.lastAssociationError = std::nullopt;
          } },
        { "denied", [&] {
              i.update([](platform::sim::SimWiFiInterface::Script& s) { s.powerOn = true; });
              wifi.isPoweredOn = true;
              wifi.locationAuthorization = platform::LocationAuthorization::denied;
          } },
        { "undetermined", [&] { wifi.locationAuthorization = platform::LocationAuthorization::notDetermined; } },
        { "looking", [&] {
              authorized();
              wifi.scannedNetworks = std::vector<WiFiNetwork> {};
              // The list is empty here and in the next state; the flag tells a search under way
              // from a finished one.
              wifi.hasCompletedScan = false;
          } },
        { "none found", [&] { wifi.hasCompletedScan = true; wifi.lastScanError = std::string("Scan failed: the interface is busy."); } },
        { "networks", [&] {
              wifi.lastScanError = std::nullopt;
              wifi.ssid = std::string("Home");
              wifi.knownNetworkSSIDs = std::set<std::string> { "Home", "Studio" };
              // The interface's scan is held, so the scripted networks are converted and set
              // directly.
              wifi.scannedNetworks = WiFiService::networksFromScan(i.script().scan.networks);
              wifi.lastAssociationError = std::string("Couldn't join “Cafe 2”: the network did not answer.");
          } },
    };
    for (const double f : { 1.0, 1.25 }) {
        std::vector<std::pair<View, Size>> cells;
        for (const auto& s : states) {
            s.set();
            // Drawn as it stands: each state in its own tree, laid out now.
            std::vector<std::pair<View, Size>> one { { panel(EarSlot::wifi), contentSize(EarSlot::wifi, f) } };
            draw(one, std::string("ear-panel-wifi-") + s.name + "-" + suffix(f) + ".png", f);
        }
        const WiFiNetwork cafe { "Cafe 10 — the long network name of the corner coffee place", "c", -70, true };
        // The same prompt without and with a message; the second gets 20 points more height.
        draw({ { View(WiFiPasswordPrompt { cafe, std::nullopt, [] {}, [](const std::string&) {} }), { 360, 120 } },
               { View(WiFiPasswordPrompt { cafe, std::string("The password is wrong, or the network refused the join for another reason."), [] {},
                                           [](const std::string&) {} }),
                 { 360, 140 } } },
             "ear-panel-wifi-prompt-" + suffix(f) + ".png", f);
    }
}

TEST_F(EarPanelPictures, CardsControlsAndTheClock) {
    using Card = SystemDashboardCard;
    std::vector<NetworkSample> samples { { 200, 100 }, { 800, 500 }, { 4000, 300 }, { 2500, 3000 }, { 500, 100 } };
    for (const double f : { 1.0, 1.25 }) {
        // The cards get ready-made text and fractions, so their readings do not come from a
        // service. The arcs stand at 1 and 0, and one network card has no samples. Six cells make
        // two rows of three.
        std::vector<std::pair<View, Size>> cells {
            { View(Card { "CPU", "cpu", PanelPalette::coral(), "86%", Card::Ring { 0.86 }, { { "System", "26%" }, { "User", "60%" }, { "Idle", "14%" } }, true, true }), { 340, 132 } },
            { View(Card { "GPU", "display", SystemStatsPanelBody::gpuColor(), "100%", Card::Arc { 1 }, {}, false, false }), { 120, 132 } },
            { View(Card { "GPU", "display", SystemStatsPanelBody::gpuColor(), "\u2014", Card::Arc { 0 }, {}, false, false }), { 120, 132 } },
            { View(Card { "Network", "network", PanelPalette::blue(), "4KB", Card::Network { samples }, {}, false, false }), { 120, 132 } },
            { View(Card { "Network", "network", PanelPalette::blue(), "0", Card::Network { {} }, {}, false, false }), { 120, 132 } },
            { View(HStack(VerticalAlignment::center, 8, { PanelCommandButton { "Mute", "speaker.slash.fill", PanelPalette::blue(), [] {} },
                                                          PanelLinkButton { "Rescan", "arrow.clockwise", [] {} },
                                                          PanelIconBadge { "speaker.wave.2.fill", PanelPalette::blue(), 36 },
                                                          PanelEmptyState { "wifi.slash", "Wi-Fi is off" } })),
              { 360, 80 } },
        };
        draw(cells, "ear-panel-cards-" + suffix(f) + ".png", f);
    }
    // The clock with dots, in a fixed month.
    const Calendar utc = Calendar::gregorian("UTC", "en_US");
    // Calendar, time zone and time are fixed, so the month drawn does not depend on the machine's
    // date.
    const Date now = *utc.date({ 2026, 12, 18, 9, 41, 7 });
    // One event lies before the fixed day, one on it and one after it. Each lasts an hour, the
    // first from 9 to 10 on the 3rd.
    for (const auto& [day, hour] : { std::pair { 3, 9 }, { 18, 14 }, { 30, 8 } }) {
        platform::CalendarEvent e;
        e.calendarItemIdentifier = "E" + std::to_string(day);
        e.startDate = *utc.date({ 2026, 12, day, hour, 0, 0 });
        e.endDate = *utc.date({ 2026, 12, day, hour + 1, 0, 0 });
        sim.eventStore.addEvent(e);
    }
    // Events and full access are in the store before the refresh, and the refresh runs before the
    // drawing, so its result can reach the picture.
    sim.eventStore.setAuthorizationStatus(platform::EventEntityType::event, platform::EventAuthorizationStatus::fullAccess);
    model->calendarGlance->refresh(true);
    model->clock.now = now;
    // The view gets the calendar the events were dated with; under another time zone an event
    // could fall on another day. The last argument makes draw wait for the clock's background
    // work.
    for (const double f : { 1.0, 1.25 })
        draw({ { View(ClockPanelBody { model }).environment<ClockCalendarKey>(utc), contentSize(EarSlot::time, f) } },
             "ear-panel-clock-" + suffix(f) + ".png", f, true);
}

}
}
