/*
 * Polls the Wi-Fi hardware on demand, publishes what it finds, and carries out power changes,
 * scans and joins. A session with two timers drives it: one re-reads the current state, the other
 * starts scans. Blocking calls run in background coroutines that hold the interface but reach the
 * service only through a weak handle, back on the main thread. Power changes, scans and successful
 * joins all come back to refreshState, so the published state rests on a fresh reading and not on
 * what was asked for.
 */
#include "Tarnwick/SystemServices/WiFiService.hpp"

#include <cmath>
#include <map>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

using platform::LocationAuthorization;

namespace {
// Slack given to the timers, a fifth of each default interval: 1.0 of 5 s here, 1.6 of 8 s below.
constexpr double sampleTolerance = 1.0;
constexpr double scanTolerance = 1.6;

// Stops a join whose task goes away unfinished (its loop ended), so its thread can be joined.
struct StopWhenGone {
    platform::WiFiCallStop stop;
    ~StopWhenGone() { stop.stop(); }
};

}

// Compares demand with the running timers, so calling it again without a change does nothing. Code
// that changes needsCrownStatus or scanOwners has to call it afterwards. An interval changed while
// its timer runs counts only from the next start.
void WiFiMonitoringSession::updateTimers() {
    const std::weak_ptr<WiFiMonitoringSession*> weak = m_alive;
    const bool wasSampling = m_sampleTimer.isValid();
    if (isPaused || !wantsSamples()) {
        m_sampleTimer.invalidate();
    } else if (!m_sampleTimer.isValid()) {
        m_sampleTimer = Timer::scheduled(sampleInterval, true, sampleTolerance, [weak] {
            MainQueue::shared().async([weak] {
                // Demand is checked again here because it may have ended between the timer firing
                // and this block running on the main queue.
                if (auto s = weak.lock(); s && (*s)->wantsSamples() && (*s)->sample) (*s)->sample();
            });
        }, RunLoopMode::common);
    }
    if (isPaused || scanOwners.empty()) {
        m_scanTimer.invalidate();
    } else if (!m_scanTimer.isValid()) {
        m_scanTimer = Timer::scheduled(scanInterval, true, scanTolerance, [weak] {
            MainQueue::shared().async([weak] {
                if (auto s = weak.lock(); s && !(*s)->scanOwners.empty() && (*s)->scan) (*s)->scan();
            });
        }, RunLoopMode::common);
    }
    // Reports transitions only; a call that leaves the sample timer as it was stays silent.
    if (wasSampling != m_sampleTimer.isValid() && samplingDidChange) samplingDidChange(m_sampleTimer.isValid());
}

void WiFiMonitoringSession::setPaused(bool paused) {
    if (paused == isPaused) return;
    isPaused = paused;
    if (!paused) {
        // A new timer first fires after a full interval, so without these direct calls a resumed
        // view would show old values for up to 5 s, and old networks for up to 8 s.
        if (wantsSamples() && sample) sample();
        if (!scanOwners.empty() && scan) scan();
    }
    updateTimers();
}

std::shared_ptr<platform::WiFi> WiFiService::installedWiFi() {
    return platform::Services::isInstalled() ? platform::Services::current().wifi : nullptr;
}

std::shared_ptr<platform::LocationManager> WiFiService::installedLocationManager() {
    if (!platform::Services::isInstalled() || !platform::Services::current().location) return nullptr;
    return platform::Services::current().location->makeManager();
}

