#pragma once
#include <memory>

#include "UI/View.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel;
class IslandPresentation;
class IslandViewModel;

// The settings pane inside the open island. Until its sections arrive it names the section that is open.
struct SettingsPane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    FaceUnlockSetupFlowModel* faceUnlockSetup { nullptr };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
