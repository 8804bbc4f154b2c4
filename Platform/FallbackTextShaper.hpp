#pragma once
#include "Platform/TextShaper.hpp"

namespace tarnwick::platform {

// Measures text without any font: every character advances half the font size, whatever its weight; the
// ascent is 0.8 and the descent 0.2 of the size, with no leading, so a line is as tall as the size. What
// views lay out with when no font service is installed.
class FallbackTextShaper : public TextShaper {
public:
    static constexpr double advancePerEm = 0.5;
    static constexpr double ascentPerEm = 0.8;
    static constexpr double descentPerEm = 0.2;

    FontMetrics metrics(const Font& font) const override;
    double advance(std::string_view text, const Font& font) const override;
};

}
