/*
 * Checks the Bluetooth code from its pure functions up to live sessions. The first tests feed
 * tables to the functions that normalise addresses, choose symbols, merge metadata and word
 * errors. BluetoothHardwareTest then runs the live hardware value over a simulated machine on a
 * virtual clock, where await() moves time forward, so timeouts can be measured without real
 * waiting. BluetoothSessionTest adds one unpaired device and follows discovery and pairing events,
 * which are queued on the loop and must be dropped once the session has been stopped or
 * invalidated.
 */
#include <gtest/gtest.h>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/BluetoothHardware.hpp"
#include "Tarnwick/SystemServices/BluetoothSessions.hpp"

namespace tarnwick {
namespace {

namespace status = platform::bluetoothStatus;
using platform::BluetoothDeviceRecord;

// Addresses compare equal whatever their case or separator, which lets the rest of the code use
// the normalised form as a key.
TEST(BluetoothRecords, AddressesNormaliseAndSymbolsFollowNameThenClass) {
    EXPECT_EQ(normalizedBluetoothAddress("AC-DE-48-00-11-22"), "ac:de:48:00:11:22");
    EXPECT_EQ(normalizedBluetoothAddress("AC-DE-48-00-11-22"), normalizedBluetoothAddress("ac:de:48:00:11:22"));
    struct Case { const char* name; std::uint32_t major, minor; const char* symbol; };
    // A name that says what the device is beats its class: "Magic Keyboard with Touch ID" carries
    // 5/32, the pointer class, and still gets the keyboard. "Car Kit" isn't such a name, so 4/8
    // gives the car and 3/8 falls through to the general symbol. For major 5 the minor is a set of
    // bits, 0x10 for keyboard and 0x20 for pointer; with both set, 0x30, the keyboard wins.
    for (const Case c : std::initializer_list<Case> {
             { "Magic Keyboard with Touch ID", 5, 32, "keyboard" },
             { "AirPods Pro", 4, 6, "airpods" },
             { "Beats Studio", 4, 6, "beats.headphones" },
             { "MX Mouse", 0, 0, "computermouse" },
             { "Magic Trackpad", 0, 0, "rectangle.and.hand.point.up.left.fill" },
             { "Apple Watch", 0, 0, "applewatch" },
             { "Kim's iPhone", 0, 0, "iphone" },
             { "iPad Air", 0, 0, "ipad" },
             { "Car Kit", 4, 8, "car" },
             { "Car Kit", 3, 8, "wave.3.forward" },
             { "Box", 4, 5, "hifispeaker.fill" },
             { "Box", 4, 10, "hifispeaker.fill" },
             { "Box", 4, 6, "headphones" },
             { "Thing", 5, 0x20, "computermouse" },
             { "Thing", 5, 0x10, "keyboard" },
             { "Thing", 5, 0x30, "keyboard" },
             { "Laptop", 1, 3, "laptopcomputer" },
             { "Phone", 2, 3, "iphone" },
             { "Band", 7, 1, "applewatch" },
         }) {
        BluetoothDeviceInfo d { "a", c.name, false, c.major, c.minor, false };
        EXPECT_EQ(d.symbolName(), c.symbol) << c.name << " " << c.major << "/" << c.minor;
    }
    EXPECT_EQ(BluetoothPairingPrompt::passkey("123"), BluetoothPairingPrompt::passkey("123"));
    // The same digits in another kind of prompt are a different prompt, so equality covers the
    // kind as well as the text.
    EXPECT_NE(BluetoothPairingPrompt::passkey("123"), BluetoothPairingPrompt::confirmation("123"));
}

// The profiler's name goes before the input device's. A profiler class of 0/0 counts as unknown
// and falls back to the device's own class, even when the input device has one: with unknownClass
// and hid the result is "Profiled", 4/6, connected. The mere presence of a hid entry marks the
// device connected.
TEST(BluetoothMetadata, TheMergeRuleAsATable) {
    const BluetoothDeviceInfo device { "ac:de:48:00:11:22", "Device", false, 4, 6, false };
    // Spelled differently from the device's address on purpose: the merge has to match normalised
    // forms, while the result keeps the device's own spelling.
    const BluetoothDeviceMetadata profiler { "AC-DE-48-00-11-22", "Profiled", 5, 32 };
    const BluetoothDeviceMetadata unknownClass { "AC-DE-48-00-11-22", "Profiled", 0, 0 };
    const BluetoothDeviceMetadata hid { "ac:de:48:00:11:22", "Live", 5, 16 };
    // Guards against metadata looked up under the wrong key. An entry whose address doesn't match
    // must not touch the device.
    const BluetoothDeviceMetadata other { "00:00:00:00:00:01", "Other", 5, 16 };
    struct Case {
        const char* what;
        std::optional<BluetoothDeviceMetadata> profiler, hid;
        BluetoothDeviceInfo expected;
    };
    for (const Case& c : std::vector<Case> {
             { "nothing", std::nullopt, std::nullopt, device },
             { "profiler only", profiler, std::nullopt, { device.address, "Profiled", false, 5, 32, false } },
             { "profiler without a class keeps the device's", unknownClass, std::nullopt, { device.address, "Profiled", false, 4, 6, false } },
             { "hid only", std::nullopt, hid, { device.address, "Live", true, 5, 16, true } },
             { "both: the profiler's name and class, connected by the hid", profiler, hid, { device.address, "Profiled", true, 5, 32, true } },
             { "both, profiler without class: the device's class, not the hid's", unknownClass, hid, { device.address, "Profiled", true, 4, 6, true } },
             { "entries of another address count as absent", other, other, device },
         })
        EXPECT_EQ(mergedBluetoothDevice(device, c.profiler, c.hid), c.expected) << c.what;
}

// Seven entries go in and three come out. The one without a name and the two without an address
// are dropped, and the two for 00:11:22:33:44:55 fall together under one key. An unknown type such
// as "Toaster" keeps its entry, with class 0/0.
TEST(BluetoothMetadata, TheProfilerReadingOnItsShapes) {
    const auto m = bluetoothProfilerMetadata(R"json({"SPBluetoothDataType":[{
        "device_not_connected":[{"Studio":{"device_address":"AC-DE-48-00-11-22","device_minorType":"Headphones"}},
                                {"Mouse":{"device_address":"00:11:22:33:44:55","device_minorType":"Mouse"}},
                                {"":{"device_address":"00:00:00:00:00:09"}},
                                {"NoAddress":{"device_minorType":"Keyboard"}},
                                {"Empty":{}},
                                {"Odd":{"device_address":"00:00:00:00:00:07","device_minorType":"Toaster"}}],
        "device_connected":[{"Mouse (connected)":{"device_address":"00:11:22:33:44:55","device_minorType":"trackpad"}}]}]})json");
    ASSERT_EQ(m.size(), 3u);
    // The key is normalised, but the record keeps the address as the profiler wrote it.
    EXPECT_EQ(m.at("ac:de:48:00:11:22"), (BluetoothDeviceMetadata { "AC-DE-48-00-11-22", "Studio", 4, 6 }));
    EXPECT_EQ(m.at("00:11:22:33:44:55").name, "Mouse (connected)") << "the connected entry wins";
    EXPECT_EQ(m.at("00:00:00:00:00:07"), (BluetoothDeviceMetadata { "00:00:00:00:00:07", "Odd", 0, 0 }));
    // Text that isn't JSON and JSON of the wrong shape both give an empty map, so a caller has no
    // error to handle.
    for (const char* bad : { "", "[]", "{}", R"({"SPBluetoothDataType":{}})", R"({"SPBluetoothDataType":[1]})", "not json" })
        EXPECT_TRUE(bluetoothProfilerMetadata(bad).empty()) << bad;
}

