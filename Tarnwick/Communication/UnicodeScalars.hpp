#pragma once
#include <cstdint>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

// Walking UTF-8 text by Unicode scalar and testing general categories, for the communication text rules.
namespace tarnwick::scalars {

// The scalar at `i`, advancing `i`; a malformed sequence gives U+FFFD.
inline UChar32 next(std::string_view text, std::size_t& i) {
    UChar32 c = 0;
    std::int32_t at = std::int32_t(i);
    U8_NEXT(text.data(), at, std::int32_t(text.size()), c);
    i = std::size_t(at);
    return c < 0 ? 0xFFFD : c;
}

template <class F> bool any(std::string_view text, F&& test) {
    for (std::size_t i = 0; i < text.size();)
        if (test(next(text, i))) return true;
    return false;
}

inline bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
inline bool isLetterOrMark(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0; }
inline bool isDecimalDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }
// Category Zs and the tab.
inline bool isBlank(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

}
