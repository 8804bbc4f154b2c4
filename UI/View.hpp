#pragma once
#include <concepts>
#include <type_traits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/Font.hpp"
#include "Platform/TextShaper.hpp"
#include "UI/Environment.hpp"
#include "UI/AccessibilityTraits.hpp"
#include "UI/Geometry.hpp"
#include "UI/SymbolEffect.hpp"
#include "UI/Transition.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick {
class ObservableObject;
}

namespace tarnwick::ui {

using Font = platform::Font;
using Weight = platform::FontWeight;
using FontDesign = platform::FontDesign;
using BlendMode = platform::BlendMode;
using Interpolation = platform::Interpolation;
using LineCap = platform::LineCap;
using LineJoin = platform::LineJoin;
using StrokeStyle = platform::StrokeStyle;
using Bitmap = platform::Bitmap;
using CornerStyle = platform::CornerStyle;
using Truncation = platform::TruncationMode;
enum class TextAlignment { leading, center, trailing };
enum class TextCase { none, uppercase, lowercase };

class View;
class Shape;
class Color;
struct ShapeStyle;
struct LinearGradient;
struct RadialGradient;
class ViewNode;
class GeometryProxy;
class Gesture;
struct HoverPhase;
struct ScrollWheelEvent;
struct KeyPress;
enum class KeyPressResult;
enum class GesturePriority;
enum class Cursor;
struct MenuEntry;
struct AlertButton;
enum class ArrowEdge;
template <class T> class Binding;

namespace detail {
struct BuildContext;
class Element;
using ElementList = std::vector<std::unique_ptr<Element>>;

// Type-erased values for the generic modifiers.
struct ErasedValue {
    std::shared_ptr<const void> value;
    bool (*equal)(const void*, const void*) { nullptr };
};
template <class T> ErasedValue erase(T v) { return { shareUntyped<T>(std::move(v)), &equalValues<T> }; }
struct PreferenceKeyInfo {
    const void* id;
    std::shared_ptr<const void> (*defaultValue)();
    // Folds `next` into `accumulated` (a fresh copy) and returns it.
    std::shared_ptr<const void> (*reduce)(const std::shared_ptr<const void>& accumulated, const std::shared_ptr<const void>& next);
    bool (*equal)(const void*, const void*);
};
// A view's keyed task, kept by the root while the view is shown.
struct TaskSlot {
    virtual ~TaskSlot() = default;
    virtual void update(const void* key) = 0;
};
struct TaskSlotFactory {
    virtual ~TaskSlotFactory() = default;
    virtual std::unique_ptr<TaskSlot> make() const = 0;
    // Hands the body of the latest update to a live slot.
    virtual void refresh(TaskSlot& slot) const = 0;
};
template <class Key, class F> std::shared_ptr<TaskSlotFactory> makeTaskSlot(F body);

template <class Key> const PreferenceKeyInfo& preferenceKey() {
    using V = typename Key::Value;
    static const PreferenceKeyInfo info {
        keyId<Key>(),
        [] { return shareUntyped<V>(Key::defaultValue()); },
        [](const std::shared_ptr<const void>& acc, const std::shared_ptr<const void>& next) {
            auto* v = new V(*static_cast<const V*>(acc.get()));
            std::shared_ptr<const void> folded(static_cast<const void*>(v), &deleteShared<V>);
            Key::reduce(*v, [&] { return *static_cast<const V*>(next.get()); });
            return folded;
        },
        &equalValues<V>,
    };
    return info;
}
template <class Key> void setEnvironmentValue(Environment& env, const void* value) {
    env.set<Key>(*static_cast<const typename Key::Value*>(value));
}
}

// Sizes a frame asks for; lengths left out follow the child. Built with ui::width(), ui::maxWidth(), ... and
// chained with the same names: `ui::minWidth(40).maxWidth(ui::infinity)`.
struct FrameSpec {
    struct Lengths {
        std::optional<double> min, ideal, max;
        bool operator==(const Lengths&) const = default;
    };
    Lengths horizontal, vertical;

