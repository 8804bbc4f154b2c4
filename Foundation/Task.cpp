#include "Foundation/Task.hpp"
#include "Foundation/BackgroundThreads.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace tarnwick {

namespace detail {

namespace {
thread_local TaskStateBase* t_current = nullptr;
}

void TaskStateBase::cancel() {
    if (m_cancelled || m_finished) return;
    m_cancelled = true;
    m_token.cancel();
    if (auto wake = std::exchange(m_wake, nullptr)) wake();
}

void TaskStateBase::whenFinished(std::function<void()> fn) {
    if (m_finished) {
        fn();
        return;
    }
    if (!m_abandoned) m_continuations.push_back(std::move(fn));
}

void TaskStateBase::finish() {
    if (m_finished) return;
    m_finished = true;
    m_wake = nullptr;
    auto continuations = std::exchange(m_continuations, {});
    for (auto& fn : continuations) fn();
}

void TaskStateBase::abandon() {
    m_abandoned = true;
    m_wake = nullptr;
    // Dropped, not run: they may hold the frames of tasks that await this one, which go the same way.
    auto continuations = std::exchange(m_continuations, {});
}

TaskFrame::~TaskFrame() {
    if (!handle) return;
    if (!handle.done()) state->abandon();
    handle.destroy();
}

void resumeTask(const TaskFrameRef& frame) {
    if (!frame || frame->handle.done()) return;
    TaskStateBase* previous = std::exchange(t_current, frame->state.get());
    frame->state->clearWake();
    frame->handle.resume();
    t_current = previous;
}

void postResume(TaskFrameRef frame) {
    if (!frame) return;
    const RunLoop* loop = &frame->state->loop();
    auto resume = [frame] { resumeTask(frame); };
    if (RunLoop::postIfAlive(loop, std::move(resume))) return;
    // The loop is gone and the frame is not this thread's to destroy: it is parked, never run again.
    static auto* parked = new std::vector<TaskFrameRef>;
    static auto* parkedMutex = new std::mutex;
    std::lock_guard lock(*parkedMutex);
    parked->push_back(std::move(frame));
}

TaskStateBase* currentTask() { return t_current; }

namespace {

// The threads behind background(): a few, started as work needs them; one left without work for a while
// ends, so a quiet app keeps none. Never destroyed, so work still running at exit is not waited for.
class BackgroundPool {
public:
    explicit BackgroundPool(unsigned limit) : m_limit(limit) {}

    void run(std::function<void()> fn) {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(fn));
        ++m_unfinished;
        // A woken thread counts as idle until it takes its work, so only as many items as there are idle
        // threads are left to them; one more would wait behind work that may block for long.
        if (m_idle >= m_work.size()) {
            m_wake.notify_one();
            return;
        }
        if (m_threads < m_limit) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        // Otherwise it waits for the first thread that finishes its work.
    }

    unsigned threadCount() {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    unsigned unfinished() {
        std::lock_guard lock(m_mutex);
        return m_unfinished;
    }

    void setIdleLimit(double seconds) {
        std::lock_guard lock(m_mutex);
        m_idleLimit = std::chrono::duration<double>(seconds);
        m_wake.notify_all();
    }

private:
    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            auto limit = m_idleLimit;
            // Waits again when the limit changed while it waited, so a shorter one applies at once.
            while (m_work.empty()) {
                if (!m_wake.wait_for(lock, limit, [&] { return !m_work.empty() || m_idleLimit != limit; })) break;
                limit = m_idleLimit;
            }
            --m_idle;
            if (m_work.empty()) {
                --m_threads;
                return;
            }
            auto fn = std::move(m_work.front());
            m_work.pop_front();
            lock.unlock();
            fn();
            fn = nullptr;  // what it captured goes before the thread waits again
            lock.lock();
            --m_unfinished;
        }
    }

    const unsigned m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_work;
    std::chrono::duration<double> m_idleLimit { 10.0 };
    unsigned m_threads { 0 };
    unsigned m_idle { 0 };
    unsigned m_unfinished { 0 };  // queued or running
};

BackgroundPool& backgroundPool() {
    static BackgroundPool* pool = new BackgroundPool(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    return *pool;
}

}

unsigned backgroundThreadCount() { return backgroundPool().threadCount(); }
unsigned backgroundWorkUnfinished() { return backgroundPool().unfinished(); }
void setBackgroundIdleLimit(double seconds) { backgroundPool().setIdleLimit(seconds); }
void runDetached(std::function<void()> fn) { backgroundPool().run(std::move(fn)); }

bool SleepAwaiter::suspend(TaskPromiseBase& promise) {
    if (state->isCancelled()) return false;
    TaskFrameRef frame = promise.self();
    RunLoop& loop = state->loop();
    const double deadline = until ? seconds : loop.uptime() + (seconds > 0 ? seconds : 0);
    const RunLoop::Id id = loop.scheduleAt(deadline, std::max(tolerance, 0.0), RunLoopMode::common,
                                           [frame] { resumeTask(frame); });
    state->setWake([weak = std::weak_ptr<TaskFrame>(frame), &loop, id] {
        TaskFrameRef held = weak.lock();
        if (!held) return;
        loop.cancelScheduled(id);
        postResume(std::move(held));
    });
    return true;
}

}

bool currentTaskIsCancelled() {
    const detail::TaskStateBase* task = detail::currentTask();
    return task && task->isCancelled();
}

}
