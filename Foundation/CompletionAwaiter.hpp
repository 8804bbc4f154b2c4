#pragma once
#include <coroutine>
#include <functional>
#include <optional>

#include "Foundation/Task.hpp"

namespace tarnwick {

// Awaits an operation that answers once through a completion, on whatever thread it likes; the task goes on
// on the main loop with the answer.
//     CompletionAwaiter<int> answering([](std::function<void(int)> done) { ask(std::move(done)); });
//     const int answer = co_await answering;
template <class T> class CompletionAwaiter {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit CompletionAwaiter(Start start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <class P> void await_suspend(std::coroutine_handle<P> h) {
        auto frame = tarnwick::detail::promiseOf(h).self();
        m_start([this, frame](T value) mutable {
            m_value.emplace(std::move(value));
            tarnwick::detail::postResume(std::move(frame));
        });
    }
    T await_resume() { return std::move(*m_value); }

private:
    Start m_start;
    std::optional<T> m_value;
};

}
