#include "Tarnwick/Passwords/PasswordVault.hpp"

namespace tarnwick {

PasswordVault& PasswordVault::shared() {
    static PasswordVault vault;
    return vault;
}

}
