#pragma once
#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/ApplicationGroups.hpp"
#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/Desktop/ProcessTable.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::desktop {

class DBusSignal;
class DesktopWorkspace;

// One running instance of an application with a desktop entry: its main process and the processes below it.
class DesktopRunningApplication final : public RunningApplication {
public:
    std::int32_t processIdentifier() const override { return m_pid; }
    std::optional<std::string> bundleIdentifier() const override { return m_bundleIdentifier; }
    std::string localizedName() const override { return m_name; }
    std::optional<std::filesystem::path> executableURL() const override { return m_executable; }
    std::optional<std::filesystem::path> bundleURL() const override { return m_bundleURL; }
    bool isActive() const override { return m_active; }
    bool isHidden() const override;
    bool isTerminated() const override { return m_terminated; }
    ActivationPolicy activationPolicy() const override { return m_policy; }
    std::optional<Date> launchDate() const override { return m_launchDate; }
    // Its entry's icon from the icon theme, else the largest picture of its window's _NET_WM_ICON, read on a
    // connection of its own (it is asked off the main thread).
    ImageData icon() const override;
    bool activate() override;
    bool hide() override;
    bool unhide() override;
    bool terminate() override;
    bool forceTerminate() override;

    ~DesktopRunningApplication() override;

private:
    friend class DesktopWorkspace;
    DesktopRunningApplication() = default;
    bool signal(int signal);

    std::weak_ptr<DesktopWorkspace*> m_workspace;
    std::int32_t m_pid { 0 };
    std::uint64_t m_startTicks { 0 };
    std::optional<std::string> m_bundleIdentifier;
    std::string m_name;
    std::optional<std::filesystem::path> m_executable;
    std::optional<std::filesystem::path> m_bundleURL;
    std::optional<Date> m_launchDate;
    // The display its windows are on (empty: none); set once, read from any thread.
    std::string m_display;
    ActivationPolicy m_policy { ActivationPolicy::regular };
    bool m_active { false };
    bool m_terminated { false };
    bool m_isSelf { false };
    // Every process of the instance, the main one included, as of the last look.
    std::set<pid_t> m_members;
    int m_pidfd { -1 };
    RunLoop::Id m_exitWatch { 0 };
};

// The workspace of a Linux desktop. Running applications are the processes of this user that map to a
// desktop entry: by the launcher's desktop-file variables, the window manager's hints (_NET_WM_PID with
// WM_CLASS), or the session manager's "app-…" unit, with the processes below an application grouped under
// it, so a windowless application still runs. Windows are learned from X events alone (the roots' client
// list, and the clients that have not named their process yet). The process table is read only while
// someone observes launches and terminations: when the window list changed, when a known application ends
// (a pidfd), and on a slow fallback timer for windowless applications; otherwise when the list is asked
// for. Activation follows the window manager's _NET_ACTIVE_WINDOW on a
// connection of our own, as do changes of the virtual desktop (the active Space) and the X screen saver
// turning on and off (the displays' sleep and wake). Sleep, wake and the
// session's activity come from logind, and the accessibility options from the desktop portal, read
// without waiting. Applications and addresses open through our own launcher, never a shell.
class DesktopWorkspace final : public Workspace {
public:
    static constexpr const char* ownBundleIdentifier = "com.tarnwick.Tarnwick";
    static constexpr const char* ownName = "Tarnwick";
    // Seconds between looks at the process table for windowless applications that started.
    static constexpr double kFallbackScanInterval = 10.0;

    // `display`: the X display whose windows to follow; empty for Qt's, and none when Qt has none.
    explicit DesktopWorkspace(RunLoop& loop, std::string display = {}, double fallbackScanInterval = kFallbackScanInterval);
    ~DesktopWorkspace() override;
    DesktopWorkspace(const DesktopWorkspace&) = delete;
    DesktopWorkspace& operator=(const DesktopWorkspace&) = delete;

    // A process read this soon after it started may not have run its program yet: it is read again next time.
    double processSettleSeconds { 2.0 };

    using Workspace::runningApplications;
    std::vector<RunningApplicationRef> runningApplications() const override;
    RunningApplicationRef frontmostApplication() const override;
    RunningApplicationRef currentApplication() const override { return m_self; }
    bool open(const std::string& url) override;
    void openApplication(const std::filesystem::path& bundleURL, const OpenConfiguration& configuration,
                         std::function<void(Result<RunningApplicationRef>)> completion = nullptr) override;
    std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const override;
    bool isThisApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> urlForApplication(ApplicationCategory category) const override;
    bool hasApplicationForScheme(const std::string& scheme) const override;
    ImageData icon(const std::filesystem::path& file) const override;
    std::string applicationDisplayName(const std::filesystem::path& bundleURL) const override;
    std::optional<std::string> typeDescription(const std::filesystem::path& path) const override;
    bool accessibilityDisplayShouldReduceMotion() const override { return m_reduceMotion; }
    bool isVoiceOverEnabled() const override { return m_screenReader; }
    bool accessibilityDisplayShouldReduceTransparency() const override { return m_reduceTransparency; }
    ActivationPolicy activationPolicy() const override { return m_self->m_policy; }
    bool setActivationPolicy(ActivationPolicy policy) override;

