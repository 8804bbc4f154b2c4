#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Location.hpp"
#include "Platform/Weather.hpp"

namespace tarnwick {

class UserDefaults;

// The weather of one place, the computer's own ("automatic") or a typed city ("manual"), with its
// attribution, a progress flag and the user's error text. The last reading is cached in the user defaults
// beside the source it belongs to, so it shows again at once after a restart. Main thread only, but for
// the location callbacks.
class WeatherGlanceService : public ObservableObject {
public:
    enum class Unit { automatic, celsius, fahrenheit };
    enum class LocationMode { automatic, manual };

    struct HourForecast {
        Date date;
        std::string hourLabel;
        double temperatureC { 0 };
        std::int64_t weatherCode { 0 };
        bool isDay { true };
        std::optional<std::string> conditionSymbolName;

        template <class Self, class V> static void jsonFields(Self& self, V& field) {
            field("date", self.date);
            field("hourLabel", self.hourLabel);
            field("temperatureC", self.temperatureC);
            field("weatherCode", self.weatherCode);
            field("isDay", self.isDay);
            field("conditionSymbolName", self.conditionSymbolName);
        }
        bool operator==(const HourForecast&) const = default;
    };

    struct DayForecast {
        Date date;
        std::string dayLabel;
        double lowC { 0 };
        double highC { 0 };
        std::int64_t weatherCode { 0 };
        std::optional<std::string> conditionSymbolName;

        template <class Self, class V> static void jsonFields(Self& self, V& field) {
            field("date", self.date);
            field("dayLabel", self.dayLabel);
            field("lowC", self.lowC);
            field("highC", self.highC);
            field("weatherCode", self.weatherCode);
            field("conditionSymbolName", self.conditionSymbolName);
        }
        bool operator==(const DayForecast&) const = default;
    };

    struct Reading {
        double temperatureC { 0 };
        std::int64_t weatherCode { 0 };
        bool isDay { true };
        std::optional<std::string> city;
        Date fetchedAt;
        std::optional<double> highC;
        std::optional<double> lowC;
        std::optional<std::vector<HourForecast>> hours;
        std::optional<std::vector<DayForecast>> days;
        std::optional<std::string> conditionSymbolName;
        std::optional<std::string> conditionDescription;

        // The stored description, else the name of the code.
        std::string conditionName() const;

        template <class Self, class V> static void jsonFields(Self& self, V& field) {
            field("temperatureC", self.temperatureC);
            field("weatherCode", self.weatherCode);
            field("isDay", self.isDay);
            field("city", self.city);
            field("fetchedAt", self.fetchedAt);
            field("highC", self.highC);
            field("lowC", self.lowC);
            field("hours", self.hours);
            field("days", self.days);
            field("conditionSymbolName", self.conditionSymbolName);
            field("conditionDescription", self.conditionDescription);
        }
        bool operator==(const Reading&) const = default;
    };

    struct ResolvedPlace {
        double latitude { 0 };
        double longitude { 0 };
        std::optional<std::string> city;
        std::string timeZoneIdentifier;
        std::string sourceKey;

        template <class Self, class V> static void jsonFields(Self& self, V& field) {
            field("latitude", self.latitude);
            field("longitude", self.longitude);
            field("city", self.city);
            field("timeZoneIdentifier", self.timeZoneIdentifier);
            field("sourceKey", self.sourceKey);
        }
        bool operator==(const ResolvedPlace&) const = default;
    };

    // Why a place could not be made; `errorDescription` is what the user reads.
    struct LocationResolutionError {
        enum class Kind { cityNotFound, locationUnavailable, timeZoneUnavailable };
        Kind kind { Kind::locationUnavailable };
        std::string city;

        std::string errorDescription() const;
        Error toError() const;
        static constexpr const char* domain = "tarnwick.weather.location";
    };

