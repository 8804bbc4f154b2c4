#pragma once
// What share of a view lies inside the visible area of the scroll views around it.
#include <functional>
#include <memory>
#include <optional>

#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// Tells `action` whether at least `threshold` (0 to 1) of the content's area is inside the visible area of
// its scroll views (a view outside every scroll view is wholly visible): once after it is first laid out,
// then on every change, after the update that made it. The reader is a view with a state of its own, and its
// copies adopt states: capture a state's binding() in `action`, never the state.
struct ScrollVisibilityReader {
    View content;
    double threshold { 0 };
    std::function<void(bool)> action;
    State<std::shared_ptr<std::optional<bool>>> reported { std::make_shared<std::optional<bool>>() };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

inline View onScrollVisibilityChange(View content, double threshold, std::function<void(bool)> action) {
    return View(ScrollVisibilityReader { std::move(content), threshold, std::move(action) });
}

// Tells `action` when whether the content can be seen differs from `known` (what its view last learnt): it can
// be seen where some of it lies in what its panel shows and its scroll views leave visible, no view around it is
// drawn fully transparent, and its panel is shown. Judged by where animations are going, after each update.
// A plain modifier, with no body of its own to evaluate: keep `known` in a state that `action` sets.
View onSeenChange(View content, bool known, std::function<void(bool)> action);

namespace detail {

class Element;

// Whether what `e` draws inside it may land elsewhere than its children's frames say (a scale or rotation).
bool drawsChildrenElsewhere(const Element& e);
// Whether a tree may hold a seen reader.
bool seenReadersLive();
// The seen reports a placed tree owes, judged in `area` (root coordinates) before animations show this moment.
std::vector<std::function<void()>> seenReports(Element& root, const Rect& area, bool shown);

// What a scroll view leaves visible of its content, in root coordinates.
class ScrollViewport {
public:
    virtual ~ScrollViewport() = default;
    virtual Rect viewport() const = 0;
};

// The share of `frame` inside `visible`; none of an empty frame.
double visibleFraction(const Rect& frame, const std::optional<Rect>& visible);
// The reports a laid-out tree owes, to be run after its update.
std::vector<std::function<void()>> scrollVisibilityReports(Element& root);

}

}
