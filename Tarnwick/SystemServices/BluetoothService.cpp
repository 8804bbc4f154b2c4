/*
 * Keeps the published Bluetooth state and runs connecting, searching and pairing through the
 * hardware operations. Timer ticks, connection events and finished operations lead to refresh,
 * which rebuilds the device list from the hardware, the collected metadata and the states learned
 * from events. Pairing is a chain: a search finds the device, pair stops the search, the end of
 * the search opens the pairing session, verify checks the outcome, and finishPairing clears up.
 * Late callbacks are handled in two ways: a weak handle tells whether the service still exists,
 * and generation counters tell whether the session or registration they belong to is still the
 * current one.
 */
#include "Tarnwick/SystemServices/BluetoothService.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "Foundation/Logger.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/BluetoothSessions.hpp"

namespace tarnwick {

namespace status = platform::bluetoothStatus;

namespace {

const Logger& serviceLog() {
    static const Logger log("HV.Tarnwick", "Bluetooth");
    return log;
}

// An undecided authorization is not a refusal, so devices are still read and listed in that state.
bool denies(platform::BluetoothAuthorization a) {
    return a == platform::BluetoothAuthorization::restricted || a == platform::BluetoothAuthorization::denied;
}

// Stable, so devices with equal names keep their relative order.
void sortByName(std::vector<BluetoothDeviceInfo>& list) {
    std::stable_sort(list.begin(), list.end(), [](const BluetoothDeviceInfo& a, const BluetoothDeviceInfo& b) {
        return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
}

// Keeps leading zeros, which the user has to compare or type: 42 becomes "000042".
std::string sixDigits(std::uint32_t value) { return fmt::format("{:06}", value); }

// A session may be ended from inside its own event; it is released on a later turn of the main loop.
template <class T> void releaseLater(std::unique_ptr<T> session) {
    // The posted closure does nothing but hold the session, which is destroyed when the loop lets
    // go of the closure. The shared pointer is there because a closure holding a unique one
    // couldn't be copied.
    if (session) RunLoop::main().post([held = std::shared_ptr<T>(std::move(session))] {});
}

// Besides 0, the codes for a missing or unopened connection count, since there is then no link
// left to close.
bool disconnectCodeSucceeds(std::int32_t code) { return code == 0 || code == status::unknownConnection || code == status::notOpen; }

constexpr const char* searchDidNotFinish = "The search didn't finish. Put your device in pairing mode and search again.";
constexpr const char* searchDidNotStop = "The device search didn't stop. Search again, then try pairing once the search finishes.";
constexpr const char* pairingTimedOut = "Pairing timed out. Put the device in pairing mode and try again.";
constexpr const char* pairingNotConfirmed =
    "Bluetooth didn't confirm that the device was paired. Put it in pairing mode and try again, or pair it in your desktop's Bluetooth settings.";
constexpr const char* pairingUnavailable =
    "This device isn't available for in-app pairing. Put it in pairing mode and search again, or pair it in your desktop's Bluetooth settings.";
constexpr const char* codesDidNotMatch = "Pairing cancelled because the codes didn't match.";
constexpr const char* confirmationUnavailable =
    "Tarnwick couldn't send the code confirmation for this device. Cancel the request on your device, then pair it in your desktop's Bluetooth settings.";

}

// The action follows "Couldn't", so it has to be a bare verb phrase such as "start pairing".
std::string bluetoothOperationErrorMessage(std::int32_t code, const std::string& action) {
    if (code == status::notPermitted || code == status::notPrivileged) return bluetoothNotAllowedMessage;
    if (code == status::busy) return "Bluetooth is busy. Wait a moment, then try again.";
    if (code == status::unsupported)
        return "Bluetooth doesn't support this pairing operation for this device. Try your desktop's Bluetooth settings.";
    if (code == 31) return "Bluetooth reported an unspecified pairing error (0x1F). Cancel the request on both devices and try again.";
    return "Couldn't " + action + " (" + bluetoothHexCode(code) + "). Put the device in pairing mode and try again.";
}

// The platform registrations of the connection observer; each hands its notification over with the
// observer's generation.
struct BluetoothService::Observer {
    // Copied into the disconnect registrations, so that their events can be matched against the
    // current generation.
    int generation { 0 };
    Cancellable connectNotification;
};

// Nothing is read or observed until start or beginActiveRefresh is called.
BluetoothService::BluetoothService(BluetoothHardware hardware) : hardware(std::move(hardware)) {}

// Ends the stored tasks. Work that isn't stored, such as the power change, finds the weak handle
// expired when it resumes and leaves without touching the service.
BluetoothService::~BluetoothService() {
    m_discoveryTimeout.cancel();
    m_pairingTimeout.cancel();
    m_pairingVerification.cancel();
    m_metadataRefresh.cancel();
}

// MARK: Lifecycle

void BluetoothService::start() {
    if (m_started) return;
    m_started = true;
    observeActivity();
    scheduleRefreshTimer();
    // The first refresh waits for a later turn of the main loop. If stop is called in between, the
    // check of m_started drops it, and an active refresh that has begun meanwhile has already read
    // the devices.
    RunLoop::main().post([weak = std::weak_ptr<BluetoothService*>(m_alive)] {
        auto alive = weak.lock();
        if (!alive) return;
        BluetoothService& self = **alive;
        if (!self.m_started) return;
        self.installConnectionObserver();
        if (!self.m_activeRefreshing) self.refresh();
    });
}

void BluetoothService::stop() {
    // The flag is cleared first because the three calls below derive from it what should keep
    // running. While an active refresh is on, the timer and the observers stay.
    m_started = false;
    scheduleRefreshTimer();
    observeActivity();
    installConnectionObserver();
}

void BluetoothService::beginActiveRefresh() {
    m_activeRefreshing = true;
    // The observer goes first: installing it records the devices already connected, and the
    // refresh after it uses those states.
    installConnectionObserver();
    refresh();
    refreshMetadataIfDue();
    // Reads the dormancy before the timer is chosen. In the other order, a timer could start while
    // the system is dormant and run until the next change of activity.
    observeActivity();
    scheduleRefreshTimer();
}

void BluetoothService::endActiveRefresh() {
    m_activeRefreshing = false;
    // A forget request still waiting for an answer lapses here, and the next call ends a search or
    // pairing.
    publish(pendingForgetDevice, std::optional<BluetoothDeviceInfo> {});
    hideNearbyDevices();
    scheduleRefreshTimer();
    observeActivity();
    installConnectionObserver();
}

bool BluetoothService::holdsPanelOpen() const {
    // A search alone, or a connect in progress, doesn't hold the panel; a pairing or a forget
    // does, as it may be waiting for the user.
    if (isPairing.get() || pendingForgetDevice.get()) return true;
    for (const auto& [key, op] : operations.get())
        if (op == ConnectionOperation::forgetting) return true;
    return false;
}

// MARK: Refresh

void BluetoothService::refresh() {
    // Any operation of the hardware value may be unset, so each is tested before its call and an
    // unset one counts as empty or unknown. Everything published below derives from this one
    // reading.
    const bool denied = denies(hardware.authorization ? hardware.authorization() : platform::BluetoothAuthorization::notDetermined);
    const bool wasDenied = permissionDenied.get();
    const bool permissionChanged = denied != wasDenied;
    if (permissionChanged) permissionDenied.set(denied);

    // An unknown power counts as off.
    const bool power = hardware.powerState && hardware.powerState() == true;
    // When the radio goes off or access is withdrawn, the states learned from events no longer
    // hold and are dropped. The raised generation tells a connection attempt in progress that its
    // result spans such a break.
    if ((isPoweredOn.get() && !power) || (permissionChanged && denied)) {
        ++m_radioGeneration;
        m_connectionStates.clear();
        m_eventVersions.clear();
        m_disconnectNotifications.clear();
    }
    if (isPoweredOn.get() != power) isPoweredOn.set(power);

    if (denied) publish(pendingForgetDevice, std::optional<BluetoothDeviceInfo> {});
    // Ending the pairing doesn't call refresh again, so this can't recurse.
    if ((denied || !power) && (showsNearbyDevices.get() || isPairing.get())) hideNearbyDevices();

    // Paired devices are listed even with the power off, then as disconnected; live input is read
    // only with the power on.
    const std::vector<BluetoothDeviceInfo> paired = denied || !hardware.pairedDevices ? std::vector<BluetoothDeviceInfo> {} : hardware.pairedDevices();
    const BluetoothMetadataMap hid = !power || denied || !hardware.liveHIDDevices ? BluetoothMetadataMap {} : hardware.liveHIDDevices();
    const std::set<std::string> selected = hardware.explicitlySelectedAddresses ? hardware.explicitlySelectedAddresses() : std::set<std::string> {};

    std::vector<BluetoothDeviceInfo> listed;
    for (const auto& device : paired) {
        const std::string key = normalizedBluetoothAddress(device.address);
        const auto meta = m_deviceMetadata.find(key);
        const auto live = hid.find(key);
        BluetoothDeviceInfo merged = mergedBluetoothDevice(device, meta == m_deviceMetadata.end() ? std::nullopt : std::optional(meta->second),
                                                           live == hid.end() ? std::nullopt : std::optional(live->second));
        // The order ranks the sources: power off beats everything, live input beats a recorded
        // event, and a recorded event beats the platform's flag. If the flag still says connected
        // after a disconnect event, the device shows as disconnected.
        if (!power) merged.isConnected = false;
        else if (merged.hasLiveHIDConnection) merged.isConnected = true;
        else if (const auto state = m_connectionStates.find(key); state != m_connectionStates.end()) merged.isConnected = state->second;

        const bool pendingForget = pendingForgetDevice.get() && normalizedBluetoothAddress(pendingForgetDevice.get()->address) == key;
        // A paired device of unknown class is left out unless something makes it relevant.
        // Counting operations, errors and a pending forget keeps its row from vanishing while the
        // user is dealing with it.
        const bool listedByRule = merged.deviceClassMajor != 0 || merged.hasLiveHIDConnection || merged.isConnected || selected.count(key)
                                  || operations->count(key) || deviceErrors->count(key) || pendingForget;
        if (listedByRule) listed.push_back(merged);
    }
    // Connected devices come first, then the order is by name, so the first connected entry
    // further down supplies the primary name.
    std::stable_sort(listed.begin(), listed.end(), [](const BluetoothDeviceInfo& a, const BluetoothDeviceInfo& b) {
        if (a.isConnected != b.isConnected) return a.isConnected;
        return text::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    publish(devices, listed);

    std::set<std::string> pairedKeys;
    // Built from all paired devices rather than the listed ones, so a paired device that the rule
    // above hides isn't offered for pairing either.
    for (const auto& d : paired) pairedKeys.insert(normalizedBluetoothAddress(d.address));
    auto nearby = nearbyDevices.get();
    std::erase_if(nearby, [&](const BluetoothDeviceInfo& d) { return pairedKeys.count(normalizedBluetoothAddress(d.address)) > 0; });
    publish(nearbyDevices, nearby);

    const int connected = int(std::count_if(listed.begin(), listed.end(), [](const BluetoothDeviceInfo& d) { return d.isConnected; }));
    publish(pairedDeviceCount, int(listed.size()));
    publish(connectedDeviceCount, connected);
    std::optional<std::string> primary;
    for (const auto& d : listed)
        if (d.isConnected) {
            primary = d.name;
            break;
        }
    publish(primaryDeviceName, primary);

    // A change of permission decides whether the observer may exist, so it is installed or removed
    // here.
    if (permissionChanged) installConnectionObserver();
}

void BluetoothService::scheduleRefreshTimer() {
    std::optional<double> wanted;
    double tolerance = 0;
    // Dormancy stops the timer whatever else is on, and the active interval takes precedence over
    // the started one.
    if (m_dormant) wanted = std::nullopt;
    else if (m_activeRefreshing) wanted = activeInterval, tolerance = activeTolerance;
    else if (m_started) wanted = startedInterval, tolerance = startedTolerance;
    // An unchanged interval leaves the running timer alone, so repeated calls don't keep pushing
    // back its next tick.
    if (wanted == m_timerInterval) return;
    m_timer.invalidate();
    m_timerInterval = wanted;
    if (!wanted) return;
    m_timer = Timer::scheduled(*wanted, true, tolerance, [weak = std::weak_ptr<BluetoothService*>(m_alive)] {
        if (auto alive = weak.lock()) (*alive)->refresh();
    });
}

void BluetoothService::observeActivity() {
    if (!hardware.observesSystemEvents) return;
    // With neither mode on, dormancy is forgotten as well; left set, it would keep the timer off
    // at the next start.
    if (!m_started && !m_activeRefreshing) {
        m_activityObserver.cancel();
        m_observingActivity = false;
        m_dormant = false;
        return;
    }
    if (m_observingActivity) return;
    m_observingActivity = true;
    auto& activity = SystemActivity::shared();
    // Taken before subscribing, so the callers can choose the timer straight afterwards.
    m_dormant = activity.isDormant.get();
    // The publisher hands over the current value first; it matches and does nothing.
    m_activityObserver = activity.isDormant.publisher().removeDuplicates().sink([weak = std::weak_ptr<BluetoothService*>(m_alive)](bool dormant) {
        auto alive = weak.lock();
        if (!alive) return;
        BluetoothService& self = **alive;
        // Dormancy ends an open search or pairing; the call returns at once when there is none.
        if (dormant) self.hideNearbyDevices();
        if (self.m_dormant == dormant) return;
        self.m_dormant = dormant;
        // Events that arrived during dormancy were recorded without a refresh, and this one makes
        // them visible.
        if (!dormant) self.refresh();
        self.scheduleRefreshTimer();
    });
}

// MARK: Connection observer

void BluetoothService::installConnectionObserver() {
    if (!hardware.observesSystemEvents) return;
    // With access refused, the observer is removed even if an operation would still want it. The
    // raised generation makes events already under way count as stale.
    if (hardware.authorization && denies(hardware.authorization())) {
        if (m_connectionObserver) {
            ++m_connectionGeneration;
            removeConnectionObserver();
        }
        return;
    }
    // Callers change a flag or the operations first and then call this, which compares what is
    // wanted with what exists. Repeated calls do nothing.
    const bool wanted = m_started || m_activeRefreshing || isPairing.get() || !operations->empty();
    const bool present = m_connectionObserver != nullptr;
    if (wanted == present) return;
    // Raised both on installing and on removing, so events of an earlier registration never match.
    ++m_connectionGeneration;
    if (!wanted) {
        removeConnectionObserver();
        return;
    }
    m_connectionObserver = std::make_unique<Observer>();
    m_connectionObserver->generation = m_connectionGeneration;
    if (hardware.notifications) {
        const int generation = m_connectionGeneration;
        m_connectionObserver->connectNotification =
            hardware.notifications->observeConnections([weak = std::weak_ptr<BluetoothService*>(m_alive), generation](const std::string& address) {
                if (auto alive = weak.lock()) (*alive)->handleConnectionEvent(generation, address, true);
            });
    }
    if (!hardware.pairedDevices) return;
    // A device connected before the registration may send no connect event, so its state is
    // recorded here and its disconnect watched. A state already known is kept.
    for (const auto& device : hardware.pairedDevices()) {
        if (!device.isConnected) continue;
        const std::string key = normalizedBluetoothAddress(device.address);
        if (m_connectionStates.count(key)) continue;
        m_connectionStates[key] = true;
        if (!m_disconnectNotifications.count(key)) registerDisconnect(key, device.address);
    }
}

void BluetoothService::registerDisconnect(const std::string& key, const std::string& address) {
    // Needs a live observer, whose generation the event carries.
    if (!hardware.notifications || !m_connectionObserver) return;
    const int generation = m_connectionObserver->generation;
    auto token = hardware.notifications->observeDisconnection(address, [weak = std::weak_ptr<BluetoothService*>(m_alive), generation](const std::string& a) {
        if (auto alive = weak.lock()) (*alive)->handleConnectionEvent(generation, a, false);
    });
    // Without a token nothing is stored, so the next time the device is marked connected the
    // registration is tried again.
    if (token) m_disconnectNotifications[key] = std::move(*token);
}

// The callers raise the generation beforehand. States and versions go together with the
// registrations, since without events they would grow stale.
void BluetoothService::removeConnectionObserver() {
    if (m_connectionObserver) m_connectionObserver->connectNotification.cancel();
    m_disconnectNotifications.clear();
    m_connectionStates.clear();
    m_eventVersions.clear();
    m_connectionObserver.reset();
}

void BluetoothService::handleConnectionEvent(int generation, const std::string& address, bool connected) {
    // Drops events of an earlier registration and those that arrive after the observer is gone.
    if (generation != m_connectionGeneration || !m_connectionObserver || address.empty()) return;
    const std::string key = normalizedBluetoothAddress(address);
    // Counts events rather than changes. toggleConnection and pairing compare this number before
    // and after their work to learn whether an event came in between.
    m_eventVersions[key] += 1;
    // A connect event is recorded as connected only while the power is known to be on.
    const bool on = connected && hardware.powerState && hardware.powerState() == true;
    markConnectionState(address, on);
    // During dormancy only the state is kept; waking up refreshes the lists.
    if (!m_dormant) refresh();
}

// Keeps the disconnect registration in step with the state: it is made once when the device
// connects and dropped when it disconnects, so the next connection gets a new one. The event
// version stays as it is, as this may be the service's own finding.
void BluetoothService::markConnectionState(const std::string& address, bool connected) {
    const std::string key = normalizedBluetoothAddress(address);
    m_connectionStates[key] = connected;
    if (connected) {
        if (m_connectionObserver && !m_disconnectNotifications.count(key)) registerDisconnect(key, address);
    } else {
        m_disconnectNotifications.erase(key);
    }
}

// MARK: Metadata

void BluetoothService::refreshMetadataIfDue() {
    if (permissionDenied.get() || m_metadataRunning || Clock::uptime() < m_nextMetadataRefresh || !hardware.refreshMetadata) return;
    // The next reading is timed from the start of this one, so a reading that brings nothing also
    // waits out the interval.
    m_nextMetadataRefresh = Clock::uptime() + metadataInterval;
    m_metadataRunning = true;
    // The lambda captures nothing and gets its data as parameters, because parameters live in the
    // coroutine's frame while captures would vanish with the lambda. The copied hardware value
    // stays usable even if the service goes away during the reading.
    m_metadataRefresh = [](std::weak_ptr<BluetoothService*> weak, BluetoothHardware hw) -> Task<> {
        Task<BluetoothMetadataMap> reading = hw.refreshMetadata();
        BluetoothMetadataMap result = co_await reading;
        auto alive = weak.lock();
        if (!alive) co_return;
        BluetoothService& self = **alive;
        self.m_metadataRunning = false;
        // Entries are replaced but not removed, so a device missing from one reading keeps its
        // earlier name and class.
        for (auto& [key, entry] : result) self.m_deviceMetadata[key] = entry;
        // With neither mode on, the metadata just waits for the next refresh.
        if (self.m_activeRefreshing || self.m_started) self.refresh();
    }(m_alive, hardware);
}

// MARK: Power and connections

bool BluetoothService::canChangePower() const {
    // Switching the radio would break a pairing or a connection attempt, so power changes wait
    // until nothing is in progress.
    return !isPairing.get() && !isChangingPower.get() && operations->empty() && !pendingForgetDevice.get();
}

void BluetoothService::setPower(bool on) {
    if (!canChangePower()) return;
    // Brings the permission up to date before it is tested on the next line.
    refresh();
    if (permissionDenied.get()) return;
    // Turning off ends an open search first; a pairing can't be running here, as canChangePower
    // has excluded it.
    if (!on) hideNearbyDevices();
    isChangingPower.set(true);
    publish(lastError, std::optional<std::string> {});
    [](std::weak_ptr<BluetoothService*> weak, BluetoothHardware hw, bool on) -> Task<> {
        std::optional<bool> result;
        if (hw.changePower) {
            Task<std::optional<bool>> changing = hw.changePower(on);
            result = co_await changing;
        }
        auto alive = weak.lock();
        if (!alive) co_return;
        BluetoothService& self = **alive;
        self.isChangingPower.set(false);
        // No value means that there is no power control at all; a value other than the requested
        // one means that the switch didn't happen.
        if (!result) self.lastError.set("Bluetooth power control isn't available. Use your desktop's Bluetooth settings.");
        else if (*result != on)
            self.lastError.set(std::string("Couldn't turn Bluetooth ") + (on ? "on" : "off") + ". Try your desktop's Bluetooth settings.");
        self.refresh();
    }(m_alive, hardware, on);
}

// Connects or disconnects depending on the device's state after a fresh refresh, not on the state
// in the argument, of which only the address is used. The outcome is judged from the platform's
// answer and from the events that arrived meanwhile.
Task<> BluetoothService::toggleConnection(BluetoothDeviceInfo requested) {
    const std::string key = normalizedBluetoothAddress(requested.address);
    // One operation per device at a time, and none during a search, a pairing, a power change or a
    // pending forget. Such a call returns without a message.
    if (operations->count(key) || pendingForgetDevice.get() || showsNearbyDevices.get() || isPairing.get() || isChangingPower.get()) co_return;
    refresh();
    if (!isPoweredOn.get() || permissionDenied.get()) co_return;
    const auto& list = devices.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const BluetoothDeviceInfo& d) { return normalizedBluetoothAddress(d.address) == key; });
    if (found == list.end()) {
        lastError.set("This device is no longer paired. Choose Pair new device to add it again.");
        co_return;
    }
    // A copy, because later refreshes replace the list that the iterator points into.
    const BluetoothDeviceInfo device = *found;
    const bool formerlyConnected = device.isConnected;
    const bool connecting = !formerlyConnected;
    // Entered before the observer call below, since a running operation is one of the reasons to
    // keep the observer. It also keeps the device listed.
    operations.modify([&](auto& ops) { ops[key] = connecting ? ConnectionOperation::connecting : ConnectionOperation::disconnecting; });
    if (deviceErrors->count(key)) deviceErrors.modify([&](auto& errors) { errors.erase(key); });
    publish(lastError, std::optional<std::string> {});
    installConnectionObserver();
    // Read after the observer is in place, so events from here on raise the count above this
    // value.
    const int versionBefore = m_eventVersions.count(key) ? m_eventVersions[key] : 0;
    const int radioBefore = m_radioGeneration;

    std::weak_ptr<BluetoothService*> weak = m_alive;
    // The operation runs from a copy that belongs to the coroutine, so it survives if the service
    // is destroyed while waiting.
    const BluetoothHardware hw = hardware;
    // Without a connection operation this stands as the result and counts as a failure in either
    // direction, because the state in it is the old one.
    BluetoothConnectionResult result { status::unsupported, formerlyConnected };
    if (hw.changeConnection) {
        Task<BluetoothConnectionResult> changing = hw.changeConnection(device.address, connecting);
        result = co_await changing;
    }
    auto alive = weak.lock();
    if (!alive) co_return;

    // The entry is erased first; otherwise the observer would still seem wanted.
    const auto endOperation = [this, &key] {
        if (operations->count(key)) operations.modify([&](auto& ops) { ops.erase(key); });
        installConnectionObserver();
    };
    refresh();
    // The radio went off or access was refused during the attempt. The generation also catches
    // power that is back on by now, if a refresh saw it off. The result says nothing about the
    // device then, so no error is recorded.
    if (m_radioGeneration != radioBefore || !isPoweredOn.get() || permissionDenied.get()) {
        endOperation();
        co_return;
    }
    const int versionNow = m_eventVersions.count(key) ? m_eventVersions[key] : 0;
    const auto& now = devices.get();
    const auto listedNow = std::find_if(now.begin(), now.end(), [&](const BluetoothDeviceInfo& d) { return normalizedBluetoothAddress(d.address) == key; });
    bool success = false;
    // Live input still present means that the disconnect didn't take effect, whatever the code
    // says.
    if (!connecting && listedNow != now.end() && listedNow->hasLiveHIDConnection) success = false;
    else if (versionNow == versionBefore)
        success = connecting ? result.isConnected : (!result.isConnected && disconnectCodeSucceeds(result.code));
    else {
        // Events came in during the attempt, so the last recorded state outweighs the platform's
        // answer. If a connect raises the version from 3 to 4 and leaves the state connected, it
        // succeeded; if a drop follows and makes it 5, it failed.
        const auto state = m_connectionStates.find(key);
        success = state != m_connectionStates.end() && state->second != formerlyConnected;
    }

    if (success) {
        // Remembering the address keeps a device of unknown class in the list after it
        // disconnects.
        if (hardware.rememberAccessory) hardware.rememberAccessory(device.address, true);
        // Records the new state directly, so the refresh below shows it even if no event came.
        markConnectionState(device.address, !formerlyConnected);
    } else {
        serviceLog().error("Bluetooth connection action failed: {}, connecting: {}", result.code, connecting);
        std::string sentence = bluetoothConnectionErrorMessage(device.name, connecting, result.code);
        const std::string changed = device.name + " changed connection state before the request finished. Try again.";
        // If the platform reported the goal as reached but events contradict it, the code would
        // explain nothing, so the message says that the state changed meanwhile.
        if (versionNow != versionBefore) {
            if (connecting && result.isConnected) sentence = changed;
            if (!connecting && !result.isConnected && disconnectCodeSucceeds(result.code)) sentence = changed;
        }
        deviceErrors.modify([&](auto& errors) { errors[key] = sentence; });
    }
    // The list is rebuilt while the operation still counts, so the row shows its new state before
    // its busy mark goes.
    refresh();
    endOperation();
}

Task<> BluetoothService::forgetPendingDevice() {
    if (pendingForgetDevice.get()) {
        refresh();
        pendingForgetDevice.set(std::nullopt);
    }
    co_return;
}

// MARK: Discovery and pairing

bool BluetoothService::canPairNewDevice() const {
    return isPoweredOn.get() && !permissionDenied.get() && !showsNearbyDevices.get() && !isPairing.get() && !isChangingPower.get()
           && operations->empty() && !pendingForgetDevice.get();
}

void BluetoothService::showNearbyDevices() {
    // Brings power and permission up to date, as canPairNewDevice reads the published values.
    refresh();
    if (!canPairNewDevice()) return;
    // Set before startDiscovery, which does nothing unless the nearby list is showing.
    showsNearbyDevices.set(true);
    nearbyDevices.set({});
    pairingMessage.set(std::nullopt);
    lastError.set(std::nullopt);
    startDiscovery();
}

Task<> BluetoothService::timeout(double seconds, std::function<void(BluetoothService&)> expire) {
    std::weak_ptr<BluetoothService*> weak = m_alive;
    // A sleep that was cancelled returns false, and the expiry is then skipped. The weak handle is
    // taken before the sleep because the service may be gone afterwards.
    const bool slept = co_await sleep(seconds);
    if (!slept) co_return;
    if (auto alive = weak.lock()) expire(**alive);
}

void BluetoothService::startDiscovery() {
    refresh();
    if (!showsNearbyDevices.get() || !isPoweredOn.get() || permissionDenied.get() || isDiscovering.get() || isPairing.get()) return;
    // Clears away a leftover session and raises the generation, so the number read below belongs
    // to the new search alone.
    stopDiscoverySession();
    publish(nearbyDevices, std::vector<BluetoothDeviceInfo> {});
    publish(lastError, std::optional<std::string> {});
    isDiscovering.set(true);
    const int generation = m_discoveryGeneration;
    if (!hardware.makeDiscovery) return;
    auto session = hardware.makeDiscovery([weak = std::weak_ptr<BluetoothService*>(m_alive), generation](const BluetoothDiscoveryEvent& e) {
        if (auto alive = weak.lock()) (*alive)->handleDiscoveryEvent(generation, e);
    });
    // Kept for comparison: start may deliver events before it returns, and they can end or replace
    // the session. The check after it then leaves the newer state alone.
    BluetoothDiscoverySession* stored = session.get();
    m_discovery = std::move(session);
    const std::int32_t code = stored ? stored->start() : status::unsupported;
    if (generation != m_discoveryGeneration || m_discovery.get() != stored) return;
    if (code == 0) {
        m_discoveryTimeout = timeout(searchTimeout, [generation](BluetoothService& self) {
            // A search that has ended or been replaced since then has another generation, so its
            // late timeout does nothing.
            if (generation != self.m_discoveryGeneration) return;
            self.stopDiscoverySession();
            self.lastError.set(searchDidNotFinish);
        });
    } else {
        stopDiscoverySession();
        lastError.set(bluetoothOperationErrorMessage(code, "search for devices"));
    }
}

void BluetoothService::stopDiscoverySession() {
    // Raised before the session is stopped, so that events sent by the stop itself are ignored.
    ++m_discoveryGeneration;
    m_discoveryTimeout.cancel();
    m_discoveryTimeout = {};
    // Moved out of the member first, so a nested call finds no session and can't stop it twice.
    auto session = std::move(m_discovery);
    m_discovery.reset();
    publish(isDiscovering, false);
    if (session) session->stop();
    releaseLater(std::move(session));
}

void BluetoothService::handleDiscoveryEvent(int generation, const BluetoothDiscoveryEvent& event) {
    if (generation != m_discoveryGeneration || !m_discovery || !showsNearbyDevices.get()) return;
    if (const auto* found = std::get_if<BluetoothDiscoveryEvent::Found>(&event.value)) {
        // The list is left as it is once a device has been chosen.
        if (isPairing.get()) return;
        const std::string key = normalizedBluetoothAddress(found->device.address);
        if (hardware.pairedDevices)
            for (const auto& d : hardware.pairedDevices())
                if (normalizedBluetoothAddress(d.address) == key) return;
        auto list = nearbyDevices.get();
        // A device reported again replaces its earlier entry, for instance when its name becomes
        // known later.
        std::erase_if(list, [&](const BluetoothDeviceInfo& d) { return normalizedBluetoothAddress(d.address) == key; });
        list.push_back(found->device);
        sortByName(list);
        nearbyDevices.set(list);
    } else if (const auto* finished = std::get_if<BluetoothDiscoveryEvent::Finished>(&event.value)) {
        // Clears the session in either case. What follows depends on whether a pairing was waiting
        // for the search to end: if so, the pairing starts now, or fails with the search's code.
        stopDiscoverySession();
        if (finished->code != 0) {
            if (isPairing.get()) finishPairing(bluetoothOperationErrorMessage(finished->code, "stop the device search"));
            else lastError.set(bluetoothOperationErrorMessage(finished->code, "search for devices"));
        } else if (isPairing.get() && pairingDevice.get()) {
            beginPairingSession(*pairingDevice.get());
        }
    }
}

void BluetoothService::hideNearbyDevices() {
    // Without this return, a call with nothing open would go through finishPairing and wipe the
    // last error.
    if (!showsNearbyDevices.get() && !isPairing.get() && !m_discovery) return;
    finishPairing(std::nullopt);
    publish(showsNearbyDevices, false);
    publish(nearbyDevices, std::vector<BluetoothDeviceInfo> {});
    publish(pairingMessage, std::optional<std::string> {});
}

void BluetoothService::pair(const BluetoothDeviceInfo& requested) {
    refresh();
    if (!showsNearbyDevices.get() || !isPoweredOn.get() || permissionDenied.get() || isPairing.get() || isChangingPower.get() || !operations->empty())
        return;
    const std::string key = normalizedBluetoothAddress(requested.address);
    const auto& list = nearbyDevices.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const BluetoothDeviceInfo& d) { return normalizedBluetoothAddress(d.address) == key; });
    if (found == list.end()) return;
    // Taken from the nearby list, not from the argument, and copied because that list may change.
    const BluetoothDeviceInfo device = *found;

