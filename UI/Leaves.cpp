// The views that draw themselves: text, images and symbols, shapes and colours, spacers, drawing views.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "UI/AnimationTarget.hpp"
#include "UI/Animator.hpp"
#include "UI/Containers.hpp"
#include "UI/Damage.hpp"
#include "UI/Element.hpp"
#include "UI/Image.hpp"
#include "UI/NumericText.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/Text.hpp"
#include "UI/Symbols.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Runs after the element's constructor, so the constructors below can't read env, identity or
// tree; what they need from the context is passed to them as arguments.
template <class E> E& setUp(E& e, const BuildContext& ctx) {
    e.env = ctx.env;
    e.identity = ctx.position;
    e.tree = &ctx.tree;
    return e;
}

template <class E, class... A> void emit(BuildContext& ctx, ElementList& out, A&&... args) {
    auto e = std::make_unique<E>(std::forward<A>(args)...);
    setUp(*e, ctx);
    out.push_back(std::move(e));
}

// Goes through UTF-16 and the locale's own rules, as a byte by byte change would break both. In
// Turkish "i" becomes a dotted capital, and the German sharp s becomes "SS", so the result may be
// longer than the input.
std::string applyCase(const std::string& s, TextCase c, const std::string& locale) {
    if (c == TextCase::none) return s;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    const icu::Locale loc(locale.c_str());
    if (c == TextCase::uppercase) u.toUpper(loc);
    else u.toLower(loc);
    std::string out;
    u.toUTF8String(out);
    return out;
}

}

// A text's layouts by request, for the updates that build its element again. Entries no update of the last
// two asked for go once the cache has grown, so it holds about what is on screen.
namespace detail {
// Held by the root's core, so it outlives the elements that updates replace. Entries are found by
// text first and then by a linear search through that text's requests, which are few: the sizes
// its stacks proposed.
struct TextLayoutCache {
    // The reference points into a vector that a later call may grow or trim, so it holds just
    // until the next call. TextElement::measure copies the layout out at once.
    const platform::TextLayout& layout(const platform::TextShaper& shaper, const std::string& text, const platform::TextLayoutRequest& rq,
                                       std::uint64_t generation) {
        // On a miss this leaves an empty list behind for the text, which trim() then drops with
        // the other empty ones.
        auto& entries = m_byText[text];
        for (auto& e : entries)
            if (same(e.request, rq)) {
                // A hit renews the entry, which keeps it through trims of the next two
                // generations.
                e.generation = generation;
                return e.layout;
            }
        // The new entry is counted before it is added. With the first limit, the trim runs on the
        // way to entry 1025.
        if (++m_count > m_limit) trim(generation);
        auto& list = m_byText[text];  // trimming may have dropped the text's list
        list.push_back({ rq, shaper.layout(text, rq), generation });
        return list.back().layout;
    }

private:
    struct Entry {
        platform::TextLayoutRequest request;
        platform::TextLayout layout;
        std::uint64_t generation;
    };
    // A field added to the request has to be compared here too, or a layout made for another value
    // of it would be handed out.
    static bool same(const platform::TextLayoutRequest& a, const platform::TextLayoutRequest& b) {
        return a.font == b.font && a.tracking == b.tracking && a.maxWidth == b.maxWidth && a.maxHeight == b.maxHeight
            && a.lineLimit == b.lineLimit && a.truncation == b.truncation && a.minimumScaleFactor == b.minimumScaleFactor
            && a.allowsTightening == b.allowsTightening;
    }
    void trim(std::uint64_t generation) {
        m_count = 0;
        for (auto it = m_byText.begin(); it != m_byText.end();) {
            // At generation 10 an entry last used in 7 goes and one used in 8 stays. Adding on the
            // left, rather than subtracting on the right, keeps the unsigned numbers from wrapping
            // at generations 0 and 1.
            std::erase_if(it->second, [&](const Entry& e) { return e.generation + 2 < generation; });
            m_count += it->second.size();
            it = it->second.empty() ? m_byText.erase(it) : std::next(it);
        }
        // Leaves room to double before the next trim, so a screen with many texts does not sweep
        // the whole cache at each new one: 900 survivors give a limit of 1800, 300 give 1024.
        m_limit = std::max<std::size_t>(1024, 2 * m_count);
        // The recount above left out the entry layout() is about to add.
        ++m_count;
    }
    std::unordered_map<std::string, std::vector<Entry>> m_byText;
    std::size_t m_count { 0 };
    std::size_t m_limit { 1024 };
};
}

namespace {

// Sizing and placing share the layouts kept by layoutFor(); placing copies the chosen one to
// m_layout, and drawing reads that copy. A text must therefore be placed before it is drawn.
class TextElement final : public Element {
public:
    explicit TextElement(std::string text) : m_text(std::move(text)) {}
    // A text that rolls, or follows one holding a roll, counts as changed even where the words are
    // equal. The cast is unchecked: the caller must pass another TextElement. Environment values
    // such as the font are not compared here.
    bool sameInputs(const Element& previous) const override {
        const auto& p = static_cast<const TextElement&>(previous);
        return m_text == p.m_text && !rolls() && !p.m_roll;
    }

