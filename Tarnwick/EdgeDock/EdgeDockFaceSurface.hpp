#pragma once
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The card of a face or an edit tile: with glass on, the glass plate, a light wash, the selected or
// highlighted fill and a top-lit hairline border over the content; with glass off, one flat fill behind it.
// Applied before the card is clipped.
struct EdgeDockFaceSurface {
    ui::View content;
    EdgeDockColor accent;
    bool isSelected { false };
    bool isHighlighted { false };

    // The fill over the glass (or the flat fill): the accent when selected, else the primary colour.
    struct Fill {
        bool isAccent { false };
        double opacity { 0 };
        bool operator==(const Fill&) const = default;
    };
    static Fill fill(bool glass, bool isSelected, bool isHighlighted);
    // The white wash between the glass and the fill; none without glass.
    static double whiteWash(bool glass, bool dark);
    // The border gradient's opacity at the top (it runs to 0 at the bottom); none without glass.
    static double borderTopOpacity(bool glass, bool dark);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

ui::View edgeDockFaceSurface(ui::View content, EdgeDockColor accent, bool isSelected, bool isHighlighted);

// The soft shadow of a card, drawn only outside the card's shape; it takes no hits and is not read out.
struct EdgeDockFaceShadow {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
