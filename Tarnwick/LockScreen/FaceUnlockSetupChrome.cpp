#include "Tarnwick/LockScreen/FaceUnlockSetupChrome.hpp"

#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

struct FaceUnlockSetupChromeView {
    ui::View content;
    FaceUnlockSetupFlowModel* flow { nullptr };
    ui::View body(const ui::Environment& env) const {
        const bool open = flow->step.get() != FaceUnlockSetupFlowModel::Step::closed;
        const bool reduceMotion = env.get<ui::ReduceMotionKey>();
        return content.opacity(open ? 0 : 1)
            .allowsHitTesting(!open)
            .accessibilityHidden(open)
            .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::easeInOut(0.2)), open)
            .observe(*flow);
    }
};

}  // namespace

ui::View FaceUnlockSetupChrome::apply(ui::View content) const {
    if (!flow) return content;
    return FaceUnlockSetupChromeView { std::move(content), flow };
}

}
