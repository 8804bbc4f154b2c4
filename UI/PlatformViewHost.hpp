#pragma once
// A view the platform draws itself (glass, a route picker, a camera preview), hosted in the view tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Canvas;
class Panel;
}

namespace tarnwick::ui {

// A declarative root a platform view embeds, placed by hand in the platform view's own coordinates (top left,
// y down). It may reach past the platform view's frame: the host draws it there, unclipped.
struct HostedRoot {
    View root;
    Rect frame;
};

// What the platform makes: told its frame in the hosting root, asked to draw into the root's canvas.
// Its alpha and hidden flag apply to everything it draws; each write of a property is counted, so tests can
// see that an update touched only what differed.
class PlatformView {
public:
    virtual ~PlatformView() = default;
    virtual void setFrame(const Rect& frame) { m_frame = frame; }
    virtual void draw(platform::Canvas&, Size) {}
    virtual std::optional<HostedRoot> hostedRoot() const { return std::nullopt; }
    // In the hosting root's coordinates (the panel's content: top left, y down).
    const Rect& frame() const { return m_frame; }
    Rect bounds() const { return { {}, m_frame.size }; }

    // Whether a click on it reaches it; false lets clicks through to what lies behind.
    virtual bool takesClicks() const { return true; }
    // The panel that hosts it; none before it is placed in one.
    std::shared_ptr<platform::Panel> window() const { return m_window.lock(); }
    void setWindow(const std::weak_ptr<platform::Panel>& window) { m_window = window; }
    // Hidden itself or through an ancestor.
    bool isHiddenOrHasHiddenAncestor() const { return m_hidden || m_ancestorHidden; }
    void setHiddenOrHasHiddenAncestor(bool hidden) { m_ancestorHidden = hidden; }
    // The part of its bounds a clipping ancestor leaves showing, in its own coordinates; all of it unless told.
    Rect visibleRect() const { return m_visibleRect.value_or(bounds()); }
    void setVisibleRect(std::optional<Rect> visible) { m_visibleRect = visible; }
    // A point in its window's own coordinates (bottom left, y up) in its own (top left, y down).
    Point convertFromWindow(Point inWindow, double windowHeight) const {
        return { inWindow.x - m_frame.minX(), windowHeight - inWindow.y - m_frame.minY() };
    }

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) {
        m_alpha = alpha;
        ++m_writes;
    }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) {
        m_hidden = hidden;
        ++m_writes;
    }
    int propertyWrites() const { return m_writes; }

protected:
    void countWrite() { ++m_writes; }

private:
    Rect m_frame;
    double m_alpha { 1 };
    bool m_hidden { false };
    int m_writes { 0 };
    std::weak_ptr<platform::Panel> m_window;
    bool m_ancestorHidden { false };
    std::optional<Rect> m_visibleRect;
};

// Made once when the host first appears (with its coordinator), updated on every update, dismantled when
// the host goes away. The coordinator carries callbacks from the platform view back to the views.
struct PlatformViewHost {
    std::function<std::shared_ptr<PlatformView>(const std::shared_ptr<void>& coordinator)> make;
    std::function<void(PlatformView&, const Environment&)> update {};
    std::function<void(PlatformView&, const std::shared_ptr<void>& coordinator)> dismantle {};
    std::function<std::shared_ptr<void>()> makeCoordinator {};

    struct Hosted {
        std::shared_ptr<void> coordinator;
        std::shared_ptr<PlatformView> view;
        std::uint64_t updates { 0 };
    };
    State<std::shared_ptr<Hosted>> hosted { std::make_shared<Hosted>() };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
