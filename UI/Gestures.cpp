// The interaction modifiers of View.
#include "UI/Gestures.hpp"
#include "UI/AccessibilityHints.hpp"

#include "UI/HitTesting.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// One immutable Interaction is shared by every element the factory makes, so elements and running
// gesture sessions can hold it without copying its closures. A disabled interaction also passes
// wrapped a function that sets IsEnabledKey to false; for all others that function stays empty.
View attach(const View& v, Interaction i) {
    auto shared = std::make_shared<const Interaction>(std::move(i));
    std::function<void(Environment&)> inner;
    if (shared->disabled) inner = [](Environment& env) { env.set<IsEnabledKey>(false); };
    return wrapped(v, [shared] { return std::make_unique<InteractionElement>(shared); }, std::move(inner));
}

View withGesture(const View& v, const Gesture& g, GesturePriority priority) {
    Interaction i;
    i.gesture = g;
    i.priority = priority;
    return attach(v, std::move(i));
}

}

View View::gesture(const Gesture& g) const { return withGesture(*this, g, GesturePriority::normal); }
View View::simultaneousGesture(const Gesture& g) const { return withGesture(*this, g, GesturePriority::simultaneous); }
View View::highPriorityGesture(const Gesture& g) const { return withGesture(*this, g, GesturePriority::high); }

// The count must equal the click count of the press exactly. With a count of 2, the first release
// fails and the second runs the action; with a count of 1, the release of a second click does not
// run it again.
View View::onTapGesture(int count, std::function<void()> action) const { return gesture(TapGesture(count).onEnded(std::move(action))); }

View View::onLongPressGesture(double minimumDuration, double maximumDistance, std::function<void()> action) const {
    return gesture(LongPressGesture(minimumDuration, maximumDistance).onEnded(std::move(action)));
}

View View::onHover(std::function<void(bool)> action) const {
    Interaction i;
    i.hover = std::move(action);
    return attach(*this, std::move(i));
}

View View::onContinuousHover(std::function<void(const HoverPhase&)> action) const {
    Interaction i;
    i.continuousHover = std::move(action);
    return attach(*this, std::move(i));
}

// An action that returns false lets the event go on to the next scroll handler outwards; true ends
// it there.
View View::onScrollWheel(std::function<bool(const ScrollWheelEvent&)> action) const {
    Interaction i;
    i.scroll = std::move(action);
    return attach(*this, std::move(i));
}

View View::onKeyPress(std::function<KeyPressResult(const KeyPress&)> action) const {
    Interaction i;
    i.key = std::move(action);
    return attach(*this, std::move(i));
}

// Reached on escape only after the key handlers in the chain have ignored the press.
View View::onExitCommand(std::function<void()> action) const {
    Interaction i;
    i.exitCommand = std::move(action);
    return attach(*this, std::move(i));
}

// The action receives the event's screen location, not a point in the view.
View View::onSecondaryClick(std::function<void(Point)> action) const {
    Interaction i;
    i.secondaryClick = std::move(action);
    return attach(*this, std::move(i));
}

View View::disabled(bool disabled) const {
    // Passing false adds no element, so it cannot re-enable a view inside an outer disabled(true).
    if (!disabled) return *this;
    Interaction i;
    i.disabled = true;
    return attach(*this, std::move(i));
}

View View::help(const std::string& text) const {
    if (text.empty()) return *this;
    Interaction i;
    i.help = text;
    // The tip's text is also what assistive technologies read as the view's hint.
    return detail::impliedAccessibilityHint(attach(*this, std::move(i)), text);
}

View View::pointerStyle(Cursor cursor) const {
    Interaction i;
    i.cursor = cursor;
    return attach(*this, std::move(i));
}

// When isFocused is given, its answer decides the focus; without it the router compares the
// identity it stored at the last click.
View View::focusable(std::function<bool()> isFocused, std::function<void(bool)> setFocused) const {
    Interaction i;
    i.focusable = true;
    i.isFocused = std::move(isFocused);
    i.setFocused = std::move(setFocused);
    return attach(*this, std::move(i));
}

// Differs from focusable only by editsText, which EventRouter::editsText reads from the focused
// element.
View detail::focusableText(const View& view, std::function<bool()> isFocused, std::function<void(bool)> setFocused) {
    Interaction i;
    i.focusable = true;
    i.editsText = true;
    i.isFocused = std::move(isFocused);
    i.setFocused = std::move(setFocused);
    return attach(view, std::move(i));
}

}