    FrameSpec width(double w) const { return with(&FrameSpec::horizontal, { w, w, w }); }
    FrameSpec height(double h) const { return with(&FrameSpec::vertical, { h, h, h }); }
    FrameSpec minWidth(double v) const { return with(&FrameSpec::horizontal, &Lengths::min, v); }
    FrameSpec idealWidth(double v) const { return with(&FrameSpec::horizontal, &Lengths::ideal, v); }
    FrameSpec maxWidth(double v) const { return with(&FrameSpec::horizontal, &Lengths::max, v); }
    FrameSpec minHeight(double v) const { return with(&FrameSpec::vertical, &Lengths::min, v); }
    FrameSpec idealHeight(double v) const { return with(&FrameSpec::vertical, &Lengths::ideal, v); }
    FrameSpec maxHeight(double v) const { return with(&FrameSpec::vertical, &Lengths::max, v); }
    bool operator==(const FrameSpec&) const = default;

private:
    FrameSpec with(Lengths FrameSpec::*axis, Lengths lengths) const {
        FrameSpec f = *this;
        f.*axis = lengths;
        return f;
    }
    FrameSpec with(Lengths FrameSpec::*axis, std::optional<double> Lengths::*field, double v) const {
        FrameSpec f = *this;
        f.*axis.*field = v;
        return f;
    }
};
inline FrameSpec width(double w) { return FrameSpec {}.width(w); }
inline FrameSpec height(double h) { return FrameSpec {}.height(h); }
inline FrameSpec size(double w, double h) { return FrameSpec {}.width(w).height(h); }
inline FrameSpec minWidth(double v) { return FrameSpec {}.minWidth(v); }
inline FrameSpec idealWidth(double v) { return FrameSpec {}.idealWidth(v); }
inline FrameSpec maxWidth(double v) { return FrameSpec {}.maxWidth(v); }
inline FrameSpec minHeight(double v) { return FrameSpec {}.minHeight(v); }
inline FrameSpec idealHeight(double v) { return FrameSpec {}.idealHeight(v); }
inline FrameSpec maxHeight(double v) { return FrameSpec {}.maxHeight(v); }

enum class Antialias { on, off };

// A view's frame, carried up by anchor preferences and resolved by a GeometryProxy.
struct Anchor {
    Rect global {};
    bool operator==(const Anchor&) const = default;
};
enum class AnchorSource { bounds, topLeading, center };

// A declarative view: a cheap, immutable value. Modifiers return new views that wrap this one.
class View {
public:
    View();  // nothing
    View(std::shared_ptr<const ViewNode> node) : m_node(std::move(node)) {}
    View(const LinearGradient& gradient);
    View(const RadialGradient& gradient);
    // Any value with `View body(const Environment&) const` is a view; its ui::State members are kept
    // by its place in the tree.
    template <class V>
        requires(!std::derived_from<V, View>) && requires(const V& v, const Environment& e) {
            { v.body(e) } -> std::convertible_to<View>;
        }
    View(V custom);

    const std::shared_ptr<const ViewNode>& node() const { return m_node; }

