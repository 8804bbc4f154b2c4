#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarnwick/LockScreen/FaceUnlockSpacebarMonitor.hpp"

namespace tarnwick {
namespace {

using SpacebarStatus = FaceUnlockSpacebarMonitor::Status;

// A listener that exists or not, is enabled or not, and writes down what was done to it.
struct SpacebarTap {
    bool canListen = true, secureInput = false, installWorks = true;
    bool installed = false, enabled = false;
    std::vector<std::string> calls;

    FaceUnlockSpacebarMonitor monitor() {
        return FaceUnlockSpacebarMonitor({
            [this] { return canListen; },
            [this] { return secureInput; },
            [this] { return installed; },
            [this] {
                calls.push_back("install");
                installed = installWorks;
                return installWorks;
            },
            [this](bool on) {
                calls.push_back(on ? "enable" : "disable");
                enabled = on;
            },
            [this] {
                calls.push_back("remove");
                installed = enabled = false;
            },
        });
    }
};

TEST(FaceUnlockSpacebarMonitor, EachFactDecidesTheListenerAndTheStatusInOrder) {
    struct Case {
        bool requested, canListen, secureInput, installWorks, locked, onConsole;
        SpacebarStatus status;
        std::vector<std::string> calls;
        bool installed, enabled, armed;
    };
    for (const auto& c : std::vector<Case> {
             // Wanted and unlocked: made but not enabled.
             { true, true, false, true, false, true, SpacebarStatus::ready, { "install", "disable" }, true, false, false },
             { true, true, false, true, true, true, SpacebarStatus::ready, { "install", "enable" }, true, true, true },
             // Locked while another session owns the console.
             { true, true, false, true, true, false, SpacebarStatus::ready, { "install", "disable" }, true, false, false },
             { false, true, true, true, true, true, SpacebarStatus::disabled, { "remove" }, false, false, false },
             { true, false, false, true, true, true, SpacebarStatus::needsPermission, { "remove" }, false, false, false },
             { true, true, true, true, true, true, SpacebarStatus::secureInput, { "disable" }, false, false, false },
             { true, true, false, false, true, true, SpacebarStatus::unavailable, { "install" }, false, false, false },
         }) {
        SpacebarTap tap;
        tap.canListen = c.canListen;
        tap.secureInput = c.secureInput;
        tap.installWorks = c.installWorks;
        auto monitor = tap.monitor();
        EXPECT_EQ(monitor.update(c.requested, c.locked, c.onConsole), c.status);
        EXPECT_EQ(monitor.status(), c.status);
        EXPECT_EQ(tap.calls, c.calls);
        EXPECT_EQ(tap.installed, c.installed);
        EXPECT_EQ(tap.enabled, c.enabled);
        EXPECT_EQ(monitor.isArmed(), c.armed);
    }
}

TEST(FaceUnlockSpacebarMonitor, SecureInputAtALockIsRememberedUntilTheNextLock) {
    SpacebarTap tap;
    auto monitor = tap.monitor();
    tap.secureInput = true;
    monitor.update(true, false, true);
    EXPECT_FALSE(monitor.blockedAtLastLock()) << "secure input while unlocked";
    monitor.update(true, true, true);
    EXPECT_TRUE(monitor.blockedAtLastLock());
    tap.secureInput = false;
    EXPECT_EQ(monitor.update(true, false, true), SpacebarStatus::ready);
    EXPECT_TRUE(monitor.blockedAtLastLock()) << "unlocking keeps it";
    monitor.update(true, true, true);
    EXPECT_FALSE(monitor.blockedAtLastLock()) << "the next lock clears it";
    EXPECT_TRUE(monitor.isArmed());
}

TEST(FaceUnlockSpacebarMonitor, ArmingWaitsForTheNextUpdateAndALostListenerIsMadeAgain) {
    SpacebarTap tap;
    tap.canListen = false;
    auto monitor = tap.monitor();
    EXPECT_EQ(monitor.update(true, true, true), SpacebarStatus::needsPermission);
    tap.canListen = true;
    EXPECT_FALSE(monitor.isArmed()) << "the facts allow it, the last status does not";
    EXPECT_EQ(monitor.update(true, true, true), SpacebarStatus::ready);
    EXPECT_TRUE(monitor.isArmed());
    tap.installed = false;  // the listener stopped being usable
    EXPECT_FALSE(monitor.isArmed());
    tap.calls.clear();
    EXPECT_EQ(monitor.update(true, true, true), SpacebarStatus::ready);
    EXPECT_EQ(tap.calls, (std::vector<std::string> { "install", "enable" }));
    tap.secureInput = true;
    EXPECT_FALSE(monitor.isArmed());
}

}
}
