#include "Foundation/Json.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {
constexpr long kCoderReadCorruptError = 4864;
constexpr long kCoderValueNotFoundError = 4865;
constexpr const char* kMissingDescription = "The data couldn’t be read because it is missing.";
constexpr const char* kCorruptDescription = "The data couldn’t be read because it isn’t in the correct format.";

std::string typeDescription(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::boolean: return "bool";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::object: return "a dictionary";
    case nlohmann::json::value_t::null: return "null";
    default: return "number";
    }
}

std::string numberText(const nlohmann::json& v) {
    if (v.is_number_float()) return jsonNumberText(v.get<double>()).value_or("nan");
    return v.dump();
}

std::string signedName(std::int64_t max) {
    if (max == std::numeric_limits<std::int64_t>::max()) return "Int";
    if (max == std::numeric_limits<std::int32_t>::max()) return "Int32";
    if (max == std::numeric_limits<std::int16_t>::max()) return "Int16";
    if (max == std::numeric_limits<std::int8_t>::max()) return "Int8";
    return "Int";
}

std::string unsignedName(std::uint64_t max) {
    if (max == std::numeric_limits<std::uint32_t>::max()) return "UInt32";
    if (max == std::numeric_limits<std::uint16_t>::max()) return "UInt16";
    if (max == std::numeric_limits<std::uint8_t>::max()) return "UInt8";
    return "UInt64";
}

std::string keyDescription(std::string_view key) {
    const std::string k(key);
    return "No value associated with key CodingKeys(stringValue: \"" + k + "\", intValue: nil) (\"" + k + "\").";
}
}

std::string DecodingError::localizedDescription() const {
    return kind == Kind::keyNotFound || kind == Kind::valueNotFound ? kMissingDescription : kCorruptDescription;
}

Error DecodingError::toError() const {
    const bool missing = kind == Kind::keyNotFound || kind == Kind::valueNotFound;
    return Error(kCocoaErrorDomain, missing ? kCoderValueNotFoundError : kCoderReadCorruptError,
                 localizedDescription(), std::make_shared<const Error>("DecodingError", 0, debugDescription));
}

JsonDocument::JsonDocument() : m_json(std::make_unique<nlohmann::json>()) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

Result<JsonDocument, DecodingError> JsonDocument::parse(std::string_view text) {
    JsonDocument doc;
    *doc.m_json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.m_json->is_discarded())
        return DecodingError { DecodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON." };
    return doc;
}

Result<JsonDocument, DecodingError> JsonDocument::parse(const Bytes& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

JsonReader JsonDocument::root() const { return JsonReader(*m_json); }

JsonReader::JsonReader(const nlohmann::json& value, std::vector<std::string> codingPath)
    : m_value(&value), m_path(std::move(codingPath)) {}

bool JsonReader::isNull() const { return m_value->is_null(); }
bool JsonReader::isObject() const { return m_value->is_object(); }
bool JsonReader::isArray() const { return m_value->is_array(); }

void JsonReader::fail(DecodingError::Kind kind, std::string debugDescription) const {
    throw DecodingError { kind, m_path, std::move(debugDescription) };
}

void JsonReader::failInvalidRawValue(std::string_view typeName, const std::string& raw) const {
    fail(DecodingError::Kind::dataCorrupted,
         "Cannot initialize " + std::string(typeName) + " from invalid String value " + raw);
}

namespace {
// The common check of a scalar read: null is a missing value, another JSON type a mismatch.
void expect(const JsonReader& r, bool matches, const std::string& typeName) {
    if (matches) return;
    if (r.isNull()) r.fail(DecodingError::Kind::valueNotFound, "Expected " + typeName + " value but found null instead.");
    r.fail(DecodingError::Kind::typeMismatch,
           "Expected to decode " + typeName + " but found " + typeDescription(r.json()) + " instead.");
}
}

std::string JsonReader::string() const {
    expect(*this, m_value->is_string(), "String");
    return m_value->get<std::string>();
}

bool JsonReader::boolean() const {
    expect(*this, m_value->is_boolean(), "Bool");
    return m_value->get<bool>();
}

double JsonReader::number() const {
    expect(*this, m_value->is_number(), "Double");
    return m_value->get<double>();
}

std::int64_t JsonReader::integer(std::int64_t min, std::int64_t max) const {
    const std::string name = signedName(max);
    expect(*this, m_value->is_number(), name);
    std::optional<std::int64_t> v;
    if (m_value->is_number_unsigned()) {
        const auto u = m_value->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) v = std::int64_t(u);
    } else if (m_value->is_number_integer()) {
        v = m_value->get<std::int64_t>();
    } else {
        const double d = m_value->get<double>();
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) v = std::int64_t(d);
    }
    if (!v || *v < min || *v > max)
        fail(DecodingError::Kind::dataCorrupted, "Parsed JSON number <" + numberText(*m_value) + "> does not fit in " + name + ".");
    return *v;
}

