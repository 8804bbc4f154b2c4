// The service: its stored settings and cache, starting and stopping, refreshes and their generations, the
// weather fetch, failures and the setters' effects.
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

#include <array>
#include <utility>

#include "Foundation/Json.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TimeZone.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

using platform::LocationAuthorization;

namespace {

// Runs the refresh cycle and keeps its results and settings in the user defaults. A refresh takes
// one of two routes by mode, the typed city's place or a location request, and both meet in
// fetchWeather, whose answers finishFetch turns into the published and cached reading.
// cancelInFlight raises the request generation, and an answer carrying an older one is ignored, so
// a late callback can't overwrite newer state. Changing the mode or the city writes the setting,
// clears the reading and starts over. Queued work and callbacks reach the service through a weak
// copy of m_alive, so they do nothing once it is destroyed.
constexpr std::array<std::pair<WeatherGlanceService::Unit, std::string_view>, 3> unitNames { {
    { WeatherGlanceService::Unit::automatic, "auto" },
    { WeatherGlanceService::Unit::celsius, "celsius" },
    { WeatherGlanceService::Unit::fahrenheit, "fahrenheit" },
} };
// These names are what the defaults hold. Changing one makes settings already stored under it
// unreadable, and load then keeps the default mode.
constexpr std::array<std::pair<WeatherGlanceService::LocationMode, std::string_view>, 2> modeNames { {
    { WeatherGlanceService::LocationMode::automatic, "automatic" },
    { WeatherGlanceService::LocationMode::manual, "manual" },
} };


// A cancelled request can surface under either of two error domains; handleRefreshFailure ends
// both without an error text.
bool isCancellation(const Error& e) {
    return e.domain == WeatherGlanceService::cancelledDomain || platform::isHttpError(e, platform::HttpErrorCode::cancelled);
}

// Fires `to` before `property` stores a value that differs from the one it holds.
template <class T> Cancellable announceChanges(const Published<T>& property, ObservableObject& to) {
    // The sink runs while the property still holds its old value, which is what makes the
    // comparison work. It captures both objects by reference, so they must outlive the token; here
    // all are members of one service, and the relay tokens are declared later and so destroyed
    // first.
    return property.sink([&property, &to](const T& next) {
        if (!(next == property.get())) to.objectWillChange.emit();
    });
}

template <class Bytesish> Bytes bytesOfText(const Bytesish& text) { return Bytes(text.begin(), text.end()); }

}

std::string_view toRaw(WeatherGlanceService::Unit unit) {
    for (const auto& [u, name] : unitNames)
        if (u == unit) return name;
    return "auto";
}

// The match is exact, and an unknown name gives nullopt so that load can leave the default alone.
std::optional<WeatherGlanceService::Unit> unitFromRaw(std::string_view raw) {
    for (const auto& [u, name] : unitNames)
        if (name == raw) return u;
    return std::nullopt;
}

std::string_view toRaw(WeatherGlanceService::LocationMode mode) {
    for (const auto& [m, name] : modeNames)
        if (m == mode) return name;
    return "automatic";
}

std::optional<WeatherGlanceService::LocationMode> locationModeFromRaw(std::string_view raw) {
    for (const auto& [m, name] : modeNames)
        if (name == raw) return m;
    return std::nullopt;
}

// State shared by the two requests of one fetch. An empty optional means no answer yet, while a
// filled one holds a value or an error. m_fetch is the lasting owner and the callbacks hold weak
// pointers, so resetting m_fetch turns late answers into nothing.
struct WeatherGlanceService::Fetch {
    ResolvedPlace place;
    std::int64_t generation { 0 };
    std::optional<Result<platform::WeatherReport>> weather;
    std::optional<Result<platform::WeatherAttribution>> attribution;
    Cancellable weatherRequest;
    Cancellable attributionRequest;
};

// Null when no platform services are installed; the service still works then, but each fetch ends
// in the weatherNotConfiguredError text.
std::shared_ptr<platform::WeatherSource> WeatherGlanceService::installedWeatherSource() {
    return platform::Services::isInstalled() ? platform::Services::current().weather : nullptr;
}

std::shared_ptr<platform::Geocoder> WeatherGlanceService::installedGeocoder() {
    return platform::Services::isInstalled() ? platform::Services::current().geocoder : nullptr;
}

std::shared_ptr<platform::LocationManager> WeatherGlanceService::installedLocationManager() {
    if (!platform::Services::isInstalled() || !platform::Services::current().location) return nullptr;
    return platform::Services::current().location->makeManager();
}

