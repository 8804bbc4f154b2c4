#pragma once
#include <memory>
#include <utility>

namespace tarnwick::ui {

namespace detail {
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

private:
    struct Link {
        const void* key;
        std::shared_ptr<const Link> next;
        Link(const void* k, std::shared_ptr<const Link> n) : key(k), next(std::move(n)) {}
        virtual ~Link() = default;
    };
    template <class T> struct TypedLink final : Link {
        T value;
        TypedLink(const void* k, std::shared_ptr<const Link> n, T v) : Link(k, std::move(n)), value(std::move(v)) {}
    };
    std::shared_ptr<const Link> m_head;
};

}
