#pragma once
// Gestures, hover, scroll wheel and key handling for views. The modifiers that attach them are View members.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Geometry.hpp"
#include "UI/State.hpp"

namespace tarnwick::ui {

// A gesture's value while it runs; tap and long press report only where they happened.
struct GestureValue {
    Point startLocation;
    Point location;
    Size translation;
    double time { 0 };
    // The bounds of the view the gesture is attached to, in the gesture's coordinate space.
    Rect bounds;
};

// Kept across updates like State, but returns to its initial value by itself when the gesture that
// updates it ends or is cancelled.
template <class T> class GestureState {
public:
    GestureState(T initial = T {}) : m_initial(initial), m_value(std::move(initial)) {}
    const T& get() const { return m_value.get(); }
    operator const T&() const { return get(); }

private:
    template <class> friend class GestureStateAccess;
    T m_initial;
    State<T> m_value;
};
template <class T> class GestureStateAccess {
public:
    static void set(const GestureState<T>& s, T v) { s.m_value.set(std::move(v)); }
    static void reset(const GestureState<T>& s) {
        if (!(s.m_value.get() == s.m_initial)) s.m_value.set(s.m_initial);
    }
};

namespace detail {
struct GestureSpec {
    enum class Kind { tap, longPress, drag, press } kind { Kind::tap };
    int count { 1 };
    double minimumDuration { 0.5 };
    double maximumDistance { 10 };
    double minimumDistance { 10 };
    CoordinateSpace space { CoordinateSpace::local() };
    std::function<void(const GestureValue&)> onChanged {};
    std::function<void(const GestureValue&)> onEnded {};
    std::function<void(bool)> onPressingChanged {};
    std::vector<std::function<void(const GestureValue&)>> updating {};
    std::vector<std::function<void()>> resets {};
};
}

// A gesture of any kind, as attached with View::gesture and its priority variants.
class Gesture {
public:
    explicit Gesture(std::shared_ptr<const detail::GestureSpec> spec) : m_spec(std::move(spec)) {}
    const detail::GestureSpec& spec() const { return *m_spec; }

private:
    std::shared_ptr<const detail::GestureSpec> m_spec;
};

template <class Self> class GestureBuilder {
public:
    operator Gesture() const { return Gesture(std::make_shared<const detail::GestureSpec>(m_spec)); }
    // Updates `state` while the gesture runs; `state` goes back to its initial value when it ends.
    template <class T, class F> Self updating(const GestureState<T>& state, F body) const {
        Self s = self();
        s.m_spec.updating.push_back([state, body](const GestureValue& v) {
            T t = state.get();
            body(v, t);
            GestureStateAccess<T>::set(state, std::move(t));
        });
        s.m_spec.resets.push_back([state] { GestureStateAccess<T>::reset(state); });
        return s;
    }

protected:
    explicit GestureBuilder(detail::GestureSpec spec) : m_spec(std::move(spec)) {}
    const Self& self() const { return static_cast<const Self&>(*this); }
    // A copy of this gesture with `change` applied to its description.
    template <class F> Self with(F change) const {
        Self s = self();
        change(s.m_spec);
        return s;
    }
    detail::GestureSpec m_spec;
};

// Fires once the pointer goes up after `count` clicks without wandering off.
class TapGesture : public GestureBuilder<TapGesture> {
public:
    explicit TapGesture(int count = 1) : GestureBuilder({ detail::GestureSpec::Kind::tap, count }) {}
    TapGesture onEnded(std::function<void()> action) const {
        return with([&](detail::GestureSpec& g) { g.onEnded = [action](const GestureValue&) { action(); }; });
    }
};

// Fires when the pointer stays down `minimumDuration` seconds within `maximumDistance` of where it went down;
// fails as soon as it moves farther or goes up sooner.
class LongPressGesture : public GestureBuilder<LongPressGesture> {
public:
    explicit LongPressGesture(double minimumDuration = 0.5, double maximumDistance = 10) : GestureBuilder(make(minimumDuration, maximumDistance)) {}
    LongPressGesture onEnded(std::function<void()> action) const {
        return with([&](detail::GestureSpec& g) { g.onEnded = [action](const GestureValue&) { action(); }; });
    }
    LongPressGesture onPressingChanged(std::function<void(bool)> action) const {
        return with([&](detail::GestureSpec& g) { g.onPressingChanged = std::move(action); });
    }

private:
    static detail::GestureSpec make(double d, double m) {
        detail::GestureSpec s { detail::GestureSpec::Kind::longPress };
        s.minimumDuration = d;
        s.maximumDistance = m;
        return s;
    }
};

// Begins once the pointer moves `minimumDistance` from where it went down; locations are in `space`.
class DragGesture : public GestureBuilder<DragGesture> {
public:
    using Value = GestureValue;
    explicit DragGesture(double minimumDistance = 10, CoordinateSpace space = CoordinateSpace::local()) : GestureBuilder(make(minimumDistance, std::move(space))) {}
    DragGesture onChanged(std::function<void(const Value&)> action) const {
        return with([&](detail::GestureSpec& g) { g.onChanged = std::move(action); });
    }
    DragGesture onEnded(std::function<void(const Value&)> action) const {
        return with([&](detail::GestureSpec& g) { g.onEnded = std::move(action); });
    }

private:
    static detail::GestureSpec make(double d, CoordinateSpace space) {
        detail::GestureSpec s { detail::GestureSpec::Kind::drag };
        s.minimumDistance = d;
        s.space = std::move(space);
        return s;
    }
};

// A button's press: pressing follows whether the pointer is over the view; it ends inside or not.
class PressGesture : public GestureBuilder<PressGesture> {
public:
    PressGesture() : GestureBuilder({ detail::GestureSpec::Kind::press }) {}
    PressGesture onPressingChanged(std::function<void(bool)> action) const {
        return with([&](detail::GestureSpec& g) { g.onPressingChanged = std::move(action); });
    }
    // Called with true when released over the view.
    PressGesture onEnded(std::function<void(bool inside)> action) const {
        return with([&](detail::GestureSpec& g) { g.onEnded = [action](const GestureValue& v) { action(v.bounds.contains(v.location)); }; });
    }
};

enum class GesturePriority { normal, simultaneous, high };

struct HoverPhase {
    bool active { false };
    Point location;  // in the view's own coordinates while active
};

struct ScrollWheelEvent {
    double deltaX { 0 };
    double deltaY { 0 };
    bool hasPreciseScrollingDeltas { false };
    unsigned phase { 0 };
    unsigned momentumPhase { 0 };
    Point location;  // in the view's own coordinates
};

struct KeyPress {
    enum class Phase { down, repeat, up } phase { Phase::down };
    std::uint16_t keyCode { 0 };
    std::string characters;
    std::uint64_t modifiers { 0 };
};
enum class KeyPressResult { handled, ignored };

// Key codes the view layer reads.
namespace keyCode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t deleteBackward = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t deleteForward = 117;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
}
// Modifier flags by the platform's bits.
namespace modifierFlag {
inline constexpr std::uint64_t shift = 1ull << 17;
inline constexpr std::uint64_t control = 1ull << 18;
inline constexpr std::uint64_t option = 1ull << 19;
inline constexpr std::uint64_t command = 1ull << 20;
}

enum class Cursor { arrow, resizeLeftRight, pointingHand, iBeam };

}

namespace tarnwick::ui {
// False inside a disabled view; controls draw themselves dimmed.
struct IsEnabledKey {
    using Value = bool;
    static Value defaultValue() { return true; }
};
// True where the view holding the keyboard focus sets it; a button style reads it as its focused look.
struct IsFocusedKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
}