    // Layout
    View frame(const FrameSpec& spec, Alignment alignment = Alignment::center) const;
    View padding(double amount = defaultPadding) const { return padding(Edge::all, amount); }
    View padding(Edge edges, double amount = defaultPadding) const;
    View padding(EdgeInsets insets) const;
    View offset(double x, double y) const;
    View position(double x, double y) const;
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View layoutPriority(double priority) const;
    View zIndex(double z) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::fit); }
    View scaledToFill() const { return aspectRatio(std::nullopt, ContentMode::fill); }
    View background(View content, Alignment alignment = Alignment::center) const;
    View background(const ShapeStyle& style) const;
    View background(const Color& color) const;
    View background(const LinearGradient& gradient) const;
    View background(const RadialGradient& gradient) const;
    View overlay(View content, Alignment alignment = Alignment::center) const;
    View id(std::size_t identity) const;
    View id(const std::string& identity) const;

    // Drawing
    View opacity(double o) const;
    View clipShape(const Shape& shape, Antialias antialias = Antialias::on) const;
    View clipped(Antialias antialias = Antialias::on) const;
    View contentShape(const Shape& shape) const;
    View mask(View mask, Alignment alignment = Alignment::center) const;
    View shadow(Color color, double radius, double x = 0, double y = 0) const;
    // Content that begins a layer (a shadow) and lies over opaque pixels, alone: where only animations inside it move,
    // a frame draws it alone over a copy of what lies under it that the canvas kept.
    View drawnAloneOverKept() const;
    View blur(double radius, bool opaque = false) const;
    View brightness(double amount) const;
    View scaleEffect(double s, UnitPoint anchor = UnitPoint::center()) const { return scaleEffect(s, s, anchor); }
    View scaleEffect(double x, double y, UnitPoint anchor = UnitPoint::center()) const;
    View rotationEffect(Angle angle, UnitPoint anchor = UnitPoint::center()) const;
    View compositingGroup() const;
    View blendMode(BlendMode mode) const;
    View hidden() const;

    // Environment
    View transformEnvironment(std::function<void(Environment&)> change) const;
    template <class Key> View environment(typename Key::Value value) const {
        return environmentErased(detail::shareUntyped<typename Key::Value>(std::move(value)), &detail::setEnvironmentValue<Key>);
    }
    View font(const Font& font) const;
    View foregroundStyle(const ShapeStyle& style) const;
    View lineLimit(std::optional<int> lines) const;
    View truncation(Truncation mode) const;
    View minimumScaleFactor(double factor) const;
    View allowsTightening(bool allows) const;
    View tracking(double amount) const;
    View multilineTextAlignment(TextAlignment a) const;
    View textCase(TextCase c) const;
    View colorScheme(ColorScheme s) const;
    // Toggles, sliders and pickers below show only their controls (UI/Controls.hpp).
    View labelsHidden(bool hidden = true) const;

    // Preferences and geometry
    template <class Key> View preference(typename Key::Value value) const {
        return preferenceErased(detail::preferenceKey<Key>(), detail::shareUntyped<typename Key::Value>(std::move(value)));
    }
    template <class Key, class F> View anchorPreference(AnchorSource source, F transform) const {
        return preferenceErased(detail::preferenceKey<Key>(), [transform](const Anchor& a) {
            return detail::shareUntyped<typename Key::Value>(transform(a));
        }, source);
    }
    template <class Key, class F> View onPreferenceChange(F action) const {
        return onPreferenceChangeErased(detail::preferenceKey<Key>(), [action](const void* v) {
            action(*static_cast<const typename Key::Value*>(v));
        });
    }
    template <class Key, class F> View overlayPreferenceValue(F content) const {
        return preferenceValueErased(detail::preferenceKey<Key>(), true, [content](const void* v) {
            return View(content(*static_cast<const typename Key::Value*>(v)));
        });
    }
    template <class Key, class F> View backgroundPreferenceValue(F content) const {
        return preferenceValueErased(detail::preferenceKey<Key>(), false, [content](const void* v) {
            return View(content(*static_cast<const typename Key::Value*>(v)));
        });
    }
    View coordinateSpace(const std::string& name) const;

    // Life cycle and observation
    View onAppear(std::function<void()> action) const;
    View onDisappear(std::function<void()> action) const;
    // Runs after an update in which `value` differs from the one before; never for the first value.
    // `action` takes (old, new) or nothing.
    template <class T, class F> View onChange(const T& value, F action) const {
        return onChangeErased(detail::erase(value), [action](const void* o, const void* n) {
            if constexpr (std::is_invocable_v<const F&, const T&, const T&>) action(*static_cast<const T*>(o), *static_cast<const T*>(n));
            else action();
        });
    }
    // Runs `body(id)` (a Task<> coroutine, or one taking nothing) from the turn after the view appears; a new
    // id cancels the running task and starts another; the view leaving cancels it. Include UI/ViewTask.hpp.
    template <class Key, class F> View task(const Key& id, F body) const {
        return taskErased(detail::erase(id), detail::makeTaskSlot<Key>(std::move(body)));
    }
    template <class F> View task(F body) const {
        return task(0, [body = std::move(body)](int) { return body(); });
    }
    // Lays out and draws the root again on the next main-queue turn after `object` announces a change.
    View observe(const ObservableObject& object) const;

    // Animation: what changes below animates with `animation` in updates where `value` differs from the last
    // one (none makes those changes jump); `transaction` edits the transaction the views below see.
    template <class T> View animation(std::optional<Animation> animation, const T& value) const {
        return animationErased(std::move(animation), detail::erase(value));
    }
    View transaction(std::function<void(Transaction&)> change) const;
    // How this view enters when an animated update inserts it, and leaves when one removes it: it stays drawn,
    // taking no hits, until its removal ends (not under reduce motion).
    View transition(const AnyTransition& transition) const;
    // How the texts below show a change of their content.
    View contentTransition(const ContentTransition& transition) const;
    // Symbol effects (UI/SymbolEffects.cpp): while `isActive` the effect repeats; a change of `value` plays it once.
    View symbolEffect(SymbolEffect effect, bool isActive = true) const;
    template <class T>
        requires(!std::same_as<T, bool>)
    View symbolEffect(SymbolEffect effect, const T& value) const {
        return symbolEffectErased(effect, detail::erase(value));
    }

    // Accessibility and hit testing
    View accessibilityLabel(const std::string& label) const;
    View accessibilityIdentifier(const std::string& identifier) const;
    View accessibilityHidden(bool hidden = true) const;
    // The rest of accessibility (UI/Accessibility.cpp); the tree is read with ui::accessibilityTree().
    View accessibilityValue(const std::string& value) const;
    View accessibilityHint(const std::string& hint) const;
    View accessibilityAddTraits(AccessibilityTraits traits) const;
    View accessibilityRemoveTraits(AccessibilityTraits traits) const;
    // Makes this view one element; its children are left out, kept inside it, or folded into its text.
    View accessibilityElement(AccessibilityChildBehavior children = AccessibilityChildBehavior::ignore) const;
    View accessibilityAction(const std::string& name, std::function<void()> action) const;
    View accessibilityAction(std::function<void()> defaultAction) const;
    View accessibilityAdjustableAction(std::function<void(AccessibilityAdjustmentDirection)> action) const;
    View allowsHitTesting(bool allows) const;

    // Interaction (UI/Gestures.hpp): gestures, hover, wheel, keys, focus, cursors.
    View gesture(const Gesture& gesture) const;
    View simultaneousGesture(const Gesture& gesture) const;
    View highPriorityGesture(const Gesture& gesture) const;
    View onTapGesture(int count, std::function<void()> action) const;
    View onTapGesture(std::function<void()> action) const { return onTapGesture(1, std::move(action)); }
    View onLongPressGesture(double minimumDuration, double maximumDistance, std::function<void()> action) const;
    View onHover(std::function<void(bool)> action) const;
    View onContinuousHover(std::function<void(const HoverPhase&)> action) const;
    View onScrollWheel(std::function<bool(const ScrollWheelEvent&)> action) const;
    View onKeyPress(std::function<KeyPressResult(const KeyPress&)> action) const;
    View onExitCommand(std::function<void()> action) const;
    // Right click or control click; the point is in the view's own coordinates.
    View onSecondaryClick(std::function<void(Point screenLocation)> action) const;
    // A disabled view and everything in it takes no input; hits pass through to what lies behind.
    View disabled(bool disabled = true) const;
    View pointerStyle(Cursor cursor) const;
    // A tip with `text` shows after the pointer rests on the view a moment; it is the view's accessibility hint too.
    View help(const std::string& text) const;
    // Takes keys while `isFocused` says so; a click on it calls `setFocused(true)`.
    View focusable(std::function<bool()> isFocused, std::function<void(bool)> setFocused) const;
    // Menus the platform presents (UI/Presentation.hpp): on a secondary click, or on a click.
    View contextMenu(std::vector<MenuEntry> entries) const;
    View pullDownMenu(std::vector<MenuEntry> entries) const;
    // Child panels of the hosting panel, shown while the binding is true.
    View popover(Binding<bool> isPresented, ArrowEdge arrowEdge, View content) const;
    View sheet(Binding<bool> isPresented, View content) const;
    View alert(const std::string& title, Binding<bool> isPresented, std::vector<AlertButton> buttons, const std::string& message = {}) const;