    // The service works with these platform parts; without them weather and places fail and the location
    // status stays undetermined.
    explicit WeatherGlanceService(std::shared_ptr<platform::WeatherSource> source = installedWeatherSource(),
                                  std::shared_ptr<platform::Geocoder> geocoder = installedGeocoder(),
                                  std::shared_ptr<platform::LocationManager> locationManager = installedLocationManager(),
                                  UserDefaults* defaults = nullptr);
    ~WeatherGlanceService() override;
    WeatherGlanceService(const WeatherGlanceService&) = delete;
    WeatherGlanceService& operator=(const WeatherGlanceService&) = delete;

    Published<std::optional<Reading>> reading { this, std::nullopt };
    Published<std::optional<platform::WeatherAttribution>> attribution { this, std::nullopt };
    Published<bool> isRefreshing { this, false };
    Published<platform::LocationAuthorization> authorization { this, platform::LocationAuthorization::notDetermined };
    Published<std::optional<std::string>> lastError { this, std::nullopt };
    // Assigning these three runs their effects: the setting is written, and a change of place clears the
    // reading and asks again.
    Published<LocationMode> locationMode { this, LocationMode::automatic };
    Published<std::string> manualCity { this, std::string() };
    Published<Unit> unit { this, Unit::automatic };
    // Announces only before the reading, its attribution or the unit takes another value: for views that read
    // nothing else of the service, so a refresh's progress flag and error text evaluate none of them.
    ObservableObject readingChanges;

    // The 900 s timer and the refresh on wake; a started service does nothing more.
    void start();
    void stop();
    bool isRunning() const { return m_refreshTimer.isValid(); }
    void refreshIfStale();
    void refresh(bool force);
    void requestLocationAccess();
    void setManualCity(const std::string& city);

    // How often refreshIfStale was asked, whatever it did.
    int refreshRequests() const { return m_refreshRequests; }

    // The location manager's callbacks, on any thread.
    void locationManagerDidChangeAuthorization();
    void locationManagerDidUpdateLocations(std::vector<platform::LocationCoordinate> locations);
    void locationManagerDidFailWithError(Error error);

    std::string currentSourceKey() const;
    bool isCurrent(std::int64_t generation, const std::string& sourceKey) const;
    std::int64_t requestGeneration() const { return m_requestGeneration; }
    const std::optional<ResolvedPlace>& manualPlace() const { return m_manualPlace; }
    bool locationRequestOutstanding() const { return m_locationRequestGeneration.has_value(); }
    std::string errorText(const Error& error) const;

    // Codes, names, symbols and temperature text.
    static std::int64_t weatherCode(platform::WeatherCondition condition);
    static std::string conditionName(std::int64_t code);
    static std::string symbolName(std::int64_t code, bool isDay);
    bool usesFahrenheit() const;
    static bool usesFahrenheit(Unit unit, std::string_view locale);
    static std::string formatTemperature(double celsius, Unit unit, std::string_view locale = {});

    // Building readings.
    static std::optional<std::vector<HourForecast>> makeHourForecasts(std::vector<HourForecast> hours,
                                                                      const std::string& timeZone, Date now);
    static std::optional<std::vector<DayForecast>> makeDayForecasts(std::vector<DayForecast> days,
                                                                    const std::string& timeZone, Date now,
                                                                    std::string_view locale);
    static Result<Reading> makeReading(const platform::WeatherReport& report, const std::optional<std::string>& city,
                                       const std::string& timeZone, Date now, std::string_view locale);
    static std::optional<Bytes> encodeReading(const Reading& reading);
    static std::optional<Reading> decodeReading(const Bytes& data);

    static std::string normalizedCity(std::string_view city);
    // The stored place when it decodes, belongs to `city`, lies on the globe and names a known zone.
    static std::optional<ResolvedPlace> validStoredPlace(const std::optional<Bytes>& data, const std::string& city);

