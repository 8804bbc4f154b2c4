#pragma once
#include <cstdint>
#include <optional>

#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// The brightness controls displays offer in hardware: a panel's backlight, a monitor's own setting. Each
// answer is absent where the display has no such control.
class DisplayBrightness {
public:
    struct Reading {
        // 0 on success, and then the level.
        std::int32_t status { 0 };
        float level { 0 };
    };

    virtual ~DisplayBrightness() = default;

    virtual std::optional<Reading> level(std::uint32_t displayID) const = 0;
    // 0 once the write was sent; a failure found later is announced by `writeDidFail`.
    virtual std::optional<std::int32_t> setLevel(std::uint32_t displayID, float level) = 0;
    virtual std::optional<bool> canChange(std::uint32_t displayID) const = 0;
    // Whether a translucent panel can be shown over the display (on X, only with a compositing manager).
    virtual bool canDimInSoftware(std::uint32_t displayID) const = 0;

    // On the main thread: a write that was sent did not take.
    Signal<std::uint32_t> writeDidFail;
    // On the main thread: which displays have a control changed (a slow detection answered).
    Signal<> controlsDidChange;
};

}
