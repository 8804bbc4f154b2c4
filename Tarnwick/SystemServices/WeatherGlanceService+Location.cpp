// Where the weather is for: the location permission, the one-shot location and its reverse geocoding,
// the typed city's geocoding and its stored place.
#include "Foundation/Json.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

using platform::LocationAuthorization;

// Turns where the user is, or the city they typed, into a ResolvedPlace and hands it to
// fetchWeather. The location manager's callbacks may arrive on any thread, so they copy what they
// need and post to the main queue, where the matching handlers touch the service's state. An
// accepted location goes to reverseGeocode, while a typed city goes to geocodeCity, whose place is
// also kept and stored for later refreshes. Each geocoding request carries the generation and
// source key it began with, and its answer counts only while both are still current.
std::string WeatherGlanceService::LocationResolutionError::errorDescription() const {
    switch (kind) {
    case Kind::cityNotFound: return "Couldn't find \"" + city + "\".";
    case Kind::locationUnavailable: return "Couldn't resolve this location. Try refreshing.";
    case Kind::timeZoneUnavailable: return "Couldn't determine this location's time zone. Try refreshing.";
    }
    return {};
}

Error WeatherGlanceService::LocationResolutionError::toError() const { return Error(domain, long(kind), errorDescription()); }

std::optional<WeatherGlanceService::ResolvedPlace> WeatherGlanceService::validStoredPlace(const std::optional<Bytes>& data,
                                                                                          const std::string& city) {
    // Anything missing, undecodable or out of date gives nullopt, and loadManualPlace then
    // geocodes the city again.
    if (!data) return std::nullopt;
    auto place = decodeJson<ResolvedPlace>(*data);
    if (!place) return std::nullopt;
    // The stored key must equal the one built from the city set now. Both go through
    // normalizedCity, so a place stored for "Oslo" still serves "oslo" but not "Bergen".
    if (place->sourceKey != std::string(manualSourceKeyPrefix) + normalizedCity(city)) return std::nullopt;
    // NaN fails both comparisons, as an invalid coordinate should.
    const bool onTheGlobe = place->latitude >= -90 && place->latitude <= 90 && place->longitude >= -180 &&
                            place->longitude <= 180;
    if (!onTheGlobe) return std::nullopt;
    // An unknown zone would only make fetchWeather fail later, so such a place is refused here and
    // geocoded afresh.
    if (!timezone::isKnown(place->timeZoneIdentifier)) return std::nullopt;
    return place.value();
}

void WeatherGlanceService::locationManagerDidChangeAuthorization() {
    const auto manager = m_locationManager;
    if (!manager) return;
    // The status is read on the calling thread and travels by value, so the queued block needs
    // nothing from the manager.
    const LocationAuthorization status = manager->authorizationStatus();
    // m_alive is owned by the service and points back at it, so this weak pointer expires with the
    // service and a block that runs later finds nothing to call.
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    MainQueue::shared().async([weak, status] {
        if (auto s = weak.lock()) (*s)->didChangeAuthorization(status);
    });
}

void WeatherGlanceService::locationManagerDidUpdateLocations(std::vector<platform::LocationCoordinate> locations) {
    if (locations.empty()) return;
    // Only the last coordinate is used, and the empty check above is what makes back() valid.
    const platform::LocationCoordinate last = locations.back();
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    MainQueue::shared().async([weak, last] {
        if (auto s = weak.lock()) (*s)->didUpdateLocations(last);
    });
}

void WeatherGlanceService::locationManagerDidFailWithError(Error error) {
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    MainQueue::shared().async([weak, error = std::move(error)] {
        if (auto s = weak.lock()) (*s)->didFailWithError(error);
    });
}

// Losing permission ends the work under way but leaves the last reading on show. Gaining it asks
// at once, though only while the timer runs, so a stopped service is not set going by a callback.
// In manual mode the status is recorded and nothing else happens.
void WeatherGlanceService::didChangeAuthorization(LocationAuthorization status) {
    if (authorization.get() != status) authorization = status;
    if (locationMode.get() != LocationMode::automatic) return;
    if (status != LocationAuthorization::authorizedAlways) cancelInFlight();
    else if (m_refreshTimer.isValid()) refresh(true);
}

void WeatherGlanceService::didUpdateLocations(platform::LocationCoordinate location) {
    if (!m_locationRequestGeneration) return;
    // Taking the generation out also clears it, so one request accepts one answer and a further
    // update is dropped by the check above. It must be cleared on the early returns below too,
    // because refresh does not ask for a location while it is set.
    const std::int64_t generation = *std::exchange(m_locationRequestGeneration, std::nullopt);
    const std::string sourceKey = currentSourceKey();
    if (locationMode.get() == LocationMode::manual) return;
    if (!isCurrent(generation, sourceKey)) return;
    // The geocoding waits for a later turn under m_refreshTask, so cancelInFlight can still stop
    // it in between.
    m_refreshTask = later([location, generation, sourceKey](WeatherGlanceService& s) {
        s.reverseGeocode(location, generation, sourceKey);
    });
}

