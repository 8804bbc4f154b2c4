#pragma once
// A view the platform draws itself (glass, a route picker, a camera preview), hosted in the view tree.
#include <cstdint>
#include <functional>
#include <memory>

#include "Foundation/Geometry.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Canvas;
}

namespace tarnwick::ui {

// What the platform makes: told its frame in the hosting root, asked to draw into the root's canvas.
class PlatformView {
public:
    virtual ~PlatformView() = default;
    virtual void setFrame(const Rect& frame) { m_frame = frame; }
    virtual void draw(platform::Canvas&, Size) {}
    const Rect& frame() const { return m_frame; }

private:
    Rect m_frame;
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
