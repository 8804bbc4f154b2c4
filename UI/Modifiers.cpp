// The modifiers of View: layout wrappers, drawing effects, environment, preferences, life cycle.
#include <algorithm>
#include <cmath>

#include "Foundation/Published.hpp"
#include "UI/Backdrop.hpp"
#include "UI/Containers.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/KeptScaleEffect.hpp"
#include "UI/PooledList.hpp"
#include "UI/Shape.hpp"

namespace tarnwick::ui {

using namespace detail;

// Grows the frame on each side by half its longer side, the effect's own reach and 4 more. A 100
// by 40 frame with no extra gets a pad of 54 and becomes 208 by 148.
Rect detail::layerBounds(const Rect& frame, double extra) {
    const double pad = std::max(frame.width(), frame.height()) / 2 + extra + 4;
    return frame.insetBy(-pad, -pad);
}

namespace {

using Wrap = std::function<std::unique_ptr<SingleChildElement>()>;
using EnvironmentChange = std::function<void(Environment&)>;

// Wraps the child's element in the element `make` returns; `inner` changes what the child sees. The maker is held as
// it is, not behind a function that would take room of its own for a frame's sizes.
template <class Make> class WrapNode final : public ViewNode {
public:
    WrapNode(View child, Make make, EnvironmentChange inner) : m_child(std::move(child)), m_make(std::move(make)), m_inner(std::move(inner)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        // The child is built in a context of its own, so a change made for it does not reach the
        // wrapper, which keeps the outer environment below.
        BuildContext inner = ctx.child(1);
        if (m_inner) m_inner(inner.env);
        auto e = m_make();
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        // Registered before the child is built, so an outer late builder stands ahead of those
        // nested in it. The raw pointer stays good when the element is moved into `out`, since
        // only its owner changes.
        if (e->buildsDuringLayout()) ctx.tree.lateBuilders.push_back(e.get());
        e->child = buildOne(inner, m_child);
        e->adopt(*e->child);
        // Carried up from the child so that further wrapping does not lose them: a view given
        // zIndex(1) and then padding still reports 1 on its outermost element.
        e->layoutPriority = e->child->layoutPriority;
        e->zIndex = e->child->zIndex;
        out.push_back(std::move(e));
    }

private:
    View m_child;
    Make m_make;
    EnvironmentChange m_inner;
};

// Each lambda passed in has a type of its own, so each modifier gets its own WrapNode
// instantiation with the captures stored inside the node.
template <class Make> View wrap(const View& child, Make make, EnvironmentChange inner = nullptr) {
    return View(makeNode<const WrapNode<Make>>(child, std::move(make), std::move(inner)));
}

// A node that runs `fn` while building (for registration) and builds its child in place.
class HookNode final : public ViewNode {
public:
    HookNode(View child, std::function<void(BuildContext&)> hook) : m_child(std::move(child)), m_hook(std::move(hook)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        // The hook works on a copy: a position it changes is seen by the child alone, while what
        // it registers goes to the shared tree. It runs before the child is built, and also when
        // there is no child.
        BuildContext local = ctx;
        m_hook(local);
        if (!m_child.node()) return;
        BuildContext inner = local.child(1);
        // No element is added for the hook, so the child may put any number of elements straight
        // into the parent's list.
        m_child.node()->build(inner, out);
    }

private:
    View m_child;
    std::function<void(BuildContext&)> m_hook;
};

// Records the view's appearance hooks with the element it builds, so a removal can be told apart.
class AppearanceNode final : public ViewNode {
public:
    AppearanceNode(View child, std::uint64_t tag, std::function<void()> onAppear, std::function<void()> onDisappear)
        : m_child(std::move(child)), m_tag(tag), m_onAppear(std::move(onAppear)), m_onDisappear(std::move(onDisappear)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        // The index is kept instead of a reference, because building the child may append more
        // records and move the vector's storage.
        const std::size_t index = ctx.tree.appearances.size();
        // The tag goes into the key, so an appearance record and a disappearance record made at
        // one position stay distinct.
        ctx.tree.appearances.push_back({ mix(ctx.position, m_tag), m_onAppear, m_onDisappear });
        if (!m_child.node()) return;
        const std::size_t before = out.size();
        BuildContext inner = ctx.child(1);
        m_child.node()->build(inner, out);
        // The first element the child put out stands for the view. A child that built nothing
        // leaves the record without one.
        if (out.size() > before) ctx.tree.appearances[index].element = out[before].get();
    }

private:
    View m_child;
    std::uint64_t m_tag;
    std::function<void()> m_onAppear, m_onDisappear;
};

// Hands a changed environment to its child without adding an element or a step in the position, so
// the child's identity is the same with or without this modifier. The change is either a function
// or a value with a plain setter; whether m_set is null tells which.
class EnvironmentNode final : public ViewNode {
public:
    EnvironmentNode(View child, std::function<void(Environment&)> change) : m_child(std::move(child)), m_change(std::move(change)) {}
    // One value written under one key, held as it is rather than behind a function.
    EnvironmentNode(View child, std::shared_ptr<const void> value, void (*set)(Environment&, const void*))
        : m_child(std::move(child)), m_value(std::move(value)), m_set(set) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        if (!m_child.node()) return;
        // A copy, so that siblings built later from `ctx` do not see the change.
        BuildContext inner = ctx;
        // Built again under an equal environment, the change hands down the environment it made then: what is
        // under it compares equal to its last build at once, even for values without ==, and can be kept.
        if (m_last && m_last->from.sameValues(ctx.env)) {
            inner.env = m_last->to;
        } else {
            if (m_set) m_set(inner.env, m_value.get());
            else m_change(inner.env);
            // Both sides are kept: `from` to recognise the same surroundings next time, `to` to
            // hand out again. Only one pair is held, so a node built in turn under two different
            // environments runs its change each time.
            m_last = Last { ctx.env, inner.env };
        }
        m_child.node()->build(inner, out);
    }

private:
    View m_child;
    std::function<void(Environment&)> m_change;
    std::shared_ptr<const void> m_value;
    // Null when the change is held in m_change; build() calls through it only when it is set.
    void (*m_set)(Environment&, const void*) { nullptr };
    struct Last {
        Environment from, to;
    };
    mutable std::optional<Last> m_last;  // built on the main thread only
};

// Gives the child a proposal held within the bounds, then works out its own size from the child's
// answer and that same proposal. The child keeps the size it chose and is aligned inside, so it
// may be smaller or larger than the frame.
class FrameElement final : public SingleChildElement {
public:
    FrameElement(FrameSpec s, Alignment a) : m_spec(s), m_alignment(a) {}
    bool sameInputs(const Element& previous) const override {
        const auto& p = static_cast<const FrameElement&>(previous);
        return m_spec == p.m_spec && m_alignment == p.m_alignment;
    }
    std::optional<double> baseline(bool first, Size size) override {
        // Must use the same proposal as placeChildren(), or the baseline would belong to a child
        // of another size than the one placed.
        const Size cs = child->sizeThatFits(childProposal(size));
        const auto b = child->baseline(first, cs);
        if (!b) return std::nullopt;
        // The child's baseline counts from its own top, so the distance alignment moves it down is
        // added. A child 20 high centred in a frame of 60 sits at 20, and its baseline of 15
        // becomes 35.
        return alignedOrigin({ {}, size }, cs, m_alignment, env.get<LayoutDirectionKey>()).y + *b;
    }
    bool isSpacer() const override { return false; }

protected:
    static std::optional<double> clampProposal(std::optional<double> p, std::optional<double> lo, std::optional<double> ideal, std::optional<double> hi) {
        // With nothing proposed the ideal stands in, and it may itself be absent. The maximum is
        // applied after the minimum and wins if the two cross. A proposal of 500 between 100 and
        // 300 becomes 300.
        if (!p) return ideal;
        double v = *p;
        if (lo && *lo > v) v = *lo;
        if (hi && *hi < v) v = *hi;
        return v;
    }
    static double resolve(double child, std::optional<double> p, std::optional<double> lo, std::optional<double> hi) {
        // With neither bound the axis takes the child's size.
        double r = child;
        // With nothing to fill, the child's size is merely held between the bounds.
        if (!p) {
            if (lo) r = std::max(r, *lo);
            if (hi) r = std::min(r, *hi);
            return r;
        }
        // A minimum lets the frame shrink to the proposal, but not below the minimum. With a
        // minimum of 100, a child of 150 proposed 120 gives 120, and a child of 50 gives 100.
        if (lo) r = std::max(*lo, std::min(r, *p));
        // A maximum makes the frame grow to the proposal. With an infinite maximum, a child of 50
        // proposed 300 gives 300. With both bounds at 80 the result is 80 whatever the child
        // answers.
        if (hi) r = std::min(*hi, std::max(r, *p));
        return r;
    }
    ProposedSize childProposal(const ProposedSize& p) const {
        return { clampProposal(p.width, m_spec.horizontal.min, m_spec.horizontal.ideal, m_spec.horizontal.max),
                 clampProposal(p.height, m_spec.vertical.min, m_spec.vertical.ideal, m_spec.vertical.max) };
    }
    Size computeSize(const ProposedSize& p) override {
        const ProposedSize cp = childProposal(p);
        const Size c = child->sizeThatFits(cp);
        // The clamped proposal is passed, not the one received, so an ideal size that stood in for
        // a missing proposal also counts as space to fill up to the maximum.
        return { resolve(c.width, cp.width, m_spec.horizontal.min, m_spec.horizontal.max),
                 resolve(c.height, cp.height, m_spec.vertical.min, m_spec.vertical.max) };
    }
    void placeChildren(const Rect& r) override {
        // Measured again from the final rectangle, which the parent may have made different from
        // any size computed before.
        const Size c = child->sizeThatFits(childProposal(r.size));
        child->place({ alignedOrigin(r, c, m_alignment, env.get<LayoutDirectionKey>()), c });
    }

private:
    FrameSpec m_spec;
    Alignment m_alignment;
};

class PaddingElement final : public SingleChildElement {
public:
    PaddingElement(Edge edges, EdgeInsets insets, bool fromEdges, double amount) : m_edges(edges), m_insets(insets), m_fromEdges(fromEdges), m_amount(amount) {}
    // Compares the resulting insets, so the same padding given as edges with an amount or as
    // explicit insets counts as unchanged.
    bool sameInputs(const Element& previous) const override { return insets() == static_cast<const PaddingElement&>(previous).insets(); }
    std::optional<double> baseline(bool first, Size size) override {
        const EdgeInsets in = insets();
        // The child is asked at the size it will be placed with, held at zero when the insets
        // exceed the space.
        const auto b = child->baseline(first, { std::max(0.0, size.width - in.leading - in.trailing), std::max(0.0, size.height - in.top - in.bottom) });
        return b ? std::optional<double>(*b + in.top) : std::nullopt;
    }
    bool isSpacer() const override { return false; }

protected:
    EdgeInsets insets() const {
        if (!m_fromEdges) return m_insets;
        return { contains(m_edges, Edge::top) ? m_amount : 0, contains(m_edges, Edge::leading) ? m_amount : 0,
                 contains(m_edges, Edge::bottom) ? m_amount : 0, contains(m_edges, Edge::trailing) ? m_amount : 0 };
    }
    Size computeSize(const ProposedSize& p) override {
        const EdgeInsets in = insets();
        const double h = in.leading + in.trailing, v = in.top + in.bottom;
        // An unspecified length stays unspecified, so the child still answers with its ideal size.
        // A proposal of 30 with insets of 40 offers the child 0; the padded view then measures at
        // least 40 and exceeds what it was offered.
        auto shrink = [](std::optional<double> x, double by) { return x ? std::optional<double>(std::max(0.0, *x - by)) : std::nullopt; };
        const Size c = child->sizeThatFits({ shrink(p.width, h), shrink(p.height, v) });
        return { c.width + h, c.height + v };
    }
    void placeChildren(const Rect& r) override {
        const EdgeInsets in = insets();
        const bool rtl = env.get<LayoutDirectionKey>() == LayoutDirection::rightToLeft;
        // The leading inset is on the right in a right-to-left layout. With leading 10 and
        // trailing 4, the child starts 4 from the left there; its width is the same in both
        // directions.
        const double left = rtl ? in.trailing : in.leading;
        child->place({ r.minX() + left, r.minY() + in.top, std::max(0.0, r.width() - in.leading - in.trailing),
                       std::max(0.0, r.height() - in.top - in.bottom) });
    }

private:
    Edge m_edges;
    EdgeInsets m_insets;
    bool m_fromEdges;
    double m_amount;
};

class OffsetElement final : public SingleChildElement {
public:
    OffsetElement(double x, double y) : m_x(x), m_y(y) {}
    bool sameInputs(const Element& previous) const override {
        const auto& p = static_cast<const OffsetElement&>(previous);
        return m_x == p.m_x && m_y == p.m_y;
    }

protected:
    // Only the child's rectangle moves. This element's size and place are not changed by the
    // offset, so its neighbours are laid out as if nothing had moved. The horizontal offset is not
    // mirrored in right-to-left layouts.
    void placeChildren(const Rect& r) override { child->place(r.offsetBy(m_x, m_y)); }

private:
    double m_x, m_y;
};

class PositionElement final : public SingleChildElement {
public:
    PositionElement(double x, double y) : m_x(x), m_y(y) {}
    std::optional<double> baseline(bool, Size) override { return std::nullopt; }
    bool isSpacer() const override { return false; }

protected:
    // Takes the whole of each proposed dimension; where none is proposed, the child's own size is
    // used.
    Size computeSize(const ProposedSize& p) override { return p.replacingUnspecified(child->sizeThatFits(p)); }
    void placeChildren(const Rect& r) override {
        const Size c = child->sizeThatFits(r.size);
        // The coordinates name the child's centre, counted from this element's top left. In a
        // frame at the origin, a 30 by 10 child positioned at (50, 20) starts at (35, 15).
        child->place({ r.minX() + m_x - c.width / 2, r.minY() + m_y - c.height / 2, c.width, c.height });
    }

private:
    double m_x, m_y;
};

class FixedSizeElement final : public SingleChildElement {
public:
    FixedSizeElement(bool h, bool v) : m_h(h), m_v(v) {}

protected:
    // Dropping the proposal on a fixed axis makes the child answer with its ideal length there,
    // while the other axis is passed through.
    ProposedSize fixed(const ProposedSize& p) const { return { m_h ? std::nullopt : p.width, m_v ? std::nullopt : p.height }; }
    Size computeSize(const ProposedSize& p) override { return child->sizeThatFits(fixed(p)); }
    void placeChildren(const Rect& r) override {
        const Size ideal = child->sizeThatFits(fixed(r.size));
        // A fixed axis keeps the ideal length even when the rectangle is shorter, and the overflow
        // is shared by both sides: an ideal width of 300 in a rectangle of 100 starts 100 to the
        // left of it.
        const Size c { m_h ? ideal.width : r.width(), m_v ? ideal.height : r.height() };
        child->place({ alignedOrigin(r, c, Alignment::center, LayoutDirection::leftToRight), c });
    }

private:
    bool m_h, m_v;
};

// Shapes the proposal to a ratio of width to height and lets the child answer it. The child's
// answer is kept as it comes, so a child that ignores proposals keeps its own proportions.
class AspectRatioElement final : public SingleChildElement {
public:
    AspectRatioElement(std::optional<double> ratio, ContentMode mode) : m_ratio(ratio), m_mode(mode) {}

protected:
    ProposedSize shaped(const ProposedSize& p) {
        double ratio = m_ratio.value_or(0);
        if (!m_ratio) {
            // Without a given ratio, the child's ideal size supplies it. An ideal height of zero
            // has no ratio, so a square is assumed instead of dividing by it.
            const Size ideal = child->sizeThatFits({});
            ratio = ideal.height > 0 ? ideal.width / ideal.height : 1;
        }
        // A ratio of zero or less cannot shape anything, and the proposal goes through unchanged.
        if (ratio <= 0) return p;
        // An infinite length says nothing about shape and is treated like a missing one, so the
        // other dimension decides alone.
        const bool w = p.width && !std::isinf(*p.width), h = p.height && !std::isinf(*p.height);
        if (w && h) {
            const bool wide = *p.width / *p.height > ratio;
            // A proposal of 200 by 100 at ratio 1 is wider than asked. Fitting follows the height
            // and gives 100 by 100; filling follows the width and gives 200 by 200.
            const bool byHeight = m_mode == ContentMode::fit ? wide : !wide;
            return byHeight ? ProposedSize(*p.height * ratio, *p.height) : ProposedSize(*p.width, *p.width / ratio);
        }
        if (w) return { *p.width, *p.width / ratio };
        if (h) return { *p.height * ratio, *p.height };
        return p;
    }
    Size computeSize(const ProposedSize& p) override { return child->sizeThatFits(shaped(p)); }
    void placeChildren(const Rect& r) override {
        const Size c = child->sizeThatFits(shaped(r.size));
        child->place({ alignedOrigin(r, c, Alignment::center, LayoutDirection::leftToRight), c });
    }

private:
    std::optional<double> m_ratio;
    ContentMode m_mode;
};

// A primary child with a second one behind or in front of it, sized to the primary's size.
class DecorationElement final : public SingleChildElement {
public:
    DecorationElement(Alignment a, bool behind) : m_alignment(a), m_behind(behind) {}
    std::unique_ptr<Element> decoration;
    void forEachChild(FunctionRef<void(Element&)> fn) const override {
        // The order of visiting puts a background before the primary child and an overlay after
        // it.
        if (m_behind && decoration) fn(*decoration);
        if (child) fn(*child);
        if (!m_behind && decoration) fn(*decoration);
    }
    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override {
        // Both owning slots are passed on, whichever side the decoration is drawn on, so the order
        // here says nothing about drawing.
        fn(child);
        fn(decoration);
    }

protected:
    void placeChildren(const Rect& r) override {
        child->place(r);
        // The decoration is proposed the primary's final size but may answer with another. It is
        // aligned and may stick out, without affecting the size of the whole.
        const Size d = decoration->sizeThatFits(r.size);
        decoration->place({ alignedOrigin(r, d, m_alignment, env.get<LayoutDirectionKey>()), d });
    }

private:
    Alignment m_alignment;
    bool m_behind;
};

class DecorationNode final : public ViewNode {
public:
    DecorationNode(View child, View decoration, Alignment a, bool behind) : m_child(std::move(child)), m_decoration(std::move(decoration)), m_alignment(a), m_behind(behind) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<DecorationElement>(m_alignment, m_behind);
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        BuildContext primary = ctx.child(1);
        e->child = buildOne(primary, m_child);
        // A second child position keeps the decoration's identity apart from the primary's.
        BuildContext secondary = ctx.child(2);
        // The decoration does not lie along the stack around the primary, so views inside it must
        // not take that stack's axis for theirs.
        secondary.stackAxis.reset();
        e->decoration = buildOne(secondary, m_decoration);
        e->adopt(*e->child);
        e->adopt(*e->decoration);
        // The primary alone decides how the pair is treated by its container; a priority or z
        // index set on the decoration has no effect outside.
        e->layoutPriority = e->child->layoutPriority;
        e->zIndex = e->child->zIndex;
        out.push_back(std::move(e));
    }

private:
    View m_child, m_decoration;
    Alignment m_alignment;
    bool m_behind;
};

