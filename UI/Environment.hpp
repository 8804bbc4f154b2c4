#pragma once
#include <atomic>
#include <concepts>
#include <cstddef>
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

template <class T> bool equalValues(const void* a, const void* b) { return *static_cast<const T*>(a) == *static_cast<const T*>(b); }
template <class T> void deleteShared(const void* value) { delete static_cast<const T*>(value); }
// A T made from `args`, owned behind an untyped pointer: the shared pointer's bookkeeping is one type for every T,
// so it is compiled once; only the deleter is per type.
template <class T, class... A> std::shared_ptr<const void> shareUntyped(A&&... args) {
    return std::shared_ptr<const void>(static_cast<const void*>(new T(std::forward<A>(args)...)), &deleteShared<T>);
}
}

// Values handed down the view tree by typed keys. A key is a type with `using Value = ...;` and
// `static Value defaultValue();`. Copies are cheap: each write adds a link to a shared chain.
class Environment {
public:
    template <class Key> typename Key::Value get() const {
        if (const Link* l = find(detail::keyId<Key>())) return static_cast<const TypedLink<typename Key::Value>*>(l)->value;
        return Key::defaultValue();
    }
    template <class Key> Environment with(typename Key::Value value) const {
        Environment e;
        // A write over the last write of the same key takes its place: a run of them (animation modifiers one inside
        // another) keeps one link, and lookups walk no longer for it.
        const void* key = detail::keyId<Key>();
        const Link* head = m_head.get();
        e.m_head = LinkRef(new TypedLink<typename Key::Value>(key, head && head->key == key ? head->next : m_head, std::move(value)));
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
    struct Link;
    // Links count their own owners, so sharing them is compiled once rather than once per value type (as a
    // shared pointer's bookkeeping would be), and a write is still one allocation.
    class LinkRef {
    public:
        LinkRef() = default;
        explicit LinkRef(const Link* link) : m_link(link) { retain(); }
        LinkRef(const LinkRef& other) : m_link(other.m_link) { retain(); }
        LinkRef(LinkRef&& other) noexcept : m_link(std::exchange(other.m_link, nullptr)) {}
        LinkRef& operator=(LinkRef other) noexcept {
            std::swap(m_link, other.m_link);
            return *this;
        }
        ~LinkRef() { release(); }
        const Link* get() const { return m_link; }

    private:
        void retain() const;
        void release() const;
        const Link* m_link { nullptr };
    };
    struct Link {
        const void* key;
        LinkRef next;
        bool (*equal)(const Link&, const Link&) { nullptr };
        mutable std::atomic<std::size_t> owners { 0 };
        Link(const void* k, LinkRef n) : key(k), next(std::move(n)) {}
        Link(const Link&) = delete;
        virtual ~Link() = default;
    };
    template <class T> struct TypedLink final : Link {
        T value;
        TypedLink(const void* k, LinkRef n, T v) : Link(k, std::move(n)), value(std::move(v)) {
            if constexpr (detail::Comparable<T>::value)
                equal = [](const Link& a, const Link& b) {
                    return static_cast<const TypedLink&>(a).value == static_cast<const TypedLink&>(b).value;
                };
        }
    };
    // Untyped, so that it is compiled once rather than once per key.
    const Link* find(const void* key) const {
        for (const Link* l = m_head.get(); l; l = l->next.get())
            if (l->key == key) return l;
        return nullptr;
    }

    LinkRef m_head;
};

inline void Environment::LinkRef::retain() const {
    if (m_link) m_link->owners.fetch_add(1, std::memory_order_relaxed);
}
inline void Environment::LinkRef::release() const {
    if (m_link && m_link->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_link;
}

}