    // Stacks ask a text for its size at a few proposals, then place it at one of the answers.
    const platform::TextLayout& layoutFor(const ProposedSize& p) const {
        for (const auto& [proposal, layout] : m_layouts)
            if (proposal == p) return layout;
        // Keeps six layouts and drops the one added first, not the one used least recently. Adding
        // or dropping moves the others, so a reference from an earlier call is not to be held
        // across a call with a new proposal.
        if (m_layouts.size() >= 6) m_layouts.erase(m_layouts.begin());
        m_layouts.emplace_back(p, measure(p));
        return m_layouts.back().second;
    }

    // An absent and an infinite proposal both leave the maximum unset, so they make the same
    // request and share one entry in the root's cache, though m_layouts keeps them apart.
    platform::TextLayout measure(const ProposedSize& p) const {
        platform::TextLayoutRequest rq;
        rq.font = env.get<FontKey>();
        rq.tracking = env.get<TrackingKey>();
        if (p.width && !std::isinf(*p.width)) rq.maxWidth = *p.width;
        if (p.height && !std::isinf(*p.height)) rq.maxHeight = *p.height;
        rq.lineLimit = env.get<LineLimitKey>();
        rq.truncation = env.get<TruncationModeKey>();
        rq.minimumScaleFactor = env.get<MinimumScaleFactorKey>();
        rq.allowsTightening = env.get<AllowsTighteningKey>();
        RootCore* core = tree->core.get();
        // A tree with no core has nowhere to keep layouts between updates, so the text is shaped
        // anew; m_layouts still spares repeated proposals.
        if (!core) return tree->shaper.layout(m_text, rq);
        if (!core->textLayouts) core->textLayouts = std::make_shared<TextLayoutCache>();
        return core->textLayouts->layout(tree->shaper, m_text, rq, core->generation);
    }

    void draw(DrawContext& dc) const override {
        const auto paint = env.get<ForegroundStyleKey>().resolve(env, frame);
        const TextAlignment align = env.get<MultilineTextAlignmentKey>();
        // At 1 the roll is over and the text draws as plain lines, which is also where an element
        // starts when nothing animates it.
        if (m_roll && m_rolled < 1)
            return drawRollingText(dc.canvas, tree->shaper, { m_roll->from, m_layout, frame, align, m_rolled, m_roll->up }, paint);
        for (const auto& line : m_layout.lines) {
            // The frame may be wider than a line. With a frame of 100 and a line of 60 the slack
            // is 40: the line starts at 0 when leading, at 20 when centred and at 40 when
            // trailing.
            const double slack = frame.width() - line.width;
            const double x = align == TextAlignment::leading ? 0 : align == TextAlignment::center ? slack / 2 : slack;
            dc.canvas.drawText({ line.text, m_layout.font, m_layout.tracking }, { frame.minX() + x, frame.minY() + line.baseline }, paint);
        }
    }
    // Lays the text out for the size given instead of reading m_layout, so a stack can ask before
    // the text is placed.
    std::optional<double> baseline(bool first, Size size) override {
        const auto& l = layoutFor(size);
        return first ? l.firstBaseline() : l.lastBaseline();
    }
    bool hitsSelf(Point p) const override { return frame.contains(p); }
    std::optional<Color> queryColor() const override { return env.get<ForegroundStyleKey>().representativeColor(env); }
    // Once placed, the font the lines are drawn in; before that, the one the environment asks for.
    std::optional<Font> queryFont() const override { return placed ? m_layout.font : env.get<FontKey>(); }
    const platform::TextLayout& textLayout() const { return m_layout; }