WiFiService::WiFiService(std::shared_ptr<platform::WiFi> wifi, std::shared_ptr<platform::LocationManager> locationManager)
    : m_wifi(std::move(wifi)), m_locationManager(std::move(locationManager)) {
    if (m_locationManager) {
        // Locking this handle proves the service still exists but keeps only the pointer cell
        // alive, not the service itself. The lock and the use that follows therefore belong on the
        // main thread. As m_alive is declared last, it is destroyed first, and callbacks find
        // nothing while the other members go.
        const std::weak_ptr<WiFiService*> weak = m_alive;
        const RunLoop* loop = &RunLoop::main();
        // Only the status is read on the calling thread; the rest happens on the main thread.
        m_locationManager->didChangeAuthorization = [weak, loop, manager = std::weak_ptr(m_locationManager)] {
            auto held = manager.lock();
            if (!held) return;
            const LocationAuthorization status = held->authorizationStatus();
            RunLoop::postIfAlive(loop, [weak, status] {
                if (auto s = weak.lock()) (*s)->locationManagerDidChangeAuthorization(status);
            });
        };
        // Read after the callback is set, so a change in between is not lost: it shows up here or
        // arrives through the callback.
        locationAuthorization = m_locationManager->authorizationStatus();
    }
    if (m_wifi) {
        const std::weak_ptr<WiFiService*> weak = m_alive;
        m_readingsObserver = m_wifi->readingsDidChange.connect([weak] {
            // Change events count only while the hardware is followed, that is, while the sample
            // timer runs; otherwise they are dropped.
            if (auto s = weak.lock(); s && (*s)->m_hardwareFollowed.isActive()) (*s)->refreshState();
        });
    }
    const std::weak_ptr<WiFiService*> weak = m_alive;
    m_activityObserver = SystemActivity::shared().isDormant.publisher().removeDuplicates().sink([weak](bool dormant) {
        if (auto s = weak.lock()) (*s)->monitoring().setPaused(dormant);
    });
}

WiFiService::~WiFiService() {
    // The manager may outlive us in a callback that is under way; it must find nothing to call.
    if (m_locationManager) m_locationManager->didChangeAuthorization = nullptr;
}

WiFiMonitoringSession& WiFiService::monitoring() {
    // Both callbacks and samplingDidChange are wired before the session is handed out, so the
    // first start of the sample timer already makes the service follow the hardware.
    if (!m_monitoring) {
        const std::weak_ptr<WiFiService*> weak = m_alive;
        m_monitoring = std::make_unique<WiFiMonitoringSession>(
            [weak] {
                if (auto s = weak.lock()) (*s)->refreshState();
            },
            [weak] {
                if (auto s = weak.lock()) (*s)->scanNetworks();
            });
        m_monitoring->samplingDidChange = [weak](bool sampling) {
            if (auto s = weak.lock()) (*s)->followHardware(sampling);
        };
    }
    return *m_monitoring;
}

void WiFiService::followHardware(bool sampling) {
    // Holding the Cancellable is what keeps the monitoring going. The isActive check below keeps a
    // repeated true from starting a second one.
    if (!sampling) m_hardwareFollowed.cancel();
    else if (m_wifi && !m_hardwareFollowed.isActive()) m_hardwareFollowed = m_wifi->monitor();
}

// Asked for anew on each use and null without platform Wi-Fi, so callers check it. Background work
// captures the shared pointer, which keeps the interface alive even if the service goes.
std::shared_ptr<platform::WiFiInterface> WiFiService::interface() const { return m_wifi ? m_wifi->interface() : nullptr; }

void WiFiService::refreshState() {
    const auto iface = interface();
    if (iface && iface->powerOn()) {
        if (!isPoweredOn.get()) isPoweredOn = true;
        assignIfChanged(ssid, iface->ssid());
        rssi = iface->rssiValue();
        // Observers are notified only when the 5 dB step changes: -67 and -66 both publish -70,
        // while -65 publishes -65. The raw value in rssi follows every reading.
        assignIfChanged(publishedRSSI, quantizedRSSI(rssi));
        // The link is judged by the signal and not by ssid, which can be empty although a network
        // is joined.
        assignIfChanged(hasLink, isPoweredOn.get() && rssi != 0);
        return;
    }
    // Reached with power off or no interface. Everything that describes the radio is reset, lists
    // included, so nothing from before can be shown; lastAssociationError stays, as it may explain
    // why power is off.
    assignIfChanged(isPoweredOn, false);
    assignIfChanged(hasLink, false);
    assignIfChanged(ssid, std::optional<std::string>());
    rssi = 0;
    assignIfChanged(publishedRSSI, 0);
    assignIfChanged(scannedNetworks, std::vector<WiFiNetwork>());
    assignIfChanged(knownNetworkSSIDs, std::set<std::string>());
    assignIfChanged(hasCompletedScan, false);
    assignIfChanged(lastScanError, std::optional<std::string>());
}

