/*
 * Supplies the operations the Bluetooth service calls, as closures over the platform's controller,
 * together with pure helpers that turn several metadata sources into maps keyed by normalised
 * address. Platform calls that answer through a callback are wrapped as awaitables. Power and
 * connection changes then poll the controller, because the answer to the request alone doesn't
 * show that the state has changed. The closures share ownership of the controller, so a copy of
 * the value, or a coroutine started from it, keeps the controller alive. The accessory set lives
 * in the user defaults and is read afresh on each use.
 */
#include "Tarnwick/SystemServices/BluetoothHardware.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/BluetoothSessions.hpp"

namespace tarnwick {

namespace status = platform::bluetoothStatus;

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for the bytes of a non-ASCII name.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool counts(const std::optional<BluetoothDeviceMetadata>& entry, const std::string& key) {
    return entry && normalizedBluetoothAddress(entry->address) == key;
}

// A platform call answering a status through its callback, awaited.
BluetoothCallAwaiter<std::int32_t> statusOf(std::function<void(std::function<void(std::int32_t)>)> call) { return { std::move(call) }; }

}

// The profile entry takes precedence over the live input entry for name and class, while the live
// connection comes from the input entry alone.
BluetoothDeviceInfo mergedBluetoothDevice(const BluetoothDeviceInfo& device, const std::optional<BluetoothDeviceMetadata>& profiler,
                                          const std::optional<BluetoothDeviceMetadata>& liveHID) {
    const std::string key = normalizedBluetoothAddress(device.address);
    const bool hasProfiler = counts(profiler, key);
    const bool hasHID = counts(liveHID, key);
    BluetoothDeviceInfo merged = device;
    const BluetoothDeviceMetadata* chosen = hasProfiler ? &*profiler : hasHID ? &*liveHID : nullptr;
    if (chosen) {
        merged.name = chosen->name;
        // Major 0 means that the source knew no class, so the device keeps its own. A (5, 16)
        // device merged with an entry of class (0, 0) takes the entry's name and stays (5, 16).
        if (chosen->major != 0) {
            merged.deviceClassMajor = chosen->major;
            merged.deviceClassMinor = chosen->minor;
        }
    }
    // A live input entry overrides the controller's flag upwards only; its absence proves nothing,
    // so the device's own flag then stands.
    merged.isConnected = hasHID ? true : device.isConnected;
    merged.hasLiveHIDConnection = hasHID;
    return merged;
}

// Compares whole words after lowering the case, so " mouse" with a space is unknown. The minor
// numbers are on the same scale as the field bluetoothFactsMetadata extracts from a class value,
// so both sources can be compared. The (0, 0) fallback is what mergedBluetoothDevice reads as "no
// class".
std::pair<std::uint32_t, std::uint32_t> bluetoothClassOfMinorType(std::string_view minorType) {
    const std::string t = lowered(minorType);
    if (t == "mouse" || t == "trackpad") return { 5, 32 };
    if (t == "keyboard") return { 5, 16 };
    if (t == "headphones" || t == "headset") return { 4, 6 };
    if (t == "speaker") return { 4, 5 };
    if (t == "video display" || t == "television" || t == "tv") return { 4, 14 };
    if (t == "gamepad" || t == "game controller" || t == "gamecontroller" || t == "joystick") return { 5, 2 };
    if (t == "peripheral" || t == "human interface device") return { 5, 0 };
    if (t == "printer" || t == "scanner" || t == "camera") return { 6, 0 };
    if (t == "smartphone") return { 2, 0 };
    return { 0, 0 };
}

// The words in the table have to be ones bluetoothClassOfMinorType knows, since the two are
// chained: "input-mouse" gives "mouse", which gives (5, 32). The array's length is part of its
// type and changes with the rows.
std::string bluetoothMinorTypeOfIcon(std::string_view icon) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> table { {
        { "input-mouse", "mouse" },
        { "input-keyboard", "keyboard" },
        { "audio-headphones", "headphones" },
        { "audio-headset", "headset" },
        { "audio-card", "speaker" },
        { "video-display", "video display" },
        { "input-gaming", "gamepad" },
        { "printer", "printer" },
        { "scanner", "scanner" },
        { "camera-photo", "camera" },
        { "camera-video", "camera" },
        { "phone", "smartphone" },
    } };
    for (const auto& [name, word] : table)
        if (icon == name) return std::string(word);
    return {};
}

