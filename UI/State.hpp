#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Foundation/Published.hpp"

namespace tarnwick::ui {

namespace detail {

class RootCore;

struct StateBoxBase {
    std::weak_ptr<RootCore> owner;
    std::uint64_t view { 0 };  // the place of the view that holds it
    virtual ~StateBoxBase() = default;
    void changed() const;
    // Set to the value it held: its view need not be evaluated again.
    void setToSame() const;
};
template <class T> struct StateBox final : StateBoxBase {
    explicit StateBox(T v) : value(std::move(v)) {}
    T value;

    void assign(T v) {
        const bool differs = ::tarnwick::detail::valuesDiffer(value, v);
        value = std::move(v);
        if (differs) changed();
        else setToSame();
    }
};

// Boxes are owned through their base, so the shared pointer's bookkeeping is compiled once, not per type.
inline std::shared_ptr<StateBoxBase> ownStateBox(StateBoxBase* box) {
    return std::shared_ptr<StateBoxBase>(std::unique_ptr<StateBoxBase>(box));
}
template <class T> std::shared_ptr<StateBoxBase> copyStateBox(const void* value) {
    return ownStateBox(new StateBox<T>(*static_cast<const T*>(value)));
}
// A fresh box holding a copy of `value`, for adoptState.
struct StateBoxCopy {
    std::shared_ptr<StateBoxBase> (*copy)(const void*);
    const void* value;
    std::shared_ptr<StateBoxBase> operator()() const { return copy(value); }
};

// While a custom view is copied into its place, its State members adopt the boxes kept for that place.
std::shared_ptr<StateBoxBase> adoptState(const std::shared_ptr<StateBoxBase>& unbound,
                                         const std::function<std::shared_ptr<StateBoxBase>()>& makeFresh);

}

// A read-write view of a value held elsewhere.
template <class T> class Binding {
public:
    Binding(std::function<T()> get, std::function<void(T)> set) : m_get(std::move(get)), m_set(std::move(set)) {}
    static Binding constant(T value) {
        return Binding([value] { return value; }, [](T) {});
    }
    // Reads and writes a model's published property (the model must outlive the binding).
    static Binding to(Published<T>& property) {
        return Binding([&property] { return property.get(); }, [&property](T v) { property.set(std::move(v)); });
    }
    T get() const { return m_get(); }
    void set(T value) const { m_set(std::move(value)); }
    operator T() const { return get(); }

private:
    std::function<T()> m_get;
    std::function<void(T)> m_set;
};

// A view's own value, kept by the view's place in the tree (and its id) for as long as it is shown.
// Declare it as a member of a custom view; copies made outside building share one value, so handlers
// may capture it (or the view) and set it later. Setting it lays the root out again on the next turn; set to
// an equal value (of a type with `==`), it evaluates its view no more than that value would.
template <class T> class State {
public:
    State(T initial = T {})
        : m_box(std::static_pointer_cast<detail::StateBox<T>>(detail::ownStateBox(new detail::StateBox<T>(std::move(initial))))) {}
    State(const State& other)
        : m_box(std::static_pointer_cast<detail::StateBox<T>>(
              detail::adoptState(other.m_box, detail::StateBoxCopy { &detail::copyStateBox<T>, &other.m_box->value }))) {}
    State& operator=(const State&) = delete;

    const T& get() const { return m_box->value; }
    operator const T&() const { return get(); }
    const T* operator->() const { return &m_box->value; }
    void set(T value) const { m_box->assign(std::move(value)); }
    const State& operator=(T value) const {
        set(std::move(value));
        return *this;
    }
    // Without it, assigning a value to a non-const state is ambiguous with the deleted copy.
    State& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    Binding<T> binding() const {
        auto box = m_box;
        return Binding<T>([box] { return box->value; }, [box](T v) { box->assign(std::move(v)); });
    }

private:
    std::shared_ptr<detail::StateBox<T>> m_box;
};

}
