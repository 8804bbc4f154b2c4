#pragma once
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Publisher.hpp"
#include "Foundation/Task.hpp"
#include "UI/State.hpp"

namespace tarnwick {

// Waits until `values` publishes a value other than `shown`, and goes on on a later turn, once a property
// has stored it; none when the task was cancelled meanwhile. The publisher holds its source weakly, so a
// source that goes first leaves nothing to call.
template <class T> class PublishedChange {
public:
    PublishedChange(Publisher<T> values, std::optional<T> shown) : m_values(std::move(values)), m_shown(std::move(shown)) {}

    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        tarnwick::detail::TaskPromiseBase& promise = tarnwick::detail::promiseOf(h);
        auto waiting = std::make_shared<Waiting>(Waiting { promise.self() });
        promise.baseState->setWake([waiting] {
            if (waiting->frame) tarnwick::detail::postResume(std::move(waiting->frame));
        });
        // The first value comes at once, with the subscription: it too goes on only on a later turn.
        m_subscription = m_values.sink([this, waiting](const T& value) {
            if (m_shown && *m_shown == value) return;
            m_value = value;
            if (waiting->frame) tarnwick::detail::postResume(std::move(waiting->frame));
        });
    }
    std::optional<T> await_resume() {
        m_subscription = {};
        return std::move(m_value);
    }

private:
    struct Waiting {
        tarnwick::detail::TaskFrameRef frame;
    };
    Publisher<T> m_values;
    std::optional<T> m_shown;
    std::optional<T> m_value;
    Cancellable m_subscription;
};

// Keeps each new value of `values` in a view's own state, set in a task: the update it asks for evaluates that
// view and keeps every view without equality around it as it was. `seen` is what the view showed before its
// state held anything.
template <class T> Task<> followPublished(Publisher<T> values, ui::State<std::optional<T>> followed, std::optional<T> seen = std::nullopt) {
    while (!currentTaskIsCancelled()) {
        PublishedChange<T> change(values, followed.get() ? followed.get() : seen);
        std::optional<T> value = co_await change;
        if (!value || currentTaskIsCancelled()) break;
        followed = std::move(*value);
    }
}

}
