/*
 * Answers weather, attribution and geocoding requests from replies a test queues. Each request is
 * recorded, picks its reply and passes it to one shared helper, which makes a delayed announcement
 * of it and returns a handle that can cancel it. Weather, attribution and reverse requests use up
 * the front reply until one is left, while forward geocoding picks by address.
 */
#include "Platform/Sim/SimWeather.hpp"

namespace tarnwick::platform::sim {

namespace {

template <class T, class Completion>
Cancellable scriptedAnswer(const SimAnnouncer& announcer, const std::optional<SimReply<T>>& reply, Completion completion,
                   Error fallback, std::shared_ptr<int> cancellations = nullptr) {
    // The completion is dropped here and never runs; the handle has nothing to stop and only
    // counts the cancellation.
    if (reply && reply->silent) return Cancellable([cancellations] { if (cancellations) ++*cancellations; });
    const double delay = reply ? reply->delay : 0;
    // A value wins over an error, and a reply with neither keeps the fallback, as does a request
    // with no reply.
    Result<T> result = fallback;
    if (reply && reply->value) result = *reply->value;
    else if (reply && reply->error) result = *reply->error;
    // Shared by the announcement and the handle, so that a cancel after delivery isn't counted. It
    // is set before the completion runs, so a completion that cancels its own handle isn't counted
    // either.
    auto delivered = std::make_shared<bool>(false);
    Cancellable pending = announcer.reply(delay, 0, [completion, result, delivered] {
        *delivered = true;
        if (completion) completion(result);
    }, nullptr);
    auto held = std::make_shared<Cancellable>(std::move(pending));
    return Cancellable([held, cancellations, delivered] {
        if (!*delivered && cancellations) ++*cancellations;
        held->cancel();
    });
}

template <class T> std::optional<T> current(const std::vector<T>& replies) {
    if (replies.empty()) return std::nullopt;
    return replies.back();
}

}

Cancellable SimWeatherSource::weather(double latitude, double longitude, const std::string& timeZone,
                                      WeatherCompletion completion) {
    m_weatherRequests.push_back({ latitude, longitude, timeZone });
    std::optional<SimReply<WeatherReport>> reply;
    if (!m_weather.empty()) {
        reply = m_weather.front();
        // With replies A and B queued, three requests get A, B and B.
        if (m_weather.size() > 1) m_weather.erase(m_weather.begin());
    }
    return scriptedAnswer<WeatherReport>(m_announcer, reply, std::move(completion), weatherNotConfiguredError(), m_cancellations);
}

Cancellable SimWeatherSource::attribution(AttributionCompletion completion) {
    ++m_attributionRequests;
    std::optional<SimReply<WeatherAttribution>> reply;
    if (!m_attribution.empty()) {
        reply = m_attribution.front();
        if (m_attribution.size() > 1) m_attribution.erase(m_attribution.begin());
    }
    return scriptedAnswer<WeatherAttribution>(m_announcer, reply, std::move(completion), weatherNotConfiguredError(),
                                      m_cancellations);
}

Cancellable SimGeocoder::geocode(const std::string& address, Completion completion) {
    m_forwardRequests.push_back(address);
    std::optional<SimReply<std::vector<MapItem>>> reply;
    // Searched from the newest back, so scripting an address again replaces its earlier answer.
    for (auto it = m_forward.rbegin(); it != m_forward.rend(); ++it)
        if (it->address == address) {
            reply = it->reply;
            break;
        }
    // An address nobody scripted succeeds with an empty list rather than failing.
    if (!reply) reply = SimReply<std::vector<MapItem>> { std::vector<MapItem> {}, {}, 0 };
    return scriptedAnswer<std::vector<MapItem>>(m_announcer, reply, std::move(completion), Error());
}

Cancellable SimGeocoder::reverseGeocode(double, double, Completion completion) {
    ++m_reverseRequests;
    std::optional<SimReply<std::vector<MapItem>>> reply;
    if (!m_reverse.empty()) {
        reply = m_reverse.front();
        if (m_reverse.size() > 1) m_reverse.erase(m_reverse.begin());
    }
    if (!reply) reply = SimReply<std::vector<MapItem>> { std::vector<MapItem> {}, {}, 0 };
    return scriptedAnswer<std::vector<MapItem>>(m_announcer, reply, std::move(completion), Error());
}

}
