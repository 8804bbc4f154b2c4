#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"

namespace tarnwick {

namespace platform {
class AudioOutputs;
}
class VolumeAudit;

struct AudioOutputDevice {
    std::uint32_t id { 0 };
    std::string name;
    bool operator==(const AudioOutputDevice&) const = default;
};

// Follows the system's default output device: its volume, mute and name, and the list of output devices,
// calling back on each change; sets the volume and mute. It never changes which device is the default.
// Main thread only.
class AudioService {
public:
    // Levels closer than this are the same level.
    static constexpr float levelTolerance = 0.0001f;

    // Over the installed platform's outputs and the shared audit.
    AudioService();
    AudioService(std::shared_ptr<platform::AudioOutputs> outputs, VolumeAudit& audit);
    ~AudioService();
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    float volume { 0 };
    bool isMuted { false };
    // 0: none.
    std::uint32_t outputDeviceID { 0 };
    // "Output" for a device without a name.
    std::string outputDeviceName;
    // Devices with output streams, by name.
    std::vector<AudioOutputDevice> outputDevices;
    // Set by the owner once it has read the first levels; until then adopting a device reports nothing.
    bool hasInitialReading { false };

    std::function<void(float)> onVolumeChange;
    std::function<void(bool)> onMuteChange;
    // The name of a newly adopted device.
    std::function<void(const std::string&)> onOutputDeviceChange;
    // The volume and mute read fresh after a device change.
    std::function<void(float, bool)> onLevelsReset;
    std::function<void(const std::vector<AudioOutputDevice>&)> onOutputDevicesChange;

    void installDefaultDeviceListener();
    void installDeviceListListener();
    // Adopts the current default output device.
    void switchOutputDevice(bool notify = false);
    void setVolume(float level);
    void setMuted(bool muted);

    std::vector<AudioOutputDevice> outputDeviceList() const;
    // The current device's levels as the system reports them now; none when they cannot be read.
    std::optional<float> readOutputVolume() const;
    std::optional<bool> readOutputMute() const;

private:
    void refreshDevices(bool notify);
    void installLevelListeners();
    void removeLevelListeners();
    void volumeDidChange();
    void muteDidChange();

    std::shared_ptr<platform::AudioOutputs> m_outputs;
    VolumeAudit& m_audit;
    Cancellable m_defaultDeviceListener;
    Cancellable m_deviceListListener;
    Cancellable m_volumeListener;
    Cancellable m_muteListener;
};

}