// Whether a mask draws anything at all, seen without drawing it: one that draws nothing hides what it masks.
class MaskProbe final : public platform::Canvas {
public:
    bool drawsSomething() const { return m_draws; }

    // Each entry is the product of the opacities around it, so a new level starts from the current
    // one. Two nested levels of 0.5 give 0.25.
    void save() override { m_opacities.push_back(m_opacities.back()); }
    void restore() override {
        // The first entry stays even if restores outnumber saves, because the other methods read
        // back() unconditionally.
        if (m_opacities.size() > 1) m_opacities.pop_back();
    }
    void concatenate(const platform::AffineTransform&) override {}
    // Transforms and clips are ignored, so a mask that is clipped away entirely still counts as
    // drawing. The answer can err towards making a layer that was not needed, not towards hiding
    // content because of a clip.
    void clip(const platform::Path&, bool) override {}
    void multiplyOpacity(double opacity) override { m_opacities.back() *= opacity; }
    void fill(const platform::Path& path, const platform::Paint& paint, bool) override {
        const auto* color = std::get_if<platform::Color>(&paint);
        // A paint that is not a plain color, such as a gradient, counts as visible without a look
        // at its stops.
        if (!path.isEmpty() && (!color || color->alpha > 0) && m_opacities.back() > 0) m_draws = true;
    }
    // Strokes, images and text count even when transparent or empty, which at worst costs a layer.
    void stroke(const platform::Path&, const platform::Paint&, const platform::StrokeStyle&) override { m_draws = true; }
    void drawImage(const platform::Bitmap&, const Rect&, platform::Interpolation) override { m_draws = true; }
    void drawText(const platform::TextRun&, Point, const platform::Paint&) override { m_draws = true; }
    // A layer has to push a level like save() does, since endLayer() pops one.
    void beginLayer(const platform::LayerStyle&, const Rect&) override { save(); }
    void beginMask() override {}
    void endLayer() override { restore(); }

private:
    std::vector<double> m_opacities { 1 };
    bool m_draws { false };
};

