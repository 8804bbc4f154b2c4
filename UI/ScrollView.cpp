/*
 * Lays out a child at its ideal length along the scrolled axes and shifts it by an offset, which
 * wheel and trackpad events change. An event goes through scrolled, which moves the content in
 * place, or on a fast lift starts a timed flick that sets the offset state frame by frame. Layout
 * reads that state back, bounds it, serves a pending request to scroll to an identifier and
 * reports the geometry. Offset, pulling flag, momentum and last reported geometry live in the
 * view's states, so they carry over when elements are built again. Layout has to refresh the
 * momentum's bounds, since flick frames read nothing else about the content.
 */
#include "UI/ScrollView.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Event.hpp"
#include "Platform/Path.hpp"
#include "UI/Animator.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Presentation.hpp"
#include "UI/ScrollVisibility.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Lines of a notched wheel, in points.
constexpr double lineHeight = 10;
// A notched wheel's scroll rests this long after its last notch.
constexpr double wheelRestDelay = 0.15;
// How far a trackpad may pull past the edge, as a share of the movement.
constexpr double rubberBand = 0.5;

// A flick keeps the fingers' speed and loses it at 0.998 a millisecond, until it is slower than this.
constexpr double decayPerSecond = 0.1350;
// Also ends the spring. A flick of 1000 points a second is down to 135 after one second and rests
// after about 2.3.
constexpr double restingSpeed = 10;
// The slowest lift that starts a flick, and how far back the fingers' speed is measured.
constexpr double flickSpeed = 50;
constexpr double sampleWindow = 0.1;
constexpr double frameInterval = 1.0 / 60;
// Past an edge the offset springs back, critically damped at this angular frequency.
constexpr double springFrequency = 12;

// A negative limit counts as zero, because std::clamp is undefined when its bounds cross.
double clampTo(double v, double hi) { return std::clamp(v, 0.0, std::max(0.0, hi)); }

// Advances one axis by dt: a decaying glide inside the range, a spring outside it. Velocity is
// updated before position. At rest 20 points above the top, with dt 1/60, velocity gains 144 * 20
// / 60 = 48 and the offset moves from -20 to -19.2.
void stepAxis(ScrollMomentum::Axis& a, double& pos, double hi, double dt) {
    if (!a.moving()) return;
    const double edge = clampTo(pos, hi);
    // Once springing, the axis stays so even if a step lands back inside the range. There the pull
    // is zero and the damping alone ends the motion, so a bounce cannot turn back into a glide.
    if (pos != edge || a.springing) {
        a.springing = true;
        a.velocity += (-springFrequency * springFrequency * (pos - edge) - 2 * springFrequency * a.velocity) * dt;
        pos += a.velocity * dt;
        // Both tests are needed: at the far point of a bounce the speed is near zero while the
        // offset is still well outside. Snapping then puts the offset exactly on the edge.
        if (std::abs(pos - clampTo(pos, hi)) < 0.5 && std::abs(a.velocity) < restingSpeed) {
            pos = clampTo(pos, hi);
            a = {};
        }
        return;
    }
    pos += a.velocity * dt;
    a.velocity *= std::pow(decayPerSecond, dt);
    if (std::abs(a.velocity) < restingSpeed) {
        a.velocity = 0;
        // The last glide step may have crossed an edge. With the velocity cleared, this flag is
        // what hands the overshoot to the spring.
        a.springing = pos != clampTo(pos, hi);
    }
}

// One frame of a flick; the offset is state, so each frame lays the view out again and reports its geometry.
void scheduleMomentum(const std::shared_ptr<ScrollMomentum>& momentum, MainQueue& main, State<Point> offset, State<bool> pulling) {
    // The callback holds the momentum weakly, so a pending frame does not keep it alive and does
    // nothing once its owners are gone. The queue is captured by reference and must outlive the
    // callback.
    std::weak_ptr<ScrollMomentum> weak = momentum;
    momentum->tick = main.after(frameInterval, [weak, &main, offset, pulling] {
        auto m = weak.lock();
        if (!m) return;
        const double now = main.loop().uptime();
        // Uses the time really elapsed, so a late frame covers the distance it missed.
        const double dt = std::max(0.0, now - m->lastTick);
        m->lastTick = now;
        Point pos = offset.get();
        stepAxis(m->x, pos.x, m->maxOffset.width, dt);
        stepAxis(m->y, pos.y, m->maxOffset.height, dt);
        const bool outside = pos.x != clampTo(pos.x, m->maxOffset.width) || pos.y != clampTo(pos.y, m->maxOffset.height);
        // Layout clamps the offset unless pulling is set, so an overshoot would be cut off at the
        // edge without this flag. It clears again when the bounce ends.
        if (pulling.get() != outside) pulling.set(outside);
        if (!(offset.get() == pos)) offset.set(pos);
        if (m->moving()) scheduleMomentum(m, main, offset, pulling);
        else m->tellPhase(ScrollPhase::idle);
    });
}

