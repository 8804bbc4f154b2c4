#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/SerialQueue.hpp"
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

// One capturable window: its number, its owner's process (0 when none) and application, its title and
// frame (global points, top left), and whether it is on screen now.
struct ShareableWindow {
    std::uint32_t windowID { 0 };
    std::int32_t processID { 0 };
    std::optional<ShareableApplication> owningApplication;
    std::string title;
    Rect frame;
    bool isOnScreen { false };
    bool operator==(const ShareableWindow&) const = default;
};

// What can be captured now: the displays, the applications that own windows on them, and those windows
// (front to back).
struct ShareableContent {
    std::vector<ShareableDisplay> displays;
    std::vector<ShareableApplication> applications;
    std::vector<ShareableWindow> windows;
};

// A stream of one window's frames: their size in pixels, the shortest time between two, the pixel format,
// the cursor and how many frames may wait.
struct WindowStreamConfiguration {
    enum class PixelFormat { bgra32 };
    int width { 0 };
    int height { 0 };
    double minimumFrameInterval { 0 };
    PixelFormat pixelFormat { PixelFormat::bgra32 };
    bool showsCursor { false };
    int queueDepth { 3 };
    bool operator==(const WindowStreamConfiguration&) const = default;
};

// One frame of a window stream with the status the system gives it; only complete frames show content.
struct WindowStreamFrame {
    enum class Status { complete, idle, blank, suspended, started, stopped };
    Bitmap image;
    std::optional<Status> status;
};

// A running capture of one window. Frames go to `onFrame` on the output queue the stream was made with; a
// stream that the system ends calls `onStop` once, on a thread of its own. Both are set before the start.
class WindowStream {
public:
    virtual ~WindowStream() = default;
    virtual Task<Result<void>> startCapture() = 0;
    virtual Task<Result<void>> stopCapture() = 0;
    std::function<void(const WindowStreamFrame&)> onFrame;
    std::function<void()> onStop;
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
    // A stream of the one window, independent of the desktop around it; fails where the platform has none.
    virtual Result<std::shared_ptr<WindowStream>> makeWindowStream(const ShareableWindow&, WindowStreamConfiguration,
                                                                  SerialQueue&) {
        return Error(screenCaptureErrorDomain, 10, "Window streams are not available here.");
    }
};

}
