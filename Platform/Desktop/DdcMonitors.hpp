#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Bytes.hpp"

namespace tarnwick::platform::desktop {

// Monitors that take commands over DDC/CI. Every call is a slow bus transaction (tens of milliseconds, more
// with retries), so callers make them only off the main thread, one at a time.
class DdcMonitors {
public:
    struct Monitor {
        // Names the monitor in later calls until the next `detect`; never given to another monitor.
        int handle { 0 };
        // The EDID's first block, which is what matches a monitor to its screen.
        Bytes edid;
    };
    // A continuous VCP feature's value and the monitor's maximum for it.
    struct Value {
        int current { 0 };
        int maximum { 0 };
    };

    // VCP feature 0x10, luminance.
    static constexpr unsigned brightnessFeature = 0x10;

    virtual ~DdcMonitors() = default;
    // The monitors that answer DDC/CI on a bus this user may open.
    virtual std::vector<Monitor> detect() = 0;
    virtual std::optional<Value> brightness(int handle) = 0;
    virtual bool setBrightness(int handle, int value) = 0;
};

// Through libddcutil, on the i2c buses of the graphics outputs (and USB monitors). The library is in a module
// beside the executable (tarnwick-ddc.so; ModuleBesideExecutable.hpp; an empty `module` is that one), loaded
// on the first detection that finds such a bus among `devices`: without one no monitor can answer, and the
// library stays out of the process. When the module does not load, no monitor is found (logged).
// Whether `devices` holds a node the library reaches monitors through: an i2c bus, or a USB monitor's hiddev.
bool ddcBusesPresent(const std::filesystem::path& devices);
std::shared_ptr<DdcMonitors> makeLibDdcMonitors(std::filesystem::path module = {}, std::filesystem::path devices = "/dev");

}
