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
    // False for a device that only records.
    bool hasOutputStreams { true };
    bool operator==(const AudioOutputDevice&) const = default;
};

// A read of one device property: status 0 and the value, or a non-zero status.
template <class T> struct AudioReading {
    std::int32_t status { 0 };
    T value {};
    bool ok() const { return status == 0; }
};

// The system's audio outputs and which one plays by default. Reads answer from what the sound server last
// said, never with a round trip; every change is announced on the main thread.
class AudioOutputs {
public:
    // The status of a read or write on a device the outputs do not hold, or with no sound server.
    static constexpr std::int32_t noSuchDevice = -1;

    virtual ~AudioOutputs() = default;

    virtual std::vector<AudioOutputDevice> devices() const = 0;
    virtual std::optional<std::uint32_t> defaultDevice() const = 0;
    // Asks for that device to play by default; the change is announced once the system made it.
    virtual void setDefaultDevice(std::uint32_t identifier) = 0;

    // An empty name is a device without one.
    virtual AudioReading<std::string> name(std::uint32_t device) const = 0;
    // The scalar volume, 0...1 (the loudest channel), and the mute switch.
    virtual AudioReading<float> volume(std::uint32_t device) const = 0;
    virtual AudioReading<bool> isMuted(std::uint32_t device) const = 0;
    // Answer at once; a write the system later refuses is followed by that device's change signal, so a
    // reader finds the level the device really has.
    virtual std::int32_t setVolume(std::uint32_t device, float level) = 0;
    virtual std::int32_t setMuted(std::uint32_t device, bool muted) = 0;

    // The list or the default changed (either).
    Signal<> devicesDidChange;
    Signal<> defaultDeviceDidChange;
    Signal<> deviceListDidChange;
    // A device's volume or mute changed; carries its identifier.
    Signal<std::uint32_t> volumeDidChange;
    Signal<std::uint32_t> muteDidChange;
};

}
