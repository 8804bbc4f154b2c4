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
#include <variant>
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
    // Null is value-not-found, any other non-object a type mismatch.
    void requireObject() const;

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

// A record that lists its members once, in declared order, for both directions:
//     template <class Self, class V> static void jsonFields(Self& self, V& field) {
//         field("id", self.id); field("note", self.note); }
// Writing leaves out absent optionals; reading takes missing or null optionals as absent and ignores
// unknown keys.
namespace json_detail {
struct FieldWriter {
    JsonWriter& w;
    template <class T> void operator()(std::string_view name, const T& v) { w.member(name, v); }
};
struct FieldReader {
    const JsonReader& r;
    template <class T> void operator()(std::string_view name, T& v) {
        if constexpr (IsOptional<T>::value) v = r.getIfPresent<typename T::value_type>(name);
        else v = r.get<T>(name);
    }
};
}

template <class T> concept JsonRecord = requires(T& t, json_detail::FieldReader& f) { T::jsonFields(t, f); };

template <JsonRecord T> void toJson(JsonWriter& w, const T& v) {
    w.beginObject();
    json_detail::FieldWriter f { w };
    T::jsonFields(v, f);
    w.endObject();
}

template <JsonRecord T> void fromJson(const JsonReader& r, T& v) {
    r.requireObject();
    json_detail::FieldReader f { r };
    T::jsonFields(v, f);
}

// An enumeration with payloads as a std::variant of records, each naming its case:
//     struct Failed { static constexpr std::string_view caseName = "failed"; ... jsonFields ... };
// written {"failed":{...}} and read by the single-case rule of `JsonReader::singleCase`.
template <class Variant> void writeJsonCase(JsonWriter& w, const Variant& v) {
    std::visit([&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        w.beginCase(C::caseName);
        json_detail::FieldWriter f { w };
        C::jsonFields(c, f);
        w.endCase();
    }, v);
}

template <class Variant> std::string_view jsonCaseName(const Variant& v) {
    return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::caseName; }, v);
}

namespace json_detail {
template <class Variant, std::size_t... I>
Variant readCase(const JsonReader& r, std::index_sequence<I...>) {
    static const std::vector<std::string_view> names { std::variant_alternative_t<I, Variant>::caseName... };
    auto [index, payload] = r.singleCase(names);
    using Reader = Variant (*)(const JsonReader&);
    static const Reader readers[] = { [](const JsonReader& p) -> Variant {
        std::variant_alternative_t<I, Variant> c {};
        FieldReader f { p };
        std::variant_alternative_t<I, Variant>::jsonFields(c, f);
        return c;
    }... };
    return readers[index](payload);
}
}

template <class Variant> Variant readJsonCase(const JsonReader& r) {
    return json_detail::readCase<Variant>(r, std::make_index_sequence<std::variant_size_v<Variant>> {});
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
