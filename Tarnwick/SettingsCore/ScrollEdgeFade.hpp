#pragma once
#include "UI/UI.hpp"

namespace tarnwick {

// Fades a scroll view's content out over `length` (unscaled points) at each end along `axis`, only at an
// end beyond which content is hidden; an end that hides nothing stays hard.
struct ScrollEdgeFadeModifier {
    // Which ends hide content: before the start (top or leading), after the end (bottom or trailing).
    struct ClippedEdges {
        bool top { false };
        bool bottom { false };
        bool operator==(const ClippedEdges&) const = default;
    };

    ui::ScrollView content;
    ui::Axis axis { ui::Axis::vertical };
    double length { 18 };
    // "clipped": named apart from the clipping modifier.
    ui::State<ClippedEdges> clippedEdges {};

    // More than 2 points of overflow, and more than 2 points away from that end.
    static ClippedEdges edges(const ui::ScrollGeometry& geometry, ui::Axis axis);
    static constexpr double fadeAnimationDuration = 0.16;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

ui::View scrollEdgeFade(ui::ScrollView scrollView, ui::Axis axis, double length);

}
