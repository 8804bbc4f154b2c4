#include "Platform/FallbackTextShaper.hpp"

namespace tarnwick::platform {

FontMetrics FallbackTextShaper::metrics(const Font& font) const {
    return { font.size * ascentPerEm, font.size * descentPerEm, 0 };
}

double FallbackTextShaper::advance(std::string_view text, const Font& font) const {
    return double(splitCodePoints(text).size()) * font.size * advancePerEm;
}

}
