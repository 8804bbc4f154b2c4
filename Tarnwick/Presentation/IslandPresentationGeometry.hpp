#pragma once
#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/AdaptiveIslandOpacity.hpp"
#include "Tarnwick/Presentation/IslandPresentationArea.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"

namespace tarnwick {

// Compact or expanded, the display's geometry and whether this display shows pop-ups.
struct IslandPresentationGeometry : IslandPresentationArea {
    using PresentationStyle = IslandViewModel::PresentationStyle;
    explicit IslandPresentationGeometry(ObservableObject* owner) : IslandPresentationArea(owner) {}

    // Where a presentation made without a geometry is laid out until the controller assigns one.
    static NotchGeometry fallbackGeometry();

    AdaptiveIslandOpacity adaptiveOpacity;
    Published<PresentationStyle> presentationStyle { m_owner, PresentationStyle::compact };
    Published<bool> isPinned { m_owner, false };
    Published<NotchGeometry> geometry { m_owner, fallbackGeometry() };
    Published<bool> showsPopups { m_owner, true };
};

}
