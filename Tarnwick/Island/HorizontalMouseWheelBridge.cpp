/*
 * Listens for scroll-wheel events over a pane, reports notched-wheel motion and can turn vertical
 * motion into horizontal. The host creates a coordinator and attaches it to an invisible view,
 * which enters it in a process-wide list and starts a local event monitor. Events from the monitor
 * are hit-tested, reported through the callback and then possibly remapped. Routing is a second
 * way in: it searches the same list for a bridge that owns its pane's swipes and never calls the
 * callback. The list has no lock, so all of this belongs on one thread.
 */
#include "Tarnwick/Island/HorizontalMouseWheelBridge.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "UI/PlatformViewEvents.hpp"

namespace tarnwick {

namespace {

using platform::Event;
using platform::EventRecord;

// Being listed does not keep a coordinator alive; expired entries stay until a detach or a route
// sweeps them.
struct WeakViewport {
    std::weak_ptr<HorizontalMouseWheelBridge::Coordinator> coordinator;
};

std::vector<WeakViewport>& viewports() {
    // Allocated once and never freed, so a detach that runs while statics are being destroyed
    // still finds the list.
    static auto* list = new std::vector<WeakViewport>;
    return *list;
}

// A value that is not a number counts as motion.
bool moves(double v) { return v != 0 || std::isnan(v); }

// A view that takes no clicks: the bridge only listens.
class PassthroughView final : public ui::PlatformView {
public:
    bool takesClicks() const override { return false; }
};

bool viewTakes(const ui::PlatformView& view, const Event& event) { return ui::platformViewContainsEvent(view, event); }

}

// The list entry has already expired by now and is left for the next sweep.
HorizontalMouseWheelBridge::Coordinator::~Coordinator() { monitor.cancel(); }

// Detaching first keeps a repeated attach from leaving two list entries or two monitors. The
// coordinator must be owned by a shared_ptr, or weak_from_this gives an empty pointer.
void HorizontalMouseWheelBridge::Coordinator::attach(const std::shared_ptr<ui::PlatformView>& platformView) {
    detach();
    view = platformView;
    // Registered before the check for event services, so routing finds this pane even where no
    // monitor can be installed.
    viewports().push_back({ weak_from_this() });
    if (!platform::Services::isInstalled() || !platform::Services::current().events) return;
    // The coordinator owns the monitor, so a strong pointer in the monitor's closure would keep
    // the two alive together.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    monitor = platform::Services::current().events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::scrollWheel), [weak](const Event& event) -> std::optional<Event> {
            const auto self = weak.lock();
            if (!self) return event;
            return self->handle(event);
        });
}

void HorizontalMouseWheelBridge::Coordinator::detach() {
    auto& list = viewports();
    std::erase_if(list, [this](const WeakViewport& v) {
        const auto c = v.coordinator.lock();
        return !c || c.get() == this;
    });
    monitor.cancel();
    view.reset();
    // Drops whatever the callback captured. Since attach runs this too, a callback has to be set
    // after attaching.
    onWheel = nullptr;
}

bool HorizontalMouseWheelBridge::Coordinator::accepts(const Event& event) const {
    if (!isEnabled) return false;
    const auto v = view.lock();
    return v && viewTakes(*v, event);
}

Event HorizontalMouseWheelBridge::Coordinator::handle(const Event& event) {
    if (!accepts(event)) return event;
    if (event.isClassicWheel()
        && (moves(event.scrollingDeltaX) || moves(event.scrollingDeltaY) || moves(event.deltaX) || moves(event.deltaY))) {
        // A copy: the callback may replace the bridge's value.
        if (auto callback = onWheel) callback();
    }
    // The flag is read after the callback, so a change made there already applies to this event.
    return mapsMouseWheelHorizontally ? horizontalized(event) : event;
}

// Events are judged by the coordinator's own copies, so a changed bridge value has no effect until
// it is copied here.
void HorizontalMouseWheelBridge::copyInto(Coordinator& c) const {
    c.isEnabled = isEnabled;
    c.ownsPaneSwipe = ownsPaneSwipe;
    c.mapsMouseWheelHorizontally = mapsMouseWheelHorizontally;
    c.onWheel = onWheel;
}

