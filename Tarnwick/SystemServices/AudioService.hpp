#pragma once
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

struct AudioOutputDevice {
    std::string id;
    std::string name;
    bool operator==(const AudioOutputDevice&) const = default;
};

// The output volume, mute and devices. Reading and driving the sound server join with the audio work;
// until then the service holds what it was last told and counts the listeners it installs.
class AudioService {
public:
    AudioService() = default;
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    float volume { 0 };
    bool isMuted { false };
    std::string outputDeviceName;
    std::vector<AudioOutputDevice> outputDevices;
    bool hasInitialReading { false };

    // All on the main thread.
    std::function<void(float)> onVolumeChange;
    std::function<void(bool)> onMuteChange;
    // The volume and mute of a newly adopted output device.
    std::function<void(float, bool)> onLevelsReset;
    std::function<void(const std::string&)> onOutputDeviceChange;
    std::function<void(const std::vector<AudioOutputDevice>&)> onOutputDevicesChange;

    void setMuted(bool muted) {
        isMuted = muted;
        ++m_muteWrites;
    }
    // The current output device's mute as the sound server reports it now; none when it cannot be read
    // (reading the server joins with the audio work, so until then it is never read).
    std::optional<bool> readOutputMute() const { return std::nullopt; }
    int muteWriteCount() const { return m_muteWrites; }
    void installDefaultDeviceListener() { ++m_defaultDeviceListeners; }
    void installDeviceListListener() { ++m_deviceListListeners; }
    // Adopts the current default output device and reports it.
    void switchOutputDevice() { ++m_deviceSwitches; }

    int defaultDeviceListenerCount() const { return m_defaultDeviceListeners; }
    int deviceListListenerCount() const { return m_deviceListListeners; }
    int deviceSwitchCount() const { return m_deviceSwitches; }

private:
    int m_defaultDeviceListeners { 0 };
    int m_deviceListListeners { 0 };
    int m_deviceSwitches { 0 };
    int m_muteWrites { 0 };
};

}
