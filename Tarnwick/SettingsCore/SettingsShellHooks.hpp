#pragma once
#include <functional>
#include <string>

#include "Foundation/Published.hpp"

namespace tarnwick {

// What the settings' update item reads of the application's updater.
class SettingsUpdates {
public:
    enum class Kind { available, idle, checking, upToDate, failed };
    struct State {
        Kind kind { Kind::idle };
        std::string offeredVersion;  // `available` only
        bool operator==(const State&) const = default;
    };
    virtual ~SettingsUpdates() = default;
    // Announces a change of the state.
    virtual ObservableObject& updatesObservable() = 0;
    virtual State updatesState() const = 0;
    // The updater's controller exists (the build names a feed).
    virtual bool hasUpdateController() const = 0;
    // A background check; nothing while one runs.
    virtual void checkForUpdatesQuietly() = 0;
    // The controller's own check, which shows its window and installs the offered update.
    virtual void installOfferedUpdate() = 0;
    virtual std::string installedVersion() const = 0;
};

// What the settings ask of the shell, which installs these at start. Unset: nothing happens.
struct SettingsShellHooks {
    static inline SettingsUpdates* updates { nullptr };
    // Asks the application to end; its shutdown work then runs.
    static inline std::function<void()> requestTermination;
};

}