std::uint64_t JsonReader::unsignedInteger(std::uint64_t max) const {
    const std::string name = unsignedName(max);
    expect(*this, m_value->is_number(), name);
    std::optional<std::uint64_t> v;
    if (m_value->is_number_unsigned()) {
        v = m_value->get<std::uint64_t>();
    } else if (m_value->is_number_integer()) {
        const auto i = m_value->get<std::int64_t>();
        if (i >= 0) v = std::uint64_t(i);
    } else {
        const double d = m_value->get<double>();
        if (std::trunc(d) == d && d >= 0 && d < 18446744073709551616.0) v = std::uint64_t(d);
    }
    if (!v || *v > max)
        fail(DecodingError::Kind::dataCorrupted, "Parsed JSON number <" + numberText(*m_value) + "> does not fit in " + name + ".");
    return *v;
}

Bytes JsonReader::data() const {
    auto bytes = base64::decode(string());
    if (!bytes) fail(DecodingError::Kind::dataCorrupted, "Encountered Data is not valid Base64.");
    return std::move(*bytes);
}

Uuid JsonReader::uuid() const {
    auto id = Uuid::parse(string());
    if (!id) fail(DecodingError::Kind::dataCorrupted, "Attempted to decode UUID from invalid UUID string.");
    return *id;
}

std::vector<JsonReader> JsonReader::elements() const {
    if (m_value->is_null())
        fail(DecodingError::Kind::valueNotFound, "Cannot get unkeyed decoding container -- found null value instead");
    expect(*this, m_value->is_array(), "Array<Any>");
    std::vector<JsonReader> out;
    out.reserve(m_value->size());
    for (std::size_t i = 0; i < m_value->size(); ++i) {
        auto path = m_path;
        path.push_back("Index " + std::to_string(i));
        out.emplace_back((*m_value)[i], std::move(path));
    }
    return out;
}

void JsonReader::requireObject() const {
    if (m_value->is_null())
        fail(DecodingError::Kind::valueNotFound, "Cannot get keyed decoding container -- found null value instead");
    expect(*this, m_value->is_object(), "Dictionary<String, Any>");
}

std::vector<std::string> JsonReader::keys() const {
    requireObject();
    std::vector<std::string> out;
    for (const auto& item : m_value->items()) out.push_back(item.key());
    return out;
}

bool JsonReader::contains(std::string_view key) const {
    if (!m_value->is_object()) return false;
    const auto it = m_value->find(key);
    return it != m_value->end() && !it->is_null();
}

JsonReader JsonReader::operator[](std::string_view key) const {
    requireObject();
    const auto it = m_value->find(key);
    if (it == m_value->end()) fail(DecodingError::Kind::keyNotFound, keyDescription(key));
    auto path = m_path;
    path.emplace_back(key);
    return JsonReader(*it, std::move(path));
}

std::optional<JsonReader> JsonReader::ifPresent(std::string_view key) const {
    requireObject();
    const auto it = m_value->find(key);
    if (it == m_value->end() || it->is_null()) return std::nullopt;
    auto path = m_path;
    path.emplace_back(key);
    return JsonReader(*it, std::move(path));
}

std::pair<std::size_t, JsonReader> JsonReader::singleCase(const std::vector<std::string_view>& caseNames) const {
    requireObject();
    std::optional<std::size_t> found;
    int count = 0;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (m_value->find(caseNames[i]) == m_value->end()) continue;
        ++count;
        found = i;
    }
    if (count != 1) fail(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    JsonReader payload = (*this)[caseNames[*found]];
    payload.requireObject();
    return { *found, payload };
}

}