BluetoothMetadataMap bluetoothProfilerMetadata(std::string_view json) {
    BluetoothMetadataMap out;
    // With exceptions switched off, malformed text yields a discarded value, which the next line
    // turns into an empty map.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return out;
    const auto controllers = doc.find("SPBluetoothDataType");
    if (controllers == doc.end() || !controllers->is_array()) return out;
    // A controller that isn't an object rejects the whole inventory. This is a pass of its own,
    // before anything is collected; malformed parts deeper down are just skipped one by one.
    for (const auto& controller : *controllers) {
        if (!controller.is_object()) return {};
    }
    for (const auto& controller : *controllers) {
        // Connected devices come second, so their entry wins.
        for (const char* group : { "device_not_connected", "device_connected" }) {
            const auto list = controller.find(group);
            if (list == controller.end() || !list->is_array()) continue;
            for (const auto& entry : *list) {
                if (!entry.is_object()) continue;
                // The device's name is the key of the object and its properties are the value, so
                // one list entry may describe several devices.
                for (const auto& [name, properties] : entry.items()) {
                    if (!properties.is_object() || properties.empty() || name.empty()) continue;
                    const auto address = properties.find("device_address");
                    if (address == properties.end() || !address->is_string()) continue;
                    const auto minor = properties.find("device_minorType");
                    // A device without a usable kind is still recorded, so that its name can be
                    // merged.
                    const std::string type = minor != properties.end() && minor->is_string() ? minor->get<std::string>() : "";
                    const auto [major, minorClass] = bluetoothClassOfMinorType(type);
                    const std::string reported = address->get<std::string>();
                    // Assignment through the key means that a later entry replaces an earlier one,
                    // also across controllers. The address is kept as reported, and
                    // mergedBluetoothDevice normalises it again when it compares.
                    out[normalizedBluetoothAddress(reported)] = { reported, name, major, minorClass };
                }
            }
        }
    }
    return out;
}

BluetoothMetadataMap bluetoothFactsMetadata(const std::vector<platform::BluetoothDeviceFacts>& facts) {
    BluetoothMetadataMap out;
    for (const auto& f : facts) {
        if (f.address.empty() || f.name.empty()) continue;
        std::uint32_t major = 0, minor = 0;
        // A class value of zero counts as missing, and the icon decides instead.
        if (f.classOfDevice && *f.classOfDevice != 0) {
            // The major class is bits 8 to 12 and the minor class bits 2 to 7. For 0x2540 the
            // shift by 8 gives 0x25, masked to 5, and the shift by 2 gives 0x950, masked to 16,
            // which is a keyboard. The masks drop the service bits above.
            major = (*f.classOfDevice >> 8) & 0x1F;
            minor = (*f.classOfDevice >> 2) & 0x3F;
        } else {
            std::tie(major, minor) = bluetoothClassOfMinorType(bluetoothMinorTypeOfIcon(f.icon));
        }
        out[normalizedBluetoothAddress(f.address)] = { f.address, f.name, major, minor };
    }
    return out;
}

BluetoothMetadataMap bluetoothInputMetadata(const std::vector<platform::BluetoothInputDevice>& inputs) {
    BluetoothMetadataMap out;
    for (const auto& input : inputs) {
        if (input.address.empty() || input.product.empty()) continue;
        // Either sign is enough: a device called "Desk Keyboard" becomes (5, 16) even when its
        // usage doesn't say so. If one address appears in several inputs, the last one sets the
        // entry.
        const bool keyboard = input.keyboardUsage || lowered(input.product).find("keyboard") != std::string::npos;
        out[normalizedBluetoothAddress(input.address)] = { input.address, input.product, 5, keyboard ? 16u : 32u };
    }
    return out;
}

