#pragma once
#include <memory>
#include <vector>

#include "Platform/Desktop/ScreenLayout.hpp"
#include "Platform/Screens.hpp"

class QObject;
class QScreen;

namespace tarnwick::platform::desktop {

// The displays of every X screen, read from RandR, in one global space. Needs a QGuiApplication on X11.
class DesktopScreens final : public Screens {
public:
    DesktopScreens();
    ~DesktopScreens() override;

    std::vector<Screen> screens() const override { return m_layout.screens(); }
    std::uint32_t mainDisplayID() const override { return m_layout.mainDisplayID(); }

    const ScreenLayout& layout() const { return m_layout; }
    // The Qt screen that shows an X screen's part of a global rectangle.
    QScreen* qscreen(const XPlacement& placement) const;
    // Reads the displays again; announces a change when there was one.
    void refresh();

private:
    void scheduleRefresh();
    ScreenLayout m_layout;
    // Parallel to m_layout.monitors().
    std::vector<QScreen*> m_qscreens;
    std::unique_ptr<QObject> m_context;
    bool m_refreshScheduled { false };
};

}
