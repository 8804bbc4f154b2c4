/*
 * Keeps time on a run loop and runs the handler on a serial queue. A change stores the new
 * settings and bumps the generation under the mutex, then posts to the loop, where apply() drops
 * the old firing and arm() registers the next. When it comes due, fire() queues the handler and
 * arms again if there is an interval. Each step carries the generation it was asked under and
 * stops once that is out of date.
 */
#include "Foundation/QueueTimer.hpp"

#include <mutex>

#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

struct QueueTimer::State : std::enable_shared_from_this<State> {
    RunLoop* loop { nullptr };
    // A plain pointer, so the queue must outlive the timer's firings.
    SerialQueue* queue { nullptr };
    std::function<void()> handler;
    mutable std::mutex mutex;
    // Bumped by every change, so a firing of an older schedule does nothing.
    std::uint64_t generation { 0 };
    bool ended { false };
    std::optional<double> interval;
    double leeway { 0 };
    // True before the first schedule, after parking, and again once a one-shot has fired.
    bool parked { true };
    // Loop thread only.
    std::optional<RunLoop::Id> scheduled;

    void apply(std::uint64_t asked, double first) {
        std::unique_lock lock(mutex);
        // Two quick schedules post generations 1 and 2; the first request stops here and the
        // second replaces whatever was armed before both.
        if (ended || asked != generation) return;
        if (scheduled) loop->cancelScheduled(*scheduled);
        scheduled.reset();
        if (parked) return;
        const double deadline = loop->uptime() + first;
        lock.unlock();
        arm(asked, deadline);
    }

    void arm(std::uint64_t asked, double deadline) {
        double tolerance = 0;
        {
            std::lock_guard lock(mutex);
            if (ended || asked != generation) return;
            tolerance = leeway;
        }
        const RunLoop::Id id = loop->scheduleAt(deadline, tolerance, RunLoopMode::common,
                                                [weak = weak_from_this(), asked, deadline] {
                                                    if (auto s = weak.lock()) s->fire(asked, deadline);
                                                });
        // No second generation check is needed: a change that slipped in since the lock above has
        // posted its own request, which runs later on the loop and finds this id to cancel.
        std::lock_guard lock(mutex);
        scheduled = id;
    }

    void fire(std::uint64_t asked, double deadline) {
        std::optional<double> every;
        {
            std::lock_guard lock(mutex);
            if (ended || asked != generation) return;
            scheduled.reset();
            every = interval;
            if (!every) parked = true;
        }
        queue->async([weak = weak_from_this(), asked] {
            auto s = weak.lock();
            if (!s) return;
            {
                std::lock_guard lock(s->mutex);
                // Destruction silences a handler that is already queued; a newer schedule or a
                // park does not.
                if (s->ended) return;
            }
            // Called with the mutex released, since the handler may itself schedule or park this
            // timer and the mutex is not recursive. Reading `handler` needs no lock because it is
            // set only during construction.
            if (s->handler) s->handler();
        });
        // Counts from the planned deadline, not from the moment of firing, so delays do not add
        // up: first 1 and interval 2, applied at uptime 10, give 11, 13, 15.
        if (every) arm(asked, deadline + *every);
    }

    void post(std::uint64_t asked, double first) {
        RunLoop::postIfAlive(loop, [weak = weak_from_this(), asked, first] {
            if (auto s = weak.lock()) s->apply(asked, first);
        });
    }
};

QueueTimer::QueueTimer(SerialQueue& queue, std::function<void()> handler) : QueueTimer(RunLoop::main(), queue, std::move(handler)) {}

QueueTimer::QueueTimer(RunLoop& loop, SerialQueue& queue, std::function<void()> handler) : m_state(std::make_shared<State>()) {
    m_state->loop = &loop;
    m_state->queue = &queue;
    m_state->handler = std::move(handler);
}

QueueTimer::~QueueTimer() {
    std::uint64_t asked = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        asked = ++m_state->generation;
    }
    // The loop forgets the pending firing on its own thread; the state stays alive until then.
    RunLoop::postIfAlive(m_state->loop, [state = m_state] {
        std::lock_guard lock(state->mutex);
        if (state->scheduled) state->loop->cancelScheduled(*state->scheduled);
        state->scheduled.reset();
    });
    (void)asked;
}

void QueueTimer::schedule(double first, std::optional<double> interval, double leeway) {
    std::uint64_t asked = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->interval = interval;
        m_state->leeway = leeway;
        m_state->parked = false;
        asked = ++m_state->generation;
    }
    m_state->post(asked, first);
}

void QueueTimer::parkAtDistantFuture() {
    std::uint64_t asked = 0;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->interval.reset();
        m_state->leeway = 0;
        m_state->parked = true;
        asked = ++m_state->generation;
    }
    // The 0 is never used, because apply() returns on `parked` before it works out a deadline.
    m_state->post(asked, 0);
}

std::optional<double> QueueTimer::interval() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->interval;
}

double QueueTimer::leeway() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->leeway;
}

bool QueueTimer::isParked() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->parked;
}

}
