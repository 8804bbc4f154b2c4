#pragma once
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick::platform {
class Session;
class Workspace;
}

namespace tarnwick {

// Whether anybody can see the machine: the displays asleep, the screen locked or the login session switched
// away make it dormant, and the pollers pause. Every change comes from a notification; nothing polls.
class SystemActivity : public ObservableObject {
public:
    // On the installed platform services; without any, it follows nothing and is never dormant.
    static SystemActivity& shared();
    SystemActivity(platform::Workspace& workspace, platform::Session& session);
    SystemActivity(const SystemActivity&) = delete;
    SystemActivity& operator=(const SystemActivity&) = delete;

    Published<bool> isDisplayAsleep { this, false };
    Published<bool> isLocked { this, false };
    Published<bool> isSessionInactive { this, false };
    Published<bool> isDormant { this, false };

    // Sets one of the three source flags when it differs, then `isDormant` when that differs.
    void update(Published<bool> SystemActivity::*flag, bool value);

private:
    SystemActivity() = default;
    std::vector<Cancellable> m_observers;
    std::vector<Cancellable> m_distributedObservers;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
