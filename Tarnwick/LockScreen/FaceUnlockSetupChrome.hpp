#pragma once
#include "UI/View.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel;

// What a host puts on the controls that give way while a Face Unlock setup is open: they fade out (0.2 s,
// none with reduced motion), take no clicks and leave the accessibility tree until the setup closes.
struct FaceUnlockSetupChrome {
    FaceUnlockSetupFlowModel* flow { nullptr };
    ui::View apply(ui::View content) const;
};

}
