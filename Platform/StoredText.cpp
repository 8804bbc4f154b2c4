/*
 * Turns arbitrary bytes into valid UTF-8 and back without loss. A byte that is not part of a valid
 * sequence is stored as the code point `marker` plus its value, and real text from that same range
 * gets a `marker` in front so the two cannot be confused.
 */
#include "Platform/StoredText.hpp"

#include <cstdint>

#include "Foundation/Utf8.hpp"

namespace tarnwick::platform {

namespace {

constexpr char32_t marker = 0xF700;

// The code point of a valid UTF-8 sequence at `i` and its length, or length 0 when the bytes are not one.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return std::uint8_t(s[i + k]); };
    const std::uint8_t c = b(0);
    if (c < 0x80) return { c, 1 };
    std::size_t n = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
    else return { 0, 0 };
    if (i + n > s.size()) return { 0, 0 };
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return { 0, 0 };
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // Rejects overlong forms (C0 80 would give 0, below 0x80), surrogates and values past
    // Unicode's end.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return { 0, 0 };
    return { cp, n };
}

}

std::string storableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [cp, n] = decodeAt(bytes, i);
        if (n == 0) {
            // Only one byte is consumed, so decoding resumes at the next: E2 41 becomes U+F7E2 and
            // "A".
            appendUtf8(out, marker + std::uint8_t(bytes[i]));
            ++i;
            continue;
        }
        if (cp >= marker && cp <= marker + 0xFF) appendUtf8(out, marker);
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string restoreStoredText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = decodeAt(text, i);
        if (n == 0) {
            out += text[i++];
            continue;
        }
        // `decodeAt` reads its first byte unchecked, so a marker at the very end must not look
        // further.
        if (cp == marker && i + n < text.size()) {
            const auto [next, m] = decodeAt(text, i + n);
            if (m > 0 && next >= marker && next <= marker + 0xFF) {
                out.append(text.substr(i + n, m));
                i += n + m;
                continue;
            }
        }
        // Starts at 0x80 because smaller bytes are valid by themselves and are never escaped.
        if (cp >= marker + 0x80 && cp <= marker + 0xFF) out += char(std::uint8_t(cp - marker));
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

}
