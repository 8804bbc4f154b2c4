#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Platform/Location.hpp"
#include "Platform/Sim/SimSupport.hpp"
#include "Platform/WiFi.hpp"

namespace tarnwick::platform::sim {

// The Wi-Fi device a test scripts. The blocking calls run on other threads, so everything is guarded;
// while the calls are held they wait, and a silent join waits until it is stopped.
class SimWiFiInterface final : public WiFiInterface, public std::enable_shared_from_this<SimWiFiInterface> {
public:
    bool powerOn() override;
    std::optional<std::string> ssid() override;
    int rssiValue() override;
    std::optional<std::string> interfaceName() override;
    std::optional<std::string> setPower(bool on) override;
    std::optional<std::vector<std::string>> rememberedNetworkNames() override;
    WiFiScanOutcome scanForNetworks(const std::optional<std::string>& name) override;
    std::optional<std::vector<WiFiScannedNetwork>> cachedScanResults() override;
    std::optional<std::string> associate(const WiFiScannedNetwork& network, const std::optional<std::string>& password,
                                         const WiFiCallStop& stop) override;
    bool joinRememberedNetwork(const std::string& ssid, const WiFiCallStop& stop) override;

    // What the device reads and answers.
    struct Script {
        bool powerOn { true };
        std::optional<std::string> ssid;
        int rssi { 0 };
        std::optional<std::string> name { "wlan0" };
        // The sentence a power change fails with; none: it succeeds and the power follows.
        std::optional<std::string> powerError;
        std::optional<std::vector<std::string>> remembered;
        // A scan's answer; a scan for one name answers the networks of exactly that name from it.
        WiFiScanOutcome scan;
        // Answers the scans for one name instead, when set.
        std::optional<WiFiScanOutcome> scanForName;
        std::optional<std::vector<WiFiScannedNetwork>> cached;
        // The sentence an association fails with; none: it joins.
        std::optional<std::string> associationError;
        // False: an association never answers until stopped.
        bool associationAnswers { true };
        // A remembered join's answer; none: it never answers until stopped.
        std::optional<bool> rememberedJoin { true };
    };
    void update(const std::function<void(Script&)>& change);
    Script script() const;

    // While held, every blocking call waits.
    void hold();
    void release();
    // Calls that have begun, and what the associations were handed.
    struct Association {
        WiFiScannedNetwork network;
        std::optional<std::string> password;
    };
    std::vector<Association> associations() const;
    std::vector<std::optional<std::string>> scansForNames() const;
    int scanCount() const;
    // How often the power was read: once a refresh.
    int readingCount() const;
    int stoppedCalls() const;
    std::vector<bool> powerChanges() const;

private:
    void waitWhileHeld(std::unique_lock<std::mutex>& lock);
    // Waits until `answers` holds, unheld, or the call is stopped; false when stopped.
    bool waitForAnswer(std::unique_lock<std::mutex>& lock, const WiFiCallStop& stop, const std::function<bool()>& answers);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Script m_script;
    bool m_held { false };
    std::vector<Association> m_associations;
    std::vector<std::optional<std::string>> m_namedScans;
    std::vector<bool> m_powerChanges;
    int m_scans { 0 };
    int m_readings { 0 };
    int m_stopped { 0 };
};

// With nothing scripted there is no Wi-Fi interface.
class SimWiFi final : public WiFi {
public:
    std::shared_ptr<WiFiInterface> interface() override { return m_interface; }
    Cancellable monitor() override;

    // Gives the machine a Wi-Fi interface (or takes it away) and returns it.
    SimWiFiInterface& addInterface();
    void removeInterface() { m_interface.reset(); }
    SimWiFiInterface* scripted() { return m_interface.get(); }
    int monitors() const { return *m_monitors; }

private:
    std::shared_ptr<SimWiFiInterface> m_interface;
    std::shared_ptr<int> m_monitors { std::make_shared<int>(0) };
};

// How one location request is answered: the locations after `delay`, or the failure, or nothing at all.
struct SimLocationAnswer {
    std::vector<LocationCoordinate> locations;
    std::optional<Error> failure;
    double delay { 0 };
    bool silent { false };

    static SimLocationAnswer at(std::vector<LocationCoordinate> locations, double delay = 0) {
        return { std::move(locations), std::nullopt, delay, false };
    }
    static SimLocationAnswer failing(Error error, double delay = 0) { return { {}, std::move(error), delay, false }; }
    static SimLocationAnswer silence() { return { {}, std::nullopt, 0, true }; }
};

// The permission a test scripts; with nothing scripted it is not determined and a request goes unanswered.
// Location requests take the scripted answers in turn; with none left a request fails, as on a machine
// without a location.
class SimLocationManager final : public LocationManager {
public:
    explicit SimLocationManager(RunLoop& loop) : m_announcer(loop) {}
    LocationAuthorization authorizationStatus() const override;
    void requestWhenInUseAuthorization() override;
    void requestLocation() override;
    void stopUpdatingLocation() override;
    void setStatus(LocationAuthorization status);
    int requests() const;
    int locationRequests() const { return m_locationRequests; }
    int stops() const { return m_stops; }

private:
    friend class SimLocation;
    mutable std::mutex m_mutex;
    LocationAuthorization m_status { LocationAuthorization::notDetermined };
    std::optional<LocationAuthorization> m_answer;
    int m_requests { 0 };
    SimAnnouncer m_announcer;
    std::shared_ptr<std::vector<SimLocationAnswer>> m_locationAnswers;
    Cancellable m_pending;
    int m_locationRequests { 0 };
    int m_stops { 0 };
};

class SimLocation final : public Location {
public:
    explicit SimLocation(RunLoop& loop = RunLoop::main()) : m_loop(loop) {}
    std::shared_ptr<LocationManager> makeManager() override;

    // The answers to the next location requests of every manager, in order.
    void answerLocationRequests(std::vector<SimLocationAnswer> answers) { *m_locationAnswers = std::move(answers); }
    std::shared_ptr<SimLocationManager> lastManager() const {
        return m_managers.empty() ? nullptr : m_managers.back().lock();
    }

    // Every manager made, and those made later: their status, and how a request is answered (none: never).
    void setStatus(LocationAuthorization status);
    void answerRequestsWith(std::optional<LocationAuthorization> answer);
    const std::vector<std::weak_ptr<SimLocationManager>>& managers() const { return m_managers; }

private:
    RunLoop& m_loop;
    LocationAuthorization m_status { LocationAuthorization::notDetermined };
    std::optional<LocationAuthorization> m_answer;
    std::vector<std::weak_ptr<SimLocationManager>> m_managers;
    std::shared_ptr<std::vector<SimLocationAnswer>> m_locationAnswers { std::make_shared<std::vector<SimLocationAnswer>>() };
};

}
