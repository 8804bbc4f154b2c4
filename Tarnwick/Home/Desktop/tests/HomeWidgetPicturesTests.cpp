// The Home widget at spans 1, 2, 3 and 8 in both schemes for each link state (helper missing, connecting,
// unresponsive, access restricted, connected with a scripted home), its climate mode picker and its
// dashboard, drawn through the Qt canvas and checked against references.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Home/HomeKitWidget.hpp"
#include "Tarnwick/Home/HomeKitWidgetParts.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using Kind = HomeAccessorySnapshot::Kind;
using Mode = HomeAccessorySnapshot::ClimateMode;
using State = HomeGlanceService::State;
using Access = HomeBridgeMessage::Access;

// Optionals not set here stay empty, which the widget's service reads as not reported.
// Reachability has to be set because the record defaults it to false.
HomeAccessorySnapshot pictureAccessory(std::string id, std::string name, Kind kind) {
    HomeAccessorySnapshot a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.kind = kind;
    a.isReachable = true;
    return a;
}

HomeSnapshot pictureHome() {
    HomeSnapshot home;
    home.homeName = "Rowan Cottage";
    auto kitchen = pictureAccessory("l1", "Kitchen Ceiling Light", Kind::light);
    kitchen.isOn = true;
    kitchen.brightness = 40;
    auto desk = pictureAccessory("l2", "Desk Lamp", Kind::light);
    desk.isOn = true;
    desk.brightness = 100;
    // Off yet still reporting a brightness, so the on state and the level disagree on purpose in
    // this record.
    auto hall = pictureAccessory("l3", "Hall Light", Kind::light);
    hall.isOn = false;
    hall.brightness = 80;
    // The only unreachable accessory; it reports neither an on state nor a brightness.
    auto porch = pictureAccessory("l4", "Porch Light", Kind::light);
    porch.isReachable = false;
    auto thermostat = pictureAccessory("t1", "Living Room", Kind::thermostat);
    thermostat.currentTemperatureC = 19.6;
    thermostat.targetTemperatureC = 21;
    thermostat.currentMode = Mode::heat;
    thermostat.targetMode = Mode::heat;
    auto door = pictureAccessory("k1", "Front Door", Kind::lock);
    door.isLocked = true;
    auto fan = pictureAccessory("f1", "Bedroom Fan", Kind::fan);
    fan.isOn = true;
    // The order is relied on by position: the test adjusts index 0, the kitchen light, and opens
    // the mode picker for index 4, the thermostat. A new accessory belongs at the end.
    home.accessories = { kitchen, desk, hall, porch, thermostat, door, fan };
    home.scenes = { { "s1", "Good Morning", HomeSceneSnapshot::SceneType::wakeUp },
                    { "s2", "Movie Night", std::nullopt },
                    { "s3", "Leave Home", HomeSceneSnapshot::SceneType::homeDeparture },
                    { "s4", "Relax", std::nullopt } };
    return home;
}

// Sets the published state directly on a service built from an empty environment, so a link state
// is pictured without a helper sending anything.
std::unique_ptr<HomeGlanceService> pictureService(State state, std::optional<Access> access, std::optional<HomeSnapshot> snapshot) {
    auto service = std::make_unique<HomeGlanceService>(HomeGlanceService::Environment {});
    service->state = state;
    service->access = access;
    service->snapshot = std::move(snapshot);
    return service;
}

// Unit and locale are fixed here, so the temperatures drawn do not follow the settings of the
// machine running the test.
std::string pictureTemperature(double c) { return WeatherGlanceService::formatTemperature(c, WeatherGlanceService::Unit::celsius, "en_GB"); }

// Columns are 140 wide with gaps of 12: span 2 gives 2 × 140 + 12 = 292 and span 3 gives 3 × 140 +
// 24 = 444. Span 8 is four columns over two rows, hence 596 wide and 292 high.
double pictureWidth(int span) { return span == 1 ? 140 : span == 2 ? 292 : span == 3 ? 444 : 596; }
double pictureHeight(int span) { return span == 8 ? 292 : 140; }

