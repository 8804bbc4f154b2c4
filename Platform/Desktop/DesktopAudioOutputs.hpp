#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/AudioOutputs.hpp"


namespace tarnwick::platform::desktop {

class PulseSinks;

// Whether libpulse could reach a server now: one named to it (PULSE_SERVER, a client configuration file, the
// display's root window), or a socket where a session's or the computer's server listens. Where none could,
// DesktopAudioOutputs leaves libpulse unloaded until a later try finds one (when its socket appears, or after
// the back-off). Blocking: off the main thread.
bool soundServerMayAnswer();

// The sound server's sinks through libpulse, which PipeWire's pulse server answers too; a device's
// identifier is its sink index plus one. The client never starts a server of its own: without one there are
// no devices. A server that goes away (restarted on an update, say) is tried again at once and then after a
// doubling delay, and at once when its socket appears in its folder. libpulse runs on a thread of its own;
// what it says reaches the main thread whole, one sink list with its default and levels at a time. libpulse is
// in a module (PulseSinks.hpp), loaded by the first try that finds a server that may answer.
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

    // The wait before the next try after consecutive failures: none after the first, then 0.5 s doubling
    // up to 30 s; a connection that succeeds starts it over.
    struct Backoff {
        static constexpr double first = 0.5, longest = 30;
        int failures { 0 };
        double next();
        void reset() { failures = 0; }
    };
    // For the tests: connections begun so far, and when (on the loop's clock) the next one is due.
    std::size_t connectionAttempts() const { return m_attempts; }
    std::optional<double> nextAttemptAt() const { return m_retryAt; }

    struct Pulse;
    struct Levels {
        float volume { 0 };
        bool muted { false };
        bool operator==(const Levels&) const = default;
    };

private:
    friend struct Pulse;
    void connectNow();
    // Once the module's entry was looked up where a server may answer (null when it did not load).
    void pulseLoaded(bool mayAnswer, void* entry);
    void connectionLost(std::uint64_t generation);
    void connectionReady(std::uint64_t generation);
    void watchServerSocket();
    void socketFolderChanged();
    void apply(std::vector<AudioOutputDevice> devices, std::vector<std::string> names, std::map<std::uint32_t, Levels> levels,
               std::optional<std::uint32_t> fallback);
    RunLoop& m_loop;
    std::vector<AudioOutputDevice> m_devices;
    // The server's sink names, in the order of m_devices.
    std::vector<std::string> m_names;
    std::map<std::uint32_t, Levels> m_levels;
    std::optional<std::uint32_t> m_default;
    std::unique_ptr<PulseSinks> m_pulse;
    bool m_loadingPulse { false }, m_pulseMissing { false };
    Backoff m_backoff;
    std::size_t m_attempts { 0 };
    // The generation of the context being tried or connected; lost and ready reports of older ones are stale.
    std::uint64_t m_generation { 0 };
    bool m_connected { false }, m_connecting { false };
    WorkItem m_retry;
    std::optional<double> m_retryAt;
    // The server's socket folder under inotify; its parent while the folder itself is missing.
    int m_inotify { -1 };
    std::optional<RunLoop::Id> m_inotifyWatch;
    std::string m_socketFolder, m_socketName;
    int m_folderWatch { -1 }, m_parentWatch { -1 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
