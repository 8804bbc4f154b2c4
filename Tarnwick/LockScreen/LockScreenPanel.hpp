#pragma once
#include <functional>
#include <memory>

#include "Foundation/Geometry.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Panel;
}
namespace tarnwick::ui {
class Root;
}

namespace tarnwick {

class IslandViewModel;
struct LockScreenWidgetsLayer;
struct LockScreenWidgetsView;

// The borderless, click-through panel of the lock-screen widgets at the shielding level: it never becomes key
// or main, and draws its content as if active.
class LockScreenPanel {
public:
    // Hosts the layer, which shows the row only while visible.
    explicit LockScreenPanel(const LockScreenWidgetsLayer& layer);
    // Hosts the given row.
    explicit LockScreenPanel(const LockScreenWidgetsView& view);
    ~LockScreenPanel();
    LockScreenPanel(const LockScreenPanel&) = delete;
    LockScreenPanel& operator=(const LockScreenPanel&) = delete;

    const std::shared_ptr<platform::Panel>& window() const { return m_window; }
    ui::Root& host() const { return *m_host; }
    void setRootView(ui::View view);
    // The size the hosted view takes when nothing is proposed.
    Size fittingSize() const;
    void setContentSize(Size size);

private:
    explicit LockScreenPanel(ui::View root);
    std::shared_ptr<platform::Panel> m_window;
    std::shared_ptr<ui::Root> m_host;
};

}
