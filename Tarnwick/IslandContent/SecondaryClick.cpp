/*
 * Lets views inside the island claim right clicks in two ways. A region only marks an area: its
 * host enters a coordinator in a shared list, and a right mouse down is then tested against the
 * views in that list. A target acts by itself: its host attaches an event monitor whose handler
 * checks the window, the bounds and two closures before it swallows the click. Both keep weak
 * links to their views, and dismantling ends the registration or the monitor.
 */
#include "Tarnwick/IslandContent/SecondaryClick.hpp"

#include <algorithm>

#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "UI/PlatformViewEvents.hpp"

namespace tarnwick {

namespace {

// The target's backing view, which finds its coordinator again on each update.
class TargetView final : public ui::PlatformView {
public:
    // Weak, as is the coordinator's link back to the view, so neither keeps the other alive.
    std::weak_ptr<SecondaryClickTarget::Coordinator> coordinator;
};

}

std::vector<SecondaryClickRegion::WeakRegion>& SecondaryClickRegion::regions() {
    // Allocated once and never deleted, so the list still exists if a coordinator is unregistered
    // while the process is shutting down.
    static auto* list = new std::vector<WeakRegion>;
    return *list;
}

void SecondaryClickRegion::unregister(const Coordinator& coordinator) {
    std::erase_if(regions(), [&](const WeakRegion& r) {
        const auto c = r.coordinator.lock();
        // Expired entries go in the same pass, whoever is being unregistered.
        return !c || c.get() == &coordinator;
    });
}

void SecondaryClickRegion::registerCoordinator(const std::shared_ptr<Coordinator>& coordinator, const std::shared_ptr<ui::PlatformView>& view) {
    unregister(*coordinator);
    coordinator->view = view;
    regions().push_back({ coordinator });
}

bool SecondaryClickRegion::handleRightMouseDown(const platform::Event& event) {
    if (event.type != platform::EventType::rightMouseDown) return false;
    auto& list = regions();
    std::erase_if(list, [](const WeakRegion& r) { return r.coordinator.expired(); });
    for (const auto& entry : list) {
        const auto c = entry.coordinator.lock();
        // A coordinator can outlive its view, so a live entry may still have no view and is then
        // passed over.
        const auto view = c ? c->view.lock() : nullptr;
        if (view && ui::platformViewContainsEvent(*view, event)) return true;
    }
    return false;
}

ui::PlatformViewHost SecondaryClickRegion::host() const {
    ui::PlatformViewHost h;
    h.makeCoordinator = [] { return std::static_pointer_cast<void>(std::make_shared<Coordinator>()); };
    h.make = [](const std::shared_ptr<void>& coordinator) -> std::shared_ptr<ui::PlatformView> {
        auto view = std::make_shared<PassthroughView>();
        registerCoordinator(std::static_pointer_cast<Coordinator>(coordinator), view);
        return view;
    };
    h.dismantle = [](ui::PlatformView&, const std::shared_ptr<void>& coordinator) {
        if (!coordinator) return;
        auto& c = *std::static_pointer_cast<Coordinator>(coordinator);
        unregister(c);
        c.view.reset();
    };
    return h;
}

void SecondaryClickTarget::Coordinator::attach(const std::shared_ptr<ui::PlatformView>& platformView) {
    view = platformView;
    if (!platform::Services::isInstalled() || !platform::Services::current().events) return;
    // The coordinator owns the monitor, so a strong capture in its handler would form a cycle and
    // keep both alive. weak_from_this needs a coordinator already held by a shared_ptr, which
    // host() provides.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    monitor = platform::Services::current().events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::rightMouseDown), [weak](const platform::Event& event) -> std::optional<platform::Event> {
            const auto self = weak.lock();
            if (!self) return event;
            return self->handle(event);
        });
}

void SecondaryClickTarget::Coordinator::detach() { monitor.cancel(); }

// Each test that fails hands the event back unchanged, so other handlers still get it. The cheap
// window and bounds tests come first, and the closures run only for a click that is really on this
// view.
std::optional<platform::Event> SecondaryClickTarget::Coordinator::handle(const platform::Event& event) {
    if (event.type != platform::EventType::rightMouseDown) return event;
    const auto v = view.lock();
    if (!v || !v->window() || event.window.lock() != v->window()) return event;
    const Point p = v->convertFromWindow(event.locationInWindow, v->window()->frame().height());
    if (!v->bounds().contains(p)) return event;
    // Copies: either closure may replace the target's own.
    if (const auto accepts = acceptsEvent; !accepts || !accepts(event)) return event;
    // The action has already run when its answer is read: false means the click travels on, not
    // that nothing happened.
    if (const auto run = action; !run || !run()) return event;
    lastConsumedEventNumber = event.eventNumber;
    return std::nullopt;
}

ui::PlatformViewHost SecondaryClickTarget::host() const {
    ui::PlatformViewHost h;
    h.makeCoordinator = [value = *this] {
        auto c = std::make_shared<Coordinator>();
        c->action = value.action;
        c->acceptsEvent = value.acceptsEvent;
        return std::static_pointer_cast<void>(c);
    };
    h.make = [](const std::shared_ptr<void>& coordinator) -> std::shared_ptr<ui::PlatformView> {
        auto view = std::make_shared<TargetView>();
        const auto c = std::static_pointer_cast<Coordinator>(coordinator);
        view->coordinator = c;
        c->attach(view);
        return view;
    };
    // Hands the newest closures to the existing coordinator, so the monitor stays in place across
    // updates. The cast holds because make creates nothing but a TargetView.
    h.update = [value = *this](ui::PlatformView& view, const ui::Environment&) {
        if (const auto c = static_cast<TargetView&>(view).coordinator.lock()) {
            c->action = value.action;
            c->acceptsEvent = value.acceptsEvent;
        }
    };
    h.dismantle = [](ui::PlatformView&, const std::shared_ptr<void>& coordinator) {
        if (coordinator) std::static_pointer_cast<Coordinator>(coordinator)->detach();
    };
    return h;
}

}