TEST(BluetoothMetadata, IconsAndClassesOfTheSystemsFacts) {
    struct Case { const char* icon; const char* word; std::uint32_t major, minor; };
    // An icon is turned into a word and the word into a class. "computer" has no word, so its
    // class stays 0/0, yet the device keeps its entry; at() would throw if it were missing.
    for (const Case c : std::initializer_list<Case> {
             { "input-mouse", "mouse", 5, 32 }, { "input-keyboard", "keyboard", 5, 16 }, { "audio-headphones", "headphones", 4, 6 },
             { "audio-headset", "headset", 4, 6 }, { "audio-card", "speaker", 4, 5 }, { "video-display", "video display", 4, 14 },
             { "input-gaming", "gamepad", 5, 2 }, { "printer", "printer", 6, 0 }, { "scanner", "scanner", 6, 0 },
             { "camera-photo", "camera", 6, 0 }, { "camera-video", "camera", 6, 0 }, { "phone", "smartphone", 2, 0 },
             { "computer", "", 0, 0 } }) {
        EXPECT_EQ(bluetoothMinorTypeOfIcon(c.icon), c.word) << c.icon;
        const auto m = bluetoothFactsMetadata({ { "AA:BB:CC:DD:EE:FF", "Dev", std::nullopt, c.icon } });
        EXPECT_EQ(m.at("aa:bb:cc:dd:ee:ff").major, c.major) << c.icon;
        EXPECT_EQ(m.at("aa:bb:cc:dd:ee:ff").minor, c.minor) << c.icon;
    }
    // A class of device wins over the icon: 0x240418 is audio (4), headphones (6).
    const auto m = bluetoothFactsMetadata({ { "AA:BB:CC:DD:EE:FF", "Dev", 0x240418u, "input-mouse" } });
    // The minor class sits in bits 2 to 7 and the major in bits 8 to 12. For 0x240418 the low byte
    // 0x18 shifted right by two is 6, and the low five bits of 0x2404 are 4.
    EXPECT_EQ(m.at("aa:bb:cc:dd:ee:ff"), (BluetoothDeviceMetadata { "AA:BB:CC:DD:EE:FF", "Dev", 4, 6 }));
}

