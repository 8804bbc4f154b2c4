/*
 * Simulates the input stream: scripted sequences and direct calls become events that reach a panel
 * or the global monitors. All of them go through post, which updates the pointer, buttons and
 * modifiers before choosing a target. Events for a panel pass the local monitors first; those with
 * no target go to the global ones. An InputSequence only stores timed steps, and each builds its
 * event when played, from the pointer and buttons of that moment.
 */
#include "Platform/Sim/SimEvents.hpp"

#include <utility>


#include "Platform/Permissions.hpp"
#include "Platform/Sim/SimPanels.hpp"
#include "Platform/Sim/SimWorkspace.hpp"

namespace tarnwick::platform::sim {

namespace {

bool isDrag(EventType t) {
    return t == EventType::leftMouseDragged || t == EventType::rightMouseDragged || t == EventType::otherMouseDragged;
}
bool isKey(EventType t) { return t == EventType::keyDown || t == EventType::keyUp || t == EventType::flagsChanged; }

}

InputSequence& InputSequence::add(Step step) {
    m_steps.emplace_back(m_time, std::move(step));
    return *this;
}

InputSequence& InputSequence::wait(double seconds) {
    // Negative waits count as zero, so a step is never timed before the one added ahead of it.
    m_time += std::max(0.0, seconds);
    return *this;
}

InputSequence& InputSequence::moveTo(Point p) {
    return add([p](Point, unsigned pressed) { return Event::mouse(mouseMoveType(pressed), p); });
}

// Moves in a straight line from wherever the pointer is when the first step plays, which the steps
// share through `from`. From x 0 to 100 in 1 second and 4 steps, it visits 25, 50, 75 and 100 at
// 0.25 second intervals. Fewer than one step counts as one, which also keeps the division valid.
InputSequence& InputSequence::glide(Point to, double duration, int steps) {
    steps = std::max(1, steps);
    auto from = std::make_shared<std::optional<Point>>();
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        const double f = double(i) / steps;
        add([from, to, f](Point pointer, unsigned pressed) {
            if (!*from) *from = pointer;
            const Point p { (*from)->x + (to.x - (*from)->x) * f, (*from)->y + (to.y - (*from)->y) * f };
            return Event::mouse(mouseMoveType(pressed), p);
        });
    }
    return *this;
}

InputSequence& InputSequence::press(int button) {
    return add([button](Point pointer, unsigned) { return Event::mouse(mouseDownType(button), pointer, button); });
}

InputSequence& InputSequence::release(int button) {
    return add([button](Point pointer, unsigned) { return Event::mouse(mouseUpType(button), pointer, button); });
}

InputSequence& InputSequence::click(int button) { return press(button).wait(0.08).release(button); }

InputSequence& InputSequence::scroll(double dx, double dy, bool precise, unsigned phase, unsigned momentumPhase) {
    return add([=](Point pointer, unsigned) { return Event::scroll(pointer, dx, dy, precise, phase, momentumPhase); });
}

InputSequence& InputSequence::keyPress(std::uint16_t keyCode, std::string characters, std::uint64_t modifiers) {
    add([=](Point, unsigned) { return Event::key(EventType::keyDown, keyCode, characters, modifiers); });
    wait(0.05);
    return add([=](Point, unsigned) { return Event::key(EventType::keyUp, keyCode, characters, modifiers); });
}

SimEvents::SimEvents(RunLoop& loop, SimPanels& panels, SimWorkspace& workspace, const platform::Permissions& permissions)
    : m_announcer(loop), m_panels(panels), m_workspace(workspace), m_permissions(permissions) {}

double SimEvents::secondsSinceLastEventType(EventSourceFilter filter) const {
    // The same clock that post stamps events with, so the two can be compared.
    const double now = m_announcer.loop().uptime();
    return m_monitors.secondsSince(filter, now, now);
}

Cancellable SimEvents::addLocalMonitorForEvents(EventMask mask, LocalHandler handler) {
    return m_monitors.addLocal(mask, std::move(handler));
}

Cancellable SimEvents::addGlobalMonitorForEvents(EventMask mask, GlobalHandler handler) {
    return m_monitors.addGlobal(mask, std::move(handler));
}

