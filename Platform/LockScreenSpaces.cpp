#include "Platform/LockScreenSpaces.hpp"

namespace tarnwick::platform {

std::shared_ptr<LockScreenSpaces>& LockScreenSpaces::installed() {
    static std::shared_ptr<LockScreenSpaces> spaces;
    return spaces;
}

}
