/*
 * Turns bytes into Base64 or hexadecimal text and reads Base64 back. One encoder and one decoder
 * serve both alphabets; the public functions differ in the alphabet and the padding rule they
 * pass. Both directions handle whole groups of three bytes to four characters first and a shorter
 * tail after, and empty input gives empty output, not a failure.
 */
#include "Foundation/Bytes.hpp"

#include <array>

namespace tarnwick {

namespace {
constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(const Bytes& data, const char* alphabet, bool pad) {
    const std::size_t whole = data.size() / 3;
    const std::size_t rest = data.size() - whole * 3;
    // The string starts filled with "=", so padding is in place before any character is written.
    // Four bytes make one whole group and a rest of 1: 8 characters padded, 6 without.
    std::string out(whole * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1), '=');
    const std::uint8_t* in = data.data();
    char* to = out.data();
    for (std::size_t n = 0; n < whole; ++n, in += 3, to += 4) {
        const unsigned v = (unsigned(in[0]) << 16) | (unsigned(in[1]) << 8) | in[2];
        to[0] = alphabet[(v >> 18) & 63];
        to[1] = alphabet[(v >> 12) & 63];
        to[2] = alphabet[(v >> 6) & 63];
        to[3] = alphabet[v & 63];
    }
    if (rest == 1) {
        const unsigned v = unsigned(in[0]) << 16;
        to[0] = alphabet[(v >> 18) & 63];
        to[1] = alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (unsigned(in[0]) << 16) | (unsigned(in[1]) << 8);
        to[0] = alphabet[(v >> 18) & 63];
        to[1] = alphabet[(v >> 12) & 63];
        to[2] = alphabet[(v >> 6) & 63];
    }
    return out;
}

struct Base64DecodeTable {
    std::array<std::int16_t, 256> values;
    explicit Base64DecodeTable(const char* alphabet) {
        values.fill(-1);
        for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = std::int16_t(i);
    }
};

std::optional<Bytes> decodeWith(std::string_view text, const char* alphabet, bool padRequired) {
    static const Base64DecodeTable standard(kStandard), url(kUrl);
    // The table is picked by the address of the alphabet, not its text, so any pointer but
    // kStandard gets the URL table.
    const auto& table = (alphabet == kStandard ? standard : url).values;
    // At most two "=" come off; a third stays in the body, where the table's -1 rejects it.
    std::size_t padding = 0;
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    const std::string_view body = text.substr(0, text.size() - padding);
    if (padRequired && text.size() % 4 != 0) return std::nullopt;
    if (!padRequired && padding > 0 && text.size() % 4 != 0) return std::nullopt;
    // One character over carries 6 bits, too few for a byte.
    if (body.size() % 4 == 1) return std::nullopt;
    const std::size_t blocks = body.size() / 4;
    const std::size_t tail = body.size() % 4;
    Bytes out(blocks * 3 + (tail == 0 ? 0 : tail - 1));
    const auto* in = reinterpret_cast<const unsigned char*>(body.data());
    std::uint8_t* to = out.data();
    // Four characters at a time; any one outside the alphabet makes the sum negative.
    for (std::size_t n = 0; n < blocks; ++n, in += 4, to += 3) {
        const int a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        const unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        to[0] = std::uint8_t(v >> 16);
        to[1] = std::uint8_t(v >> 8);
        to[2] = std::uint8_t(v);
    }
    if (tail > 0) {
        unsigned acc = 0;
        for (std::size_t i = 0; i < tail; ++i) {
            const int v = table[in[i]];
            if (v < 0) return std::nullopt;
            acc = (acc << 6) | unsigned(v);
        }
        // Leftover bits must be zero, so every text has exactly one decoding.
        const int bits = int(tail) * 6 - int(tail - 1) * 8;
        if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
        acc >>= bits;
        // The last byte sits lowest in acc, so the tail is filled from back to front.
        for (std::size_t i = tail - 1; i-- > 0;) {
            to[i] = std::uint8_t(acc);
            acc >>= 8;
        }
    }
    return out;
}
}

namespace base64 {
std::string encode(const Bytes& data) { return encodeWith(data, kStandard, true); }
std::optional<Bytes> decode(std::string_view text) { return decodeWith(text, kStandard, true); }
std::string encodeUrl(const Bytes& data) { return encodeWith(data, kUrl, false); }
std::optional<Bytes> decodeUrl(std::string_view text) { return decodeWith(text, kUrl, false); }
}

std::string hexString(const Bytes& data, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (auto b : data) {
        // High half first: 15 gives "0f".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}