    // Numeric text rolls from the text on screen to this one: how far it has come is its animatable value.
    bool rolls() const { return env.get<ContentTransitionKey>().kind == ContentTransition::Kind::numericText; }
    // Text that does not roll gives an empty vector, so it has no value to animate.
    std::vector<double> animatableData() const override { return rolls() ? std::vector<double> { m_rolled } : std::vector<double> {}; }
    // Expects the single value that animatableData() gives for a rolling text; an empty vector
    // would be read out of bounds.
    void setAnimatableData(const std::vector<double>& v) override { m_rolled = v[0]; }
    // Gives the value to start animating from, or nothing when there is no new roll. The previous
    // element may be of another type, hence the checked cast.
    std::optional<std::vector<double>> replacing(const Element& previous) override {
        const auto* before = dynamic_cast<const TextElement*>(&previous);
        if (!rolls() || !before) return std::nullopt;
        if (before->m_text == m_text) {
            m_roll = before->m_roll;  // a roll under way goes on
            return std::nullopt;
        }
        const ContentTransition& now = env.get<ContentTransitionKey>();
        const ContentTransition& then = before->env.get<ContentTransitionKey>();
        // Later lines win over earlier ones: first the direction read from the two texts, then the
        // one set by countsDown, then the values if both sides have one and they differ. Going
        // from value 9 to 12 rolls up even with countsDown set to true.
        bool up = numbersGrow(before->m_text, m_text);
        if (now.countsDown) up = !*now.countsDown;
        if (now.value && then.value && *now.value != *then.value) up = *now.value > *then.value;
        // Copies the old layout, as the roll still draws it after the previous element is gone.
        m_roll = Roll { before->m_layout, up };
        // The roll starts at 0, all of it still to come, and is done at 1.
        return std::vector<double> { 0 };
    }

protected:
    Size computeSize(const ProposedSize& p) override { return layoutFor(p).size; }
    // The placed size goes back in as a proposal. If it equals one asked for before, its layout is
    // reused; otherwise the text is laid out once more to fit it.
    void placeChildren(const Rect& r) override { m_layout = layoutFor(r.size); }

private:
    struct Roll {
        platform::TextLayout from;
        bool up;
    };
    std::string m_text;
    platform::TextLayout m_layout;
    std::optional<Roll> m_roll;
    double m_rolled { 1 };
    // Mutable, as measuring is const and fills it.
    mutable std::vector<std::pair<ProposedSize, platform::TextLayout>> m_layouts;
};

// An empty symbol name marks a bitmap, and the methods branch on that. A symbol follows the font
// and foreground style as text does; a bitmap has no baseline, font or colour to report.
class ImageElement final : public Element {
public:
    explicit ImageElement(Image::Data d) : m_data(std::move(d)) {}
    bool sameInputs(const Element& previous) const override {
        const Image::Data& p = static_cast<const ImageElement&>(previous).m_data;
        return m_data.symbol == p.symbol && m_data.bitmap == p.bitmap && m_data.scale == p.scale && m_data.resizable == p.resizable
            && m_data.interpolation == p.interpolation && m_data.isTemplate == p.isTemplate;
    }

