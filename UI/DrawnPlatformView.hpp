#pragma once
// A platform view that draws into the root's canvas derives from this as well as from `PlatformView`: what it
// draws may change with any update, so each update draws it again. One that draws nothing leaves no mark, and
// rebuilding its host changes nothing drawn.

namespace tarnwick::ui {

class DrawnPlatformView {
public:
    virtual ~DrawnPlatformView() = default;
};

}
