/*
 * Plays the Wi-Fi device, its monitor and the location services from scripted state. Device calls
 * read or change one script under a mutex; scans, power changes and joins wait on a condition
 * variable that script updates, a release and a stop notify. Location managers share one queue of
 * answers with the factory that made them, and the factory keeps weak references to pass status
 * and permission changes on to those still alive.
 */
#include "Platform/Sim/SimWiFi.hpp"

#include <algorithm>

namespace tarnwick::platform::sim {

bool SimWiFiInterface::powerOn() {
    std::lock_guard lock(m_mutex);
    ++m_readings;
    return m_script.powerOn;
}

std::optional<std::string> SimWiFiInterface::ssid() {
    std::lock_guard lock(m_mutex);
    return m_script.ssid;
}

int SimWiFiInterface::rssiValue() {
    std::lock_guard lock(m_mutex);
    return m_script.rssi;
}

std::optional<std::string> SimWiFiInterface::interfaceName() {
    std::lock_guard lock(m_mutex);
    return m_script.name;
}

std::optional<std::string> SimWiFiInterface::setPower(bool on) {
    std::unique_lock lock(m_mutex);
    // The wait comes before the recording, so a held power change shows up in the list only after
    // the release. One that then fails with the scripted error is listed too, but leaves the power
    // as it was.
    waitWhileHeld(lock);
    m_powerChanges.push_back(on);
    if (m_script.powerError) return m_script.powerError;
    m_script.powerOn = on;
    return std::nullopt;
}

std::optional<std::vector<std::string>> SimWiFiInterface::rememberedNetworkNames() {
    std::unique_lock lock(m_mutex);
    return m_script.remembered;
}

WiFiScanOutcome SimWiFiInterface::scanForNetworks(const std::optional<std::string>& name) {
    std::unique_lock lock(m_mutex);
    waitWhileHeld(lock);
    if (!name) {
        ++m_scans;
        return m_script.scan;
    }
    // Scans for one name are listed here and don't raise the count of general scans.
    m_namedScans.push_back(name);
    if (m_script.scanForName) return *m_script.scanForName;
    WiFiScanOutcome outcome = m_script.scan;
    // The filter works on a copy, so the script keeps its full list. Networks a, b, a scanned for
    // a leave both entries named a.
    std::erase_if(outcome.networks, [&](const WiFiScannedNetwork& n) { return n.ssid != name; });
    return outcome;
}

std::optional<std::vector<WiFiScannedNetwork>> SimWiFiInterface::cachedScanResults() {
    std::lock_guard lock(m_mutex);
    return m_script.cached;
}

std::optional<std::string> SimWiFiInterface::associate(const WiFiScannedNetwork& network,
                                                       const std::optional<std::string>& password, const WiFiCallStop& stop) {
    std::unique_lock lock(m_mutex);
    // Recorded before the wait, so a join that is still waiting, was stopped or fails is listed as
    // well.
    m_associations.push_back({ network, password });
    if (!waitForAnswer(lock, stop, [&] { return m_script.associationAnswers; })) return "The join was stopped.";
    if (m_script.associationError) return m_script.associationError;
    m_script.ssid = network.ssid;
    return std::nullopt;
}

bool SimWiFiInterface::joinRememberedNetwork(const std::string& ssid, const WiFiCallStop& stop) {
    std::unique_lock lock(m_mutex);
    // A scripted false is an answer and returns at once; only an empty value keeps the call
    // waiting for a stop.
    if (!waitForAnswer(lock, stop, [&] { return m_script.rememberedJoin.has_value(); })) return false;
    const bool joined = *m_script.rememberedJoin;
    if (joined) m_script.ssid = ssid;
    return joined;
}

// Entered and left with the lock held, though it is let go in between, so callers must not rely on
// script values read before the call.
bool SimWiFiInterface::waitForAnswer(std::unique_lock<std::mutex>& lock, const WiFiCallStop& stop,
                                     const std::function<bool()>& answers) {
    auto stopped = std::make_shared<bool>(false);
    // The stop callback takes this mutex, so registering it while locked would deadlock if the
    // callback ran at once.
    lock.unlock();
    // Held weakly, so a stop that comes after the interface is gone does nothing.
    auto token = stop.onStop([weak = weak_from_this(), stopped] {
        auto self = weak.lock();
        if (!self) return;
        // The flag changes under the mutex; otherwise the stop could fall between the waiter's
        // check and its sleep, and the wake-up would be lost.
        std::lock_guard held(self->m_mutex);
        *stopped = true;
        self->m_changed.notify_all();
    });
    lock.lock();
    // A stop ends the wait even while calls are held, whereas an answer counts only once they are
    // released.
    m_changed.wait(lock, [&] { return *stopped || (!m_held && answers()); });
    if (*stopped) ++m_stopped;
    // Unlocked again for the cancel, because a stop callback already under way needs the mutex to
    // finish.
    lock.unlock();
    token.cancel();
    lock.lock();
    return !*stopped;
}

void SimWiFiInterface::update(const std::function<void(Script&)>& change) {
    std::lock_guard lock(m_mutex);
    // The change runs with the mutex held, which isn't recursive, so it must not call back into
    // this interface.
    change(m_script);
    m_changed.notify_all();
}

SimWiFiInterface::Script SimWiFiInterface::script() const {
    std::lock_guard lock(m_mutex);
    return m_script;
}

void SimWiFiInterface::hold() {
    std::lock_guard lock(m_mutex);
    // Nobody is notified, since holding can't let any waiter go on.
    m_held = true;
}

void SimWiFiInterface::release() {
    std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

std::vector<SimWiFiInterface::Association> SimWiFiInterface::associations() const {
    std::lock_guard lock(m_mutex);
    return m_associations;
}

std::vector<std::optional<std::string>> SimWiFiInterface::scansForNames() const {
    std::lock_guard lock(m_mutex);
    return m_namedScans;
}

int SimWiFiInterface::scanCount() const {
    std::lock_guard lock(m_mutex);
    return m_scans;
}

int SimWiFiInterface::readingCount() const {
    std::lock_guard lock(m_mutex);
    return m_readings;
}

int SimWiFiInterface::stoppedCalls() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

std::vector<bool> SimWiFiInterface::powerChanges() const {
    std::lock_guard lock(m_mutex);
    return m_powerChanges;
}

void SimWiFiInterface::waitWhileHeld(std::unique_lock<std::mutex>& lock) {
    m_changed.wait(lock, [&] { return !m_held; });
}

Cancellable SimWiFi::monitor() {
    ++*m_monitors;
    // The handle shares the counter instead of pointing at this object, so it can be cancelled
    // after the object is gone.
    return Cancellable([count = m_monitors] { --*count; });
}

SimWiFiInterface& SimWiFi::addInterface() {
    // A second call puts a fresh interface with the default script in place of the first, so
    // references to the old one last only as long as another owner keeps it.
    m_interface = std::make_shared<SimWiFiInterface>();
    return *m_interface;
}

LocationAuthorization SimLocationManager::authorizationStatus() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

void SimLocationManager::requestWhenInUseAuthorization() {
    std::optional<LocationAuthorization> answer;
    {
        std::lock_guard lock(m_mutex);
        ++m_requests;
        // Copied out so that setStatus is called after the lock is released, as it takes the same
        // mutex.
        answer = m_answer;
    }
    if (answer) setStatus(*answer);
}

void SimLocationManager::setStatus(LocationAuthorization status) {
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    // Called unlocked, so that the handler can read authorizationStatus. It runs even when the
    // status is the same as before.
    if (didChangeAuthorization) didChangeAuthorization();
}

int SimLocationManager::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void SimLocationManager::requestLocation() {
    ++m_locationRequests;
    SimLocationAnswer answer = SimLocationAnswer::failing(Error(locationErrorDomain, long(LocationErrorCode::locationUnknown),
                                                                noLocationAvailable));
    // The queue pointer is null for a manager that SimLocation didn't make; its requests get the
    // failure above.
    if (m_locationAnswers && !m_locationAnswers->empty()) {
        answer = std::move(m_locationAnswers->front());
        // An answer is used once, and since the queue is shared, a request from one manager moves
        // all the others on.
        m_locationAnswers->erase(m_locationAnswers->begin());
    }
    if (answer.silent) return;
    m_pending = m_announcer.reply(answer.delay, 0, [this, answer] {
        // Cleared before the callbacks, because a handler may request again and the new pending
        // reply must not be overwritten.
        m_pending = Cancellable();
        if (answer.failure) {
            if (didFailWithError) didFailWithError(*answer.failure);
        } else if (didUpdateLocations) {
            didUpdateLocations(answer.locations);
        }
    }, nullptr);
}

void SimLocationManager::stopUpdatingLocation() {
    ++m_stops;
    m_pending.cancel();
}

std::shared_ptr<LocationManager> SimLocation::makeManager() {
    auto manager = std::make_shared<SimLocationManager>(m_loop);
    // The pointer is shared rather than the answers copied, so answers scripted later reach this
    // manager too.
    manager->m_locationAnswers = m_locationAnswers;
    manager->m_status = m_status;
    manager->m_answer = m_answer;
    m_managers.push_back(manager);
    return manager;
}

void SimLocation::setStatus(LocationAuthorization status) {
    m_status = status;
    for (const auto& weak : m_managers)
        if (auto m = weak.lock()) m->setStatus(status);
}

void SimLocation::answerRequestsWith(std::optional<LocationAuthorization> answer) {
    m_answer = answer;
    for (const auto& weak : m_managers)
        if (auto m = weak.lock()) {
            // The factory writes the manager's field directly, so it needs the manager's own
            // mutex, under which a permission request reads it.
            std::lock_guard lock(m->m_mutex);
            m->m_answer = answer;
        }
}

}
