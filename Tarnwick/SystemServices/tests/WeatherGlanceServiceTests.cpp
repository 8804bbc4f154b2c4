/*
 * Drives the weather service against a simulated platform: clock, location, geocoder, weather
 * source and user defaults are all under the test's control. A test usually queues the simulated
 * answers, writes the settings, builds the service, calls it and then steps the loop, checking
 * published values, stored keys and the requests that were sent. Running the loop until idle
 * leaves the clock alone, while advancing it delivers delayed replies and ages a reading. A
 * restart is played by building a second service over the same defaults. The first fixture mostly
 * works with a typed city, the second with granted location access.
 */
#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/HttpWeatherSource.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using W = WeatherGlanceService;
using platform::LocationAuthorization;
using platform::MapItem;
using platform::WeatherCondition;
using platform::sim::SimLocationAnswer;

const Date now { 1797501600 };  // 2026-12-17 10:00 UTC

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The finished text is dereferenced without a check, so the value passed in must have a JSON form;
// a place or an attribution with finite numbers has one.
template <class T> Bytes json(const T& value) {
    JsonWriter w;
    w.value(value);
    return bytes(*w.finish());
}

// The temperature is the one part that varies, so a test can tell which reply was published. The
// hour starts at now and so has not ended; the day is stamped 09:00 UTC, which is still 17
// December in Berlin and so counts as today. Rain becomes code 63 in a reading.
platform::WeatherReport report(double temperature = 4) {
    platform::WeatherReport r;
    r.current = { temperature, WeatherCondition::rain, true, std::nullopt, std::nullopt };
    r.hourly = { { now, temperature, WeatherCondition::rain, true, std::nullopt } };
    r.daily = { { Date { now.secondsSince1970 - 3600 }, 1, 6, WeatherCondition::rain, std::nullopt } };
    return r;
}

const platform::WeatherAttribution credit { "api.example.org", "https://api.example.org/", std::nullopt, std::nullopt };
const MapItem berlin { 52.52, 13.41, "Europe/Berlin", "Berlin", "Berlin, Germany" };

// The wall clock is set before a service exists, because the age of a reading is measured against
// it. Tests that build no explicit sources get a service that talks to the simulated platform.
class Weather : public platform::test::SimFixture {
protected:
    void SetUp() override { loop.setWallDate(now); }
    // The order matters: the service goes while the loop and the platform are still there, then
    // the loop runs what is still queued, and the settings are written last so that they include
    // anything that work changed.
    void TearDown() override {
        service.reset();
        loop.runUntilIdle();
        // Saved while the test's home is still there.
        (void)UserDefaults::standard().synchronize();
    }
    UserDefaults& defaults() { return UserDefaults::standard(); }
    // The new service is built before the old pointer lets go of its own, so a test that wants one
    // service at a time resets the pointer first.
    void make() { service = std::make_unique<W>(); }
    // The settings are written before the service is built, since it loads them on construction.
    // Going past the setters also means that no request starts here, and that the city arrives
    // untrimmed, as in "  Berlin ".
    void makeManual(const std::string& city = "Berlin") {
        defaults().set(W::locationModeKey, "manual");
        defaults().set(W::manualCityKey, city);
        make();
    }
    // Runs what is due now and leaves the clock alone: a reply queued with a delay of 5 seconds is
    // still pending afterwards and needs loop.advance().
    void settle() { loop.runUntilIdle(); }
    void answerAll() {
        sim.weather.answerWeather(report());
        sim.weather.answerAttribution(credit);
    }
    std::shared_ptr<platform::sim::SimLocationManager> manager() { return sim.location.lastManager(); }
    // A place that passes validation for Berlin: coordinates on the globe, a known zone and a
    // source key ending in the normalised city. Tests spoil one of these at a time.
    W::ResolvedPlace storedBerlin() { return { 52.52, 13.41, "Berlin", "Europe/Berlin", "weatherkit:v1:manual:berlin" }; }

    std::unique_ptr<W> service;
};

