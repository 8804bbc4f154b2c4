#include "Tarnwick/WindowShelf/WindowShelfCountBadge.hpp"

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

namespace {
}

std::string WindowShelfCountBadge::label(int count, bool isPartial) {
    if (count >= 100) return "99+";
    return std::to_string(count) + (isPartial ? "+" : "");
}

ui::View WindowShelfCountBadge::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const std::string text = label(count, isPartial);
    const double size = text.size() >= 3 ? 8.5 : 10.5;
    return ui::Text(ui::verbatim, text)
        .font(ui::Font::system(scaled(size, f), ui::Weight::semibold).monospacedDigit())
        .foregroundStyle(ui::primary.opacity(0.78))
        .padding(ui::Edge::horizontal, text.size() >= 2 ? scaled(5.5, f) : 0)
        .frame(ui::minWidth(scaled(22, f)).minHeight(scaled(22, f)))
        .background(SteadyGlass { .cornerRadius = 11,
                                  .tint = dark ? ui::Color::black.opacity(0.2) : ui::Color::white.opacity(0.12),
                                  .isInteractive = true })
        .clipShape(ui::Capsule(ui::CornerStyle::continuous))
        .shadow(ui::Color::black.opacity(dark ? 0.18 : 0.11), scaled(2.5, f), 0, scaled(1, f))
        .frame(ui::minWidth(scaled(minimumHitSize, f)).minHeight(scaled(minimumHitSize, f)))
        .contentShape(ui::Rectangle());
}

}
