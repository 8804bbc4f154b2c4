/*
 * Turns vertical scroll-wheel movement over a view into signed whole steps and hands them to an
 * action. The host creates a coordinator, then a view that is attached to it; each view update
 * runs `apply` again with the bridge's new values. `apply` starts or cancels a local event
 * monitor, whose events go through `handle`, which filters them by axis and position and feeds the
 * accumulator. The coordinator holds all the changing state, and both the view and the monitor's
 * callback refer to it weakly.
 */
#include "Tarnwick/SystemServices/BrightnessScrollBridge.hpp"

#include <cmath>

#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "UI/PlatformViewEvents.hpp"

namespace tarnwick {

namespace {

// Listens only; clicks pass to the control below. It keeps its coordinator so that updates reach it.
class BrightnessScrollView final : public ui::PlatformView {
public:
    std::weak_ptr<BrightnessScrollBridge::Coordinator> coordinator;
    bool takesClicks() const override { return false; }
};

}

int BrightnessScrollBridge::Accumulator::add(double delta, bool restarts) {
    if (restarts) remainder = 0;
    remainder += delta;
    // With 2.5 points per step, a delta of 6 gives 2 steps and leaves 1. A following delta of -4
    // makes -3, which gives -1 step and leaves -0.5, so slow or reversed scrolling loses nothing.
    const double whole = std::trunc(remainder / pointsPerStep);
    // An infinite or NaN delta would otherwise stay in the remainder and spoil every later sum,
    // and converting it to int is undefined.
    if (!std::isfinite(whole)) {
        remainder = 0;
        return 0;
    }
    remainder -= whole * pointsPerStep;
    return static_cast<int>(whole);
}

double BrightnessScrollBridge::verticalDelta(const platform::Event& e) { return e.scrollingDeltaY != 0 ? e.scrollingDeltaY : e.deltaY; }
double BrightnessScrollBridge::horizontalDelta(const platform::Event& e) { return e.scrollingDeltaX != 0 ? e.scrollingDeltaX : e.deltaX; }

BrightnessScrollBridge::Coordinator::~Coordinator() { monitor.cancel(); }

void BrightnessScrollBridge::Coordinator::attach(const std::shared_ptr<ui::PlatformView>& platformView) {
    view = platformView;
}

void BrightnessScrollBridge::Coordinator::apply(const BrightnessScrollBridge& value) {
    isEnabled = value.isEnabled;
    onStep = value.onStep;
    if (!isEnabled) {
        monitor.cancel();
        accumulator = {};
        return;
    }
    // A running monitor needs no new registration, because `handle` reads the enabled flag and the
    // action from the coordinator on each event.
    if (monitor.isActive() || !platform::Services::isInstalled() || !platform::Services::current().events) return;
    // The coordinator owns the monitor, so a strong capture would be a cycle and the destructor
    // would never run.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    monitor = platform::Services::current().events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::scrollWheel), [weak](const platform::Event& event) -> std::optional<platform::Event> {
            const auto self = weak.lock();
            if (!self) return event;
            return self->handle(event);
        });
}

void BrightnessScrollBridge::Coordinator::detach() {
    monitor.cancel();
    view.reset();
    onStep = nullptr;
}

std::optional<platform::Event> BrightnessScrollBridge::Coordinator::handle(const platform::Event& event) {
    if (!isEnabled || event.type != platform::EventType::scrollWheel) return event;
    const double vertical = verticalDelta(event);
    // Negated so that NaN passes on as well as ties: 3 down and 3 sideways is not taken.
    if (!(std::fabs(vertical) > std::fabs(horizontalDelta(event)))) return event;
    const auto v = view.lock();
    if (!v || !ui::platformViewContainsEvent(*v, event)) return event;
    const bool restarts = (event.phase & (platform::eventPhase::began | platform::eventPhase::mayBegin)) != 0;
    const int steps = accumulator.add(vertical, restarts);
    // A copy: the step may redraw the view and replace the bridge's action.
    if (steps != 0)
        if (auto step = onStep) step(steps);
    // Consumed even when no whole step came out, since the movement is already counted in the
    // remainder.
    return std::nullopt;
}

ui::PlatformViewHost BrightnessScrollBridge::host() const {
    const BrightnessScrollBridge value = *this;
    ui::PlatformViewHost h;
    h.makeCoordinator = [] { return std::static_pointer_cast<void>(std::make_shared<Coordinator>()); };
    h.make = [value](const std::shared_ptr<void>& coordinator) -> std::shared_ptr<ui::PlatformView> {
        auto view = std::make_shared<BrightnessScrollView>();
        const auto c = std::static_pointer_cast<Coordinator>(coordinator);
        view->coordinator = c;
        c->attach(view);
        c->apply(value);
        return view;
    };
    h.update = [value](ui::PlatformView& view, const ui::Environment&) {
        if (auto* own = dynamic_cast<BrightnessScrollView*>(&view))
            if (const auto c = own->coordinator.lock()) c->apply(value);
    };
    h.dismantle = [](ui::PlatformView&, const std::shared_ptr<void>& coordinator) {
        if (coordinator) std::static_pointer_cast<Coordinator>(coordinator)->detach();
    };
    return h;
}

}