    static constexpr double staleInterval = 900;
    static constexpr const char* locationModeKey = "tarnwick.weather.locationMode.v1";
    static constexpr const char* manualCityKey = "tarnwick.weather.manualCity.v1";
    static constexpr const char* unitKey = "tarnwick.weather.unit.v1";
    static constexpr const char* manualPlaceKey = "tarnwick.weatherkit.manualPlace.v1";
    static constexpr const char* attributionKey = "tarnwick.weatherkit.attribution.v1";
    static constexpr const char* lastReadingKey = "tarnwick.weatherkit.lastReading.v1";
    static constexpr const char* lastReadingSourceKey = "tarnwick.weatherkit.lastReadingSource.v1";
    static constexpr const char* sourceKeyPrefix = "weatherkit:v1:";
    static constexpr const char* automaticSourceKey = "weatherkit:v1:automatic";
    static constexpr const char* manualSourceKeyPrefix = "weatherkit:v1:manual:";
    static constexpr const char* setCityText = "Set a city in settings.";
    static constexpr const char* enterCityText = "Enter a city.";
    static constexpr const char* enableLocationText = "Allow location access for Tarnwick in your desktop's privacy settings, or choose a city.";
    static constexpr const char* secureConnectionText = "Secure connection blocked. Check network certificate settings.";
    static constexpr const char* weatherUnavailablePrefix = "Weather unavailable: ";
    static constexpr const char* locationUnavailablePrefix = "Location unavailable: ";
    static constexpr const char* invalidTemperatureText = "Invalid current temperature";
    static constexpr const char* cancelledDomain = "tarnwick.cancelled";
    // The URL-loading errors of a refused certificate or secure connection.
    static constexpr const char* urlErrorDomain = "NSURLErrorDomain";

private:
    static std::shared_ptr<platform::WeatherSource> installedWeatherSource();
    static std::shared_ptr<platform::Geocoder> installedGeocoder();
    static std::shared_ptr<platform::LocationManager> installedLocationManager();

    void load();
    void saveLocationMode(LocationMode old);
    void saveManualCity(const std::string& old);
    void saveUnit(Unit old);
    void clearCachedReading();
    void cancelInFlight();
    void loadManualPlace(const std::string& sourceKey, const std::string& city, std::int64_t generation);
    void geocodeCity(const std::string& city, std::int64_t generation, const std::string& sourceKey);
    void reverseGeocode(platform::LocationCoordinate location, std::int64_t generation, const std::string& sourceKey);
    void fetchWeather(const ResolvedPlace& place, std::int64_t generation);
    void finishFetch(const ResolvedPlace& place, std::int64_t generation);
    void handleRefreshFailure(const Error& error, std::int64_t generation, const std::string& sourceKey);
    void didChangeAuthorization(platform::LocationAuthorization status);
    void didUpdateLocations(platform::LocationCoordinate location);
    void didFailWithError(const Error& error);
    // Runs `fn` on a later main-queue turn while the service lives and the returned token stands.
    Cancellable later(std::function<void(WeatherGlanceService&)> fn);
    UserDefaults& defaults() const;

    std::shared_ptr<platform::WeatherSource> m_source;
    std::shared_ptr<platform::Geocoder> m_geocoder;
    std::shared_ptr<platform::LocationManager> m_locationManager;
    UserDefaults* m_defaults { nullptr };
    Timer m_refreshTimer;
    Cancellable m_wakeObserver;
    std::optional<ResolvedPlace> m_manualPlace;
    Cancellable m_refreshTask;
    Cancellable m_geocodingRequest;
    Cancellable m_reverseGeocodingRequest;
    Cancellable m_readingRelay;
    Cancellable m_attributionRelay;
    Cancellable m_unitRelay;
    std::int64_t m_requestGeneration { 0 };
    std::optional<std::int64_t> m_locationRequestGeneration;
    int m_refreshRequests { 0 };

    // One fetch: the weather and the attribution side by side.
    struct Fetch;
    std::shared_ptr<Fetch> m_fetch;
    std::shared_ptr<WeatherGlanceService*> m_alive { std::make_shared<WeatherGlanceService*>(this) };
};

std::string_view toRaw(WeatherGlanceService::Unit unit);
std::optional<WeatherGlanceService::Unit> unitFromRaw(std::string_view raw);
std::string_view toRaw(WeatherGlanceService::LocationMode mode);
std::optional<WeatherGlanceService::LocationMode> locationModeFromRaw(std::string_view raw);

}
