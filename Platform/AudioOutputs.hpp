#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// One device that sound can play through.
struct AudioOutputDevice {
    // Never 0, which means no device.
    std::uint32_t identifier { 0 };
    std::string name;
    bool operator==(const AudioOutputDevice&) const = default;
};

// The system's audio outputs and which one plays by default. Reads answer from what the sound server last
// said; a change of either is announced on the main thread.
class AudioOutputs {
public:
    virtual ~AudioOutputs() = default;

    virtual std::vector<AudioOutputDevice> devices() const = 0;
    virtual std::optional<std::uint32_t> defaultDevice() const = 0;
    // Asks for that device to play by default; the change is announced once the system made it.
    virtual void setDefaultDevice(std::uint32_t identifier) = 0;

    Signal<> devicesDidChange;
};

}
