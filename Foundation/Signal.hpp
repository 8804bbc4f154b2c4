#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Cancellable.hpp"

namespace tarnwick {

// Calls every connected slot in connection order. A slot may disconnect itself or others, or connect new
// ones, while the signal is emitting: those connected during an emission are first called by the next one.
template <class... Args> class Signal {
public:
    Signal() : m_state(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Cancellable connect(std::function<void(const Args&...)> fn) const {
        auto slot = std::make_shared<Slot>(Slot { std::move(fn), true });
        m_state->slots.push_back(slot);
        return removingEntry(m_state, slot, [](State& state, const auto& s) { std::erase(state.slots, s); });
    }

    void emit(const Args&... args) const {
        auto state = m_state;  // a slot may destroy the owner of this signal
        auto snapshot = state->slots;
        for (const auto& slot : snapshot)
            if (slot->alive) slot->fn(args...);
    }
    void operator()(const Args&... args) const { emit(args...); }

    std::size_t slotCount() const { return m_state->slots.size(); }

private:
    struct Slot {
        std::function<void(const Args&...)> fn;
        bool alive;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<State> m_state;
};

}