TEST(BluetoothMetadata, LiveInputDevicesAreKeyboardsOrPointers) {
    // The flag is the device's own word that it is a keyboard. "Magic Keyboard" has it unset and
    // is known by its name, "Typist" is known by the flag alone, and the entry without a name is
    // dropped, which leaves three.
    const auto m = bluetoothInputMetadata({ { "AA:00:00:00:00:01", "Magic Keyboard", false },
                                            { "AA:00:00:00:00:02", "Magic Mouse", false },
                                            { "AA:00:00:00:00:03", "Typist", true },
                                            { "AA:00:00:00:00:04", "", true } });
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.at("aa:00:00:00:00:01").minor, 16u);
    EXPECT_EQ(m.at("aa:00:00:00:00:02").minor, 32u);
    EXPECT_EQ(m.at("aa:00:00:00:00:03").minor, 16u) << "its usage says keyboard";
}

TEST(BluetoothSentences, ConnectionErrorsAsATable) {
    struct Case { std::int32_t code; bool connecting; const char* sentence; };
    // Code 0 still needs a sentence: the call succeeded but the new state was never seen. While
    // disconnecting, notOpen and 11 get the same kind of answer. A code without a sentence of its
    // own is shown as eight hex digits of its unsigned value, so -1 reads 0xFFFFFFFF, and there
    // the connecting flag picks the verb.
    for (const Case c : std::initializer_list<Case> {
             { 0, true, "Bluetooth hasn't confirmed a connection to Keyboard. Try again, or use your desktop's Bluetooth settings." },
             { status::notOpen, false, "Bluetooth still reports Keyboard connected. Try disconnecting it in your desktop's Bluetooth settings." },
             { 11, false, "Bluetooth still reports Keyboard connected. Try disconnecting it in your desktop's Bluetooth settings." },
             { status::notPrivileged, true, "Bluetooth didn't allow Tarnwick to do this. Check that your user account may use Bluetooth on this computer, then try again." },
             { 24, true, "Keyboard couldn't authenticate. Put it in pairing mode, forget it, then pair it again." },
             { status::timeout, true, "Keyboard didn't respond. Make sure it's on, nearby, and available to connect, then try again." },
             { 16, false, "Keyboard didn't respond. Make sure it's on, nearby, and available to connect, then try again." },
             { 31, false, "Couldn't disconnect Keyboard (0x0000001F). Try your desktop's Bluetooth settings for this device." },
             { -1, true, "Couldn't connect to Keyboard (0xFFFFFFFF). Try your desktop's Bluetooth settings for this device." },
         })
        EXPECT_EQ(bluetoothConnectionErrorMessage("Keyboard", c.connecting, c.code), c.sentence) << c.code;
}

// The live hardware value over the simulated machine's Bluetooth, on the virtual clock.
class BluetoothHardwareTest : public ::testing::Test {
protected:
    // The standard defaults are shared between tests, so a selection stored by an earlier one has
    // to go first.
    BluetoothHardwareTest() { defaults.removeObject(bluetoothExplicitAccessoriesKey); }

