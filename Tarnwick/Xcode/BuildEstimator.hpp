#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.hpp"

namespace tarnwick {

class UserDefaults;

// How long builds and test runs of each scheme took, and the guess for the next one. Incremental and clean
// builds are kept apart; the guess comes from the incremental ones first. Main thread only.
class BuildEstimator {
public:
    static constexpr const char* defaultsKey = "tarnwick.buildEstimator.v1";
    static constexpr double fallbackEstimate = 12.0;
    static constexpr double shortestSample = 0.75;
    static constexpr double cleanThresholdFloor = 40.0;
    static constexpr std::size_t samplesKept = 12;

    struct Buckets {
        std::vector<double> incremental;
        std::vector<double> clean;
        bool operator==(const Buckets&) const = default;
    };

    // Loads the history kept in `defaults`; data that does not read is kept aside under a dated key first.
    explicit BuildEstimator(UserDefaults& defaults);
    // On the standard defaults, made on first use.
    static BuildEstimator& shared();

    static std::string historyKey(const std::string& scheme, bool isTest) { return scheme + (isTest ? "#test" : "#build"); }

    double estimate(const std::string& scheme, bool isTest) const;
    std::optional<std::pair<Date, double>> currentRun(const std::string& scheme, bool isTest) const;
    void start(const std::string& scheme, bool isTest);
    void discard(const std::string& scheme, bool isTest);
    void finish(const std::string& scheme, bool isTest, Date end);

    const std::map<std::string, Buckets>& history() const { return m_history; }

    // The median of the samples; none for none.
    static std::optional<double> median(std::vector<double> samples);

private:
    void save();

    UserDefaults& m_defaults;
    std::map<std::string, Buckets> m_history;
    std::map<std::string, Date> m_starts;
};

}