// One record serves all these effects, each reading just the fields it needs. The modifiers fill
// it by position as kind, amount, x, y, so the order of the first members must not change.
struct Effect {
    enum class Kind { opacity, clip, contentShape, mask, shadow, blur, brightness, scale, rotation, group, blend, hidden, facts, hitTesting, preference };
    Kind kind;
    // The opacity, the radius of a blur or shadow, the angle in radians, the brightness, or for
    // hit testing 1 to allow and 0 to refuse.
    double amount { 1 };
    // The two factors of a scale, or the offset of a shadow.
    double x { 0 }, y { 0 };
    UnitPoint anchor { UnitPoint::center() };
    std::optional<Shape::PathFunction> shape {};
    bool antialias { true };
    Color color {};
    bool opaque { false };
    bool keepsContent { false };  // scale: see keptScaleEffect; blur: see fadingBlur
    BlendMode blend { BlendMode::normal };
    Alignment alignment { Alignment::center };
    View maskView {};
    // preference
    const PreferenceKeyInfo* key { nullptr };
    std::function<std::shared_ptr<const void>(const Anchor&)> value {};
    AnchorSource source { AnchorSource::bounds };
};

// Moves the frames of `e` and everything inside it, noting the frames they held. A frame moved to within rounding of
// where it was placed goes there exactly: each step of an animation that moves a subtree interpolates every frame
// apart, and only the same numbers on each step record the same content.
static void shiftFrames(Element& e, double dx, double dy, std::vector<Rect>& held) {
    // Noted before the children are visited; restoreFrames() walks in the same order and relies on
    // it.
    held.push_back(e.frame);
    const Rect to = e.frame.offsetBy(dx, dy);
    const auto& placed = e.placedAt();
    constexpr double rounding = 1e-6;
    const auto near = [&](double a, double b) { return std::abs(a - b) <= rounding; };
    // Floating-point steps can leave a frame that should return to 100 at 99.99999999999999. Such
    // a frame takes the placed numbers, provided origin and size all agree within the tolerance.
    const bool there = placed && near(to.minX(), placed->minX()) && near(to.minY(), placed->minY()) && near(to.width(), placed->width())
                       && near(to.height(), placed->height());
    e.frame = there ? *placed : to;
    e.forEachChild([&](Element& child) { shiftFrames(child, dx, dy, held); });
}

