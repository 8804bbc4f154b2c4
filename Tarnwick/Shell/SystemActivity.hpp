#pragma once
#include <functional>
#include <map>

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
    Published<bool> isYielding { this, false };
    // The open requests, each with the test that ends it. The polling of the tests and the 45 s limit join
    // with the system-services work; here a request ends by finish or when the pointer reaches a notch.
    std::map<Uuid, std::function<bool()>> requests;

    static Uuid yield(std::function<bool()> until);
    static void finish(const Uuid& request);
    // Drops the requests whose test holds and yields exactly while any is left.
    void refresh();
};

}