    // Looks at the process table and the windows now, announcing what changed.
    void refresh();
    bool followsWindows() const { return m_x != nullptr; }

    // What the workspace has asked of the system so far, to measure its cost at rest.
    struct Activity {
        std::uint64_t processScans { 0 };
        unsigned long xRequests { 0 };
        // Ends of grouped applications seen: each looks at the table again, as an event, not a poll.
        std::uint64_t ends { 0 };
    };
    Activity activity() const;

private:
    friend class DesktopRunningApplication;
    struct X;
    struct Cached {
        std::optional<ProcessInfo> info;  // absent: another user's process
        bool settled { false };
    };

    bool readProcesses();
    // Whether anyone listens for launches and terminations.
    bool observed() const;
    void startFallbackScans();
    void fallbackScan();
    // Says whether it read the active window again.
    bool clientsChanged();
    std::vector<ApplicationGroup> groups();
    const DesktopEntry* entryForFile(const std::string& file);
    // This application's entry: its own id's, else one whose Exec runs this program (an autostart entry).
    const DesktopEntry* ownEntry() const;
    void adopt(std::vector<ApplicationGroup> found, bool announce);
    std::shared_ptr<DesktopRunningApplication> makeApplication(const ApplicationGroup& group);
    void watchExit(DesktopRunningApplication& app);
    void scheduleRefresh();
    void readActive(bool announce);
    void readXEvents();
    void afterXRequests() const;
    void readSettings();
    void applySettings(std::optional<std::uint32_t> reducedMotion, std::optional<std::uint32_t> animations,
                       std::optional<std::uint32_t> contrast);
    void watchSession();
    void readSessionActive();
    std::shared_ptr<DesktopRunningApplication> owning(pid_t pid) const;
    // Answers a launch with the application its program joined, once the process table shows it.
    void completeLaunch(pid_t pid, const std::string& name, const std::function<void(Result<RunningApplicationRef>)>& completion,
                        double deadline);
    std::vector<unsigned long> windowsOf(const DesktopRunningApplication& app) const;

    RunLoop& m_loop;
    std::shared_ptr<DesktopWorkspace*> m_alive;
    ProcessTable m_table;
    DesktopEntryIndex m_index;
    std::map<std::string, std::optional<DesktopEntry>> m_otherEntries;
    std::map<pid_t, Cached> m_processes;
    std::shared_ptr<DesktopRunningApplication> m_self;
    std::optional<AppUnit> m_selfUnit;
    std::vector<std::shared_ptr<DesktopRunningApplication>> m_apps;
    std::unique_ptr<X> m_x;
    std::string m_displayName;
    Timer m_scan;
    double m_fallbackInterval;
    double m_lastScan { -1e9 };
    // Windows or entries changed while nobody listened: the next reader groups again.
    bool m_regroup { false };
    std::uint64_t m_processScans { 0 };
    std::uint64_t m_ends { 0 };
    bool m_refreshPosted { false };
    bool m_endSeen { false };
    mutable bool m_xEventsPosted { false };
    bool m_reduceMotion { false };
    // AT-SPI's ScreenReaderEnabled, read once and followed.
    bool m_screenReader { false };
    Cancellable m_screenReaderRead;
    void readScreenReader();
    bool m_reduceTransparency { false };
    bool m_sleeping { false };
    std::optional<bool> m_sessionActive;
    std::vector<std::unique_ptr<DBusSignal>> m_busSignals;
    std::vector<Cancellable> m_settingsReads;
    Cancellable m_sessionRead, m_sleepRead, m_sessionFind;
    // logind's session object: its changes are sent on this path, not on ".../session/auto".
    std::string m_sessionPath { "/org/freedesktop/login1/session/auto" };
};

// Any path's icon by its type from the icon theme: the type from the name alone (so a missing file gets its
// type's, and one of no known type the generic icon), a folder that exists as a folder.
ImageData fileTypeIcon(const std::filesystem::path& file);
class IconTheme;
ImageData fileTypeIcon(const std::filesystem::path& file, IconTheme& theme);
// A desktop entry's Icon from the theme; empty when it names none or the theme has none.
ImageData entryIcon(const std::filesystem::path& entryFile, IconTheme& theme);
// The picture of a _NET_WM_ICON property (width, height, then ARGB pixels, repeated) as PNG bytes: the largest
// that fits 256 pixels, else the smallest; empty when it holds none.
ImageData netWmIconPicture(const std::vector<unsigned long>& property);

}
