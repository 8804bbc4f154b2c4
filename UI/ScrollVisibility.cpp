/*
 * Walks a laid-out element tree and collects the callbacks owed to wrapped contents whose
 * visibility has changed. Two kinds of reader element exist: one compares a visible share with a
 * threshold, the other asks whether anything can be seen at all. Each walk carries the visible
 * area down from parent to child, narrowing it at scroll viewports. The walks update what a reader
 * last reported straight away but only return the callbacks, so the caller decides when they run.
 * Global counts of live readers let both walks be skipped.
 */
#include "UI/ScrollVisibility.hpp"

#include <algorithm>
#include <atomic>

#include "UI/Element.hpp"

namespace tarnwick::ui {

namespace detail {

namespace {

// Trees without a reader skip the walk.
std::atomic<int> liveReaders { 0 };

class ScrollVisibilityElement final : public SingleChildElement {
public:
    ScrollVisibilityElement(double threshold, std::function<void(bool)> action, std::shared_ptr<std::optional<bool>> reported)
        : threshold(threshold), action(std::move(action)), reported(std::move(reported)) {
        // Raised here and lowered in the destructor, so the count stays right however an element
        // comes to be dropped.
        ++liveReaders;
    }
    ~ScrollVisibilityElement() override { --liveReaders; }

    double threshold;
    std::function<void(bool)> action;
    std::shared_ptr<std::optional<bool>> reported;
};

std::atomic<int> liveSeenReaders { 0 };

class SeenElement final : public SingleChildElement {
public:
    SeenElement(bool known, std::function<void(bool)> action) : known(known), action(std::move(action)) { ++liveSeenReaders; }
    ~SeenElement() override { --liveSeenReaders; }

    bool known;
    std::function<void(bool)> action;
};

// `visible` is none where a transform above leaves it unknown: then what lies there counts as seen.
void walkSeen(Element& e, std::optional<Rect> visible, bool transparent, std::vector<std::function<void()>>& out) {
    // Transparency is inherited: once an ancestor is fully transparent, an opaque child still
    // counts as unseen.
    transparent = transparent || e.opacityFactor() <= 0;
    if (auto* reader = dynamic_cast<SeenElement*>(&e)) {
        // An empty frame has no area to intersect, so its origin is tested instead.
        const bool inside = !visible || (e.frame.isEmpty() ? visible->contains(e.frame.origin) : e.frame.intersects(*visible));
        const bool now = !transparent && inside;
        if (reader->known != now) {
            reader->known = now;  // told once, though the element is kept until its view learns it
            if (reader->action) out.push_back([action = reader->action, now] { action(now); });
        }
    }
    // This comes after the element's own check, so its transform or viewport affects its
    // descendants alone.
    if (drawsChildrenElsewhere(e)) visible.reset();
    else if (const auto* viewport = e.scrollViewport(); viewport && visible) visible = visible->intersection(viewport->viewport());
    e.forEachChild([&](Element& child) { walkSeen(child, visible, transparent, out); });
}

void walk(Element& e, std::optional<Rect> visible, std::vector<std::function<void()>>& out) {
    if (auto* reader = dynamic_cast<ScrollVisibilityElement*>(&e)) {
        // The tolerance absorbs rounding: a computed share of 0.9999999999999 still meets a
        // threshold of 1.
        const bool now = visibleFraction(e.frame, visible) >= reader->threshold - 1e-12;
        // No value yet means nothing was ever reported, so the first walk reports even a false.
        if (!reader->reported->has_value() || **reader->reported != now) {
            *reader->reported = now;
            if (reader->action) out.push_back([action = reader->action, now] { action(now); });
        }
    }
    if (const auto* viewport = e.scrollViewport()) {
        const Rect area = viewport->viewport();
        visible = visible ? visible->intersection(area) : area;
    }
    e.forEachChild([&](Element& child) { walk(child, visible, out); });
}

}

double visibleFraction(const Rect& frame, const std::optional<Rect>& visible) {
    const double area = frame.width() * frame.height();
    // Guards the division below.
    if (!(area > 0)) return 0;
    if (!visible) return 1;
    const double w = std::min(frame.maxX(), visible->maxX()) - std::max(frame.minX(), visible->minX());
    const double h = std::min(frame.maxY(), visible->maxY()) - std::max(frame.minY(), visible->minY());
    // Two negative overlaps would multiply to a positive share, so each is checked. A 100 by 50
    // frame showing 100 by 20 gives 2000 / 5000 = 0.4.
    if (w <= 0 || h <= 0) return 0;
    return (w * h) / area;
}

// Probes two distinct points, since a scale or rotation about one of them would leave that one
// unmoved. The added 1 keeps them apart even for an empty frame.
bool drawsChildrenElsewhere(const Element& e) {
    const Point a = e.frame.origin, b { e.frame.maxX() + 1, e.frame.maxY() + 1 };
    return e.toChildren(a) != a || e.toChildren(b) != b;
}

bool seenReadersLive() { return liveSeenReaders.load() > 0; }

std::vector<std::function<void()>> seenReports(Element& root, const Rect& area, bool shown) {
    std::vector<std::function<void()>> out;
    if (seenReadersLive()) walkSeen(root, area, !shown, out);
    return out;
}

std::vector<std::function<void()>> scrollVisibilityReports(Element& root) {
    std::vector<std::function<void()>> out;
    if (liveReaders.load() > 0) walk(root, std::nullopt, out);
    return out;
}

}

View ScrollVisibilityReader::body(const Environment&) const {
    // The cell is shared with each element made, so a rebuilt element remembers what was last
    // reported.
    auto cell = reported.get();
    return detail::wrapped(content, [threshold = threshold, action = action, cell] {
        return std::make_unique<detail::ScrollVisibilityElement>(threshold, action, cell);
    });
}

View onSeenChange(View content, bool known, std::function<void(bool)> action) {
    return detail::wrapped(content, [known, action = std::move(action)] { return std::make_unique<detail::SeenElement>(known, action); });
}

}