// A cached reading shows when an attribution is stored and the stored source equals the one that
// the loaded mode and city lead to. With Paris as the city, a source ending in "berlin" does not
// match, so the reading is hidden but stays stored. The reading is 30 days old to prove that age
// decides about refreshing, not about showing.
TEST_F(Weather, StartUpLoadsTheSettingsAndShowsACachedReadingOnlyForItsOwnSource) {
    W::Reading cached;
    cached.temperatureC = 3;
    cached.fetchedAt = Date { now.secondsSince1970 - 86400 * 30 };
    struct Case {
        const char* name;
        std::optional<std::string> mode, city, unit, source;
        bool attribution;
        bool shows;
        W::LocationMode expectedMode;
    };
    const std::vector<Case> cases {
        { "a manual reading for its city, however old", "manual", "Berlin", "celsius", "weatherkit:v1:manual:berlin", true, true,
          W::LocationMode::manual },
        { "another city's reading", "manual", "Paris", "celsius", "weatherkit:v1:manual:berlin", true, false,
          W::LocationMode::manual },
        { "an automatic reading", std::nullopt, std::nullopt, std::nullopt, "weatherkit:v1:automatic", true, true,
          W::LocationMode::automatic },
        { "an unknown mode falls back to automatic", "sideways", std::nullopt, "kelvin", "weatherkit:v1:automatic", true,
          true, W::LocationMode::automatic },
        { "a source without the prefix", "automatic", std::nullopt, std::nullopt, "automatic", true, false,
          W::LocationMode::automatic },
        { "no stored attribution", "automatic", std::nullopt, std::nullopt, "weatherkit:v1:automatic", false, false,
          W::LocationMode::automatic },
        { "no stored source", "automatic", std::nullopt, std::nullopt, std::nullopt, true, false, W::LocationMode::automatic },
    };
    // The defaults outlive each service, so a round first removes what the last one may have set.
    // The reading's own key is missing from the list because it is written anew in every round.
    for (const auto& c : cases) {
        for (const char* key : { W::locationModeKey, W::manualCityKey, W::unitKey, W::attributionKey, W::lastReadingSourceKey })
            defaults().removeObject(key);
        if (c.mode) defaults().set(W::locationModeKey, *c.mode);
        if (c.city) defaults().set(W::manualCityKey, *c.city);
        if (c.unit) defaults().set(W::unitKey, *c.unit);
        if (c.source) defaults().set(W::lastReadingSourceKey, *c.source);
        if (c.attribution) defaults().set(W::attributionKey, json(credit));
        defaults().set(W::lastReadingKey, *W::encodeReading(cached));
        make();
        EXPECT_EQ(service->locationMode.get(), c.expectedMode) << c.name;
        EXPECT_EQ(service->reading.get().has_value(), c.shows) << c.name;
        EXPECT_EQ(service->attribution.get().has_value(), c.attribution) << c.name;
        // An absent unit and the unknown "kelvin" both load as automatic. An empty optional
        // compares unequal to "celsius", so one expression covers both.
        EXPECT_EQ(service->unit.get(), c.unit == "celsius" ? W::Unit::celsius : W::Unit::automatic) << c.name;
        EXPECT_EQ(service->manualCity.get(), c.city.value_or("")) << c.name;
        EXPECT_FALSE(service->isRefreshing.get()) << c.name << ": loading starts nothing";
        EXPECT_TRUE(defaults().data(W::lastReadingKey)) << c.name << ": nothing is cleared";
        // Ended here so that no service from this round is alive while the next round rewrites the
        // defaults.
        service.reset();
    }
}

// Latitude 91 and longitude -180.5 lie just outside the limits of 90 and 180 degrees. A null city
// is accepted, since coordinates, zone and source key are enough to fetch with, whereas JSON
// lacking required keys gives no place at all.
TEST_F(Weather, AStoredPlaceIsReusedOnlyWhenItIsValidForTheCity) {
    struct Case {
        const char* name;
        Bytes data;
        bool valid;
    };
    auto place = storedBerlin();
    // Each call changes a fresh copy, so a bad case differs from the valid place in one field and
    // a rejection can be put down to that field.
    auto with = [&](auto change) {
        auto p = storedBerlin();
        change(p);
        return json(p);
    };
    const std::vector<Case> cases {
        { "valid", json(place), true },
        { "typed differently, same key", json(place), true },
        { "another city", with([](W::ResolvedPlace& p) { p.sourceKey = "weatherkit:v1:manual:paris"; }), false },
        { "latitude off the globe", with([](W::ResolvedPlace& p) { p.latitude = 91; }), false },
        { "longitude off the globe", with([](W::ResolvedPlace& p) { p.longitude = -180.5; }), false },
        { "an unknown zone", with([](W::ResolvedPlace& p) { p.timeZoneIdentifier = "Mars/Olympus"; }), false },
        { "not a place", bytes(R"({"latitude":1})"), false },
        { "no city is fine", bytes(R"({"latitude":1,"longitude":2,"city":null,"timeZoneIdentifier":"UTC","sourceKey":"weatherkit:v1:manual:berlin"})"),
          true },
    };
    for (const auto& c : cases) {
        // The case's name selects the city to check against, so the string here and the one in the
        // table have to be changed together. "  BERLIN " leads to the same key as "Berlin" once
        // trimmed and folded to lower case.
        const std::string city = std::string(c.name) == "typed differently, same key" ? "  BERLIN " : "Berlin";
        EXPECT_EQ(W::validStoredPlace(c.data, city).has_value(), c.valid) << c.name;
    }
    // An opening brace alone is not complete JSON, so the service finds no place, yet it must
    // leave the bytes alone.
    defaults().set(W::manualPlaceKey, bytes("{"));
    makeManual();
    EXPECT_FALSE(service->manualPlace());
    EXPECT_TRUE(defaults().data(W::manualPlaceKey)) << "unreadable data stays where it is";
}

