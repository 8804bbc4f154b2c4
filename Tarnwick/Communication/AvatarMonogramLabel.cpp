#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Foundation/Utf8.hpp"
#include "Tarnwick/Communication/ContactHandles.hpp"
#include "Tarnwick/Communication/UnicodeScalars.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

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

ui::View AvatarMonogramLabel::body(const ui::Environment& env) const {
    const double side = scaled(size, env.get<IslandLayoutScaleKey>().factor);
    if (const auto letters = name ? initials(*name) : std::nullopt)
        return ui::Text(ui::verbatim, *letters).font(ui::Font::system(0.34 * side, ui::Weight::semibold)).foregroundStyle(ui::Color::white).lineLimit(1);
    return ui::Image::system("person.fill").font(ui::Font::system(0.42 * side, ui::Weight::semibold)).foregroundStyle(ui::Color::white.opacity(0.92));
}

}
