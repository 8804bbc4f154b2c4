#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/ThreadCheck.hpp"

namespace tarnwick {

// Calls every connected slot in connection order. A slot may disconnect itself or others, or connect new
// ones, while the signal is emitting: those connected during an emission are first called by the next one.
// A signal belongs to the first thread that connects to it or emits it (checked in debug builds).
template <class... Args> class Signal {
    // Declared first: the nested Weak names State, and not every compiler looks ahead for it.
    struct Slot {
        std::function<void(const Args&...)> fn;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
        tarnwick::detail::ThreadBinding thread;
    };

public:
    Signal() : m_state(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Cancellable connect(std::function<void(const Args&...)> fn) const {
        return connectTo(m_state, std::move(fn));
    }

    // Connects while the signal lives and does nothing after: what a publisher keeps of its signal.
    class Weak {
    public:
        [[nodiscard]] Cancellable connect(std::function<void(const Args&...)> fn) const {
            auto state = m_state.lock();
            return state ? connectTo(state, std::move(fn)) : Cancellable();
        }
        bool expired() const { return m_state.expired(); }

    private:
        friend class Signal;
        explicit Weak(std::weak_ptr<State> s) : m_state(std::move(s)) {}
        std::weak_ptr<State> m_state;
    };
    Weak weak() const { return Weak(m_state); }

    void emit(const Args&... args) const {
        m_state->thread.check("a Signal emitted");
        auto state = m_state;  // a slot may destroy the owner of this signal
        auto snapshot = state->slots;
        for (const auto& slot : snapshot)
            if (slot->alive) slot->fn(args...);
    }
    void operator()(const Args&... args) const { emit(args...); }

    std::size_t slotCount() const { return m_state->slots.size(); }
    // Stops the program in a debug build when this is not the signal's thread.
    void checkThread(const char* what) const { m_state->thread.check(what); }

private:
    static Cancellable connectTo(const std::shared_ptr<State>& state, std::function<void(const Args&...)> fn) {
        state->thread.check("a Signal connected");
        auto slot = std::make_shared<Slot>(Slot { std::move(fn), true });
        state->slots.push_back(slot);
        return removingEntry(state, slot, [](State& st, const auto& sl) { std::erase(st.slots, sl); });
    }
    std::shared_ptr<State> m_state;
};

}
