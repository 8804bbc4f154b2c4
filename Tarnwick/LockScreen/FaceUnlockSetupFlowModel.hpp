#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

class FaceUnlockSetupFlowModel : public ObservableObject {
public:
    enum class Step { closed, intro, password, enroll, done };
    Published<Step> step { this, Step::closed };
};

}
