#include "Tarnwick/LockScreen/FaceUnlockSetupChrome.hpp"

#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View FaceUnlockSetupChrome::apply(ui::View content) const {
    if (!flow) return content;
    return content.observe(*flow);
}

}
