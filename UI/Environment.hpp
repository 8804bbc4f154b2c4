#pragma once
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnwick::ui {

namespace detail {
// Whether values of T can be compared: containers claim == whatever they hold, so look inside them.
template <class T> struct Comparable : std::bool_constant<std::equality_comparable<T>> {};
template <class T, class A> struct Comparable<std::vector<T, A>> : Comparable<T> {};
template <class T> struct Comparable<std::optional<T>> : Comparable<T> {};

template <class Key> const void* keyId() {
    static const char id = 0;
    return &id;
}
}

// Values handed down the view tree by typed keys. A key is a type with `using Value = ...;` and
// `static Value defaultValue();`. Copies are cheap: each write adds a link to a shared chain.
class Environment {
public:
    template <class Key> typename Key::Value get() const {
        for (const Link* l = m_head.get(); l; l = l->next.get())
            if (l->key == detail::keyId<Key>()) return static_cast<const TypedLink<typename Key::Value>*>(l)->value;
        return Key::defaultValue();
    }
    template <class Key> Environment with(typename Key::Value value) const {
        Environment e;
        e.m_head = std::make_shared<TypedLink<typename Key::Value>>(detail::keyId<Key>(), m_head, std::move(value));
        return e;
    }
    template <class Key> void set(typename Key::Value value) { *this = with<Key>(std::move(value)); }
    // True when both hold the same keys with equal values, written in the same order. Values of a type
    // without == are equal only when they are the same write.
    bool sameValues(const Environment& other) const {
        const Link* a = m_head.get();
        const Link* b = other.m_head.get();
        for (; a != b; a = a->next.get(), b = b->next.get())
            if (!a || !b || a->key != b->key || !a->equal || !a->equal(*a, *b)) return false;
        return true;
    }

private:
    struct Link {
        const void* key;
        std::shared_ptr<const Link> next;
        bool (*equal)(const Link&, const Link&) { nullptr };
        Link(const void* k, std::shared_ptr<const Link> n) : key(k), next(std::move(n)) {}
        virtual ~Link() = default;
    };
    template <class T> struct TypedLink final : Link {
        T value;
        TypedLink(const void* k, std::shared_ptr<const Link> n, T v) : Link(k, std::move(n)), value(std::move(v)) {
            if constexpr (detail::Comparable<T>::value)
                equal = [](const Link& a, const Link& b) {
                    return static_cast<const TypedLink&>(a).value == static_cast<const TypedLink&>(b).value;
                };
        }
    };
    std::shared_ptr<const Link> m_head;
};

}
