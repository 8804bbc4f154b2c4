#pragma once
#include <functional>
#include <utility>

#include "Foundation/Publisher.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick {

// A model that views observe; each of its Published members fires objectWillChange before it changes.
class ObservableObject {
public:
    virtual ~ObservableObject() = default;
    Signal<> objectWillChange;
};

// An observable property. Every assignment announces, equal values too: first the owner's objectWillChange,
// then the subscribers with the new value while get() still reads the old one; then it stores, then the
// change hook runs with the old value. An assignment made inside its own hook stores and announces but
// does not run the hook again.
template <class T> class Published {
public:
    Published() = default;
    Published(T initial) : m_value(std::move(initial)) {}
    Published(ObservableObject* owner, T initial = T {}) : m_value(std::move(initial)), m_owner(owner) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T* operator->() const { return &m_value; }

    void set(T value) {
        if (m_owner) m_owner->objectWillChange.emit();
        m_willSet.emit(value);
        T old = std::exchange(m_value, std::move(value));
        if (m_didSet && !m_inHook) {
            m_inHook = true;
            m_didSet(old);
            m_inHook = false;
        }
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Changes the value in place and announces it as one assignment.
    template <class F> void modify(F&& f) {
        T copy = m_value;
        f(copy);
        set(std::move(copy));
    }

    // The change hook ("didSet"), run after the store with the old value.
    void onDidSet(std::function<void(const T& old)> hook) { m_didSet = std::move(hook); }
    void attach(ObservableObject* owner) { m_owner = owner; }

    // A new subscriber gets the current value at once, then every assignment.
    Publisher<T> publisher() const {
        const Published* self = this;
        return Publisher<T>([self](typename Publisher<T>::Receiver r) {
            r(self->m_value);
            return self->m_willSet.connect(std::move(r));
        });
    }
    [[nodiscard]] Cancellable sink(typename Publisher<T>::Receiver r) const { return publisher().sink(std::move(r)); }

private:
    T m_value {};
    ObservableObject* m_owner { nullptr };
    Signal<T> m_willSet;
    std::function<void(const T&)> m_didSet;
    bool m_inHook { false };
};

}
