/*
 * Keeps the state that run loops share and the handles that schedule on one. WorkItem and Timer
 * hold a raw loop pointer beside a weak lifetime token, and test the token before they cancel
 * anything. Another thread cannot rely on the token, since the loop could go between the test and
 * the post; postIfAlive covers that case with a mutex-guarded set of live loops.
 */
#include "Foundation/RunLoop.hpp"

#include "Foundation/ThreadCheck.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace tarnwick {

namespace {
RunLoop* g_main = nullptr;
}

namespace {
// The loops that have not begun to go away; a post through postIfAlive holds the lock while it posts.
std::mutex& liveLoopsMutex() {
    // Never deleted, so a loop destroyed during static destruction can still lock it.
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<const RunLoop*>& liveLoops() {
    static auto* loops = new std::set<const RunLoop*>;
    return *loops;
}
}

RunLoop::RunLoop() : m_lifetime(std::make_shared<char>()), m_thread(std::this_thread::get_id()) {
    std::lock_guard lock(liveLoopsMutex());
    liveLoops().insert(this);
}

// Taking the lock waits out a postIfAlive in progress, so the loop cannot vanish under its post().
// A second call, as from the base destructor after a derived one, changes nothing.
void RunLoop::endLifetime() {
    {
        std::lock_guard lock(liveLoopsMutex());
        liveLoops().erase(this);
    }
    m_lifetime.reset();
}

bool RunLoop::postIfAlive(const RunLoop* loop, std::function<void()> fn) {
    std::lock_guard lock(liveLoopsMutex());
    if (!liveLoops().contains(loop)) return false;
    // Runs under the non-recursive mutex, so a post() that called fn at once would deadlock if fn
    // came back here.
    const_cast<RunLoop*>(loop)->post(std::move(fn));
    return true;
}

void RunLoop::offLoopThread(const char* what) {
    std::fprintf(stderr, "tarnwick: %s off its run loop's thread\n", what);
    std::abort();
}

#ifndef NDEBUG
void detail::ThreadBinding::misuse(const char* what) {
    std::fprintf(stderr, "tarnwick: %s on a thread other than the one it belongs to\n", what);
    std::abort();
}
#endif

RunLoop::~RunLoop() {
    endLifetime();
    if (g_main == this) g_main = nullptr;
}

RunLoop& RunLoop::main() {
    if (!g_main) {
        std::fputs("tarnwick: no main run loop is installed\n", stderr);
        std::abort();
    }
    return *g_main;
}

bool RunLoop::hasMain() { return g_main != nullptr; }

RunLoop* RunLoop::installMain(RunLoop* loop) {
    RunLoop* previous = g_main;
    g_main = loop;
    return previous;
}

Date Date::now() {
    if (g_main) return g_main->wallDate();
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date { double(ts.tv_sec) + double(ts.tv_nsec) / 1e9 };
}

WorkItem& WorkItem::operator=(WorkItem&& o) noexcept {
    if (this != &o) {
        cancel();
        m_loop = std::exchange(o.m_loop, nullptr);
        m_loopLifetime = std::move(o.m_loopLifetime);
        m_id = o.m_id;
    }
    return *this;
}

// The handle is not told when its work runs, so cancelScheduled() can receive the id of work
// already done.
void WorkItem::cancel() {
    if (m_loop && !m_loopLifetime.expired()) {
        m_loop->checkThread("a WorkItem cancelled");
        m_loop->cancelScheduled(m_id);
    }
    m_loop = nullptr;
    m_loopLifetime.reset();
}

MainQueue& MainQueue::shared() {
    static thread_local RunLoop* cachedLoop = nullptr;
    static thread_local std::unique_ptr<MainQueue> cached;
    RunLoop& loop = RunLoop::main();
    // Installing another main loop replaces this thread's queue at its next call, which ends
    // references returned earlier.
    if (cachedLoop != &loop) {
        cached = std::make_unique<MainQueue>(loop);
        cachedLoop = &loop;
    }
    return *cached;
}

WorkItem MainQueue::after(double seconds, std::function<void()> fn) {
    m_loop.checkThread("MainQueue::after called");
    // The negated test also turns NaN into 0.
    if (!(seconds > 0)) seconds = 0;
    const RunLoop::Id id = m_loop.scheduleAt(m_loop.uptime() + seconds, 0, RunLoopMode::common, std::move(fn));
    return WorkItem(&m_loop, id);
}

struct Timer::State : std::enable_shared_from_this<Timer::State> {
    RunLoop* loop { nullptr };
    std::weak_ptr<const void> loopLifetime;
    double interval { 0 };
    double start { 0 };
    std::uint64_t fired { 0 };
    bool repeats { false };
    double tolerance { 0 };
    RunLoopMode mode { RunLoopMode::defaultMode };
    std::function<void()> fn;
    RunLoop::Id id { 0 };
    bool valid { true };