// Puts back the frames shiftFrames() noted, in the order it noted them.
static void restoreFrames(Element& e, const std::vector<Rect>& held, std::size_t& next) {
    // `next` is shared by the whole recursion, so the tree must have the same children in the same
    // order as when the frames were noted.
    e.frame = held[next++];
    e.forEachChild([&](Element& child) { restoreFrames(child, held, next); });
}

}

// Recorded as a layer, whose stamp knows its content apart from the transform; in motion composed from what was kept
// of it. A frame still moving to where it was placed draws its subtree there, moved after the transform: content that
// only moved is the same, and is kept where it rests.
bool detail::drawKeptLayer(DrawContext& dc, Element& e, const std::function<platform::AffineTransform()>& transform) {
    auto& c = dc.canvas;
    Point by {};
    // How far the frame now stands from its resting place. An element that has not been placed
    // counts as not moving.
    if (e.placedAt()) by = { e.frame.minX() - e.placedAt()->minX(), e.frame.minY() - e.placedAt()->minY() };
    const bool moves = by.x != 0 || by.y != 0;
    // Kept layers drawn inside this one hold frames of their own meanwhile.
    PooledList<Rect> pooled;
    std::vector<Rect>& held = *pooled;
    // Must come before the bounds and the transform are worked out, as both depend on the
    // element's frame.
    if (moves) shiftFrames(e, -by.x, -by.y, held);
    const Rect bounds = layerBounds(e.frame, 0);
    // The transform is a function so that its anchor is taken from the shifted frame; the movement
    // is applied after it. For a frame resting at 100 and now at 130, the subtree is scaled about
    // its anchor at rest and the result moved by 30.
    const auto t = moves ? transform().concatenated(platform::AffineTransform::translation(by.x, by.y)) : transform();
    bool done = true;
    if (dc.recording) {
        c.save();
        c.concatenate(t);
        recordScaledLayer(dc, e, bounds);
        c.restore();
    } else {
        // False means nothing could be composed and the caller has to draw the content in the
        // ordinary way.
        done = composeScaledLayer(dc, e, bounds, t);
    }
    // Put back whether or not the composing succeeded, since a caller that falls back draws with
    // the frames of the moment.
    if (moves) {
        std::size_t next = 0;
        restoreFrames(e, held, next);
    }
    return done;
}

