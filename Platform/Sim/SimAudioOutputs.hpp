#pragma once
#include "Platform/AudioOutputs.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// No audio output until a test adds some; the first one added plays by default.
class SimAudioOutputs final : public AudioOutputs {
public:
    explicit SimAudioOutputs(RunLoop& loop) : m_announcer(loop) {}

    std::vector<AudioOutputDevice> devices() const override { return m_devices; }
    std::optional<std::uint32_t> defaultDevice() const override { return m_default; }
    // Unknown identifiers change nothing; each change is announced on the next turn.
    void setDefaultDevice(std::uint32_t identifier) override;

    // Scripting.
    AudioOutputDevice add(std::string name);
    void remove(std::uint32_t identifier);
    std::vector<std::uint32_t> defaultRequests;

private:
    void announce();
    SimAnnouncer m_announcer;
    std::vector<AudioOutputDevice> m_devices;
    std::optional<std::uint32_t> m_default;
    std::uint32_t m_next { 1 };
};

}
