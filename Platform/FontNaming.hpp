#pragma once
#include <string>

#include "Platform/Font.hpp"

namespace tarnwick::platform {

// A text shaper that can say which face measures a font, by the name the face reports.
class FontNaming {
public:
    virtual ~FontNaming() = default;
    virtual std::string fontName(const Font& font) const = 0;
};

}