int WiFiService::quantizedRSSI(int rssi) {
    if (rssi == 0) return 0;
    // floor rounds towards the weaker step, also below -70: -71 gives floor(-0.2) = -1, so -75.
    // For -86 the result would be -90, which the next line lifts to -89.
    const int b = int(5 * std::floor((rssi + 70) / 5.0)) - 70;
    if (rssi >= -89 && b < -88) return -89;
    return b;
}

double WiFiService::signalStrength() const {
    if (!hasLink.get()) return 0;
    const int p = publishedRSSI.get();
    if (p > -30) return 1;
    // Maps -90...-30 onto 0...1: -60 gives 30 / 60 = 0.5. A published -89 still gives 1/60, just
    // above the 0 that -90 and anything weaker give.
    return (std::max(p, -90) + 90) / 60.0;
}

namespace {

// The hardware call of a power change, on background work; the service is reached only back on the main thread.
Task<> changePower(std::weak_ptr<WiFiService*> weak, std::shared_ptr<platform::WiFiInterface> iface, bool on,
                   std::function<void(WiFiService&, const std::optional<std::string>&)> finish) {
    auto changing = background([iface, on] { return iface->setPower(on); });
    const std::optional<std::string> error = co_await changing;
    // The service may have been destroyed during the await; then the outcome is dropped.
    if (auto s = weak.lock()) finish(**s, error);
}

}

void WiFiService::setPower(bool on) {
    const auto iface = interface();
    if (!iface) {
        lastAssociationError = std::string(noInterface);
        refreshState();
        return;
    }
    lastAssociationError = std::nullopt;
    // Published before the hardware has answered, so a switch reacts at once. finishPowerChange
    // re-reads the real state either way, which takes this value back if the change failed.
    isPoweredOn = on;
    if (!on) {
        scannedNetworks = std::vector<WiFiNetwork>();
        knownNetworkSSIDs = std::set<std::string>();
        hasCompletedScan = false;
        hasLink = false;
        ssid = std::nullopt;
        rssi = 0;
        publishedRSSI = 0;
    }
    changePower(m_alive, iface, on, [on](WiFiService& s, const std::optional<std::string>& error) {
        s.finishPowerChange(on, error);
    });
}

void WiFiService::finishPowerChange(bool on, const std::optional<std::string>& error) {
    if (error) {
        // Set ahead of the re-read, which leaves this error alone.
        lastAssociationError = std::string(powerChangeFailed) + *error;
        refreshState();
        return;
    }
    refreshState();
    if (on) scanNetworks();
}

void WiFiService::requestLocationAccess() {
    // Asks only while the user has not decided yet; after any answer this does nothing.
    if (!m_locationManager || m_locationManager->authorizationStatus() != LocationAuthorization::notDetermined) return;
    const std::weak_ptr<WiFiService*> weak = m_alive;
    (void)SystemPromptYield::yield([weak] {
        auto s = weak.lock();
        return !s || (*s)->locationPromptAnswered();
    });
    m_locationManager->requestWhenInUseAuthorization();
}

bool WiFiService::locationPromptAnswered() const {
    return !m_locationManager || m_locationManager->authorizationStatus() != LocationAuthorization::notDetermined;
}

void WiFiService::locationManagerDidChangeAuthorization(platform::LocationManager& manager) {
    locationManagerDidChangeAuthorization(manager.authorizationStatus());
}

void WiFiService::locationManagerDidChangeAuthorization(LocationAuthorization status) {
    assignIfChanged(locationAuthorization, status);
    // Each status is published, but only this one leads to a new reading. macOS withholds network
    // names without location access, so the name and the list can be filled in after the grant.
    if (status != LocationAuthorization::authorizedAlways) return;
    refreshState();
    if (!monitoring().scanOwners.empty()) scanNetworks();
}