    // In points rather than pixels for a bitmap: 200 by 100 pixels at scale 2 come to 100 by 50.
    // The division relies on the scale being above zero, which the Image constructor sees to.
    Size natural() const {
        if (!m_data.symbol.empty()) return symbolSize(tree->shaper, env.get<FontKey>());
        return { m_data.bitmap.width() / m_data.scale, m_data.bitmap.height() / m_data.scale };
    }
    void draw(DrawContext& dc) const override {
        if (!m_data.symbol.empty()) {
            drawSymbol(dc.canvas, m_data.symbol, frame, env.get<ForegroundStyleKey>().resolve(env, frame), SymbolStyle::from(env));
            return;
        }
        if (m_data.isTemplate) {
            // A template takes one flat colour, so a gradient style is reduced to its
            // representative colour here.
            const platform::Color tint = env.get<ForegroundStyleKey>().representativeColor(env).rgba;
            // Tinting visits every pixel, so the result is kept and made again only when the
            // colour differs.
            if (!(m_tinted && m_tint == tint)) {
                m_tinted = tinted(m_data.bitmap, tint);
                m_tint = tint;
            }
            dc.canvas.drawImage(*m_tinted, frame, m_data.interpolation);
            return;
        }
        dc.canvas.drawImage(m_data.bitmap, frame, m_data.interpolation);
    }
    std::optional<double> baseline(bool first, Size size) override {
        if (m_data.symbol.empty()) return std::nullopt;
        const auto m = tree->shaper.metrics(env.get<FontKey>());
        // The symbol sits in the middle of a taller box, so its baseline moves down by half the
        // extra height: an ascent of 12 and a natural height of 16 in a box of 20 give 14. First
        // and last baseline are the same.
        return m.ascent + (size.height - natural().height) / 2;
    }
    bool hitsSelf(Point p) const override { return frame.contains(p); }
    std::optional<Color> queryColor() const override {
        if (m_data.symbol.empty()) return std::nullopt;
        return env.get<ForegroundStyleKey>().representativeColor(env);
    }
    std::optional<Font> queryFont() const override {
        if (m_data.symbol.empty()) return std::nullopt;
        return env.get<FontKey>();
    }

protected:
    Size computeSize(const ProposedSize& p) override {
        if (!m_data.resizable) return natural();
        const Size n = natural();
        // Each axis is settled alone, so the shape may be lost: a natural 100 by 50 offered a
        // width of 300 and no height becomes 300 by 50. An infinite offer counts as none.
        return { p.width && !std::isinf(*p.width) ? *p.width : n.width, p.height && !std::isinf(*p.height) ? *p.height : n.height };
    }

private:
    // The bitmap's alpha with the colour's channels; the colour's alpha scales it.
    static Bitmap tinted(const Bitmap& source, const platform::Color& c) {
        // Four bytes a pixel, alpha last. Widening the width first keeps the product from
        // overflowing an int on a large bitmap.
        std::vector<std::uint8_t> px(std::size_t(source.width()) * source.height() * 4);
        const std::uint8_t* in = source.pixels();
        // Clamps before scaling, as converting a value outside the byte's range would be
        // undefined. Adding a half rounds to the nearest: 0.5 gives 128.
        const auto channel = [](double v) { return std::uint8_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
        for (std::size_t i = 0; i < px.size(); i += 4) {
            px[i] = channel(c.red);
            px[i + 1] = channel(c.green);
            px[i + 2] = channel(c.blue);
            // A source alpha of 200 under a colour alpha of 0.5 gives 100. The colour channels
            // above are written in full, not multiplied by this alpha.
            px[i + 3] = std::uint8_t(in[i + 3] * std::clamp(c.alpha, 0.0, 1.0) + 0.5);
        }
        return Bitmap(source.width(), source.height(), std::move(px));
    }

    Image::Data m_data;
    mutable std::optional<Bitmap> m_tinted;
    // Has a meaning only while m_tinted holds a bitmap.
    mutable platform::Color m_tint {};
};

// A stroke is centred on the path, so half of it falls outside the frame; strokeBorder moves the
// path inwards by half the line width to keep it inside.
enum class ShapeMode { fill, stroke, strokeBorder };

// Two shapes draw the same path in every rectangle: the one shape, or a built-in kind with the same values.
bool sameShape(const Shape::Data& a, const Shape::Data& b) {
    if (&a == &b) return true;
    // Two path functions can't be compared, so a shape without a kind equals just itself, by the
    // test above. With a kind, the parameters stand for what its path function captured.
    return a.kind && a.kind == b.kind && a.parameters == b.parameters && a.trimFrom == b.trimFrom && a.trimTo == b.trimTo && a.rotation == b.rotation
        && a.rotationAnchor == b.rotationAnchor && a.inset == b.inset && a.animatableData == b.animatableData && !a.animatablePath && !b.animatablePath;
}

// Turns a shape, a mode and a style into a path and a paint. A shape made by an AnimationTarget
// also registers here with its target, which can then send new values straight to the elements on
// screen without building the views again.
class ShapeElement final : public Element {
public:
    ShapeElement(Shape shape, ShapeMode mode, std::optional<ShapeStyle> style, StrokeStyle stroke)
        : m_shape(std::move(shape)), m_mode(mode), m_style(std::move(style)), m_stroke(std::move(stroke)) {
        // Built with the latest target, whatever the body that made the shape read.
        if (const auto& target = m_shape.data()->target) {
            m_target = target;
            m_own = target->values;
            // The target keeps a bare address. The destructor takes it out again, and copying is
            // deleted because a copy would have an address the target does not know.
            target->shapes.push_back(this);
        }
    }
    ~ShapeElement() override {
        if (m_target) std::erase(m_target->shapes, this);
    }
    ShapeElement(const ShapeElement&) = delete;
    ShapeElement& operator=(const ShapeElement&) = delete;
    // Hands the shape's new values to the animator of the root showing it.
    bool retarget(const std::vector<double>& values, const Animation& animation, std::optional<double> begunAt) const {
        // An element not yet set up has no tree, and a tree may have no core or animator; the
        // result is then false and nothing moves.
        Animator* animator = tree && tree->core ? tree->core->animator.get() : nullptr;
        // Past a plain colour's components, the trim ends and the inset.
        const std::size_t at = (std::holds_alternative<platform::Color>(style().value) ? 4 : 0) + 3;
        // The offset must match the order animatableData() writes: 7 after a plain colour (four
        // components, two trim ends, the inset), 3 with any other style.
        return animator && animator->retarget(*this, at, values, animation, begunAt);
    }
    bool sameInputs(const Element& previous) const override {
        const auto& p = static_cast<const ShapeElement&>(previous);
        return m_mode == p.m_mode && m_style == p.m_style && m_stroke == p.m_stroke && sameShape(*m_shape.data(), *p.m_shape.data());
    }