namespace {

class EffectElement final : public SingleChildElement {
public:
    explicit EffectElement(Effect e) : m_effect(std::move(e)) {}
    std::unique_ptr<Element> maskElement;
    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override {
        fn(child);
        fn(maskElement);
    }

    void draw(DrawContext& dc) const override {
        auto& c = dc.canvas;
        using K = Effect::Kind;
        switch (m_effect.kind) {
        // The view draws nothing but is still measured and placed, so it keeps its room in the
        // layout.
        case K::hidden: return;
        case K::opacity:
            // Drawn transparent, it puts no pixel down: its layers are not made nor its glass blurred (a page
            // beside the one shown). It is still recorded, which keeps where it would draw.
            if (m_effect.amount <= 0 && !dc.recording && !dc.stopAt) return;
            c.save();
            c.multiplyOpacity(m_effect.amount);
            drawChildren(dc);
            c.restore();
            return;
        case K::clip:
            c.save();
            // The path is made from the frame at drawing time, so the clip follows a frame that is
            // being animated.
            c.clip((*m_effect.shape)(frame), m_effect.antialias);
            drawChildren(dc);
            c.restore();
            return;
        case K::scale:
            // At a scale of exactly 1 there is nothing to transform, so the content is drawn
            // without a kept layer.
            if (m_effect.keepsContent && (m_effect.x != 1 || m_effect.y != 1)) {
                // The cast is needed because the frames are moved during the call; they are back
                // in place when it returns.
                if (drawKeptLayer(dc, const_cast<EffectElement&>(*this), [this] { return transform(); })) return;
            }
            // A plain scale, or one that could not be composed from kept content, is drawn like a
            // rotation under its transform.
            [[fallthrough]];
        case K::rotation:
            c.save();
            c.concatenate(transform());
            drawChildren(dc);
            c.restore();
            return;
        case K::mask: {
            // A mask that draws nothing (a carousel page out of view) hides its content: no layer is needed.
            if (maskElement) {
                MaskProbe probe;
                // The mask is drawn into the probe through a context of its own, sharing just the
                // text shaper, so this trial leaves no mark on the real canvas.
                DrawContext seen { probe, dc.shaper };
                maskElement->draw(seen);
                if (!probe.drawsSomething()) return;
            }
            // The content goes in first and beginMask() parts it from the mask. Both are skipped
            // when the layer's content is already supplied, but the layer must be closed all the
            // same.
            if (!beginElementLayer(dc, *this, {}, layerBounds(frame, 0))) {
                drawChildren(dc);
                c.beginMask();
                if (maskElement) maskElement->draw(dc);
            }
            c.endLayer();
            return;
        }
        case K::shadow: {
            // A clear shadow casts nothing: no layer.
            if (m_effect.color.rgba.isClear()) {
                drawChildren(dc);
                return;
            }
            platform::LayerStyle s;
            s.shadow = platform::Shadow { m_effect.color, m_effect.amount, { m_effect.x, m_effect.y } };
            // The bounds make room for the spread and the offset: radius 8 with an offset of (0,
            // 4) adds 2 * 8 + 0 + 4 = 20 to the usual margin.
            drawInLayer(dc, s, layerBounds(frame, 2 * m_effect.amount + std::abs(m_effect.x) + std::abs(m_effect.y)));
            return;
        }
        // At display scale 2, a fading blur of radius 0.25 gives 0.25 and is drawn without a
        // layer, while one of 0.4 gets a layer. A plain blur skips its layer only at a radius of
        // zero or less.
        case K::blur: {
            // No blur: no layer. Nor one fading out whose deviation is under a third of a device pixel, where the
            // canvas would leave every pixel as it is.
            if (m_effect.keepsContent && m_effect.amount * env.get<DisplayScaleKey>() / 2 < 0.3) {
                // The layers inside are named as when the blur had a layer: what was kept of them stays theirs.
                if (dc.tracker) dc.tracker->holdLayerDepth(true);
                drawChildren(dc);
                // The hold covers this subtree alone; left on, it would change how later layers
                // are named.
                if (dc.tracker) dc.tracker->holdLayerDepth(false);
                return;
            }
            if (m_effect.amount <= 0) {
                drawChildren(dc);
                return;
            }
            platform::LayerStyle s;
            s.blurRadius = m_effect.amount;
            s.blurIsOpaque = m_effect.opaque;
            // An opaque blur stays within the frame, while the other kind needs room to spread
            // past the edges.
            drawInLayer(dc, s, m_effect.opaque ? frame : layerBounds(frame, 2 * m_effect.amount));
            return;
        }
        case K::brightness: {
            platform::LayerStyle s;
            s.brightness = m_effect.amount;
            drawInLayer(dc, s, layerBounds(frame, 0));
            return;
        }
        case K::group:
        case K::blend: {
            platform::LayerStyle s;
            // A compositing group keeps the normal mode. Both kinds draw the children together in
            // a layer first, so the blend applies to the combined picture and not to each child.
            s.blendMode = m_effect.blend;
            drawInLayer(dc, s, layerBounds(frame, 0));
            return;
        }
        // Content shapes, facts, hit testing and preferences leave the picture as it is.
        default: drawChildren(dc); return;
        }
    }
    void drawInLayer(DrawContext& dc, const platform::LayerStyle& style, const Rect& bounds) const {
        // A composed layer is complete at this point: no layer was opened here, so endLayer() must
        // not be reached.
        if (composeFadingLayer(dc, *this, style, bounds)) return;
        if (!beginElementLayer(dc, *this, style, bounds)) drawChildren(dc);
        dc.canvas.endLayer();
    }
    // A content shape makes the element itself a target wherever the shape contains the point,
    // even where no child would be hit.
    bool hitsSelf(Point p) const override { return m_effect.kind == Effect::Kind::contentShape && (*m_effect.shape)(frame).contains(p); }
    Point toChildren(Point p) const override {
        if (m_effect.kind != Effect::Kind::scale && m_effect.kind != Effect::Kind::rotation) return p;
        // Takes a point on screen back to where the children were laid out. With a scale of 2
        // about (50, 50), the point (70, 50) becomes (60, 50).
        return transform().inverted().apply(p);
    }
    Rect fromChildren(const Rect& r) const override {
        if (m_effect.kind != Effect::Kind::scale && m_effect.kind != Effect::Kind::rotation) return r;
        // The opposite way of toChildren(); both skip the same kinds, so the two mappings agree.
        return transform().apply(r);
    }
    // Scale or rotation about the anchor, in root coordinates.
    platform::AffineTransform transform() const {
        const Point a = m_effect.anchor.in(frame);
        const auto about = m_effect.kind == Effect::Kind::scale ? platform::AffineTransform::scale(m_effect.x, m_effect.y)
                                                                : platform::AffineTransform::rotation(m_effect.amount);
        // Moves the anchor to the origin, scales or rotates there, and moves it back, so the
        // anchor itself stays where it is. The frame is read at each call, which keeps the anchor
        // right while the frame is animated.
        return platform::AffineTransform::translation(-a.x, -a.y).concatenated(about).concatenated(platform::AffineTransform::translation(a.x, a.y));
    }
    bool hitTestingAllowed() const override {
        return !(m_effect.kind == Effect::Kind::hitTesting && m_effect.amount == 0) && m_effect.kind != Effect::Kind::hidden;
    }
    bool hitRegionContains(Point p) const override {
        // What the clip cuts away cannot be hit either, although the children's frames may reach
        // there.
        if (m_effect.kind == Effect::Kind::clip) return (*m_effect.shape)(frame).contains(p);
        return true;
    }
    double opacityFactor() const override {
        if (m_effect.kind == Effect::Kind::opacity) return m_effect.amount;
        // Hidden content has no opacity amount of its own, so it reports zero here to agree with
        // drawing nothing.
        if (m_effect.kind == Effect::Kind::hidden) return 0;
        return 1;
    }
    std::vector<double> animatableData() const override {
        using K = Effect::Kind;
        // The values and their order form a pair with setAnimatableData(). A kind added here with
        // more than one value needs a branch there as well.
        switch (m_effect.kind) {
        case K::opacity:
        case K::rotation:
        case K::blur:
        case K::brightness: return { m_effect.amount };
        case K::scale: return { m_effect.x, m_effect.y };
        case K::shadow: return { m_effect.amount, m_effect.x, m_effect.y };
        // These kinds have nothing to interpolate. The setter reads v[0] without a check, so it
        // must not be called with their empty list.
        default: return {};
        }
    }
    void setAnimatableData(const std::vector<double>& v) override {
        if (m_effect.kind == Effect::Kind::scale) m_effect.x = v[0], m_effect.y = v[1];
        else if (m_effect.kind == Effect::Kind::shadow) m_effect.amount = v[0], m_effect.x = v[1], m_effect.y = v[2];
        else m_effect.amount = v[0];
    }
    bool preferenceValue(const PreferenceKeyInfo& key, std::shared_ptr<const void>& out) const override {
        // Keys are matched by id, not by the address of their description.
        if (m_effect.kind != Effect::Kind::preference || m_effect.key->id != key.id) return false;
        Rect r = frame;
        // An anchor for a single point is a rectangle of zero size at that point.
        if (m_effect.source == AnchorSource::topLeading) r = { frame.origin, {} };
        if (m_effect.source == AnchorSource::center) r = { frame.center(), {} };
        // The value is made at the time of the question, so an anchor reflects the frame the
        // element has then.
        out = m_effect.value(Anchor { r });
        return true;
    }

protected:
    void placeChildren(const Rect& r) override {
        child->place(r);
        if (maskElement) {
            // The mask is offered the content's size but keeps the one it answers with, aligned
            // within the content's frame. It does not influence the size of the masked view.
            const Size m = maskElement->sizeThatFits(r.size);
            maskElement->place({ alignedOrigin(r, m, m_effect.alignment, env.get<LayoutDirectionKey>()), m });
        }
    }

private:
    Effect m_effect;
};

class EffectNode final : public ViewNode {
public:
    EffectNode(View child, Effect effect, std::function<void(Element&)> decorate = {})
        : m_child(std::move(child)), m_effect(std::move(effect)), m_decorate(std::move(decorate)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<EffectElement>(m_effect);
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        BuildContext inner = ctx.child(1);
        e->child = buildOne(inner, m_child);
        e->adopt(*e->child);
        // The mask view is built at the second child position, apart from the content, and outside
        // the axis of any stack around it.
        if (m_effect.kind == Effect::Kind::mask) {
            BuildContext m = ctx.child(2);
            m.stackAxis.reset();
            e->maskElement = buildOne(m, m_effect.maskView);
            e->adopt(*e->maskElement);
        }
        e->layoutPriority = e->child->layoutPriority;
        e->zIndex = e->child->zIndex;
        // Runs after the child's values have been copied up, so a priority or z index set here
        // replaces the child's: with zIndex(1) followed by zIndex(2), the outer 2 stands. The
        // element already has its tree and child, which these functions may use.
        if (m_decorate) m_decorate(*e);
        out.push_back(std::move(e));
    }

private:
    View m_child;
    Effect m_effect;
    std::function<void(Element&)> m_decorate;
};

View effect(const View& v, Effect e, std::function<void(Element&)> decorate = {}) {
    return View(makeNode<const EffectNode>(v, std::move(e), std::move(decorate)));
}
// An effect that changes neither drawing nor layout, there to carry what `decorate` writes on the
// element.
View facts(const View& v, std::function<void(Element&)> decorate) { return effect(v, Effect { Effect::Kind::facts }, std::move(decorate)); }

// Builds its extra content after the primary child is placed, from the primary's preference value.
class PreferenceContentElement final : public SingleChildElement {
public:
    PreferenceContentElement(const PreferenceKeyInfo& key, bool overlay, std::function<View(const void*)> content)
        : m_key(key), m_overlay(overlay), m_content(std::move(content)) {}
    std::unique_ptr<Element> extra;
    void forEachChild(FunctionRef<void(Element&)> fn) const override {
        if (!m_overlay && extra) fn(*extra);
        if (child) fn(*child);
        if (m_overlay && extra) fn(*extra);
    }
    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override {
        fn(child);
        fn(extra);
    }
    // Makes WrapNode register the element with the tree, as its extra content does not exist until
    // placement.
    bool buildsDuringLayout() const override { return true; }
    const Element* replacedInPlacement() const override {
        // The replaced content is offered only during the update that replaced it; a later
        // generation gets null although the old element is still held.
        return m_previous && tree && tree->core && m_previousGeneration == tree->core->generation ? m_previous.get() : nullptr;
    }

protected:
    void placeChildren(const Rect& r) override {
        // The child has to be placed first, because preference values may hold anchors taken from
        // its frames.
        child->place(r);
        const auto value = collectPreference(*child, m_key);
        // What it replaces stays for the rest of this update, so the root can tell whether it draws the same.
        if (extra) {
            m_previous = std::move(extra);
            // Without a core there is no generation to compare, and replacedInPlacement() answers
            // null anyway.
            m_previousGeneration = tree->core ? tree->core->generation : 0;
        }
        // The same number is mixed into the identity at each placement, so newly built content is
        // recognised as the content it replaces. It also keeps the identity apart from this
        // element's own.
        extra = tree->buildLate(m_content(value.get()), *this, mix(identity, 3));
        const Size s = extra->sizeThatFits(r.size);
        // The extra content is centred in the child's rectangle and may exceed it. It is built
        // after measuring, so it cannot affect this element's size.
        extra->place({ alignedOrigin(r, s, Alignment::center, env.get<LayoutDirectionKey>()), s });
    }

private:
    // A reference, so the key's description must live at least as long as the element.
    const PreferenceKeyInfo& m_key;
    bool m_overlay;
    std::function<View(const void*)> m_content;
    std::unique_ptr<Element> m_previous;
    std::uint64_t m_previousGeneration { 0 };
};

}

