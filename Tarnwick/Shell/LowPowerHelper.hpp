#pragma once
#include <functional>

#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// The client of the privileged low-power daemon. Until the daemon and its client join, no request is ever
// applied: the completion answers false, once, on the main queue.
class LowPowerHelper {
public:
    static void setLowPowerMode(bool enabled, std::function<void(bool applied)> completion) {
        (void)enabled;
        MainQueue::shared().async([completion = std::move(completion)] {
            if (completion) completion(false);
        });
    }
};

}
