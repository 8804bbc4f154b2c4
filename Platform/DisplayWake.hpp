#pragma once
#include <string>

namespace tarnwick::platform {

// Wakes the displays and restarts the idle countdown, as a key press would, without sending any input.
class DisplayWake {
public:
    virtual ~DisplayWake() = default;
    // `who` names the caller for the system's records where it keeps any.
    virtual void declareUserActivity(const std::string& who) = 0;
};

}