    Task<BluetoothConnectionResult> change(const std::string& address, bool connect) { return hardware.changeConnection(address, connect); }
    // Runs what is ready and moves the clock by 0.05 s only while the task is unfinished. A
    // measured time can therefore overshoot by about one step, which is why the timing checks
    // allow 0.06. The limit is in virtual seconds; a task that passes it fails the test and yields
    // an empty T.
    template <class T> T await(const Task<T>& task, double limit = 10) {
        const double end = loop.uptime() + limit;
        while (!task.isFinished() && loop.uptime() < end) {
            loop.runUntilIdle();
            if (!task.isFinished()) loop.advance(0.05);
        }
        EXPECT_TRUE(task.isFinished());
        return task.result().value_or(T {});
    }

    VirtualRunLoop loop;
    // Built on loop, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    platform::sim::SimMachine machine { loop };
    platform::sim::SimBluetooth& bt { machine.bluetooth };
    UserDefaults& defaults { UserDefaults::standard() };
    BluetoothHardware hardware { BluetoothHardware::live() };
};

TEST_F(BluetoothHardwareTest, NothingScriptedIsNoAdapter) {
    // No value means there is no adapter, which callers must keep apart from false, an adapter
    // that is switched off.
    EXPECT_EQ(hardware.powerState(), std::nullopt);
    EXPECT_TRUE(hardware.pairedDevices().empty());
    EXPECT_EQ(await(hardware.changePower(true)), std::nullopt) << "no power control without a controller";
    EXPECT_EQ(await(change("aa:bb:cc:dd:ee:ff", true)), (BluetoothConnectionResult { status::notFound, false }));
    EXPECT_EQ(await(hardware.forgetDevice("aa")), (BluetoothForgetResult { status::unsupported, false }));
    EXPECT_TRUE(hardware.observesSystemEvents);
}

TEST_F(BluetoothHardwareTest, PairedDevicesTakeTheDisplayNameAndTheFreshConnection) {
    bt.power = true;
    // The display name goes before the plain name and is trimmed. The second device has neither
    // and shows its address. "Ghost" is dropped for its missing address and "Nearby" because it
    // isn't paired, so two of the four remain.
    bt.devices = { { "AA-00-00-00-00-01", "Keyboard K1", "  Desk keyboard \n", 5, 16, true, true },
                   { "AA-00-00-00-00-02", "", "", 4, 6, false, true },
                   { "", "Ghost", "", 0, 0, false, true },
                   { "AA-00-00-00-00-03", "Nearby", "", 0, 0, false, false } };
    const auto list = hardware.pairedDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (BluetoothDeviceInfo { "AA-00-00-00-00-01", "Desk keyboard", true, 5, 16, false }));
    EXPECT_EQ(list[1].name, "AA-00-00-00-00-02") << "no name: the address";
    // With no name and no address to fall back on, a fixed text is used, so the displayed name is
    // never blank.
    EXPECT_EQ(AccessoryConnectionService::displayName({}, nullptr), "Bluetooth Device");
}

TEST_F(BluetoothHardwareTest, TheExplicitSelectionIsStoredSortedAndNormalised) {
    // Stored in the older-looking spelling with capitals and dashes to show that reading
    // normalises too, not just writing.
    defaults.set(bluetoothExplicitAccessoriesKey, PlistValue(PlistValue::Array { PlistValue("FF-00-00-00-00-01") }));
    EXPECT_EQ(hardware.explicitlySelectedAddresses(), (std::set<std::string> { "ff:00:00:00:00:01" }));
    // Remembering rewrites the whole list, so the entry already stored comes back normalised as
    // well, and "ac" sorts before "ff".
    hardware.rememberAccessory("AC-DE-48-00-11-22", true);
    EXPECT_EQ(defaults.stringArray(bluetoothExplicitAccessoriesKey), (std::vector<std::string> { "ac:de:48:00:11:22", "ff:00:00:00:00:01" }));
    hardware.rememberAccessory("ff:00:00:00:00:01", false);
    EXPECT_EQ(defaults.stringArray(bluetoothExplicitAccessoriesKey), (std::vector<std::string> { "ac:de:48:00:11:22" }));
}

