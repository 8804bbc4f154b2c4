#include "Tarnwick/Glances/GlanceSurface.hpp"

#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

ui::View glanceSurface(ui::View content, double cornerRadius, bool isHighlighted, double glassStrength) {
    return content.background(ui::View(SteadyGlass { .cornerRadius = cornerRadius,
                                                     .tint = isHighlighted ? std::optional(ui::Color::white.opacity(0.08)) : std::nullopt,
                                                     .strength = glassStrength }));
}

}
