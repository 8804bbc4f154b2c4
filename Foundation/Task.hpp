#pragma once
#include <cassert>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

// Two co_await forms that GCC 12 compiles wrongly; scripts/check-coroutines (run by the tests) refuses both:
//
// - A co_await as an if or switch condition: the task dies with an illegal instruction when it gets there.
//   Await into a named local first, or declare it in the condition:
//       const bool slept = co_await sleep(1);        if (bool slept = co_await sleep(1)) ...
// - A lambda capturing by value, or any braced temporary, in the statement that awaits: its captured
//   members are destroyed twice, a double free once they own memory. No awaitable can prevent that, since
//   the duplicate never reaches it. Make the awaitable in a statement of its own and await the name; the
//   awaitable owns the callable from then on:
//       auto loading = onQueue(queue, [path] { return readFile(path); });
//       auto bytes = co_await loading;
//   Lambdas capturing only by reference ([&], [&x], [this]) hold no owned state and may stay inline.
//
// Task<T>: a coroutine that runs on the main loop, in turns, like the rest of the main thread's work.
//
//   Task<int> countdown() {
//       for (int i = 3; i > 0; --i) {
//           const bool slept = co_await sleep(1);   // false: the task was cancelled while it slept
//           if (!slept) co_return i;
//       }
//       co_return 0;
//   }
//
// - A task starts on the next turn of the loop that was main when it was made, never inside the caller.
// - Dropping every handle does not stop it: a running task keeps itself alive until it returns.
// - cancel() is cooperative. A sleep in progress ends at once (returning false), work on another thread is
//   told through its CancellationToken, an awaited task is cancelled too, and the body can ask
//   currentTaskIsCancelled() whenever it likes. The body still runs to its co_return.
// - Completion happens exactly once; onCompletion callbacks run then (or at once, if it has happened).
// - The loop must outlive what its tasks wait for. When a loop is destroyed with tasks still suspended on
//   it, their frames are destroyed with it (locals run their destructors) and they never complete.
// - Lambda coroutines: captures live in the lambda object, not in the frame. Pass what the body needs
//   as parameters (they are copied into the frame), or keep the lambda alive until the task ends.
// Everything but the work handed to onQueue/background runs on the main thread; call cancel() there too.
template <class T = void> class Task;

namespace detail {

struct TaskFrame;

// What handles, awaiters and the frame share about one task.
class TaskStateBase {
public:
    explicit TaskStateBase(RunLoop& loop) : m_loop(&loop) {}
    virtual ~TaskStateBase() = default;

    RunLoop& loop() const { return *m_loop; }
    bool isCancelled() const { return m_cancelled; }
    bool isFinished() const { return m_finished; }
    bool isAbandoned() const { return m_abandoned; }
    const CancellationToken& token() const { return m_token; }

    void cancel();
    // How the current suspension ends early when the task is cancelled; cleared on every resume.
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }
    void clearWake() { m_wake = nullptr; }
    // Called with nothing when the task finishes, exactly once; at once if it already has.
    void whenFinished(std::function<void()> fn);
    // The frame went away without finishing (its loop was destroyed): nothing will ever complete.
    void abandon();

    std::weak_ptr<TaskFrame> frame;

    // Marks the task finished and runs what waits for it, once. Called at the frame's final suspension,
    // after the body's locals are gone.
    void finish();

private:
    RunLoop* m_loop;
    CancellationToken m_token;
    std::function<void()> m_wake;
    std::vector<std::function<void()>> m_continuations;
    bool m_cancelled { false };
    bool m_finished { false };
    bool m_abandoned { false };
};

template <class T> struct CompletionOf { using type = std::function<void(const T&)>; };
template <> struct CompletionOf<void> { using type = std::function<void()>; };

template <class T> using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T> class TaskState final : public TaskStateBase {
public:
    using TaskStateBase::TaskStateBase;
    std::optional<TaskValue<T>> result;
};

// Owns a coroutine frame. Whatever will resume the task (a posted turn, a timer, queued work, the task it
// awaits) holds one of these, so a suspended task lives exactly as long as something can wake it.
struct TaskFrame {
    std::coroutine_handle<> handle;
    std::shared_ptr<TaskStateBase> state;
    TaskFrame(std::coroutine_handle<> h, std::shared_ptr<TaskStateBase> s) : handle(h), state(std::move(s)) {}
    TaskFrame(const TaskFrame&) = delete;
    TaskFrame& operator=(const TaskFrame&) = delete;
    ~TaskFrame();
};
using TaskFrameRef = std::shared_ptr<TaskFrame>;

// Resumes the frame as the current task of this thread.
void resumeTask(const TaskFrameRef& frame);
// Resumes the frame on a later turn of its loop.
void postResume(TaskFrameRef frame);
TaskStateBase* currentTask();
// Runs fn on one of a few shared threads (as many as the cores, 2 to 8); work beyond that waits its turn.
void runDetached(std::function<void()> fn);