// Follows one manual refresh from end to end: the trimmed city goes to the geocoder, the place
// found supplies the zone for the weather request, and reading and attribution are published
// together with the stored source and place. The refreshing flag is already set when refresh()
// returns, before the loop has run.
TEST_F(Weather, AManualRefreshGeocodesFetchesPublishesAndCachesAndARestartShowsIt) {
    sim.geocoder.answer("Berlin", { berlin });
    answerAll();
    makeManual("  Berlin ");
    service->refresh(false);
    EXPECT_TRUE(service->isRefreshing.get());
    settle();
    ASSERT_TRUE(service->reading.get());
    EXPECT_FALSE(service->isRefreshing.get());
    EXPECT_EQ(service->reading.get()->city, "Berlin");
    EXPECT_EQ(service->reading.get()->weatherCode, 63);
    EXPECT_EQ(service->attribution.get(), credit);
    EXPECT_EQ(service->lastError.get(), std::nullopt);
    EXPECT_EQ(sim.geocoder.forwardRequests(), std::vector<std::string> { "Berlin" }) << "the city as trimmed";
    ASSERT_EQ(sim.weather.weatherRequests().size(), 1u);
    EXPECT_EQ(sim.weather.weatherRequests()[0].timeZone, "Europe/Berlin");
    EXPECT_EQ(defaults().string(W::lastReadingSourceKey), "weatherkit:v1:manual:berlin");
    EXPECT_EQ(service->manualPlace()->city, "Berlin");

    // The second service must show the stored reading before the loop runs. After 900 seconds that
    // reading is due, and the refresh asks for weather again but takes the place from the defaults
    // and keeps the attribution it loaded.
    const auto shown = service->reading.get();
    service.reset();
    makeManual("  Berlin ");
    EXPECT_EQ(service->reading.get(), shown) << "the cached reading shows at once";
    loop.advance(900);
    service->refreshIfStale();
    settle();
    EXPECT_EQ(sim.geocoder.forwardRequests().size(), 1u) << "the stored place is reused";
    EXPECT_EQ(sim.weather.weatherRequests().size(), 2u);
    EXPECT_EQ(sim.weather.attributionRequests(), 1) << "the published attribution is reused";
}

// Pins the limit from both sides: at 899 seconds refreshIfStale() starts nothing, and one second
// later it does. The forced refresh at the beginning sets the time from which the age counts.
TEST_F(Weather, ARefreshIsDueAtNineHundredSecondsAndNeverForAFutureReading) {
    sim.geocoder.answer("Berlin", { berlin });
    answerAll();
    makeManual();
    service->refresh(true);
    settle();
    ASSERT_TRUE(service->reading.get());
    loop.advance(899);
    service->refreshIfStale();
    EXPECT_FALSE(service->isRefreshing.get());
    loop.advance(1);
    service->refreshIfStale();
    EXPECT_TRUE(service->isRefreshing.get());
    settle();

    // Setting the clock back gives the reading a negative age. That has to count as fresh, or each
    // check would start a request until the clock caught up.
    loop.setWallDate(Date { now.secondsSince1970 - 5000 });
    service->refreshIfStale();
    EXPECT_FALSE(service->isRefreshing.get()) << "a reading fetched in the future counts as fresh";
}