WeatherGlanceService::WeatherGlanceService(std::shared_ptr<platform::WeatherSource> source,
                                           std::shared_ptr<platform::Geocoder> geocoder,
                                           std::shared_ptr<platform::LocationManager> locationManager,
                                           UserDefaults* defaults)
    : m_source(std::move(source)), m_geocoder(std::move(geocoder)), m_locationManager(std::move(locationManager)),
      m_defaults(defaults) {
    if (m_locationManager) {
        m_locationManager->desiredAccuracy = 1000;
        const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
        m_locationManager->didChangeAuthorization = [weak] {
            if (auto s = weak.lock()) (*s)->locationManagerDidChangeAuthorization();
        };
        m_locationManager->didUpdateLocations = [weak](std::vector<platform::LocationCoordinate> locations) {
            if (auto s = weak.lock()) (*s)->locationManagerDidUpdateLocations(std::move(locations));
        };
        m_locationManager->didFailWithError = [weak](Error error) {
            if (auto s = weak.lock()) (*s)->locationManagerDidFailWithError(std::move(error));
        };
    }
    // Loading comes before the relays and onDidSet handlers are attached. Otherwise restoring a
    // stored mode or city would count as a change by the user, clear the cached reading and start
    // a refresh.
    load();
    m_readingRelay = announceChanges(reading, readingChanges);
    m_attributionRelay = announceChanges(attribution, readingChanges);
    m_unitRelay = announceChanges(unit, readingChanges);
    locationMode.onDidSet([this](const LocationMode& old) { saveLocationMode(old); });
    manualCity.onDidSet([this](const std::string& old) { saveManualCity(old); });
    unit.onDidSet([this](const Unit& old) { saveUnit(old); });
}

WeatherGlanceService::~WeatherGlanceService() {
    // A callback already under way on another thread must find nothing to call.
    if (m_locationManager) {
        m_locationManager->didChangeAuthorization = nullptr;
        m_locationManager->didUpdateLocations = nullptr;
        m_locationManager->didFailWithError = nullptr;
        m_locationManager->stopUpdatingLocation();
    }
}

UserDefaults& WeatherGlanceService::defaults() const { return m_defaults ? *m_defaults : UserDefaults::standard(); }

void WeatherGlanceService::load() {
    UserDefaults& d = defaults();
    if (m_locationManager) authorization = m_locationManager->authorizationStatus();
    // Mode and city must be restored first, because the stored place and the cached reading below
    // are both checked against them.
    if (auto raw = d.string(locationModeKey))
        if (auto mode = locationModeFromRaw(*raw)) locationMode = *mode;
    if (auto city = d.string(manualCityKey)) manualCity = *city;
    m_manualPlace = validStoredPlace(d.data(manualPlaceKey), manualCity.get());
    if (auto raw = d.string(unitKey))
        if (auto u = unitFromRaw(*raw)) unit = *u;
    if (auto data = d.data(attributionKey))
        if (auto decoded = decodeJson<platform::WeatherAttribution>(*data)) attribution = *decoded;
    if (auto data = d.data(lastReadingKey)) {
        auto cached = decodeReading(*data);
        const auto source = d.string(lastReadingSourceKey);
        // The cached reading returns only with its attribution and only for the source set now.
        // One stored under "weatherkit:v1:manual:oslo" is left out when the mode is automatic.
        if (cached && attribution.get() && source && source->rfind(sourceKeyPrefix, 0) == 0 && *source == currentSourceKey())
            reading = *cached;
    }
}

// Makes the comparable form of a city name. The pieces are joined by a space, then folded without
// regard to case, accents or character width, so "São Paulo" and "sao paulo" share one source key.
// The POSIX locale keeps the result the same when the user's locale changes.
std::string WeatherGlanceService::normalizedCity(std::string_view city) {
    std::string joined;
    for (const auto& piece : text::splitOnWhitespaceAndNewlines(text::trimmingWhitespaceAndNewlines(city))) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return text::folding(joined, text::caseInsensitive | text::diacriticInsensitive | text::widthInsensitive,
                         text::posixLocale);
}

std::string WeatherGlanceService::currentSourceKey() const {
    if (locationMode.get() == LocationMode::automatic) return automaticSourceKey;
    return std::string(manualSourceKeyPrefix) + normalizedCity(manualCity.get());
}

// The generation tells whether the request was replaced or cancelled, and the key whether the
// place setting still matches. Answers must pass both before they change state.
bool WeatherGlanceService::isCurrent(std::int64_t generation, const std::string& sourceKey) const {
    return generation == m_requestGeneration && sourceKey == currentSourceKey();
}

