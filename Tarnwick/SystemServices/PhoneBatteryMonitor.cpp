/*
 * Turns the device worker's updates into one published state per device kind and a sorted list
 * with one reading per device. Updates are posted to the main run loop, where handle decides what
 * to show and apply publishes only real changes. In the other direction, the lock, display and
 * session flags are reduced to a cadence that sets how the worker polls. Nothing flows until start
 * has loaded the device API and subscribed the worker.
 */
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"

#include <algorithm>
#include <tuple>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryWorker.hpp"

namespace tarnwick {

std::string_view PhoneBatteryMonitor::toRaw(Kind kind) {
    switch (kind) {
    case Kind::iphone: return "iphone";
    case Kind::ipad: return "ipad";
    case Kind::watch: return "watch";
    }
    return {};
}

std::string_view PhoneBatteryMonitor::toRaw(Connection connection) {
    switch (connection) {
    case Connection::usb: return "USB";
    case Connection::wifi: return "Wi-Fi";
    case Connection::viaPhone: return "Via iPhone";
    }
    return {};
}

// The class decides alone when present: an unlisted class gives none even if the product type
// begins with "iPhone". The product type is matched by prefix, and only when the class is absent.
std::optional<PhoneBatteryMonitor::Kind> PhoneBatteryMonitor::kind(const std::optional<std::string>& deviceClass,
                                                                   const std::optional<std::string>& productType) {
    if (deviceClass) {
        if (*deviceClass == "iPhone") return Kind::iphone;
        if (*deviceClass == "iPad") return Kind::ipad;
        if (*deviceClass == "Watch" || *deviceClass == "AppleWatch") return Kind::watch;
        return std::nullopt;
    }
    if (!productType) return std::nullopt;
    const auto starts = [&](std::string_view p) { return productType->rfind(p, 0) == 0; };
    if (starts("iPhone")) return Kind::iphone;
    if (starts("iPad")) return Kind::ipad;
    if (starts("Watch")) return Kind::watch;
    return std::nullopt;
}

// Copies the other's time into a copy of this reading before comparing, so two readings that
// differ only in readAt count as the same.
bool PhoneBatteryMonitor::Reading::hasSameValues(const Reading& other) const {
    Reading a = *this;
    a.readAt = other.readAt;
    return a == other;
}

PhoneBatteryMonitor::PhoneBatteryMonitor() : m_worker(std::make_shared<PhoneBatteryWorker>()) {}

PhoneBatteryMonitor::~PhoneBatteryMonitor() = default;

// Allocated once and never deleted, so no destructor runs at exit while callbacks may still refer
// to it.
PhoneBatteryMonitor& PhoneBatteryMonitor::shared() {
    static auto* monitor = new PhoneBatteryMonitor;
    return *monitor;
}

PhoneBatteryMonitor::State PhoneBatteryMonitor::stateFor(Kind kind) const {
    if (kind == Kind::iphone) return state.get();
    const auto& map = statesByKind.get();
    const auto it = map.find(kind);
    return it == map.end() ? State::searching() : it->second;
}

void PhoneBatteryMonitor::start(SystemActivity& activity, std::shared_ptr<platform::MobileDevice> library) {
    ++m_starts;
    // Later calls change nothing but the start count, even when the first one found no API.
    if (m_isStarted) return;
    m_isStarted = true;
    // A library passed in wins over the installed platform's.
    if (!library && platform::Services::isInstalled()) library = platform::Services::current().mobileDevice;
    m_worker->api = MobileDeviceAPI::load(std::move(library));
    if (!m_worker->api) {
        for (const Kind k : trackedKinds) apply(State::unavailable(), k);
        return;
    }
    // Each update becomes its own main-thread turn, in the order the worker made them.
    const RunLoop* loop = &RunLoop::main();
    // The weak token is checked inside the posted turn, before `this` is touched, because the
    // monitor may be gone by the time the turn runs.
    m_worker->onUpdate = [weak = std::weak_ptr<bool>(m_alive), this, loop](const Update& update) {
        RunLoop::postIfAlive(loop, [weak, this, update] {
            if (weak.lock()) handle(update);
        });
    };
    // Subscribing comes after onUpdate is set, so an update it triggers already has a receiver.
    m_worker->subscribe();
    m_activityObserver = combineLatest(activity.isLocked.publisher(), activity.isDisplayAsleep.publisher(), activity.isSessionInactive.publisher())
                             .map([](const std::tuple<bool, bool, bool>& flags) {
                                 const auto [locked, asleep, inactive] = flags;
                                 // The order matters: an inactive session pauses even when locked,
                                 // while a locked screen keeps the locked cadence even with its
                                 // display asleep.
                                 if (inactive) return Cadence::paused;
                                 if (locked) return Cadence::locked;
                                 if (asleep) return Cadence::paused;
                                 return Cadence::unlocked;
                             })
                             .removeDuplicates()
                             .sink([weak = std::weak_ptr<bool>(m_alive), this](const Cadence& cadence) {
                                 if (weak.lock()) applyCadence(cadence);
                             });
}

void PhoneBatteryMonitor::applyCadence(Cadence next) {
    const auto previous = m_cadence;
    if (previous == next) return;
    m_cadence = next;
    const auto poll = [&](bool readNow) {
        switch (next) {
        case Cadence::locked: m_worker->setPolling(60, false, readNow); break;
        case Cadence::unlocked: m_worker->setPolling(300, false, readNow); break;
        case Cadence::paused: m_worker->setPolling(0, true, false); break;
        }
    };
    // The first cadence asks for no immediate read. Locking does, and unlocked does only when
    // coming from paused, so going from locked to unlocked just changes the interval.
    if (!previous) poll(false);
    else if (next == Cadence::locked) poll(true);
    else if (next == Cadence::paused) poll(false);
    else poll(*previous == Cadence::paused);
}

void PhoneBatteryMonitor::refresh() { m_worker->refresh(); }

void PhoneBatteryMonitor::apply(const State& s, Kind kind) {
    if (kind == Kind::watch) return;
    if (kind == Kind::iphone) {
        if (!(state.get() == s)) state = s;
        return;
    }
    const auto& map = statesByKind.get();
    const auto it = map.find(kind);
    if (it != map.end() && it->second == s) return;
    // The map is changed as a copy and assigned whole, so observers get one change with the
    // finished map.
    auto next = map;
    next[kind] = s;
    statesByKind = std::move(next);
}

void PhoneBatteryMonitor::sortReadings(std::vector<Reading>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Reading& a, const Reading& b) {
        if (a.kind != b.kind) return int(a.kind) < int(b.kind);
        if (const int c = text::localizedStandardCompare(a.name, b.name); c != 0) return c < 0;
        // The identifier breaks ties, so two devices of one kind with the same name keep a fixed
        // order.
        return a.deviceID < b.deviceID;
    });
}