// The first reply would bring 30 degrees after 5 seconds, the second brings 10 after 1. If the
// first were not dropped, it would arrive last and replace the newer value.
TEST_F(Weather, ForcingARefreshDropsTheReplyOfTheOneBefore) {
    sim.geocoder.answer("Berlin", { berlin });
    sim.weather.answerAttribution(credit);
    sim.weather.answerWeather(report(30), 5);
    sim.weather.answerWeather(report(10), 1);
    makeManual();
    service->refresh(false);
    // Finishes the geocoding and sends the weather request; its reply waits for the clock, so the
    // next refresh meets a request under way.
    settle();
    service->refresh(false);
    EXPECT_EQ(sim.weather.weatherRequests().size(), 1u) << "an unforced refresh waits for the one under way";
    service->refresh(true);
    // Long enough for both delays to have passed, so a late first reply would show up in the
    // checks below.
    loop.advance(10);
    ASSERT_TRUE(service->reading.get());
    EXPECT_EQ(service->reading.get()->temperatureC, 10);
    EXPECT_EQ(sim.weather.cancellations(), 1);
}

// There is nothing to look up, so the error is set within the call itself; the test checks it
// without running the loop.
TEST_F(Weather, ABlankCityAsksForOneAndStartsNothing) {
    makeManual("   ");
    service->refresh(true);
    EXPECT_EQ(service->lastError.get(), W::setCityText);
    EXPECT_FALSE(service->isRefreshing.get());
    EXPECT_TRUE(sim.geocoder.forwardRequests().empty());
}

// The views that show only the reading hear a refresh that fails not at all, and one that succeeds once for the
// reading and once for the attribution; a unit set to another value, once, and to the same, not at all.
TEST_F(Weather, ReadingChangesAnnounceOnlyTheReadingTheAttributionAndTheUnit) {
    // No answer is queued for this city, so the refresh fails. It raises and lowers the refreshing
    // flag and sets an error, none of which may reach views that listen to readingChanges.
    makeManual("Atlantis");
    int heard = 0;
    const Cancellable counting = service->readingChanges.objectWillChange.connect([&] { ++heard; });
    service->refresh(true);
    settle();
    ASSERT_TRUE(service->lastError.get());
    EXPECT_EQ(heard, 0) << "the progress and the error";

    // Setting the city starts the refresh by itself. No reading was shown before, so dropping it
    // announces nothing and the count rises by exactly two.
    sim.geocoder.answer("Berlin", { berlin });
    answerAll();
    service->manualCity = "Berlin";
    settle();
    ASSERT_TRUE(service->reading.get());
    EXPECT_EQ(heard, 2) << "the reading and its attribution";
    service->unit = W::Unit::fahrenheit;
    service->unit = W::Unit::fahrenheit;
    EXPECT_EQ(heard, 3) << "a unit set again to the same";
}

// Walks through a city that is not found, a source that is not configured, a request overtaken by
// another and one that is stopped. The first two set a prefixed text, the last two must leave
// none.
TEST_F(Weather, FailuresReachTheUserWithTheirPrefixButNotWhenCancelledOrOvertaken) {
    makeManual("Atlantis");
    service->refresh(true);
    settle();
    EXPECT_EQ(service->lastError.get(), "Weather unavailable: Couldn't find \"Atlantis\".");

    sim.geocoder.answer("Berlin", { berlin });
    service->manualCity = "Berlin";
    settle();
    EXPECT_EQ(service->lastError.get(), "Weather unavailable: No weather service is configured.")
        << "the empty Sim source says no service is set";

    // The failure is due after 5 seconds, so the request for Paris is still open when the city
    // changes to Rome. Rome gets no reply, so once 10 seconds have passed an error text could have
    // come from Paris alone.
    sim.geocoder.fail("Paris", Error("geo", 1, "Paris is offline."), 5);
    service->manualCity = "Paris";
    settle();
    service->manualCity = "Rome";  // overtakes the request for Paris
    sim.geocoder.silence("Rome");
    loop.advance(10);
    EXPECT_EQ(service->lastError.get(), std::nullopt) << "a failure after the city changed sets no text";

    // The request for Rome is still outstanding here, so this stop has something to cancel.
    service->stop();
    EXPECT_FALSE(service->isRefreshing.get());
    EXPECT_EQ(service->lastError.get(), std::nullopt) << "a cancelled request never shows an error";
}

