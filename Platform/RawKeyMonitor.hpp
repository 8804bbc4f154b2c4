#pragma once
#include <cstdint>
#include <functional>

namespace tarnwick::platform {

// A key going down as the keyboard reported it: `keyCode` a virtual key code (49 the space bar),
// `isRepeat` when the key was already down, `modifierFlags` the modifier keys held (an event's flags).
struct RawKeyDown {
    std::uint16_t keyCode { 0 };
    bool isRepeat { false };
    std::uint64_t modifierFlags { 0 };
};

// Listens, without taking anything, to every key press of the session, also while another client (a screen
// locker) grabs the keyboard. Installed it reads nothing; keys are read only while it is enabled, so
// nobody's typing is seen outside the moments that need it. Main thread only.
class RawKeyMonitor {
public:
    using Handler = std::function<void(const RawKeyDown&)>;
    virtual ~RawKeyMonitor() = default;

    // Whether the system lets key presses be listened to this way.
    virtual bool canListen() const = 0;
    // Makes the listener, not enabled; false when it cannot be made. Presses go to `handler` on the main loop.
    virtual bool install(Handler handler) = 0;
    virtual bool isInstalled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void remove() = 0;
};

}
