#pragma once
#include <memory>

namespace tarnwick::platform {

class Panel;

enum class CursorShape { arrow, resizeLeftRight, pointingHand, iBeam, openHand, closedHand };

// The pointer's shape over this application's panels.
class Cursors {
public:
    virtual ~Cursors() = default;

    // Shows `shape` while the pointer is over `window` (over every panel of ours without one), until the
    // next call for that window.
    virtual void set(CursorShape shape, const std::shared_ptr<Panel>& window = nullptr) = 0;
};

}
