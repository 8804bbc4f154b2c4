/*
 * Exercises the Bluetooth service against a simulated radio: listing, power, refresh timing,
 * dormancy, connecting, searching and pairing. A test scripts the radio through bt, calls the
 * service, runs the loop with settle and then reads the published values or the recorded calls.
 * Pairing runs from search to found device, attempt events and a final check that the device is
 * paired. Time is virtual, so time-outs of up to 90 seconds are crossed by stepping the clock
 * slightly past them. Stored accessory selections and the dormancy flag belong to the process, so
 * the fixture resets them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"

namespace tarnwick {
namespace {

namespace status = platform::bluetoothStatus;
using Auth = platform::BluetoothAuthorization;
using Prompt = BluetoothPairingPrompt;
using Op = BluetoothService::ConnectionOperation;

// The last two flags are connected and paired. Keyboard and mouse are paired and connected, the
// speaker and the unknown device are paired but disconnected, and the headset is neither, which
// makes it the candidate for pairing.
const platform::BluetoothDeviceRecord keyboard { "AA-00-00-00-00-01", "keyboard", "", 5, 16, true, true };
const platform::BluetoothDeviceRecord mouse { "AA-00-00-00-00-02", "Apple Mouse", "", 5, 32, true, true };
const platform::BluetoothDeviceRecord speaker { "AA-00-00-00-00-03", "Speaker", "", 4, 5, false, true };
const platform::BluetoothDeviceRecord unknown { "AA-00-00-00-00-04", "Mystery", "", 0, 0, false, true };
const platform::BluetoothDeviceRecord headset { "BB-00-00-00-00-09", "Headset", "", 4, 6, false, false };

// The service over the live hardware value of a simulated machine, on the virtual clock.
class BluetoothServiceTest : public ::testing::Test {
protected:
    // A selection left in the defaults would make the unknown device visible and change the
    // expected counts, so it is removed first.
    BluetoothServiceTest() {
        UserDefaults::standard().removeObject(bluetoothExplicitAccessoriesKey);
        SystemActivity::shared().isDormant = false;
        bt.power = true;
        bt.devices = { keyboard, mouse, speaker, unknown };
    }
    // Runs even when an ASSERT leaves a test early, so a dormant state cannot leak into the next
    // test.
    ~BluetoothServiceTest() override { SystemActivity::shared().isDormant = false; }

    // Without seconds it runs the queued work and leaves the clock alone. Otherwise time moves in
    // 0.05 s steps, with the loop drained after each, so work started by one timer runs before the
    // next is due. Rounding keeps the step count whole: 5.2 s is 104 steps.
    void settle(double seconds = 0) {
        loop.runUntilIdle();
        for (long step = 0, steps = std::lround(seconds / 0.05); step < steps; ++step) {
            loop.advance(0.05);
            loop.runUntilIdle();
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : service->devices.get()) out.push_back(d.name);
        return out;
    }
    // Opens the nearby list with its search and finds the headset.
    void searchAndFind() {
        service->beginActiveRefresh();
        service->showNearbyDevices();
        ASSERT_TRUE(service->isDiscovering.get());
        ASSERT_TRUE(bt.lastSearch);
        // The headset also joins the machine's own records, as the last entry. Tests later mark it
        // paired through bt.devices.back(), so nothing may be appended after it.
        bt.devices.push_back(headset);
        bt.lastSearch->find(headset);
        settle();
        ASSERT_EQ(service->nearbyDevices->size(), 1u);
    }
    // Code 0 is a normal end; another code makes the search fail with that status.
    void finishSearch(std::int32_t code = 0) {
        bt.lastSearch->finish(code, false);
        settle();
    }

    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    platform::sim::SimBluetooth& bt { machine.bluetooth };
    std::unique_ptr<BluetoothService> service { std::make_unique<BluetoothService>(BluetoothHardware::live()) };
};

TEST_F(BluetoothServiceTest, RefreshListsOrdersAndCounts) {
    service->refresh();
    EXPECT_EQ(names(), (std::vector<std::string> { "Apple Mouse", "keyboard", "Speaker" }))
        << "connected first, names ignoring case; an unknown class that is neither connected nor selected stays hidden";
    EXPECT_EQ(service->pairedDeviceCount.get(), 3);
    EXPECT_EQ(service->connectedDeviceCount.get(), 2);
    EXPECT_EQ(service->primaryDeviceName.get(), "Apple Mouse");

    // Selected explicitly, the unknown device is listed.
    service->hardware.rememberAccessory("aa:00:00:00:00:04", true);
    // The address was remembered in lower case with colons, while the record has capitals and
    // dashes. The service matches both spellings, and the count rises from 3 to 4.
    service->refresh();
    EXPECT_EQ(service->pairedDeviceCount.get(), 4);

    // An unchanged refresh announces nothing.
    int changes = 0;
    // Refreshes repeat on a timer, so announcing equal values would wake observers at every tick.
    auto watching = service->objectWillChange.connect([&] { ++changes; });
    service->refresh();
    EXPECT_EQ(changes, 0);
}

TEST_F(BluetoothServiceTest, RefreshByPermissionAndPower) {
    struct Case { Auth auth; std::optional<bool> power; bool denied; bool poweredOn; int listed; int connected; };
    // An undetermined permission counts as permitted. Denied or restricted access empties the list
    // but still reports the radio on, while unknown power counts as off and keeps the three
    // devices listed.
    for (const Case c : std::initializer_list<Case> {
             { Auth::notDetermined, true, false, true, 3, 2 },
             { Auth::allowedAlways, true, false, true, 3, 2 },
             { Auth::restricted, true, true, true, 0, 0 },
             { Auth::denied, true, true, true, 0, 0 },
             { Auth::allowedAlways, std::nullopt, false, false, 3, 0 },
             { Auth::allowedAlways, false, false, false, 3, 0 },
         }) {
        machine.permissions.setBluetooth(c.auth);
        bt.power = c.power;
        // A fresh service per case keeps the list and power state of the previous row out of the
        // result.
        BluetoothService s(BluetoothHardware::live());
        s.refresh();
        EXPECT_EQ(s.permissionDenied.get(), c.denied) << int(c.auth);
        EXPECT_EQ(s.isPoweredOn.get(), c.poweredOn);
        EXPECT_EQ(s.pairedDeviceCount.get(), c.listed);
        EXPECT_EQ(s.connectedDeviceCount.get(), c.connected) << "power off or unknown lists every device disconnected";
        if (c.connected == 0) EXPECT_EQ(s.primaryDeviceName.get(), std::nullopt);
    }
}

TEST_F(BluetoothServiceTest, PowerGoingOffResetsTheRadioStateButOnDoesNot) {
    service->start();
    // The observer is attached through the loop, so its existence is checked after settling.
    settle();
    ASSERT_TRUE(service->hasConnectionObserver());
    EXPECT_EQ(service->connectionStates().size(), 2u) << "the connected devices, noted by the observer";
    bt.power = false;
    service->refresh();
    // The generation rises when power is lost and stays put when it returns. The noted connection
    // states go with it, since they described the radio before it was switched off.
    EXPECT_EQ(service->radioGeneration(), 1);
    EXPECT_TRUE(service->connectionStates().empty());
    bt.power = true;
    service->refresh();
    EXPECT_EQ(service->radioGeneration(), 1);
}

// No timer exists before start. It then runs every 5 s, or every 2 s while a menu is actively
// refreshing. The second start is not counted, so a single stop removes the timer.
TEST_F(BluetoothServiceTest, TheCadenceAndStartingTwice) {
    EXPECT_EQ(service->timerInterval(), std::nullopt);
    service->start();
    service->start();
    EXPECT_EQ(service->timerInterval(), 5.0);
    service->beginActiveRefresh();
    EXPECT_EQ(service->timerInterval(), 2.0);
    service->endActiveRefresh();
    EXPECT_EQ(service->timerInterval(), 5.0);
    service->stop();
    EXPECT_EQ(service->timerInterval(), std::nullopt);
    settle();
    EXPECT_FALSE(service->hasConnectionObserver()) << "stopped and hidden, nothing is observed";
    EXPECT_EQ(bt.connectionObservers(), 0u);

    // Ticks refresh: a device that appears is listed within the interval.
    service->start();
    settle();
    bt.devices.push_back({ "AA-00-00-00-00-05", "Pad", "", 5, 0, false, true });
    // Just past one 5 s tick, which takes the count from 3 to 4 without a call to refresh.
    settle(5.2);
    EXPECT_EQ(service->pairedDeviceCount.get(), 4);
}

TEST_F(BluetoothServiceTest, DormancyStopsTheTimerAndWakingRefreshesOnce) {
    service->start();
    settle();
    SystemActivity::shared().isDormant = true;
    settle();
    EXPECT_TRUE(service->isDormant());
    EXPECT_EQ(service->timerInterval(), std::nullopt);

    // While dormant a notification is noted but refreshes nothing.
    bt.setConnected("AA-00-00-00-00-03", true);
    settle();
    // The state is stored at once under the normalized address, while the published count stays at
    // 2 until waking.
    EXPECT_EQ(service->connectionStates().at("aa:00:00:00:00:03"), true);
    EXPECT_EQ(service->connectedDeviceCount.get(), 2);

    SystemActivity::shared().isDormant = false;
    settle();
    EXPECT_EQ(service->timerInterval(), 5.0);
    EXPECT_EQ(service->connectedDeviceCount.get(), 3) << "waking refreshes";
}

TEST_F(BluetoothServiceTest, ANotificationOfAnOlderObserverChangesNothing) {
    service->start();
    settle();
    const int generation = service->connectionGeneration();
    // An event carries the generation of the observer that produced it. One from a replaced
    // observer is dropped before it touches the states, so the next accepted event gets version 1.
    service->handleConnectionEvent(generation - 1, "AA-00-00-00-00-03", true);
    EXPECT_FALSE(service->connectionStates().count("aa:00:00:00:00:03"));
    // The machine's record still says the speaker is disconnected. The count reaches 3 because the
    // noted event outweighs that record.
    service->handleConnectionEvent(generation, "AA-00-00-00-00-03", true);
    EXPECT_EQ(service->eventVersions().at("aa:00:00:00:00:03"), 1);
    EXPECT_EQ(service->connectedDeviceCount.get(), 3);
}

TEST_F(BluetoothServiceTest, MetadataIsReadAtMostEveryThirtySeconds) {
    // These facts give the unclassified device a new name and a kind, so Mystery is listed as
    // Headphones X although it was neither connected nor selected.
    bt.facts = { { "AA-00-00-00-00-04", "Headphones X", std::nullopt, "audio-headphones" } };
    service->beginActiveRefresh();
    settle();
    EXPECT_EQ(bt.factsReads, 1);
    EXPECT_EQ(names(), (std::vector<std::string> { "Apple Mouse", "keyboard", "Headphones X", "Speaker" })) << "its class lists it";
    service->endActiveRefresh();
    service->beginActiveRefresh();
    settle();
    EXPECT_EQ(bt.factsReads, 1) << "throttled";
    service->endActiveRefresh();
    // The service was not started, so no timer runs while the menu is closed. The second read
    // comes from reopening it after the 30 s have passed.
    settle(30.1);
    service->beginActiveRefresh();
    settle();
    EXPECT_EQ(bt.factsReads, 2);
}

// MARK: Operations

TEST_F(BluetoothServiceTest, PowerChangesAndTheirSentences) {
    service->refresh();
    service->setPower(false);
    // The flag is set inside the call, before the loop runs, so a second change is refused
    // straight away.
    EXPECT_TRUE(service->isChangingPower.get());
    EXPECT_FALSE(service->canChangePower());
    settle();
    EXPECT_FALSE(service->isChangingPower.get());
    EXPECT_FALSE(service->isPoweredOn.get());
    EXPECT_EQ(service->lastError.get(), std::nullopt);

    // The radio now takes the request but keeps its state. The service waits for the change before
    // reporting failure, hence the 3.2 s; the unknown power further down fails without any
    // waiting.
    bt.powerFollows = false;
    service->setPower(true);
    settle(3.2);
    EXPECT_EQ(service->lastError.get(), "Couldn't turn Bluetooth on. Try your desktop's Bluetooth settings.");

    bt.power = std::nullopt;
    service->setPower(true);
    settle();
    EXPECT_EQ(service->lastError.get(), "Bluetooth power control isn't available. Use your desktop's Bluetooth settings.");
}

TEST_F(BluetoothServiceTest, ConnectingAndItsRefusals) {
    service->beginActiveRefresh();
    settle();
    // Disconnected devices sort last, so the speaker is at the back. The copy keeps its details
    // while refreshes replace the list.
    const BluetoothDeviceInfo sp = service->devices->back();
    ASSERT_EQ(sp.name, "Speaker");
    // Holding the answer keeps the first request running, so the second one meets an operation in
    // progress.
    bt.holdsConnectionAnswers = true;
    auto first = service->toggleConnection(sp);
    loop.runUntilIdle();
    EXPECT_EQ(service->operations->at("aa:00:00:00:00:03"), Op::connecting);
    EXPECT_TRUE(service->hasConnectionObserver());
    auto second = service->toggleConnection(sp);
    settle(0.1);
    EXPECT_TRUE(second.isFinished()) << "refused while the first runs";
    EXPECT_FALSE(service->canChangePower());
    bt.releaseConnectionAnswers();
    settle(1);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(service->operations->empty());
    EXPECT_EQ(service->connectedDeviceCount.get(), 3);
    EXPECT_TRUE(service->hardware.explicitlySelectedAddresses().count("aa:00:00:00:00:03")) << "a success selects the accessory";
    EXPECT_EQ(bt.calls, (std::vector<std::string> { "open AA-00-00-00-00-03" }));

    // An address no longer listed.
    (void)service->toggleConnection({ "CC-00-00-00-00-00", "Gone" });
    // With no row to carry the message, it goes to lastError. No hardware call is made, as the
    // unchanged call count below confirms.
    settle();
    EXPECT_EQ(service->lastError.get(), "This device is no longer paired. Choose Pair new device to add it again.");

    // Refused while the nearby list shows or a forget confirmation waits.
    service->showNearbyDevices();
    (void)service->toggleConnection(sp);
    // The list is closed first, so the next refusal can come only from the waiting forget
    // confirmation.
    service->hideNearbyDevices();
    service->pendingForgetDevice = sp;
    (void)service->toggleConnection(sp);
    settle();
    EXPECT_EQ(bt.calls.size(), 1u);
    EXPECT_TRUE(service->holdsPanelOpen());
}

TEST_F(BluetoothServiceTest, ConnectionOutcomesAndTheirSentences) {
    service->beginActiveRefresh();
    settle();
    // Looks the device up anew for each step, because a toggle needs its current connection state.
    // An unknown name gives an empty value.
    const auto find = [&](const std::string& name) {
        for (const auto& d : service->devices.get())
            if (d.name == name) return d;
        return BluetoothDeviceInfo {};
    };
    // A connect that times out.
    bt.connectionAnswers["AA-00-00-00-00-03"] = { status::timeout, false };
    (void)service->toggleConnection(find("Speaker"));
    settle(2);
    EXPECT_EQ(service->deviceErrors->at("aa:00:00:00:00:03"),
              "Speaker didn't respond. Make sure it's on, nearby, and available to connect, then try again.");

    // A disconnect that reports success while the device stays among the input devices fails.
    bt.inputs = { { "AA-00-00-00-00-01", "keyboard", true } };
    // Code 0 claims success, but the keyboard is still among the input devices, and that evidence
    // decides. The 2.5 s below let the service finish checking before it reports the failure.
    bt.connectionAnswers["AA-00-00-00-00-01"] = { 0, false };
    (void)service->toggleConnection(find("keyboard"));
    settle(2.5);
    EXPECT_EQ(service->deviceErrors->at("aa:00:00:00:00:01"),
              "Bluetooth still reports keyboard connected. Try disconnecting it in your desktop's Bluetooth settings.");

    // A connect during which only a disconnect notification arrives, answered connected (its input device
    // appears; the system sends no connect notification).
    bt.connectionAnswers["AA-00-00-00-00-03"] = { 0, false };
    // The answer is held so that the disconnect event lands while the connect is still running.
    bt.holdsConnectionAnswers = true;
    (void)service->toggleConnection(find("Speaker"));
    loop.runUntilIdle();
    ASSERT_EQ(service->operations->at("aa:00:00:00:00:03"), BluetoothService::ConnectionOperation::connecting);
    bt.inputs = { { "AA-00-00-00-00-03", "Speaker", false } };
    // The current generation makes the event count. It contradicts the running connect, so the
    // request fails even though the speaker then appears as an input device.
    service->handleConnectionEvent(service->connectionGeneration(), "AA-00-00-00-00-03", false);
    bt.releaseConnectionAnswers();
    settle(2);
    // Left in place, the entry would keep presenting the speaker as a connected input device in
    // the next step.
    bt.inputs.clear();
    EXPECT_EQ(service->deviceErrors->at("aa:00:00:00:00:03"), "Speaker changed connection state before the request finished. Try again.");

    // A disconnect answered with code 2 and not connected succeeds.
    bt.connectionAnswers["AA-00-00-00-00-02"] = { 2, true };
    (void)service->toggleConnection(find("Apple Mouse"));
    settle(2);
    EXPECT_FALSE(service->deviceErrors->count("aa:00:00:00:00:02"));
    EXPECT_FALSE(find("Apple Mouse").isConnected);
}

// MARK: Pairing flow

TEST(BluetoothOperationSentences, AsATable) {
    struct Case { std::int32_t code; const char* sentence; };
    // Code 31 has its own sentence with two hex digits. Codes without a sentence are printed as
    // eight digits of the unsigned 32-bit value, so -2 becomes 0xFFFFFFFE. The second argument
    // completes "Couldn't ...".
    for (const Case c : std::initializer_list<Case> {
             { status::notPermitted, "Bluetooth didn't allow Tarnwick to do this. Check that your user account may use Bluetooth on this computer, then try again." },
             { status::busy, "Bluetooth is busy. Wait a moment, then try again." },
             { status::unsupported, "Bluetooth doesn't support this pairing operation for this device. Try your desktop's Bluetooth settings." },
             { 31, "Bluetooth reported an unspecified pairing error (0x1F). Cancel the request on both devices and try again." },
             { 1, "Couldn't pair this device (0x00000001). Put the device in pairing mode and try again." },
             { -2, "Couldn't pair this device (0xFFFFFFFE). Put the device in pairing mode and try again." },
         })
        EXPECT_EQ(bluetoothOperationErrorMessage(c.code, "pair this device"), c.sentence) << c.code;
}

TEST_F(BluetoothServiceTest, ASearchListsFoundDevicesOnceAndNeverThePairedOnes) {
    searchAndFind();
    // Same address in another spelling, so it updates the existing entry instead of adding one.
    // The keyboard that follows is already paired and is left out.
    bt.lastSearch->find({ "bb:00:00:00:00:09", "Headset Pro", "", 4, 6, false, false });
    bt.lastSearch->find(keyboard);
    settle();
    ASSERT_EQ(service->nearbyDevices->size(), 1u);
    EXPECT_EQ(service->nearbyDevices->front().name, "Headset Pro") << "the later record";
    EXPECT_FALSE(service->canPairNewDevice());

    // Found elsewhere paired, it leaves the list at the next refresh.
    bt.devices.back().paired = true;
    service->refresh();
    EXPECT_TRUE(service->nearbyDevices->empty());
}

TEST_F(BluetoothServiceTest, SearchTimeOutAndFailure) {
    service->beginActiveRefresh();
    service->showNearbyDevices();
    // Just past the 45 s limit of a search that reports no end.
    settle(45.1);
    EXPECT_FALSE(service->isDiscovering.get());
    EXPECT_EQ(service->lastError.get(), "The search didn't finish. Put your device in pairing mode and search again.");
    // The simulator may have released the search by now, so the pointer is tested before it is
    // read.
    EXPECT_TRUE(bt.lastSearch == nullptr || bt.lastSearch->stopped);

    service->startDiscovery();
    finishSearch(status::busy);
    EXPECT_EQ(service->lastError.get(), "Bluetooth is busy. Wait a moment, then try again.");
    // This fails the start itself, so the message is there without running the loop.
    bt.searchStartCode = status::unsupported;
    service->startDiscovery();
    EXPECT_EQ(service->lastError.get(), "Bluetooth doesn't support this pairing operation for this device. Try your desktop's Bluetooth settings.");
    EXPECT_FALSE(service->isDiscovering.get());
}

TEST_F(BluetoothServiceTest, PairingWhileSearchingWaitsForTheSearchThenTakesAPIN) {
    searchAndFind();
    service->pair(service->nearbyDevices->front());
    EXPECT_TRUE(service->isPairing.get());
    EXPECT_TRUE(service->holdsPanelOpen());
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::connecting());
    EXPECT_TRUE(bt.lastSearch->stopRequested);
    EXPECT_EQ(bt.lastPairing, nullptr) << "the session waits for the search to end";
    // The end of the search is what starts the pairing session; until then no attempt exists to
    // receive events.
    finishSearch();
    ASSERT_TRUE(bt.lastPairing);
    auto* attempt = bt.lastPairing;
    attempt->emit([](const auto& h) { h.pinRequested(); });
    attempt->emit([](const auto& h) { h.connected(); });
    settle();
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::pin()) << "authenticating does not replace the PIN prompt";
    service->submitPIN(std::string(17, '1'));
    // The PIN is 1, a zero byte and 2. The explicit length keeps the string from ending at the
    // zero, and the split literal keeps \0 and 2 from being read as one octal escape. Like the
    // 17-byte PIN, it is refused and the prompt stays.
    service->submitPIN(std::string("1\0" "2", 3));
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::pin());
    service->submitPIN("0000");
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::authenticating());
    EXPECT_EQ(attempt->pins.size(), 1u);

    // Finished and paired: verified at once.
    bt.devices.back().paired = true;
    // The attempt reports the end, but the service confirms it with the machine's record, so both
    // flags are set before the event is sent.
    bt.devices.back().connected = true;
    attempt->emit([](const auto& h) { h.finished(0, true, true); });
    settle();
    EXPECT_FALSE(service->isPairing.get());
    EXPECT_FALSE(service->showsNearbyDevices.get());
    EXPECT_EQ(service->pairingMessage.get(), "Paired with Headset.");
    EXPECT_TRUE(service->hardware.explicitlySelectedAddresses().count("bb:00:00:00:00:09"));
    EXPECT_EQ(service->connectionStates().at("bb:00:00:00:00:09"), true);
}

TEST_F(BluetoothServiceTest, ASearchThatFailsToStopEndsThePairing) {
    searchAndFind();
    service->pair(service->nearbyDevices->front());
    // The search ends with an error instead of a normal stop, so the waiting session is not
    // started.
    finishSearch(status::busy);
    EXPECT_FALSE(service->isPairing.get());
    EXPECT_EQ(service->lastError.get(), "Bluetooth is busy. Wait a moment, then try again.");
    EXPECT_TRUE(service->showsNearbyDevices.get()) << "the list stays open";

    // A search that never answers the stop request.
    service->startDiscovery();
    bt.lastSearch->find(headset);
    settle();
    service->pair(service->nearbyDevices->front());
    // Just past the 5 s the service allows a search to stop. This search gives no answer, so the
    // pairing ends with its own message.
    settle(5.1);
    EXPECT_EQ(service->lastError.get(), "The device search didn't stop. Search again, then try pairing once the search finishes.");
}

TEST_F(BluetoothServiceTest, ComparisonsPasskeysAndTheirEndings) {
    searchAndFind();
    // With the search over, pair creates the attempt at once and bt.lastPairing can be read
    // without settling.
    finishSearch();
    service->pair(service->nearbyDevices->front());
    auto* attempt = bt.lastPairing;
    ASSERT_TRUE(attempt);
    // Numeric codes are padded to six digits, so 4321 is shown as 004321 and the passkey 7 below
    // as 000007.
    attempt->requestConfirmation(4321);
    settle();
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::confirmation("004321"));
    // A mismatch ends the pairing inside the call, passes the refusal to the attempt and leaves
    // the list open for another try.
    service->confirmPairing(false);
    EXPECT_EQ(service->lastError.get(), "Pairing cancelled because the codes didn't match.");
    EXPECT_TRUE(service->showsNearbyDevices.get());
    EXPECT_EQ(attempt->confirmations, (std::vector<bool> { false }));

    // A comparison with no reply path.
    service->pair(service->nearbyDevices->front());
    attempt = bt.lastPairing;
    // Sent as a bare event, the request gives the service nothing to answer through, so the
    // pairing ends instead of showing a code.
    attempt->emit([](const auto& h) { h.confirmationRequested(1); });
    settle();
    EXPECT_EQ(service->lastError.get(),
              "Tarnwick couldn't send the code confirmation for this device. Cancel the request on your device, then pair it in your desktop's Bluetooth settings.");

    // A passkey to type; then the device is never confirmed paired after six checks.
    service->pair(service->nearbyDevices->front());
    attempt = bt.lastPairing;
    attempt->emit([](const auto& h) { h.passkeyShown(7); });
    settle();
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::passkey("000007"));
    attempt->emit([](const auto& h) { h.pinCodeShown("0000"); });
    settle();
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::passkey("0000")) << "a PIN is shown as the system gives it";
    // Code 0 without a paired device is not yet a success, so the service starts asking the
    // machine itself.
    attempt->emit([](const auto& h) { h.finished(0, false, false); });
    settle();
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::verifying());
    // One check runs at once and five more follow 0.25 s apart, so the last falls at 1.25 s. At
    // 1.2 s the prompt still verifies; 0.1 s later the failure is reported.
    settle(1.2);
    EXPECT_EQ(service->pairingPrompt.get(), Prompt::verifying()) << "five retries of 0.25 s";
    settle(0.1);
    EXPECT_EQ(service->lastError.get(),
              "Bluetooth didn't confirm that the device was paired. Put it in pairing mode and try again, or pair it in your desktop's Bluetooth settings.");

    // A failure of the attempt, then the pairing time-out of a silent one.
    service->pair(service->nearbyDevices->front());
    bt.lastPairing->emit([](const auto& h) { h.finished(5, false, false); });
    settle();
    EXPECT_EQ(service->lastError.get(), "Couldn't pair this device (0x00000005). Put the device in pairing mode and try again.");
    service->pair(service->nearbyDevices->front());
    // Just past the 90 s limit for an attempt that sends no events.
    settle(90.1);
    EXPECT_EQ(service->lastError.get(), "Pairing timed out. Put the device in pairing mode and try again.");
    EXPECT_TRUE(bt.lastPairing == nullptr || bt.lastPairing->stopped);
}

TEST_F(BluetoothServiceTest, StaleEventsAndTimeOutsOfAnEarlierPairingDoNothing) {
    searchAndFind();
    finishSearch();
    service->pair(service->nearbyDevices->front());
    auto* attempt = bt.lastPairing;
    service->cancelPairing();
    // A released attempt must not be read, so its state is checked only if the simulator still
    // holds the same one.
    EXPECT_TRUE(attempt == bt.lastPairing ? attempt->stopped : true);
    service->pair(service->nearbyDevices->front());
    settle(60);
    service->cancelPairing();
    service->pair(service->nearbyDevices->front());
    // The third pairing is 60 s old and within its own 90 s, while 120 s have passed since the
    // first two began. If their time-outs were still live, they would end it here.
    settle(60);
    EXPECT_TRUE(service->isPairing.get()) << "the first pairing's 90 s passed, but it was another pairing's";
    EXPECT_EQ(service->lastError.get(), std::nullopt);

    // Unavailable for pairing.
    service->cancelPairing();
    bt.pairingAvailable = false;
    // The refusal comes from the call itself, so the message is read without settling.
    service->pair(service->nearbyDevices->front());
    EXPECT_EQ(service->lastError.get(),
              "This device isn't available for in-app pairing. Put it in pairing mode and search again, or pair it in your desktop's Bluetooth settings.");
    // Leaving the menu closes the list.
    service->endActiveRefresh();
    EXPECT_FALSE(service->showsNearbyDevices.get());
}

}
}
