#pragma once
#include <memory>
#include <optional>

#include "Tarnwick/IslandContent/CrownReadouts.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

enum class EarSlotStyle { featured, compact };

// One readout of an ear slot. Until the header readouts join it draws the slot's symbol, with the unread
// count of notifications and the time left on a running timer.
struct EarSlotView {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    EarSlotStyle style { EarSlotStyle::compact };
    ui::Alignment alignment { ui::Alignment::center };
    double scale { 1 };
    bool isPinned { false };
    bool usesIconFallback { false };
    std::optional<CrownReadoutMode> readoutModeOverride;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
