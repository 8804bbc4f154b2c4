#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/RunLoop.hpp"
#include "Platform/Location.hpp"

namespace tarnwick::platform::desktop {

class DBusSignal;

// One-shot locations from GeoClue on the system bus: a client of its manager under our desktop-entry id at
// city accuracy, started, its first location read and delivered, then stopped. Each request gets exactly
// one answer: the location, or a failure when GeoClue is absent, refuses or is silent for `timeLimit`.
// Linux asks no permission of its own here, so the status is always authorised (GeoClue's agent asks).
class GeoClueLocationManager final : public LocationManager {
public:
    // Without a weather service nothing asks GeoClue: every request fails at once with `failureText`.
    explicit GeoClueLocationManager(bool enabled, double timeLimit = 30, std::string desktopId = "tarnwick");
    ~GeoClueLocationManager() override;

    LocationAuthorization authorizationStatus() const override { return LocationAuthorization::authorizedAlways; }
    void requestWhenInUseAuthorization() override {}
    void requestLocation() override;
    void stopUpdatingLocation() override;

    static constexpr const char* notRunningText =
        "The location service (GeoClue) is not running on this computer. Choose a city in the weather settings instead.";
    static constexpr const char* refusedText = "The location service refused to tell this computer's location.";
    static constexpr const char* silentText = "The location service sent no location in time.";
    // GeoClue's accuracy level for a city.
    static constexpr unsigned cityAccuracy = 4;

    struct Request;

private:
    void finish(std::uint64_t id, std::optional<LocationCoordinate> location, std::optional<Error> error);

    bool m_enabled;
    double m_timeLimit;
    std::string m_desktopId;
    std::shared_ptr<Request> m_request;
    std::uint64_t m_nextId { 1 };
    std::shared_ptr<GeoClueLocationManager*> m_alive { std::make_shared<GeoClueLocationManager*>(this) };
};

}
