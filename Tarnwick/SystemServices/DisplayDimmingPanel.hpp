#pragma once
#include <memory>

#include "Foundation/Geometry.hpp"

namespace tarnwick::platform {
class Panel;
class Panels;
}

namespace tarnwick {

// A black, click-through panel over one whole screen, dimming it by its opacity (1 − level). It never
// becomes the key window and never draws again once drawn: only its alpha changes.
class DisplayDimmingPanel {
public:
    static constexpr int windowLevel = 1000;

    DisplayDimmingPanel(platform::Panels& panels, const Rect& screenFrame);
    ~DisplayDimmingPanel();
    DisplayDimmingPanel(const DisplayDimmingPanel&) = delete;
    DisplayDimmingPanel& operator=(const DisplayDimmingPanel&) = delete;

    // The dimming panel a window belongs to; none when the window is not one.
    static DisplayDimmingPanel* of(const platform::Panel& window);

    platform::Panel& window() const { return *m_window; }
    void close();

private:
    std::shared_ptr<platform::Panel> m_window;
};

}
