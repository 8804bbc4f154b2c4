/*
 * Parses JSON text into a tree owned by JsonDocument and reads typed values out of it through
 * JsonReader objects, which hold a pointer into that tree and the path that led there. Text with
 * long string values takes a detour: they are swapped for placeholders, the general parser reads
 * the reduced text, and the decoded strings are then put back. A parse failure comes back as a
 * Result, while a failed read throws DecodingError from fail. The document must outlive its
 * readers, but it may be moved, since the tree keeps its heap address.
 */
#include "Foundation/Json.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "Foundation/Crypto.hpp"
#include "Foundation/Utf8.hpp"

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
    // The parser's three number kinds (signed, unsigned, floating) all end here.
    default: return "number";
    }
}

std::string numberText(const nlohmann::json& v) {
    // Floating values go through the writer's number text, so an error message spells 1e20 as the
    // encoder would, "1e+20". Integers are dumped digit for digit.
    if (v.is_number_float()) return jsonNumberText(v.get<double>()).value_or("nan");
    return v.dump();
}

// The type is told from the upper bound alone: 127 gives "Int8". A bound that matches no fixed
// width falls back to "Int", so a caller's custom range is reported under that name.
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
    // The short user-facing sentence goes in the outer error. The precise debugDescription
    // survives only in the nested "DecodingError"; codingPath is not carried over.
    return Error(kCocoaErrorDomain, missing ? kCoderValueNotFoundError : kCoderReadCorruptError,
                 localizedDescription(), std::make_shared<const Error>("DecodingError", 0, debugDescription));
}

// The special members are defined here because the header only forward-declares the JSON type, and
// destroying the tree through the unique_ptr needs the complete one. A moved-from document holds a
// null pointer, so root() and json() must not be called on it.
JsonDocument::JsonDocument() : m_json(std::make_unique<nlohmann::json>()) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

