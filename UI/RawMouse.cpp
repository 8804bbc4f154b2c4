/*
 * Wraps a hosted platform view in an element that turns gesture, secondary click and hover
 * callbacks into RawMouseEvent values for that view. The body builds the callbacks and the element
 * around the same hosted handle and the same LastHit. Hit testing comes first: it notes the
 * view-local point and asks the view whether to let the event through. A secondary click then
 * reads that point, while drags and hovers bring their own.
 */
#include "UI/RawMouse.hpp"

#include "Platform/Event.hpp"
#include "UI/Gestures.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Element.hpp"
#include "UI/Shape.hpp"

namespace tarnwick::ui {

namespace {

using Hosted = std::shared_ptr<PlatformViewHost::Hosted>;

// Where the event being routed fell on the view, as its hit test last saw it: a secondary click is told only
// its place on the screen.
struct LastHit {
    Point location;
};

// Null for an empty handle or a view of another type; send then drops the event.
RawMouseView* rawView(const Hosted& h) { return h ? dynamic_cast<RawMouseView*>(h->view.get()) : nullptr; }

bool isSecondary(const platform::Event& e) {
    return e.type == platform::EventType::rightMouseDown || (e.modifierFlags & modifierFlag::control);
}

// Leaves the view's pass-through region out of hit testing, for the event being routed.
class RawMouseElement final : public detail::InteractionElement {
public:
    RawMouseElement(std::shared_ptr<const detail::Interaction> i, Hosted h, std::shared_ptr<LastHit> hit)
        : InteractionElement(std::move(i)), m_hosted(std::move(h)), m_hit(std::move(hit)) {}
    bool hitRegionContains(Point p) const override {
        const RawMouseView* view = rawView(m_hosted);
        // With no raw view to ask, the whole region takes hits.
        if (!view) return true;
        const platform::Event* e = detail::currentEvent();
        // Noted even when the view lets the point through. With the frame's left edge at 100, an x
        // of 130 becomes 30.
        m_hit->location = { p.x - frame.minX(), p.y - frame.minY() };
        return !view->passesThrough(m_hit->location, e && isSecondary(*e));
    }

private:
    Hosted m_hosted;
    std::shared_ptr<LastHit> m_hit;
};

void send(const Hosted& h, RawMouseEvent::Kind kind, Point location) {
    RawMouseView* view = rawView(h);
    if (!view) return;
    RawMouseEvent event { kind, location };
    // Outside event routing the defaults stay: one click, no modifiers.
    if (const platform::Event* e = detail::currentEvent()) {
        event.clickCount = e->clickCount;
        event.modifiers = e->modifierFlags;
    }
    view->mouseEvent(event);
}

}

View RawMouseHost::body(const Environment&) const {
    const Hosted h = host.hosted.get();
    detail::Interaction i;
    i.gesture = DragGesture(0)
                    .onChanged([h](const GestureValue& v) {
                        const platform::Event* e = detail::currentEvent();
                        // The press arrives as a change too, so the event type tells it from a
                        // drag.
                        const bool down = e && e->type == platform::EventType::leftMouseDown;
                        send(h, down ? RawMouseEvent::Kind::down : RawMouseEvent::Kind::dragged, v.location);
                    })
                    .onEnded([h](const GestureValue& v) { send(h, RawMouseEvent::Kind::up, v.location); });
    auto hit = std::make_shared<LastHit>();
    // Reads the shared point when the click fires, not when the body runs.
    i.secondaryClick = [h, hit](Point) { send(h, RawMouseEvent::Kind::rightDown, hit->location); };
    i.continuousHover = [h](const HoverPhase& phase) {
        send(h, phase.active ? RawMouseEvent::Kind::moved : RawMouseEvent::Kind::exited, phase.location);
    };
    auto shared = std::make_shared<const detail::Interaction>(std::move(i));
    View content = View(host).contentShape(Rectangle());
    return detail::wrapped(content, [shared, h, hit] { return std::make_unique<RawMouseElement>(shared, h, hit); });
}

}
