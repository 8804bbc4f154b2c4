#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarnwick {

// Work run one item at a time, in order, on a thread of its own named by its label. The thread starts
// with the first item and ends once nothing is queued, so a quiet queue holds no thread.
// Destroying the queue finishes what was already queued, then waits for the thread. Destroyed by its own
// work (the last owner let go on the queue's thread), it cannot wait for itself: what is still queued is
// dropped and the thread ends after the item that destroyed it.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void async(std::function<void()> fn);
    // Waits until everything queued so far has run; false if `timeoutSeconds` (real time) passed first.
    bool drain(double timeoutSeconds = 10.0);
    bool isCurrent() const { return std::this_thread::get_id() == m_state->worker.load(); }

private:
    // Shared with the thread, which may outlive the queue when the queue is destroyed on it.
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::condition_variable ended;
        std::deque<std::function<void()>> items;
        std::string threadName;
        std::atomic<std::thread::id> worker;  // the running thread's, none while no thread runs
        bool running { false };
        bool busy { false };
        bool stopping { false };
    };
    static void loop(const std::shared_ptr<State>& state);
    std::string m_label;
    std::shared_ptr<State> m_state;
};

// Shared by the one who cancels and the work that checks; copies see the same flag.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

}