    // A style given to the shape wins over the foreground style of the environment.
    ShapeStyle style() const { return m_style ? *m_style : env.get<ForegroundStyleKey>(); }
    // Built once for each frame the shape stands in: recording a frame, drawing it and the frames after it at the
    // same place read the one path.
    const Path& path() const {
        if (!m_path || m_pathFrame != frame) {
            // A border of line width 4 insets the frame by 2 on each side, so a 100 by 50 frame
            // strokes a path of 96 by 46.
            const double h = m_mode == ShapeMode::strokeBorder ? m_stroke.lineWidth / 2 : 0;
            const Rect r = h ? frame.insetBy(h, h) : frame;
            // With a target the path is made from the values on screen, not from those the shape
            // was created with.
            m_path = m_target ? m_shape.path(r, m_own) : m_shape.path(r);
            m_pathFrame = frame;
        }
        return *m_path;
    }
    void draw(DrawContext& dc) const override {
        const auto paint = style().resolve(env, frame);
        // A fully clear colour paints nothing, and hitsSelf() lets the pointer through for it in
        // the same way.
        if (const auto* c = std::get_if<platform::Color>(&paint); c && c->isClear()) return;
        if (m_mode == ShapeMode::fill) dc.canvas.fill(path(), paint, true);
        else dc.canvas.stroke(path(), paint, m_stroke);
    }
    bool hitsSelf(Point p) const override {
        const auto paint = style().resolve(env, frame);
        if (const auto* c = std::get_if<platform::Color>(&paint); c && c->isClear()) return false;
        // A filled shape is hit inside its path, so the corners of a circle's frame miss. A
        // stroked one takes its whole frame, hollow middle included, as the line alone would be
        // hard to hit.
        return m_mode == ShapeMode::fill ? path().contains(p) : frame.contains(p);
    }
    std::optional<Color> queryColor() const override { return style().representativeColor(env); }
    // A plain colour's components, then the shape's values.
    std::vector<double> animatableData() const override {
        std::vector<double> v;
        const ShapeStyle s = style();
        if (const auto* c = std::get_if<platform::Color>(&s.value)) v = { c->red, c->green, c->blue, c->alpha };
        auto shape = m_shape.animatableData();
        // Keeps the trim ends and the inset, and puts the values on screen in place of those
        // stored in the shape, so an animation started midway goes on from what is seen.
        if (m_target) shape.resize(3), shape.insert(shape.end(), m_own.begin(), m_own.end());
        v.insert(v.end(), shape.begin(), shape.end());
        return v;
    }
    // The inverse of animatableData(): the values must come in the same order and number.
    void setAnimatableData(const std::vector<double>& v) override {
        std::size_t at = 0;
        if (std::holds_alternative<platform::Color>(style().value)) {
            // An animation that overshoots can carry alpha past its ends, so it is clamped. The
            // colour is stored as the element's own style and from then on hides the foreground
            // style of the environment.
            m_style = ShapeStyle(platform::Color { v[0], v[1], v[2], std::clamp(v[3], 0.0, 1.0) });
            at = 4;
        }
        const Shape::Data& d = *m_shape.data();
        // A target's values move frame after frame: kept apart, so a frame makes no new shape.
        if (m_target && v.size() == at + 3 + m_own.size() && v[at] == d.trimFrom && v[at + 1] == d.trimTo && v[at + 2] == d.inset) {
            // Equal values leave the cached path in place, as when the colour alone is moving.
            if (std::equal(v.begin() + std::ptrdiff_t(at + 3), v.end(), m_own.begin())) return;
            std::copy(v.begin() + std::ptrdiff_t(at + 3), v.end(), m_own.begin());
            // path() checks the frame alone, so a change of values has to drop the path here or
            // the old one would go on being drawn.
            m_path.reset();
            return;
        }
        const auto was = m_shape.animatableData();
        // Where the shape's values stay, its path does.
        if (!m_target && std::equal(v.begin() + at, v.end(), was.begin(), was.end())) return;
        // Reached with a target too, when a trim end or the inset moved; the next line then brings
        // m_own in step with the new shape.
        m_shape = m_shape.withAnimatableData({ v.begin() + at, v.end() });
        if (m_target) m_own = m_shape.data()->animatableData;
        m_path.reset();
    }

protected:
    // A shape has no size of its own: it takes what it is offered, and 10 for a side left open.
    Size computeSize(const ProposedSize& p) override { return p.replacingUnspecified({ 10, 10 }); }

private:
    Shape m_shape;
    ShapeMode m_mode;
    std::optional<ShapeStyle> m_style;
    StrokeStyle m_stroke;
    mutable std::optional<Path> m_path;
    mutable Rect m_pathFrame {};
    // Shared ownership keeps the list alive for the destructor to leave, even after the
    // AnimationTarget itself is gone.
    std::shared_ptr<AnimationTargetBox> m_target;
    std::vector<double> m_own;  // a target's values on screen
};

class ShapeNode final : public ViewNode {
public:
    ShapeNode(Shape shape, ShapeMode mode, std::optional<ShapeStyle> style, StrokeStyle stroke = {})
        : m_shape(std::move(shape)), m_mode(mode), m_style(std::move(style)), m_stroke(std::move(stroke)) {}
    void build(BuildContext& ctx, ElementList& out) const override { emit<ShapeElement>(ctx, out, m_shape, m_mode, m_style, m_stroke); }

private:
    Shape m_shape;
    ShapeMode m_mode;
    std::optional<ShapeStyle> m_style;
    StrokeStyle m_stroke;
};

// A shape's view until it is filled or stroked: filled with the foreground style. It holds only the shape
// data, so a Shape value does not own a node that owns the Shape.
class PlainShapeNode final : public ViewNode {
public:
    explicit PlainShapeNode(std::shared_ptr<const Shape::Data> data) : m_data(std::move(data)) {}
    void build(BuildContext& ctx, ElementList& out) const override;

private:
    std::shared_ptr<const Shape::Data> m_data;
};

// Makes a Shape around existing data without copying it, for the code here that is not a member of
// Shape.
class ShapeFromData final : public Shape {
public:
    explicit ShapeFromData(std::shared_ptr<const Data> d) : Shape(std::move(d)) {}
};

// Passing no style leaves the choice to ShapeElement::style(), which reads the foreground style
// when it draws. Defined down here because it needs ShapeFromData complete.
void PlainShapeNode::build(BuildContext& ctx, ElementList& out) const {
    emit<ShapeElement>(ctx, out, ShapeFromData(m_data), ShapeMode::fill, std::nullopt, StrokeStyle {});
}

// Makes a new element at each build by calling the stored function. That function runs before
// setUp(), so it must read the environment from the context and not from its element.
template <class Make> class LeafNode final : public ViewNode {
public:
    explicit LeafNode(Make make) : m_make(std::move(make)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = m_make(ctx);
        setUp(*e, ctx);
        out.push_back(std::move(e));
    }

private:
    Make m_make;
};
// Deduces the type of the lambda, which can't be written out by hand.
template <class Make> std::shared_ptr<const ViewNode> leaf(Make make) { return makeNode<const LeafNode<Make>>(std::move(make)); }

class SpacerElement final : public Element {
public:
    SpacerElement(std::optional<double> minLength, std::optional<Axis> axis) : m_min(minLength.value_or(defaultSpacing)), m_axis(axis) {}
    bool isSpacer() const override { return true; }
    bool drawsNothing() const override { return true; }
    std::optional<double> spacerMinLength() const override { return m_min; }

protected:
    Size computeSize(const ProposedSize& p) override {
        // Takes what is offered but no less than the minimum: with a minimum of 8, an offer of 30
        // gives 30, while 5 or no offer gives 8.
        auto along = [&](const std::optional<double>& v) { return std::max(m_min, v.value_or(m_min)); };
        // Zero across the stack, so a spacer does not make the stack thicker. With no axis it
        // stretches both ways.
        if (m_axis == Axis::horizontal) return { along(p.width), 0 };
        if (m_axis == Axis::vertical) return { 0, along(p.height) };
        return { along(p.width), along(p.height) };
    }

private:
    double m_min;
    std::optional<Axis> m_axis;
};

class CanvasElement final : public Element {
public:
    CanvasElement(std::function<void(DrawingContext&)> fn, bool recordsNothing) : m_draw(std::move(fn)), m_recordsNothing(recordsNothing) {}
    void draw(DrawContext& dc) const override {
        // Returns before the recording is marked below, so a canvas of this kind leaves the tapes
        // around it usable.
        if (dc.recording && m_recordsNothing) return;
        dc.canvas.save();
        // The function draws with its origin at the frame's top left corner and is told the size
        // alone; save and restore keep this shift, and state it sets on the canvas, from the views
        // drawn next.
        dc.canvas.translate(frame.minX(), frame.minY());
        DrawingContext ctx { dc.canvas, dc.shaper, env, frame.size, dc.recording != nullptr };
        // What the function draws may differ each time it is called: no recording around it is done again.
        if (dc.recording) dc.recording->spoilTapes();
        m_draw(ctx);
        dc.canvas.restore();
    }
    bool hitsSelf(Point p) const override { return frame.contains(p); }
    bool drawsWhatItReads() const override { return !m_recordsNothing; }

protected:
    Size computeSize(const ProposedSize& p) override { return p.replacingUnspecified({ 10, 10 }); }

private:
    std::function<void(DrawingContext&)> m_draw;
    bool m_recordsNothing;
};

}

Text::Text(LocalizedKey, std::string key)
    : View(leaf([key = std::move(key)](const BuildContext& ctx) {
          const auto localize = ctx.env.get<LocalizerKey>();
          // Translates first and changes case second, so the case applies to the words shown.
          // Without a localizer the key itself is the text.
          auto e = std::make_unique<TextElement>(applyCase(localize ? localize(key) : key, ctx.env.get<TextCaseKey>(), ctx.env.get<LocaleKey>()));
          // The facts hold the key, which stays the same in every language, not the translated
          // words.
          e->facts.text = key;
          return e;
      })) {}

Text::Text(std::string text)
    : View(leaf([text = std::move(text)](const BuildContext& ctx) {
          auto e = std::make_unique<TextElement>(applyCase(text, ctx.env.get<TextCaseKey>(), ctx.env.get<LocaleKey>()));
          // Recorded before the change of case, so it matches what the caller wrote.
          e->facts.text = text;
          return e;
      })) {}

// The base is initialised before the member, so the lambda has its copy of the data by the time
// m_data moves it away.
Image::Image(Data d)
    : View(leaf([d](const BuildContext&) {
          auto e = std::make_unique<ImageElement>(d);
          e->facts.symbol = d.symbol;
          return e;
      })),
      m_data(std::move(d)) {}
// A scale of zero or less becomes 1, as the natural size is divided by it.
Image::Image(Bitmap bitmap, double scale) : Image(Data { {}, std::move(bitmap), scale > 0 ? scale : 1 }) {}
Image Image::system(const std::string& name) {
    Data d;
    d.symbol = name;
    return Image(std::move(d));
}
// Like the two modifiers below, works on a copy of the data and builds a new node from it; the
// image it is called on stays as it was.
Image Image::resizable() const {
    Data d = m_data;
    d.resizable = true;
    return Image(std::move(d));
}
Image Image::templateRendering() const {
    Data d = m_data;
    d.isTemplate = true;
    return Image(std::move(d));
}
Image Image::interpolation(Interpolation q) const {
    Data d = m_data;
    d.interpolation = q;
    return Image(std::move(d));
}

View::View() = default;

namespace {

class ColorNode final : public ViewNode {
public:
    explicit ColorNode(platform::Color c) : m_color(c) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        // One rectangle serves all colours, so comparing two colour elements ends at the first
        // test of sameShape(). It is made at the first build, not while static objects such as the
        // colours below are being initialised.
        static const Rectangle rectangle;
        emit<ShapeElement>(ctx, out, rectangle, ShapeMode::fill, ShapeStyle(m_color), StrokeStyle {});
    }

private:
    platform::Color m_color;
};

}

