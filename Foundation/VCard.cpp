/*
 * Turns address-book text into Card values and writes them back as text. parse() drives the
 * reading: forEachLogicalLine() joins folded lines and hands them over one at a time,
 * splitProperty() cuts a line into name, parameters and value, and apply() decodes the value and
 * stores it in the open CardBuilder. Text values are decoded in a fixed order: transfer encoding,
 * then charset, then backslash escapes, then trimming. A line or value that fails a step is
 * dropped alone, and the card around it goes on. State lives only in parse()'s locals, so calls do
 * not affect one another.
 */
#include "Foundation/VCard.hpp"

#include <unicode/ucnv.h>

#include "Foundation/Text.hpp"

namespace tarnwick::vcard {

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}

// One logical line taken apart. The value is still raw: transfer encoding, charset and escapes are
// left to apply().
struct Property {
    std::string name;  // upper case, group dropped
    std::vector<std::pair<std::string, std::string>> parameters;  // names upper case; bare 2.1 values have no name
    std::string value;

    // A parameter without a name matches whatever name is asked for, so the 2.1 form
    // "PHOTO;BASE64:" counts like "ENCODING=BASE64".
    bool hasParameter(std::string_view name, std::string_view value) const {
        for (const auto& [n, v] : parameters) {
            if (!n.empty() && n != name) continue;
            // A parameter value may list several, comma-separated (TYPE=work,voice).
            std::size_t start = 0;
            while (start <= v.size()) {
                const std::size_t end = std::min(v.find(',', start), v.size());
                if (equalsIgnoringCase(std::string_view(v).substr(start, end - start), value)) return true;
                start = end + 1;
            }
        }
        return false;
    }
    std::optional<std::string> parameter(std::string_view name) const {
        for (const auto& [n, v] : parameters)
            if (n == name) return v;
        return std::nullopt;
    }
};

