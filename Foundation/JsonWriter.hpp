#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

class JsonWriter;

// A number as the platform's JSON encoder writes it: the shortest text that reads back to the same
// double, whole values without ".0", exponents as "1e-05" / "1e+20". Nothing for NaN or infinities.
std::optional<std::string> jsonNumberText(double value);

// Writes JSON exactly as the platform's default encoder does, so stored bytes can be compared and hashed:
// compact, members in the order they are written, "/" escaped as "\/", other text left as UTF-8,
// absent optionals left out, dates as seconds since 2001-01-01, data as padded standard Base64,
// UUIDs in upper case. A value with no JSON form (a non-finite number) makes the whole document fail.
//
// Types of our own join through `toJson(JsonWriter&, const T&)`, found by argument-dependent lookup.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    // An enumeration case with payload: {"name":{...}}; end it with endCase().
    JsonWriter& beginCase(std::string_view name) { return beginObject().key(name).beginObject(); }
    JsonWriter& endCase() { return endObject().endObject(); }

    JsonWriter& null();
    JsonWriter& boolean(bool v);
    JsonWriter& number(double v);
    JsonWriter& integer(std::int64_t v);
    JsonWriter& unsignedInteger(std::uint64_t v);
    JsonWriter& string(std::string_view v);
    JsonWriter& date(Date v) { return number(v.timeIntervalSinceReferenceDate()); }
    JsonWriter& data(const Bytes& v) { return string(base64::encode(v)); }
    JsonWriter& uuid(const Uuid& v) { return string(v.uuidString()); }

    template <class T> JsonWriter& value(const T& v);

    template <class T> JsonWriter& member(std::string_view name, const T& v) {
        key(name);
        return value(v);
    }
    // An absent optional member is left out, never written as null.
    template <class T> JsonWriter& member(std::string_view name, const std::optional<T>& v) {
        if (v) member(name, *v);
        return *this;
    }

    // Marks the document as unencodable (a payload type that cannot be written).
    void fail(std::string debugDescription);
    bool failed() const { return m_failure.has_value(); }

    // The text, or the platform's encoding error ("The data couldn’t be written because it isn’t in the
    // correct format.") when something could not be written.
    Result<std::string> finish() const;
    const std::string& text() const { return m_out; }

private:
    void beforeValue();

    std::string m_out;
    std::vector<bool> m_first;  // per open container: no element written yet
    bool m_afterKey { false };
    std::optional<std::string> m_failure;
};

namespace json_detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T, class C, class A> struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};
}

template <class T> JsonWriter& JsonWriter::value(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return boolean(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return integer(v);
    } else if constexpr (std::is_integral_v<T>) {
        return unsignedInteger(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return number(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return data(v);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return uuid(v);
    } else if constexpr (std::is_same_v<T, Date>) {
        return date(v);
    } else if constexpr (json_detail::IsOptional<T>::value) {
        return v ? value(*v) : null();
    } else if constexpr (json_detail::IsVector<T>::value) {
        beginArray();
        for (const auto& e : v) value(e);
        return endArray();
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        beginObject();
        for (const auto& [k, e] : v) member(k, e);
        return endObject();
    } else {
        toJson(*this, v);
        return *this;
    }
}

// The whole value as JSON text, or the encoding error.
template <class T> Result<std::string> encodeJson(const T& v) {
    JsonWriter w;
    w.value(v);
    return w.finish();
}

}
