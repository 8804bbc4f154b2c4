// The XML property-list format, with a small reader of our own for just the XML that format uses.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Foundation/PropertyList.hpp"
#include "Foundation/PropertyListSupport.hpp"

namespace tarnwick {

namespace {

// The reader's dictionary() and the writer's uid case both use this key. They must agree, or a uid
// would read back as a plain dictionary.
constexpr const char* kUidKey = "CF$UID";

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of its year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to get the floor.
    // That keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month. January is
    // month 10, so January 1 is day 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    // For 2001-01-01 the year becomes 2000, era is 5 and doe 306, giving 730485 + 306 - 719468 =
    // 11323.
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days passed so far in the era, so that dividing by 365 gives the right
    // year. The last term covers the era's final day, which would otherwise count as year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were moved out of. Day 11323 gives
    // doe 306, yoe 0 and m 1, so y is 0 + 2000 + 1 = 2001.
    y = std::int64_t(yoe) + era * 400 + (m <= 2);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts an optional sign, then decimal or 0x hexadecimal digits, with white space around the
// whole. "-0x10" is -16. Anything left over, or a magnitude beyond 64 bits, yields nullopt.
std::optional<PlistInteger> parseInteger(std::string_view s) {
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal, where parsing
    // stops at the x and the end check rejects it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    if (!negative) return PlistInteger::fromUnsigned(magnitude);
    // A negative value may reach 2^63, one more than INT64_MAX, so that INT64_MIN can be read.
    // Subtracting from zero in unsigned arithmetic avoids the signed overflow that negating 2^63
    // would cause.
    if (magnitude > std::uint64_t(INT64_MAX) + 1) return std::nullopt;
    return PlistInteger { std::int64_t(0 - magnitude) };
}

// Handles the spellings realText() writes for non-finite values, in either letter case, then
// leaves the rest to from_chars, which ignores the locale. Trailing characters and out-of-range
// numbers yield nullopt.
std::optional<double> parseReal(std::string_view s) {
    s = trimmed(s);
    std::string lower;
    for (char c : s) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "nan") return std::nan("");
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") return INFINITY;
    if (lower == "-inf" || lower == "-infinity") return -INFINITY;
    // from_chars takes a leading minus but not a plus.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// "2001-01-01T00:00:00Z", UTC. Whole seconds are the format's own; a fraction (".25") is written only when
// the date has one, so dates in our own files (a "last seen" moment) survive a save exactly.
std::optional<Date> parseDate(std::string_view s) {
    s = trimmed(s);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, n = 0;
    const std::string text(s);
    // %n stores how many characters were consumed and is not counted in the result, so six means
    // that all the number fields matched. The count then marks where the fraction or the "Z"
    // begins.
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &sec, &n) != 6) return std::nullopt;
    // Second 60 is let through for leap seconds; the sum below carries it into the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 60)
        return std::nullopt;
    std::string_view rest = s.substr(std::size_t(n));
    double fraction = 0;
    if (rest.starts_with(".")) {
        const std::size_t digits = rest.find_first_not_of("0123456789", 1);
        // 1 means no digit follows the point, and npos means the text ends without the "Z".
        if (digits == 1 || digits == std::string_view::npos) return std::nullopt;
        const std::string decimal = "0" + std::string(rest.substr(0, digits));
        std::from_chars(decimal.data(), decimal.data() + decimal.size(), fraction);
        rest.remove_prefix(digits);
    }
    if (rest != "Z") return std::nullopt;
    const std::int64_t days = daysFromCivil(y, unsigned(mo), unsigned(d));
    // For "2001-01-01T00:00:00.25Z", 11323 days give 978307200 seconds, and the fraction makes it
    // 978307200.25.
    return Date::fromTimeIntervalSince1970(double(days * 86400 + h * 3600 + mi * 60 + sec) + fraction);
}