struct TaskPromiseBase {
    std::shared_ptr<TaskStateBase> baseState;
    TaskFrameRef startRef;  // held from creation until the first turn is posted

    struct Start {
        TaskPromiseBase& promise;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const { postResume(std::move(promise.startRef)); }
        void await_resume() const noexcept {}
    };
    Start initial_suspend() noexcept { return Start { *this }; }
    // The frame stays suspended at its end; its TaskFrame destroys it once the last reference goes.
    struct Final {
        TaskPromiseBase& promise;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept { promise.baseState->finish(); }
        void await_resume() const noexcept {}
    };
    Final final_suspend() noexcept { return Final { *this }; }
    void unhandled_exception() noexcept { std::terminate(); }  // nothing throws across a layer

    // The reference a suspension hands to whatever resumes it.
    TaskFrameRef self() const { return baseState->frame.lock(); }
};

template <class T> Task<T> makeTask(TaskPromiseBase& promise, std::coroutine_handle<> handle);

template <class P> TaskPromiseBase& promiseOf(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<TaskPromiseBase, P>, "only a Task coroutine can await this");
    return h.promise();
}

template <class T> struct TaskPromise : TaskPromiseBase {
    TaskState<T>& state() { return static_cast<TaskState<T>&>(*baseState); }
    Task<T> get_return_object();
    void return_value(T value) { state().result.emplace(std::move(value)); }
};

template <> struct TaskPromise<void> : TaskPromiseBase {
    TaskState<void>& state() { return static_cast<TaskState<void>&>(*baseState); }
    Task<void> get_return_object();
    void return_void() { state().result.emplace(); }
};

template <class F> using WorkResult = std::conditional_t<std::is_invocable_v<F&, const CancellationToken&>,
                                                         std::invoke_result<F&, const CancellationToken&>,
                                                         std::invoke_result<F&>>;

template <class F> decltype(auto) callWork(F& fn, const CancellationToken& token) {
    if constexpr (std::is_invocable_v<F&, const CancellationToken&>) return fn(token);
    else return fn();
}

// Runs fn elsewhere (through `dispatch`), then resumes the task on its loop with fn's result.
template <class F> class WorkAwaiter {
public:
    using R = typename WorkResult<F>::type;
    WorkAwaiter(std::function<void(std::function<void()>)> dispatch, F fn)
        : m_dispatch(std::move(dispatch)), m_fn(std::move(fn)) {}

    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        TaskPromiseBase& promise = promiseOf(h);
        CancellationToken token = promise.baseState->token();
        // The work holds the only reference while it runs and hands it back to the loop when done, so the
        // frame is never released on the worker thread.
        m_dispatch([this, token, frame = promise.self()]() mutable {
            if constexpr (std::is_void_v<R>) callWork(m_fn, token);
            else m_result.emplace(callWork(m_fn, token));
            postResume(std::move(frame));
        });
    }
    R await_resume() {
        if constexpr (!std::is_void_v<R>) return std::move(*m_result);
    }

private:
    std::function<void(std::function<void()>)> m_dispatch;
    F m_fn;
    std::optional<TaskValue<R>> m_result;
};

template <class T> class TaskAwaiter {
public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> state) : m_state(std::move(state)) {}
    bool await_ready() const noexcept { return !m_state || m_state->isFinished(); }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        TaskPromiseBase& promise = promiseOf(h);
        // Cancelling the awaiting task cancels the one it waits for; it resumes when that one ends.
        promise.baseState->setWake([awaited = std::weak_ptr<TaskState<T>>(m_state)] {
            if (auto s = awaited.lock()) s->cancel();
        });
        m_state->whenFinished([frame = promise.self()]() mutable { postResume(std::move(frame)); });
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) {
            assert(m_state && m_state->result);
            return *m_state->result;
        }
    }

private:
    std::shared_ptr<TaskState<T>> m_state;
};

}

