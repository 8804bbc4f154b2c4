#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Tarnwick/Island/CompactDisplayLayout.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The text of the time and date readouts: 13 pt regular, one line, shrinking to 0.72.
ui::View compactReadoutText(ui::View text, double factor);

// One readout in an ear beside the notch.
struct CompactDisplayReadout {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    // Draws a plus for an empty ear while the layout is edited.
    bool showsEmptyPlaceholder { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One ear: its readout centred between the outer inset and the notch, against the notch when it does not fit.
struct CompactDisplayLane {
    std::shared_ptr<IslandViewModel> model;
    EarPosition side { EarPosition::left };
    double earWidth { 0 };
    double outerInset { 0 };
    std::function<ui::View(EarSlot)> readout;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The compact row of a display without a notch: clock, the activity column when it has a width, battery.
struct ExternalCompactReadout {
    ExternalCompactReadoutMetrics metrics;
    ui::View clock;
    ui::View activity;
    ui::View battery;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct CompactIslandTrackTitle {
    std::string title;

    ui::View body(const ui::Environment& env) const;
    bool operator==(const CompactIslandTrackTitle&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

// The dark stage behind previews of the compact island.
struct CompactPreviewStage {
    ui::View body(const ui::Environment& env) const;
    bool operator==(const CompactPreviewStage&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

}
