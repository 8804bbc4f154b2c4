#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"

namespace tarnwick {

namespace platform {
class MobileDevice;
}
class SystemActivity;
class PhoneBatteryWorker;

// The battery of the iPhones and iPads attached to this computer by cable or reached over the network, read
// from the devices themselves. One state per kind of device and the latest reading of every device seen,
// on the main thread; the device work runs on the worker's queue, paced by what the computer is doing.
class PhoneBatteryMonitor : public ObservableObject {
public:
    enum class Kind { iphone, ipad, watch };
    enum class Connection { usb, wifi, viaPhone };

    static std::string_view toRaw(Kind kind);
    // "USB", "Wi-Fi", "Via iPhone".
    static std::string_view toRaw(Connection connection);
    // From the device class when there is one (compared whole), else from the start of the product type.
    static std::optional<Kind> kind(const std::optional<std::string>& deviceClass, const std::optional<std::string>& productType);

    struct Reading {
        std::string deviceID;
        Kind kind { Kind::iphone };
        std::string name;
        std::optional<std::string> productType;
        // 0 to 1.
        double level { 0 };
        bool isCharging { false };
        bool isExternalPower { false };
        bool isFull { false };
        Connection connection { Connection::usb };
        std::optional<int> healthPercent;
        std::optional<int> cycleCount;
        Date readAt;
        bool operator==(const Reading&) const = default;
        // Everything but `readAt`.
        bool hasSameValues(const Reading& other) const;
    };

    // The state of one kind of device.
    struct State {
        enum class Case { untrusted, unreadable, reading, unavailable, searching };
        Case kind { Case::searching };
        std::optional<Connection> connection;
        std::optional<Reading> reading;
        bool operator==(const State&) const = default;
        static State untrusted(Connection c) { return { Case::untrusted, c, std::nullopt }; }
        static State unreadable(Connection c) { return { Case::unreadable, c, std::nullopt }; }
        static State of(Reading r) { return { Case::reading, std::nullopt, std::move(r) }; }
        static State unavailable() { return { Case::unavailable, std::nullopt, std::nullopt }; }
        static State searching() { return {}; }
    };

    static constexpr std::array<Kind, 2> trackedKinds { Kind::iphone, Kind::ipad };

    PhoneBatteryMonitor();
    ~PhoneBatteryMonitor();
    PhoneBatteryMonitor(const PhoneBatteryMonitor&) = delete;
    PhoneBatteryMonitor& operator=(const PhoneBatteryMonitor&) = delete;

    static PhoneBatteryMonitor& shared();

    Published<State> state { this, State::searching() };
    Published<std::optional<Reading>> lastReading { this, std::nullopt };
    Published<std::vector<Reading>> readings { this, {} };
    Published<std::map<Kind, State>> statesByKind { this, {} };

    // Each accepted reading, on the main thread; installed before `start`.
    std::function<void(const Reading&)> onReading;

    // Loads the device library (the installed one unless given) and follows the devices, paced by
    // `activity`. Once only.
    void start(SystemActivity& activity, std::shared_ptr<platform::MobileDevice> library = nullptr);
    int startCount() const { return m_starts; }
    State stateFor(Kind kind) const;
    // Reads every attached device now.
    void refresh();

    // One update of the worker, on the main thread.
    struct Update;
    void handle(const Update& update);

    PhoneBatteryWorker& worker() const { return *m_worker; }

private:
    enum class Cadence { locked, unlocked, paused };
    void apply(const State& state, Kind kind);
    void applyCadence(Cadence cadence);
    static void sortReadings(std::vector<Reading>& list);

    std::shared_ptr<PhoneBatteryWorker> m_worker;
    bool m_isStarted { false };
    int m_starts { 0 };
    std::optional<Cadence> m_cadence;
    Cancellable m_activityObserver;
    std::map<Kind, Date> m_lastReadAtByKind;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// What the worker reports.
struct PhoneBatteryMonitor::Update {
    enum class Case { notFound, untrusted, unreadable, read, noDevices };
    Case kind { Case::noDevices };
    std::optional<Kind> deviceKind;
    std::optional<Connection> connection;
    std::optional<Reading> reading;
    bool operator==(const Update&) const = default;
    static Update notFound(Kind k) { return { Case::notFound, k, std::nullopt, std::nullopt }; }
    static Update untrusted(Kind k, Connection c) { return { Case::untrusted, k, c, std::nullopt }; }
    static Update unreadable(Kind k, Connection c) { return { Case::unreadable, k, c, std::nullopt }; }
    static Update read(Reading r) { return { Case::read, r.kind, r.connection, std::move(r) }; }
    static Update noDevices() { return {}; }
};

}
