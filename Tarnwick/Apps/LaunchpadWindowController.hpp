#pragma once

namespace tarnwick {

// The launchpad window: shown over everything, created on first show. Its grid joins with the launchpad
// work; until then the controller keeps whether its window exists and shows.
class LaunchpadWindowController {
public:
    static LaunchpadWindowController& shared();

    void show() {
        m_hasWindow = true;
        m_visible = true;
    }
    void hide() { m_visible = false; }
    bool hasWindow() const { return m_hasWindow; }
    bool isWindowVisible() const { return m_hasWindow && m_visible; }

private:
    bool m_hasWindow { false };
    bool m_visible { false };
};

}
