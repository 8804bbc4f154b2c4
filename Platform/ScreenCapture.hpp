#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Bitmap.hpp"

namespace tarnwick::platform {

inline constexpr const char* screenCaptureErrorDomain = "tarnwick.screenCapture";

struct ShareableDisplay {
    std::uint32_t displayID { 0 };
    Rect frame;  // global, points
    bool operator==(const ShareableDisplay&) const = default;
};

struct ShareableApplication {
    std::int32_t processID { 0 };
    std::string bundleIdentifier;
    bool operator==(const ShareableApplication&) const = default;
};

// One capturable window: its number, its owner's process (0 when none), title and frame (global points,
// top left), and whether it is on screen now.
struct ShareableWindow {
    std::uint32_t windowID { 0 };
    std::int32_t processID { 0 };
    std::string title;
    Rect frame;
    bool isOnScreen { false };
    bool operator==(const ShareableWindow&) const = default;
};

// What can be captured now: the displays and the applications that own windows on them, and the windows.
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
    std::vector<ShareableWindow> windows;
};

// One display, without the windows of the applications left out.
struct ContentFilter {
    ShareableDisplay display;
    std::vector<ShareableApplication> excludedApplications;
};

// One picture of a display-local rectangle (points, origin top left) scaled to `width` × `height` pixels.
struct CaptureConfiguration {
    Rect sourceRect;
    int width { 0 };
    int height { 0 };
    bool showsCursor { false };
    bool capturesAudio { false };
    bool operator==(const CaptureConfiguration&) const = default;
};

// The screen's pictures for what the island shows over it. The permission is Permissions' screen-capture
// preflight and request. Answers arrive on the main loop.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    virtual Task<Result<ShareableContent>> shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) = 0;
    // Fails where the platform cannot leave those windows out.
    virtual Result<ContentFilter> makeFilter(const ShareableDisplay& display, std::vector<ShareableApplication> excluding) = 0;
    virtual Task<Result<Bitmap>> captureImage(ContentFilter filter, CaptureConfiguration configuration) = 0;
    // One window alone at `width` × `height` pixels, without the cursor; fails for a window without pixels
    // (minimised or unmapped).
    virtual Task<Result<Bitmap>> captureWindow(std::uint32_t windowID, int width, int height);
};

}