// Overwrites the caller's timestamp and numbers the event if its number is 0. State is updated
// even for events that a menu then takes, so the pressed buttons and idle times stay right.
void SimEvents::post(const Event& input) {
    Event event = input;
    const double now = m_announcer.loop().uptime();
    event.timestamp = now;
    if (event.eventNumber == 0) event.eventNumber = m_nextEventNumber++;
    m_modifiers = event.modifierFlags;

    if (isKey(event.type)) {
        // Keys carry no position of their own and take the pointer's.
        event.screenLocation = m_location;
    } else {
        if (!(m_location == event.screenLocation)) notePointerChange();
        m_location = event.screenLocation;
    }
    // Numbers outside 0 to 31 have no bit, as shifting by them would be undefined.
    const unsigned buttonBit = event.buttonNumber >= 0 && event.buttonNumber < 32 ? 1u << event.buttonNumber : 0;
    const unsigned pressedBefore = m_pressed;
    if (isMouseDown(event.type)) m_pressed |= buttonBit;
    if (isMouseUp(event.type)) m_pressed &= ~buttonBit;
    if (m_pressed != pressedBefore) notePointerChange();

    m_monitors.noteInput(event.type, now);

    // While a menu tracks, the menu takes the buttons; nothing else sees them.
    const bool button = isMouseDown(event.type) || isMouseUp(event.type) || isDrag(event.type);
    if (button && m_announcer.loop().state() == RunLoopState::eventTracking) {
        // Ends a grab from before the menu opened. Presses during tracking set none, so a leftover
        // would draw their later drags to the old panel.
        if (isMouseUp(event.type)) m_grabs.erase(event.buttonNumber);
        return;
    }

    std::shared_ptr<SimPanel> target;
    if (isKey(event.type)) {
        // The cast is unchecked, so the key window must be a SimPanel.
        target = std::static_pointer_cast<SimPanel>(m_panels.keyWindow());
    } else if (isMouseUp(event.type) || isDrag(event.type)) {
        // The window that took the press gets its drags and its release.
        int button = event.buttonNumber;
        // A drag belongs to the lowest pressed button: with 0 and 2 down, it follows the grab of
        // 0. With none down, the event's own number is used.
        if (isDrag(event.type))
            for (int b = 0; b < 32; ++b)
                if (m_pressed & (1u << b)) {
                    button = b;
                    break;
                }
        auto it = m_grabs.find(button);
        // A grab with no panel differs from no grab. A press outside the panels stores an empty
        // one, so its drags and release stay global even over a panel; the same happens when the
        // grabbing panel is gone.
        target = it != m_grabs.end() ? it->second.lock() : m_panels.panelAt(m_location);
        if (isMouseUp(event.type) && it != m_grabs.end()) m_grabs.erase(it);
    } else {
        target = m_panels.panelAt(m_location);
        if (isMouseDown(event.type)) m_grabs[event.buttonNumber] = target;
    }

    if (target) {
        // Comes before the local monitors, so a press they swallow still makes the panel key.
        if (isMouseDown(event.type)) target->makeKeyWindow();
        deliverToPanel(std::move(event), target);
    } else {
        if (isMouseDown(event.type))
            if (auto pid = m_panels.ownerAt(m_location))
                if (auto app = m_workspace.application(*pid)) app->activate();
        deliverGlobally(std::move(event));
    }
}

void SimEvents::deliverToPanel(Event event, const std::shared_ptr<SimPanel>& panel) {
    event.window = panel;
    event.locationInWindow = panel->convertPointFromScreen(event.screenLocation);
    // A monitor may change the event or swallow it; the panel's signal and its content both get
    // what was passed on.
    if (auto passed = m_monitors.runLocal(std::move(event))) {
        panel->didReceiveEvent.emit(*passed);
        panel->deliverToContent(*passed);
    }
}

void SimEvents::deliverGlobally(Event event) {
    // Key events of other applications reach only a trusted process.
    if (isKey(event.type) && !m_permissions.isProcessTrusted()) return;
    event.window.reset();
    event.locationInWindow = event.screenLocation;
    m_monitors.runGlobal(event);
}

void SimEvents::warpTo(Point p) {
    if (!(m_location == p)) notePointerChange();
    m_location = p;
}

void SimEvents::notePointerChange() {
    // Changes in the same turn share one notice, so a click elsewhere, with its move, press and
    // release, announces once.
    if (std::exchange(m_pointerChangePending, true)) return;
    m_announcer.later([this] {
        // Cleared before emitting, so a handler that moves the pointer gets a new notice.
        m_pointerChangePending = false;
        pointerDidChange.emit();
    });
}

void SimEvents::moveTo(Point p) { post(Event::mouse(mouseMoveType(m_pressed), p)); }

void SimEvents::click(Point p, int button) {
    moveTo(p);
    post(Event::mouse(mouseDownType(button), p, button));
    post(Event::mouse(mouseUpType(button), p, button));
}

void SimEvents::play(const InputSequence& sequence) {
    // Offsets all count from this call, not from the previous step. The pointer and buttons are
    // read when the step runs, so it sees what earlier steps did.
    for (const auto& [offset, step] : sequence.steps())
        m_announcer.after(offset, [this, step] { post(step(m_location, m_pressed)); });
}

}
