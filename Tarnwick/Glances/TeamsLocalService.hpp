#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

// Whether Teams runs, the user's presence in it and the unread count on its Dock tile, read through
// accessibility from what Teams shows: its status item's texts, else the status item's colour, and its
// Dock tile's label. Polled while a Teams widget is placed; main thread only, its readings run elsewhere.
class TeamsLocalService : public ObservableObject {
public:
    enum class Cadence { full, background };

    enum class Presence { available, busy, doNotDisturb, away, beRightBack, offline, inAMeeting, inACall, presenting };
    static std::string_view toRaw(Presence presence);
    // By exact match only.
    static std::optional<Presence> presenceFromRaw(std::string_view raw);

    // The current Teams first, then the classic one.
    static constexpr std::array<std::string_view, 2> teamsBundleIdentifiers { "com.microsoft.teams2", "com.microsoft.teams" };
    static constexpr const char* diagnosticsFileName = "teams-ax-dump.txt";

    // A running application as a reading sees it: the workspace belongs to the main thread, so these are
    // taken there when a reading starts.
    struct Application {
        std::int32_t processIdentifier { 0 };
        std::optional<std::string> bundleIdentifier;
        std::string localizedName;
        bool operator==(const Application&) const = default;
    };

    TeamsLocalService();
    ~TeamsLocalService() override;
    TeamsLocalService(const TeamsLocalService&) = delete;
    TeamsLocalService& operator=(const TeamsLocalService&) = delete;

    Published<bool> isRunning { this, false };
    Published<std::optional<Presence>> presence { this, std::nullopt };
    Published<std::optional<std::string>> unreadBadge { this, std::nullopt };
    Published<bool> accessibilityBlocked { this, false };

    // From stopped: reads at once and starts the timer. Polling: a new cadence reschedules the timer, and
    // entering `full` reads at once when the last reading started 8 s ago or earlier.
    void setCadence(Cadence cadence);
    // Ends the timer and the reading in flight, whose result is then dropped; the published values stay.
    void stop();

    // The cadence while polling; none while stopped.
    std::optional<Cadence> cadence() const;
    bool isSampling() const { return m_sampleTask.has_value(); }
    bool isProbing() const { return m_pixelProbeInFlight; }
    bool hasWrittenDiagnostics() const { return m_wroteDiagnostics; }

    // Main thread: the running Teams, the current one before the classic one.
    static platform::RunningApplicationRef runningTeamsApplication();

    // The reading's steps, on any thread; they touch no service.
    static std::optional<Application> runningTeamsApplication(const std::vector<Application>& running);
    // Teams and its helper processes: bundle identifiers beginning with "com.microsoft.teams", any case.
    static std::vector<Application> teamsLikeApplications(const std::vector<Application>& running);
    // Each status item of the application's extras menu bar, followed by its direct children.
    static std::vector<platform::AccessibilityElementRef> menuBarExtraElements(platform::Accessibility& ax, std::int32_t processIdentifier);
    static std::optional<Presence> presenceFromElements(platform::Accessibility& ax,
                                                        const std::vector<platform::AccessibilityElementRef>& elements);
    static std::optional<Presence> parseTeamsPresence(std::string_view text);
    static std::optional<std::string> readDockBadge(platform::Accessibility& ax, const std::vector<Application>& running, bool trusted);

    // The pixel probe and the diagnostics (TeamsLocalService+Probe.cpp).
    // The first status item with a position and a size; accessibility coordinates (top left of the main display).
    static std::optional<Rect> findStatusItemFrame(platform::Accessibility& ax,
                                                   const std::vector<std::vector<platform::AccessibilityElementRef>>& lists);
    // Only ever available (green), away (yellow) or busy (red).
    static std::optional<Presence> classifyStatusColour(const platform::Bitmap& image);
    // Main thread; the answer arrives there.
    static Task<std::optional<platform::Bitmap>> captureStatusItemImage(Rect frame);
    // The dump's text, dated `now`.
    static std::string accessibilityDump(platform::Accessibility& ax, const std::vector<Application>& applications,
                                         const std::optional<std::string>& badge, Date now);
    // Writes the dump privately and atomically; failures are ignored.
    static void writeAccessibilityDump(platform::Accessibility& ax, const std::vector<Application>& applications,
                                       const std::optional<std::string>& badge, Date now);
    static std::filesystem::path diagnosticsPath();

private:
    struct LocalSnapshot {
        bool isRunning { false };
        std::optional<bool> accessibilityBlocked;
        std::optional<Presence> presence;
        std::optional<std::string> unreadBadge;
        bool needsPixelProbe { false };
        std::optional<Rect> statusItemFrame;
        bool wroteDiagnostics { false };
    };

    static LocalSnapshot readLocalSnapshot(platform::Accessibility& ax, const std::vector<Application>& running, bool trusted,
                                           bool wantsDump, Date now);
    static Task<> read(std::weak_ptr<char> alive, TeamsLocalService* service, std::shared_ptr<platform::Accessibility> ax,
                       std::vector<Application> running, bool trusted, bool wantsDump, Date now, std::uint64_t generation);
    static Task<> probe(std::weak_ptr<char> alive, TeamsLocalService* service, Rect frame);

    void schedulePollTimer();
    void sample();
    void applySnapshot(const LocalSnapshot& snapshot, std::uint64_t generation);
    void startPixelProbe(std::optional<Rect> frame);
    void assignPresence(std::optional<Presence> value);

    std::optional<Timer> m_pollTimer;
    Cadence m_cadence { Cadence::full };
    double m_lastSampleAt { -std::numeric_limits<double>::infinity() };
    std::optional<Task<>> m_sampleTask;
    std::uint64_t m_sampleGeneration { 0 };
    bool m_wroteDiagnostics { false };
    bool m_requestedCaptureAccess { false };
    bool m_pixelProbeInFlight { false };
    // What the timer and the tasks hold weakly.
    std::shared_ptr<char> m_alive { std::make_shared<char>() };
};

}
