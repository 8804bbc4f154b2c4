/*
 * Turns workspace and session notifications into three flags and derives isDormant from them. The
 * constructor takes the lock state as it stands and then connects one handler per notification,
 * each passing its flag and value to update().
 */
#include "Tarnwick/Island/SystemActivity.hpp"

#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

SystemActivity& SystemActivity::shared() {
    // Allocated once and never deleted, so the reference stays valid through exit. The services
    // are looked up on the first call only; if they are lacking then, this instance follows
    // nothing from then on.
    static SystemActivity* activity = [] {
        if (!platform::Services::isInstalled()) return new SystemActivity();
        const auto& services = platform::Services::current();
        if (!services.workspace || !services.session) return new SystemActivity();
        return new SystemActivity(*services.workspace, *services.session);
    }();
    return *activity;
}

SystemActivity::SystemActivity(platform::Workspace& workspace, platform::Session& session) {
    // Only the lock can be asked for here; the display and session flags start false and change
    // with their first notification.
    const bool locked = session.sessionScreenIsLocked();
    isLocked = locked;
    isDormant = locked;
    // The handlers capture a bare this, so they check this token first. It is the last member
    // declared and so the first destroyed, before the connections.
    std::weak_ptr<bool> alive = m_alive;
    auto on = [this, alive](Published<bool> SystemActivity::*flag, bool value) {
        return [this, alive, flag, value] {
            if (alive.lock()) update(flag, value);
        };
    };
    m_observers.push_back(workspace.screensDidSleep.connect(on(&SystemActivity::isDisplayAsleep, true)));
    m_observers.push_back(workspace.screensDidWake.connect(on(&SystemActivity::isDisplayAsleep, false)));
    m_observers.push_back(workspace.sessionDidResignActive.connect(on(&SystemActivity::isSessionInactive, true)));
    m_observers.push_back(workspace.sessionDidBecomeActive.connect(on(&SystemActivity::isSessionInactive, false)));
    m_distributedObservers.push_back(session.screenIsLocked.connect(on(&SystemActivity::isLocked, true)));
    m_distributedObservers.push_back(session.screenIsUnlocked.connect(on(&SystemActivity::isLocked, false)));
}

void SystemActivity::update(Published<bool> SystemActivity::*flag, bool value) {
    Published<bool>& source = this->*flag;
    if (source.get() != value) source = value;
    // Computed after the source is written and from all three flags: unlocking while the display
    // still sleeps leaves the machine dormant.
    const bool dormant = isDisplayAsleep.get() || isLocked.get() || isSessionInactive.get();
    if (isDormant.get() != dormant) isDormant = dormant;
}

}