// Carries a reader's request down the environment. Outside a reader it is null and layout skips
// the search.
struct ScrollRequestKey {
    using Value = std::shared_ptr<ScrollRequest>;
    static Value defaultValue() { return nullptr; }
};

struct ScrollConfig {
    ScrollView view;
};

// Holds working copies of content size and offset, while what must survive a rebuild is in the
// states of m_view. The scroll handler captures this element by raw pointer, so it must not run
// after the element is destroyed.
class ScrollElement final : public InteractionElement, public ScrollViewport {
public:
    Rect viewport() const override { return frame; }
    const ScrollViewport* scrollViewport() const override { return this; }
    explicit ScrollElement(ScrollView v) : InteractionElement(nullptr), m_view(std::move(v)) {
        auto i = std::make_shared<Interaction>();
        i->scroll = [this](const ScrollWheelEvent& w) { return scrolled(w); };
        interaction = i;
    }

    // Unclipped content can be hit where it spills out of the frame, though the scroll view itself
    // is hit only inside it.
    bool hitRegionContains(Point p) const override { return !m_view.clipsContent || frame.contains(p); }
    bool hitsSelf(Point p) const override { return frame.contains(p); }
    bool hitTestingAllowed() const override { return true; }

    void draw(DrawContext& dc) const override {
        if (m_view.clipsContent) {
            dc.canvas.save();
            dc.canvas.clip(platform::Path::rect(frame));
        }
        drawChildren(dc);
        if (m_view.clipsContent) dc.canvas.restore();
        if (!m_view.showsIndicators) return;
        const Size content = m_content;
        const Size box = frame.size;
        if (vertical() && content.height > box.height) {
            // A box of 200 over content of 800 gives a bar of 50; at offset 300 of 600 it lies 75
            // down its travel of 150. The minimum of 20 keeps it visible over long content, and
            // the clamp keeps it in the box during a pull.
            const double h = std::max(20.0, box.height * box.height / content.height);
            const double y = frame.minY() + (box.height - h) * std::clamp(m_offset.y / (content.height - box.height), 0.0, 1.0);
            dc.canvas.fill(platform::Path::rect({ frame.maxX() - 5, y, 3, h }), platform::Color { 1, 1, 1, 0.35 });
        }
        if (horizontal() && content.width > box.width) {
            const double w = std::max(20.0, box.width * box.width / content.width);
            const double x = frame.minX() + (box.width - w) * std::clamp(m_offset.x / (content.width - box.width), 0.0, 1.0);
            dc.canvas.fill(platform::Path::rect({ x, frame.maxY() - 5, w, 3 }), platform::Color { 1, 1, 1, 0.35 });
        }
    }

protected:
    // Takes the size proposed and falls back to the content's size plus insets where a dimension
    // is unspecified.
    Size computeSize(const ProposedSize& p) override {
        const Size c = child->sizeThatFits(childProposal(p));
        return p.replacingUnspecified({ c.width + insetsW(), c.height + insetsH() });
    }
    // Measures before bounding, because maxOffset depends on m_content. It also reads frame rather
    // than r, so frame must already be current here.
    void placeChildren(const Rect& r) override {
        m_content = child->sizeThatFits(childProposal(r.size));
        m_content = { m_content.width + insetsW(), m_content.height + insetsH() };
        // Content may have shrunk since the offset was stored: 500 becomes 200 when content of 400
        // sits in a box of 200. A pull is left outside the range on purpose.
        m_offset = m_view.pulling.get() ? m_view.contentOffset.get() : clamp(m_view.contentOffset.get());
        m_view.momentum.get()->maxOffset = { horizontal() ? maxOffset().width : 0, vertical() ? maxOffset().height : 0 };
        // The search below compares frames, so the content needs its positions first.
        placeChild(r);
        if (auto request = env.get<ScrollRequestKey>(); request && request->target) {
            const Element* target = nullptr;
            forEachElement(*child, [&](Element& e) {
                if (!target && e.facts.identifier == *request->target) target = &e;
            });
            if (target) {
                // Target frames already include the current offset, so the distance is added to
                // it. At offset 100, a target 250 below the viewport's top gives 350, then clamped
                // to the range.
                Point next = m_offset;
                if (vertical()) next.y += target->frame.minY() - r.minY();
                if (horizontal()) next.x += target->frame.minX() - r.minX();
                m_offset = clamp(next);
                // Cleared once served, so later layouts do not jump back. A target that is not
                // found stays pending.
                request->target.reset();
                placeChild(r);
                store();
            }
        }
        report();
    }

private:
    bool vertical() const { return int(m_view.axes) & int(ScrollAxes::vertical); }
    bool horizontal() const { return int(m_view.axes) & int(ScrollAxes::horizontal); }
    double insetsW() const { return m_view.contentInsets.leading + m_view.contentInsets.trailing; }
    double insetsH() const { return m_view.contentInsets.top + m_view.contentInsets.bottom; }
    ProposedSize childProposal(const ProposedSize& p) const {
        ProposedSize c = p;
        // A scrolled axis is left unspecified so the content takes its ideal length; the other
        // loses the insets. Scrolling vertically with 20 of side insets, 300 by 200 becomes 280 by
        // unspecified.
        if (vertical()) c.height = std::nullopt;
        else if (c.height) c.height = *c.height - insetsH();
        if (horizontal()) c.width = std::nullopt;
        else if (c.width) c.width = *c.width - insetsW();
        return c;
    }
    Size maxOffset() const { return { std::max(0.0, m_content.width - frame.width()), std::max(0.0, m_content.height - frame.height()) }; }
    Point clamp(Point o) const {
        const Size m = maxOffset();
        return { horizontal() ? std::clamp(o.x, 0.0, m.width) : 0, vertical() ? std::clamp(o.y, 0.0, m.height) : 0 };
    }
    void placeChild(const Rect& r) {
        const Size c = child->sizeThatFits(childProposal(r.size));
        child->place({ r.minX() + m_view.contentInsets.leading - m_offset.x, r.minY() + m_view.contentInsets.top - m_offset.y, c.width, c.height });
    }
    // Quietly: kept for the next update without asking for one.
    void store(bool quietly = false) {
        if (m_view.contentOffset.get() == m_offset) return;
        // Writes through the reference the state returns, bypassing set and the update it would
        // ask for.
        if (quietly) const_cast<Point&>(m_view.contentOffset.get()) = m_offset;
        else m_view.contentOffset.set(m_offset);
    }
    // A step of the offset alone: the content is placed here and the panel drawn again, without an update of
    // the tree, which would build and lay out everything again for a move. The offset is kept for the next
    // update without asking for one; what the views do with the geometry (state they set) asks for its own.
    void moveContent() {
        // Taken before placeChild overwrites the frame.
        const Point before = child->frame.origin;
        placeChild(frame);
        Animator* animator = tree && tree->core ? tree->core->animator.get() : nullptr;
        // Without an animator to move what is drawn, the states are set normally and an update
        // does the work.
        if (!animator || !tree->root) {
            store();
            report();
            return;
        }
        store(true);
        report(true);
        const Point after = child->frame.origin;
        // The content moves against the offset: scrolling down by 30 passes -30.
        animator->moved(*child, { after.x - before.x, after.y - before.y });
        for (auto& report : scrollVisibilityReports(*tree->root)) report();
    }
    void report(bool quietly = false) {
        const ScrollGeometry g { m_offset, m_content, frame.size, m_view.contentInsets };
        // The new geometry is stored before the handler is called, so a repeat with the same
        // values stops here.
        if (m_view.reported.get() == g) return;
        if (quietly) const_cast<ScrollGeometry&>(m_view.reported.get()) = g;
        else m_view.reported.set(g);
        if (m_view.onScrollGeometryChange) m_view.onScrollGeometryChange(g);
    }

