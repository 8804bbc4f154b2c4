#pragma once
#include <map>
#include <utility>

#include "Platform/AudioOutputs.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// No audio output until a test adds some; the first output added plays by default. Writes apply at once
// and, like every scripted change, are announced on the next turn.
class SimAudioOutputs final : public AudioOutputs {
public:
    explicit SimAudioOutputs(RunLoop& loop) : m_announcer(loop) {}

    std::vector<AudioOutputDevice> devices() const override { return m_devices; }
    std::optional<std::uint32_t> defaultDevice() const override { return m_default; }
    // Unknown identifiers change nothing.
    void setDefaultDevice(std::uint32_t identifier) override;
    AudioReading<std::string> name(std::uint32_t device) const override;
    AudioReading<float> volume(std::uint32_t device) const override;
    AudioReading<bool> isMuted(std::uint32_t device) const override;
    std::int32_t setVolume(std::uint32_t device, float level) override;
    std::int32_t setMuted(std::uint32_t device, bool muted) override;

    // Scripting.
    AudioOutputDevice add(std::string name, float volume = 0.5f, bool muted = false, bool hasOutputStreams = true);
    void remove(std::uint32_t identifier);
    void rename(std::uint32_t identifier, std::string name);
    // The device itself changed its level (another program, the hardware).
    void report(std::uint32_t identifier, float volume);
    void reportMuted(std::uint32_t identifier, bool muted);
    // Non-zero: every read or write of that kind fails with it.
    std::int32_t volumeReadStatus { 0 }, muteReadStatus { 0 }, volumeWriteStatus { 0 }, muteWriteStatus { 0 };
    // False: a volume write is taken but the device keeps its level until a report (a lagging device).
    bool appliesVolumeWrites { true };
    std::vector<std::uint32_t> defaultRequests;
    std::vector<std::pair<std::uint32_t, float>> volumeWrites;
    std::vector<std::pair<std::uint32_t, bool>> muteWrites;

private:
    struct Levels {
        float volume { 0 };
        bool muted { false };
    };
    bool holds(std::uint32_t identifier) const { return m_levels.count(identifier) != 0; }
    void announceList();
    void announceDefault();
    SimAnnouncer m_announcer;
    std::vector<AudioOutputDevice> m_devices;
    std::map<std::uint32_t, Levels> m_levels;
    std::optional<std::uint32_t> m_default;
    std::uint32_t m_next { 1 };
};

}