Color::Color(const platform::Color& c) : View(makeNode<const ColorNode>(c)), rgba(c) {}
const Color Color::black { 0, 0, 0 };
const Color Color::white { 1, 1, 1 };
const Color Color::clear { 0, 0, 0, 0 };
const Color Color::red { 1, 0.231, 0.188 };
const Color Color::green { 0.204, 0.78, 0.349 };
const Color Color::blue { 0, 0.478, 1 };
const Color Color::orange { 1, 0.584, 0 };
const Color Color::yellow { 1, 0.8, 0 };
const Color Color::gray50 { 0.5, 0.5, 0.5 };
View::View(const LinearGradient& g) : View(Rectangle().fill(g)) {}
View::View(const RadialGradient& g) : View(Rectangle().fill(g)) {}

// The axis is read from the context at each build, so the same Spacer value adapts to the stack it
// is put in.
Spacer::Spacer(std::optional<double> minLength)
    : View(leaf([minLength](const BuildContext& ctx) { return std::make_unique<SpacerElement>(minLength, ctx.stackAxis); })) {}

CanvasView::CanvasView(std::function<void(DrawingContext&)> draw)
    : View(leaf([draw = std::move(draw)](const BuildContext&) { return std::make_unique<CanvasElement>(draw, false); })) {}

