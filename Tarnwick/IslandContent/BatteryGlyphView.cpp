#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"

#include <algorithm>

#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View BatteryGlyphView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double h = height * f;
    const double nub = 1.6 * f;
    const double w = bodyWidth(height) * f - nub - 0.8 * f;
    const double level = std::clamp(percentage, 0, 100) / 100.0;
    const bool inside = placement == IslandBatteryPercentagePlacement::inside;
    const ui::ShapeStyle fill = isCharging || isPluggedIn ? ui::ShapeStyle(ui::Color(0.40, 0.98, 0.68))
                                                          : ui::ShapeStyle(ui::primary.opacity(inside ? 0.35 : 0.9));
    const auto percent = ui::Text(std::to_string(std::clamp(percentage, 0, 100)))
                             .font(ui::Font::system((inside ? 8.5 : 11) * f, ui::Weight::semibold).monospacedDigit())
                             .foregroundStyle(ui::primary)
                             .lineLimit(1)
                             .minimumScaleFactor(0.6);
    const auto body = ui::ZStack(ui::Alignment::leading, {
        ui::RoundedRectangle(3.2 * f, ui::CornerStyle::continuous).strokeBorder(ui::primary.opacity(0.45), f),
        ui::RoundedRectangle(1.8 * f, ui::CornerStyle::continuous).fill(fill)
            .frame(ui::width(std::max(0.0, (w - 3 * f) * level)).height(h - 3 * f))
            .padding(ui::Edge::leading, 1.5 * f),
        inside ? ui::View(percent.frame(ui::maxWidth(ui::infinity))) : ui::View(),
    }).frame(ui::width(w).height(h));
    const auto glyph = ui::HStack(0.8 * f, {
        body,
        ui::RoundedRectangle(0.8 * f).fill(ui::primary.opacity(0.45)).frame(ui::width(nub).height(h * 0.36)),
    });
    const std::string label = std::to_string(std::clamp(percentage, 0, 100)) + "%";
    if (inside) return glyph.accessibilityElement().accessibilityLabel(label);
    return ui::HStack(3 * f, { percent, glyph }).accessibilityElement().accessibilityLabel(label);
}

}
