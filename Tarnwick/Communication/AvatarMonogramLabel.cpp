#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Foundation/Utf8.hpp"
#include "Tarnwick/Communication/ContactHandles.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"

namespace tarnwick {

std::optional<std::string> AvatarMonogramLabel::initials(std::string_view name) {
    const std::string stripped = contacthandles::strippingBidiMarks(name);
    std::string letters;
    int taken = 0;
    bool inPiece = false, pieceHasLetter = false;
    for (std::size_t i = 0; i < stripped.size() && taken < 2;) {
        const UChar32 c = scalars::next(stripped, i);
        if (u_isUWhiteSpace(c) || c == '@' || c == '.') {
            inPiece = false;
            continue;
        }
        if (!inPiece) {
            inPiece = true;
            pieceHasLetter = false;
        }
        if (!pieceHasLetter && scalars::isLetter(c)) {
            pieceHasLetter = true;
            appendUtf8(letters, char32_t(c));
            ++taken;
        }
    }
    if (letters.empty()) return std::nullopt;
    icu::UnicodeString upper = icu::UnicodeString::fromUTF8(letters);
    upper.toUpper(icu::Locale::getRoot());
    std::string out;
    upper.toUTF8String(out);
    return out;
}

}
