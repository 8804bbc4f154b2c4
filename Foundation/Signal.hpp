#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/ThreadCheck.hpp"

namespace tarnwick {

namespace detail {

// A receiver of one value of a type the caller knows, passed by address: what the reactive plumbing hands
// around, so that its operators are compiled once rather than for every value type.
using AnyReceiver = std::function<void(const void* value)>;

// One connected slot; `args` points at the emitted value (one argument), a tuple of pointers to the
// arguments (several), or nothing (none).
struct SignalSlot {
    virtual ~SignalSlot() = default;
    virtual void call(const void* args) const = 0;
    bool alive { true };
};

// The slots of a signal, whatever it carries.
struct SignalCore {
    std::vector<std::shared_ptr<SignalSlot>> slots;
    tarnwick::detail::ThreadBinding thread;

    static Cancellable connect(const std::shared_ptr<SignalCore>& core, std::unique_ptr<SignalSlot> slot);
    // A receiver of the signal's single argument.
    static Cancellable connect(const std::shared_ptr<SignalCore>& core, AnyReceiver receiver);
    static void emit(const std::shared_ptr<SignalCore>& core, const void* args);
};

}

// Calls every connected slot in connection order. A slot may disconnect itself or others, or connect new
// ones, while the signal is emitting: those connected during an emission are first called by the next one.
// A signal belongs to the first thread that connects to it or emits it (checked in debug builds).
template <class... Args> class Signal {
    using Core = tarnwick::detail::SignalCore;
    using Function = std::function<void(const Args&...)>;

    struct Slot final : tarnwick::detail::SignalSlot {
        explicit Slot(Function f) : fn(std::move(f)) {}
        void call(const void* args) const override {
            if constexpr (sizeof...(Args) == 0) fn();
            else if constexpr (sizeof...(Args) == 1) fn(*static_cast<const Args*>(args)...);
            else std::apply([this](const Args*... a) { fn(*a...); }, *static_cast<const std::tuple<const Args*...>*>(args));
        }
        Function fn;
    };

public:
    Signal() : m_state(std::make_shared<Core>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Cancellable connect(Function fn) const { return connectTo(m_state, std::move(fn)); }

    // Connects while the signal lives and does nothing after: what a publisher keeps of its signal.
    class Weak {
    public:
        [[nodiscard]] Cancellable connect(Function fn) const {
            auto state = m_state.lock();
            return state ? connectTo(state, std::move(fn)) : Cancellable();
        }
        bool expired() const { return m_state.expired(); }

    private:
        friend class Signal;
        explicit Weak(std::weak_ptr<Core> s) : m_state(std::move(s)) {}
        std::weak_ptr<Core> m_state;
    };
    Weak weak() const { return Weak(m_state); }

    void emit(const Args&... args) const {
        if constexpr (sizeof...(Args) == 0) Core::emit(m_state, nullptr);
        else if constexpr (sizeof...(Args) == 1) Core::emit(m_state, &args...);
        else {
            const std::tuple<const Args*...> packed(&args...);
            Core::emit(m_state, &packed);
        }
    }
    void operator()(const Args&... args) const { emit(args...); }

    std::size_t slotCount() const { return m_state->slots.size(); }
    // Stops the program in a debug build when this is not the signal's thread.
    void checkThread(const char* what) const { m_state->thread.check(what); }

    // What a publisher of this signal keeps: the slots, held weakly.
    std::weak_ptr<Core> weakCore() const { return m_state; }

private:
    static Cancellable connectTo(const std::shared_ptr<Core>& state, Function fn) {
        return Core::connect(state, std::make_unique<Slot>(std::move(fn)));
    }
    std::shared_ptr<Core> m_state;
};

}
