#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

class FaceUnlockService : public ObservableObject {
public:
    static FaceUnlockService& shared();
    // Face Unlock authentications in progress.
    Published<int> authenticationRequestCount { this, 0 };
};

}
