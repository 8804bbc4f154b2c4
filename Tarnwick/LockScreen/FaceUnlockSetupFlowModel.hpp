#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel : public ObservableObject {
public:
    enum class Step { closed, intro, password, enroll, done };
    Published<Step> step { this, Step::closed };
    // Back to the closed step; the enrolment's tasks join with the flow itself.
    void cancel() {
        if (step.get() != Step::closed) step = Step::closed;
    }
};

}
