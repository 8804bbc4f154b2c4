/*
 * Carries a value or an error back through the return type, so callers handle failure by testing
 * ok() instead of catching. Reading the wrong side fails an assert; with asserts compiled out,
 * std::get throws std::bad_variant_access, while the void form just hands back its default error.
 */
#pragma once
#include <cassert>
#include <utility>
#include <variant>

#include "Foundation/Error.hpp"

namespace tarnwick {

// A value or the error that kept it from being made. Nothing throws across a layer; this travels instead.
template <class T, class E = Error> class Result {
public:
    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : m_v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(m_v); }
    const T& value() const& { assert(ok()); return std::get<0>(m_v); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(m_v)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { assert(!ok()); return std::get<1>(m_v); }
    // Copies the stored value, even from a temporary, because the method is const.
    T valueOr(T fallback) const { return ok() ? std::get<0>(m_v) : std::move(fallback); }

private:
    std::variant<T, E> m_v;
};

// Success without a value.
template <class E> class Result<void, E> {
public:
    Result() = default;
    Result(E error) : m_error(std::move(error)), m_failed(true) {}
    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const E& error() const { assert(m_failed); return m_error; }

private:
    // Success holds a default-built E too, so E must be default-constructible and m_failed alone
    // tells the outcomes apart.
    E m_error {};
    bool m_failed { false };
};

using Status = Result<void>;

}