std::string formatDate(Date date) {
    const double t = date.timeIntervalSince1970();
    // Converting a double outside the int64 range is undefined, so the value is clamped first. NaN
    // and the infinities come out as 1970-01-01T00:00:00Z. Rounding down, not toward zero, keeps
    // the fraction positive before 1970.
    const double whole = std::isfinite(t) ? std::floor(std::clamp(t, -1e15, 1e15)) : 0;
    const std::int64_t seconds = std::int64_t(whole);
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Remainders of negative numbers are negative, so a day is borrowed. For t = -0.5, seconds is
    // -1, days goes from 0 to -1 and rest becomes 86399, giving 1969-12-31T23:59:59.5Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    std::string out = buf;
    // t - floor(t) is exact, and its shortest decimal reads back as the same double.
    const double fraction = std::isfinite(t) ? t - whole : 0;
    // A clamped date can differ from whole by one or more; such a difference is no fraction and is
    // left out.
    if (fraction > 0 && fraction < 1) {
        char digits[64];
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, fraction, std::chars_format::fixed);
        out.append(digits + 1, end);  // ".xxx" without the leading zero
    }
    return out + "Z";
}

// A recursive-descent reader with one cursor, m_pos, that moves through the text. value()
// dispatches on an element whose start tag is already consumed, and on success leaves the cursor
// just after its end tag. The text is only viewed, so it must outlive the reader; use one reader
// per document.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : m_s(text) {}

    Result<PlistValue> run() {
        // A UTF-8 byte order mark is stepped over, and offsets in error messages still count its
        // three bytes.
        if (m_s.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
        if (!skipMisc(true)) return fail("malformed XML prolog");
        auto tag = openTag();
        if (!tag) return fail("no root element");
        // Only a placeholder: both branches below assign the result before it is returned.
        Result<PlistValue> result = plistReadError("empty property list");
        if (tag->name == "plist") {
            if (tag->selfClosing) return fail("empty property list");
            if (!skipMisc(false)) return fail("malformed XML");
            auto inner = openTag();
            if (!inner) return fail("empty property list");
            result = value(*inner, 1);
            if (!result) return result;
            if (!skipMisc(false) || !closeTag("plist")) return fail("plist element holds more than one value");
        } else {
            // A root other than plist is read as the value itself, so a bare <dict> is accepted.
            result = value(*tag, 0);
            if (!result) return result;
        }
        if (!skipMisc(false) || m_pos != m_s.size()) return fail("content after the property list");
        return result;
    }

private:
    // The name is a view into the reader's text, not a copy.
    struct Tag {
        std::string_view name;
        bool selfClosing { false };
    };

    // The offset is in bytes and tells where the cursor stopped. For bad content, such as an
    // invalid integer, that is after the end tag, because text() has already consumed the element.
    Error fail(const std::string& why) const { return plistReadError(why + " at offset " + std::to_string(m_pos)); }

    // m_pos must never exceed the text's size, since substr throws beyond it. Near the end substr
    // returns fewer characters and the comparison simply fails.
    bool startsWith(std::string_view p) const { return m_s.substr(m_pos, p.size()) == p; }

    bool skipPast(std::string_view end) {
        const auto at = m_s.find(end, m_pos);
        if (at == std::string_view::npos) return false;
        m_pos = at + end.size();
        return true;
    }

    // White space, comments and (in the prolog) the declaration, processing instructions and DOCTYPE.
    bool skipMisc(bool prolog) {
        // Repeats until none of the skippable forms is next. True may therefore mean the end of
        // the text; false means only that a construct was not terminated.
        for (;;) {
            while (m_pos < m_s.size() && isSpace(m_s[m_pos])) ++m_pos;
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (prolog && startsWith("<!DOCTYPE")) {
                // An internal subset in square brackets holds declarations with their own '>', so
                // only one outside the brackets ends the DOCTYPE. Its contents are not
                // interpreted, and entities declared there stay unknown to text().
                int brackets = 0;
                for (; m_pos < m_s.size(); ++m_pos) {
                    const char c = m_s[m_pos];
                    if (c == '[') ++brackets;
                    else if (c == ']') --brackets;
                    else if (c == '>' && brackets <= 0) break;
                }
                if (m_pos == m_s.size()) return false;
                ++m_pos;
            } else {
                return true;
            }
        }
    }

    // Reads a start tag through its '>'. An end tag, a comment or plain text gives nullopt with
    // the cursor unmoved, but a tag that breaks off midway leaves it inside, so callers treat
    // nullopt as an error rather than trying something else.
    std::optional<Tag> openTag() {
        if (!startsWith("<") || startsWith("</") || startsWith("<!")) return std::nullopt;
        ++m_pos;
        const std::size_t nameStart = m_pos;
        while (m_pos < m_s.size() && !isSpace(m_s[m_pos]) && m_s[m_pos] != '>' && m_s[m_pos] != '/') ++m_pos;
        Tag tag { m_s.substr(nameStart, m_pos - nameStart) };
        if (tag.name.empty()) return std::nullopt;
        // Attributes (plist's version) are skipped, quoted values included.
        while (m_pos < m_s.size()) {
            const char c = m_s[m_pos];
            // Jumping to the matching quote keeps a '>' or "/>" inside an attribute value from
            // ending the tag.
            if (c == '"' || c == '\'') {
                const auto close = m_s.find(c, m_pos + 1);
                if (close == std::string_view::npos) return std::nullopt;
                m_pos = close + 1;
            } else if (c == '>') {
                ++m_pos;
                return tag;
            } else if (c == '/' && m_pos + 1 < m_s.size() && m_s[m_pos + 1] == '>') {
                m_pos += 2;
                tag.selfClosing = true;
                return tag;
            } else if (c == '<') {
                return std::nullopt;
            } else {
                ++m_pos;
            }
        }
        return std::nullopt;
    }

    // Consumes the end tag only if it matches in full; otherwise the cursor goes back. Callers can
    // thus use it as a test before trying openTag(). Asked for "dict", it refuses "</dictionary>"
    // because '>' must follow the name and any white space.
    bool closeTag(std::string_view name) {
        const std::size_t start = m_pos;
        if (startsWith("</")) {
            m_pos += 2;
            if (startsWith(name)) {
                m_pos += name.size();
                while (m_pos < m_s.size() && isSpace(m_s[m_pos])) ++m_pos;
                if (startsWith(">")) {
                    ++m_pos;
                    return true;
                }
            }
        }
        m_pos = start;
        return false;
    }

    // Character data up to the element's end tag, with entities and CDATA sections resolved.
    std::optional<std::string> text(const Tag& tag) {
        std::string out;
        if (tag.selfClosing) return out;
        for (;;) {
            if (m_pos >= m_s.size()) return std::nullopt;
            const char c = m_s[m_pos];
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    // 9 is the length of "<![CDATA[". The section is copied as it stands, so '&'
                    // and '<' inside it keep their literal meaning.
                    const auto end = m_s.find("]]>", m_pos + 9);
                    if (end == std::string_view::npos) return std::nullopt;
                    out.append(m_s.substr(m_pos + 9, end - m_pos - 9));
                    m_pos = end + 3;
                } else if (startsWith("<!--")) {
                    if (!skipPast("-->")) return std::nullopt;
                } else if (closeTag(tag.name)) {
                    return out;
                } else {
                    // A child element or another element's end tag is an error, since this is used
                    // only for elements that hold plain text.
                    return std::nullopt;
                }
            } else if (c == '&') {
                const auto semi = m_s.find(';', m_pos);
                // The limit keeps a stray '&' from pairing with a semicolon far away. The longest
                // character reference needed, "&#x10FFFF;", has its semicolon 9 characters on.
                if (semi == std::string_view::npos || semi - m_pos > 12) return std::nullopt;
                const std::string_view entity = m_s.substr(m_pos + 1, semi - m_pos - 1);
                m_pos = semi + 1;
                if (entity == "lt") out += '<';
                else if (entity == "gt") out += '>';
                else if (entity == "amp") out += '&';
                else if (entity == "quot") out += '"';
                else if (entity == "apos") out += '\'';
                else if (entity.size() > 1 && entity[0] == '#') {
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    const std::string_view digits = entity.substr(hex ? 2 : 1);
                    std::uint32_t code = 0;
                    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                    // Surrogates and values above 0x10FFFF are not characters and have no valid
                    // UTF-8 form. "&#;" and "&#x;" fail on the empty digits.
                    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF ||
                        (code >= 0xD800 && code < 0xE000))
                        return std::nullopt;
                    appendUtf8(out, code);
                } else {
                    return std::nullopt;
                }
            } else {
                // Copies a whole run at once. If no markup follows, the cursor reaches the end and
                // the next pass reports the missing end tag.
                const auto next = m_s.find_first_of("<&", m_pos);
                const auto end = next == std::string_view::npos ? m_s.size() : next;
                out.append(m_s.substr(m_pos, end - m_pos));
                m_pos = end;
            }
        }
    }

    Result<PlistValue> value(const Tag& tag, int depth) {
        // Every nested value comes through here with depth + 1, so this check bounds the recursion
        // on deeply nested input.
        if (depth > PropertyList::maxDepth) return fail("property list nests too deeply");
        const std::string_view name = tag.name;
        if (name == "dict") return dictionary(tag, depth);
        if (name == "array") return array(tag, depth);
        if (name == "true" || name == "false") {
            // Both <true/> and <true></true> are accepted, but even white space between the tags
            // is not.
            if (!tag.selfClosing && !closeTag(name)) return fail("Boolean element has content");
            return PlistValue(name == "true");
        }
        // From here on the element must hold only text. Strings keep their surrounding white
        // space, whereas the number and date parsers trim it.
        auto content = text(tag);
        if (!content) return fail("malformed <" + std::string(name) + "> element");
        if (name == "string") return PlistValue(std::move(*content));
        if (name == "integer") {
            if (auto i = parseInteger(*content)) return PlistValue(*i);
            return fail("invalid integer");
        }
        if (name == "real") {
            if (auto r = parseReal(*content)) return PlistValue(*r);
            return fail("invalid real");
        }
        if (name == "date") {
            if (auto d = parseDate(*content)) return PlistValue(*d);
            return fail("invalid date");
        }
        if (name == "data") {
            // Encoded data is usually wrapped and indented, as writeValue() does, so white space
            // is removed before decoding.
            std::string compact;
            for (char c : *content)
                if (!isSpace(c)) compact += c;
            if (auto bytes = base64::decode(compact)) return PlistValue(std::move(*bytes));
            return fail("invalid Base64 data");
        }
        return fail("unknown element <" + std::string(name) + ">");
    }

    Result<PlistValue> array(const Tag& tag, int depth) {
        PlistValue::Array items;
        if (tag.selfClosing) return PlistValue(std::move(items));
        for (;;) {
            if (!skipMisc(false)) return fail("malformed XML");
            // The end tag has to be tested first, because openTag() refuses it and the array would
            // be reported as malformed.
            if (closeTag("array")) return PlistValue(std::move(items));
            auto child = openTag();
            if (!child) return fail("malformed array");
            auto item = value(*child, depth + 1);
            if (!item) return item;
            items.push_back(std::move(item).value());
        }
    }

    Result<PlistValue> dictionary(const Tag& tag, int depth) {
        PlistValue::Dictionary dict;
        if (tag.selfClosing) return PlistValue(std::move(dict));
        for (;;) {
            if (!skipMisc(false)) return fail("malformed XML");
            if (closeTag("dict")) break;
            auto keyTag = openTag();
            if (!keyTag || keyTag->name != "key") return fail("dictionary member without a key");
            auto key = text(*keyTag);
            if (!key) return fail("malformed key");
            if (!skipMisc(false)) return fail("malformed XML");
            auto child = openTag();
            if (!child) return fail("key without a value");
            auto item = value(*child, depth + 1);
            if (!item) return item;
            // When a key appears twice, the last value wins.
            dict.insert_or_assign(std::move(*key), std::move(item).value());
        }
        // A keyed archive's reference is written as a one-member dictionary.
        if (dict.size() == 1) {
            const auto& [key, member] = *dict.begin();
            if (key == kUidKey && member.integer()) {
                if (auto v = member.integer()->uint64()) return PlistValue(PlistUid { *v });
            }
        }
        return PlistValue(std::move(dict));
    }

    std::string_view m_s;
    std::size_t m_pos { 0 };
};

