#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// Whether the Mac is dormant: displays asleep, screen locked or the login session inactive. The monitors
// behind it join with the system-activity work; until then nothing makes it dormant.
class SystemActivity : public ObservableObject {
public:
    static SystemActivity& shared();
    Published<bool> isDormant { this, false };
};

// Lowers every island while a system permission prompt may be on screen.
class SystemPromptYield : public ObservableObject {
public:
    static SystemPromptYield& shared();
    Published<bool> isYielding { this, false };
};

}
