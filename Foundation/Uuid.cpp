/*
 * Makes random UUIDs, and turns UUID text into 16 bytes and back; the bytes stand in the order of
 * the text's digits.
 */
#include "Foundation/Uuid.hpp"

#include <sys/random.h>

#include <cstdlib>

namespace tarnwick {

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> b {};
    // A short or failed read aborts: an id built from partly zero bytes could repeat.
    if (getrandom(b.data(), b.size(), 0) != ssize_t(b.size())) std::abort();
    b[6] = (b[6] & 0x0F) | 0x40;  // version 4
    b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> b {};
    int nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return std::nullopt;
        // The first digit of a pair fills the high half: "4F" gives 0x40, then 0x4F. With the size
        // at 36 and four places held by hyphens, nibble reaches 32 at most, so the index stays
        // below 16.
        b[nibble / 2] |= std::uint8_t(nibble % 2 == 0 ? v << 4 : v);
        ++nibble;
    }
    return Uuid(b);
}

std::string Uuid::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[m_bytes[i] >> 4];
        out += digits[m_bytes[i] & 15];
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : m_bytes)
        if (b) return false;
    return true;
}

}
