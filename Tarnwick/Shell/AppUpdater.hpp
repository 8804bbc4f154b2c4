#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/SoftwareUpdater.hpp"
#include "Tarnwick/SettingsCore/SettingsShellHooks.hpp"

namespace tarnwick {

// The application's one link to its updater: whether the bundle is configured for updates, the updater's
// controller once the launch made it, a silent check on request (failing after 20 s without an answer) and
// the outcome of the last check. It starts no checks of its own. Main thread only.
class AppUpdater final : public ObservableObject,
                         public platform::SoftwareUpdaterDelegate,
                         public SettingsUpdates,
                         public std::enable_shared_from_this<AppUpdater> {
public:
    static constexpr const char* feedURLKey = "SUFeedURL";
    static constexpr const char* publicEDKeyKey = "SUPublicEDKey";
    static constexpr const char* shortVersionKey = "CFBundleShortVersionString";
    static constexpr double checkLimit = 20.0;

    struct Status {
        enum class Kind { idle, checking, upToDate, available, failed };
        Kind kind { Kind::idle };
        std::string version;  // `available` only

        static Status idle() { return {}; }
        static Status checking() { return { Kind::checking, {} }; }
        static Status upToDate() { return { Kind::upToDate, {} }; }
        static Status available(std::string version) { return { Kind::available, std::move(version) }; }
        static Status failed() { return { Kind::failed, {} }; }
        bool operator==(const Status&) const = default;
    };

    using InfoDictionary = std::optional<PlistValue::Dictionary>;

    static AppUpdater& shared();
    // The bundle's information keys, built in: the project's version, and the feed and key a build sets.
    static InfoDictionary bundleInfo();

    static bool isConfigured() { return isConfigured(bundleInfo()); }
    static bool isConfigured(const InfoDictionary& info);
    static std::string currentVersion() { return currentVersion(bundleInfo()); }
    static std::string currentVersion(const InfoDictionary& info);

    Published<Status> status { this, Status::idle() };
    std::shared_ptr<platform::SoftwareUpdaterController> controller;

    // The launch's last step: the controller, when configured and not made yet.
    void createControllerIfConfigured(const InfoDictionary& info = bundleInfo());
    void checkForUpdates();

    // What the settings' update item reads.
    ObservableObject& updatesObservable() override { return *this; }
    SettingsUpdates::State updatesState() const override;
    bool hasUpdateController() const override { return controller != nullptr; }
    void checkForUpdatesQuietly() override { checkForUpdates(); }
    void installOfferedUpdate() override {
        if (controller) controller->checkForUpdates();
    }
    std::string installedVersion() const override { return currentVersion(); }

    void didFindValidUpdate(const platform::UpdateItem& item) override;
    void updaterDidNotFindUpdate() override;
    void didFinishUpdateCycle(platform::UpdateCheck check, const std::optional<Error>& error) override;

private:
    WorkItem m_limit;
};

}
