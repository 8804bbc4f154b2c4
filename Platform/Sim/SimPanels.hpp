#pragma once
#include <memory>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/AlphaAnimator.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"

namespace tarnwick::platform {
class Canvas;
}

namespace tarnwick::platform::sim {

class SimPanels;
class SimWorkspace;

class SimPanel final : public Panel {
public:
    SimPanel(SimPanels& owner, const PanelConfiguration& configuration);

    std::int64_t windowNumber() const override { return m_number; }
    // A window the server no longer numbers (closed underneath us) reads 0.
    void setWindowNumber(std::int64_t number) { m_number = number; }
    Rect frame() const override { return m_frame; }
    void setFrame(const Rect& frame, bool display = true) override;
    double alphaValue() const override { return m_alpha; }
    void setAlphaValue(double alpha) override;
    void animateAlphaValue(double target, double duration, TimingCurve curve,
                           std::function<void()> completion = nullptr) override;
    bool ignoresMouseEvents() const override { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) override { m_ignoresMouseEvents = ignores; }
    const std::optional<std::vector<Rect>>& inputRegions() const override { return m_inputRegions; }
    void setInputRegions(std::optional<std::vector<Rect>> regions) override;
    int level() const override { return m_level; }
    void setLevel(int level) override { m_level = level; }
    unsigned collectionBehavior() const override { return m_collectionBehavior; }
    void setCollectionBehavior(unsigned behavior) override { m_collectionBehavior = behavior; }
    std::optional<AppearanceName> appearance() const override { return m_appearance; }
    void setAppearance(std::optional<AppearanceName> appearance) override { m_appearance = appearance; }
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    bool canBecomeKeyWindow() const override { return m_canBecomeKey; }
    // As on the desktop, a key panel that may no longer be key lets go.
    void setCanBecomeKeyWindow(bool allowed) override {
        m_canBecomeKey = allowed;
        if (!allowed && isKeyWindow()) resignKey();
    }
    bool isKeyWindow() const override;
    void makeKeyWindow() override;
    void resignKey();
    void resignFirstResponder() override { ++m_firstResponderResignations; }
    std::shared_ptr<Panel> parentWindow() const override { return m_parent.lock(); }
    std::vector<std::shared_ptr<Panel>> childWindows() const override { return m_children; }
    void addChildWindow(const std::shared_ptr<Panel>& child) override;
    void removeChildWindow(const std::shared_ptr<Panel>& child) override;
    std::shared_ptr<PanelContent> content() const override { return m_content; }
    void setContent(std::shared_ptr<PanelContent> content) override;

    const PanelConfiguration& configuration() const { return m_configuration; }
    std::uint64_t orderStamp() const { return m_orderStamp; }
    int firstResponderResignations() const { return m_firstResponderResignations; }
    // How many times the frame was set to a different rectangle.
    int frameChanges() const { return m_frameChanges; }
    // How many times the input regions were set to different ones.
    int inputRegionChanges() const { return m_inputRegionChanges; }
    // How many times the content asked to be drawn again.
    int displayRequests() const { return m_displayRequests; }
    // What the content asked to have drawn again since the last display, in its points.
    Rect pendingDisplay() const { return m_pendingDisplay; }
    // Draws what is pending, clipped to it, as a window with a kept backing store would; false when nothing is.
    bool display(Canvas& canvas);

private:
    SimPanels& m_owner;
    PanelConfiguration m_configuration;
    std::int64_t m_number;
    Rect m_frame;
    double m_alpha { 1 };
    bool m_ignoresMouseEvents { false };
    std::optional<std::vector<Rect>> m_inputRegions;
    int m_inputRegionChanges { 0 };
    int m_level;
    unsigned m_collectionBehavior;
    std::optional<AppearanceName> m_appearance;
    bool m_visible { false };
    bool m_canBecomeKey { false };
    std::weak_ptr<Panel> m_parent;
    std::vector<std::shared_ptr<Panel>> m_children;
    std::shared_ptr<PanelContent> m_content;
    std::uint64_t m_orderStamp { 0 };
    int m_firstResponderResignations { 0 };
    int m_frameChanges { 0 };
    int m_displayRequests { 0 };
    Rect m_pendingDisplay;

    AlphaAnimator m_animator;
};

// This application's windows and the window list of every application.
class SimPanels final : public Panels {
public:
    SimPanels(RunLoop& loop, const Screens& screens, const SimWorkspace& workspace);

    std::shared_ptr<Panel> makePanel(const PanelConfiguration& configuration) override;
    std::vector<std::shared_ptr<Panel>> windows() const override;
    std::shared_ptr<Panel> keyWindow() const override { return m_key.lock(); }
    std::vector<WindowInfo> windowList() const override;
    // How many times freed memory was given back.
    int memoryGivenBack() const { return m_memoryGivenBack; }

    // The window that takes a mouse event at a global point: this application's panel, or none when the
    // point falls through to another application's window or the desktop.
    std::shared_ptr<SimPanel> panelAt(Point screenPoint) const;
    // The process owning the frontmost window at a point that takes clicks, of any application.
    std::optional<std::int32_t> ownerAt(Point screenPoint) const;

    RunLoop& loop() const { return m_loop; }
    // Scripting: another application takes the keyboard (say, by a key combination) and no panel is key.
    void resignKeyWindow() { setKey(nullptr); }

private:
    void trimAllocator() override { ++m_memoryGivenBack; }
    friend class SimPanel;
    struct Stacked {
        WindowInfo info;
        Rect frame;
        std::shared_ptr<SimPanel> panel;
    };
    // Every on-screen window, front to back.
    std::vector<Stacked> stack() const;
    std::optional<Stacked> hit(Point screenPoint) const;
    void setKey(const std::shared_ptr<Panel>& panel) {
        if (m_key.lock() == panel) return;
        m_key = panel;
        keyOrChildWindowsDidChange.emit();
    }

    RunLoop& m_loop;
    const Screens& m_screens;
    const SimWorkspace& m_workspace;
    std::vector<std::weak_ptr<SimPanel>> m_panels;
    std::weak_ptr<Panel> m_key;
    int m_memoryGivenBack { 0 };
};

}
