#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "UI/Animation.hpp"
#include "UI/Shape.hpp"

namespace tarnwick::ui {

namespace detail {
class Element;
struct AnimationTargetBox {
    std::vector<double> values;
    // The shapes built with it that are alive: those a root shows, and those of trees being replaced.
    std::vector<const Element*> shapes;
};
}

// The values a shape animates to, handed straight to the animator: the shape moves to each new target from where
// it is on screen while no body is evaluated and no tree is built again. For motion that changes no layout (a
// meter's bars within their fixed frame). Copies share one target; a view keeps it in a ui::State.
class AnimationTarget {
public:
    explicit AnimationTarget(std::vector<double> initial = {});
    // The latest target, which the shape is built with.
    const std::vector<double>& values() const;
    // Where no root shows the shape, the values wait for its next build. With `begunAt` (a moment passed already),
    // the motion runs as if it had begun then: a change that waited to join a frame is not late on screen.
    void animate(std::vector<double> values, const Animation& animation, std::optional<double> begunAt = std::nullopt) const;
    // A shape whose path follows these values, as `Shape(values, path)` draws.
    Shape shape(Shape::AnimatablePathFunction path) const;
    bool operator==(const AnimationTarget& other) const { return m_box == other.m_box; }

private:
    std::shared_ptr<detail::AnimationTargetBox> m_box;
};

}
