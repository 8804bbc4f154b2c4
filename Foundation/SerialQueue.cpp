#include "Foundation/SerialQueue.hpp"

#include <pthread.h>

#include <chrono>

namespace tarnwick {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)) {
    m_thread = std::thread([this] { loop(); });
    // Thread names are limited to 15 bytes; keep the end, which names the purpose.
    std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

bool SerialQueue::drain(double timeoutSeconds) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                           [this] { return m_items.empty() && !m_busy; });
}

void SerialQueue::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
        if (m_items.empty()) {
            if (m_stopping) return;
            continue;
        }
        auto fn = std::move(m_items.front());
        m_items.pop_front();
        m_busy = true;
        lock.unlock();
        fn();
        lock.lock();
        m_busy = false;
        if (m_items.empty()) m_idle.notify_all();
    }
}

}