// The optional fields are dereferenced unchecked, so each update must carry those its case uses: a
// device kind for notFound, untrusted and unreadable, a connection for the last two, and a reading
// for read.
void PhoneBatteryMonitor::handle(const Update& update) {
    using Case = Update::Case;
    switch (update.kind) {
    case Case::notFound: apply(State::searching(), *update.deviceKind); break;
    case Case::noDevices:
        for (const Kind k : trackedKinds) apply(State::searching(), k);
        break;
    case Case::untrusted:
        // A reading already shown stays; untrusted replaces only the other states.
        if (stateFor(*update.deviceKind).kind == State::Case::reading) return;
        apply(State::untrusted(*update.connection), *update.deviceKind);
        break;
    case Case::unreadable: {
        const Kind k = *update.deviceKind;
        // Three times the polling figure of the locked (60) and unlocked (300) cadences, so a
        // brief failure does not hide a good reading. When locked, a failure 120 s after the last
        // read keeps the reading; one at 180 s replaces it.
        const double grace = m_cadence == Cadence::locked ? 180 : 900;
        if (const auto last = m_lastReadAtByKind.find(k);
            stateFor(k).kind == State::Case::reading && last != m_lastReadAtByKind.end() && Date::now().timeIntervalSince(last->second) < grace)
            return;
        apply(State::unreadable(*update.connection), k);
        break;
    }
    case Case::read: {
        const Reading& r = *update.reading;
        if (r.kind == Kind::watch) return;
        // Noted even when the reading repeats the shown one and is not published again, so the
        // grace period runs from the latest successful read.
        m_lastReadAtByKind[r.kind] = r.readAt;
        // Measured from the published reading, not the last received: with equal values, one 240 s
        // later is dropped, and one at 300 s is published to renew its time.
        const auto repeats = [&](const Reading& earlier) {
            return earlier.hasSameValues(r) && r.readAt.timeIntervalSince(earlier.readAt) < 300;
        };
        const State shown = stateFor(r.kind);
        if (!(shown.kind == State::Case::reading && repeats(*shown.reading))) {
            apply(State::of(r), r.kind);
            if (r.kind == Kind::iphone) lastReading = r;
        }
        const auto& list = readings.get();
        // Devices of the same kind share one state, but each keeps its own entry here, matched by
        // identifier.
        const auto same = std::find_if(list.begin(), list.end(), [&](const Reading& e) { return e.deviceID == r.deviceID; });
        if (same == list.end() || !repeats(*same)) {
            auto next = list;
            if (same == list.end()) next.push_back(r);
            else next[std::size_t(same - list.begin())] = r;
            sortReadings(next);
            readings = std::move(next);
        }
        // Called for repeats too, after the state and list are up to date. Calling a copy keeps
        // the handler alive if it replaces onReading while running.
        if (auto handler = onReading) handler(r);
        break;
    }
    }
}

}
