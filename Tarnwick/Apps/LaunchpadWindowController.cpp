#include "Tarnwick/Apps/LaunchpadWindowController.hpp"

namespace tarnwick {

LaunchpadWindowController& LaunchpadWindowController::shared() {
    static auto* controller = new LaunchpadWindowController;
    return *controller;
}

}
