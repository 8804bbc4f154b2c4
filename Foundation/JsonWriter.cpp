/*
 * Builds JSON text by appending to one string, with a stack of flags, one per open container, that
 * decides where commas go. Values pass through beforeValue before their text is added, and a key
 * is written as a string after which the next value takes no comma. A value that cannot be encoded
 * does not stop the writing: the first failure is kept, and finish returns it as an error in place
 * of the text. Each opening call needs its closing call, which pops the flag the opening one
 * pushed.
 */
#include "Foundation/JsonWriter.hpp"

#include "Foundation/Utf8.hpp"

#include <array>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarnwick {

namespace {
constexpr long kCoderInvalidValueError = 4866;
constexpr const char* kInvalidValueDescription = "The data couldn’t be written because it isn’t in the correct format.";

constexpr const char* kInvalidUtf8Description = "Unable to encode a string that is not valid UTF-8.";

// Characters a string writes as they are: printable ASCII but the quote, the backslash and the slash.
constexpr auto kWrittenAsIs = [] {
    std::array<bool, 256> plain {};
    for (int c = 0x20; c < 0x80; ++c) plain[std::size_t(c)] = c != '"' && c != '\\' && c != '/';
    return plain;
}();

std::string nonFiniteDescription(double v) {
    if (std::isnan(v)) return "Unable to encode Double.nan directly in JSON.";
    return v > 0 ? "Unable to encode Double.infinity directly in JSON."
                 : "Unable to encode -Double.infinity directly in JSON.";
}
}

// Takes the shortest digits that read back as the same double and lays them out anew; NaN and
// infinities give none. Whole values get no fraction, so 3.0 becomes "3".
std::optional<std::string> jsonNumberText(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the string is built from the range; atoi below
    // relies on the terminator the string adds.
    const std::string sci(buf, res.ptr);  // "-d.ddde+XX", shortest round trip
    const std::size_t ePos = sci.find('e');
    const bool negative = sci[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + ePos + 1);  // value = d.ddd x 10^exponent

    std::string out = negative ? "-" : "";
    // The platform switches to exponents below 1e-4 and above 2^54.
    if (exponent < -4 || std::fabs(value) > 18014398509481984.0) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        const int e = std::abs(exponent);
        // The exponent has at least two digits: 0.00001 becomes "1e-05".
        if (e < 10) out += '0';
        out += std::to_string(e);
        return out;
    }
    // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the point and
    // the digits.
    if (exponent < 0) return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    // Digits before the point: 1234.5 has digits "12345" and exponent 3, so four come first, then
    // ".5". For 100 the digits are just "1", and two zeros fill it up.
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

void JsonWriter::beforeValue() {
    // The comma was settled when the key was written, so the value after it adds none and leaves
    // the container's flag alone.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At the top level no container is open and nothing is separated.
    if (!m_first.empty()) {
        if (!m_first.back()) m_out += ',';
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    m_out += '{';
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_out += '}';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    m_out += '[';
    m_first.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    m_out += ']';
    m_first.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // The name takes the same path as a string value, which gives it the comma and the escaping.
    // The flag must be set only afterwards, or the name itself would use it up.
    string(name);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    m_out += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
    beforeValue();
    m_out += v ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::number(double v) {
    const auto text = jsonNumberText(v);
    if (!text) {
        fail(nonFiniteDescription(v));
        // null() calls beforeValue itself, so it must not have run yet here, or an array would get
        // two commas.
        return null();
    }
    beforeValue();
    m_out += *text;
    return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t v) {
    beforeValue();
    m_out += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::unsignedInteger(std::uint64_t v) {
    beforeValue();
    m_out += std::to_string(v);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view v) {
    beforeValue();
    static constexpr char hex[] = "0123456789abcdef";
    m_out += '"';
    m_out.reserve(m_out.size() + v.size() + 1);
    for (std::size_t i = 0; i < v.size();) {
        // A run of characters that stand for themselves goes out in one piece.
        std::size_t run = i;
        while (run < v.size() && kWrittenAsIs[static_cast<unsigned char>(v[run])]) ++run;
        if (run > i) {
            m_out.append(v.data() + i, run - i);
            i = run;
            continue;
        }
        const char c = v[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const std::size_t length = utf8SequenceLength(v.substr(i));
            if (length == 0) {
                // The document fails; its text still stays valid, with a replacement character here.
                fail(kInvalidUtf8Description);
                m_out += "\xEF\xBF\xBD";
                // Only one byte is skipped, so valid text right after a bad byte is kept.
                ++i;
            } else {
                m_out.append(v.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': m_out += "\\\""; break;
        case '\\': m_out += "\\\\"; break;
        case '/': m_out += "\\/"; break;
        case '\b': m_out += "\\b"; break;
        case '\f': m_out += "\\f"; break;
        case '\n': m_out += "\\n"; break;
        case '\r': m_out += "\\r"; break;
        case '\t': m_out += "\\t"; break;
        default:
            if (u < 0x20) {
                m_out += "\\u00";
                m_out += hex[u >> 4];
                m_out += hex[u & 15];
            } else {
                m_out += c;
            }
        }
    }
    m_out += '"';
    return *this;
}

void JsonWriter::fail(std::string debugDescription) {
    // Later failures are dropped, so the error names the first value that could not be written.
    if (!m_failure) m_failure = std::move(debugDescription);
}

Result<std::string> JsonWriter::finish() const {
    if (m_failure)
        return Error(kCocoaErrorDomain, kCoderInvalidValueError, kInvalidValueDescription,
                     std::make_shared<const Error>("EncodingError", 0, *m_failure));
    return m_out;
}

}
