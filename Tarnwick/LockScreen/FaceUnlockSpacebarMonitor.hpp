#pragma once
#include <functional>

namespace tarnwick {

// Decides from three facts (is the space-bar trigger wanted, is the screen locked, does this session own
// the console) whether the key listener should exist and be enabled, and what to report. The service makes
// and drives the listener through `effects`, updates the monitor whenever a fact may have changed, and asks
// `isArmed()` for every space-bar press. Main thread only.
class FaceUnlockSpacebarMonitor {
public:
    struct Effects {
        std::function<bool()> canListen;
        // Whether secure keyboard entry is on anywhere in the session (never, on this desktop).
        std::function<bool()> secureInput;
        std::function<bool()> isInstalled;
        // Makes the listener, not enabled; true on success.
        std::function<bool()> install;
        std::function<void(bool)> setEnabled;
        std::function<void()> remove;
    };

    enum class Status { disabled, needsPermission, secureInput, unavailable, ready };

    explicit FaceUnlockSpacebarMonitor(Effects effects) : m_effects(std::move(effects)) {}

    Status update(bool requested, bool locked, bool onConsole);
    bool isArmed() const;

    Status status() const { return m_status; }
    // Secure keyboard entry blocked the trigger at some point since the screen last locked.
    bool blockedAtLastLock() const { return m_blockedAtLastLock; }

private:
    Effects m_effects;
    bool m_requested { false };
    bool m_locked { false };
    bool m_onConsole { false };
    Status m_status { Status::disabled };
    bool m_blockedAtLastLock { false };
};

}
