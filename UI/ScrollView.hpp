#pragma once
// A scrolling container: wheel and trackpad scrolling along its axes, indicators, scroll-to and geometry.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

enum class ScrollAxes { vertical = 1, horizontal = 2, both = 3 };

// What moves the content: nothing, the fingers or wheel, a flick's momentum, or a wheel's smooth step.
enum class ScrollPhase { idle, interacting, decelerating, animating };

struct ScrollGeometry {
    Point contentOffset;
    Size contentSize;
    Size containerSize;
    EdgeInsets contentInsets;
    bool operator==(const ScrollGeometry&) const = default;
};

namespace detail {
struct ScrollRequest {
    std::optional<std::string> target;
};
// Where a flick carries the offset on after the fingers lift, on the run loop's clock.
struct ScrollMomentum {
    struct Axis {
        double velocity { 0 };  // points of offset per second
        bool springing { false };  // past an edge, pulled back to it
        bool moving() const { return velocity != 0 || springing; }
    };
    Axis x, y;
    std::vector<std::pair<double, Point>> samples;  // recent finger movements, with their times
    Size maxOffset;  // as of the last layout
    double lastTick { 0 };
    WorkItem tick;
    // The phase last told, and the end of a notched wheel's step.
    ScrollPhase phase { ScrollPhase::idle };
    std::function<void(ScrollPhase)> onPhase;
    WorkItem wheelRest;
    void tellPhase(ScrollPhase p) {
        if (p == phase) return;
        phase = p;
        if (onPhase) onPhase(p);
    }
    bool moving() const { return x.moving() || y.moving(); }
    void stop() {
        x = y = {};
        tick.cancel();
    }
};
}

// Scrolls the scroll views inside a ScrollViewReader to a view marked with accessibilityIdentifier(id).
class ScrollViewProxy {
public:
    explicit ScrollViewProxy(std::shared_ptr<detail::ScrollRequest> r, std::function<void()> invalidate)
        : m_request(std::move(r)), m_invalidate(std::move(invalidate)) {}
    void scrollTo(const std::string& identifier) const {
        m_request->target = identifier;
        if (m_invalidate) m_invalidate();
    }

private:
    std::shared_ptr<detail::ScrollRequest> m_request;
    std::function<void()> m_invalidate;
};

struct ScrollViewReader {
    std::function<View(const ScrollViewProxy&)> content;
    State<int> generation { 0 };
    State<std::shared_ptr<detail::ScrollRequest>> request { std::make_shared<detail::ScrollRequest>() };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct ScrollView {
    ScrollAxes axes { ScrollAxes::vertical };
    View content;
    bool showsIndicators { true };
    bool scrollDisabled { false };
    bool clipsContent { true };
    EdgeInsets contentInsets {};
    // Told the geometry whenever the offset, the content or the container changes.
    std::function<void(const ScrollGeometry&)> onScrollGeometryChange {};
    // Told each change of phase; it is idle again once the content rests.
    std::function<void(ScrollPhase)> onScrollPhaseChange {};
    State<Point> contentOffset {};
    State<ScrollGeometry> reported {};
    State<bool> pulling { false };  // past an edge under the fingers or while springing back
    State<std::shared_ptr<detail::ScrollMomentum>> momentum { std::make_shared<detail::ScrollMomentum>() };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
