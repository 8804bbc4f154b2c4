#pragma once
#include "Foundation/Published.hpp"

namespace tarnwick {

// The one watcher of the Downloads folder, shared by every edge dock; the manager switches it with the
// docks' demand.
class DockDownloadsService : public ObservableObject {
public:
    Published<bool> isActive { this, false };

    void setActive(bool active) {
        if (isActive.get() != active) isActive = active;
    }
};

}
