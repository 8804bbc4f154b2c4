#pragma once
#include <functional>

#include "Foundation/Published.hpp"
#include "Foundation/Uuid.hpp"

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
    // Steps the islands aside until `until` holds (or its time runs out); answers the request's identifier.
    static Uuid yield(std::function<bool()> until);
    Published<bool> isYielding { this, false };
};

}
