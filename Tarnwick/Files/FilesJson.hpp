#pragma once
// Coding helpers for the Files records, included only by .cpp files: the default JSON conventions (dates as
// seconds since 2001, bytes as Base64, upper-case UUIDs, absolute file URLs, absent optionals left out).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick::filesjson {

// A decoding failure: a required key is absent, or a value has the wrong form.
struct DecodingError : std::runtime_error {
    enum class Kind { keyNotFound, dataCorrupted };
    DecodingError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
    Error toError() const;
};

// The error of JSON that does not even parse, or of a decoding failure.
Error decodingError(const std::exception& e);

std::string fileURLString(const std::filesystem::path& path);
// Only file URLs ("file:///…" or "file://localhost/…") form a path.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view text);

const nlohmann::json& required(const nlohmann::json& j, const char* key);
// Absent and null both read as no value.
const nlohmann::json* optional(const nlohmann::json& j, const char* key);

std::string asString(const nlohmann::json& v, const char* key);
std::int64_t asInt64(const nlohmann::json& v, const char* key);
std::uint64_t asUInt64(const nlohmann::json& v, const char* key);
double asDouble(const nlohmann::json& v, const char* key);
Uuid asUuid(const nlohmann::json& v, const char* key);
std::filesystem::path asURL(const nlohmann::json& v, const char* key);
Date asDate(const nlohmann::json& v, const char* key);
Bytes asBytes(const nlohmann::json& v, const char* key);

template <class T, class F> std::optional<T> optionalValue(const nlohmann::json& j, const char* key, F read) {
    if (const auto* v = optional(j, key)) return read(*v, key);
    return std::nullopt;
}

inline void putDate(nlohmann::json& j, const char* key, Date d) { j[key] = d.timeIntervalSinceReferenceDate(); }
inline void putURL(nlohmann::json& j, const char* key, const std::filesystem::path& p) { j[key] = fileURLString(p); }
template <class T> void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
    if (v) j[key] = *v;
}
inline void putOptionalURL(nlohmann::json& j, const char* key, const std::optional<std::filesystem::path>& p) {
    if (p) putURL(j, key, *p);
}

}
