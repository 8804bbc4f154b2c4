#pragma once

namespace tarnwick {

namespace platform {
class Panel;
}

// The black overlay panel of software dimming.
class DisplayDimmingPanel {
public:
    // The dimming panel that owns `window`, or none for any other window. None until dimming joins.
    static DisplayDimmingPanel* of(const platform::Panel&) { return nullptr; }
};

}
