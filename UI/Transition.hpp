#pragma once
#include <optional>

#include "UI/Geometry.hpp"

namespace tarnwick::ui {

// How a view enters when an animated update inserts it (from these values to its own), or leaves when one
// removes it (from its own values to these). Fields combine.
struct TransitionEffect {
    std::optional<double> opacity {};   // the opacity it starts at
    std::optional<double> scale {};     // the scale it starts at, about its centre
    double offsetX { 0 }, offsetY { 0 };
    std::optional<Edge> edge {};        // starts its own size beyond this edge

    TransitionEffect combined(const TransitionEffect& o) const;
    bool operator==(const TransitionEffect&) const = default;
};

// How a text shows a change of its content in an animated update. Numeric text rolls the digits that changed,
// upwards when the number grows (or as `countsDown` or the change of `value` says), and keeps the others.
struct ContentTransition {
    enum class Kind { identity, numericText } kind { Kind::identity };
    std::optional<bool> countsDown {};  // none: the direction of the change of the text's numbers
    std::optional<double> value {};     // the number shown, where the caller knows it

    static ContentTransition identity() { return {}; }
    static ContentTransition numericText() { return { Kind::numericText }; }
    static ContentTransition numericText(bool countsDown) { return { Kind::numericText, countsDown }; }
    static ContentTransition numericText(double value) { return { Kind::numericText, std::nullopt, value }; }

    bool operator==(const ContentTransition&) const = default;
};

struct AnyTransition {
    TransitionEffect insertion {};
    TransitionEffect removal {};

    static AnyTransition identity() { return {}; }
    static AnyTransition opacity() { return symmetric({ .opacity = 0 }); }
    static AnyTransition scale(double from = 0) { return symmetric({ .scale = from }); }
    static AnyTransition move(Edge edge) { return symmetric({ .edge = edge }); }
    static AnyTransition offset(double x, double y) { return symmetric({ .offsetX = x, .offsetY = y }); }
    // In from the trailing edge, out towards the leading one, fading.
    static AnyTransition push() { return { { .opacity = 0, .edge = Edge::trailing }, { .opacity = 0, .edge = Edge::leading } }; }
    static AnyTransition asymmetric(const AnyTransition& insertion, const AnyTransition& removal) { return { insertion.insertion, removal.removal }; }
    AnyTransition combined(const AnyTransition& o) const { return { insertion.combined(o.insertion), removal.combined(o.removal) }; }

    bool operator==(const AnyTransition&) const = default;

private:
    static AnyTransition symmetric(TransitionEffect e) { return { e, e }; }
};

}
