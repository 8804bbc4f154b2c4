#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Sim/SimSupport.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::sim {

class SimWorkspace;

// A window of another application, in global screen coordinates (bottom left, y up).
struct SimWindow {
    std::int64_t windowNumber { 0 };
    std::string name;
    Rect frame;
    int layer { 0 };
    double alpha { 1 };
    bool isOnscreen { true };
    std::uint64_t orderStamp { 0 };

    static SimWindow titled(std::string name, Rect frame) {
        SimWindow w;
        w.name = std::move(name);
        w.frame = frame;
        return w;
    }
};

struct AppSpec {
    std::optional<std::string> bundleIdentifier;
    std::string name;
    // Absent: made up from the name under /Applications.
    std::optional<std::filesystem::path> bundleURL;
    std::optional<std::filesystem::path> executableURL;
    ActivationPolicy activationPolicy { ActivationPolicy::regular };
    // Absent: the next free process identifier.
    std::optional<std::int32_t> processIdentifier;
    std::vector<SimWindow> windows;
    // Ignores a polite terminate (an unsaved document); a forced one still ends it.
    bool refusesTermination { false };
    // What the running application answers as its own icon.
    ImageData icon {};
    // What urlForApplication(ApplicationCategory) finds it by.
    std::vector<std::string> categories;
    std::vector<std::string> fileTypes;

    static AppSpec named(std::string name, std::optional<std::string> bundleIdentifier = std::nullopt,
                         std::vector<SimWindow> windows = {}) {
        AppSpec a;
        a.name = std::move(name);
        a.bundleIdentifier = std::move(bundleIdentifier);
        a.windows = std::move(windows);
        return a;
    }
};

class SimRunningApplication final : public RunningApplication {
public:
    SimRunningApplication(SimWorkspace& workspace, AppSpec spec, std::int32_t pid, std::optional<Date> launchDate);

    std::int32_t processIdentifier() const override { return m_pid; }
    std::optional<std::string> bundleIdentifier() const override { return m_spec.bundleIdentifier; }
    std::string localizedName() const override { return m_spec.name; }
    std::optional<std::filesystem::path> executableURL() const override { return m_spec.executableURL; }
    std::optional<std::filesystem::path> bundleURL() const override { return m_spec.bundleURL; }
    bool isActive() const override { return m_active; }
    bool isHidden() const override { return m_hidden; }
    bool isTerminated() const override { return m_terminated; }
    ActivationPolicy activationPolicy() const override { return m_spec.activationPolicy; }
    std::optional<Date> launchDate() const override { return m_launchDate; }
    ImageData icon() const override { return m_spec.icon; }
    bool activate() override;
    bool hide() override;
    bool unhide() override;
    bool terminate() override;
    bool forceTerminate() override;

    const std::vector<SimWindow>& windows() const { return m_spec.windows; }
    // Adds a window in front of the application's others; returns its number.
    std::int64_t addWindow(SimWindow window);
    void setActivationPolicy(ActivationPolicy p) { m_spec.activationPolicy = p; }

private:
    friend class SimWorkspace;
    SimWorkspace* m_workspace;
    AppSpec m_spec;
    std::int32_t m_pid;
    std::optional<Date> m_launchDate;
    bool m_active { false };
    bool m_hidden { false };
    bool m_terminated { false };
};

// The workspace with this application running and active; other applications launch, quit and activate as
// scripted, and every change is announced on the next turn, as the system does.
class SimWorkspace final : public Workspace {
public:
    static constexpr const char* ownBundleIdentifier = "com.tarnwick.Tarnwick";
    static constexpr const char* ownName = "Tarnwick";

    explicit SimWorkspace(RunLoop& loop);

    using Workspace::runningApplications;
    std::vector<RunningApplicationRef> runningApplications() const override;
    RunningApplicationRef frontmostApplication() const override;
    RunningApplicationRef currentApplication() const override { return m_self; }
    bool open(const std::string& url) override;
    void openApplication(const std::filesystem::path& bundleURL, const OpenConfiguration& configuration,
                         std::function<void(Result<RunningApplicationRef>)> completion = nullptr) override;
    std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> urlForApplication(ApplicationCategory category) const override;
    bool hasApplicationForScheme(const std::string& scheme) const override;
    ImageData icon(const std::filesystem::path& file) const override;
    std::string applicationDisplayName(const std::filesystem::path& bundleURL) const override;
    std::optional<std::string> typeDescription(const std::filesystem::path& path) const override;
    bool accessibilityDisplayShouldReduceMotion() const override { return m_reduceMotion; }
    bool accessibilityDisplayShouldReduceTransparency() const override { return m_reduceTransparency; }
    bool isVoiceOverEnabled() const override { return m_voiceOver; }
    ActivationPolicy activationPolicy() const override { return m_self->activationPolicy(); }
    bool setActivationPolicy(ActivationPolicy policy) override;

    // Scripting.
    std::shared_ptr<SimRunningApplication> launch(AppSpec spec, bool activates = false);
    // Makes an application known to urlForApplication and openApplication without running it.
    void install(AppSpec spec);
    std::shared_ptr<SimRunningApplication> application(std::int32_t pid) const;
    std::shared_ptr<SimRunningApplication> application(const std::string& bundleIdentifier) const;
    void quit(std::int32_t pid) { end(pid); }
    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);
    void setVoiceOverEnabled(bool on);
    void switchSpace();
    // The machine's sleep and wake, the displays' sleep and wake, and fast user switching.
    void sleep();
    void wake();
    // Sleeps and wakes `seconds` later: on a VirtualRunLoop the wall clock moves on and uptime does not.
    void sleepFor(double seconds);
    void sleepScreens();
    void wakeScreens();
    void resignSession();
    void activateSession();
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    // No handler opens this address.
    void refuseOpening(std::string url) { m_refusedURLs.push_back(std::move(url)); }
    // An application opens addresses of this scheme (none does until scripted).
    void registerSchemeHandler(std::string scheme) { m_schemeHandlers.push_back(std::move(scheme)); }
    int schemeQueries() const { return m_schemeQueries; }
    // The description of files whose name ends in `extension` (".pdf"); none is known until scripted.
    void describeType(std::string extension, std::string description) { m_typeDescriptions[std::move(extension)] = std::move(description); }
    // The windows of every running application that is not hidden.
    std::vector<std::pair<std::shared_ptr<SimRunningApplication>, SimWindow>> visibleWindows() const;

private:
    friend class SimRunningApplication;
    bool activate(SimRunningApplication& app);
    bool end(std::int32_t pid);
    std::int32_t takePID(std::optional<std::int32_t> wanted);

    SimAnnouncer m_announcer;
    std::shared_ptr<SimRunningApplication> m_self;
    std::vector<std::shared_ptr<SimRunningApplication>> m_apps;
    std::vector<AppSpec> m_installed;
    std::vector<std::string> m_openedURLs;
    std::vector<std::string> m_refusedURLs;
    std::vector<std::string> m_schemeHandlers;
    mutable int m_schemeQueries { 0 };
    std::map<std::string, std::string> m_typeDescriptions;
    std::int32_t m_nextPID { 500 };
    bool m_reduceMotion { false };
    bool m_voiceOver { false };
    bool m_reduceTransparency { false };
};

}
