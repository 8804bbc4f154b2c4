/*
 * Carries UTF-8 text into ICU's UTF-16 strings, examines it there or as a list of scalars, and
 * carries the result back to UTF-8. The tests for white space, letters and numbers look at one
 * scalar at a time and rest on ICU's general categories. The functions share no state and need no
 * order of calls.
 */
#include "TarnwickKit/KitText.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tarnwick::kit_text {

namespace {
icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Tab, U+000A to U+000D and U+0085 are control characters by category, so they are listed by
// value; the categories add the rest, such as the no-break space U+00A0.
bool isWhitespaceOrNewline(char32_t c) {
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR
        || u_charType(UChar32(c)) == U_LINE_SEPARATOR || u_charType(UChar32(c)) == U_PARAGRAPH_SEPARATOR;
}

bool isNumber(char32_t c) {
    const auto t = u_charType(UChar32(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool isLetter(char32_t c) {
    const auto mask = U_GC_L_MASK;
    return (U_MASK(u_charType(UChar32(c))) & mask) != 0;
}

template <class Drop> std::string trimmed(std::string_view s, Drop drop) {
    std::u32string u = scalars(s);
    std::size_t begin = 0, end = u.size();
    while (begin < end && drop(u[begin])) ++begin;
    while (end > begin && drop(u[end - 1])) --end;
    return utf8(std::u32string_view(u).substr(begin, end - begin));
}
}

std::vector<std::string> characters(std::string_view s) {
    std::vector<std::string> out;
    const icu::UnicodeString text = unicode(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without an iterator the text is cut into single scalars, so an "e" followed by U+0301
        // gives two entries instead of one.
        for (char32_t c : scalars(s)) out.push_back(utf8(std::u32string_view(&c, 1)));
        return out;
    }
    it->setText(text);
    int32_t start = it->first();
    // The boundaries are UTF-16 offsets into text, which must outlive the iterator. Empty text
    // reaches DONE at once and gives no entries.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(text.tempSubStringBetween(start, end)));
    return out;
}

std::string uppercased(std::string_view s) { return toUtf8(unicode(s).toUpper(icu::Locale::getRoot())); }
std::string lowercased(std::string_view s) { return toUtf8(unicode(s).toLower(icu::Locale::getRoot())); }

std::string trimmingSpacesAndTabs(std::string_view s) {
    return trimmed(s, [](char32_t c) { return c == ' ' || c == '\t'; });
}

bool isLetterOrNumber(std::string_view character) {
    const auto u = scalars(character);
    if (u.empty()) return false;
    // A letter followed by a combining mark fails, since the mark is in category M; the
    // precomposed "é" passes.
    for (char32_t c : u)
        if (!isLetter(c) && !isNumber(c)) return false;
    return true;
}

// Empty text passes, so a caller that needs a digit must test for emptiness itself. "½" passes
// too.
bool isAllNumeric(std::string_view s) {
    for (char32_t c : scalars(s))
        if (!isNumber(c)) return false;
    return true;
}

bool containsWhitespace(std::string_view s) {
    for (char32_t c : scalars(s))
        if (isWhitespaceOrNewline(c)) return true;
    return false;
}

std::u32string scalars(std::string_view s) {
    std::u32string out;
    const icu::UnicodeString u = unicode(s);
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        out.push_back(char32_t(c));
        // A scalar above U+FFFF takes two UTF-16 units; a step of one would land inside its
        // surrogate pair.
        i += U16_LENGTH(c);
    }
    return out;
}

std::string utf8(std::u32string_view scalars) {
    icu::UnicodeString u;
    for (char32_t c : scalars) u.append(UChar32(c));
    return toUtf8(u);
}

}
