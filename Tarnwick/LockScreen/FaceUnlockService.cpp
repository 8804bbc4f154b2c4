#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

namespace tarnwick {

FaceUnlockService& FaceUnlockService::shared() {
    static FaceUnlockService service;
    return service;
}

}
