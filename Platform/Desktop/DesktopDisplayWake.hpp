#pragma once
#include "Platform/DisplayWake.hpp"

namespace tarnwick::platform::desktop {

// The X screen saver reset and DPMS forced on, on the application's display.
class DesktopDisplayWake final : public DisplayWake {
public:
    void declareUserActivity(const std::string& who) override;
};

}
