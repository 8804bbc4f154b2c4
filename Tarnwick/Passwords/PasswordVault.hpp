#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

class PasswordVault : public ObservableObject {
public:
    static PasswordVault& shared();
    // True while the vault's unlock prompt is on screen.
    Published<bool> isAuthenticating { this, false };
};

}