    // Makes timeouts and events of an earlier pairing stale.
    ++m_pairingGeneration;
    isPairing.set(true);
    pairingDevice.set(device);
    // The baseline for verify, which trusts the session's connected flag only if no event has come
    // in since.
    m_pairingConnectionVersion = m_eventVersions.count(key) ? m_eventVersions[key] : 0;
    pairingPrompt.set(BluetoothPairingPrompt::connecting());
    publish(lastError, std::optional<std::string> {});
    publish(pairingMessage, std::optional<std::string> {});
    // Follows isPairing, which is what makes the observer wanted here.
    installConnectionObserver();
    const int generation = m_pairingGeneration;
    // Limits the whole pairing, including the wait for the search to stop and for the user.
    m_pairingTimeout = timeout(pairingTimeLimit, [generation](BluetoothService& self) {
        if (generation == self.m_pairingGeneration && self.isPairing.get()) self.finishPairing(pairingTimedOut);
    });
    // With no search running, the session opens at once. Otherwise the search has to end first,
    // and its finish event opens the session in handleDiscoveryEvent.
    if (!m_discovery) {
        beginPairingSession(device);
        return;
    }
    m_discoveryTimeout.cancel();
    const int discoveryGeneration = m_discoveryGeneration;
    // Replaces the time limit of the search by one for its stopping. The finish event cancels it
    // by way of stopDiscoverySession.
    m_discoveryTimeout = timeout(searchStopTimeout, [discoveryGeneration](BluetoothService& self) {
        if (discoveryGeneration == self.m_discoveryGeneration && self.isPairing.get()) self.finishPairing(searchDidNotStop);
    });
    // Comes last because the finish event may arrive during this call and relies on everything set
    // above.
    m_discovery->requestStop();
}

void BluetoothService::beginPairingSession(const BluetoothDeviceInfo& device) {
    const int generation = m_pairingGeneration;
    std::unique_ptr<BluetoothPairingSession> session;
    if (hardware.makePairing)
        session = hardware.makePairing(device.address, [weak = std::weak_ptr<BluetoothService*>(m_alive), generation](const BluetoothPairingEvent& e) {
            if (auto alive = weak.lock()) (*alive)->handlePairingEvent(generation, e);
        });
    if (!session) {
        finishPairing(pairingUnavailable);
        return;
    }
    // Events during start may take the session out of the member. Its release is postponed to a
    // later turn of the loop, so this pointer stays valid for the call.
    BluetoothPairingSession* stored = session.get();
    m_pairing = std::move(session);
    const std::int32_t code = stored->start();
    // If an event has already ended the pairing, its message stands and isn't overwritten.
    if (code != 0 && generation == m_pairingGeneration && isPairing.get()) finishPairing(bluetoothOperationErrorMessage(code, "start pairing"));
}

void BluetoothService::handlePairingEvent(int generation, const BluetoothPairingEvent& event) {
    if (generation != m_pairingGeneration || !isPairing.get() || !m_pairing) return;
    using E = BluetoothPairingEvent;
    if (const auto* c = std::get_if<E::Confirm>(&event.value)) {
        pairingPrompt.set(BluetoothPairingPrompt::confirmation(sixDigits(c->value)));
    } else if (const auto* p = std::get_if<E::Passkey>(&event.value)) {
        pairingPrompt.set(BluetoothPairingPrompt::passkey(sixDigits(p->value)));
    } else if (const auto* pin = std::get_if<E::PinCode>(&event.value)) {
        // A PIN code is text and is shown unchanged, whereas the numbers above are padded to six
        // digits.
        pairingPrompt.set(BluetoothPairingPrompt::passkey(pin->code));
    } else if (const auto* f = std::get_if<E::Finished>(&event.value)) {
        if (f->code != 0) {
            finishPairing(bluetoothOperationErrorMessage(f->code, "pair this device"));
            return;
        }
        // The session has done its work and is retired before the check begins. It is invalidated,
        // not cancelled, and with the member empty its further events are turned away at the top.
        auto session = std::move(m_pairing);
        m_pairing.reset();
        session->invalidate();
        releaseLater(std::move(session));
        pairingPrompt.set(BluetoothPairingPrompt::verifying());
        m_pairingVerification = verify(m_pairingGeneration, f->paired, f->connected);
    } else if (const auto* s = std::get_if<E::Signal>(&event.value)) {
        switch (*s) {
        case E::Signal::connecting: break;
        case E::Signal::authenticating:
            // Replaces only the connecting prompt, so a late signal can't wipe a code or PIN
            // request off the screen.
            if (pairingPrompt.get() == BluetoothPairingPrompt::connecting()) pairingPrompt.set(BluetoothPairingPrompt::authenticating());
            break;
        case E::Signal::requestPIN: pairingPrompt.set(BluetoothPairingPrompt::pin()); break;
        case E::Signal::confirmationReplyUnavailable: finishPairing(confirmationUnavailable); break;
        }
    }
}

// Waits until the device appears among the paired ones, unless the session has already vouched for
// it, then records the success. The generation ends the wait when the pairing is cancelled or
// times out.
Task<> BluetoothService::verify(int generation, bool paired, bool connected) {
    std::weak_ptr<BluetoothService*> weak = m_alive;
    // The first check runs without a delay and each later one after a sleep, so
    // verificationRetries set to 3 would allow four checks.
    for (int check = 0;; ++check) {
        if (check > 0) {
            const bool slept = co_await sleep(verificationStep);
            if (!slept) co_return;
        }
        auto alive = weak.lock();
        if (!alive) co_return;
        if (generation != m_pairingGeneration || !pairingDevice.get()) co_return;
        refresh();
        // Tested again because the refresh itself can end the pairing, for instance when the power
        // has gone off.
        if (generation != m_pairingGeneration || !pairingDevice.get()) co_return;
        // Copied, because finishPairing clears the published device while its name is still needed
        // for the message.
        const BluetoothDeviceInfo device = *pairingDevice.get();
        const std::string key = normalizedBluetoothAddress(device.address);
        bool isPaired = paired;
        if (!isPaired && hardware.pairedDevices)
            for (const auto& d : hardware.pairedDevices())
                if (normalizedBluetoothAddress(d.address) == key) isPaired = true;
        if (!isPaired) {
            if (check >= verificationRetries) {
                if (generation == m_pairingGeneration) finishPairing(pairingNotConfirmed);
                co_return;
            }
            continue;
        }
        if (hardware.rememberAccessory) hardware.rememberAccessory(device.address, true);
        const int version = m_eventVersions.count(key) ? m_eventVersions[key] : 0;
        // An event since the pairing began is newer than the session's flag, so the recorded state
        // is left alone then.
        if (connected && version == m_pairingConnectionVersion) markConnectionState(device.address, true);
        finishPairing(std::nullopt);
        pairingMessage.set("Paired with " + device.name + ".");
        // Set directly, because hideNearbyDevices would also clear the success message.
        showsNearbyDevices.set(false);
        refresh();
        co_return;
    }
}

void BluetoothService::submitPIN(const std::string& pin) {
    if (!isPairing.get() || pairingPrompt.get() != BluetoothPairingPrompt::pin()) return;
    // An invalid PIN leaves the prompt open for another try.
    if (!bluetoothPINBytes(pin)) return;
    // Changed before the PIN is sent, so an answer that arrives during the call isn't overwritten,
    // and a second submission finds no PIN prompt.
    pairingPrompt.set(BluetoothPairingPrompt::authenticating());
    if (m_pairing) m_pairing->submitPIN(pin);
}

void BluetoothService::confirmPairing(bool accept) {
    if (!isPairing.get() || !pairingPrompt.get() || pairingPrompt.get()->kind != BluetoothPairingPrompt::Kind::confirmation) return;
    pairingPrompt.set(BluetoothPairingPrompt::authenticating());
    // A refusal is sent while the session still exists, since finishPairing below cancels it.
    if (m_pairing) m_pairing->confirm(accept);
    if (!accept) finishPairing(codesDidNotMatch);
}

// The common end of a pairing, whether it succeeded, failed or was given up. It may be called with
// nothing running, and without a message it clears the last error.
void BluetoothService::finishPairing(const std::optional<std::string>& message) {
    // Comes first, so that whatever the cancelled session or task still sends is ignored.
    ++m_pairingGeneration;
    m_pairingTimeout.cancel();
    m_pairingTimeout = {};
    m_pairingVerification.cancel();
    m_pairingVerification = {};
    auto session = std::move(m_pairing);
    m_pairing.reset();
    if (session) session->cancel();
    releaseLater(std::move(session));
    // A search that was still stopping for this pairing ends too.
    stopDiscoverySession();
    publish(isPairing, false);
    publish(pairingDevice, std::optional<BluetoothDeviceInfo> {});
    publish(pairingPrompt, std::optional<BluetoothPairingPrompt> {});
    publish(lastError, message);
    // Follows the change of isPairing, since the observer may have been kept for the pairing
    // alone.
    installConnectionObserver();
}

}