private:
    View preferenceErased(const detail::PreferenceKeyInfo& key, std::function<std::shared_ptr<const void>(const Anchor&)> value,
                          AnchorSource source = AnchorSource::bounds) const;
    View preferenceErased(const detail::PreferenceKeyInfo& key, std::shared_ptr<const void> value) const;
    View environmentErased(std::shared_ptr<const void> value, void (*set)(Environment&, const void*)) const;
    View onPreferenceChangeErased(const detail::PreferenceKeyInfo& key, std::function<void(const void*)> action) const;
    View preferenceValueErased(const detail::PreferenceKeyInfo& key, bool overlay, std::function<View(const void*)> content) const;
    View onChangeErased(detail::ErasedValue value, std::function<void(const void*, const void*)> action) const;
    View animationErased(std::optional<Animation> animation, detail::ErasedValue value) const;
    View symbolEffectErased(SymbolEffect effect, detail::ErasedValue value) const;
    View taskErased(detail::ErasedValue id, std::shared_ptr<detail::TaskSlotFactory> factory) const;

    std::shared_ptr<const ViewNode> m_node;
};

using Views = std::vector<View>;

// The description behind a View. Building turns it into laid-out elements for one update.
class ViewNode {
public:
    virtual ~ViewNode() = default;
    virtual void build(detail::BuildContext& ctx, detail::ElementList& out) const = 0;
};

