#pragma once
#include <optional>

#include "Foundation/Published.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"

namespace tarnwick {

// Where a dragged header readout goes: into `lane`, in front of `before` (none: at the lane's end).
struct CrownDragPlacement {
    EarPosition lane { EarPosition::left };
    std::optional<EarSlot> before;
    bool operator==(const CrownDragPlacement&) const = default;
};

// The drag of a header readout between the lanes; one per island content view, for its lifetime.
class CrownEarDragState : public ObservableObject {
public:
    Published<std::optional<EarSlot>> draggingSlot { this, std::nullopt };
    Published<std::optional<CrownDragPlacement>> target { this, std::nullopt };

    // Ends a drag: nothing dragged, no target.
    void reset() {
        if (draggingSlot.get()) draggingSlot = std::nullopt;
        if (target.get()) target = std::nullopt;
    }
};

}
