#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwick::test {

// What the X server says of a window, read on Qt's connection after a round trip.
struct XWindowGeometry {
    int screen { -1 };
    // The top left in its X screen's root coordinates.
    int x { 0 }, y { 0 };
    unsigned width { 0 }, height { 0 };
    bool overrideRedirect { false };
    bool viewable { false };
};
XWindowGeometry geometryOf(unsigned long window);
// The children of an X screen's root, bottom to top, as the server stacks them.
std::vector<unsigned long> stackingOrder(int xScreen = 0);

struct XShapeRect {
    int x { 0 }, y { 0 };
    unsigned width { 0 }, height { 0 };
    bool operator==(const XShapeRect&) const = default;
};
// The rectangles of a window's input shape and of its bounding shape, in the window's own coordinates.
std::vector<XShapeRect> inputShape(unsigned long window);
std::vector<XShapeRect> boundingShape(unsigned long window);
// The pixel the X server holds at a point of a mapped window, as 0xRRGGBB; none outside it.
std::optional<std::uint32_t> pixelAt(unsigned long window, int x, int y);
// The pixels the X server holds in a rectangle of a mapped window (the part inside it), as 0xRRGGBB, read
// in one request: a test that samples many points while it waits keeps the loop it waits on turning.
struct XPixels {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    std::vector<std::uint32_t> rgb;  // row by row
    std::optional<std::uint32_t> at(int x, int y) const;  // none outside what was read
};
XPixels pixelsIn(unsigned long window, int x, int y, int width, int height);
// Whether a point of the window lies in one of the rectangles.
bool covers(const std::vector<XShapeRect>& shape, int x, int y);
// For a failure's message: where the pointer is, the window X has under it, and whether `window`'s
// shapes cover that point.
std::string describePointerOver(unsigned long window, int xScreen = 0);

// Another client's window, on a connection of its own, that covers one X screen at the bottom of its
// stacking and records the button presses it gets.
class ForeignWindow {
public:
    explicit ForeignWindow(int xScreen = 0);
    ~ForeignWindow();
    // Reads what arrived; true once a press came since the last call.
    bool pollPress();
    // Where the last press was, in the X screen's coordinates.
    int lastX() const { return m_x; }
    int lastY() const { return m_y; }

    // Takes the X input focus, as the application the user was typing in.
    void takeFocus();
    // Whether the X input focus is on this window now.
    bool hasFocus();
    // The key presses that reached the window so far.
    int keysTyped();
    // The text those presses typed, as UTF-8 (keys without a character, such as Shift, add nothing).
    std::string textTyped();
    // Presses and releases the key of `keysym` through XTEST, as the keyboard does.
    void type(unsigned long keysym);
    // Holds the keyboard as a screen locker does, until released; false when the grab was refused.
    bool grabKeyboard();
    void ungrabKeyboard();

private:
    void drain();
    struct State;
    std::unique_ptr<State> m_state;
    int m_x { -1 }, m_y { -1 };
    bool m_pressed { false };
    int m_keys { 0 };
    std::string m_text;
};

// Another application that owns the CLIPBOARD selection on a connection and thread of its own, offering
// `content` (target name to bytes) and recording every target it is asked for. The targets in `silent` are
// offered in its list but never sent: a request for one gets no answer at all, as from a hung owner. Content
// past 256 KiB is sent in parts (INCR).
class ForeignClipboardOwner {
public:
    explicit ForeignClipboardOwner(std::map<std::string, std::string> content, std::set<std::string> silent = {});
    // Offers `size` bytes of `target`, made piece by piece as they are sent: the owner never holds them whole.
    ForeignClipboardOwner(const std::string& target, std::uint64_t size);
    ~ForeignClipboardOwner();
    // The targets asked for since the last call, TARGETS included.
    std::vector<std::string> takeRequests();
    // The bytes of content sent so far, the pieces of every transfer counted.
    std::uint64_t bytesSent() const;

private:
    void start();
    struct State;
    std::unique_ptr<State> m_state;
};

// The X window of this process's Qt pop-up (a menu) once the X server has mapped it and Qt has shown it
// (exposed); none before.
std::optional<XWindowGeometry> viewablePopup();

}
