#include "Foundation/Task.hpp"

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
    RunLoop& loop = frame->state->loop();
    loop.post([frame = std::move(frame)] { resumeTask(frame); });
}

TaskStateBase* currentTask() { return t_current; }

void runDetached(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

bool SleepAwaiter::suspend(TaskPromiseBase& promise) {
    if (state->isCancelled()) return false;
    TaskFrameRef frame = promise.self();
    RunLoop& loop = state->loop();
    const double duration = seconds > 0 ? seconds : 0;
    const RunLoop::Id id = loop.scheduleAt(loop.uptime() + duration, 0, RunLoopMode::common,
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
