#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Hashes a record through its `jsonFields` list, which names every field its defaulted equality compares,
// so a field added to one cannot be forgotten in the other.
namespace tarnwick::record_hash {

struct Mixer {
    std::size_t h { 0x9E3779B97F4A7C15ull };
    void mix(std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); }

    template <class T> void value(const T& v) {
        if constexpr (requires { v.has_value(); *v; }) {
            mix(v.has_value());
            if (v) value(*v);
        } else if constexpr (requires { v.begin(); v.end(); v.size(); typename T::value_type; } &&
                             !requires { std::hash<T>()(v); }) {
            mix(v.size());
            for (const auto& e : v) value(e);
        } else if constexpr (requires { std::hash<T>()(v); }) {
            mix(std::hash<T>()(v));
        } else {
            T::jsonFields(v, *this);
        }
    }
    template <class T> void operator()(std::string_view, const T& v) { value(v); }
};

template <class T> std::size_t of(const T& record) {
    Mixer m;
    T::jsonFields(record, m);
    return m.h;
}

}
