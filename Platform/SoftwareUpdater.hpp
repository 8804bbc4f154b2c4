#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Error.hpp"

namespace tarnwick::platform {

// One update the feed offers.
struct UpdateItem {
    std::string displayVersion;
    bool operator==(const UpdateItem&) const = default;
};

enum class UpdateCheck { updates, updatesInBackground, updateInformation };

// What the updater tells the application, always on the main thread.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void updaterDidNotFindUpdate() = 0;
    virtual void didFinishUpdateCycle(UpdateCheck check, const std::optional<Error>& error) = 0;
};

class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    // False while a check or an installation is under way.
    virtual bool canCheckForUpdates() const = 0;
    // A check that shows nothing and reports through the delegate alone.
    virtual void checkForUpdateInformation() = 0;
};

// The updater and the user-initiated update, which asks the user once, then downloads, installs and
// relaunches, reporting through the delegate too. It starts no checks of its own.
class SoftwareUpdaterController {
public:
    virtual ~SoftwareUpdaterController() = default;
    virtual std::shared_ptr<SoftwareUpdater> updater() const = 0;
    virtual void checkForUpdates() = 0;
};

// What an application's bundle says about its updates.
struct UpdaterConfiguration {
    std::string feedURL;
    std::string publicEDKey;
    std::string currentVersion;
};

class SoftwareUpdates {
public:
    virtual ~SoftwareUpdates() = default;
    // The delegate is held weakly.
    virtual std::shared_ptr<SoftwareUpdaterController> makeStandardController(const UpdaterConfiguration& configuration,
                                                                               std::weak_ptr<SoftwareUpdaterDelegate> delegate) = 0;
};

// Newer when a dotted part is larger, numerically, in order ("1.10" > "1.9"; "2" == "2.0"); a text
// that is not dotted numbers is never newer.
bool isNewerVersion(const std::string& candidate, const std::string& current);

}