// Weather and attribution are asked for side by side, and a reading is published only with both.
// The attribution fails at once while the weather needs 5 seconds; after 1 second the error must
// already be set and the weather request cancelled rather than waited for.
TEST_F(Weather, AnAttributionFailureAbandonsTheWeather) {
    sim.geocoder.answer("Berlin", { berlin });
    sim.weather.answerWeather(report(), 5);
    sim.weather.failAttribution(Error("attr", 3, "No attribution."));
    makeManual();
    service->refresh(true);
    loop.advance(1);
    EXPECT_EQ(service->lastError.get(), "Weather unavailable: No attribution.");
    EXPECT_EQ(sim.weather.cancellations(), 1);
    EXPECT_FALSE(service->reading.get());
}

TEST_F(Weather, SecureConnectionFailuresGetTheirOwnSentence) {
    make();
    EXPECT_EQ(service->errorText(platform::httpError(platform::HttpErrorCode::secureConnectionFailed, "TLS")), W::secureConnectionText);
    // The codes tried run from -1200 to -1206 and share the one sentence. The next code, -1207,
    // marks the edge: it gets the usual prefix and its own message.
    for (long code : { -1200L, -1203L, -1206L })
        EXPECT_EQ(service->errorText(Error(W::urlErrorDomain, code, "x")), W::secureConnectionText) << code;
    EXPECT_EQ(service->errorText(Error(W::urlErrorDomain, -1207, "Other.")), "Weather unavailable: Other.");
    EXPECT_EQ(service->errorText(platform::httpError(platform::HttpErrorCode::timedOut, "The request timed out.")),
              "Weather unavailable: The request timed out.");
}

// Separates three kinds of change: the unit leaves reading and requests alone, the city drops the
// reading and the stored place and asks again, and the mode drops the reading but keeps the place.
TEST_F(Weather, TheSettersWriteTheirSettingAndOnlyAChangeOfPlaceAsksAgain) {
    sim.geocoder.answer("Berlin", { berlin });
    sim.geocoder.answer("Bérlin", { berlin });
    answerAll();
    makeManual();
    service->refresh(true);
    settle();
    ASSERT_TRUE(defaults().data(W::manualPlaceKey));

    service->unit = W::Unit::fahrenheit;
    EXPECT_EQ(defaults().string(W::unitKey), "fahrenheit");
    EXPECT_FALSE(service->isRefreshing.get());
    EXPECT_TRUE(service->reading.get()) << "a unit changes only the display";

    // The accent is folded away in the key, so a comparison of keys would see no change. The
    // setter has to react to the text itself, or the geocoder would not be asked for the new
    // spelling.
    service->manualCity = "Bérlin";  // the same key, but an edit all the same
    EXPECT_EQ(defaults().string(W::manualCityKey), "Bérlin");
    EXPECT_FALSE(defaults().data(W::lastReadingKey));
    EXPECT_FALSE(service->reading.get());
    EXPECT_TRUE(service->isRefreshing.get());
    settle();
    EXPECT_EQ(sim.geocoder.forwardRequests().back(), "Bérlin") << "the stored place went with the edit";

    // The stored place belongs to a city and not to a mode, so it can serve again after a switch
    // back to manual.
    service->locationMode = W::LocationMode::automatic;
    EXPECT_EQ(defaults().string(W::locationModeKey), "automatic");
    EXPECT_FALSE(service->reading.get());
    EXPECT_TRUE(service->manualPlace()) << "a change of mode keeps the place";
}

// Blank input sets an error and leaves the mode as it was. Valid input is trimmed and changes both
// city and mode, which must lead to one weather request, not one for each setting.
TEST_F(Weather, SetManualCityValidatesSwitchesAndReusesThePlaceOfThePresentCity) {
    sim.geocoder.answer("Berlin", { berlin });
    answerAll();
    make();
    service->setManualCity(" \n ");
    EXPECT_EQ(service->lastError.get(), W::enterCityText);
    EXPECT_EQ(service->locationMode.get(), W::LocationMode::automatic);

    service->setManualCity("  Berlin ");
    EXPECT_EQ(service->locationMode.get(), W::LocationMode::manual);
    EXPECT_EQ(defaults().string(W::manualCityKey), "Berlin");
    EXPECT_EQ(defaults().string(W::locationModeKey), "manual");
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 1u) << "one request";

    // Confirming the present city drops the reading and fetches again, but with the stored place.
    // An edit through the manualCity property behaves differently: it discards the place and
    // geocodes anew.
    service->setManualCity("Berlin");
    EXPECT_FALSE(service->reading.get());
    EXPECT_TRUE(service->isRefreshing.get());
    settle();
    EXPECT_TRUE(service->reading.get());
    EXPECT_EQ(sim.geocoder.forwardRequests().size(), 1u) << "the same city fetches without geocoding";
}