namespace {
// Long string values (a file's bytes in Base64) are read here in runs, not by the general lexer one
// character at a time: the document is parsed with each of them standing in as a short placeholder, and
// each placeholder then takes the string it stood for.
constexpr std::size_t kLongStringBytes = 4096;

// Bytes a string's body holds as they are: printable ASCII but the backslash.
constexpr auto kJsonPlainByte = [] {
    std::array<bool, 256> plain {};
    for (int c = 0x20; c < 0x80; ++c) plain[std::size_t(c)] = c != '\\';
    return plain;
}();

int jsonHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<unsigned> jsonHex4(std::string_view v, std::size_t at) {
    // Too few characters left is a failure, not a shorter number.
    if (at + 4 > v.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int d = jsonHexDigit(v[at + i]);
        if (d < 0) return std::nullopt;
        // Each digit shifts the earlier ones up four bits: "00e9" goes 0, 0, 0xE, 0xE9.
        value = (value << 4) | unsigned(d);
    }
    return value;
}

// The value of a string literal's body (what lies between its quotes), by the rules of the general
// parser: no raw control characters, only JSON's escapes, paired surrogates, well-formed UTF-8.
std::optional<std::string> decodeJsonStringBody(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t i = 0;
    while (i < body.size()) {
        // Plain bytes are copied as one run. The code below then handles the single byte that
        // stopped it: a control character, the start of a multi-byte sequence or a backslash.
        std::size_t run = i;
        while (run < body.size() && kJsonPlainByte[static_cast<unsigned char>(body[run])]) ++run;
        out.append(body.data() + i, run - i);
        i = run;
        if (i == body.size()) break;
        const auto u = static_cast<unsigned char>(body[i]);
        if (u < 0x20) return std::nullopt;
        if (u >= 0x80) {
            const std::size_t length = utf8SequenceLength(body.substr(i));
            if (length == 0) return std::nullopt;
            out.append(body.data() + i, length);
            i += length;
            continue;
        }
        // Only a backslash gets this far, and it needs a character after it.
        if (i + 1 >= body.size()) return std::nullopt;
        const char e = body[i + 1];
        i += 2;
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto cp = jsonHex4(body, i);
            if (!cp) return std::nullopt;
            i += 4;
            // A low surrogate is valid only as the second half of a pair, which the branch below
            // consumes; met first, it is an error.
            if (*cp >= 0xDC00 && *cp <= 0xDFFF) return std::nullopt;
            if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                if (i + 6 > body.size() || body[i] != '\\' || body[i + 1] != 'u') return std::nullopt;
                const auto low = jsonHex4(body, i + 2);
                if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                i += 6;
                *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
            }
            appendUtf8(out, char32_t(*cp));
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

// Unguessable within the process, so no string of a document can pass for a placeholder.
const std::string& placeholderTag() {
    // Made once and kept, because lifting and restoring must use the same tag.
    static const std::string tag = [] {
        auto random = crypto::randomBytes(16);
        return std::string("\x01tarnwick-long-string-") + (random ? hexString(*random) : std::string("0")) + "-";
    }();
    return tag;
}

// The bodies are views into the original text, still escaped, so that text must stay alive until
// they are decoded. A body's index is the number written in its placeholder.
struct LiftedStrings {
    std::string reduced;
    std::vector<std::string_view> bodies;
};

// The document with each long string value (not a key) replaced by a placeholder; none when it holds none
// or ends inside a string (the general parser then says what is wrong).
std::optional<LiftedStrings> liftLongStrings(std::string_view text) {
    // A text shorter than the limit cannot hold a string that reaches it, so the scan is skipped.
    if (text.size() < kLongStringBytes) return std::nullopt;
    LiftedStrings lifted;
    std::size_t copied = 0;
    const char* const base = text.data();
    // Outside strings JSON has no quotes, so the scan can jump from quote to quote: each pass
    // starts at an opening quote and leaves i on the closing one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const void* quote = std::memchr(base + i, '"', text.size() - i);
        if (!quote) break;
        i = std::size_t(static_cast<const char*>(quote) - base);
        // The closing quote is the first one not escaped: preceded by an even number of backslashes.
        std::size_t end = i + 1;
        // In a\" one backslash precedes the quote, so it is escaped and the search goes on. In
        // a\\" there are two, which escape each other, and the quote closes the string. The count
        // stops at the opening quote.
        for (;;) {
            const void* next = std::memchr(base + end, '"', text.size() - end);
            if (!next) return std::nullopt;
            end = std::size_t(static_cast<const char*>(next) - base);
            std::size_t slashes = 0;
            while (end - slashes > i + 1 && base[end - slashes - 1] == '\\') ++slashes;
            if (slashes % 2 == 0) break;
            ++end;
        }
        // A string followed by a colon, with or without whitespace between, is a key. Keys stay in
        // the text because restoreLongStrings visits values only and would never find a
        // placeholder among them.
        std::size_t next = end + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r'))
            ++next;
        const bool isKey = next < text.size() && text[next] == ':';
        // The length is that of the raw body, before escapes are decoded; exactly 4096 bytes is
        // already enough.
        if (!isKey && end - i - 1 >= kLongStringBytes) {
            lifted.reduced.append(text.data() + copied, i - copied);
            // A raw control character is not allowed in a JSON string, so the tag's first byte is
            // written as an escape, which the parser turns back into that byte. The append below
            // therefore starts at the tag's second character.
            lifted.reduced += "\"\\u0001";
            lifted.reduced.append(placeholderTag(), 1, std::string::npos);
            // The index is taken before the body is added, so the first placeholder carries 0.
            lifted.reduced += std::to_string(lifted.bodies.size());
            lifted.reduced += '"';
            lifted.bodies.push_back(text.substr(i + 1, end - i - 1));
            copied = end + 1;
        }
        i = end;
    }
    if (lifted.bodies.empty()) return std::nullopt;
    // Copies what follows the last lifted string, which no pass of the loop has copied.
    lifted.reduced.append(text.data() + copied, text.size() - copied);
    return lifted;
}

// Puts each lifted string back in place of its placeholder; false when one is not a valid string.
bool restoreLongStrings(nlohmann::json& value, std::vector<std::optional<std::string>>& bodies, std::size_t& restored) {
    if (value.is_string()) {
        // Taken by reference, so the replacement happens inside the tree.
        auto& text = value.get_ref<std::string&>();
        const std::string& tag = placeholderTag();
        // An ordinary string, left alone. A placeholder is longer than the tag because its index
        // follows.
        if (text.size() <= tag.size() || text.compare(0, tag.size(), tag) != 0) return true;
        const std::size_t index = std::stoul(text.substr(tag.size()));
        if (index >= bodies.size() || !bodies[index]) return false;
        text = std::move(*bodies[index]);
        // A moved-from optional still counts as holding a value. Clearing it makes a second
        // placeholder with the same index fail rather than receive an emptied string.
        bodies[index].reset();
        ++restored;
        return true;
    }
    if (value.is_object() || value.is_array()) {
        for (auto& element : value)
            if (!restoreLongStrings(element, bodies, restored)) return false;
    }
    return true;
}
}