    // Returns false, leaving the wheel untaken, when scrolling is disabled or no enabled axis has
    // content beyond the box.
    bool scrolled(const ScrollWheelEvent& w) {
        if (m_view.scrollDisabled) return false;
        const double scale = w.hasPreciseScrollingDeltas ? 1 : lineHeight;
        // A notch of -1 moves the offset forward by 10 points.
        Point next { m_offset.x - w.deltaX * scale, m_offset.y - w.deltaY * scale };
        const Size m = maxOffset();
        const bool canX = horizontal() && m.width > 0, canY = vertical() && m.height > 0;
        if (!canX && !canY) return false;
        // Any new touch or wheel movement stops a flick where it is.
        auto& momentum = *m_view.momentum.get();
        momentum.onPhase = m_view.onScrollPhaseChange;
        const bool lifted = w.phase & platform::eventPhase::ended;
        if (!lifted) momentum.stop();
        // A trackpad pulls past the edges while the fingers move, and springs back when they lift.
        const bool touching = w.hasPreciseScrollingDeltas && (w.phase & (platform::eventPhase::began | platform::eventPhase::changed));
        MainQueue* main = env.get<PresentationHostKey>().main;
        const double now = main ? main->loop().uptime() : 0;
        if (w.phase & (platform::eventPhase::began | platform::eventPhase::mayBegin)) momentum.samples.clear();
        if (touching) {
            momentum.samples.emplace_back(now, Point { w.deltaX, w.deltaY });
            std::erase_if(momentum.samples, [&](const auto& s) { return now - s.first > sampleWindow; });
        }
        // Halves the whole step that ends outside the range while fingers touch: from 0, a step to
        // -20 lands at -10. Other input stops at the edge.
        auto settle = [&](double v, double hi, bool can, double previous) {
            if (!can) return 0.0;
            if (touching && (v < 0 || v > hi)) return previous + (v - previous) * rubberBand;
            return std::clamp(v, 0.0, hi);
        };
        // Tried before the clamp below, so a flick released past an edge starts from where it was
        // pulled and springs back.
        if (lifted && main && startFlick(momentum, now, canX, canY)) {
            momentum.tellPhase(ScrollPhase::decelerating);
            scheduleMomentum(m_view.momentum.get(), *main, m_view.contentOffset, m_view.pulling);
            return true;
        }
        tellPhase(w, main);
        // A lift without a flick ignores its own deltas and goes straight to the nearest valid
        // offset.
        if (w.phase & (platform::eventPhase::ended | platform::eventPhase::cancelled)) next = clamp(m_offset);
        else next = { settle(next.x, m.width, canX, m_offset.x), settle(next.y, m.height, canY, m_offset.y) };
        m_offset = next;
        const bool pulling = !(clamp(next) == next);
        if (m_view.pulling.get() != pulling) m_view.pulling.set(pulling);
        moveContent();
        return true;
    }

