#pragma once
#include <memory>

#include "Platform/OpenPanels.hpp"

namespace tarnwick::platform::desktop {

// Open panels through the desktop's file chooser portal on the session bus. Nothing waits: the request is
// subscribed to before it is made, and the chooser's answer arrives as its Response signal. Without a portal
// a panel ends at once with the cancel response. The chooser is another program's window, so the level and
// collection behaviour set on a panel are kept but not applied.
class DesktopOpenPanels final : public OpenPanels {
public:
    std::shared_ptr<OpenPanel> makeOpenPanel() override;
};

}
