#pragma once
#include <functional>
#include <memory>

namespace tarnwick::platform {

// The location permission's states, numbered as the system numbers them.
enum class LocationAuthorization { notDetermined = 0, restricted = 1, denied = 2, authorizedAlways = 3, authorizedWhenInUse = 4 };

// One client's view of the location permission.
class LocationManager {
public:
    virtual ~LocationManager() = default;
    virtual LocationAuthorization authorizationStatus() const = 0;
    // Asks for the when-in-use permission; the answer comes through the callback, if ever.
    virtual void requestWhenInUseAuthorization() = 0;
    // Runs after each change of the status, on any thread.
    std::function<void()> didChangeAuthorization;
};

// Makes a location manager per client.
class Location {
public:
    virtual ~Location() = default;
    virtual std::shared_ptr<LocationManager> makeManager() = 0;
};

}
