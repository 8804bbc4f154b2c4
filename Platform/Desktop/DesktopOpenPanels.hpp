#pragma once
#include <filesystem>
#include <memory>

#include "Platform/OpenPanels.hpp"

namespace tarnwick::platform::desktop {

// Open panels through the desktop's file chooser portal on the session bus. Nothing waits: the request is
// subscribed to before it is made, and the chooser's answer arrives as its Response signal. Without a portal
// (no session bus, or no chooser answers the call) the toolkit's own file dialog opens instead, shown by the
// chooser program beside the app (FileChooserProtocol.hpp). The chooser is another window, so the level and
// collection behaviour set on a panel are kept but not applied.
class DesktopOpenPanels final : public OpenPanels {
public:
    explicit DesktopOpenPanels(std::filesystem::path chooser = chooserURL()) : m_chooser(std::move(chooser)) {}

    // The chooser program of the running executable, in its libexec folder.
    static std::filesystem::path chooserURL();

    std::shared_ptr<OpenPanel> makeOpenPanel() override;

private:
    std::filesystem::path m_chooser;
};

}