Result<JsonDocument, DecodingError> JsonDocument::parse(std::string_view text) {
    const DecodingError invalid { DecodingError::Kind::dataCorrupted, {}, "The given data was not valid JSON." };
    JsonDocument doc;
    if (auto lifted = liftLongStrings(text)) {
        *doc.m_json = nlohmann::json::parse(lifted->reduced, nullptr, false);
        // Exceptions are switched off in the parse call, so a syntax error shows only as a
        // discarded value.
        if (doc.m_json->is_discarded()) return invalid;
        std::vector<std::optional<std::string>> bodies;
        bodies.reserve(lifted->bodies.size());
        // The general parser never saw these strings, so their escapes and UTF-8 are checked here,
        // and one bad body rejects the document.
        for (const auto body : lifted->bodies) {
            bodies.push_back(decodeJsonStringBody(body));
            if (!bodies.back()) return invalid;
        }
        std::size_t restored = 0;
        // The count must match as well: each lifted string has to have found its place in the
        // tree.
        if (!restoreLongStrings(*doc.m_json, bodies, restored) || restored != bodies.size()) return invalid;
        return doc;
    }
    *doc.m_json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.m_json->is_discarded()) return invalid;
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
    // The unsigned test must come first, because is_number_integer is also true for unsigned
    // values. Those above the signed maximum leave v empty and fail below.
    if (m_value->is_number_unsigned()) {
        const auto u = m_value->get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) v = std::int64_t(u);
    } else if (m_value->is_number_integer()) {
        v = m_value->get<std::int64_t>();
    } else {
        // A floating value is accepted when it is whole, so 3.0 reads as 3 and 3.5 fails. The
        // upper bound is exclusive because 2^63 is exact as a double but one past the largest
        // int64; the lower bound, -2^63, fits.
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
        // A negative integer leaves v empty and is reported as not fitting, not as a type
        // mismatch.
        if (i >= 0) v = std::uint64_t(i);
    } else {
        const double d = m_value->get<double>();
        // The bound is 2^64, again exclusive: converting a double that large to uint64 would be
        // undefined.
        if (std::trunc(d) == d && d >= 0 && d < 18446744073709551616.0) v = std::uint64_t(d);
    }
    if (!v || *v > max)
        fail(DecodingError::Kind::dataCorrupted, "Parsed JSON number <" + numberText(*m_value) + "> does not fit in " + name + ".");
    return *v;
}

Bytes JsonReader::data() const {
    expect(*this, m_value->is_string(), "String");
    auto bytes = base64::decode(m_value->get_ref<const std::string&>());
    if (!bytes) fail(DecodingError::Kind::dataCorrupted, "Encountered Data is not valid Base64.");
    return std::move(*bytes);
}

Uuid JsonReader::uuid() const {
    auto id = Uuid::parse(string());
    if (!id) fail(DecodingError::Kind::dataCorrupted, "Attempted to decode UUID from invalid UUID string.");
    return *id;
}

std::vector<JsonReader> JsonReader::elements() const {
    // Null is tested before expect to give the container wording instead of the scalar one.
    if (m_value->is_null())
        fail(DecodingError::Kind::valueNotFound, "Cannot get unkeyed decoding container -- found null value instead");
    expect(*this, m_value->is_array(), "Array<Any>");
    std::vector<JsonReader> out;
    out.reserve(m_value->size());
    for (std::size_t i = 0; i < m_value->size(); ++i) {
        auto path = m_path;
        // Elements extend a copy of this reader's path, so an error inside the third one names
        // "Index 2".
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
    // The tree keeps object members ordered by key, so the names come out sorted, not in document
    // order.
    for (const auto& item : m_value->items()) out.push_back(item.key());
    return out;
}

bool JsonReader::contains(std::string_view key) const {
    // Unlike the other member lookups, this answers false for a value that is not an object and
    // does not throw.
    if (!m_value->is_object()) return false;
    const auto it = m_value->find(key);
    return it != m_value->end() && !it->is_null();
}

// A member holding null is still returned, as a reader on null. The caller's next read decides
// whether null is acceptable, as as() does for optionals.
JsonReader JsonReader::operator[](std::string_view key) const {
    requireObject();
    const auto it = m_value->find(key);
    if (it == m_value->end()) fail(DecodingError::Kind::keyNotFound, keyDescription(key));
    auto path = m_path;
    path.emplace_back(key);
    return JsonReader(*it, std::move(path));
}

std::optional<JsonReader> JsonReader::ifPresent(std::string_view key) const {
    // Only the member may be absent; the value itself must still be an object, or this throws.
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
        // With the names "a" and "b", {"a":{},"x":1} counts one and x is ignored, while
        // {"a":{},"b":{}} counts two and fails. A member holding null counts too, and then fails
        // as a payload.
        if (m_value->find(caseNames[i]) == m_value->end()) continue;
        ++count;
        found = i;
    }
    if (count != 1) fail(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    // Going through operator[] adds the case name to the path, so errors inside the payload show
    // it.
    JsonReader payload = (*this)[caseNames[*found]];
    payload.requireObject();
    return { *found, payload };
}

}
