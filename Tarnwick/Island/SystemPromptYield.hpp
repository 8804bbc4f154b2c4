#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// Lowers every island while a system permission prompt may be on screen. A request ends when its test
// holds (asked every 0.25 s), 45 s after it was made, when its feature finishes it, or when the pointer
// reaches a notch (which empties `requests` and refreshes). Nothing polls while no request is pending.
class SystemPromptYield : public ObservableObject {
public:
    static constexpr double maximumDuration = 45.0;
    static constexpr double pollingInterval = 0.25;

    struct Request {
        Date deadline;
        std::function<bool()> isComplete;
    };

    static SystemPromptYield& shared();

    // Returns at once; the request is registered on the next main-queue turn, so any thread may ask.
    static Uuid yield(std::function<bool()> until);
    // Main thread. A finish that comes before its registration ran is kept, and that registration then
    // registers nothing: a feature that is done never leaves the island lowered.
    static void finish(const Uuid& request);
    // The same, for callers whose type does not say they run on the main thread (they must).
    static void finishFromAnyContext(const Uuid& request);

    // Completion tests for the two prompts most callers raise.
    static bool screenRecordingGranted();
    static bool cameraAnswered();

    // Drops finished and expired requests, publishes `isYielding` on a change and reschedules the poll.
    void refresh();
    void registerRequest(const Uuid& id, std::function<bool()> until);

    Published<bool> isYielding { this, false };
    std::map<Uuid, Request> requests;

    // Whether a poll is scheduled (for the tests of the cost at rest).
    bool hasScheduledPoll() const { return m_refreshWork.isPending(); }

private:
    void schedulePoll();
    WorkItem m_refreshWork;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    // Identifiers handed out whose registration has not run yet; yield() may run on any thread.
    static std::mutex s_pendingLock;
    static std::set<Uuid> s_pendingRegistrations;
};

}
