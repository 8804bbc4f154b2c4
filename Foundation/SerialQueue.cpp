#include "Foundation/SerialQueue.hpp"

#include <pthread.h>

#include <chrono>

namespace tarnwick {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)), m_state(std::make_shared<State>()) {
    // Thread names are limited to 15 bytes; keep the end, which names the purpose.
    m_state->threadName = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
}

SerialQueue::~SerialQueue() {
    const bool onItsOwnThread = isCurrent();
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    if (onItsOwnThread) dropped.swap(m_state->items);
    else m_state->ended.wait(lock, [&s = *m_state] { return !s.running; });
    lock.unlock();
}

void SerialQueue::async(std::function<void()> fn) {
    std::lock_guard lock(m_state->mutex);
    m_state->items.push_back(std::move(fn));
    if (m_state->running) return;
    // The thread takes the lock first thing, so it sees this item and the flag together.
    std::thread worker([state = m_state] { loop(state); });
    pthread_setname_np(worker.native_handle(), m_state->threadName.c_str());
    worker.detach();
    m_state->running = true;
}

bool SerialQueue::drain(double timeoutSeconds) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&s] { return s.items.empty() && !s.busy; });
}

void SerialQueue::loop(const std::shared_ptr<State>& state) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    s.worker = std::this_thread::get_id();
    while (!s.items.empty()) {
        auto fn = std::move(s.items.front());
        s.items.pop_front();
        s.busy = true;
        lock.unlock();
        fn();
        // What it captured goes now, outside the lock: it may be the queue's last owner.
        fn = nullptr;
        lock.lock();
        s.busy = false;
    }
    // Nothing left: the thread ends, and the next item starts another.
    s.worker = std::thread::id {};
    s.running = false;
    s.idle.notify_all();
    s.ended.notify_all();
}

}
