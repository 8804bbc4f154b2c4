#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"

namespace tarnwick::platform {
struct Screen;
}

namespace tarnwick {

class IslandPresentation;

// The pure steps of one display's layout pass; IslandController::layoutPanel applies them to the panel.

// What the panel must cover for the island's state, and whether the island shows at all.
struct IslandEnvelope {
    bool visible { false };
    Rect envelope;
    bool operator==(const IslandEnvelope&) const = default;
};
IslandEnvelope islandEnvelope(const IslandPresentation& presentation, const NotchGeometry& geometry);

// The display's geometry for this pass: compact width from the readouts, open size from what the island
// shows, the expanded scale from the island-scale setting.
NotchGeometry layoutGeometry(const IslandPresentation& presentation, const platform::Screen* screen,
                             const std::vector<platform::Screen>& allScreens);

// The panel's frame: the envelope, the open island with its docks, menus and extensions, magnified by the
// island scale and grown by the shadow margins.
Rect panelFrame(const IslandPresentation& presentation, const NotchGeometry& geometry, const Rect& envelope,
                int screenCount);

// What the adaptive background samples, or none while the island is compact, hidden or plain.
struct AdaptiveOpacityConditions {
    std::uint32_t displayID { 0 };
    Rect screenFrame;
    bool visible { false };
    bool islandsHidden { false };
    bool isDark { false };
    bool isDormant { false };
    bool reduceTransparency { false };
};
std::optional<AdaptiveIslandOpacity::Target> adaptiveOpacityTarget(const IslandPresentation& presentation,
                                                                   const AdaptiveOpacityConditions& conditions);

}