View View::frame(const FrameSpec& spec, Alignment alignment) const {
    return wrap(*this, [=] { return std::make_unique<FrameElement>(spec, alignment); });
}
View View::padding(Edge edges, double amount) const {
    // Passes edges and an amount with the flag set, which makes the element work out its insets
    // from them; the other overload passes finished insets with the flag clear.
    return wrap(*this, [=] { return std::make_unique<PaddingElement>(edges, EdgeInsets {}, true, amount); });
}
View View::padding(EdgeInsets insets) const {
    return wrap(*this, [=] { return std::make_unique<PaddingElement>(Edge::all, insets, false, 0); });
}
View View::offset(double x, double y) const {
    return wrap(*this, [=] { return std::make_unique<OffsetElement>(x, y); });
}
View View::position(double x, double y) const {
    return wrap(*this, [=] { return std::make_unique<PositionElement>(x, y); });
}
View View::fixedSize(bool horizontal, bool vertical) const {
    return wrap(*this, [=] { return std::make_unique<FixedSizeElement>(horizontal, vertical); });
}
View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    return wrap(*this, [=] { return std::make_unique<AspectRatioElement>(ratio, mode); });
}
View View::layoutPriority(double priority) const {
    return facts(*this, [priority](Element& e) { e.layoutPriority = priority; });
}
View View::zIndex(double z) const {
    return facts(*this, [z](Element& e) { e.zIndex = z; });
}
View View::background(View content, Alignment alignment) const {
    return View(makeNode<const DecorationNode>(*this, std::move(content), alignment, true));
}
View View::background(const ShapeStyle& style) const { return background(Rectangle().fill(style)); }
View View::background(const Color& color) const { return background(ShapeStyle(color)); }
View View::background(const LinearGradient& g) const { return background(ShapeStyle(g)); }
View View::background(const RadialGradient& g) const { return background(ShapeStyle(g)); }
View View::overlay(View content, Alignment alignment) const {
    return View(makeNode<const DecorationNode>(*this, std::move(content), alignment, false));
}
View View::id(std::size_t identity) const {
    // The identity is mixed into the position before the child is built, so everything below gets
    // a new identity when it changes. The position still counts: equal ids in two places do not
    // name one view.
    return View(makeNode<const HookNode>(*this, [identity](BuildContext& ctx) {
        ctx.position = mix(ctx.position, mix(identity, 0x4944));
    }));
}
View View::id(const std::string& identity) const { return id(std::hash<std::string> {}(identity)); }

