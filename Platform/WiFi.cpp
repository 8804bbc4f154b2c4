/*
 * Passes one stop request to the registered wake functions, through state that copies of a
 * `WiFiCallStop` share under its mutex.
 */
#include "Platform/WiFi.hpp"

#include <algorithm>

namespace tarnwick::platform {

void WiFiCallStop::stop() const {
    std::vector<std::shared_ptr<std::function<void()>>> wakes;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped) return;
        m_state->stopped = true;
        // Copied so that the wakes run unlocked; one that calls `isStopped` would otherwise
        // deadlock.
        wakes = m_state->wakes;
    }
    for (const auto& wake : wakes) (*wake)();
}

bool WiFiCallStop::isStopped() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

Cancellable WiFiCallStop::onStop(std::function<void()> wake) const {
    auto entry = std::make_shared<std::function<void()>>(std::move(wake));
    {
        std::lock_guard lock(m_state->mutex);
        // Checked and registered under one lock, so a stop cannot slip in between and miss this
        // wake.
        if (!m_state->stopped) {
            m_state->wakes.push_back(entry);
            return Cancellable([state = m_state, entry] {
                std::lock_guard lock(state->mutex);
                std::erase(state->wakes, entry);
            });
        }
    }
    (*entry)();
    return {};
}

}