// The failure twin of didUpdateLocations: it uses up the outstanding request in the same way, then
// ends the progress flag and sets the error text itself instead of going through
// handleRefreshFailure. The last reading stays.
void WeatherGlanceService::didFailWithError(const Error& error) {
    if (!m_locationRequestGeneration) return;
    const std::int64_t generation = *std::exchange(m_locationRequestGeneration, std::nullopt);
    if (locationMode.get() == LocationMode::manual) return;
    if (!isCurrent(generation, currentSourceKey())) return;
    if (isRefreshing.get()) isRefreshing = false;
    lastError = std::string(locationUnavailablePrefix) + error.localizedDescription();
}

void WeatherGlanceService::reverseGeocode(platform::LocationCoordinate location, std::int64_t generation,
                                          const std::string& sourceKey) {
    // Written so that a NaN coordinate counts as off the globe and never reaches the geocoder.
    const bool onTheGlobe = location.latitude >= -90 && location.latitude <= 90 && location.longitude >= -180 &&
                            location.longitude <= 180;
    if (!m_geocoder || !onTheGlobe) {
        handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::locationUnavailable }.toError(),
                             generation, sourceKey);
        return;
    }
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    m_reverseGeocodingRequest = m_geocoder->reverseGeocode(
        location.latitude, location.longitude,
        [weak, location, generation, sourceKey](Result<std::vector<platform::MapItem>> result) {
            auto held = weak.lock();
            if (!held) return;
            WeatherGlanceService& s = **held;
            if (!result) {
                // No isCurrent check is needed before this call, since handleRefreshFailure
                // ignores an outdated generation or key by itself.
                s.handleRefreshFailure(result.error(), generation, sourceKey);
                return;
            }
            if (!s.isCurrent(generation, sourceKey)) return;
            const auto& items = result.value();
            // Without a time zone the place is useless: the hours, the day boundaries and the
            // labels of a reading are all worked out in that zone.
            if (items.empty() || !items.front().timeZoneIdentifier) {
                s.handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::timeZoneUnavailable }.toError(),
                                       generation, sourceKey);
                return;
            }
            const platform::MapItem& item = items.front();
            s.m_reverseGeocodingRequest = Cancellable();
            ResolvedPlace place;
            // The coordinates are those of the location itself, not of the map item; geocodeCity,
            // which starts from a name, takes the item's.
            place.latitude = location.latitude;
            place.longitude = location.longitude;
            // Both names are optional, so the place may end up without a city name, and that is
            // not a failure.
            place.city = item.cityName ? item.cityName : item.cityWithContext;
            place.timeZoneIdentifier = *item.timeZoneIdentifier;
            place.sourceKey = sourceKey;
            s.fetchWeather(place, generation);
        });
}

void WeatherGlanceService::geocodeCity(const std::string& city, std::int64_t generation, const std::string& sourceKey) {
    if (!m_geocoder) {
        handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::cityNotFound, city }.toError(),
                             generation, sourceKey);
        return;
    }
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    m_geocodingRequest = m_geocoder->geocode(city, [weak, city, generation, sourceKey](Result<std::vector<platform::MapItem>> result) {
        auto held = weak.lock();
        if (!held) return;
        WeatherGlanceService& s = **held;
        if (!result) {
            s.handleRefreshFailure(result.error(), generation, sourceKey);
            return;
        }
        // The user may have changed the city or mode while the geocoder worked. Without this check
        // the old city's place would overwrite m_manualPlace and its stored copy.
        if (!s.isCurrent(generation, sourceKey)) return;
        const auto& items = result.value();
        if (items.empty()) {
            s.handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::cityNotFound, city }.toError(),
                                   generation, sourceKey);
            return;
        }
        const platform::MapItem& item = items.front();
        if (!item.timeZoneIdentifier) {
            s.handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::timeZoneUnavailable }.toError(),
                                   generation, sourceKey);
            return;
        }
        ResolvedPlace place;
        place.latitude = item.latitude;
        place.longitude = item.longitude;
        // Falls back to the text the user typed when the item has no city name.
        place.city = item.cityName ? *item.cityName : city;
        place.timeZoneIdentifier = *item.timeZoneIdentifier;
        place.sourceKey = sourceKey;
        // With its source key set, this place lets loadManualPlace skip the geocoder on the next
        // refresh for the same city.
        s.m_manualPlace = place;
        JsonWriter w;
        w.value(place);
        // If the JSON can't be written, the copy in memory still serves until the city changes or
        // the service goes away.
        if (auto text = w.finish()) s.defaults().set(manualPlaceKey, Bytes(text->begin(), text->end()));
        s.m_geocodingRequest = Cancellable();
        s.fetchWeather(place, generation);
    });
}

}
