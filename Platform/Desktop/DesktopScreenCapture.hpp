#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Foundation/SerialQueue.hpp"
#include "Platform/ScreenCapture.hpp"

namespace tarnwick::platform::desktop {

class DesktopScreens;

// The screen under X11 without this application's windows. The root window shows every window, the
// island's too, so a region is composed from the other top-level windows' own contents, which exist
// while a compositing manager redirects them (Composite). Without one the filter cannot be made. The
// X work runs on a queue of its own, over a connection of its own.
class DesktopScreenCapture final : public ScreenCapture {
public:
    // `displayName` empty: the one in DISPLAY.
    explicit DesktopScreenCapture(const DesktopScreens& screens, std::string displayName = {});
    ~DesktopScreenCapture() override;

    Task<Result<ShareableContent>> shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
    Result<ContentFilter> makeFilter(const ShareableDisplay& display, std::vector<ShareableApplication> excluding) override;
    Task<Result<Bitmap>> captureImage(ContentFilter filter, CaptureConfiguration configuration) override;
    Task<Result<Bitmap>> captureWindow(std::uint32_t windowID, int width, int height) override;
    // How many samples of a region read their pixels back through shared memory.
    long sharedReads() const;

    struct Connection;

private:
    const DesktopScreens& m_screens;
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<SerialQueue> m_queue;
    std::set<int> m_compositing;  // the X screens a compositing manager ran on at the last look
};

}