namespace detail {

// Builds a custom view: binds its state to its place, evaluates its body and builds that.
// A view whose type has == is evaluated again only when it compares unequal to the last value at its place,
// when an object its body observes announced a change, when its state was set or when its environment changed.
// One without == is evaluated again in every update, except one that only the clock or tasks setting views'
// states start: there the very `node` built last time (the body that made it was not evaluated again) is unchanged.
void buildCustom(BuildContext& ctx, ElementList& out, const void* typeTag,
                 const std::function<std::shared_ptr<const void>()>& bindCopy,
                 const std::function<View(const void*, const Environment&)>& body,
                 bool (*equal)(const void*, const void*) = nullptr, std::shared_ptr<const void> node = nullptr);

// What building a custom view needs of its type, one table per type; its address tells the types apart.
struct CustomViewType {
    std::shared_ptr<const void> (*copy)(const void* value);
    View (*body)(const void* value, const Environment& env);
    bool (*equal)(const void*, const void*);
};

// The part of a custom view's node that does not depend on its type, so it is compiled once.
class CustomNodeBase : public ViewNode, public std::enable_shared_from_this<CustomNodeBase> {
public:
    void build(BuildContext& ctx, ElementList& out) const final {
        struct BoundCopy {
            std::shared_ptr<const void> (*copy)(const void*);
            const void* value;
            std::shared_ptr<const void> operator()() const { return copy(value); }
        };
        buildCustom(ctx, out, &m_type, BoundCopy { m_type.copy, m_value }, m_type.body, m_type.equal,
                    m_type.equal ? nullptr : std::shared_ptr<const void>(weak_from_this().lock()));
    }

protected:
    CustomNodeBase(const CustomViewType& type, const void* value) : m_type(type), m_value(value) {}

private:
    const CustomViewType& m_type;
    const void* m_value;
};

template <class V> std::shared_ptr<const void> copyCustomView(const void* v) { return shareUntyped<V>(*static_cast<const V*>(v)); }
template <class V> View customViewBody(const void* v, const Environment& env) { return View(static_cast<const V*>(v)->body(env)); }

template <class V> constexpr auto customViewEquality() -> bool (*)(const void*, const void*) {
    if constexpr (std::equality_comparable<V>) return &equalValues<V>;
    else return nullptr;
}
template <class V> inline constexpr CustomViewType customViewType { &copyCustomView<V>, &customViewBody<V>, customViewEquality<V>() };

template <class V> class CustomNode final : public CustomNodeBase {
public:
    explicit CustomNode(V v) : CustomNodeBase(customViewType<V>, &m_value), m_value(std::move(v)) {}

private:
    V m_value;
};

}

template <class V>
    requires(!std::derived_from<V, View>) && requires(const V& v, const Environment& e) {
        { v.body(e) } -> std::convertible_to<View>;
    }
View::View(V custom)
    // Made through the base so that the shared pointer's bookkeeping is compiled once, not per view type.
    : m_node(std::unique_ptr<detail::CustomNodeBase>(new detail::CustomNode<V>(std::move(custom)))) {}

}

#include "UI/ViewModifiers.hpp"
