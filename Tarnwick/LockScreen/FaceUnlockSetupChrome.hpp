#pragma once
#include "UI/View.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel;

// The settings header's actions while Face Unlock setup may run, drawn again as the flow moves. The setup's
// own chrome joins it with the setup's steps.
struct FaceUnlockSetupChrome {
    FaceUnlockSetupFlowModel* flow { nullptr };
    ui::View apply(ui::View content) const;
};

}
