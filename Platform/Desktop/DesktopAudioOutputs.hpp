#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AudioOutputs.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::desktop {

// The sound server's sinks through libpulse, which PipeWire's pulse server answers too; a device's
// identifier is its sink index plus one. The client never starts a server of its own: without one there are
// no devices, and where the session names its bus a server that comes later is found. libpulse runs on a thread of its own; what it says
// reaches the main thread whole, one sink list with its default and levels at a time.
class DesktopAudioOutputs final : public AudioOutputs {
public:
    explicit DesktopAudioOutputs(RunLoop& loop);
    ~DesktopAudioOutputs() override;
    DesktopAudioOutputs(const DesktopAudioOutputs&) = delete;
    DesktopAudioOutputs& operator=(const DesktopAudioOutputs&) = delete;

    std::vector<AudioOutputDevice> devices() const override { return m_devices; }
    std::optional<std::uint32_t> defaultDevice() const override { return m_default; }
    void setDefaultDevice(std::uint32_t identifier) override;
    AudioReading<std::string> name(std::uint32_t device) const override;
    AudioReading<float> volume(std::uint32_t device) const override;
    AudioReading<bool> isMuted(std::uint32_t device) const override;
    // Scales every channel, keeping the balance.
    std::int32_t setVolume(std::uint32_t device, float level) override;
    std::int32_t setMuted(std::uint32_t device, bool muted) override;

    struct Pulse;
    struct Levels {
        float volume { 0 };
        bool muted { false };
        bool operator==(const Levels&) const = default;
    };

private:
    friend struct Pulse;
    void apply(std::vector<AudioOutputDevice> devices, std::vector<std::string> names, std::map<std::uint32_t, Levels> levels,
               std::optional<std::uint32_t> fallback);
    RunLoop& m_loop;
    std::vector<AudioOutputDevice> m_devices;
    // The server's sink names, in the order of m_devices.
    std::vector<std::string> m_names;
    std::map<std::uint32_t, Levels> m_levels;
    std::optional<std::uint32_t> m_default;
    std::unique_ptr<Pulse> m_pulse;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