TEST_F(BluetoothHardwareTest, ConnectionChangesAndTheirConfirmation) {
    bt.power = true;
    bt.devices = { { "AA:00:00:00:00:01", "Speaker", "", 4, 5, true, true }, { "AA:00:00:00:00:02", "Keyboard", "", 5, 16, true, true } };

    // Already connected: nothing is opened.
    EXPECT_EQ(await(change("AA:00:00:00:00:01", true)), (BluetoothConnectionResult { 0, true }));
    // An empty call record proves that the answer came from the current state alone.
    EXPECT_TRUE(bt.calls.empty());

    // A disconnect needs three checks that show the device gone: the close, then two 0.15 s sleeps.
    const double began = loop.uptime();
    auto disconnect = change("AA:00:00:00:00:01", false);
    EXPECT_EQ(await(disconnect), (BluetoothConnectionResult { 0, false }));
    // Three checks with a sleep between each pair make 2 × 0.15 = 0.3 s. Asking for several checks
    // in a row keeps a brief drop from passing as a disconnect.
    EXPECT_NEAR(loop.uptime() - began, 0.3, 0.06);

    // A keyboard that stays among the input devices waits out all twelve sleeps.
    bt.inputs = { { "AA:00:00:00:00:02", "Keyboard", true } };
    bt.connectionAnswers["AA:00:00:00:00:02"] = { 0, false };
    const double keyboardBegan = loop.uptime();
    // Code 0 together with true tells the caller that the close was accepted but the device is
    // still there. The input device list alone is enough to count a device as connected.
    EXPECT_EQ(await(change("AA:00:00:00:00:02", false)), (BluetoothConnectionResult { 0, true }));
    // 12 × 0.15 = 1.8 s, well inside the ten seconds that await() allows.
    EXPECT_NEAR(loop.uptime() - keyboardBegan, 12 * 0.15, 0.06);

    // A failed open answers at once with its code and the state now.
    bt.connectionAnswers["AA:00:00:00:00:01"] = { status::timeout, false };
    // The state is false because the speaker was disconnected earlier in this test, so this step
    // depends on that one.
    EXPECT_EQ(await(change("AA:00:00:00:00:01", true)), (BluetoothConnectionResult { status::timeout, false }));
}

TEST_F(BluetoothHardwareTest, APowerChangeThatNeverLandsAnswersTheStateAfterThreeSeconds) {
    bt.power = false;
    // The adapter accepts the request but its state doesn't move. After the wait the answer is the
    // real state, false, and not an empty value, which would mean that there is no adapter.
    bt.powerFollows = false;
    const double began = loop.uptime();
    EXPECT_EQ(await(hardware.changePower(true)), std::optional<bool>(false));
    EXPECT_NEAR(loop.uptime() - began, 3.0, 0.06);
    bt.powerFollows = true;
    EXPECT_EQ(await(hardware.changePower(true)), std::optional<bool>(true));
}

TEST_F(BluetoothHardwareTest, MetadataComesFromTheSystemsFacts) {
    bt.power = true;
    // Without a class of device, the 4/6 expected below has to come from the icon.
    bt.facts = { { "AA:00:00:00:00:01", "Studio", std::nullopt, "audio-headphones" } };
    const auto m = await(hardware.refreshMetadata());
    EXPECT_EQ(m.at("aa:00:00:00:00:01"), (BluetoothDeviceMetadata { "AA:00:00:00:00:01", "Studio", 4, 6 }));
}

// MARK: Sessions

TEST(BluetoothPIN, BytesAsATable) {
    // bytes is the expected length of the encoded PIN, or nothing where the PIN is refused.
    struct Case { std::string pin; std::optional<std::size_t> bytes; };
    // The limit of 1 to 16 counts UTF-8 bytes: "é1" is 2 + 1 = 3. In the last row the literal is
    // split so that the 4 isn't read as part of the octal escape, and the explicit length 4 keeps
    // the zero byte, which makes the PIN invalid.
    for (const Case& c : std::vector<Case> {
             { "", std::nullopt },
             { "1234", 4 },
             { std::string(16, '7'), 16 },
             { std::string(17, '7'), std::nullopt },
             { "é1", 3 },
             { std::string("12\0" "4", 4), std::nullopt },
         }) {
        const auto b = bluetoothPINBytes(c.pin);
        EXPECT_EQ(b ? std::optional<std::size_t>(b->size()) : std::nullopt, c.bytes) << c.pin.size();
    }
    // Eight times "é" is exactly 16 bytes and passes. Nine are 18 bytes and fail, although nine
    // characters would be well under a limit counted in characters.
    std::string eight, nine;
    for (int i = 0; i < 8; ++i) eight += "é";
    nine = eight + "é";
    EXPECT_TRUE(bluetoothPINBytes(eight));
    EXPECT_FALSE(bluetoothPINBytes(nine));
}

