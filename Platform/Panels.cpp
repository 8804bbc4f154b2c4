/*
 * Decides which mouse events a panel's content sees, and makes child panels at a fitting level. A
 * press goes through the content's hit test, and the outcome is kept as one bit per button in
 * m_pressesMissingContent. Later drags and the release look that bit up, so they depend on their
 * press having been delivered first.
 */
#include "Platform/Panels.hpp"

#include <algorithm>

#include "Platform/Event.hpp"
#include "Platform/PanelContent.hpp"

namespace tarnwick::platform {

namespace {

unsigned buttonBit(const Event& e) {
    int button = e.buttonNumber;
    // Left and right drags are mapped by event type, whatever buttonNumber holds.
    if (e.type == EventType::leftMouseDragged) button = 0;
    else if (e.type == EventType::rightMouseDragged) button = 1;
    // A button outside 0 to 31 gives an empty mask, since a wider shift is undefined, so a missed
    // press of it is not remembered.
    return button >= 0 && button < 32 ? 1u << button : 0;
}

bool isDrag(EventType t) {
    return t == EventType::leftMouseDragged || t == EventType::rightMouseDragged || t == EventType::otherMouseDragged;
}

}

void Panels::giveBackFreedMemory() {
    for (const auto& panel : windows())
        if (const auto content = panel->content()) content->releaseUnused();
    // Comes last so that what the contents have just released can be trimmed too.
    trimAllocator();
}

bool Panel::takesMouseAt(Point p) const {
    if (ignoresMouseEvents() || !frame().contains(p)) return false;
    const auto& regions = inputRegions();
    // An empty list takes no point at all, unlike an absent one.
    return !regions || std::any_of(regions->begin(), regions->end(), [&](const Rect& r) { return r.contains(p); });
}

void Panel::deliverToContent(const Event& event) {
    const auto target = content();
    const unsigned bit = buttonBit(event);
    if (isMouseDown(event.type) || event.type == EventType::scrollWheel) {
        const bool taken = target && target->hitTest(convertPointToContent(event.screenLocation));
        if (isMouseDown(event.type)) m_pressesMissingContent = taken ? m_pressesMissingContent & ~bit
                                                                     : m_pressesMissingContent | bit;
        if (taken) target->handle(event);
        return;
    }
    if (isMouseUp(event.type) || isDrag(event.type)) {
        // Read before a release clears the bit, so the release of a missed press is dropped too.
        const bool missed = (m_pressesMissingContent & bit) != 0;
        if (isMouseUp(event.type)) m_pressesMissingContent &= ~bit;
        if (missed) return;
    }
    if (target) target->handle(event);
}

// A popover on a parent at level 0 gets level 101. Returns null, with nothing attached, if no
// panel was made.
std::shared_ptr<Panel> Panels::makeChildPanel(Panel& parent, ChildPanelKind kind, const Rect& frame) {
    PanelConfiguration configuration;
    configuration.contentRect = frame;
    configuration.hasShadow = true;
    // A child never sinks below its parent, which may float at the shielding level.
    configuration.level = kind == ChildPanelKind::popover ? std::max(parent.level(), int(WindowLevel::popUpMenu))
                                                          : parent.level();
    auto child = makePanel(configuration);
    if (!child) return nullptr;
    parent.addChildWindow(child);
    return child;
}

}
