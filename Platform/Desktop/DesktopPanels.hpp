#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/AlphaAnimator.hpp"
#include "Platform/Panels.hpp"

struct _XDisplay;

namespace tarnwick::platform::desktop {

class DesktopEvents;
class DesktopPanels;
class DesktopScreens;
class PanelWindow;

// A panel as an override-redirect X window: the window manager never frames, moves, focuses or stacks it.
// Clicks fall through it through its X input shape: empty while it ignores mouse events, else its input
// regions (or its whole frame without them), and without a compositor never more than it has drawn.
class DesktopPanel final : public Panel {
public:
    DesktopPanel(DesktopPanels& owner, const PanelConfiguration& configuration);
    ~DesktopPanel() override;

    std::int64_t windowNumber() const override;
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& frame, bool display = true) override;
    double alphaValue() const override { return m_alpha; }
    void setAlphaValue(double alpha) override;
    void animateAlphaValue(double target, double duration, TimingCurve curve,
                           std::function<void()> completion = nullptr) override;
    bool ignoresMouseEvents() const override { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) override;
    const std::optional<std::vector<Rect>>& inputRegions() const override { return m_inputRegions; }
    void setInputRegions(std::optional<std::vector<Rect>> regions) override;
    int level() const override { return m_level; }
    void setLevel(int level) override;
    unsigned collectionBehavior() const override { return m_collectionBehavior; }
    void setCollectionBehavior(unsigned behavior) override { m_collectionBehavior = behavior; }
    std::optional<AppearanceName> appearance() const override { return m_appearance; }
    void setAppearance(std::optional<AppearanceName> appearance) override { m_appearance = appearance; }
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    bool canBecomeKeyWindow() const override { return m_canBecomeKey; }
    void setCanBecomeKeyWindow(bool allowed) override;
    bool isKeyWindow() const override;
    void makeKeyWindow() override;
    void resignFirstResponder() override {}
    std::shared_ptr<Panel> parentWindow() const override { return m_parent.lock(); }
    std::vector<std::shared_ptr<Panel>> childWindows() const override { return m_children; }
    void addChildWindow(const std::shared_ptr<Panel>& child) override;
    void removeChildWindow(const std::shared_ptr<Panel>& child) override;
    std::shared_ptr<PanelContent> content() const override { return m_content; }
    void setContent(std::shared_ptr<PanelContent> content) override;

    // Draws the panel again on the next turn.
    void setNeedsDisplay();

    // The X window id, for tests and the shape of clicks.
    unsigned long xWindow() const;
    std::uint64_t orderStamp() const { return m_orderStamp; }
    // How many times the content has been drawn into the panel's store, for tests of drawing at rest.
    std::uint64_t contentDraws() const { return m_contentDraws; }
    // How many pixels have been sent to X, for tests that a frame sends only what it drew again.
    std::uint64_t pixelsSent() const { return m_pixelsSent; }
    // Of those, how many went through memory shared with the X server.
    std::uint64_t pixelsSentShared() const { return m_pixelsSentShared; }
    // Whether panels' images made from now on may live in memory shared with the X server; for tests of the
    // path taken where it cannot attach any.
    static void allowSharedMemory(bool allowed);
    // The fewest pixels a frame sends through shared memory (a smaller one goes in the request); for tests.
    static void setSharedPutMinimum(std::uint64_t pixels);
    // Hidden while it holds the keyboard, the panel gives it to the panel of ours that had it before (a
    // preview gives it back to the pane it came from), rather than to another application.
    void setReturnsKeyWhenHidden(bool returns) { m_returnsKeyWhenHidden = returns; }

private:
    friend class PanelWindow;
    void applyInputShape();
    void layoutContent();
    void place();

    DesktopPanels& m_owner;
    std::unique_ptr<PanelWindow> m_window;
    Rect m_frame;
    double m_alpha { 1 };
    AlphaAnimator m_animator;
    bool m_ignoresMouseEvents { false };
    std::optional<std::vector<Rect>> m_inputRegions;
    int m_level;
    unsigned m_collectionBehavior;
    std::optional<AppearanceName> m_appearance;
    bool m_visible { false };
    bool m_canBecomeKey { false };
    std::weak_ptr<Panel> m_parent;
    // The panel of ours that had the keyboard before this one took it.
    std::weak_ptr<DesktopPanel> m_keyBefore;
    bool m_returnsKeyWhenHidden { false };
    std::vector<std::shared_ptr<Panel>> m_children;
    std::shared_ptr<PanelContent> m_content;
    std::uint64_t m_orderStamp { 0 };
    std::uint64_t m_contentDraws { 0 };
    std::uint64_t m_pixelsSent { 0 };
    std::uint64_t m_pixelsSentShared { 0 };
};

// Goes up by one with every drop that reaches one of our panels, taken or refused; main thread only.
std::uint64_t& droppedOnPanels();

// The viewable top-level windows of every X screen, front to back, as the window list reports them (the
// client window's number, owner, title and bounds); layer and alpha are left at their defaults. With
// `topLevels`, each one's top-level X window as well. Main thread.
std::vector<WindowInfo> topLevelWindows(::_XDisplay* display, const DesktopScreens& screens,
                                        std::vector<unsigned long>* topLevels = nullptr);

class DesktopPanels final : public Panels {
public:
    DesktopPanels(DesktopScreens& screens, DesktopEvents& events);
    ~DesktopPanels() override;

    std::shared_ptr<Panel> makePanel(const PanelConfiguration& configuration) override;
    std::vector<std::shared_ptr<Panel>> windows() const override;
    std::shared_ptr<Panel> keyWindow() const override;
    std::vector<WindowInfo> windowList() const override;

    // This application's visible panel that takes a click at a global point, front-most first.
    std::shared_ptr<DesktopPanel> panelAt(Point screenPoint) const;

    // Raises our visible panels in stacking order (level, then children over parents, then the order they
    // came to the front), above other clients' windows; only those above the normal level when asked.
    void restack(bool floatingOnly = false);
    bool isOurs(unsigned long xWindow) const;

    // Whether the X input focus is on the panel's window now (a round trip; Qt learns of it later).
    bool holdsFocus(const DesktopPanel& panel) const;
    // Keeps the window outside this application that has the focus, to give it back when a panel lets go.
    void noteFocusBeforeUs();
    void giveFocusBack();

    DesktopScreens& screens() const { return m_screens; }
    DesktopEvents& events() const { return m_events; }

private:
    void trimAllocator() override;
    friend class DesktopPanel;
    std::vector<std::shared_ptr<DesktopPanel>> live() const;

    DesktopScreens& m_screens;
    DesktopEvents& m_events;
    std::vector<std::weak_ptr<DesktopPanel>> m_panels;
    std::uint64_t m_nextOrderStamp { 1 };
    unsigned long m_focusBeforeUs { 0 };
    // The panel that last asked for the keyboard; Qt says it is key only once the X server has answered.
    std::weak_ptr<DesktopPanel> m_askedForKey;
    // Qt's focus-window signal, which stands for key status here.
    std::shared_ptr<void> m_focusConnection;
};

}
