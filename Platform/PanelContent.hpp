#pragma once
#include <functional>

#include <optional>

#include "Foundation/Geometry.hpp"
#include "Platform/Path.hpp"

namespace tarnwick::platform {

class Canvas;
class DragDestination;
// A pointer, key or scroll event; the panels and events interface defines it.
struct Event;

// What a panel hosts: the panel sizes it, asks it to draw, asks whether a point takes clicks, and hands it
// events. Points are in the content's coordinates: top left origin, y down, in points.
class PanelContent {
public:
    virtual ~PanelContent() = default;

    virtual void layout(Size size) = 0;
    virtual void draw(Canvas& canvas) = 0;
    // Draws the frame from what the canvas kept, where only a part the content draws alone over pixels kept under
    // it changed: whatever drew under that part before the content is among them, and is not drawn again. False,
    // with nothing drawn, otherwise.
    virtual bool drawOverKept(Canvas& canvas) { return false; }
    virtual bool hitTest(Point point) const = 0;
    // True when the content used the event.
    virtual bool handle(const Event& event) = 0;
    // What changed in the drawing since the content last drew, in its points: the panel repaints only that
    // (clipped to it), and nothing when it is empty. Content that does not track it answers all of `bounds`.
    virtual Rect damage(const Rect& bounds) { return bounds; }
    // Where the drawing puts pixels, as filled shapes in its points, when the content knows it: a panel that
    // must cut itself to what is drawn uses it instead of reading the drawn pixels back.
    virtual std::optional<Path> outline() { return std::nullopt; }
    // Told by the panel whether it is on screen: content no one can see need not draw its animations' frames.
    virtual void setShown(bool shown) {}
    // Told after a pause at rest: lets go of what earlier drawings kept and the frame last drawn did not use.
    virtual void releaseUnused() {}
    // Where the panel hands drags over it; none when the content takes no drags.
    virtual DragDestination* dragDestination() { return nullptr; }

    // Set by the panel: the content calls it when it must be drawn again.
    std::function<void()> needsDisplay;
};

}