// Waking and the timer both go through the staleness check, so neither fetches while the reading
// is younger than 900 seconds. A second start() must not register a second timer or observer.
TEST_F(Weather, TheTimerAndTheWakeNoticeRefreshOnlyAStaleReadingWhileStarted) {
    sim.geocoder.answer("Berlin", { berlin });
    answerAll();
    makeManual();
    service->start();
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 1u);
    service->start();
    EXPECT_EQ(service->refreshRequests(), 1) << "starting twice does nothing";
    sim.workspace.didWake.emit();
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 1u) << "a fresh reading is kept on wake";
    loop.advance(900);
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 2u) << "the timer's tick";
    // Well over 900 seconds pass after the stop, so the reading is long due; a timer or wake
    // observer left behind would send a third request.
    loop.advance(300);
    service->stop();
    sim.workspace.didWake.emit();
    loop.advance(3600);
    EXPECT_EQ(sim.weather.weatherRequests().size(), 2u) << "stopped: no timer, no observer";
    loop.advance(1);
    service->start();
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 3u);
    // At 900 seconds the reading is due again, and a timer tick, a restart and a wake notice all
    // fall together. The total must still rise by one only.
    loop.advance(900);
    service->stop();
    service->start();
    sim.workspace.didWake.emit();
    settle();
    EXPECT_EQ(sim.weather.weatherRequests().size(), 4u);
}

// Uses the HTTP weather source and geocoder instead of the simulated ones, with canned replies
// matched by address pattern. The daily entry is stamped 11 hours before now, which is midnight in
// Berlin, so its low of -4.2 counts as today's; -2.6 rounds to -3.
TEST_F(Weather, WithTheServicesAddressesSetACityIsFetchedCachedAndShownAfterARestart) {
    sim.http.respond("https://geo.example.org/v1/search*", 200,
                     R"({"results":[{"name":"Berlin","latitude":52.52,"longitude":13.41,"timezone":"Europe/Berlin","country":"Germany"}]})");
    sim.http.respond("https://api.example.org/v1/forecast*", 200, R"({"current":{"temperature_2m":-2.6,"weather_code":71,"is_day":1},
        "hourly":{"time":[1797501600,1797505200],"temperature_2m":[-2.6,-3.1],"weather_code":[71,73],"is_day":[1,1]},
        "daily":{"time":[1797462000],"weather_code":[73],"temperature_2m_max":[-1.0],"temperature_2m_min":[-4.2]}})");
    auto source = std::make_shared<platform::HttpWeatherSource>(sim.services().http, "https://api.example.org/v1/forecast");
    auto geocoder = std::make_shared<platform::HttpGeocoder>(sim.services().http, "https://geo.example.org/v1/search", loop);
    service = std::make_unique<W>(source, geocoder, nullptr);
    service->setManualCity("Berlin");
    settle();
    ASSERT_TRUE(service->reading.get()) << service->lastError.get().value_or("");
    EXPECT_EQ(W::formatTemperature(service->reading.get()->temperatureC, W::Unit::celsius), "-3°");
    EXPECT_EQ(service->reading.get()->conditionName(), "Light Snow");
    EXPECT_EQ(service->reading.get()->lowC, -4.2);
    EXPECT_EQ(service->attribution.get()->serviceName, "api.example.org");

    const auto shown = service->reading.get();
    // The second service is built before the assignment destroys the first, so the reading has to
    // be in the defaults by now and cannot depend on a write at destruction.
    service = std::make_unique<W>(source, geocoder, nullptr);
    EXPECT_EQ(service->reading.get(), shown);
    EXPECT_EQ(service->manualCity.get(), "Berlin");
}

class AutomaticWeather : public Weather {
protected:
    // Access is granted before a test builds its service, so the service starts out with it and a
    // refresh goes straight to asking for a location.
    void SetUp() override {
        Weather::SetUp();
        sim.location.setStatus(LocationAuthorization::authorizedAlways);
        answerAll();
    }
};