Cancellable WeatherGlanceService::later(std::function<void(WeatherGlanceService&)> fn) {
    auto pending = std::make_shared<bool>(true);
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    MainQueue::shared().async([weak, pending, fn = std::move(fn)] {
        // The flag is shared with the returned token. Cancelling only clears it: the block stays
        // in the queue, finds false and returns. Both run on the main thread, so a plain bool is
        // enough.
        if (!std::exchange(*pending, false)) return;
        if (auto s = weak.lock()) fn(**s);
    });
    return Cancellable([pending] { *pending = false; });
}

void WeatherGlanceService::start() {
    // A valid timer is the mark of a running service, which makes a second start harmless.
    if (m_refreshTimer.isValid()) return;
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    m_refreshTimer = Timer::scheduled(staleInterval, true, 0, [weak] {
        // The timer is checked again here, so that a tick arriving after stop does not start a
        // refresh.
        if (auto s = weak.lock(); s && (*s)->m_refreshTimer.isValid()) (*s)->refreshIfStale();
    });
    if (!m_wakeObserver.isActive() && platform::Services::isInstalled() && platform::Services::current().workspace) {
        // Waking takes an extra trip through the main queue, and the service may be stopped or
        // gone by then, hence both checks inside.
        m_wakeObserver = platform::Services::current().workspace->didWake.connect([weak] {
            MainQueue::shared().async([weak] {
                if (auto s = weak.lock(); s && (*s)->m_refreshTimer.isValid()) (*s)->refreshIfStale();
            });
        });
    }
    refreshIfStale();
}

// Ends the work, the timer and the wake observer, but keeps the reading, so a later start can show
// it and refresh only if it is stale.
void WeatherGlanceService::stop() {
    cancelInFlight();
    m_refreshTimer.invalidate();
    m_wakeObserver.cancel();
}

void WeatherGlanceService::refreshIfStale() {
    ++m_refreshRequests;
    const auto& r = reading.get();
    // With no reading, or one at least 900 s old, it refreshes: 899 s is still fresh, 900 s is
    // not. The refresh is not forced, so one already running goes on undisturbed.
    if (!r || Clock::date().timeIntervalSince(r->fetchedAt) >= staleInterval) refresh(false);
}

void WeatherGlanceService::refresh(bool force) {
    if (isRefreshing.get() && !force) return;
    if (locationMode.get() == LocationMode::manual) {
        const std::string city = text::trimmingWhitespaceAndNewlines(manualCity.get());
        // An empty city leaves the request generation and any running work alone and only sets the
        // error text.
        if (city.empty()) {
            lastError = std::string(setCityText);
            return;
        }
        // This must come before the next lines: it clears isRefreshing, which is then set, and
        // raises the generation, which is then read. Reading the generation earlier would make the
        // new request outdated from the start.
        cancelInFlight();
        isRefreshing = true;
        assignIfChanged(lastError, std::optional<std::string>());
        const std::int64_t generation = m_requestGeneration;
        const std::string sourceKey = currentSourceKey();
        m_refreshTask = later([sourceKey, city, generation](WeatherGlanceService& s) {
            s.loadManualPlace(sourceKey, city, generation);
        });
        return;
    }
    // Without permission an automatic refresh ends silently; asking the user is left to
    // requestLocationAccess.
    if (authorization.get() != LocationAuthorization::authorizedAlways) return;
    // Even a forced refresh does not replace a location request still waiting for its answer.
    if (m_locationRequestGeneration) return;
    cancelInFlight();
    isRefreshing = true;
    assignIfChanged(lastError, std::optional<std::string>());
    // Set before the request goes out, because the location handlers ignore any answer while this
    // is empty.
    m_locationRequestGeneration = m_requestGeneration;
    if (m_locationManager) m_locationManager->requestLocation();
}

void WeatherGlanceService::cancelInFlight() {
    // Raising the generation covers answers that cancelling can't stop. If a request began with 4
    // and this makes it 5, its late answer fails the isCurrent check.
    ++m_requestGeneration;
    m_refreshTask.cancel();
    m_fetch.reset();
    m_geocodingRequest.cancel();
    m_reverseGeocodingRequest.cancel();
    m_locationRequestGeneration.reset();
    if (m_locationManager) m_locationManager->stopUpdatingLocation();
    assignIfChanged(isRefreshing, false);
}

// Forgets the reading, its source and the error, after stopping whatever could publish a reading
// again. The attribution and the manual place survive, so asking again for the same city needs no
// geocoding.
void WeatherGlanceService::clearCachedReading() {
    cancelInFlight();
    assignIfChanged(reading, std::optional<Reading>());
    assignIfChanged(lastError, std::optional<std::string>());
    defaults().removeObject(lastReadingKey);
    defaults().removeObject(lastReadingSourceKey);
}

