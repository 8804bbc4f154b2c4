// The Bluetooth menu drawn through the Qt canvas in its states, at layout factors 1 and 1.25, glass on and
// off, on the island's black, written to the build folder and checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/SystemServicesViews/BluetoothMenuView.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Op = BluetoothService::ConnectionOperation;

// Draws the Bluetooth menu in eight fixed states and compares the result with stored pictures.
// Each State becomes its own service through serviceIn, which feeds it hardware made of closures
// over the lists below and then lets the state overwrite the published values. The test puts four
// menus side by side in one picture and repeats that for glass on and off at both factors, eight
// pictures in all. The views hold bare pointers to the services, so the services have to outlive
// them.
const std::vector<BluetoothDeviceInfo> paired { { "AA-00-00-00-00-01", "Magic Keyboard", true, 5, 16, true },
                                                { "AA-00-00-00-00-02", "Studio Headphones", false, 4, 6, false },
                                                { "AA-00-00-00-00-03", "Living Room Speaker", false, 4, 5, false },
                                                { "AA-00-00-00-00-04", "Gamepad", false, 0, 0, false } };
const std::vector<BluetoothDeviceInfo> nearby { { "BB-00-00-00-00-01", "Headset", false, 4, 6, false },
                                                { "BB-00-00-00-00-02", "Pixel 8", false, 2, 3, false } };

// A service in one state: fixed hardware, then the published values the state needs.
struct State {
    const char* what;
    // May stay empty, as for "off" and "denied", where power or authorization alone makes the
    // state.
    std::function<void(BluetoothService&)> setUp {};
    bool powered { true };
    platform::BluetoothAuthorization auth { platform::BluetoothAuthorization::allowedAlways };
};

// Power and authorization are captured by value, so the service keeps nothing of s once this
// returns. setUp runs after refresh(), so its values replace whatever the refresh published. The
// check for an empty setUp matters because calling an empty std::function throws.
std::unique_ptr<BluetoothService> serviceIn(const State& s) {
    BluetoothHardware h;
    h.pairedDevices = [] { return paired; };
    h.powerState = [p = s.powered] { return std::optional<bool>(p); };
    h.authorization = [a = s.auth] { return a; };
    // Lower case with colons, unlike the device lists: this is the Gamepad, listed as
    // AA-00-00-00-00-04. The operations and errors in the "devices" state are keyed in the same
    // form.
    h.explicitlySelectedAddresses = [] { return std::set<std::string> { "aa:00:00:00:00:04" }; };
    auto service = std::make_unique<BluetoothService>(std::move(h));
    service->refresh();
    if (s.setUp) s.setUp(*service);
    return service;
}

TEST(BluetoothMenuPictures, TheMenuInItsStatesAtBothFactorsWithGlassOnAndOff) {
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    const std::vector<State> states {
        { "devices", [](BluetoothService& s) {
             s.operations = std::map<std::string, Op> { { "aa:00:00:00:00:02", Op::connecting } };
             s.deviceErrors = std::map<std::string, std::string> {
                 { "aa:00:00:00:00:03", "Living Room Speaker didn't respond. Make sure it's on, nearby, and available to connect, then try again." }
             };
         } },
        { "searching", [](BluetoothService& s) {
             s.showsNearbyDevices = true;
             s.isDiscovering = true;
             s.nearbyDevices = nearby;
         } },
        { "comparison", [](BluetoothService& s) {
             s.showsNearbyDevices = true;
             s.nearbyDevices = nearby;
             s.isPairing = true;
             s.pairingDevice = nearby[0];
             // The code is a string, so its leading zero reaches the menu; as a number it would
             // read 42917.
             s.pairingPrompt = BluetoothPairingPrompt::confirmation("042917");
         } },
        { "passkey", [](BluetoothService& s) {
             s.showsNearbyDevices = true;
             s.nearbyDevices = nearby;
             s.isPairing = true;
             s.pairingDevice = nearby[1];
             s.pairingPrompt = BluetoothPairingPrompt::passkey("008812");
         } },
        { "pin", [](BluetoothService& s) {
             s.showsNearbyDevices = true;
             s.nearbyDevices = nearby;
             s.isPairing = true;
             s.pairingDevice = nearby[0];
             s.pairingPrompt = BluetoothPairingPrompt::pin();
         } },
        { "waiting", [](BluetoothService& s) {
             s.showsNearbyDevices = true;
             s.nearbyDevices = nearby;
             s.isPairing = true;
             s.pairingDevice = nearby[0];
             s.pairingPrompt = BluetoothPairingPrompt::authenticating();
         } },
        { "off", {}, false },
        { "denied", {}, true, platform::BluetoothAuthorization::denied },
    };
    for (const bool glass : { true, false }) {
        for (const double f : { 1.0, 1.25 }) {
            // Four states a picture.
            for (std::size_t first = 0; first < states.size(); first += 4) {
                // Declared before the cells and the view, so it is destroyed after them, and their
                // pointers stay valid to the end of the pass.
                std::vector<std::unique_ptr<BluetoothService>> services;
                Views cells;
                for (std::size_t i = first; i < std::min(states.size(), first + 4); ++i) {
                    services.push_back(serviceIn(states[i]));
                    cells.push_back(View(BluetoothMenuView { services.back().get(), [] {}, [] {}, [](double) {} })
                                        .frame(ui::width(360 * f), ui::Alignment::top)
                                        .background(Color::black));
                }
                const Environment env = Environment {}
                                            .with<ColorSchemeKey>(ColorScheme::dark)
                                            .with<GlassEffectEnabledEnvironmentKey>(glass)
                                            .with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 });
                testing::LaidOutView view(HStack(VerticalAlignment::top, 12, cells).padding(12), {}, env, &shaper, &loop.main());
                // Work on the loop can change what the view shows, and an update can queue more
                // work, so the two alternate. The fixed count gives a settled layout for drawing
                // without depending on a signal that nothing more is coming.
                for (int i = 0; i < 6; ++i) {
                    loop.runUntilIdle();
                    view.root().update();
                }
                // The backdrop is a dark grey rather than black, so the edges of the black cells
                // show in the picture.
                platform::desktop::QPainterCanvas canvas(view.size(), 2, { 0.16, 0.17, 0.2, 1 });
                view.draw(canvas);
                // With glass on, f at 1.25 and first at 4 the name is
                // bluetooth-menu-glass-1.25x-b.png. There are just two suffixes, so a ninth state
                // would start a third group that shares the name of the second.
                const std::string name = std::string("bluetooth-menu-") + (glass ? "glass" : "plain") + (f == 1 ? "-1x" : "-1.25x") +
                                         (first == 0 ? "-a" : "-b") + ".png";
                // An expectation rather than an assertion, so one differing picture doesn't keep
                // the rest from being drawn and compared.
                EXPECT_TRUE(test::matchesReference(canvas, name));
            }
        }
    }
}

}
}