// Quotes need no escaping because the result goes only between tags, never into an attribute.
// text() reverses each replacement made here.
void escapeInto(std::string& out, const std::string& s) {
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\r': out += "&#13;"; break;  // a bare CR would be read back as a line feed
        default: out += c;
        }
    }
}

// to_chars without a precision gives the shortest decimal that reads back as the same double, so
// finite values survive a round trip through parseReal(). NaN and the infinities are given
// spellings that function knows.
std::string realText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

std::string integerText(const PlistInteger& i) {
    // Large unsigned values share the bits field and need the cast. Bits of -1 print as
    // 18446744073709551615 with the flag set and as -1 without it.
    return i.isUnsignedLarge ? std::to_string(std::uint64_t(i.bits)) : std::to_string(i.bits);
}

// Appends one value, indented by a tab for each level, and calls itself for members. On an error
// out is left half written, so the caller must discard it.
Status writeValue(std::string& out, const PlistValue& v, int depth) {
    if (depth > PropertyList::maxDepth) return plistWriteError("property list nests too deeply");
    const std::string indent(std::size_t(depth), '\t');
    out += indent;
    switch (v.kind()) {
    case PlistValue::Kind::boolean:
        out += *v.boolean() ? "<true/>\n" : "<false/>\n";
        break;
    case PlistValue::Kind::integer:
        out += "<integer>" + integerText(*v.integer()) + "</integer>\n";
        break;
    case PlistValue::Kind::real:
        out += "<real>" + realText(*v.real()) + "</real>\n";
        break;
    case PlistValue::Kind::string:
        out += "<string>";
        escapeInto(out, *v.string());
        out += "</string>\n";
        break;
    case PlistValue::Kind::date:
        out += "<date>" + formatDate(*v.date()) + "</date>\n";
        break;
    case PlistValue::Kind::data: {
        if (v.data()->empty()) {
            out += "<data>\n" + indent + "</data>\n";
            break;
        }
        const std::string encoded = base64::encode(*v.data());
        out += "<data>\n";
        // 68 is a multiple of four, so each full line holds whole Base64 groups, 51 bytes of data.
        // 100 bytes encode to 136 characters and fill two lines.
        for (std::size_t i = 0; i < encoded.size(); i += 68) out += indent + encoded.substr(i, 68) + "\n";
        out += indent + "</data>\n";
        break;
    }
    case PlistValue::Kind::uid:
        // Written by hand as the one-member dictionary that dictionary() turns back into a uid.
        out += "<dict>\n" + indent + "\t<key>" + kUidKey + "</key>\n" + indent + "\t<integer>" +
               std::to_string(v.uid()->value) + "</integer>\n" + indent + "</dict>\n";
        break;
    case PlistValue::Kind::array:
        if (v.array()->empty()) {
            out += "<array/>\n";
            break;
        }
        out += "<array>\n";
        for (const auto& item : *v.array())
            if (auto s = writeValue(out, item, depth + 1); !s) return s;
        out += indent + "</array>\n";
        break;
    case PlistValue::Kind::dictionary:
        if (v.dictionary()->empty()) {
            out += "<dict/>\n";
            break;
        }
        out += "<dict>\n";
        for (const auto& [key, item] : *v.dictionary()) {
            out += indent + "\t<key>";
            escapeInto(out, key);
            out += "</key>\n";
            if (auto s = writeValue(out, item, depth + 1); !s) return s;
        }
        out += indent + "</dict>\n";
        break;
    }
    return {};
}

}

Result<PlistValue> PropertyList::readXml(std::string_view text) { return XmlReader(text).run(); }

// The top value starts at depth 0, so it is not indented inside the plist element.
Result<std::string> PropertyList::writeXml(const PlistValue& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (auto s = writeValue(out, value, 0); !s) return s.error();
    out += "</plist>\n";
    return out;
}

Result<PlistValue> PropertyList::read(const Bytes& data, PropertyListFormat* format) {
    // The size is checked first so that memcmp never reads past a short buffer. Data that does not
    // start with "bplist", empty data included, is handled as XML.
    const bool binary = data.size() >= 6 && std::memcmp(data.data(), "bplist", 6) == 0;
    // Set before parsing, so the caller learns the detected format even when reading fails. The
    // pointer may be null.
    if (format) *format = binary ? PropertyListFormat::binary : PropertyListFormat::xml;
    if (binary) return readBinary(data);
    return readXml(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

Result<Bytes> PropertyList::write(const PlistValue& value, PropertyListFormat format) {
    if (format == PropertyListFormat::binary) return writeBinary(value);
    auto text = writeXml(value);
    if (!text) return text.error();
    return bytesOf(*text);
}

}
