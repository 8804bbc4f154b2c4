#pragma once
#include "Platform/Cursors.hpp"

namespace tarnwick::platform::desktop {

// The Qt cursor of a panel's window; without a window, an override cursor over all of ours.
class DesktopCursors final : public Cursors {
public:
    ~DesktopCursors() override;
    void set(CursorShape shape, const std::shared_ptr<Panel>& window = nullptr) override;

private:
    bool m_overriding { false };
};

}