void WeatherGlanceService::loadManualPlace(const std::string& sourceKey, const std::string& city, std::int64_t generation) {
    // The key comparison keeps a place resolved for another city from being used for this one.
    if (m_manualPlace && m_manualPlace->sourceKey == sourceKey && timezone::isKnown(m_manualPlace->timeZoneIdentifier)) {
        fetchWeather(*m_manualPlace, generation);
        return;
    }
    geocodeCity(city, generation, sourceKey);
}

void WeatherGlanceService::fetchWeather(const ResolvedPlace& place, std::int64_t generation) {
    // Checked here for both routes, since a zone named by the geocoder has not been checked
    // before.
    if (!timezone::isKnown(place.timeZoneIdentifier)) {
        handleRefreshFailure(LocationResolutionError { LocationResolutionError::Kind::timeZoneUnavailable }.toError(),
                             generation, place.sourceKey);
        return;
    }
    if (!m_source) {
        handleRefreshFailure(platform::weatherNotConfiguredError(), generation, place.sourceKey);
        return;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->place = place;
    fetch->generation = generation;
    m_fetch = fetch;
    const std::weak_ptr<Fetch> weakFetch = fetch;
    const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
    // Both answers come back on the main queue; the fetch goes on once it holds what it waits for.
    auto advance = [weak, weakFetch] {
        auto s = weak.lock();
        auto f = weakFetch.lock();
        // Only the fetch still held in m_fetch may go on. The local pointer f also keeps the place
        // alive, which finishFetch takes by reference and still uses after resetting m_fetch.
        if (s && f && (*s)->m_fetch == f) (*s)->finishFetch(f->place, f->generation);
    };
    fetch->weatherRequest = m_source->weather(place.latitude, place.longitude, place.timeZoneIdentifier,
                                              [weakFetch, advance](Result<platform::WeatherReport> r) {
                                                  // The answer is stored before advance runs, because
                                                  // finishFetch decides from the stored answers alone.
                                                  if (auto f = weakFetch.lock()) f->weather = std::move(r);
                                                  advance();
                                              });
    // An attribution already published is reused, so the fetch then waits for the weather only.
    if (const auto& published = attribution.get()) fetch->attribution = *published;
    else
        fetch->attributionRequest = m_source->attribution([weakFetch, advance](Result<platform::WeatherAttribution> r) {
            if (auto f = weakFetch.lock()) f->attribution = std::move(r);
            advance();
        });
}

// Called once for each answer that arrives; m_fetch must not be null, which advance makes sure of.
// If the weather comes first, the first check returns and the attribution's arrival calls again. A
// failed attribution ends the fetch at once, without waiting for the weather, since no reading is
// published without its credit.
void WeatherGlanceService::finishFetch(const ResolvedPlace& place, std::int64_t generation) {
    auto fetch = m_fetch;
    if (!fetch->attribution) return;
    if (!*fetch->attribution) {
        const Error error = fetch->attribution->error();
        m_fetch.reset();
        handleRefreshFailure(error, generation, place.sourceKey);
        return;
    }
    if (!fetch->weather) return;
    m_fetch.reset();
    if (!*fetch->weather) {
        handleRefreshFailure(fetch->weather->error(), generation, place.sourceKey);
        return;
    }
    // The failure paths above are checked inside handleRefreshFailure; the successful one needs
    // its own check before anything is published or stored.
    if (generation != m_requestGeneration || place.sourceKey != currentSourceKey()) return;
    auto built = makeReading(fetch->weather->value(), place.city, place.timeZoneIdentifier, Clock::date(),
                             text::currentLocaleIdentifier());
    if (!built) {
        handleRefreshFailure(built.error(), generation, place.sourceKey);
        return;
    }
    const platform::WeatherAttribution credit = fetch->attribution->value();
    // The attribution is published before the reading, so whoever reacts to the new reading finds
    // its credit in place.
    assignIfChanged(attribution, std::optional(credit));
    assignIfChanged(reading, std::optional(built.value()));
    assignIfChanged(isRefreshing, false);
    m_refreshTask = Cancellable();
    UserDefaults& d = defaults();
    JsonWriter w;
    w.value(credit);
    if (auto text = w.finish()) d.set(attributionKey, bytesOfText(*text));
    if (auto data = encodeReading(built.value())) {
        d.set(lastReadingKey, *data);
        // The source key is written only along with a reading, because load uses it to decide
        // whether that reading belongs to the current place.
        d.set(lastReadingSourceKey, place.sourceKey);
    }
}

void WeatherGlanceService::handleRefreshFailure(const Error& error, std::int64_t generation, const std::string& sourceKey) {
    // An outdated failure must change nothing: the progress flag and requests may by now belong to
    // a newer refresh.
    if (generation != m_requestGeneration || sourceKey != currentSourceKey()) return;
    assignIfChanged(isRefreshing, false);
    m_refreshTask = Cancellable();
    m_fetch.reset();
    // Cleared, not cancelled: whatever failed has already answered.
    m_geocodingRequest = Cancellable();
    m_reverseGeocodingRequest = Cancellable();
    // A cancelled request ends the progress flag but leaves lastError as it was. The last reading
    // is kept after any failure.
    if (isCancellation(error)) return;
    assignIfChanged(lastError, std::optional(errorText(error)));
}

std::string WeatherGlanceService::errorText(const Error& error) const {
    // Codes from -1200 down to -1206, both included, get the secure-connection text: -1202 does,
    // while -1207 falls through to the general one.
    const bool urlSecurity = error.domain == urlErrorDomain && error.code <= -1200 && error.code >= -1206;
    if (urlSecurity || platform::isHttpError(error, platform::HttpErrorCode::secureConnectionFailed))
        return secureConnectionText;
    return std::string(weatherUnavailablePrefix) + error.localizedDescription();
}

void WeatherGlanceService::saveLocationMode(LocationMode old) {
    if (old == locationMode.get()) return;
    defaults().set(locationModeKey, std::string(toRaw(locationMode.get())));
    // The reading belongs to the old source and is cleared first. The refresh is forced and does
    // not need a started service; in automatic mode without permission it returns, leaving no
    // reading.
    clearCachedReading();
    refresh(true);
}

void WeatherGlanceService::saveManualCity(const std::string& old) {
    if (old == manualCity.get()) return;
    defaults().set(manualCityKey, manualCity.get());
    m_manualPlace.reset();
    defaults().removeObject(manualPlaceKey);
    clearCachedReading();
    // In automatic mode the new city does not matter yet, so nothing is asked here. setManualCity
    // switches the mode afterwards, and that change asks.
    if (locationMode.get() == LocationMode::manual) refresh(true);
}

// Readings are held in Celsius, so another unit needs neither a new fetch nor a cleared cache.
void WeatherGlanceService::saveUnit(Unit old) {
    if (old == unit.get()) return;
    defaults().set(unitKey, std::string(toRaw(unit.get())));
}

void WeatherGlanceService::setManualCity(const std::string& city) {
    const std::string trimmed = text::trimmingWhitespaceAndNewlines(city);
    if (trimmed.empty()) {
        lastError = std::string(enterCityText);
        return;
    }
    if (locationMode.get() == LocationMode::manual) {
        if (trimmed != manualCity.get()) {
            manualCity = trimmed;
        } else {
            // Assigning the same city would trigger no effect, so entering it again is handled
            // here as a request to reload.
            clearCachedReading();
            refresh(true);
        }
        return;
    }
    // The order matters: changing the city while still automatic asks for nothing, and the mode
    // change then starts one refresh with the new city. The other way round, a refresh for the old
    // city would start first.
    if (trimmed != manualCity.get()) manualCity = trimmed;
    locationMode = LocationMode::manual;
}

void WeatherGlanceService::requestLocationAccess() {
    // The status is read from the manager itself rather than from the published copy, which may
    // lag behind by a main-queue turn.
    const LocationAuthorization status =
        m_locationManager ? m_locationManager->authorizationStatus() : LocationAuthorization::notDetermined;
    switch (status) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        lastError = std::string(enableLocationText);
        return;
    case LocationAuthorization::notDetermined: {
        if (!m_locationManager) return;
        if (platform::Services::isInstalled() && platform::Services::current().workspace)
            if (auto app = platform::Services::current().workspace->currentApplication()) app->activate();
        const std::weak_ptr<WeatherGlanceService*> weak = m_alive;
        const std::weak_ptr<platform::LocationManager> manager = m_locationManager;
        (void)SystemPromptYield::yield([weak, manager] {
            // True once the service or the manager is gone, or the status has left notDetermined.
            // Weak pointers keep this check from holding either alive.
            auto held = manager.lock();
            return !weak.lock() || !held || held->authorizationStatus() != LocationAuthorization::notDetermined;
        });
        // The user's answer does not come back here. It arrives through didChangeAuthorization,
        // which refreshes if the mode is automatic and the service is running.
        m_locationManager->requestWhenInUseAuthorization();
        return;
    }
    default: refresh(true);
    }
}

}
