#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The glyphs drawn over a contact's avatar when there is no photo: the initials of the name, or a person
// symbol. The card draws the circle behind it.
struct AvatarMonogramLabel {
    std::optional<std::string> name;
    double size { 34 };  // side of the avatar, unscaled points

    // The upper-cased first letters of the name's first two pieces that have a letter, the name split at
    // white space, "@" and "." once bidi marks are gone; none when no piece has a letter.
    static std::optional<std::string> initials(std::string_view name);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
