#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Platform/Sim/SimSupport.hpp"
#include "Platform/Weather.hpp"

namespace tarnwick::platform::sim {

// How a scripted request answers: a value or an error after `delay`, or nothing at all.
template <class T> struct SimReply {
    std::optional<T> value;
    std::optional<Error> error;
    double delay { 0 };
    bool silent { false };
};

// The weather a test scripts. Requests take the scripted replies in turn, the last one staying; with
// nothing scripted both requests fail with "No weather service is configured.".
class SimWeatherSource final : public WeatherSource {
public:
    explicit SimWeatherSource(RunLoop& loop) : m_announcer(loop) {}

    Cancellable weather(double latitude, double longitude, const std::string& timeZone, WeatherCompletion completion) override;
    Cancellable attribution(AttributionCompletion completion) override;

    void answerWeather(WeatherReport report, double delay = 0) { m_weather.push_back({ std::move(report), {}, delay }); }
    void failWeather(Error error, double delay = 0) { m_weather.push_back({ {}, std::move(error), delay }); }
    void silenceWeather() { m_weather.push_back({ {}, {}, 0, true }); }
    void answerAttribution(WeatherAttribution a, double delay = 0) { m_attribution.push_back({ std::move(a), {}, delay }); }
    void failAttribution(Error error, double delay = 0) { m_attribution.push_back({ {}, std::move(error), delay }); }
    void silenceAttribution() { m_attribution.push_back({ {}, {}, 0, true }); }

    struct WeatherRequest {
        double latitude;
        double longitude;
        std::string timeZone;
    };
    const std::vector<WeatherRequest>& weatherRequests() const { return m_weatherRequests; }
    int attributionRequests() const { return m_attributionRequests; }
    int cancellations() const { return *m_cancellations; }

private:
    SimAnnouncer m_announcer;
    std::vector<SimReply<WeatherReport>> m_weather;
    std::vector<SimReply<WeatherAttribution>> m_attribution;
    std::vector<WeatherRequest> m_weatherRequests;
    int m_attributionRequests { 0 };
    std::shared_ptr<int> m_cancellations { std::make_shared<int>(0) };
};

// Places a test scripts; with nothing scripted it finds nothing.
class SimGeocoder final : public Geocoder {
public:
    explicit SimGeocoder(RunLoop& loop) : m_announcer(loop) {}

    Cancellable geocode(const std::string& address, Completion completion) override;
    Cancellable reverseGeocode(double latitude, double longitude, Completion completion) override;

    // Answers for one address (exactly as asked) or for every reverse request; the last scripted stays.
    void answer(std::string address, std::vector<MapItem> items, double delay = 0) {
        m_forward.push_back({ std::move(address), { std::move(items), {}, delay } });
    }
    void fail(std::string address, Error error, double delay = 0) {
        m_forward.push_back({ std::move(address), { {}, std::move(error), delay } });
    }
    void silence(std::string address) { m_forward.push_back({ std::move(address), { {}, {}, 0, true } }); }
    void answerReverse(std::vector<MapItem> items, double delay = 0) { m_reverse.push_back({ std::move(items), {}, delay }); }
    void failReverse(Error error, double delay = 0) { m_reverse.push_back({ {}, std::move(error), delay }); }
    void silenceReverse() { m_reverse.push_back({ {}, {}, 0, true }); }

    const std::vector<std::string>& forwardRequests() const { return m_forwardRequests; }
    int reverseRequests() const { return m_reverseRequests; }

private:
    struct Forward {
        std::string address;
        SimReply<std::vector<MapItem>> reply;
    };
    SimAnnouncer m_announcer;
    std::vector<Forward> m_forward;
    std::vector<SimReply<std::vector<MapItem>>> m_reverse;
    std::vector<std::string> m_forwardRequests;
    int m_reverseRequests { 0 };
};

}