namespace detail {
// The flag makes draw() skip the function whenever a recording is being made, so its drawing
// appears just when the canvas is drawn to directly.
View canvasSeenOnlyOnScreen(std::function<void(DrawingContext&)> draw) {
    return View(leaf([draw = std::move(draw)](const BuildContext&) { return std::make_unique<CanvasElement>(draw, true); }));
}
}

Shape::Shape(PathFunction path) : Shape(makeNode<const Data>(Data { std::move(path) })) {}
// The node gets its own reference first, since the base is initialised before m_data takes over
// the pointer.
Shape::Shape(std::shared_ptr<const Data> data) : View(makeNode<const PlainShapeNode>(data)), m_data(std::move(data)) {}

Path Shape::path(const Rect& rect) const { return path(rect, m_data->animatableData); }

// Insets the rectangle, makes the path, trims it and then rotates it. The values are a parameter
// so that an element can pass those of the current frame without a new shape.
Path Shape::path(const Rect& rect, const std::vector<double>& animatableData) const {
    // A negative inset makes the rectangle larger.
    const Rect r = m_data->inset != 0 ? rect.insetBy(m_data->inset, m_data->inset) : rect;
    Path p = m_data->animatablePath ? m_data->animatablePath(r, animatableData) : m_data->path(r);
    if (m_data->trimFrom != 0 || m_data->trimTo != 1) p = p.trimmed(m_data->trimFrom, m_data->trimTo);
    if (m_data->rotation) {
        // The anchor is found in the full rectangle, not the inset one. For a centre they agree,
        // but a corner anchor stays at the corner of the frame.
        const Point a = m_data->rotationAnchor.in(rect);
        // Moves the anchor to the origin, turns, and moves it back; in another order the shape
        // would swing around the origin instead.
        p = p.transformed(platform::AffineTransform::translation(-a.x, -a.y)
                              .concatenated(platform::AffineTransform::rotation(m_data->rotation->radians))
                              .concatenated(platform::AffineTransform::translation(a.x, a.y)));
    }
    return p;
}

AnimationTarget::AnimationTarget(std::vector<double> initial) : m_box(std::make_shared<AnimationTargetBox>()) {
    m_box->values = std::move(initial);
}

// The values last asked for. Those on screen may still be on their way there and are held by each
// element.
const std::vector<double>& AnimationTarget::values() const { return m_box->values; }

void AnimationTarget::animate(std::vector<double> values, const Animation& animation, std::optional<double> begunAt) const {
    // A different number of values is ignored as a whole, since the elements compare and copy by
    // the count they started with.
    if (values.size() != m_box->values.size()) return;
    // Stored before any element is told, so one built from now on starts at the new values.
    m_box->values = std::move(values);
    // Elements of a tree an update replaced, or built and never shown, are not the animator's: they move nothing.
    // A copy, as showing a jump lets go of trees whose removals ended, and the shapes in them.
    const std::vector<const Element*> shapes = m_box->shapes;
    // Looks each address up in the live list again before using it, because moving one shape may
    // have destroyed others in the copy. The addresses are merely compared until they are found.
    for (const Element* shape : shapes)
        if (std::find(m_box->shapes.begin(), m_box->shapes.end(), shape) != m_box->shapes.end())
            static_cast<const ShapeElement*>(shape)->retarget(m_box->values, animation, begunAt);
}

