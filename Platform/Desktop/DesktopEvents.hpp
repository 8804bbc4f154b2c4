#pragma once
#include <map>
#include <memory>
#include <string>

#include "Platform/Desktop/X11.hpp"
#include "Platform/EventMonitors.hpp"
#include "Platform/Events.hpp"

class QInputEvent;

namespace tarnwick::platform::desktop {

class DesktopPanel;
class DesktopPanels;
class DesktopScreens;

// The pointer and keyboard on X: the pointer sampled from the X screens' roots, local monitors from the
// events Qt hands our panels, global monitors from XInput2 raw events on a connection of their own, and
// synthesised input through XTEST. Other clients' keys are read only while a global monitor asks for keys;
// the time since the last input comes from the screen-saver extension.
class DesktopEvents final : public Events {
public:
    explicit DesktopEvents(DesktopScreens& screens);
    ~DesktopEvents() override;

    Point mouseLocation() const override;
    unsigned pressedMouseButtons() const override;
    std::uint64_t modifierFlags() const override;
    double secondsSinceLastEventType(EventSourceFilter filter) const override;
    Cancellable addLocalMonitorForEvents(EventMask mask, LocalHandler handler) override;
    Cancellable addGlobalMonitorForEvents(EventMask mask, GlobalHandler handler) override;
    void post(const Event& event) override;

    // An event Qt delivered to one of our panels: through the local monitors, then to the panel.
    void deliver(DesktopPanel& panel, const QInputEvent& event);
    // The panels this application shows; from then on they are kept above other clients' windows.
    void setPanels(DesktopPanels* panels);
    // Reads the pointer entering, leaving and moving over a panel's X window, which a warp by another
    // client causes without any raw motion.
    void followPanelWindow(unsigned long xWindow);
    // Whether raw input reaches us: XInput2 2.0 or later on the server.
    bool hasRawInput() const;
    // Whether the server is asked for every raw key press of the session (as the server itself reports it).
    bool readsRawKeys() const;
    // How many times the pointer was asked of the server: with raw input, only after it moved.
    std::uint64_t pointerQueries() const { return m_pointerQueries; }

private:
    struct Raw;
    // Starts reading raw input; the last-event times and global monitors need it.
    bool startRawInput() const;
    // Selects raw keys while some global monitor wants them, and drops them when the last one goes.
    void selectRawKeys();
    void readRawInput();
    std::optional<double> secondsSinceAnyInput() const;
    std::optional<Event> fromQt(DesktopPanel& panel, const QInputEvent& event);

    DesktopScreens& m_screens;
    DesktopPanels* m_panels { nullptr };
    EventMonitors m_monitors;
    std::unique_ptr<Raw> m_raw;
    std::shared_ptr<DesktopEvents*> m_alive;
    std::int64_t m_nextEventNumber { 1 };
    // The buttons down as of the event being delivered: the server's state may have moved on.
    std::optional<unsigned> m_deliveringButtons;
    // One pointer query answers the location and the buttons asked for together (the pointer tick asks both).
    struct PointerQuery {
        Point location;
        unsigned buttons { 0 };
        double takenAt { -1 };
    };
    PointerQuery queryPointer() const;
    mutable PointerQuery m_lastQuery;
    // With raw input the last answer stands until raw motion arrives or the screens change.
    mutable bool m_pointerStale { true };
    mutable std::uint64_t m_pointerQueries { 0 };
    Cancellable m_screensObserver;
    void notePointerChange();
    // Typing one Unicode scalar: its key where the layout has one (with Shift at the shifted level), else a
    // spare key code borrowed for it. Each scalar keeps its own borrowed code, so a client that reads the
    // mapping late still sees the right one; all are given back at the next other key and at the end.
    void postUnicodeKey(x11::Display* display, const std::string& characters, bool down);
    void giveBackBorrowedKeys(x11::Display* display);
    std::map<unsigned long, unsigned> m_borrowedKeys;  // keysym to key code
    bool m_pointerChangePending { false };
    struct Click {
        int button { -1 };
        double time { 0 };
        Point location;
        int count { 0 };
    } m_lastClick;
};

}