namespace {

// Seconds between two looks at the controller, shared by the power and connection polls.
constexpr double pollStep = 0.15;

using Platform = std::shared_ptr<platform::Bluetooth>;

// Live input is asked first and is enough by itself; the controller's flag decides otherwise, and
// a device it can't find counts as disconnected. The controller must not be null here, which
// changeConnectionOf checks beforehand.
bool connectedNow(const Platform& bt, const std::string& key, const std::string& address) {
    if (bluetoothInputMetadata(bt->inputDevices()).count(key)) return true;
    const auto d = bt->device(address);
    return d && d->connected;
}

// Polls until the controller reports the wanted power, for at most 20 steps.
Task<std::optional<bool>> changePowerOf(Platform bt, bool on) {
    // No value means that the power can't be controlled, as opposed to a switch that failed. The
    // service words the two differently.
    if (!bt || !bt->powerState()) co_return std::nullopt;
    // Awaiters are named: temporaries inside a co_await expression are not destroyed reliably by every compiler.
    auto switching = statusOf([bt, on](std::function<void(std::int32_t)> done) { bt->setPower(on, [done] { done(0); }); });
    co_await switching;
    if (bt->powerState() == on) co_return on;
    // Twenty sleeps of 0.15 seconds make a wait of about 3 seconds.
    for (int sleeps = 0; sleeps < 20; ++sleeps) {
        co_await sleep(pollStep);
        if (bt->powerState() == on) co_return on;
    }
    // When the wait runs out, the power as it is now is returned, and an unknown one reads as off.
    co_return bt->powerState() == true;
}

// Opens or closes, then checks until the device shows the goal: a connect at once, a disconnect on three
// checks in a row; at most twelve sleeps.
Task<BluetoothConnectionResult> changeConnectionOf(Platform bt, std::string address, bool connect) {
    if (!bt || !bt->device(address)) co_return BluetoothConnectionResult { status::notFound, false };
    const std::string key = normalizedBluetoothAddress(address);
    // A device that is already connected is answered without a request. Disconnecting has no such
    // shortcut and goes on to close the connection.
    if (connect && connectedNow(bt, key, address)) co_return BluetoothConnectionResult { 0, true };
    auto changing = statusOf([bt, address, connect](std::function<void(std::int32_t)> done) {
        if (connect) bt->openConnection(address, done);
        else bt->closeConnection(address, done);
    });
    const std::int32_t code = co_await changing;
    // One counter limits the sleeps, about 1.8 seconds in all; the other counts consecutive
    // readings without a connection and returns to zero whenever the device shows up again.
    int checks = 0;
    int gone = 0;
    while (true) {
        bool goalReached = false;
        // A live input entry outranks the controller's flag: it completes a connect, and it
        // restarts the count of a disconnect.
        if (bluetoothInputMetadata(bt->inputDevices()).count(key)) {
            if (connect) goalReached = true;
            gone = 0;
        } else {
            const auto d = bt->device(address);
            const bool connected = d && d->connected;
            // A link may flicker while it closes. With the readings gone, gone, connected, gone,
            // gone, gone, the disconnect is accepted at the sixth, not the second.
            if (connected == connect) {
                if (connect) goalReached = true;
                else if (++gone >= 3) break;
            } else {
                gone = 0;
            }
        }
        // The code goes along even when it isn't 0, so a connect can report an error and still be
        // connected.
        if (goalReached) co_return BluetoothConnectionResult { code, true };
        // After a refused request there is no polling; the state is read once more and returned
        // with the code.
        if (code != 0) co_return BluetoothConnectionResult { code, connectedNow(bt, key, address) };
        co_await sleep(pollStep);
        if (++checks >= 12) co_return BluetoothConnectionResult { code, connectedNow(bt, key, address) };
    }
    // Reached only through the break above, after three readings in a row without a connection.
    co_return BluetoothConnectionResult { code, false };
}

Task<BluetoothMetadataMap> metadataOf(Platform bt) {
    if (!bt) co_return BluetoothMetadataMap {};
    // The callback and the coroutine share this vector. It is filled before done posts the
    // resumption, so the facts are complete when the coroutine reads them.
    auto facts = std::make_shared<std::vector<platform::BluetoothDeviceFacts>>();
    auto reading = statusOf([bt, facts](std::function<void(std::int32_t)> done) {
        bt->deviceFacts([facts, done](std::vector<platform::BluetoothDeviceFacts> f) {
            *facts = std::move(f);
            done(0);
        });
    });
    co_await reading;
    co_return bluetoothFactsMetadata(*facts);
}

Task<BluetoothForgetResult> forgetNothing() { co_return BluetoothForgetResult { status::unsupported, false }; }

}

// The cast keeps the bit pattern of a negative code: -1 becomes 0xFFFFFFFF.
std::string bluetoothHexCode(std::int32_t code) { return fmt::format("0x{:08X}", static_cast<std::uint32_t>(code)); }