// The device is neither connected nor paired, as one waiting to be paired would be. The handlers
// write into this fixture's vectors, so a session must not outlive the test body that made it.
class BluetoothSessionTest : public BluetoothHardwareTest {
protected:
    BluetoothSessionTest() {
        bt.power = true;
        bt.devices = { { "AA:00:00:00:00:09", "New", "", 4, 6, false, false } };
    }
    std::vector<BluetoothDiscoveryEvent> discoveryEvents;
    std::vector<BluetoothPairingEvent> pairingEvents;
    std::unique_ptr<BluetoothDiscoverySession> discovery() {
        return hardware.makeDiscovery([this](const BluetoothDiscoveryEvent& e) { discoveryEvents.push_back(e); });
    }
    // The address has to be that of a scripted device, since makePairing gives null for an unknown
    // one.
    std::unique_ptr<BluetoothPairingSession> pairing() {
        return hardware.makePairing("AA:00:00:00:00:09", [this](const BluetoothPairingEvent& e) { pairingEvents.push_back(e); });
    }
};

TEST_F(BluetoothSessionTest, DiscoveryEventsAreDroppedAfterStop) {
    auto session = discovery();
    ASSERT_EQ(session->start(), 0);
    auto* search = bt.lastSearch;
    // The same address is found twice, first without a name. Both events are delivered, so a
    // listener can replace the address it showed with the name that arrives later.
    search->find({ "AA:00:00:00:00:09", "", "", 4, 6, false, false });
    search->find({ "AA:00:00:00:00:09", "Headset", "", 4, 6, false, false });
    loop.runUntilIdle();
    ASSERT_EQ(discoveryEvents.size(), 2u);
    EXPECT_EQ(std::get<BluetoothDiscoveryEvent::Found>(discoveryEvents[0].value).device.name, "AA:00:00:00:00:09") << "nameless: the address";
    EXPECT_EQ(std::get<BluetoothDiscoveryEvent::Found>(discoveryEvents[1].value).device.name, "Headset");
    // Queued but not yet delivered. stop() comes before the loop runs, so the session has to check
    // again at delivery and not just when the event is queued.
    search->find({ "AA:00:00:00:00:09", "Later", "", 4, 6, false, false });
    session->stop();
    loop.runUntilIdle();
    EXPECT_EQ(discoveryEvents.size(), 2u) << "queued before stop, dropped after it";
}

TEST_F(BluetoothSessionTest, RequestStopCodes) {
    struct Case { std::int32_t stopCode; std::optional<BluetoothDiscoveryEvent> delivered; };
    // Code 0 means the stop was accepted, and the call itself delivers nothing. notPermitted is
    // turned into a normal end with code 0, while busy keeps its code. The loop isn't run here, so
    // an event that shows up was sent from inside requestStop().
    for (const Case& c : std::vector<Case> {
             { 0, std::nullopt },
             { status::notPermitted, BluetoothDiscoveryEvent { BluetoothDiscoveryEvent::Finished { 0, true } } },
             { status::busy, BluetoothDiscoveryEvent { BluetoothDiscoveryEvent::Finished { status::busy, true } } },
         }) {
        discoveryEvents.clear();
        bt.searchStopCode = c.stopCode;
        auto session = discovery();
        session->start();
        session->requestStop();
        if (c.delivered) {
            ASSERT_EQ(discoveryEvents.size(), 1u) << "delivered at once, inside the call";
            EXPECT_EQ(discoveryEvents[0], *c.delivered);
        } else {
            EXPECT_TRUE(discoveryEvents.empty());
        }
    }
}

