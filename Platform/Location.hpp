#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Error.hpp"

namespace tarnwick::platform {

// The location permission's states, numbered as the system numbers them.
enum class LocationAuthorization { notDetermined = 0, restricted = 1, denied = 2, authorizedAlways = 3, authorizedWhenInUse = 4 };

inline constexpr const char* locationErrorDomain = "tarnwick.location";
enum class LocationErrorCode : long { locationUnknown = 0, denied = 1 };
// What a machine without a location answers.
inline constexpr const char* noLocationAvailable = "No location is available on this computer.";

// A place on the globe, in degrees.
struct LocationCoordinate {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const LocationCoordinate&) const = default;
};

// One client's view of the location permission, and its one-shot location requests.
class LocationManager {
public:
    virtual ~LocationManager() = default;
    virtual LocationAuthorization authorizationStatus() const = 0;
    // Asks for the when-in-use permission; the answer comes through the callback, if ever.
    virtual void requestWhenInUseAuthorization() = 0;
    // Runs after each change of the status, on any thread.
    std::function<void()> didChangeAuthorization;

    // One location: exactly one later call of `didUpdateLocations` (at least one location, the most recent
    // last) or of `didFailWithError`, on any thread.
    virtual void requestLocation() = 0;
    // Nothing more is delivered for the request under way.
    virtual void stopUpdatingLocation() = 0;
    // Metres.
    double desiredAccuracy { 1000 };
    std::function<void(std::vector<LocationCoordinate>)> didUpdateLocations;
    std::function<void(Error)> didFailWithError;
};

// Makes a location manager per client.
class Location {
public:
    virtual ~Location() = default;
    virtual std::shared_ptr<LocationManager> makeManager() = 0;
};

}
