#pragma once
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/SerialQueue.hpp"

namespace tarnwick {

class UserDefaults;

// Watches reported volume levels for changes no user action explains: a sharp drop or a mute with no key
// and no island control shortly before. Times are system uptime.
struct VolumeAnomalyDetector {
    static constexpr double window = 2.0;
    static constexpr double flagSpacing = 30.0;
    static constexpr float dropThreshold = 0.25f;

    struct Level {
        double at;
        float level;
    };
    std::vector<Level> levels;
    double lastKeyEventAt { std::numeric_limits<double>::lowest() };
    double lastIntentAt { std::numeric_limits<double>::lowest() };
    double lastFlagAt { std::numeric_limits<double>::lowest() };

    // The anomaly's message, or none.
    std::optional<std::string> observeVolume(float level, double t);
    std::optional<std::string> observeMute(bool muted, double t);
};

// A short history of everything that touched the output volume, and an anomaly log. Entries stay in
// memory; only an anomaly block, with the history, reaches "volume-audit.log". Called from the main thread
// and from the key tap's thread.
class VolumeAudit {
public:
    enum class Kind { keyEvent, auxKey, panelSlider, glanceWidget, tileAction, write, device, deviceSwitch };

    static constexpr const char* enabledKey = "tarnwick.volumeAudit";
    static constexpr const char* fileName = "volume-audit.log";
    static constexpr const char* previousFileName = "volume-audit.1.log";
    static constexpr std::size_t ringLimit = 240;
    static constexpr std::uintmax_t rotationSize = 1'000'000;

    // What the audit reads the time from; the main loop's clocks unless a test gives others.
    struct Clocks {
        std::function<double()> uptime;
        std::function<Date()> date;
    };

    // The application's audit, logging to "Library/Logs/Tarnwick".
    static VolumeAudit& shared();
    // Without defaults it reads the standard ones, and without a folder it logs to Paths::logs(), each as
    // they are at the time.
    explicit VolumeAudit(UserDefaults* defaults = nullptr, std::filesystem::path folder = {}, Clocks clocks = {});
    ~VolumeAudit();
    VolumeAudit(const VolumeAudit&) = delete;
    VolumeAudit& operator=(const VolumeAudit&) = delete;

    // Reads the setting on every call: on unless it is stored false.
    bool isEnabled() const;
    static const char* text(Kind kind);
    std::string makeEntry(Kind kind, const std::string& detail, double uptime) const;

    // An entry that only joins the history (the audio service's writes and device reports).
    void record(Kind kind, const std::string& detail);
    // An entry with its effect on the detector: a key event is the pending key time, a user action an
    // intent, a device switch starts a fresh level window.
    void note(Kind kind, const std::string& detail);
    void markLaunch();
    // A level the device has now; an anomaly is appended to the log.
    void volumeObserved(float level);
    void muteObserved(bool muted);
    void dumpAnomaly(const std::string& message);
    // Input idle times and the frontmost application.
    std::string contextLine() const;

    std::vector<std::string> entries() const;
    VolumeAnomalyDetector detector() const;
    std::filesystem::path url() const;
    // Waits for the file writes queued so far.
    bool drain(double timeoutSeconds = 10.0) { return m_queue.drain(timeoutSeconds); }

private:
    void recordLocked(std::string entry);
    void observe(const std::function<std::optional<std::string>(VolumeAnomalyDetector&, double now)>& rule);
    std::string localTime(Date date) const;
    static void append(const std::filesystem::path& file, const std::string& block);

    UserDefaults* m_defaults;
    Clocks m_clocks;
    mutable std::mutex m_lock;
    std::vector<std::string> m_ring;
    VolumeAnomalyDetector m_detector;
    std::optional<double> m_pendingKeyEventAt;
    std::filesystem::path m_folder;
    SerialQueue m_queue { "com.tarnwick.volume-audit" };
};

}