    // Fingers on the pad interact; the system's own momentum decelerates; a notched wheel's step animates and
    // rests a moment after the last notch.
    void tellPhase(const ScrollWheelEvent& w, MainQueue* main) {
        auto& momentum = *m_view.momentum.get();
        const auto over = platform::eventPhase::ended | platform::eventPhase::cancelled;
        if (w.momentumPhase != platform::eventPhase::none)
            momentum.tellPhase(w.momentumPhase & over ? ScrollPhase::idle : ScrollPhase::decelerating);
        else if (w.phase != platform::eventPhase::none)
            momentum.tellPhase(w.phase & over ? ScrollPhase::idle : ScrollPhase::interacting);
        else {
            momentum.tellPhase(ScrollPhase::animating);
            if (!main) return;
            std::weak_ptr<ScrollMomentum> weak = m_view.momentum.get();
            momentum.wheelRest = main->after(wheelRestDelay, [weak] {
                if (auto m = weak.lock()) m->tellPhase(ScrollPhase::idle);
            });
        }
    }

    // The fingers' speed over their last movements, if they lifted while moving fast enough.
    static bool startFlick(ScrollMomentum& momentum, double now, bool canX, bool canY) {
        // Samples are consumed even if no flick starts. Filtering again at lift time means fingers
        // that rested longer than the window leave none.
        auto samples = std::exchange(momentum.samples, {});
        std::erase_if(samples, [&](const auto& s) { return now - s.first > sampleWindow; });
        if (samples.size() < 2) return false;
        const double span = samples.back().first - samples.front().first;
        if (span <= 0) return false;
        Point moved;
        // The first sample's movement came before the span began, so it is left out. Three samples
        // 0.02 seconds apart with -10 each give 20 points over 0.04 seconds, a speed of 500.
        for (std::size_t i = 1; i < samples.size(); ++i) moved = { moved.x + samples[i].second.x, moved.y + samples[i].second.y };
        const double vx = canX ? -moved.x / span : 0, vy = canY ? -moved.y / span : 0;
        if (std::hypot(vx, vy) < flickSpeed) return false;
        momentum.x = { vx, false };
        momentum.y = { vy, false };
        // The first frame measures its elapsed time from the lift.
        momentum.lastTick = now;
        return true;
    }

    ScrollView m_view;
    // Includes the insets.
    Size m_content;
    Point m_offset;
};

// Builds a fresh element from the stored view. Environment and tree are assigned here because
// layout and moveContent read them.
class ScrollNode final : public ViewNode {
public:
    explicit ScrollNode(ScrollView v) : m_view(std::move(v)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<ScrollElement>(m_view);
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        BuildContext inner = ctx.child(1);
        e->child = buildOne(inner, m_view.content);
        e->adopt(*e->child);
        out.push_back(std::move(e));
    }

private:
    ScrollView m_view;
};

}

View ScrollView::body(const Environment&) const { return View(std::make_shared<const ScrollNode>(*this)); }

View ScrollViewReader::body(const Environment&) const {
    auto gen = generation;
    // Raising the generation changes a state and so asks for an update, whose layout looks for the
    // target. The state is captured instead of this view, so the proxy does not depend on the
    // view's lifetime.
    ScrollViewProxy proxy(request.get(), [gen] { gen.set(gen.get() + 1); });
    return content(proxy).environment<ScrollRequestKey>(request.get());
}

}
