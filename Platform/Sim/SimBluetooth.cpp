/*
 * Plays a Bluetooth controller, its searches and its pairing attempts from scripted values,
 * recording what callers ask for. Most answers and events are posted to the main run loop and so
 * arrive after the call that caused them. Sessions belong to the caller, while the controller
 * keeps plain pointers to the latest ones; shared life tokens, watched through weak pointers, let
 * either side go away first. Connection changes all pass through setConnected, which updates the
 * records and then posts to the matching observers.
 */
#include "Platform/Sim/SimBluetooth.hpp"

#include <algorithm>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

namespace {
// Posts fn guarded by a weak reference to the token. When the token's owner is destroyed before
// the loop gets there, fn is dropped, which is what lets callers capture a raw this.
void later(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
    RunLoop::main().post([weak = std::weak_ptr<bool>(alive), fn = std::move(fn)] {
        if (weak.lock()) fn();
    });
}
}

SimBluetoothSearch::~SimBluetoothSearch() {
    // The life token is tested before owner is dereferenced, since the controller may already be
    // gone. The comparison keeps an older search from clearing the pointer to a newer one.
    if (ownerLife.lock() && owner->lastSearch == this) owner->lastSearch = nullptr;
}

std::int32_t SimBluetoothSearch::start() {
    started = startCode == 0;
    return startCode;
}

// Calls done before returning, unlike the posted answers elsewhere. It leaves stopped unset, so
// found and finished events still get through until stop is called.
void SimBluetoothSearch::requestStop(std::function<void(std::int32_t)> done) {
    stopRequested = true;
    done(stopCode);
}

void SimBluetoothSearch::stop() { stopped = true; }

void SimBluetoothSearch::find(const BluetoothDeviceRecord& device) {
    later(alive, [this, device] {
        // Tested at delivery, so a stop made after the event was queued still suppresses it.
        if (!stopped && handlers.found) handlers.found(device);
    });
}

void SimBluetoothSearch::finish(std::int32_t code, bool aborted) {
    later(alive, [this, code, aborted] {
        if (!stopped && handlers.finished) handlers.finished(code, aborted);
    });
}

SimBluetoothPairing::~SimBluetoothPairing() {
    if (ownerLife.lock() && owner->lastPairing == this) owner->lastPairing = nullptr;
}

std::int32_t SimBluetoothPairing::start() {
    started = startCode == 0;
    return startCode;
}

// Each request takes one reply: the first clears the pending flag and is recorded, a second
// returns false and leaves no trace.
bool SimBluetoothPairing::replyConfirmation(bool accept) {
    if (!pendingConfirmation) return false;
    pendingConfirmation = false;
    confirmations.push_back(accept);
    return true;
}

void SimBluetoothPairing::emit(std::function<void(const Handlers&)> event) {
    later(alive, [this, event = std::move(event)] {
        if (!stopped) event(handlers);
    });
}

void SimBluetoothPairing::requestConfirmation(std::uint32_t value) {
    // Set before the event is posted, so a reply is accepted even before the handler has run.
    pendingConfirmation = true;
    emit([value](const Handlers& h) {
        if (h.confirmationRequested) h.confirmationRequested(value);
    });
}

// Held through a shared pointer so that a Cancellable can keep a weak one and do nothing once the
// controller is gone. Both maps draw their ids from the same counter.
struct SimBluetooth::Observers {
    std::map<int, std::function<void(const std::string&)>> connected;
    std::map<int, std::pair<std::string, std::function<void(const std::string&)>>> disconnected;
    int next { 0 };
};

SimBluetooth::Observers& SimBluetooth::observers() {
    if (!m_observers) m_observers = std::make_shared<Observers>();
    return *m_observers;
}

std::vector<BluetoothDeviceRecord> SimBluetooth::pairedDevices() {
    std::vector<BluetoothDeviceRecord> out;
    for (const auto& d : devices)
        if (d.paired) out.push_back(d);
    return out;
}

std::optional<BluetoothDeviceRecord> SimBluetooth::device(const std::string& address) {
    // Iterates by copy, so the fresh battery levels go into the returned record and leave the
    // scripted list as it was.
    for (auto d : devices)
        if (d.address == address) {
            if (const auto fresh = freshBattery.find(address); fresh != freshBattery.end()) d.battery = fresh->second;
            return d;
        }
    return std::nullopt;
}

void SimBluetooth::setPower(bool on, std::function<void()> done) {
    calls.push_back(on ? "power on" : "power off");
    // Tests whether power has a value, not whether it is on: an unknown power state stays unknown,
    // and done is posted all the same.
    if (power && powerFollows) power = on;
    RunLoop::main().post(std::move(done));
}