View View::opacity(double o) const { return effect(*this, { Effect::Kind::opacity, std::clamp(o, 0.0, 1.0) }); }
View View::clipShape(const Shape& shape, Antialias aa) const {
    Effect e { Effect::Kind::clip };
    // The effect holds a function with its own copy of the shape, as the reference passed in need
    // not outlive this call.
    e.shape = shapePath(shape);
    e.antialias = aa == Antialias::on;
    return effect(*this, std::move(e));
}
View View::clipped(Antialias aa) const { return clipShape(Rectangle(), aa); }
View View::contentShape(const Shape& shape) const {
    Effect e { Effect::Kind::contentShape };
    e.shape = shapePath(shape);
    return effect(*this, std::move(e));
}
View View::mask(View m, Alignment alignment) const {
    Effect e { Effect::Kind::mask };
    e.maskView = std::move(m);
    e.alignment = alignment;
    return effect(*this, std::move(e));
}
View View::shadow(Color color, double radius, double x, double y) const {
    Effect e { Effect::Kind::shadow, radius, x, y };
    e.color = color;
    return effect(*this, std::move(e));
}
void DrawnAloneElement::draw(DrawContext& dc) const {
    // Applies when drawing straight to a tracker that keeps layers, with no recording and no
    // stopping point. Otherwise the children are drawn plainly and nothing is noted.
    platform::LayerKeeping* keeping = !dc.recording && !dc.stopAt && dc.drawnAlone && dc.tracker && &dc.canvas == dc.tracker ? dc.tracker->keeping() : nullptr;
    if (!keeping) return drawChildren(dc);
    *dc.drawnAlone = this;
    drawnAt = dc.tracker->transform();
    // Set before the children are drawn, as it applies to the layer that comes next.
    keeping->keepUnderNextLayer(identity, frame);
    drawChildren(dc);
    // Cleared afterwards, so that a layer drawn later by another element is not kept under this
    // identity.
    keeping->keepUnderNextLayer(0, {});
}

