#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"

namespace tarnwick {

// A keyed archive's reference to another object of the archive.
struct PlistUid {
    std::uint64_t value { 0 };
    bool operator==(const PlistUid&) const = default;
};

// An integer of a property list: any 64-bit signed value, or an unsigned one above INT64_MAX.
struct PlistInteger {
    std::int64_t bits { 0 };
    bool isUnsignedLarge { false };  // `bits` holds a uint64 above INT64_MAX

    static PlistInteger fromUnsigned(std::uint64_t v) {
        return PlistInteger { static_cast<std::int64_t>(v), v > std::uint64_t(INT64_MAX) };
    }
    std::optional<std::int64_t> int64() const { return isUnsignedLarge ? std::nullopt : std::optional(bits); }
    std::optional<std::uint64_t> uint64() const {
        if (!isUnsignedLarge && bits < 0) return std::nullopt;
        return static_cast<std::uint64_t>(bits);
    }
    double toDouble() const {
        return isUnsignedLarge ? double(static_cast<std::uint64_t>(bits)) : double(bits);
    }
    bool operator==(const PlistInteger&) const = default;
};

// One value of a property list. Dictionaries are keyed by text and kept sorted by key.
class PlistValue {
public:
    using Array = std::vector<PlistValue>;
    using Dictionary = std::map<std::string, PlistValue>;
    enum class Kind { boolean, integer, real, string, data, date, array, dictionary, uid };

    // An empty dictionary, the usual root of a list.
    PlistValue() : m_v(Dictionary {}) {}
    PlistValue(bool b) : m_v(b) {}
    PlistValue(int i) : m_v(PlistInteger { i }) {}
    PlistValue(long i) : m_v(PlistInteger { i }) {}
    PlistValue(long long i) : m_v(PlistInteger { i }) {}
    PlistValue(unsigned i) : m_v(PlistInteger { i }) {}
    PlistValue(unsigned long i) : m_v(PlistInteger::fromUnsigned(i)) {}
    PlistValue(unsigned long long i) : m_v(PlistInteger::fromUnsigned(i)) {}
    PlistValue(PlistInteger i) : m_v(i) {}
    PlistValue(double d) : m_v(d) {}
    PlistValue(std::string s) : m_v(std::move(s)) {}
    PlistValue(const char* s) : m_v(std::string(s)) {}
    PlistValue(std::string_view s) : m_v(std::string(s)) {}
    PlistValue(Bytes d) : m_v(std::move(d)) {}
    PlistValue(Date d) : m_v(d) {}
    PlistValue(Array a) : m_v(std::move(a)) {}
    PlistValue(Dictionary d) : m_v(std::move(d)) {}
    PlistValue(PlistUid u) : m_v(u) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool is(Kind k) const { return kind() == k; }
    bool isNumber() const { return is(Kind::integer) || is(Kind::real); }

    // Typed access: nullptr when the value is of another kind.
    const bool* boolean() const { return std::get_if<bool>(&m_v); }
    const PlistInteger* integer() const { return std::get_if<PlistInteger>(&m_v); }
    const double* real() const { return std::get_if<double>(&m_v); }
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const Bytes* data() const { return std::get_if<Bytes>(&m_v); }
    const Date* date() const { return std::get_if<Date>(&m_v); }
    const Array* array() const { return std::get_if<Array>(&m_v); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_v); }
    const PlistUid* uid() const { return std::get_if<PlistUid>(&m_v); }
    Array* array() { return std::get_if<Array>(&m_v); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&m_v); }

    // A number as a double (integers converted); nullopt for other kinds.
    std::optional<double> numberValue() const;
    // "A stored Boolean": a Boolean, or a number that is exactly 0 or 1, as the platform bridges numbers.
    std::optional<bool> bridgedBoolean() const;
    // An integer or real that was not stored as a Boolean.
    bool isNumberNotBoolean() const { return isNumber(); }

    // A dictionary's member, nullptr when absent or when this is no dictionary.
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue& o) const { return m_v == o.m_v; }

private:
    // Alternatives in the order of Kind.
    std::variant<bool, PlistInteger, double, std::string, Bytes, Date, Array, Dictionary, PlistUid> m_v;
};

}
