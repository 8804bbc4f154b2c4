/*
 * Delivers notifications synchronously to handlers kept in one mutex-guarded list. addObserver()
 * appends an entry and returns a token whose action removes it. post() copies the list under the
 * lock and calls the matching handlers after releasing it, so a handler may itself post, add or
 * remove observers.
 */
#include "Foundation/NotificationCenter.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace tarnwick {

namespace {
struct Observer {
    std::optional<Notification::Name> name;
    const void* object;
    NotificationCenter::Handler handler;
    // Atomic because post() reads it without holding the mutex.
    std::atomic<bool> alive { true };
};
}

struct NotificationCenter::State {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
};

NotificationCenter::NotificationCenter() : m_state(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Cancellable NotificationCenter::addObserver(std::optional<Notification::Name> name, const void* object, Handler handler) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->object = object;
    observer->handler = std::move(handler);
    {
        std::lock_guard lock(m_state->mutex);
        m_state->observers.push_back(observer);
    }
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<Observer> weakObserver = observer;
    // The token's action holds weak references, so it does nothing once the center is gone and
    // does not keep the handler's captures alive.
    return Cancellable([weakState, weakObserver] {
        auto state = weakState.lock();
        auto o = weakObserver.lock();
        if (!state || !o) return;
        // Cleared apart from the list removal, because a post already walking its own copy still
        // holds this entry and checks the flag before calling.
        o->alive = false;
        std::lock_guard lock(state->mutex);
        std::erase(state->observers, o);
    });
}

void NotificationCenter::post(const Notification& notification) const {
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        std::lock_guard lock(m_state->mutex);
        snapshot = m_state->observers;
    }
    for (const auto& o : snapshot) {
        if (o->name && *o->name != notification.name) continue;
        if (o->object && o->object != notification.object) continue;
        if (o->alive) o->handler(notification);
    }
}

void NotificationCenter::post(Notification::Name name, const void* object, Notification::UserInfo userInfo) const {
    post(Notification { std::move(name), object, std::move(userInfo) });
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->observers.size();
}

}