template <class T> class Task {
public:
    using promise_type = tarnwick::detail::TaskPromise<T>;
    using Completion = typename tarnwick::detail::CompletionOf<T>::type;

    // An empty handle: finished, never cancelled, nothing to await.
    Task() = default;

    void cancel() const {
        if (m_state) m_state->cancel();
    }
    bool isCancelled() const { return m_state && m_state->isCancelled(); }
    bool isFinished() const { return !m_state || m_state->isFinished(); }
    bool isEmpty() const { return !m_state; }

    // The returned value once the task has finished.
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>> const std::optional<U>& result() const {
        static const std::optional<U> none;
        return m_state ? m_state->result : none;
    }

    // Runs fn once when the task finishes, or at once if it has.
    void onCompletion(Completion fn) const {
        if (!m_state) return;
        m_state->whenFinished([state = m_state.get(), fn = std::move(fn)] {
            if constexpr (std::is_void_v<T>) fn();
            else fn(*state->result);
        });
    }

    tarnwick::detail::TaskAwaiter<T> operator co_await() const { return tarnwick::detail::TaskAwaiter<T>(m_state); }

private:
    template <class U> friend Task<U> tarnwick::detail::makeTask(tarnwick::detail::TaskPromiseBase&, std::coroutine_handle<>);
    explicit Task(std::shared_ptr<tarnwick::detail::TaskState<T>> s) : m_state(std::move(s)) {}
    std::shared_ptr<tarnwick::detail::TaskState<T>> m_state;
};

namespace detail {

template <class T> Task<T> makeTask(TaskPromiseBase& promise, std::coroutine_handle<> handle) {
    auto state = std::make_shared<TaskState<T>>(RunLoop::main());
    promise.baseState = state;
    promise.startRef = std::make_shared<TaskFrame>(handle, state);
    state->frame = promise.startRef;
    return Task<T>(std::move(state));
}

template <class T> Task<T> TaskPromise<T>::get_return_object() {
    return makeTask<T>(*this, std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() {
    return makeTask<void>(*this, std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

struct SleepAwaiter {
    double seconds;
    TaskStateBase* state { nullptr };
    // With `until`, `seconds` is the deadline on the loop's clock rather than a span from now.
    bool until { false };
    double tolerance { 0 };
    bool await_ready() const noexcept { return false; }
    template <class P> bool await_suspend(std::coroutine_handle<P> h) {
        TaskPromiseBase& promise = promiseOf(h);
        state = promise.baseState.get();
        return suspend(promise);
    }
    bool await_resume() const noexcept { return !state->isCancelled(); }
    bool suspend(TaskPromiseBase& promise);
};

struct YieldAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) { postResume(promiseOf(h).self()); }
    void await_resume() const noexcept {}
};

}

// Suspends for `seconds` on the loop's clock. True when the time passed; false when the task was
// cancelled, which ends the sleep at once (or skips it, if the task was already cancelled).
inline tarnwick::detail::SleepAwaiter sleep(double seconds) { return tarnwick::detail::SleepAwaiter { seconds }; }
// Suspends until `deadline` on the loop's clock, or up to `tolerance` later where the loop wakes then anyway; as sleep.
inline tarnwick::detail::SleepAwaiter sleepUntil(double deadline, double tolerance = 0) {
    return tarnwick::detail::SleepAwaiter { deadline, nullptr, true, tolerance };
}

// Lets the rest of the main thread's work run: the task continues on the next turn.
inline tarnwick::detail::YieldAwaiter yield() { return {}; }

// Whether the task now running on this thread was cancelled (false outside a task).
bool currentTaskIsCancelled();

// Runs fn on `queue`, then continues on the main loop with its result. fn may take the task's
// CancellationToken. The task resumes only when fn returns, even if it is cancelled meanwhile.
template <class F> auto onQueue(SerialQueue& queue, F fn) {
    return tarnwick::detail::WorkAwaiter<F>([&queue](std::function<void()> job) { queue.async(std::move(job)); },
                                  std::move(fn));
}

// Runs fn on a shared background thread, then continues on the main loop with its result; as onQueue.
// The threads are few: work that waits for a long time belongs on a SerialQueue of its own.
template <class F> auto background(F fn) {
    return tarnwick::detail::WorkAwaiter<F>([](std::function<void()> job) { tarnwick::detail::runDetached(std::move(job)); },
                                  std::move(fn));
}

// A task tied to a value, as a view ties its work to an identifier: update(key) starts the body for a new
// key, cancelling the task of the previous one; destroying it cancels the running task.
template <class Key> class KeyedTask {
public:
    using Body = std::function<Task<>(Key)>;

    explicit KeyedTask(Body body) : m_body(std::make_shared<Body>(std::move(body))) {}
    ~KeyedTask() { cancel(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Starts the body when there is no task yet or `key` differs from the last one; else does nothing.
    void update(const Key& key) {
        if (m_key && *m_key == key && !m_task.isEmpty()) return;
        m_task.cancel();
        m_key = key;
        m_task = (*m_body)(key);
        // The body (and what its lambda captured) lives until the task it started has ended.
        m_task.onCompletion([body = m_body] {});
    }
    void cancel() {
        m_task.cancel();
        m_task = {};
        m_key.reset();
    }
    const Task<>& task() const { return m_task; }
    const std::optional<Key>& key() const { return m_key; }

private:
    std::shared_ptr<Body> m_body;
    std::optional<Key> m_key;
    Task<> m_task;
};

}