std::string bluetoothConnectionErrorMessage(const std::string& name, bool connecting, std::int32_t code) {
    // These codes name no cause of their own; the device just didn't reach the wanted state, so
    // the sentence depends on the direction.
    if (code == 0 || code == status::unknownConnection || code == status::connectionExists || code == status::notOpen) {
        if (connecting) return "Bluetooth hasn't confirmed a connection to " + name + ". Try again, or use your desktop's Bluetooth settings.";
        return "Bluetooth still reports " + name + " connected. Try disconnecting it in your desktop's Bluetooth settings.";
    }
    if (code == status::notPermitted || code == status::notPrivileged) return bluetoothNotAllowedMessage;
    if (code == 5 || code == 6 || code == 14 || code == 24)
        return name + " couldn't authenticate. Put it in pairing mode, forget it, then pair it again.";
    if (code == status::timeout || code == 4 || code == 8 || code == 16)
        return name + " didn't respond. Make sure it's on, nearby, and available to connect, then try again.";
    return "Couldn't " + std::string(connecting ? "connect to" : "disconnect") + " " + name + " (" + bluetoothHexCode(code) +
           "). Try your desktop's Bluetooth settings for this device.";
}

BluetoothHardware BluetoothHardware::live() {
    // Without installed services there is no controller: power unknown, no devices.
    if (!platform::Services::isInstalled()) return over(nullptr, nullptr, UserDefaults::standard(), true);
    auto& s = platform::Services::current();
    return over(s.bluetooth, s.permissions, UserDefaults::standard(), true);
}

// Each closure captures what it needs by value and none refers to the value being built, which is
// moved or copied on return.
BluetoothHardware BluetoothHardware::over(std::shared_ptr<platform::Bluetooth> bluetooth, std::shared_ptr<platform::Permissions> permissions,
                                          UserDefaults& defaults, bool observesSystemEvents) {
    BluetoothHardware h;
    const auto bt = bluetooth;
    const auto hid = [bt]() -> BluetoothMetadataMap { return bt ? bluetoothInputMetadata(bt->inputDevices()) : BluetoothMetadataMap {}; };

    h.pairedDevices = [bt] {
        std::vector<BluetoothDeviceInfo> out;
        if (!bt) return out;
        for (const auto& d : bt->pairedDevices()) {
            if (d.address.empty()) continue;
            // The flag is read again for each device and falls back to the listing's when the
            // lookup finds nothing. The final false is the live input flag, which
            // mergedBluetoothDevice sets later.
            const auto fresh = bt->device(d.address);
            out.push_back({ d.address, AccessoryConnectionService::displayName(d, bt.get()), fresh ? fresh->connected : d.connected,
                            d.classMajor, d.classMinor, false });
        }
        return out;
    };
    h.powerState = [bt]() -> std::optional<bool> { return bt ? bt->powerState() : std::nullopt; };
    h.authorization = [permissions] {
        return permissions ? permissions->bluetoothAuthorization() : platform::BluetoothAuthorization::notDetermined;
    };
    h.changePower = [bt](bool on) { return changePowerOf(bt, on); };
    h.changeConnection = [bt](std::string address, bool connect) { return changeConnectionOf(bt, std::move(address), connect); };
    h.makeDiscovery = [bt](DiscoveryHandler handler) -> std::unique_ptr<BluetoothDiscoverySession> {
        return std::make_unique<BluetoothNativeDiscovery>(bt, std::move(handler));
    };
    h.makePairing = [bt](std::string address, PairingHandler handler) -> std::unique_ptr<BluetoothPairingSession> {
        return BluetoothNativePairing::make(bt, address, std::move(handler));
    };
    h.liveHIDDevices = hid;
    h.refreshMetadata = [bt] { return metadataOf(bt); };
    h.forgetDevice = [](std::string) { return forgetNothing(); };
    // The closures below keep a plain pointer, so the defaults must outlive every copy of this
    // value.
    UserDefaults* store = &defaults;
    h.explicitlySelectedAddresses = [store] {
        std::set<std::string> out;
        if (const auto stored = store->stringArray(bluetoothExplicitAccessoriesKey))
            for (const auto& a : *stored) out.insert(normalizedBluetoothAddress(a));
        return out;
    };
    // Reads the whole set, changes it and writes it back, so entries of other devices survive.
    // Adding a known address or removing an unknown one leaves the set as it was.
    h.rememberAccessory = [store, read = h.explicitlySelectedAddresses](std::string address, bool selected) {
        auto set = read();
        if (selected) set.insert(normalizedBluetoothAddress(address));
        else set.erase(normalizedBluetoothAddress(address));
        PlistValue::Array array;
        for (const auto& a : set) array.push_back(PlistValue(a));  // a std::set is already sorted ascending
        store->set(bluetoothExplicitAccessoriesKey, PlistValue(std::move(array)));
    };
    h.observesSystemEvents = observesSystemEvents;
    if (observesSystemEvents) h.notifications = bt;
    return h;
}

}