// Splits "group.NAME;PARAM=x;BARE:value"; a line without a colon outside quotes is no property.
std::optional<Property> splitProperty(std::string_view line) {
    Property p;
    std::size_t i = 0;
    std::string current;
    bool inName = true, inQuotes = false;
    std::string paramName;
    // Closes the text gathered so far: the first call takes it as the property name, later ones as
    // parameters. For "item1.tel;type=home:" that gives the name TEL and then TYPE with "home".
    auto finishParameter = [&] {
        if (!inName) {
            const auto eq = current.find('=');
            if (eq == std::string::npos) p.parameters.emplace_back("", current);
            else p.parameters.emplace_back(upperAscii(current.substr(0, eq)), current.substr(eq + 1));
        } else {
            const auto dot = current.rfind('.');
            p.name = upperAscii(dot == std::string::npos ? current : current.substr(dot + 1));
            inName = false;
        }
        current.clear();
    };
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"') inQuotes = false;
            else current += c;
            continue;
        }
        // Quotes count only among the parameters and are themselves removed; a ';' or ':' between
        // them is plain text.
        if (c == '"' && !inName) {
            inQuotes = true;
        } else if (c == ';') {
            finishParameter();
        } else if (c == ':') {
            finishParameter();
            p.value = std::string(line.substr(i + 1));
            if (p.name.empty()) return std::nullopt;
            return p;
        } else {
            current += c;
        }
    }
    return std::nullopt;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = asciiUpper(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Two hex digits become one byte: "=C3=A9" gives the two bytes of one UTF-8 letter. An '='
        // without two hex digits after it is kept as it stands, unless it is the last character.
        if (v[i] == '=' && i + 2 < v.size()) {
            const int hi = hexValue(v[i + 1]), lo = hexValue(v[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        if (v[i] == '=' && i + 1 == v.size()) break;  // a soft break left at the end
        out += v[i];
    }
    return out;
}

// White space left by folding is removed and absent padding is added before the decoder sees the
// text: "QU I" becomes "QUI=".
std::optional<Bytes> decodeBase64Loosely(std::string_view v) {
    std::string compact;
    for (char c : v)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    while (compact.size() % 4) compact += '=';
    return base64::decode(compact);
}

std::optional<std::string> toUtf8(std::string bytes, const std::optional<std::string>& charset) {
    if (charset && !equalsIgnoringCase(*charset, "UTF-8") && !equalsIgnoringCase(*charset, "UTF8")) {
        UErrorCode status = U_ZERO_ERROR;
        // Opened only to learn whether ICU knows the charset; the conversion below takes it by
        // name.
        UConverter* converter = ucnv_open(charset->c_str(), &status);
        if (U_FAILURE(status) || !converter) return std::nullopt;
        ucnv_close(converter);
        // Four bytes of output are allowed for each input byte. A conversion that needs more
        // fails, so a value is dropped and never cut short.
        std::string out(bytes.size() * 4 + 4, '\0');
        status = U_ZERO_ERROR;
        const std::int32_t length = ucnv_convert("UTF-8", charset->c_str(), out.data(), std::int32_t(out.size()),
                                                 bytes.data(), std::int32_t(bytes.size()), &status);
        if (U_FAILURE(status) || length < 0 || std::size_t(length) > out.size()) return std::nullopt;
        out.resize(std::size_t(length));
        bytes = std::move(out);
    }
    if (!text::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

// Splits at unescaped separators and resolves the escapes of each piece.
std::vector<std::string> unescapedPieces(std::string_view v, char separator) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        // An unknown escape keeps its backslash, and a backslash at the very end falls through as
        // a plain character. With ';' as separator, "Doe\, Jr;Jane" gives "Doe, Jr" and "Jane".
        if (c == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            if (n == 'n' || n == 'N') pieces.back() += '\n';
            else if (n == ',' || n == ';' || n == '\\' || n == ':') pieces.back() += n;
            else {
                pieces.back() += '\\';
                pieces.back() += n;
            }
        } else if (separator && c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

// A separator of 0 turns splitting off, so there is exactly one piece, even for empty input.
std::string unescaped(std::string_view v) { return unescapedPieces(v, 0).front(); }

std::string trimmed(std::string_view v) { return text::trimmingWhitespaceAndNewlines(v); }

// A card between BEGIN and END. The N name is held apart because FN may still follow and wins over
// it.
struct CardBuilder {
    Card card;
    std::optional<std::string> structuredName;
    bool hasFormattedName { false };
    std::size_t properties { 0 };
};

// Stores one property in the card, or leaves the card as it was when the name is not handled or
// the value cannot be decoded. For single values the first usable one stays; numbers and addresses
// collect up to their limit.
void apply(CardBuilder& builder, const Property& p, const Limits& limits) {
    Card& card = builder.card;
    const bool isPhoto = p.name == "PHOTO";
    if (!isPhoto && p.name != "FN" && p.name != "N" && p.name != "NICKNAME" && p.name != "ORG" && p.name != "TEL" &&
        p.name != "EMAIL")
        return;
    const bool base64 = p.hasParameter("ENCODING", "B") || p.hasParameter("ENCODING", "BASE64");
    if (isPhoto) {
        // Set only from non-empty data, so a link or a broken photo leaves room for a later PHOTO.
        if (card.photo) return;
        std::optional<Bytes> data;
        if (base64) {
            data = decodeBase64Loosely(p.value);
        } else if (p.value.size() > 5 && equalsIgnoringCase(std::string_view(p.value).substr(0, 5), "data:")) {
            // data:[type][;base64],payload; anything else is a link, never fetched.
            const auto comma = p.value.find(',');
            if (comma == std::string::npos) return;
            const std::string_view head = std::string_view(p.value).substr(0, comma);
            if (head.size() < 7 || !equalsIgnoringCase(head.substr(head.size() - 7), ";base64")) return;
            data = decodeBase64Loosely(std::string_view(p.value).substr(comma + 1));
        }
        if (data && !data->empty()) card.photo = std::move(*data);
        return;
    }
    // Quoted-printable yields bytes in the sender's charset, so it is undone before toUtf8() reads
    // them.
    std::string raw = p.hasParameter("ENCODING", "QUOTED-PRINTABLE") ? decodeQuotedPrintable(p.value) : p.value;
    const auto value = toUtf8(std::move(raw), p.parameter("CHARSET"));
    if (!value) return;
    if (p.name == "FN") {
        if (builder.hasFormattedName) return;
        // Set even when the text is empty: an empty FN still keeps N from being used as the name.
        builder.hasFormattedName = true;
        card.formattedName = trimmed(unescaped(*value));
    } else if (p.name == "N") {
        if (builder.structuredName) return;
        std::string joined;
        // Empty components add no space: "Doe;Jane;;Dr.;" becomes "Doe Jane Dr.".
        for (const std::string& piece : unescapedPieces(*value, ';')) {
            const std::string t = trimmed(piece);
            if (t.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += t;
        }
        builder.structuredName = joined;
    } else if (p.name == "NICKNAME") {
        if (card.nickname.empty()) card.nickname = trimmed(unescaped(*value));
    } else if (p.name == "ORG") {
        if (card.organization.empty()) card.organization = trimmed(unescapedPieces(*value, ';').front());
    } else {
        std::string v = trimmed(unescaped(*value));
        // A 4.0 number given as a URI ("tel:+1-555-0100").
        if (p.name == "TEL" && p.hasParameter("VALUE", "URI") && v.size() > 4 &&
            equalsIgnoringCase(std::string_view(v).substr(0, 4), "tel:"))
            v = trimmed(v.substr(4));
        auto& list = p.name == "TEL" ? card.phoneNumbers : card.emailAddresses;
        if (!v.empty() && list.size() < limits.maximumValuesPerCard) list.push_back(std::move(v));
    }
}

// The input's logical lines: CR LF, LF or a lone CR at a line's end; a line that begins with a space or a
// tab continues the one before; a quoted-printable value ending in "=" continues on the next line.
template <class F> void forEachLogicalLine(std::string_view input, const Limits& limits, F&& each) {
    std::string logical;
    bool tooLong = false, havePending = false;
    // Hands over the finished line and starts anew. The view points into logical, so the callback
    // must not keep it.
    auto flush = [&] {
        if (havePending && !tooLong) each(std::string_view(logical));
        logical.clear();
        tooLong = false;
        havePending = false;
    };
    auto append = [&](std::string_view piece) {
        if (tooLong) return;
        // Past the limit the text is dropped at once and folded pieces that follow are ignored
        // until flush(), so memory stays bounded.
        if (logical.size() + piece.size() > limits.maximumLineLength) {
            tooLong = true;
            logical.clear();
            return;
        }
        logical.append(piece);
    };
    // Only the part before the first colon is searched, so base64 padding at the end of a photo
    // does not pull in the next line.
    auto softBreakPending = [&] {
        if (tooLong || logical.empty() || logical.back() != '=') return false;
        const auto colon = logical.find(':');
        return colon != std::string::npos &&
               upperAscii(std::string_view(logical).substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
    };
    std::size_t start = 0;
    while (start < input.size()) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (havePending && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            append(line.substr(1));
            continue;
        }
        if (havePending && softBreakPending()) {
            logical.pop_back();
            append(line);
            continue;
        }
        flush();
        if (line.empty()) continue;
        havePending = true;
        append(line);
    }
    flush();
}

// The reverse of unescapedPieces(). A colon needs no escape, because splitProperty() cuts at the
// first one only.
void appendEscaped(std::string& out, std::string_view v) {
    for (char c : v) {
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
}

}

std::vector<Card> parse(std::string_view input, const Limits& limits) {
    std::vector<Card> cards;
    std::optional<CardBuilder> open;
    forEachLogicalLine(input, limits, [&](std::string_view line) {
        if (cards.size() >= limits.maximumCards) return;
        const auto property = splitProperty(line);
        if (!property) return;
        if (property->name == "BEGIN" && equalsIgnoringCase(trimmed(property->value), "VCARD")) {
            open.emplace();  // an unfinished card before it is dropped
            return;
        }
        if (!open) return;
        // Checked before the property count, so a card over that limit still closes and is kept
        // with what it has.
        if (property->name == "END" && equalsIgnoringCase(trimmed(property->value), "VCARD")) {
            Card card = std::move(open->card);
            // Decided only at END, since FN and N may come in either order.
            if (!open->hasFormattedName && open->structuredName) card.formattedName = *open->structuredName;
            cards.push_back(std::move(card));
            open.reset();
            return;
        }
        // Properties that apply() ignores count too.
        if (++open->properties > limits.maximumPropertiesPerCard) return;
        apply(*open, *property, limits);
    });
    return cards;
}

// Each value goes on one unfolded line. FN is written even when empty; the other fields only when
// they hold something.
std::string write(const std::vector<Card>& cards) {
    std::string out;
    for (const Card& card : cards) {
        out += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:";
        appendEscaped(out, card.formattedName);
        out += "\r\n";
        if (!card.nickname.empty()) {
            out += "NICKNAME:";
            appendEscaped(out, card.nickname);
            out += "\r\n";
        }
        if (!card.organization.empty()) {
            out += "ORG:";
            appendEscaped(out, card.organization);
            out += "\r\n";
        }
        for (const auto& number : card.phoneNumbers) {
            out += "TEL:";
            appendEscaped(out, number);
            out += "\r\n";
        }
        for (const auto& address : card.emailAddresses) {
            out += "EMAIL:";
            appendEscaped(out, address);
            out += "\r\n";
        }
        // The data: form is the one apply() reads without an ENCODING parameter; its head must end
        // in ";base64".
        if (card.photo) out += "PHOTO:data:application/octet-stream;base64," + base64::encode(*card.photo) + "\r\n";
        out += "END:VCARD\r\n";
    }
    return out;
}

}