// One delivery carries three coordinates and the last is used. The place found by reverse
// geocoding says 0, 0, so a request for latitude 48.1 proves that the place adds only zone and
// name. It has no short name, so "Munich, Germany" becomes the city.
TEST_F(AutomaticWeather, TheLastDeliveredLocationIsReverseGeocodedAndFetched) {
    sim.location.answerLocationRequests({ SimLocationAnswer::at({ { 1, 1 }, { 2, 2 }, { 48.1, 11.6 } }) });
    sim.geocoder.answerReverse({ { 0, 0, "Europe/Berlin", std::nullopt, "Munich, Germany" } });
    make();
    // The forced refresh comes while the location is still awaited. It joins that request instead
    // of making a second, and one weather request follows in the end.
    service->refresh(false);
    service->refresh(true);
    EXPECT_EQ(manager()->locationRequests(), 1) << "one location request while one is outstanding";
    settle();
    ASSERT_TRUE(service->reading.get());
    EXPECT_EQ(service->reading.get()->city, "Munich, Germany");
    ASSERT_EQ(sim.weather.weatherRequests().size(), 1u);
    EXPECT_EQ(sim.weather.weatherRequests()[0].latitude, 48.1) << "the device's own coordinate";
    EXPECT_EQ(defaults().string(W::lastReadingSourceKey), W::automaticSourceKey);
    EXPECT_FALSE(service->manualPlace()) << "an automatic place is never stored";

    // Nothing has asked for this location, so it must start neither geocoding nor a fetch.
    manager()->didUpdateLocations({ { 5, 5 } });
    settle();
    EXPECT_EQ(sim.geocoder.reverseRequests(), 1) << "a repeated delivery changes nothing";
}

// The zone is required because days and hour labels depend on it, while the name is optional. An
// empty result and a place without a zone end in the same text, and the reading from the first
// refresh stays through both failures.
TEST_F(AutomaticWeather, APlaceWithoutACityStillFetchesAndOneWithoutAZoneFails) {
    sim.location.answerLocationRequests({ SimLocationAnswer::at({ { 48.1, 11.6 } }), SimLocationAnswer::at({ { 48.1, 11.6 } }),
                                          SimLocationAnswer::at({ { 48.1, 11.6 } }) });
    sim.geocoder.answerReverse({ { 0, 0, "Europe/Berlin", std::nullopt, std::nullopt } });
    sim.geocoder.answerReverse({});
    sim.geocoder.answerReverse({ { 0, 0, std::nullopt, "Munich", std::nullopt } });
    make();
    service->refresh(true);
    settle();
    ASSERT_TRUE(service->reading.get());
    EXPECT_EQ(service->reading.get()->city, std::nullopt);
    service->refresh(true);
    settle();
    EXPECT_EQ(service->lastError.get(), "Weather unavailable: Couldn't determine this location's time zone. Try refreshing.");
    service->refresh(true);
    settle();
    EXPECT_EQ(service->lastError.get(), "Weather unavailable: Couldn't determine this location's time zone. Try refreshing.");
    EXPECT_TRUE(service->reading.get()) << "a failure keeps the reading";
}

// With no answer queued the simulated location manager reports a failure, which is shown under its
// own prefix, "Location unavailable: ", not the weather one.
TEST_F(AutomaticWeather, AFailedLocationIsReportedDirectlyAndLateDeliveriesAreDropped) {
    make();
    service->refresh(true);
    settle();
    EXPECT_EQ(service->lastError.get(), std::string("Location unavailable: ") + platform::noLocationAvailable);
    EXPECT_FALSE(service->isRefreshing.get());

    // The location is due after 5 seconds, but the stop comes first; the clock then runs to 10 to
    // show that nothing arrives. The delivery made by hand afterwards checks the service's own
    // guard.
    sim.location.answerLocationRequests({ SimLocationAnswer::at({ { 48.1, 11.6 } }, 5) });
    service->refresh(true);
    service->stop();
    loop.advance(10);
    EXPECT_EQ(sim.geocoder.reverseRequests(), 0) << "nothing is delivered after a cancel";
    manager()->didUpdateLocations({ { 48.1, 11.6 } });
    settle();
    EXPECT_EQ(sim.geocoder.reverseRequests(), 0) << "a late delivery with no request outstanding";
}