TEST(HomeWidgetPictures, EveryLinkStateAtEachSpanThePickerAndTheDashboardInBothSchemes) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::vector<std::pair<std::string, std::unique_ptr<HomeGlanceService>>> states;
    // Must stay first, since the large cell for the missing helper is taken from index 0.
    states.emplace_back("missing", pictureService(State::helperMissing, std::nullopt, std::nullopt));
    states.emplace_back("connecting", pictureService(State::connecting, std::nullopt, std::nullopt));
    states.emplace_back("unresponsive", pictureService(State::unresponsive, std::nullopt, std::nullopt));
    // Carries the same home as the connected entry, so the restricted row shows what access alone
    // changes, apart from the brightness adjusted below.
    states.emplace_back("restricted", pictureService(State::connected, Access::restricted, pictureHome()));
    // Must stay last, because the reference below is taken from the back of the list.
    states.emplace_back("connected", pictureService(State::connected, Access::authorized, pictureHome()));
    // A reference into the vector: adding another state after this point could reallocate it and
    // leave the reference dangling. The kitchen light reports 40, so the step of 25 leaves 65
    // pending while the snapshot still says 40.
    const auto& connected = states.back().second;
    // A pending brightness shows at once in the fill and the state word.
    connected->adjustBrightness(connected->snapshot.get()->accessories[0], 25);
    auto scenesOnly = pictureHome();
    scenesOnly.accessories.clear();
    auto noThermostat = pictureHome();
    // The lock goes as well as the thermostat, leaving four lights and the fan. The four scenes
    // stay in this snapshot.
    std::erase_if(noThermostat.accessories, [](const HomeAccessorySnapshot& a) { return a.kind == Kind::thermostat || a.kind == Kind::lock; });
    auto sceneless = pictureService(State::connected, Access::authorized, noThermostat);
    auto onlyScenes = pictureService(State::connected, Access::authorized, scenesOnly);

    // Both passes draw the same services, so a change made to one while drawing the first sheet
    // would show in the second.
    for (const auto scheme : { ui::ColorScheme::dark, ui::ColorScheme::light }) {
        test::PictureSheet sheet(loop, scheme == ui::ColorScheme::dark ? platform::Color { 0.05, 0.05, 0.06, 1 }
                                                                       : platform::Color { 0.9, 0.9, 0.92, 1 });
        const ui::Environment env = ui::Environment {}
                                        .with<IslandLayoutScaleKey>({ 1, 2 })
                                        .with<ui::ColorSchemeKey>(scheme)
                                        .with<GlassEffectEnabledEnvironmentKey>(false)
                                        .with<ui::LocaleKey>("en_GB");
        const auto widget = [&](HomeGlanceService& service, int span) {
            // The aliasing constructor with an empty owner gives a pointer that never deletes the
            // service. The unique pointers above keep ownership and must outlive the surfaces made
            // here; an owning pointer would delete the service twice.
            const std::shared_ptr<HomeGlanceService> home(std::shared_ptr<HomeGlanceService> {}, &service);
            return GlanceSurface { ui::View(HomeKitWidget { home, span, pictureTemperature, 0.5 })
                                       .frame(ui::size(pictureWidth(span), pictureHeight(span))),
                                   14, false, 0.82, false };
        };
        // Rows 0 to 4 hold one link state each at spans 1, 2 and 3. Rows 5 and 6 hold two span 8
        // cells each, where the second call passes the row and then advances it. Row 7 holds the
        // home with only scenes, then the picker.
        int row = 0;
        for (auto& [name, service] : states) {
            for (const int span : { 1, 2, 3 }) sheet.cell(widget(*service, span), env, row);
            ++row;
        }
        sheet.cell(widget(*states[0].second, 8), env, row);
        sheet.cell(widget(*connected, 8), env, row++);
        sheet.cell(widget(*sceneless, 8), env, row);
        sheet.cell(widget(*onlyScenes, 8), env, row++);
        for (const int span : { 1, 2, 3 }) sheet.cell(widget(*onlyScenes, span), env, row);
        // The climate mode picker as its popover shows it, with heat marked.
        const std::shared_ptr<HomeGlanceService> home(std::shared_ptr<HomeGlanceService> {}, connected.get());
        // Scale and scheme are passed by hand here and must match those in the environment above,
        // or the picker would be drawn unlike the other cells.
        const HomeWidgetDraw draw { HomeKitWidget { home, 3, pictureTemperature, 0.5 }, { 1, 2 }, scheme, false };
        const auto thermostat = connected->snapshot.get()->accessories[4];
        sheet.cell(GlanceSurface { draw.climateModePicker(thermostat), 10, false, 1, false }, env, row);
        // An expectation rather than an assertion, so a failed dark sheet still lets the light one
        // be drawn.
        EXPECT_TRUE(sheet.write(std::string("home-widget-") + (scheme == ui::ColorScheme::dark ? "dark" : "light") + ".png"));
    }
}

}
}
