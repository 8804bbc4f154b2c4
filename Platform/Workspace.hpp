#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Signal.hpp"
#include "Platform/ImageData.hpp"

namespace tarnwick::platform {

enum class ActivationPolicy { regular, accessory, prohibited };

// Another application (or this one) as the workspace sees it; its state reads live.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual std::int32_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::string localizedName() const = 0;
    virtual std::optional<std::filesystem::path> executableURL() const = 0;
    virtual std::optional<std::filesystem::path> bundleURL() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isTerminated() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual std::optional<Date> launchDate() const = 0;
    // The picture the application shows for itself: its desktop entry's icon, else its window's; empty when it
    // has none. It may read files and ask the display, so it is asked off the main thread.
    virtual ImageData icon() const { return {}; }

    // Each returns whether the request was sent to the application.
    virtual bool activate() = 0;
    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    virtual bool terminate() = 0;
    virtual bool forceTerminate() = 0;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

// A change of the running-applications list, as key-value observation reports it.
struct RunningApplicationsChange {
    enum class Kind { setting = 1, insertion = 2, removal = 3, replacement = 4 };
    Kind kind { Kind::setting };
    std::vector<RunningApplicationRef> oldApplications;
    std::vector<RunningApplicationRef> newApplications;
};

// A way to find an application by what it is rather than by its identifier.
struct ApplicationCategory {
    enum class Kind { category, fileType } kind { Kind::category };
    std::string name;
};

struct OpenConfiguration {
    bool activates { true };
    bool createsNewApplicationInstance { false };
    std::vector<std::string> arguments;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    virtual std::vector<RunningApplicationRef> runningApplications() const = 0;
    // Every running instance with that bundle identifier, in launch order.
    std::vector<RunningApplicationRef> runningApplications(const std::string& bundleIdentifier) const;
    virtual RunningApplicationRef frontmostApplication() const = 0;
    // This process.
    virtual RunningApplicationRef currentApplication() const = 0;

    // Opens a URL with its default handler (a web page, a settings pane); false when nothing could open it.
    virtual bool open(const std::string& url) = 0;
    // Launches (or, unless asked for a new instance, activates) the application at a bundle path; the
    // completion runs on the main queue.
    virtual void openApplication(const std::filesystem::path& bundleURL, const OpenConfiguration& configuration,
                                 std::function<void(Result<RunningApplicationRef>)> completion = nullptr) = 0;
    virtual std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) const = 0;
    // Whether the identifier names this application (on the desktop also an entry that runs its program).
    virtual bool isThisApplication(const std::string& bundleIdentifier) const {
        const auto self = currentApplication();
        return self && self->bundleIdentifier() == bundleIdentifier;
    }
    // The first installed application of a freedesktop category ("Calendar"), or that opens a file type
    // ("text/calendar"); none where the platform keeps no such index.
    virtual std::optional<std::filesystem::path> urlForApplication(ApplicationCategory category) const { (void)category; return std::nullopt; }
    // Whether some application is registered to open addresses of a URL scheme ("msteams").
    virtual bool hasApplicationForScheme(const std::string& scheme) const = 0;
    virtual ImageData icon(const std::filesystem::path& file) const = 0;
    // The name the user knows the application at that location by; its file name (without the bundle's or
    // entry's extension) when it names itself nothing; empty for an empty path.
    virtual std::string applicationDisplayName(const std::filesystem::path& bundleURL) const = 0;
    // What the user knows a file of this name's type as ("PDF document"), by its name alone; none for a name
    // of no known type and for the generic one.
    virtual std::optional<std::string> typeDescription(const std::filesystem::path& path) const { (void)path; return std::nullopt; }

    virtual bool accessibilityDisplayShouldReduceMotion() const = 0;
    virtual bool accessibilityDisplayShouldReduceTransparency() const = 0;
    // A screen reader runs; a change emits accessibilityDisplayOptionsDidChange.
    virtual bool isVoiceOverEnabled() const { return false; }

    // This application's own policy: a Dock icon (regular) or none (accessory).
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;

    Signal<RunningApplicationRef> didLaunchApplication;
    Signal<RunningApplicationRef> didTerminateApplication;
    Signal<RunningApplicationRef> didActivateApplication;
    Signal<RunningApplicationRef> didDeactivateApplication;
    Signal<RunningApplicationsChange> runningApplicationsDidChange;
    Signal<> activeSpaceDidChange;
    Signal<> willSleep;
    Signal<> didWake;
    Signal<> screensDidSleep;
    Signal<> screensDidWake;
    Signal<> sessionDidBecomeActive;
    Signal<> sessionDidResignActive;
    Signal<> accessibilityDisplayOptionsDidChange;
    // This application became or stopped being the active one.
    Signal<> applicationDidBecomeActive;
    Signal<> applicationDidResignActive;
};

}
