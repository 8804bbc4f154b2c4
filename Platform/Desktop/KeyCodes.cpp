/*
 * Translates between X keysyms and virtual key codes by linear search of one fixed table, read in
 * either direction. No code or keysym appears twice in it, so each search has at most one answer,
 * and a key outside it gives nullopt.
 */
#include "Platform/Desktop/KeyCodes.hpp"

#include <array>
#include <utility>

namespace tarnwick::platform::desktop {

namespace {

// Virtual key code, keysym (lower-case letters: X reports the unshifted keysym of a key).
constexpr std::array<std::pair<std::uint16_t, unsigned long>, 75> kKeys { {
    { 0, 'a' }, { 1, 's' }, { 2, 'd' }, { 3, 'f' }, { 4, 'h' }, { 5, 'g' }, { 6, 'z' }, { 7, 'x' }, { 8, 'c' },
    { 9, 'v' }, { 11, 'b' }, { 12, 'q' }, { 13, 'w' }, { 14, 'e' }, { 15, 'r' }, { 16, 'y' }, { 17, 't' },
    { 18, '1' }, { 19, '2' }, { 20, '3' }, { 21, '4' }, { 22, '6' }, { 23, '5' }, { 24, '=' }, { 25, '9' },
    { 26, '7' }, { 27, '-' }, { 28, '8' }, { 29, '0' }, { 30, ']' }, { 31, 'o' }, { 32, 'u' }, { 33, '[' },
    { 34, 'i' }, { 35, 'p' }, { 37, 'l' }, { 38, 'j' }, { 39, '\'' }, { 40, 'k' }, { 41, ';' }, { 42, '\\' },
    { 43, ',' }, { 44, '/' }, { 45, 'n' }, { 46, 'm' }, { 47, '.' }, { 50, '`' }, { 49, ' ' },
    { 36, 0xff0d }, { 48, 0xff09 }, { 51, 0xff08 }, { 53, 0xff1b }, { 117, 0xffff }, { 76, 0xff8d },
    { 123, 0xff51 }, { 124, 0xff53 }, { 125, 0xff54 }, { 126, 0xff52 }, { 115, 0xff50 }, { 119, 0xff57 },
    { 116, 0xff55 }, { 121, 0xff56 }, { 56, 0xffe1 },
    { 122, 0xffbe }, { 120, 0xffbf }, { 99, 0xffc0 }, { 118, 0xffc1 }, { 96, 0xffc2 }, { 97, 0xffc3 },
    { 98, 0xffc4 }, { 100, 0xffc5 }, { 101, 0xffc6 }, { 109, 0xffc7 }, { 103, 0xffc8 }, { 111, 0xffc9 },
} };

}

std::optional<std::uint16_t> virtualKeyCode(unsigned long keysym) {
    // The table holds lower-case letters only, so 'Q' (0x51) becomes 'q' (0x71) and finds 12.
    // Other shifted symbols are not folded: '!' finds nothing, though '1' does.
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    // Code 0 is a real answer, the one for 'a', so callers must test the optional and not the
    // number.
    for (auto [code, sym] : kKeys)
        if (sym == keysym) return code;
    return std::nullopt;
}

std::optional<unsigned long> keysymForVirtualKeyCode(std::uint16_t keyCode) {
    for (auto [code, sym] : kKeys)
        if (code == keyCode) return sym;
    return std::nullopt;
}

}