ui::PlatformViewHost HorizontalMouseWheelBridge::host() const {
    // The closures can run after this bridge value is gone, so they hold a copy rather than
    // `this`.
    const HorizontalMouseWheelBridge value = *this;
    ui::PlatformViewHost h;
    h.makeCoordinator = [] { return std::static_pointer_cast<void>(std::make_shared<Coordinator>()); };
    h.make = [value](const std::shared_ptr<void>& coordinator) -> std::shared_ptr<ui::PlatformView> {
        auto view = std::make_shared<PassthroughView>();
        auto& c = *std::static_pointer_cast<Coordinator>(coordinator);
        // Attach comes before copyInto because it clears onWheel; in the other order the callback
        // would be lost.
        c.attach(view);
        value.copyInto(c);
        return view;
    };
    h.dismantle = [](ui::PlatformView&, const std::shared_ptr<void>& coordinator) {
        if (coordinator) std::static_pointer_cast<Coordinator>(coordinator)->detach();
    };
    return h;
}

// The oldest matching bridge wins. None means that no enabled, swipe-owning bridge lies under the
// event, while an unchanged event means one was found but nothing was remapped.
std::optional<Event> HorizontalMouseWheelBridge::route(const Event& event) {
    if (event.type != platform::EventType::scrollWheel) return std::nullopt;
    auto& list = viewports();
    std::erase_if(list, [](const WeakViewport& v) { return v.coordinator.expired(); });
    // Iterating over a copy keeps the loop valid if a hit test leads to an attach or detach that
    // alters the list.
    const auto snapshot = list;
    for (const auto& entry : snapshot) {
        const auto c = entry.coordinator.lock();
        if (!c || !c->ownsPaneSwipe || !c->isEnabled) continue;
        const auto v = c->view.lock();
        if (!v || !viewTakes(*v, event)) continue;
        return c->mapsMouseWheelHorizontally ? horizontalized(event) : event;
    }
    return std::nullopt;
}

Event HorizontalMouseWheelBridge::horizontalized(const Event& event) {
    if (!event.isClassicWheel()) return event;
    // An event that already moves sideways is passed through, so its horizontal motion is never
    // overwritten.
    if (event.scrollingDeltaX != 0 || event.deltaX != 0) return event;
    if (event.scrollingDeltaY == 0 && event.deltaY == 0) return event;
    const auto source = event.cgEvent();
    if (!source) return event;
    // Works on a copy of the record and reads from the source. Each delta moves with its sign and
    // its old axis is zeroed: a vertical line delta of -3 becomes a horizontal -3 and a vertical
    // 0. The line, fixed, point and double fields all move, so they keep agreeing on the
    // direction.
    EventRecord copy = *source;
    const auto moveInteger = [&](int from, int to) {
        copy.setIntegerValue(to, source->integerValue(from));
        copy.setIntegerValue(from, 0);
    };
    const auto moveDouble = [&](int from, int to) {
        copy.setDoubleValue(to, source->doubleValue(from));
        copy.setDoubleValue(from, 0);
    };
    moveInteger(EventRecord::scrollLineDeltaAxis1, EventRecord::scrollLineDeltaAxis2);
    moveInteger(EventRecord::scrollFixedDeltaAxis1, EventRecord::scrollFixedDeltaAxis2);
    moveInteger(EventRecord::scrollPointDeltaAxis1, EventRecord::scrollPointDeltaAxis2);
    moveDouble(EventRecord::scrollingDeltaYDouble, EventRecord::scrollingDeltaXDouble);
    moveDouble(EventRecord::deltaYDouble, EventRecord::deltaXDouble);
    // If no event can be made from the changed record, the original goes on with its vertical
    // motion.
    return event.withRecord(copy).value_or(event);
}

std::size_t HorizontalMouseWheelBridge::registeredCount() { return viewports().size(); }

}
