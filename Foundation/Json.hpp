#pragma once
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// Why a JSON document did not decode, in the platform decoder's four kinds.
struct DecodingError {
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    Kind kind { Kind::dataCorrupted };
    std::vector<std::string> codingPath;  // keys, and "Index N" for array elements
    std::string debugDescription;

    // The sentence the platform shows: "The data couldn’t be read because it is missing." for a missing
    // key or value, "The data couldn’t be read because it isn’t in the correct format." otherwise.
    std::string localizedDescription() const;
    Error toError() const;

    bool operator==(const DecodingError&) const = default;
};

class JsonReader;

// A parsed JSON document; readers borrow from it.
class JsonDocument {
public:
    // Any JSON text, fragments included; bad JSON is dataCorrupted "The given data was not valid JSON.".
    static Result<JsonDocument, DecodingError> parse(std::string_view text);
    static Result<JsonDocument, DecodingError> parse(const Bytes& bytes);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    JsonReader root() const;
    const nlohmann::json& json() const { return *m_json; }

private:
    JsonDocument();
    std::unique_ptr<nlohmann::json> m_json;
};

// One JSON value being decoded with the platform decoder's defaults. Each read that does not fit throws a
// `DecodingError`; `decodeJson` (below) catches it, so the failure never leaves the decoding call.
//
// Types of our own join through `fromJson(const JsonReader&, T&)`, found by argument-dependent lookup.
class JsonReader {
public:
    explicit JsonReader(const nlohmann::json& value, std::vector<std::string> codingPath = {});

    const std::vector<std::string>& codingPath() const { return m_path; }
    const nlohmann::json& json() const { return *m_value; }
    bool isNull() const;
    bool isObject() const;
    bool isArray() const;

    // This value as a scalar: the wrong JSON type is a type mismatch, null is value-not-found.
    std::string string() const;
    bool boolean() const;
    double number() const;
    // A whole number; a fraction or a value outside the type is data corrupted.
    std::int64_t integer(std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                         std::int64_t max = std::numeric_limits<std::int64_t>::max()) const;
    std::uint64_t unsignedInteger(std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const;
    Date date() const { return Date::fromTimeIntervalSinceReferenceDate(number()); }
    Bytes data() const;
    Uuid uuid() const;  // either case
    std::vector<JsonReader> elements() const;
    std::vector<std::string> keys() const;

    // Members of this object. A missing key is key-not-found; `ifPresent` reads missing and null as absent.
    bool contains(std::string_view key) const;  // present and not null
    JsonReader operator[](std::string_view key) const;
    std::optional<JsonReader> ifPresent(std::string_view key) const;

    template <class T> T as() const;
    template <class T> T get(std::string_view key) const { return (*this)[key].template as<T>(); }
    template <class T> std::optional<T> getIfPresent(std::string_view key) const {
        auto member = ifPresent(key);
        if (!member) return std::nullopt;
        return member->template as<T>();
    }

    // An enumeration by raw value; a text that names no case is data corrupted.
    template <class E, class FromRaw> E rawValue(FromRaw fromRaw, std::string_view typeName) const {
        const std::string raw = string();
        if (std::optional<E> e = fromRaw(raw)) return *e;
        failInvalidRawValue(typeName, raw);
    }

    // An enumeration whose cases carry payloads: {"case":{...}}. Only member names among `caseNames` count,
    // and exactly one must be present ("Invalid number of keys found, expected one."); its value must be an
    // object. Gives the index of the case in `caseNames` and a reader of its payload object.
    std::pair<std::size_t, JsonReader> singleCase(const std::vector<std::string_view>& caseNames) const;

    [[noreturn]] void fail(DecodingError::Kind kind, std::string debugDescription) const;

private:
    [[noreturn]] void failInvalidRawValue(std::string_view typeName, const std::string& raw) const;
    void expectObject() const;

    const nlohmann::json* m_value;
    std::vector<std::string> m_path;
};

template <class T> T JsonReader::as() const {
    if constexpr (std::is_same_v<T, bool>) {
        return boolean();
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<T>(integer(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(unsignedInteger(std::numeric_limits<T>::max()));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(number());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return string();
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return data();
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return uuid();
    } else if constexpr (std::is_same_v<T, Date>) {
        return date();
    } else if constexpr (json_detail::IsOptional<T>::value) {
        if (isNull()) return T {};
        return as<typename T::value_type>();
    } else if constexpr (json_detail::IsVector<T>::value) {
        T out;
        for (const auto& e : elements()) out.push_back(e.template as<typename T::value_type>());
        return out;
    } else if constexpr (json_detail::IsStringMap<T>::value) {
        T out;
        for (const auto& k : keys()) out.emplace(k, get<typename T::mapped_type>(k));
        return out;
    } else {
        T out {};
        fromJson(*this, out);
        return out;
    }
}

// Decodes a whole document; every failure comes back as the decoding error.
template <class T, class Text> Result<T, DecodingError> decodeJson(const Text& text) {
    auto doc = JsonDocument::parse(text);
    if (!doc) return doc.error();
    try {
        return doc->root().template as<T>();
    } catch (const DecodingError& e) {
        return e;
    }
}

// Runs `read` on the document's root and catches its decoding error.
template <class T, class Text, class Read> Result<T, DecodingError> decodeJsonWith(const Text& text, Read&& read) {
    auto doc = JsonDocument::parse(text);
    if (!doc) return doc.error();
    try {
        return T(read(doc->root()));
    } catch (const DecodingError& e) {
        return e;
    }
}

}