void SimBluetooth::openConnection(const std::string& address, std::function<void(std::int32_t)> done) {
    calls.push_back("open " + address);
    // The scripted answer is read when the call is made, so changing the script while answers are
    // held does not affect this one.
    const ConnectionAnswer answer = connectionAnswers.count(address) ? connectionAnswers[address] : ConnectionAnswer {};
    this->answer([this, address, answer, done = std::move(done)] {
        // The record changes before done runs, so done can read the new state. Observers are
        // merely posted to and hear of it afterwards.
        if (answer.follows) setConnected(address, true);
        done(answer.code);
    });
}

void SimBluetooth::closeConnection(const std::string& address, std::function<void(std::int32_t)> done) {
    calls.push_back("close " + address);
    const ConnectionAnswer answer = connectionAnswers.count(address) ? connectionAnswers[address] : ConnectionAnswer {};
    this->answer([this, address, answer, done = std::move(done)] {
        if (answer.follows) setConnected(address, false);
        done(answer.code);
    });
}

void SimBluetooth::answer(std::function<void()> fn) {
    if (holdsConnectionAnswers) m_heldAnswers.push_back(std::move(fn));
    else RunLoop::main().post(std::move(fn));
}

void SimBluetooth::releaseConnectionAnswers() {
    holdsConnectionAnswers = false;
    // Emptying the member first leaves no held answer to be posted twice; the answers keep the
    // order in which they were asked.
    for (auto& fn : std::exchange(m_heldAnswers, {})) RunLoop::main().post(std::move(fn));
}

Cancellable SimBluetooth::observeConnections(std::function<void(const std::string&)> connected) {
    auto& o = observers();
    const int id = o.next++;
    o.connected[id] = std::move(connected);
    return Cancellable([weak = std::weak_ptr<Observers>(m_observers), id] {
        if (auto o = weak.lock()) o->connected.erase(id);
    });
}

std::optional<Cancellable> SimBluetooth::observeDisconnection(const std::string& address,
                                                              std::function<void(const std::string&)> disconnected) {
    // An address missing from the device list cannot be observed.
    if (!device(address)) return std::nullopt;
    auto& o = observers();
    const int id = o.next++;
    o.disconnected[id] = { address, std::move(disconnected) };
    return Cancellable([weak = std::weak_ptr<Observers>(m_observers), id] {
        if (auto o = weak.lock()) o->disconnected.erase(id);
    });
}

void SimBluetooth::setConnected(const std::string& address, bool connected) {
    for (auto& d : devices)
        if (d.address == address) d.connected = connected;
    if (!m_observers) return;
    // Gathers copies of the callbacks for the posts below, so one cancelled after this point still
    // receives the event already queued. Setting the state a device already has notifies again.
    std::vector<std::function<void(const std::string&)>> told;
    if (connected)
        for (const auto& [id, fn] : m_observers->connected) told.push_back(fn);
    else
        for (const auto& [id, entry] : m_observers->disconnected)
            if (entry.first == address) told.push_back(entry.second);
    for (auto& fn : told)
        RunLoop::main().post([fn, address] { fn(address); });
}

std::size_t SimBluetooth::connectionObservers() const { return m_observers ? m_observers->connected.size() : 0; }
std::size_t SimBluetooth::disconnectionObservers() const { return m_observers ? m_observers->disconnected.size() : 0; }

void SimBluetooth::deviceFacts(std::function<void(std::vector<BluetoothDeviceFacts>)> done) {
    ++factsReads;
    RunLoop::main().post([done = std::move(done), f = facts] { done(f); });
}

std::unique_ptr<BluetoothSearch> SimBluetooth::makeSearch(BluetoothSearch::Handlers handlers) {
    auto s = std::make_unique<SimBluetoothSearch>(std::move(handlers), searchStartCode, searchStopCode);
    // Gives the session what its destructor needs to clear lastSearch, which does not own the
    // search.
    s->owner = this;
    s->ownerLife = life;
    lastSearch = s.get();
    return s;
}

std::unique_ptr<BluetoothPairingAttempt> SimBluetooth::makePairing(const std::string& address, BluetoothPairingAttempt::Handlers handlers) {
    // This flag alone decides: the address is not looked up in the device list.
    if (!pairingAvailable) return nullptr;
    auto p = std::make_unique<SimBluetoothPairing>(address, std::move(handlers), pairingStartCode);
    p->owner = this;
    p->ownerLife = life;
    lastPairing = p.get();
    return p;
}

}