void WiFiService::beginScan(const Uuid& owner) {
    auto& session = monitoring();
    // An owner already in the set changes nothing, so a repeated call starts no extra scan.
    if (!session.scanOwners.insert(owner).second) return;
    // Sample and scan run directly, even while the session is paused; in that case updateTimers
    // then starts no timer.
    if (session.sample) session.sample();
    if (session.scan) session.scan();
    session.updateTimers();
}

namespace {

Task<> scanInBackground(std::weak_ptr<WiFiService*> weak, std::shared_ptr<platform::WiFiInterface> iface) {
    auto scanning = background([iface] { return WiFiService::collectScanResult(*iface); });
    const WiFiScanResult result = co_await scanning;
    if (auto s = weak.lock()) (*s)->applyScanResult(result);
}

}

void WiFiService::scanNetworks() {
    // Brings isPoweredOn up to date before it decides whether to scan.
    refreshState();
    const auto iface = interface();
    if (!isPoweredOn.get() || !iface || isScanning.get()) return;
    // Closes the gate before the work starts; applyScanResult opens it again. Requests made in
    // between are dropped, not queued.
    isScanning = true;
    scanInBackground(m_alive, iface);
}

WiFiScanResult WiFiService::collectScanResult(platform::WiFiInterface& interface) {
    WiFiScanResult result;
    if (const auto names = interface.rememberedNetworkNames())
        for (const std::string& name : *names)
            if (!name.empty()) result.known.insert(name);
    // Without a name the scan covers all networks.
    platform::WiFiScanOutcome scan = interface.scanForNetworks(std::nullopt);
    const auto cached = [&] { return networksFromScan(interface.cachedScanResults().value_or(std::vector<platform::WiFiScannedNetwork>())); };
    if (!scan.errorText) {
        result.networks = networksFromScan(scan.networks);
        // The cache also steps in when a scan succeeds but yields no named network. A failed scan
        // keeps its error text beside the cached list, and applyScanResult decides whether to show
        // it.
        if (result.networks.empty()) result.networks = cached();
    } else {
        result.networks = cached();
        result.errorText = scan.errorText;
    }
    return result;
}

std::vector<WiFiNetwork> WiFiService::networksFromScan(const std::vector<platform::WiFiScannedNetwork>& networks) {
    // The strongest of each name; among equals the first one met stays.
    std::map<std::string, const platform::WiFiScannedNetwork*> picks;
    // Remembers the order of first appearance, since the map sorts by name. For A -70, B -50, A
    // -60 the order is A, B, with A's pick at -60; the sort then gives B, A. Equal signals keep
    // the scan's order.
    std::vector<std::string> order;
    for (const auto& n : networks) {
        const std::string name = n.ssid.value_or("");
        // The pointers refer into the networks argument, so they are good only during this call.
        auto [it, inserted] = picks.try_emplace(name, &n);
        if (inserted) order.push_back(name);
        else if (n.rssiValue > it->second->rssiValue) it->second = &n;
    }
    std::vector<WiFiNetwork> result;
    for (const std::string& name : order) {
        const auto& pick = *picks[name];
        // Networks without a name were gathered under the empty key and are left out here.
        if (!pick.ssid || pick.ssid->empty()) continue;
        result.push_back({ *pick.ssid, pick.bssid, pick.rssiValue, !pick.supportsOpenMode });
    }
    std::stable_sort(result.begin(), result.end(), [](const WiFiNetwork& a, const WiFiNetwork& b) { return a.rssi > b.rssi; });
    return result;
}

void WiFiService::applyScanResult(const WiFiScanResult& result) {
    // Cleared first, so the early return below can't leave scanning blocked for good.
    isScanning = false;
    refreshState();
    // Power may have gone off during the scan. refreshState has then emptied the lists, and the
    // late result must not fill them again.
    if (!isPoweredOn.get()) return;
    assignIfChanged(scannedNetworks, result.networks);
    assignIfChanged(knownNetworkSSIDs, result.known);
    if (!hasCompletedScan.get()) hasCompletedScan = true;
    std::optional<std::string> error;
    // A failure is shown only when there is nothing to list: an error with three cached networks
    // publishes the networks and clears any earlier error.
    if (result.networks.empty() && result.errorText) error = std::string(scanFailed) + *result.errorText;
    assignIfChanged(lastScanError, error);
}

