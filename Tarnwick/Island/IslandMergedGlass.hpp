#pragma once
#include <optional>

#include "UI/Materials.hpp"
#include "UI/PlatformViewHost.hpp"
#include "UI/Style.hpp"

namespace tarnwick {

// The shell's glass made of two platform glass views, a crown along the top and the body below it, that a
// glass container merges into one silhouette. Not flipped: its own frames have y growing upwards from the
// bottom edge. Created only in code.
class IslandMergedGlassView final : public ui::PlatformView {
public:
    struct Configuration {
        double cornerRadius { 0 };
        double bodySideInset { 0 };
        double shoulderHeight { 0 };
        double scale { 1 };
        double strength { 1 };
        std::optional<ui::Color> tint {};
        bool matchesDockPerimeter { false };
        bool operator==(const Configuration&) const = default;
    };

    // The glass container: merges the glass views inside it that lie within `spacing` of each other.
    struct GlassContainer {
        Rect frame {};
        double spacing { 0 };
        double alpha { 1 };
        bool hidden { false };
    };
    struct PlainView {
        Rect frame {};
    };

    GlassContainer glassContainer {};
    PlainView glassContentView {};
    // Both in the content view, the body first and the crown in front of it.
    ui::GlassPlatformView crownGlassView {};
    ui::GlassPlatformView bodyGlassView {};
    double opticalCornerRadius { 0 };
    double bodySideInset { 0 };
    double shoulderHeight { 0 };
    double scale { 1.0 };
    bool matchesDockPerimeter { false };

    IslandMergedGlassView();

    // Does nothing when the view already holds these values.
    void apply(const Configuration& configuration);
    void layout();
    void setFrame(const Rect& frame) override;
    // The crown and the body drawn as one glass over their union, in the hosting root's top-left space.
    std::optional<ui::HostedRoot> hostedRoot() const override;

    int configurationsApplied() const { return m_applied; }
    int layouts() const { return m_layouts; }

private:
    int m_applied { 0 };
    int m_layouts { 0 };
};

// The declarative wrapper of the merged glass view.
struct IslandMergedGlassBackdrop {
    double cornerRadius { 0 };  // scaled by the caller, as the two below
    double bodySideInset { 0 };
    double shoulderHeight { 0 };
    double scale { 1 };
    double strength { 1 };
    std::optional<ui::Color> tint {};
    bool matchesDockPerimeter { false };

    IslandMergedGlassView::Configuration configuration() const {
        return { cornerRadius, bodySideInset, shoulderHeight, scale, strength, tint, matchesDockPerimeter };
    }
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
