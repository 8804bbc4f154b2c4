#include "Foundation/SerialQueue.hpp"

#include <pthread.h>

#include <chrono>

namespace tarnwick {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)), m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state] { loop(state); });
    m_threadID = m_thread.get_id();
    // Thread names are limited to 15 bytes; keep the end, which names the purpose.
    std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    const bool onItsOwnThread = isCurrent();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        if (onItsOwnThread) dropped.swap(m_state->items);
    }
    m_state->wake.notify_all();
    if (!m_thread.joinable()) return;
    if (onItsOwnThread) m_thread.detach();
    else m_thread.join();
}

void SerialQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->items.push_back(std::move(fn));
    }
    m_state->wake.notify_one();
}

bool SerialQueue::drain(double timeoutSeconds) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    return s.idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&s] { return s.items.empty() && !s.busy; });
}

void SerialQueue::loop(const std::shared_ptr<State>& state) {
    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stopping || !s.items.empty(); });
        if (s.items.empty()) {
            if (s.stopping) return;
            continue;
        }
        auto fn = std::move(s.items.front());
        s.items.pop_front();
        s.busy = true;
        lock.unlock();
        fn();
        // What it captured goes now, outside the lock: it may be the queue's last owner.
        fn = nullptr;
        lock.lock();
        s.busy = false;
        if (s.items.empty()) s.idle.notify_all();
    }
}

}
