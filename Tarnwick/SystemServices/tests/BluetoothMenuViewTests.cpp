/*
 * Drives the Bluetooth menu and its pairing prompt as laid-out views over a service on simulated
 * hardware. Tests click visible text or press keys, let the virtual loop settle, then compare the
 * service's published state, the calls the hardware recorded and the text on screen. The fixture
 * shares one loop between machine, service and view, so results are read after settling. The
 * device row and the PIN prompt are also tested directly, without a service.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServicesViews/BluetoothMenuView.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using testing::LaidOutView;
using Prompt = BluetoothPairingPrompt;

TEST(BluetoothDeviceRowWords, StatusValueHintAndHelpAsATable) {
    const BluetoothDeviceInfo on { "AA-01", "Keys", true, 5, 16, false };
    const BluetoothDeviceInfo off { "AA-02", "Pad", false, 5, 32, false };
    using Op = BluetoothService::ConnectionOperation;
    struct Case { BluetoothDeviceInfo d; std::optional<Op> op; std::optional<std::string> label; const char* status; const char* value; const char* hint; const char* help; };
    // The rows show what wins: an action label replaces the words even for a connected device,
    // then a running operation, then the connection state. Hint and help ignore the operation, so
    // Keys, still connected while being forgotten, keeps "Disconnect from this device".
    for (const Case& c : std::vector<Case> {
             { on, std::nullopt, "Pair", "Pair", "Pair", "Pair with this device", "Pair with Keys\nAA-01" },
             { off, Op::connecting, std::nullopt, "Connecting…", "Connecting", "Connect to this device", "Connect to Pad\nAA-02" },
             { on, Op::disconnecting, std::nullopt, "Disconnecting…", "Disconnecting", "Disconnect from this device", "Disconnect from Keys\nAA-01" },
             { on, Op::forgetting, std::nullopt, "Forgetting…", "Forgetting", "Disconnect from this device", "Disconnect from Keys\nAA-01" },
             { on, std::nullopt, std::nullopt, "Connected", "Connected", "Disconnect from this device", "Disconnect from Keys\nAA-01" },
             { off, std::nullopt, std::nullopt, "Connect", "Not connected", "Connect to this device", "Connect to Pad\nAA-02" },
         }) {
        BluetoothDeviceRow row { .device = c.d, .operation = c.op, .actionLabel = c.label };
        EXPECT_EQ(row.statusText(), c.status);
        EXPECT_EQ(row.accessibilityValueText(), c.value);
        EXPECT_EQ(row.accessibilityHintText(), c.hint);
        EXPECT_EQ(row.helpText(), c.help);
    }
    // Spaces make a screen reader speak single digits instead of a number, and the leading zero
    // survives.
    EXPECT_EQ(BluetoothPairingPromptView::codeAccessibilityLabel("012345"), "Pairing code 0 1 2 3 4 5");
}

// The menu over a service on the simulated machine, hit-tested through the view layer.
class BluetoothMenuTest : public ::testing::Test {
protected:
    // Member initializers have already built the service here, so these values reach it at its
    // next refresh. The stored accessory selection and the dormancy flag are process-wide and
    // would carry over from an earlier test.
    BluetoothMenuTest() {
        UserDefaults::standard().removeObject(bluetoothExplicitAccessoriesKey);
        SystemActivity::shared().isDormant = false;
        bt.power = true;
        bt.devices = { { "AA-00-00-00-00-01", "Keyboard", "", 5, 16, true, true }, { "AA-00-00-00-00-03", "Speaker", "", 4, 5, false, true } };
    }
    void show(double factor = 1) {
        // The callback samples the list state at the moment settings open. Reading it after
        // settling could not tell which of the two happened first.
        BluetoothMenuView menu { service.get(), [this] {
                                    settingsOpened = true;
                                    nearbyOpenWhenSettingsOpened = service->showsNearbyDevices.get();
                                },
                                 [] {}, [this](double h) { heights.push_back(h); } };
        view = std::make_unique<LaidOutView>(View(std::move(menu)), ProposedSize(360.0, std::nullopt),
                                             Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }), nullptr, &loop.main());
        settle();
    }
    // Four rounds alternate loop and view update, because an update can queue work that a later
    // update has to show. With seconds given, the clock moves in 0.05 s steps (3.2 s is 64 steps)
    // and the view is updated once more at the end.
    void settle(double seconds = 0) {
        for (int i = 0; i < 4; ++i) {
            loop.runUntilIdle();
            if (view) view->root().update();
        }
        for (long step = 0, steps = std::lround(seconds / 0.05); step < steps; ++step) {
            loop.advance(0.05);
            loop.runUntilIdle();
        }
        if (view) view->root().update();
    }
    // Ends the search before pairing, so the pairing session can start without waiting for the
    // search to stop. On return the prompt is up and bt.lastPairing points to the attempt.
    void openPairing() {
        service->showNearbyDevices();
        bt.devices.push_back({ "BB-00-00-00-00-09", "Headset", "", 4, 6, false, false });
        bt.lastSearch->find(bt.devices.back());
        bt.lastSearch->finish(0, false);
        settle();
        service->pair(service->nearbyDevices->front());
        settle();
    }

    // Declaration order matters: the machine needs the loop, and the service needs the machine.
    // Destruction runs in reverse, so the view goes before the service it shows.
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    platform::sim::SimBluetooth& bt { machine.bluetooth };
    std::unique_ptr<BluetoothService> service { std::make_unique<BluetoothService>(BluetoothHardware::live()) };
    std::unique_ptr<LaidOutView> view;
    std::vector<double> heights;
    bool settingsOpened { false };
    // Starts true, so the test fails if the settings callback is not called at all.
    bool nearbyOpenWhenSettingsOpened { true };
};

TEST_F(BluetoothMenuTest, ATapOnAPairedRowTogglesItsConnection) {
    show();
    EXPECT_TRUE(service->isActiveRefreshing());
    EXPECT_TRUE(view->find(testing::text("My Devices")));
    view->click(testing::text("Speaker"));
    settle(1);
    EXPECT_EQ(bt.calls, (std::vector<std::string> { "open AA-00-00-00-00-03" }));
    EXPECT_FALSE(heights.empty());

    // While the power changes every row is disabled.
    bt.powerFollows = false;
    service->setPower(false);
    settle();
    ASSERT_TRUE(service->isChangingPower.get());
    view->click(testing::text("Keyboard"));
    // Long enough for a wrongly accepted tap to reach the hardware and show up in the calls.
    settle(3.2);
    EXPECT_EQ(bt.calls, (std::vector<std::string> { "open AA-00-00-00-00-03", "power off" })) << "the row took no tap";
}

TEST_F(BluetoothMenuTest, PowerOffShowsThePlaceholderAndADisabledPairEntry) {
    bt.power = false;
    show();
    EXPECT_TRUE(view->find(testing::text("Bluetooth is off")));
    EXPECT_TRUE(view->find(testing::text("Turn on Bluetooth to pair a new device.")));
    view->click(testing::text("Pair new device…"));
    settle();
    EXPECT_FALSE(service->showsNearbyDevices.get()) << "disabled, it takes no tap";

    // Power is still off here, so this also shows that missing permission takes precedence over
    // the power placeholder and replaces the pairing entry.
    machine.permissions.setBluetooth(platform::BluetoothAuthorization::denied);
    service->refresh();
    settle();
    EXPECT_TRUE(view->find(testing::text("Bluetooth access is off")));
    EXPECT_FALSE(view->find(testing::text("Bluetooth is off")));
    EXPECT_TRUE(view->find(testing::text("Open Bluetooth Privacy Settings…")));
    EXPECT_FALSE(view->find(testing::text("Pair new device…")));
}

TEST_F(BluetoothMenuTest, ThePINPromptShowsItsFieldAndADisabledPair) {
    show();
    openPairing();
    auto* attempt = bt.lastPairing;
    ASSERT_TRUE(attempt);
    attempt->emit([](const auto& h) { h.pinRequested(); });
    settle();
    ASSERT_TRUE(view->find(testing::text("PIN"))) << "the field's placeholder";
    view->click(testing::text("Pair"));
    settle();
    EXPECT_TRUE(attempt->pins.empty()) << "no PIN, no submission";
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::pin());
}

TEST_F(BluetoothMenuTest, EscapeCancelsEveryPrompt) {
    show();
    // Kind 0 sends no event and so cancels the initial connecting prompt; 1 is a code comparison,
    // 2 a passkey to type and 3 a PIN request. The list is closed after each round so that the
    // next one opens it afresh.
    for (int kind = 0; kind < 4; ++kind) {
        openPairing();
        auto* attempt = bt.lastPairing;
        ASSERT_TRUE(attempt);
        if (kind == 1) attempt->requestConfirmation(12);
        if (kind == 2) attempt->emit([](const auto& h) { h.passkeyShown(99); });
        if (kind == 3) attempt->emit([](const auto& h) { h.pinRequested(); });
        settle();
        ASSERT_TRUE(service->isPairing.get());
        view->key(keyCode::escape);
        settle();
        EXPECT_FALSE(service->isPairing.get()) << kind;
        service->hideNearbyDevices();
        settle();
    }
}

TEST_F(BluetoothMenuTest, SettingsCloseTheNearbyListFirst) {
    show();
    openPairing();
    ASSERT_TRUE(service->showsNearbyDevices.get());
    view->click(testing::text("Bluetooth Settings…"));
    settle();
    EXPECT_TRUE(settingsOpened);
    EXPECT_FALSE(nearbyOpenWhenSettingsOpened);
    EXPECT_FALSE(service->isPairing.get());
}

TEST_F(BluetoothMenuTest, TheNearbyListAndItsFooter) {
    show();
    view->click(testing::text("Pair new device…"));
    settle();
    EXPECT_TRUE(service->showsNearbyDevices.get());
    EXPECT_TRUE(view->find(testing::text("Looking for devices…")));
    EXPECT_TRUE(view->find(testing::text("Searching…")));
    // Kept to compare identity: a second search would put a different object in bt.lastSearch.
    const auto* search = bt.lastSearch;
    view->click(testing::text("Search again"));
    settle();
    EXPECT_EQ(bt.lastSearch, search) << "disabled while searching";
    bt.lastSearch->finish(0, false);
    settle();
    EXPECT_TRUE(view->find(testing::text("No new devices found")));
    EXPECT_TRUE(view->find(testing::text("Put your device in pairing mode, then choose it above.")));
    view->click(testing::text("Back"));
    settle();
    EXPECT_FALSE(service->showsNearbyDevices.get());
}

}
}

namespace tarnwick {
namespace {

TEST(BluetoothPairingPromptInput, ReturnSubmitsOnlyAQualifyingPINAndEscapeCancels) {
    std::vector<std::string> submitted;
    int cancels = 0;
    // The callbacks capture the two locals by reference, so those are declared first and outlive
    // the view.
    testing::Input in(View(BluetoothPairingPromptView { .device = { "BB-01", "Headset" },
                                                       .prompt = BluetoothPairingPrompt::pin(),
                                                       .cancel = [&] { ++cancels; },
                                                       .submitPIN = [&](const std::string& pin) { submitted.push_back(pin); } }),
                      { 320, 200 });
    in.loop.runUntilIdle();
    in.root().update();
    in.click(testing::text("PIN"));
    in.key(keyCode::returnKey, "\r");
    EXPECT_TRUE(submitted.empty()) << "an empty PIN is not submitted";
    in.click(testing::text("Pair"));
    EXPECT_TRUE(submitted.empty()) << "Pair is disabled";
    // The limit is 16 bytes. These 17 digits are refused on Return; deleting the last one leaves
    // 1234567890123456, which is submitted once. The root is updated after each edit so that
    // Return acts on the new text.
    ASSERT_TRUE(in.type("12345678901234567"));
    in.root().update();
    in.key(keyCode::returnKey, "\r");
    EXPECT_TRUE(submitted.empty()) << "17 bytes is too long";
    in.key(keyCode::deleteBackward);
    in.root().update();
    in.key(keyCode::returnKey, "\r");
    EXPECT_EQ(submitted, (std::vector<std::string> { "1234567890123456" }));
    in.key(keyCode::escape);
    EXPECT_EQ(cancels, 1) << "Escape cancels from the field";
}

}
}