    void arm() {
        // Deadlines are multiples of the interval from the start, so they never drift; a missed one is skipped.
        double deadline = start + double(fired + 1) * interval;
        const double now = loop->uptime();
        if (repeats && deadline < now && interval > 0) {
            // Example: start 10, interval 2, one firing done and now 17.5. The deadline 14 has
            // passed, so fired becomes floor(7.5 / 2) = 3 and the next deadline is 10 + 4 * 2 =
            // 18.
            fired = std::uint64_t(std::floor((now - start) / interval));
            deadline = start + double(fired + 1) * interval;
        }
        // A strong pointer here would let the loop keep the timer alive after its handle is gone.
        std::weak_ptr<State> weak = shared_from_this();
        id = loop->scheduleAt(deadline, tolerance, mode, [weak] {
            if (auto self = weak.lock()) self->fire();
        });
    }

    void fire() {
        if (!valid) return;
        ++fired;
        id = 0;
        // Arming before the callback gives id the next firing, so an invalidate() from inside the
        // callback cancels it. A one-shot timer has id 0 and is already invalid by then.
        if (repeats) arm();
        else valid = false;
        auto keep = shared_from_this();  // the callback may invalidate or destroy the handle
        // Calls a copy, so changes a mutable callable makes to its own captures are lost before
        // the next firing.
        auto callback = fn;
        callback();
    }
};

Timer::Timer(Timer&& o) noexcept : m_state(std::move(o.m_state)) {}

Timer& Timer::operator=(Timer&& o) noexcept {
    if (this != &o) {
        invalidate();
        m_state = std::move(o.m_state);
    }
    return *this;
}

Timer Timer::scheduled(double interval, bool repeats, double tolerance, std::function<void()> fn, RunLoopMode mode) {
    return scheduled(RunLoop::main(), interval, repeats, tolerance, std::move(fn), mode);
}

Timer Timer::scheduled(RunLoop& loop, double interval, bool repeats, double tolerance, std::function<void()> fn,
                       RunLoopMode mode) {
    loop.checkThread("a Timer scheduled");
    auto s = std::make_shared<State>();
    s->loop = &loop;
    s->loopLifetime = loop.lifetime();
    // A repeating timer needs a positive interval, or "run until idle" would spin.
    s->interval = repeats ? std::max(interval, 0.0001) : std::max(interval, 0.0);
    s->start = loop.uptime();
    s->repeats = repeats;
    s->tolerance = std::max(tolerance, 0.0);
    s->mode = mode;
    s->fn = std::move(fn);
    // Comes last: arm() reads the fields above and needs the state already owned by a shared_ptr.
    s->arm();
    return Timer(std::move(s));
}

void Timer::invalidate() {
    if (!m_state) return;
    if (m_state->valid && m_state->id && !m_state->loopLifetime.expired()) {
        m_state->loop->checkThread("a Timer invalidated");
        m_state->loop->cancelScheduled(m_state->id);
    }
    m_state->valid = false;
    m_state.reset();
}

bool Timer::isValid() const { return m_state && m_state->valid && !m_state->loopLifetime.expired(); }
double Timer::interval() const { return m_state ? m_state->interval : 0; }

}
