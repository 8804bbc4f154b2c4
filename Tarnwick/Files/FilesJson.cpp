#include "Tarnwick/Files/FilesJson.hpp"

#include <cmath>

#include "Foundation/Url.hpp"

namespace tarnwick::filesjson {

using nlohmann::json;

Error DecodingError::toError() const {
    if (kind == Kind::keyNotFound)
        return Error("NSCocoaErrorDomain", 4865, "The data couldn’t be read because it is missing.");
    return Error("NSCocoaErrorDomain", 4864, "The data couldn’t be read because it isn’t in the correct format.");
}

Error decodingError(const std::exception& e) {
    if (const auto* d = dynamic_cast<const DecodingError*>(&e)) return d->toError();
    return Error("NSCocoaErrorDomain", 4864, "The data couldn’t be read because it isn’t in the correct format.");
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void corrupt(const char* key, const char* what) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(key) + ": " + what);
}

}

std::string fileURLString(const std::filesystem::path& path) { return "file://" + Url::percentEncodePath(path.string()); }

std::optional<std::filesystem::path> pathFromFileURL(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("file:///")) rest = text.substr(7);
    else if (text.starts_with("file://localhost/")) rest = text.substr(16);
    else return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            if (i + 2 >= rest.size()) return std::nullopt;
            const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            decoded += char(hi * 16 + lo);
            i += 2;
        } else if (rest[i] == '?' || rest[i] == '#') {
            return std::nullopt;
        } else {
            decoded += rest[i];
        }
    }
    if (decoded.empty() || decoded.find('\0') != std::string::npos) return std::nullopt;
    // A folder URL carries a trailing slash; the path it names is the same.
    while (decoded.size() > 1 && decoded.back() == '/') decoded.pop_back();
    return std::filesystem::path(decoded);
}

const json& required(const json& j, const char* key) {
    if (!j.is_object()) corrupt(key, "not an object");
    auto it = j.find(key);
    if (it == j.end()) throw DecodingError(DecodingError::Kind::keyNotFound, std::string("missing key ") + key);
    if (it->is_null()) throw DecodingError(DecodingError::Kind::keyNotFound, std::string("null value for ") + key);
    return *it;
}

const json* optional(const json& j, const char* key) {
    if (!j.is_object()) corrupt(key, "not an object");
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string asString(const json& v, const char* key) {
    if (!v.is_string()) corrupt(key, "expected text");
    return v.get<std::string>();
}

std::int64_t asInt64(const json& v, const char* key) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(INT64_MAX)) corrupt(key, "out of range");
        return std::int64_t(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::floor(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) corrupt(key, "not an integer");
        return std::int64_t(d);
    }
    corrupt(key, "expected a number");
}

std::uint64_t asUInt64(const json& v, const char* key) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < 0) corrupt(key, "negative");
        return std::uint64_t(i);
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::floor(d) != d || d < 0 || d >= 1.8446744073709552e19) corrupt(key, "not an integer");
        return std::uint64_t(d);
    }
    corrupt(key, "expected a number");
}

double asDouble(const json& v, const char* key) {
    if (!v.is_number()) corrupt(key, "expected a number");
    return v.get<double>();
}

Uuid asUuid(const json& v, const char* key) {
    const auto u = Uuid::parse(asString(v, key));
    if (!u) corrupt(key, "not a UUID");
    return *u;
}

std::filesystem::path asURL(const json& v, const char* key) {
    const auto p = pathFromFileURL(asString(v, key));
    if (!p) corrupt(key, "not a file URL");
    return *p;
}

Date asDate(const json& v, const char* key) { return Date::fromTimeIntervalSinceReferenceDate(asDouble(v, key)); }

Bytes asBytes(const json& v, const char* key) {
    const auto b = base64::decode(asString(v, key));
    if (!b) corrupt(key, "not Base64");
    return *b;
}

}
