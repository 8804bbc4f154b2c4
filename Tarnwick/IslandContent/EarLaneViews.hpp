#pragma once
#include <memory>
#include <string>

#include "Tarnwick/IslandContent/CrownReadouts.hpp"
#include "Tarnwick/IslandContent/EarSlot.hpp"
#include "UI/Controls.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class CrownEarDragState;
class IslandPresentation;
class IslandViewModel;

// The symbol of a lane button, in the lane's size.
struct EarLaneGlyph {
    std::string systemImage;
    double scale { 1 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The plate of a readout or lane button: lit while hovered or pressed, and while what it opens is open.
ui::ButtonStyle EarLaneButtonStyle(bool isOpen);

// The thin rule between two readouts of a lane.
struct EarLaneDivider {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A lane drawn as readouts or as icons: the icons mode shows the icons, the text mode the readouts, and the
// automatic one the readouts where they fit, else the icons.
struct CrownReadoutLayout {
    CrownReadoutMode mode { CrownReadoutMode::automatic };
    ui::View readouts;
    ui::View icons;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A lane while the readout editor is open on either lane: its readouts on an outlined plate. Until the
// drag between lanes joins it, readouts are moved in the editor pane.
struct CrownEditorEarLane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<CrownEarDragState> dragState;
    EarPosition lane { EarPosition::left };
    double width { 0 };  // unscaled
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The readout being dragged; nothing while none is.
struct CrownEarDragGhost {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<CrownEarDragState> dragState;
    bool isPinned { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Runs the drag of readouts between the lanes over `content`, measured in "tarnwick.crowneardrag". Until
// the drag joins it the content passes through unchanged.
struct CrownEarDragCoordinator {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::shared_ptr<CrownEarDragState> dragState;
    bool isEditing { false };
    bool gestureActive { false };
    ui::View apply(ui::View content) const;
};

inline constexpr const char* crownEarDragCoordinateSpace = "tarnwick.crowneardrag";

}
