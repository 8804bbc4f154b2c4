#pragma once
#include <functional>

#include "UI/UI.hpp"

namespace tarnwick {

// The open island's layout factor and the pixels a point of the display that draws it. Island views give
// every length in unscaled points and multiply it by `factor`, without rounding.
struct IslandLayoutScale {
    double factor { 1 };
    double displayScale { 2 };
    bool operator==(const IslandLayoutScale&) const = default;
};

// A length in unscaled points at `factor`, and back; a factor of 1 leaves it exact.
inline double scaled(double value, double factor) { return factor == 1 ? value : value * factor; }
inline double unscaled(double value, double factor) { return factor == 1 ? value : value / factor; }

// Outside an island tree, and inside every scaled control: design size on a two-pixel display.
struct IslandLayoutScaleKey {
    using Value = IslandLayoutScale;
    static Value defaultValue() { return {}; }
};

// A font in unscaled points.
struct IslandFont {
    double size { 13 };
    ui::Weight weight { ui::Weight::regular };
    ui::FontDesign design { ui::FontDesign::standard };
    bool operator==(const IslandFont&) const = default;
};

// The system font of `font` at the island's factor.
struct IslandFontModifier {
    ui::View content;
    IslandFont font;
    ui::View body(const ui::Environment& env) const;
    static double pointSize(const IslandFont& font, double factor) { return factor == 1 ? font.size : font.size * factor; }
};
ui::View islandFont(ui::View content, const IslandFont& font);

// Its body is `content` called with the environment's layout scale.
struct IslandScaled {
    std::function<ui::View(const IslandLayoutScale&)> content;
    ui::View body(const ui::Environment& env) const { return content(env.get<IslandLayoutScaleKey>()); }
    TARNWICK_VIEW_MODIFIERS
};

// Magnifies a system control drawn at its natural size, so the layout around it sees the magnified size.
struct IslandScaledControlLayout final : ui::Layout {
    double factor { 1 };
    explicit IslandScaledControlLayout(double f) : factor(f) {}
    Size sizeThatFits(const ui::ProposedSize& proposal, const ui::LayoutSubviews& subviews) const override;
    void placeSubviews(const Rect& bounds, const ui::ProposedSize& proposal, const ui::LayoutSubviews& subviews) const override;
};

struct IslandScaledControl {
    ui::View content;
    ui::View body(const ui::Environment& env) const;
};
ui::View islandScaledControl(ui::View content);

}
