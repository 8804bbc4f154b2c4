#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Platform/FileProviderDomains.hpp"

namespace tarnwick {

class DistributedNotificationCenter;
class FilesFinderImportHost;
class FilesTrayStore;

// The Files collection as a lasting location of the file manager: registers the domain that serves the tray,
// signals it after tray saves (one signal per burst), starts the import host for drops, and opens the
// collection. An installation that cannot serve such a location says so.
class FilesFinderIntegration : public std::enable_shared_from_this<FilesFinderIntegration> {
public:
    static constexpr const char* notInstalledMessage =
        "Install Tarnwick to use its file manager location. Temporary builds cannot own a lasting file manager location.";
    static constexpr const char* mustFinishSavingMessage =
        "The Files collection must finish saving before it can be shown in the file manager.";
    static constexpr const char* notEnabledMessage = "Turn on the tarnwick file manager location, then try again.";
    static constexpr const char* unavailableMessage = "The file manager collection is unavailable. Relaunch Tarnwick.";
    static constexpr const char* couldNotOpenMessage = "The file manager couldn’t open the Files collection.";
    static constexpr const char* domainIdentifier = "tarnwick-collection-prototype";
    static constexpr const char* domainDisplayName = "tarnwick";
    static constexpr double updateDelay = 0.25;

    struct Environment {
        // Null: this machine serves no domain.
        std::shared_ptr<platform::FileProviderDomains> domains;
        // Set: installed only when this bundle lies directly in "/Applications" or the home's "Applications".
        std::optional<std::filesystem::path> bundleURL;
        std::filesystem::path home;
        std::function<std::shared_ptr<FilesTrayStore>()> store;
        // Shows the collection's root in the file manager; false when it could not.
        std::function<bool(const std::filesystem::path&)> reveal;
        // Null: the default center.
        DistributedNotificationCenter* center { nullptr };
        // Where the shared catalog lives; empty: the app group's.
        std::filesystem::path catalogDirectory;
    };
    // The application's: the installed domains and file opening, the shared tray.
    static Environment applicationEnvironment();

    explicit FilesFinderIntegration(Environment environment);
    ~FilesFinderIntegration();

    static FilesFinderIntegration& shared();

    void start();
    void scheduleUpdate();
    Task<Status> registerDomainIfNeeded();
    Task<Status> openInFinder();
    bool isInstalledInApplications() const;
    static bool isBundleInApplications(const std::filesystem::path& bundle, const std::filesystem::path& home);

    const platform::FileProviderDomain domain { domainIdentifier, domainDisplayName, true };
    const std::shared_ptr<FilesFinderImportHost>& importHost() const { return m_importHost; }
    bool isStarted() const { return m_observation.has_value(); }

private:
    Task<Status> registerOnce();
    Task<> runUpdate();

    Environment m_env;
    std::optional<Cancellable> m_observation;
    Task<> m_updateTask;
    std::optional<Task<Status>> m_registrationTask;
    std::shared_ptr<FilesFinderImportHost> m_importHost;
};

}
