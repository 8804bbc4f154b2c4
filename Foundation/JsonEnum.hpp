#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Json.hpp"

namespace tarnwick {

// The one table of an enumeration with text raw values. Specialise it beside the enumeration:
//     template <> struct RawCases<Fruit> {
//         static constexpr std::string_view typeName = "Fruit";
//         static constexpr std::array values { std::pair { Fruit::fig, std::string_view("fig") }, ... };
//     };
// The table's order is the order of `allCases`. In JSON such an enumeration is its raw value; a text that
// names no case is data corrupted.
template <class E> struct RawCases;

template <class E> concept RawEnum = std::is_enum_v<E> && requires { RawCases<E>::values; RawCases<E>::typeName; };

template <RawEnum E> constexpr std::string_view toRaw(E e) {
    for (const auto& [value, raw] : RawCases<E>::values)
        if (value == e) return raw;
    return {};
}

// Exact, case-sensitive match.
template <RawEnum E> constexpr std::optional<E> fromRaw(std::string_view raw) {
    for (const auto& [value, text] : RawCases<E>::values)
        if (text == raw) return value;
    return std::nullopt;
}

template <RawEnum E> std::vector<E> allCases() {
    std::vector<E> out;
    for (const auto& entry : RawCases<E>::values) out.push_back(entry.first);
    return out;
}

template <RawEnum E> void toJson(JsonWriter& w, E e) { w.string(toRaw(e)); }

template <RawEnum E> void fromJson(const JsonReader& r, E& e) {
    e = r.rawValue<E>([](std::string_view s) { return fromRaw<E>(s); }, RawCases<E>::typeName);
}

}
