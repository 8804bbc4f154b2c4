#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "Foundation/Date.hpp"

namespace tarnwick {

// Timers in the default mode pause while a menu tracks (the loop runs in eventTracking); common ones do not.
enum class RunLoopMode { defaultMode, common };

// What a loop is doing right now: ordinary turns, or a nested run while a menu tracks.
enum class RunLoopState { ordinary, eventTracking };

enum FdEvent : unsigned { fdReadable = 1, fdWritable = 2, fdHangup = 4 };

// The main thread's event loop: the Qt loop in the app, PosixRunLoop in the tools, VirtualRunLoop in tests.
// Every method but post() is called on the loop's own thread; post() may be called from any thread.
class RunLoop {
public:
    using Id = std::uint64_t;

    virtual ~RunLoop();

    // Seconds of system uptime (stops while the machine sleeps): the clock that timers run on.
    virtual double uptime() const = 0;
    // Seconds since boot including sleep.
    virtual double continuousTime() const { return uptime(); }
    virtual Date wallDate() const = 0;

    // Runs fn on a later turn, first in first out. Safe from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once when uptime() reaches deadline (never before; at most `tolerance` after, as the loop likes).
    virtual Id scheduleAt(double deadline, double tolerance, RunLoopMode mode, std::function<void()> fn) = 0;
    virtual void cancelScheduled(Id id) = 0;

    // Calls fn with the FdEvent bits whenever fd is ready for one of `events`.
    virtual Id watchFd(int fd, unsigned events, std::function<void(unsigned)> fn) = 0;
    virtual void unwatchFd(Id id) = 0;

    // Runs turns until stop() is called.
    virtual void run() = 0;
    virtual void stop() = 0;
    // A nested run in the tracking state (a menu), until `done` holds or stop() is called.
    virtual void runNested(const std::function<bool()>& done) = 0;
    virtual RunLoopState state() const = 0;

    // The loop that the main queue, timers and tasks use when none is handed to them.
    static RunLoop& main();
    static bool hasMain();
    // Installs `loop` as the main loop; returns the previous one (nullptr if none).
    static RunLoop* installMain(RunLoop* loop);

    // Alive exactly as long as the loop. Handles that may outlive it (work items, timers) hold it weakly
    // and leave the loop alone once it has gone.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // The thread that made the loop, the only one that may schedule on it or run it.
    bool isLoopThread() const { return std::this_thread::get_id() == m_thread; }
    // Posts fn to `loop` when it has not begun to go away, from any thread; false (fn dropped) otherwise.
    // Work that finishes elsewhere after its loop went hands its result back through this.
    static bool postIfAlive(const RunLoop* loop, std::function<void()> fn);
    // Stops the program in a debug build when called off the loop's thread.
    void checkThread(const char* what) const {
#ifndef NDEBUG
        if (!isLoopThread()) offLoopThread(what);
#endif
    }

protected:
    RunLoop();
    // Ends the loop's lifetime: from here on postIfAlive refuses it. Each loop calls it first when destroyed.
    void endLifetime();

private:
    [[noreturn]] static void offLoopThread(const char* what);
    std::shared_ptr<const void> m_lifetime;
    std::thread::id m_thread;
};

// A cancellable piece of scheduled work; cancels on destruction unless detached.
class WorkItem {
public:
    WorkItem() = default;
    WorkItem(RunLoop* loop, RunLoop::Id id) : m_loop(loop), m_loopLifetime(loop->lifetime()), m_id(id) {}
    WorkItem(WorkItem&& o) noexcept
        : m_loop(std::exchange(o.m_loop, nullptr)), m_loopLifetime(std::move(o.m_loopLifetime)), m_id(o.m_id) {}
    WorkItem& operator=(WorkItem&& o) noexcept;
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;
    ~WorkItem() { cancel(); }

    void cancel();
    // Lets the work run even when this handle goes away.
    void detach() { m_loop = nullptr; }
    bool isPending() const { return m_loop != nullptr && !m_loopLifetime.expired(); }

private:
    RunLoop* m_loop { nullptr };
    std::weak_ptr<const void> m_loopLifetime;
    RunLoop::Id m_id { 0 };
};

// The main queue of one loop.
class MainQueue {
public:
    explicit MainQueue(RunLoop& loop) : m_loop(loop) {}

    // The queue of RunLoop::main().
    static MainQueue& shared();

    // Next turn, first in first out. Safe from any thread.
    void async(std::function<void()> fn) { m_loop.post(std::move(fn)); }
    // After `seconds` on the loop's clock; runs in every loop state, like dispatch work.
    [[nodiscard]] WorkItem after(double seconds, std::function<void()> fn);
    RunLoop& loop() const { return m_loop; }

private:
    RunLoop& m_loop;
};

// A one-shot or repeating timer, invalidated when the handle is destroyed.
class Timer {
public:
    Timer() = default;
    Timer(Timer&& o) noexcept;
    Timer& operator=(Timer&& o) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { invalidate(); }

    // On the main loop.
    [[nodiscard]] static Timer scheduled(double interval, bool repeats, double tolerance, std::function<void()> fn,
                                         RunLoopMode mode = RunLoopMode::defaultMode);
    [[nodiscard]] static Timer scheduled(RunLoop& loop, double interval, bool repeats, double tolerance,
                                         std::function<void()> fn, RunLoopMode mode = RunLoopMode::defaultMode);

    void invalidate();
    bool isValid() const;
    double interval() const;

private:
    struct State;
    explicit Timer(std::shared_ptr<State> s) : m_state(std::move(s)) {}
    std::shared_ptr<State> m_state;
};

// The three clocks, read from the main loop (virtual in tests).
struct Clock {
    static double uptime() { return RunLoop::main().uptime(); }
    static double continuousTime() { return RunLoop::main().continuousTime(); }
    static Date date() { return RunLoop::main().wallDate(); }
};

}
