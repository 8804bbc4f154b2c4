#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"

namespace tarnwick {

// A named in-process announcement: who sent it (compared by identity) and what it carries.
struct Notification {
    using Name = std::string;
    using UserInfo = std::map<std::string, std::any>;

    Name name;
    const void* object { nullptr };
    UserInfo userInfo;

    // The user-info value under `key` when it holds a T.
    template <class T> const T* info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

// In-process notifications by name. Observers run on the posting thread during post(), in the order they
// were added; main-thread observers are therefore posted to from the main thread. Observers may be added
// and removed from any thread, also while a post runs: one removed during a post is not called after that.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Observes `name` (nullopt: every name) from `object` (nullptr: any sender) until the token goes.
    [[nodiscard]] Cancellable addObserver(std::optional<Notification::Name> name, const void* object, Handler handler);
    void post(const Notification& notification) const;
    void post(Notification::Name name, const void* object = nullptr, Notification::UserInfo userInfo = {}) const;

    std::size_t observerCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
