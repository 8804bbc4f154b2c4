/*
 * Starts scripted queries that answer through a delayed main-queue work item, which stopping the
 * query cancels.
 */
#include "Platform/Sim/SimRecentApplications.hpp"

namespace tarnwick::platform::sim {

class SimRecentApplications::Query final : public RecentApplicationsQuery {
public:
    explicit Query(int& stops) : m_stops(stops) {}
    void stop() override {
        if (std::exchange(m_stopped, true)) return;
        ++m_stops;
        answer.cancel();
    }
    WorkItem answer;

private:
    // Refers to the owner's counter, so the owner must outlive any query that may still be
    // stopped.
    int& m_stops;
    bool m_stopped { false };
};

std::shared_ptr<RecentApplicationsQuery> SimRecentApplications::start(
    std::function<void(std::optional<std::vector<RecentApplicationUse>>)> finished) {
    ++m_starts;
    if (failsToStart) return nullptr;
    auto query = std::make_shared<Query>(m_stops);
    if (neverFinishes) return query;
    std::optional<std::vector<RecentApplicationUse>> answer;
    // Copied at the start, so later changes to `results` do not reach this query; absent means it
    // failed.
    if (!failsOnceStarted) answer = results;
    query->answer = MainQueue(m_loop).after(delay, [finished = std::move(finished), answer = std::move(answer)] { finished(answer); });
    return query;
}

}
