#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The contact monogram's text rule; the card views draw it.
struct AvatarMonogramLabel {
    // The upper-cased first letters of the name's first two pieces that have a letter, the name split at
    // white space, "@" and "." once bidi marks are gone; none when no piece has a letter.
    static std::optional<std::string> initials(std::string_view name);
};

}
