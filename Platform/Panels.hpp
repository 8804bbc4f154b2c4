#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Signal.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/TimingCurve.hpp"

namespace tarnwick::platform {

class PanelContent;
class Event;

// Window levels, by the window server's numbers; higher levels float above lower ones.
struct WindowLevel {
    static constexpr int normal = 0;
    static constexpr int floating = 3;
    static constexpr int mainMenu = 24;
    static constexpr int status = 25;
    static constexpr int popUpMenu = 101;
    static constexpr int screenSaver = 1000;
    // Above everything but the cursor, as screen shields are.
    static constexpr int shielding = 2147483628;
};

// Collection-behaviour bits, by their raw values.
namespace collectionBehavior {
constexpr unsigned canJoinAllSpaces = 1;
constexpr unsigned stationary = 16;
constexpr unsigned ignoresCycle = 64;
constexpr unsigned fullScreenAuxiliary = 256;
}

// What a panel is made with; the defaults are the borderless, non-activating, clear panel the island uses.
struct PanelConfiguration {
    Rect contentRect { 0, 0, 250, 50 };
    bool nonactivating { true };
    bool opaque { false };
    bool hasShadow { false };
    bool hidesOnDeactivate { false };
    bool movable { false };
    bool worksWhenModal { true };
    int level { WindowLevel::normal };
    unsigned collectionBehavior { 0 };
    std::string title;
};

// A window of this application. Held by shared pointer; child windows are kept by their parent.
class Panel : public std::enable_shared_from_this<Panel> {
public:
    virtual ~Panel() = default;

    virtual std::int64_t windowNumber() const = 0;

    virtual Rect frame() const = 0;
    // The frame is taken as given: a panel is never moved off the top edge or out of the menu bar.
    virtual void setFrame(const Rect& frame, bool display = true) = 0;

    virtual double alphaValue() const = 0;
    // Stops a running alpha animation and sets the value at once.
    virtual void setAlphaValue(double alpha) = 0;
    // Animates alpha to `target` over `duration` seconds on the main loop's clock; a new animation or
    // setAlphaValue ends the old one without its completion.
    virtual void animateAlphaValue(double target, double duration, TimingCurve curve,
                                   std::function<void()> completion = nullptr) = 0;

    virtual bool ignoresMouseEvents() const = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;

    // Where the panel takes the mouse while it does not ignore it, as global rectangles; absent: its whole
    // frame. Clicks anywhere else fall through to the windows below.
    virtual const std::optional<std::vector<Rect>>& inputRegions() const = 0;
    virtual void setInputRegions(std::optional<std::vector<Rect>> regions) = 0;
    // Whether a click at a global point lands on this panel rather than falling through it.
    bool takesMouseAt(Point onScreen) const;

    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;

    virtual unsigned collectionBehavior() const = 0;
    virtual void setCollectionBehavior(unsigned behavior) = 0;

    // Absent: the panel follows the system's appearance.
    virtual std::optional<AppearanceName> appearance() const = 0;
    virtual void setAppearance(std::optional<AppearanceName> appearance) = 0;

    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;

    // Whether the panel may become key at all (a non-activating panel only when its owner allows it).
    virtual bool canBecomeKeyWindow() const = 0;
    virtual void setCanBecomeKeyWindow(bool allowed) = 0;
    virtual bool isKeyWindow() const = 0;
    // Does nothing when the panel cannot become key.
    virtual void makeKeyWindow() = 0;
    // Ends text input in the panel (the first responder becomes none).
    virtual void resignFirstResponder() = 0;

    virtual std::shared_ptr<Panel> parentWindow() const = 0;
    virtual std::vector<std::shared_ptr<Panel>> childWindows() const = 0;
    // The child moves with the parent and stays above it.
    virtual void addChildWindow(const std::shared_ptr<Panel>& child) = 0;
    virtual void removeChildWindow(const std::shared_ptr<Panel>& child) = 0;

    // Between the window's own coordinates (origin at its bottom left, y up) and global screen coordinates.
    Point convertPointToScreen(Point inWindow) const {
        const Rect f = frame();
        return { f.minX() + inWindow.x, f.minY() + inWindow.y };
    }
    Point convertPointFromScreen(Point onScreen) const {
        const Rect f = frame();
        return { onScreen.x - f.minX(), onScreen.y - f.minY() };
    }
    // A global point in the content's coordinates (top left, y down).
    Point convertPointToContent(Point onScreen) const {
        const Rect f = frame();
        return { onScreen.x - f.minX(), f.maxY() - onScreen.y };
    }

    virtual std::shared_ptr<PanelContent> content() const = 0;
    virtual void setContent(std::shared_ptr<PanelContent> content) = 0;

    // Events that reach the panel after the local monitors have seen them.
    Signal<Event> didReceiveEvent;

    // What the backends call with an event that reached the panel: the content gets a press or a scroll only
    // where its hit test takes the point, and a press's drags and release only when it took the press.
    void deliverToContent(const Event& event);

private:
    // The buttons whose press went to no view, by button number.
    unsigned m_pressesMissingContent { 0 };
};

// One entry of the window server's list of on-screen windows, of any application.
struct WindowInfo {
    std::int64_t windowNumber { 0 };
    std::string ownerName;
    std::int32_t ownerPID { 0 };
    std::string name;
    // In the window server's space: origin at the top left of the main display, y down.
    Rect bounds;
    int layer { 0 };
    double alpha { 1 };
    bool isOnscreen { true };
    bool operator==(const WindowInfo&) const = default;
};

enum class ChildPanelKind { popover, sheet, alert };

class Panels {
public:
    virtual ~Panels() = default;

    virtual std::shared_ptr<Panel> makePanel(const PanelConfiguration& configuration) = 0;
    // A popover, sheet or alert panel attached to `parent`, so that clicks in it count as inside the parent.
    std::shared_ptr<Panel> makeChildPanel(Panel& parent, ChildPanelKind kind, const Rect& frame);

    // This application's live windows, in the order they were made.
    virtual std::vector<std::shared_ptr<Panel>> windows() const = 0;
    virtual std::shared_ptr<Panel> keyWindow() const = 0;

    // Every application's on-screen windows, front to back.
    virtual std::vector<WindowInfo> windowList() const = 0;

    // Lets every panel's content go of what its last frame did not use, then hands the memory that drawing and the
    // rest of the process freed, and the allocator still holds, back to the system: for a pause after what only a
    // panel's larger content needed went away.
    void giveBackFreedMemory();

    // The key window changed (the keyboard can take key status away without the pointer moving), or a
    // panel gained, lost, showed or hid a child window.
    Signal<> keyOrChildWindowsDidChange;

protected:
    virtual void trimAllocator() = 0;
};

}
