/*
 * Scales fixed per-em factors by the font size; width depends on the code point count, not on the
 * characters.
 */
#include "Platform/Sim/FixedMetricTextShaper.hpp"

namespace tarnwick::platform::sim {

FontMetrics FixedMetricTextShaper::metrics(const Font& font) const {
    return { font.size * ascentPerEm, font.size * descentPerEm, 0 };
}

double FixedMetricTextShaper::advance(std::string_view text, const Font& font) const {
    return double(splitCodePoints(text).size()) * font.size * advancePerEm;
}

}
