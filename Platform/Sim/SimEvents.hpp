#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Platform/EventMonitors.hpp"
#include "Platform/Events.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

class SimPanels;
class SimPanel;
class SimWorkspace;


// Timed input for SimEvents::play: each step happens at its offset from the start of the sequence and
// acts on the pointer as it is then.
class InputSequence {
public:
    using Step = std::function<Event(Point pointer, unsigned pressedButtons)>;

    // Moves the time of the next step on.
    InputSequence& wait(double seconds);
    // One move (or drag, while a button is down) to a point.
    InputSequence& moveTo(Point p);
    // Moves in `steps` equal moves over `duration` seconds from wherever the pointer is when it starts.
    InputSequence& glide(Point to, double duration, int steps = 10);
    InputSequence& press(int button = 0);
    InputSequence& release(int button = 0);
    // A press and a release 0.08 s later.
    InputSequence& click(int button = 0);
    InputSequence& scroll(double dx, double dy, bool precise = false, unsigned phase = eventPhase::none,
                          unsigned momentumPhase = eventPhase::none);
    // A key down and a key up 0.05 s later.
    InputSequence& keyPress(std::uint16_t keyCode, std::string characters = {}, std::uint64_t modifiers = 0);

    double duration() const { return m_time; }
    const std::vector<std::pair<double, Step>>& steps() const { return m_steps; }

private:
    InputSequence& add(Step step);
    std::vector<std::pair<double, Step>> m_steps;
    double m_time { 0 };
};

// The pointer and keyboard. Events are delivered as the system does: a mouse event to the panel under it
// that takes mouse events (its local monitors first), else to the global monitors; a mouse up or drag to
// the window that got its mouse down; a key event to the key window, else (with accessibility trust) to
// the global monitors. While a menu tracks, mouse buttons go to the menu alone. A press on another
// application's window activates that application.
class SimEvents final : public Events {
public:
    SimEvents(RunLoop& loop, SimPanels& panels, SimWorkspace& workspace, const platform::Permissions& permissions);

    Point mouseLocation() const override { return m_location; }
    unsigned pressedMouseButtons() const override { return m_pressed; }
    // Those of the last event posted.
    std::uint64_t modifierFlags() const override { return m_modifiers; }
    double secondsSinceLastEventType(EventSourceFilter filter) const override;
    Cancellable addLocalMonitorForEvents(EventMask mask, LocalHandler handler) override;
    Cancellable addGlobalMonitorForEvents(EventMask mask, GlobalHandler handler) override;
    void post(const Event& event) override;

    // Scripting: each happens now; play() schedules a sequence on the loop's clock.
    void moveTo(Point p);
    void click(Point p, int button = 0);
    void play(const InputSequence& sequence);
    // Puts the pointer somewhere without an event (SimMachine starts it at the main display's centre).
    void warpTo(Point p);

    std::size_t localMonitorCount() const { return m_monitors.localCount(); }
    std::size_t globalMonitorCount() const { return m_monitors.globalCount(); }

private:
    void deliverToPanel(Event event, const std::shared_ptr<SimPanel>& panel);
    void deliverGlobally(Event event);
    // Announces a pointer change on the next turn, once for all the changes of this one.
    void notePointerChange();
    bool m_pointerChangePending { false };

    SimAnnouncer m_announcer;
    SimPanels& m_panels;
    SimWorkspace& m_workspace;
    const platform::Permissions& m_permissions;
    Point m_location;
    unsigned m_pressed { 0 };
    std::uint64_t m_modifiers { 0 };
    std::map<int, std::weak_ptr<SimPanel>> m_grabs;
    EventMonitors m_monitors;
    std::int64_t m_nextEventNumber { 1 };
};

}