TEST_F(BluetoothSessionTest, PairingEventsAreDroppedAfterInvalidate) {
    ASSERT_EQ(hardware.makePairing("00:00:00:00:00:00", [](const BluetoothPairingEvent&) {}), nullptr) << "an unknown device";
    auto session = pairing();
    ASSERT_EQ(session->start(), 0);
    auto* attempt = bt.lastPairing;
    // The pairing signals are translated on their way: connected arrives as authenticating, and
    // pinRequested as requestPIN.
    attempt->emit([](const auto& h) { h.connected(); });
    attempt->emit([](const auto& h) { h.pinRequested(); });
    loop.runUntilIdle();
    EXPECT_EQ(pairingEvents, (std::vector<BluetoothPairingEvent> { { BluetoothPairingEvent::Signal::authenticating },
                                                                   { BluetoothPairingEvent::Signal::requestPIN } }));
    // The 17-byte and the empty PIN break the length rule of bluetoothPINBytes, so the session
    // drops them and the attempt keeps waiting for a usable one.
    session->submitPIN("1234");
    session->submitPIN(std::string(17, '1'));
    session->submitPIN("");
    ASSERT_EQ(attempt->pins.size(), 1u) << "only the qualifying PIN is sent";
    // The PIN goes out as the bytes of its characters, not as a number, so leading zeros would
    // survive.
    EXPECT_EQ(attempt->pins[0], (std::vector<std::uint8_t> { '1', '2', '3', '4' }));

    // Even the final result is dropped when invalidate() comes before the loop delivers it, so an
    // owner that invalidates must not wait for a finish.
    attempt->emit([](const auto& h) { h.finished(0, true, false); });
    session->invalidate();
    loop.runUntilIdle();
    EXPECT_EQ(pairingEvents.size(), 2u) << "queued before invalidate, dropped after it";
}

TEST_F(BluetoothSessionTest, OneConfirmationReplyThenUnavailable) {
    // Declared before the session, so it is already capturing when the session is made and still
    // there when it is destroyed.
    LogCapture logs;
    auto session = pairing();
    session->start();
    auto* attempt = bt.lastPairing;
    // This gives the session a reply to answer with, as well as the number to show. The reply can
    // be used once.
    attempt->requestConfirmation(42);
    loop.runUntilIdle();
    ASSERT_EQ(pairingEvents, (std::vector<BluetoothPairingEvent> { { BluetoothPairingEvent::Confirm { 42 } } }));
    session->confirm(true);
    // The first call used up the reply. The second sends nothing to the device and reports the
    // unavailable signal at once, without a run of the loop.
    session->confirm(true);
    EXPECT_EQ(attempt->confirmations, (std::vector<bool> { true })) << "one reply";
    EXPECT_EQ(pairingEvents.back(), (BluetoothPairingEvent { BluetoothPairingEvent::Signal::confirmationReplyUnavailable }));
    EXPECT_TRUE(logs.contains("Numeric comparison requested; reply available: true"));
    EXPECT_TRUE(logs.contains("Numeric comparison reply submitted: accepted=true, sent=true"));

    // A comparison without a pending reply path becomes unavailable instead of confirm.
    pairingEvents.clear();
    // Raises the event directly, without a pending reply. Showing the number 7 would ask the user
    // a question whose answer could not be sent, so the session reports unavailable instead.
    attempt->emit([](const auto& h) { h.confirmationRequested(7); });
    loop.runUntilIdle();
    EXPECT_EQ(pairingEvents, (std::vector<BluetoothPairingEvent> { { BluetoothPairingEvent::Signal::confirmationReplyUnavailable } }));
    EXPECT_TRUE(logs.contains("reply available: false"));

    // After invalidate there is nothing to answer.
    attempt->requestConfirmation(9);
    // The comparison is delivered first, so a reply is truly pending and it is invalidate() that
    // discards it.
    loop.runUntilIdle();
    session->invalidate();
    pairingEvents.clear();
    // Events from the loop are silenced after invalidate(), but a direct confirm() still gets an
    // answer, so the caller learns that its reply went nowhere.
    session->confirm(true);
    EXPECT_EQ(pairingEvents, (std::vector<BluetoothPairingEvent> { { BluetoothPairingEvent::Signal::confirmationReplyUnavailable } }));
    for (const auto& m : logs.messages()) EXPECT_EQ(m.find("1234"), std::string::npos) << "no PIN in the log: " << m;
}

}
}