View View::drawnAloneOverKept() const {
    return wrap(*this, [] { return std::make_unique<DrawnAloneElement>(); });
}
View View::blur(double radius, bool opaque) const {
    Effect e { Effect::Kind::blur, radius };
    e.opaque = opaque;
    return effect(*this, std::move(e));
}
View View::brightness(double amount) const { return effect(*this, { Effect::Kind::brightness, amount }); }
View View::scaleEffect(double x, double y, UnitPoint anchor) const {
    // The 1 fills the amount, which a scale does not read; the factors go into x and y.
    Effect e { Effect::Kind::scale, 1, x, y };
    e.anchor = anchor;
    return effect(*this, std::move(e));
}
View keptScaleEffect(const View& content, double s, UnitPoint anchor) {
    Effect e { Effect::Kind::scale, 1, s, s };
    e.anchor = anchor;
    e.keepsContent = true;
    return effect(content, std::move(e));
}
View fadingBlur(const View& content, double radius) {
    Effect e { Effect::Kind::blur, radius };
    e.keepsContent = true;
    return effect(content, std::move(e));
}
View View::rotationEffect(Angle angle, UnitPoint anchor) const {
    Effect e { Effect::Kind::rotation, angle.radians };
    e.anchor = anchor;
    return effect(*this, std::move(e));
}
View View::compositingGroup() const { return effect(*this, { Effect::Kind::group }); }
View View::blendMode(BlendMode mode) const {
    Effect e { Effect::Kind::blend };
    e.blend = mode;
    return effect(*this, std::move(e));
}
View View::hidden() const { return effect(*this, { Effect::Kind::hidden }); }

View View::font(const Font& font) const { return environment<FontKey>(font); }
View View::foregroundStyle(const ShapeStyle& style) const { return environment<ForegroundStyleKey>(style); }
View View::lineLimit(std::optional<int> lines) const { return environment<LineLimitKey>(lines); }
View View::truncation(Truncation mode) const { return environment<TruncationModeKey>(mode); }
View View::minimumScaleFactor(double factor) const { return environment<MinimumScaleFactorKey>(factor); }
View View::allowsTightening(bool allows) const { return environment<AllowsTighteningKey>(allows); }
View View::tracking(double amount) const { return environment<TrackingKey>(amount); }
View View::multilineTextAlignment(TextAlignment a) const { return environment<MultilineTextAlignmentKey>(a); }
View View::textCase(TextCase c) const { return environment<TextCaseKey>(c); }
View View::colorScheme(ColorScheme s) const { return environment<ColorSchemeKey>(s); }

View View::transformEnvironment(std::function<void(Environment&)> change) const {
    // An empty function would throw when the node is built, so the view is returned as it is.
    if (!change) return *this;
    return View(makeNode<const EnvironmentNode>(*this, std::move(change)));
}

View View::environmentErased(std::shared_ptr<const void> value, void (*set)(Environment&, const void*)) const {
    return View(makeNode<const EnvironmentNode>(*this, std::move(value), set));
}

View View::preferenceErased(const PreferenceKeyInfo& key, std::function<std::shared_ptr<const void>(const Anchor&)> value, AnchorSource source) const {
    Effect e { Effect::Kind::preference };
    e.key = &key;
    e.value = std::move(value);
    e.source = source;
    return effect(*this, std::move(e));
}
View View::preferenceErased(const PreferenceKeyInfo& key, std::shared_ptr<const void> value) const {
    // A fixed value ignores the anchor and hands out the same shared object for each request.
    return preferenceErased(key, [value = std::move(value)](const Anchor&) { return value; });
}
View View::onPreferenceChangeErased(const PreferenceKeyInfo& key, std::function<void(const void*)> action) const {
    const PreferenceKeyInfo* k = &key;
    return facts(*this, [k, action](Element& e) {
        // Registered while building. The address stays valid after the element is handed to its
        // parent, because it is the owning pointer that moves.
        e.tree->preferenceActions.push_back({ &e, k, action });
    });
}
View View::preferenceValueErased(const PreferenceKeyInfo& key, bool overlay, std::function<View(const void*)> content) const {
    const PreferenceKeyInfo* k = &key;
    return wrap(*this, [k, overlay, content] { return std::make_unique<PreferenceContentElement>(*k, overlay, content); });
}
View View::coordinateSpace(const std::string& name) const {
    return facts(*this, [name](Element& e) { e.facts.coordinateSpace = name; });
}

// The two calls use different tags, so both can be recorded for the same view without sharing a
// key.
View View::onAppear(std::function<void()> action) const { return View(makeNode<const AppearanceNode>(*this, 0x41, std::move(action), nullptr)); }
View View::onDisappear(std::function<void()> action) const { return View(makeNode<const AppearanceNode>(*this, 0x44, nullptr, std::move(action))); }
View View::onChangeErased(ErasedValue value, std::function<void(const void*, const void*)> action) const {
    return View(makeNode<const HookNode>(*this, [value, action](BuildContext& ctx) {
        // Stacked calls get separate keys, since each hook builds its child at a further position.
        // The tag keeps the key apart from that of a task at the same position.
        ctx.tree.changes.push_back({ mix(ctx.position, 0x43), value, action });
    }));
}
View View::taskErased(ErasedValue id, std::shared_ptr<TaskSlotFactory> factory) const {
    return View(makeNode<const HookNode>(*this, [id, factory](BuildContext& ctx) {
        ctx.tree.tasks.push_back({ mix(ctx.position, 0x54), id, factory });
    }));
}
View View::observe(const ObservableObject& object) const {
    // Stored as a bare address that the build writes to the tree, so the object must outlive the
    // views that observe it.
    const ObservableObject* o = &object;
    return View(makeNode<const HookNode>(*this, [o](BuildContext& ctx) {
        ctx.tree.observed.push_back(o);
        // Also noted for the body being built, when there is one collecting.
        if (ctx.tree.bodyObserved) ctx.tree.bodyObserved->push_back(o);
    }));
}

View View::accessibilityLabel(const std::string& label) const {
    return facts(*this, [label](Element& e) { e.facts.label = label; });
}
View View::accessibilityIdentifier(const std::string& identifier) const {
    return facts(*this, [identifier](Element& e) { e.facts.identifier = identifier; });
}
View View::accessibilityHidden(bool hidden) const {
    return facts(*this, [hidden](Element& e) { e.facts.accessibilityHidden = hidden; });
}
View View::allowsHitTesting(bool allows) const { return effect(*this, { Effect::Kind::hitTesting, allows ? 1.0 : 0.0 }); }

namespace detail {
View wrapped(const View& child, std::function<std::unique_ptr<SingleChildElement>()> make, std::function<void(Environment&)> inner) {
    return wrap(child, std::move(make), std::move(inner));
}
Shape::PathFunction shapePath(const Shape& shape) {
    // Captures the shape by value, so the function can be kept after the argument is gone.
    return [shape](const Rect& r) { return shape.path(r); };
}
}

}
