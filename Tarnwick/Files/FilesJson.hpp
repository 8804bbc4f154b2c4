#pragma once
// Coding helpers for the Files records, included only by .cpp files. Records are written with nlohmann (keys
// sorted, "/" left unescaped: the stored bytes) and read with JsonReader: dates as seconds since 2001, bytes
// as Base64, upper-case UUIDs, absolute file URLs, absent optionals left out.
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Foundation/Json.hpp"
#include "Foundation/FileURL.hpp"
#include "Platform/StoredText.hpp"

namespace tarnwick::filesjson {

using tarnwick::fileURLString;
using tarnwick::pathFromFileURL;

std::filesystem::path fileURL(const JsonReader& r);
// Absent and null both read as no value.
std::optional<std::filesystem::path> optionalFileURL(const JsonReader& r, std::string_view key);

// A whole document or an element of a list must be an object: anything else, null included, is data
// corrupted (a member that is null reads as missing instead).
void requireRecordObject(const JsonReader& r);
template <class T> T readRecord(const JsonReader& r) {
    requireRecordObject(r);
    return r.as<T>();
}
template <class T> void readRecord(const nlohmann::json& j, T& v) { v = readRecord<T>(JsonReader(j)); }

// Decodes a document with `read`; bad JSON and every decoding failure become the platform's decoding error.
template <class T, class Read> Result<T> decodeDocument(const Bytes& bytes, Read&& read) {
    try {
        auto decoded = decodeJsonWith<T>(bytes, read);
        if (!decoded) return decoded.error().toError();
        return std::move(*decoded);
    } catch (const std::exception&) {
        return DecodingError {}.toError();
    }
}

inline void putDate(nlohmann::json& j, const char* key, Date d) { j[key] = d.timeIntervalSinceReferenceDate(); }
inline void putURL(nlohmann::json& j, const char* key, const std::filesystem::path& p) { j[key] = fileURLString(p); }
template <class T> void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
    if (v) j[key] = *v;
}
// Names and messages hold path bytes: stored losslessly whatever they are (Platform/StoredText.hpp).
inline void putText(nlohmann::json& j, const char* key, const std::string& text) { j[key] = platform::storableText(text); }
inline void putOptionalText(nlohmann::json& j, const char* key, const std::optional<std::string>& text) {
    if (text) putText(j, key, *text);
}
inline std::string getText(const JsonReader& r, std::string_view key) {
    return platform::restoreStoredText(r.get<std::string>(key));
}
inline std::optional<std::string> getOptionalText(const JsonReader& r, std::string_view key) {
    auto text = r.getIfPresent<std::string>(key);
    if (!text) return std::nullopt;
    return platform::restoreStoredText(*text);
}
// A document as text; a value that cannot be written is an error, never an exception.
Result<std::string> dumpDocument(const nlohmann::json& j);

inline void putOptionalURL(nlohmann::json& j, const char* key, const std::optional<std::filesystem::path>& p) {
    if (p) putURL(j, key, *p);
}

}