Shape AnimationTarget::shape(Shape::AnimatablePathFunction path) const {
    // The plain path function stays empty, as Shape::path() prefers the animatable one. The values
    // stored are those at this call; an element built later still starts from the target's latest.
    Shape::Data d { {}, 0, 1, {}, UnitPoint::center(), 0, m_box->values, std::move(path) };
    d.target = m_box;
    return ShapeFromData(std::make_shared<const Shape::Data>(std::move(d)));
}

// Copies all the data, target included, so a trimmed, rotated or inset shape still follows its
// AnimationTarget. A second trim replaces the first.
Shape Shape::trim(double from, double to) const {
    auto d = std::make_shared<Data>(*m_data);
    d->trimFrom = from, d->trimTo = to;
    return Shape(std::shared_ptr<const Data>(std::move(d)));
}
Shape Shape::rotation(Angle angle, UnitPoint anchor) const {
    auto d = std::make_shared<Data>(*m_data);
    d->rotation = angle, d->rotationAnchor = anchor;
    return Shape(std::shared_ptr<const Data>(std::move(d)));
}
Shape Shape::inset(double amount) const {
    auto d = std::make_shared<Data>(*m_data);
    // Adds up, unlike trim and rotation: an inset of 5 and then 3 gives 8.
    d->inset += amount;
    return Shape(std::shared_ptr<const Data>(std::move(d)));
}

View Shape::fill(const ShapeStyle& style) const { return View(makeNode<const ShapeNode>(*this, ShapeMode::fill, style)); }
// With no style the foreground style is looked up at drawing time.
View Shape::fill() const { return View(makeNode<const ShapeNode>(*this, ShapeMode::fill, std::nullopt)); }
View Shape::stroke(const ShapeStyle& style, double lineWidth) const { return stroke(style, StrokeStyle { lineWidth }); }
View Shape::stroke(const ShapeStyle& style, const StrokeStyle& s) const {
    return View(makeNode<const ShapeNode>(*this, ShapeMode::stroke, style, s));
}
View Shape::strokeBorder(const ShapeStyle& style, double lineWidth) const { return strokeBorder(style, StrokeStyle { lineWidth }); }
View Shape::strokeBorder(const ShapeStyle& style, const StrokeStyle& s) const {
    return View(makeNode<const ShapeNode>(*this, ShapeMode::strokeBorder, style, s));
}

// Whatever the path function captures must also be listed in the parameters, or sameShape() would
// take two different shapes for one. The kind must be an address that no other built-in shape
// uses.
Shape::Shape(PathFunction path, const void* kind, std::vector<double> parameters)
    : Shape(makeNode<const Data>(Data { .path = std::move(path), .kind = kind, .parameters = std::move(parameters) })) {}

namespace {
// The built-in shapes' kinds, told apart by address.
constexpr char rectangleKind = 0, roundedRectangleKind = 0, unevenRoundedRectangleKind = 0, capsuleKind = 0, circleKind = 0, ellipseKind = 0;
}

Rectangle::Rectangle() : Shape([](const Rect& r) { return Path::rect(r); }, &rectangleKind, {}) {}

RoundedRectangle::RoundedRectangle(double radius, CornerStyle style)
    : Shape(
          [radius, style](const Rect& r) {
              Path p;
              p.addRoundedRect(r, radius, style);
              return p;
          },
          &roundedRectangleKind, { radius, double(style) }) {}

UnevenRoundedRectangle::UnevenRoundedRectangle(double tl, double bl, double br, double tr, CornerStyle style)
    : Shape(
          [=](const Rect& r) {
              Path p;
              // The path takes its corners in the order tl, tr, br, bl, while the constructor and
              // the parameters have tl, bl, br, tr.
              p.addRoundedRect(r, tl, tr, br, bl, style);
              return p;
          },
          &unevenRoundedRectangleKind, { tl, bl, br, tr, double(style) }) {}

Capsule::Capsule(CornerStyle style)
    : Shape(
          [style](const Rect& r) {
              Path p;
              // Half the shorter side, worked out for each rectangle and so not a parameter: 100
              // by 40 gives a radius of 20.
              p.addRoundedRect(r, std::min(r.width(), r.height()) / 2, style);
              return p;
          },
          &capsuleKind, { double(style) }) {}

Circle::Circle()
    : Shape(
          [](const Rect& r) {
              // The largest circle that fits, centred: in a 100 by 40 rectangle at the origin it
              // is 40 across and starts at x 30, y 0.
              const double d = std::min(r.width(), r.height());
              Path p;
              p.addEllipse({ r.midX() - d / 2, r.midY() - d / 2, d, d });
              return p;
          },
          &circleKind, {}) {}

Ellipse::Ellipse()
    : Shape(
          [](const Rect& r) {
              Path p;
              p.addEllipse(r);
              return p;
          },
          &ellipseKind, {}) {}

}