TEST_F(AutomaticWeather, ADeliveryAfterSwitchingToACityOnlyClearsTheOutstandingRequest) {
    // Silence keeps the location request open for as long as the test needs it.
    sim.location.answerLocationRequests({ SimLocationAnswer::silence() });
    make();
    service->refresh(true);
    ASSERT_TRUE(service->locationRequestOutstanding());
    // The switch's own request goes through the geocoder; the location arrives meanwhile.
    sim.geocoder.silence("Berlin");
    defaults().set(W::manualCityKey, "Berlin");
    // The city is set while the mode is still automatic, so that the switch on the next line finds
    // a city to look up.
    service->manualCity = "Berlin";
    service->locationMode = W::LocationMode::manual;
    manager()->didUpdateLocations({ { 48.1, 11.6 } });
    settle();
    EXPECT_FALSE(service->locationRequestOutstanding());
    EXPECT_EQ(sim.geocoder.reverseRequests(), 0);
    EXPECT_TRUE(service->isRefreshing.get()) << "the city's request stands";
}

// A loss of permission cancels an automatic refresh without an error text, and a grant starts one
// if the service is started. Both location requests stay silent, so the refreshing flag shows
// whether a request is still open.
TEST_F(AutomaticWeather, PermissionChangesCancelOrRefreshByModeAndState) {
    sim.location.answerLocationRequests({ SimLocationAnswer::silence(), SimLocationAnswer::silence() });
    make();
    service->start();
    EXPECT_TRUE(service->isRefreshing.get());
    sim.location.setStatus(LocationAuthorization::denied);
    settle();
    EXPECT_EQ(service->authorization.get(), LocationAuthorization::denied);
    EXPECT_FALSE(service->isRefreshing.get());
    EXPECT_EQ(service->lastError.get(), std::nullopt);
    service->refresh(true);
    EXPECT_FALSE(service->isRefreshing.get()) << "without permission a refresh does nothing";
    EXPECT_EQ(service->lastError.get(), std::nullopt);

    sim.location.setStatus(LocationAuthorization::authorizedAlways);
    settle();
    EXPECT_EQ(manager()->locationRequests(), 2) << "granted while started: a forced refresh";
    // After the stop, further status changes must not ask for a location, so the count stays at 2.
    service->stop();
    sim.location.setStatus(LocationAuthorization::authorizedWhenInUse);
    sim.location.setStatus(LocationAuthorization::authorizedAlways);
    settle();
    EXPECT_EQ(manager()->locationRequests(), 2) << "while stopped only the status follows";

    service->setManualCity("Berlin");
    settle();
    // The state is recorded, not assumed, because the check is that a denial leaves it as it was,
    // whatever the city's request has come to by then.
    const bool refreshing = service->isRefreshing.get();
    sim.location.setStatus(LocationAuthorization::denied);
    settle();
    EXPECT_EQ(service->isRefreshing.get(), refreshing) << "in manual mode only the status changes";
    EXPECT_EQ(service->authorization.get(), LocationAuthorization::denied);
}

// Covers the answers to one call by status: undetermined prompts the system, denied sets a text,
// and full access refreshes. The service is never started, so the refresh at the end comes from
// the call and not from the status change.
TEST_F(Weather, RequestingLocationAccessFollowsTheLiveStatus) {
    make();
    service->requestLocationAccess();
    EXPECT_EQ(manager()->requests(), 1) << "undetermined: the system is asked";
    settle();
    EXPECT_TRUE(SystemPromptYield::shared().isYielding.get());
    // Answering the prompt ends the yielding only after the clock moves on, hence the half second.
    // The yielding state is a shared object, so it must not stay set when the test ends.
    sim.location.setStatus(LocationAuthorization::denied);
    loop.advance(0.5);
    EXPECT_FALSE(SystemPromptYield::shared().isYielding.get()) << "the island comes back once the prompt is answered";
    settle();
    service->requestLocationAccess();
    EXPECT_EQ(service->lastError.get(), W::enableLocationText);

    sim.location.setStatus(LocationAuthorization::authorizedWhenInUse);
    settle();
    service->lastError = std::nullopt;
    service->requestLocationAccess();
    EXPECT_FALSE(service->isRefreshing.get()) << "when in use is not enough for a refresh";
    // The count of 1 below also confirms that the call made with access only when in use sent no
    // location request.
    sim.location.setStatus(LocationAuthorization::authorizedAlways);
    settle();
    service->requestLocationAccess();
    EXPECT_EQ(manager()->locationRequests(), 1);
}

}
}
