#include "Tarnwick/Xcode/BuildEstimator.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Json.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/Island/UnreadableValue.hpp"

namespace tarnwick {

namespace {

std::optional<std::map<std::string, BuildEstimator::Buckets>> decodeEstimatorHistory(const Bytes& data) {
    auto decoded = decodeJsonWith<std::map<std::string, BuildEstimator::Buckets>>(data, [](const JsonReader& root) {
        root.requireObject();
        std::map<std::string, BuildEstimator::Buckets> out;
        for (const auto& key : root.keys()) {
            const auto entry = root[key];
            entry.requireObject();
            out[key] = { entry.get<std::vector<double>>("incremental"), entry.get<std::vector<double>>("clean") };
        }
        return out;
    });
    if (!decoded) return std::nullopt;
    return *decoded;
}

}

BuildEstimator::BuildEstimator(UserDefaults& defaults) : m_defaults(defaults) {
    if (!defaults.object(defaultsKey)) return;
    const auto data = defaults.data(defaultsKey);
    auto history = data ? decodeEstimatorHistory(*data) : std::nullopt;
    if (!history) {
        // The next sample writes over the key: keep what could not be read beside it, once, however many
        // launches find it before then.
        const auto stored = defaults.object(defaultsKey);
        const std::string aside = std::string(defaultsKey) + ".unreadable-";
        const auto all = defaults.dictionaryRepresentation();
        const bool kept = std::any_of(all.begin(), all.end(), [&](const auto& entry) {
            return entry.first.starts_with(aside) && entry.second == *stored;
        });
        if (!kept) keepUnreadableValueAside(defaults, defaultsKey);
        return;
    }
    m_history = std::move(*history);
}

BuildEstimator& BuildEstimator::shared() {
    static auto* estimator = new BuildEstimator(UserDefaults::standard());
    return *estimator;
}

std::optional<double> BuildEstimator::median(std::vector<double> samples) {
    if (samples.empty()) return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double BuildEstimator::estimate(const std::string& scheme, bool isTest) const {
    const auto it = m_history.find(historyKey(scheme, isTest));
    if (it == m_history.end()) return fallbackEstimate;
    if (const auto m = median(it->second.incremental)) return *m;
    if (const auto m = median(it->second.clean)) return *m;
    return fallbackEstimate;
}

std::optional<std::pair<Date, double>> BuildEstimator::currentRun(const std::string& scheme, bool isTest) const {
    const auto it = m_starts.find(historyKey(scheme, isTest));
    if (it == m_starts.end()) return std::nullopt;
    return std::pair { it->second, estimate(scheme, isTest) };
}

void BuildEstimator::start(const std::string& scheme, bool isTest) { m_starts[historyKey(scheme, isTest)] = Clock::date(); }

void BuildEstimator::discard(const std::string& scheme, bool isTest) { m_starts.erase(historyKey(scheme, isTest)); }

void BuildEstimator::finish(const std::string& scheme, bool isTest, Date end) {
    const std::string key = historyKey(scheme, isTest);
    const auto it = m_starts.find(key);
    if (it == m_starts.end()) return;
    const double duration = end.timeIntervalSince(it->second);
    m_starts.erase(it);
    if (!(duration >= shortestSample)) return;
    Buckets& buckets = m_history[key];
    const double threshold = std::max(cleanThresholdFloor, 3 * median(buckets.incremental).value_or(0));
    auto& list = duration > threshold ? buckets.clean : buckets.incremental;
    list.push_back(duration);
    if (list.size() > samplesKept) list.erase(list.begin(), list.end() - std::ptrdiff_t(samplesKept));
    save();
}

void BuildEstimator::save() {
    JsonWriter w;
    w.beginObject();
    for (const auto& [key, buckets] : m_history) {
        w.key(key).beginObject();
        w.member("incremental", buckets.incremental);
        w.member("clean", buckets.clean);
        w.endObject();
    }
    w.endObject();
    auto text = w.finish();
    if (!text) return;
    m_defaults.set(defaultsKey, PlistValue(bytesOf(*text)));
}

}
