#pragma once
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Foundation/Publisher.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick {

template <class T> class Published;

// A model that views observe; each of its Published members fires objectWillChange before it changes.
class ObservableObject {
public:
    virtual ~ObservableObject() = default;
    Signal<> objectWillChange;

    // How many times its Published members have fired objectWillChange, and how many of those assignments
    // stored a value that differs (each assignment of a type without `==` counts as one); both move once the
    // value is stored. An observer that heard exactly as many firings as the first count moved by, while the
    // second stood still, heard nothing change. A direct emit, or one relayed from another object, counts in
    // neither, so it always reads as a change.
    std::uint64_t propertyAnnouncements() const { return m_propertyAnnouncements; }
    std::uint64_t valueChanges() const { return m_valueChanges; }

private:
    template <class T> friend class Published;
    std::uint64_t m_propertyAnnouncements { 0 };
    std::uint64_t m_valueChanges { 0 };
};

namespace detail {
// Whether `==` can tell two values apart. The containers' own `==` compiles for any element, so they are
// looked through.
template <class T> struct ComparesValues : std::bool_constant<std::equality_comparable<T>> {};
template <class T, class A> struct ComparesValues<std::vector<T, A>> : ComparesValues<T> {};
template <class T> struct ComparesValues<std::optional<T>> : ComparesValues<T> {};

template <class T> bool valuesDiffer(const T& a, const T& b) {
    if constexpr (ComparesValues<T>::value) return !(a == b);
    else return true;
}
}

// An observable property. Every assignment announces, equal values too: first the owner's objectWillChange,
// then the subscribers with the new value while get() still reads the old one; then it stores, then the
// change hook runs with the old value. An assignment made inside its own hook stores and announces but
// does not run the hook again. The owner counts the announcement, and whether the value differs, once it
// is stored. A property, like its owner, belongs to one thread (checked in debug builds).
template <class T> class Published {
public:
    Published() : m_core(std::make_shared<Core>()) {}
    Published(T initial) : m_core(std::make_shared<Core>(std::move(initial))) {}
    Published(ObservableObject* owner, T initial = T {})
        : m_core(std::make_shared<Core>(std::move(initial))), m_owner(owner) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_core->value; }
    operator const T&() const { return m_core->value; }
    const T* operator->() const { return &m_core->value; }

    void set(T value) {
        m_core->willSet.checkThread("a Published property set");
        if (m_owner) m_owner->objectWillChange.emit();
        m_core->willSet.emit(value);
        T old = std::exchange(m_core->value, std::move(value));
        if (m_owner) {
            ++m_owner->m_propertyAnnouncements;
            if (detail::valuesDiffer(old, m_core->value)) ++m_owner->m_valueChanges;
        }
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
        T copy = m_core->value;
        f(copy);
        set(std::move(copy));
    }

    // The change hook ("didSet"), run after the store with the old value.
    void onDidSet(std::function<void(const T& old)> hook) { m_didSet = std::move(hook); }
    void attach(ObservableObject* owner) { m_owner = owner; }

    // A new subscriber gets the current value at once, then every assignment; nothing once the property
    // has gone.
    Publisher<T> publisher() const {
        return tarnwick::detail::PublisherAccess::make<T>(tarnwick::detail::currentValueSource(
            std::shared_ptr<const void>(m_core, &m_core->value), m_core->willSet.weakCore()));
    }
    template <class F> [[nodiscard]] Cancellable sink(F&& receiver) const {
        return publisher().sink(std::forward<F>(receiver));
    }

private:
    // Shared so a publisher can hold it weakly and outlive the property safely.
    struct Core {
        Core() = default;
        explicit Core(T v) : value(std::move(v)) {}
        T value {};
        Signal<T> willSet;
    };
    std::shared_ptr<Core> m_core;
    ObservableObject* m_owner { nullptr };
    std::function<void(const T&)> m_didSet;
    bool m_inHook { false };
};

// Assigns only a value that differs, so subscribers hear real changes alone. Unordered floats differ, so a
// NaN always announces.
template <class T> void assignIfChanged(Published<T>& property, std::type_identity_t<T> value) {
    if (!(property.get() == value)) property = std::move(value);
}

}
