#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/RecentApplications.hpp"

namespace tarnwick::platform::sim {

// The last-use query as a test scripts it: it answers `results` `delay` seconds after it starts, or fails to
// start, fails once started, or never finishes.
class SimRecentApplications final : public RecentApplications {
public:
    explicit SimRecentApplications(RunLoop& loop) : m_loop(loop) {}

    std::shared_ptr<RecentApplicationsQuery> start(
        std::function<void(std::optional<std::vector<RecentApplicationUse>>)> finished) override;

    // Scripting.
    std::vector<RecentApplicationUse> results;
    double delay { 0.5 };
    bool failsToStart { false };
    bool failsOnceStarted { false };
    bool neverFinishes { false };
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }

private:
    class Query;
    RunLoop& m_loop;
    int m_starts { 0 };
    int m_stops { 0 };
};

}