std::optional<std::string> WiFiService::associate(platform::WiFiInterface& interface, const std::string& ssid,
                                                  const std::optional<std::string>& password, const platform::WiFiCallStop& stop) {
    // Returns no value on success and otherwise the text to show, so callers treat any value as a
    // failure. It touches no service state, as it runs on the join's own thread.
    const platform::WiFiScanOutcome scan = interface.scanForNetworks(ssid);
    if (scan.errorText) return scan.errorText;
    // Only a network of exactly the name asked for is handed the password.
    for (const auto& network : scan.networks)
        if (network.ssid == ssid) return interface.associate(network, password, stop);
    return std::string(WiFiAssociationError::networkNotFound);
}

namespace {

template <class R> struct TimedJoin {
    R value;
    bool stopped { false };
};

// Runs a blocking join on a thread of its own, so two joins never wait for each other, and stops it once it
// outlasts the limit, which undoes it.
template <class R> Task<TimedJoin<R>> timeLimitedJoin(std::function<R(const platform::WiFiCallStop&)> work) {
    const platform::WiFiCallStop stop;
    SerialQueue queue("tarnwick.wifi.join");
    // Declared after the queue so that it is destroyed before it: the stop goes out first, and a
    // join still blocking the queue's thread can end.
    const StopWhenGone stopping { stop };
    WorkItem limit = MainQueue::shared().after(WiFiService::joinTimeLimit, [stop] { stop.stop(); });
    auto running = onQueue(queue, [work, stop] { return work(stop); });
    const R value = co_await running;
    // Read here, before StopWhenGone fires on leaving; later, each join would look stopped.
    TimedJoin<R> result { value, stop.isStopped() };
    co_return result;
}

}

// Both strings are taken by value because the coroutine goes on after the caller's own arguments
// may be gone.
Task<> WiFiService::join(std::string ssid, std::optional<std::string> password) {
    const auto iface = interface();
    if (!iface) {
        lastAssociationError = std::string(noInterface);
        co_return;
    }
    connectingSSID = ssid;
    lastAssociationError = std::nullopt;
    const std::weak_ptr<WiFiService*> weak = m_alive;
    auto associating = timeLimitedJoin<std::optional<std::string>>([iface, ssid, password](const platform::WiFiCallStop& stop) {
        return associate(*iface, ssid, password, stop);
    });
    const TimedJoin<std::optional<std::string>> outcome = co_await associating;
    // The service may have gone while the join ran, so no member may be touched before this check.
    if (!weak.lock()) co_return;
    connectingSSID = std::nullopt;
    // The time limit wins over the join's own text, which may only reflect that it was stopped.
    if (outcome.stopped) lastAssociationError = std::string(joinTookTooLong);
    else if (outcome.value) lastAssociationError = *outcome.value;
    if (outcome.stopped || outcome.value) co_return;
    refreshState();
    scanNetworks();
}

Task<bool> WiFiService::joinKnownNetwork(std::string ssid) {
    const auto iface = interface();
    if (!iface || !iface->interfaceName()) {
        lastAssociationError = std::string(noInterface);
        co_return false;
    }
    connectingSSID = ssid;
    lastAssociationError = std::nullopt;
    const std::weak_ptr<WiFiService*> weak = m_alive;
    auto joining = timeLimitedJoin<bool>([iface, ssid](const platform::WiFiCallStop& stop) { return iface->joinRememberedNetwork(ssid, stop); });
    const TimedJoin<bool> outcome = co_await joining;
    if (!weak.lock()) co_return false;
    connectingSSID = std::nullopt;
    // A join that reports success but was stopped at the limit counts as failed.
    const bool joined = outcome.value && !outcome.stopped;
    if (joined) {
        refreshState();
        scanNetworks();
    }
    co_return joined;
}

}
