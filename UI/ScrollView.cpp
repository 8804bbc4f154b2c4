#include "UI/ScrollView.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Event.hpp"
#include "Platform/Path.hpp"
#include "UI/HitTesting.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Lines of a notched wheel, in points.
constexpr double lineHeight = 10;
// How far a trackpad may pull past the edge, as a share of the movement.
constexpr double rubberBand = 0.5;

struct ScrollRequestKey {
    using Value = std::shared_ptr<ScrollRequest>;
    static Value defaultValue() { return nullptr; }
};

struct ScrollConfig {
    ScrollView view;
};

class ScrollElement final : public InteractionElement {
public:
    explicit ScrollElement(ScrollView v) : InteractionElement(nullptr), m_view(std::move(v)) {
        auto i = std::make_shared<Interaction>();
        i->scroll = [this](const ScrollWheelEvent& w) { return scrolled(w); };
        interaction = i;
    }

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
    Size computeSize(const ProposedSize& p) override {
        const Size c = child->sizeThatFits(childProposal(p));
        return p.replacingUnspecified({ c.width + insetsW(), c.height + insetsH() });
    }
    void placeChildren(const Rect& r) override {
        m_content = child->sizeThatFits(childProposal(r.size));
        m_content = { m_content.width + insetsW(), m_content.height + insetsH() };
        m_offset = m_view.pulling.get() ? m_view.offset.get() : clamp(m_view.offset.get());
        placeChild(r);
        if (auto request = env.get<ScrollRequestKey>(); request && request->target) {
            const Element* target = nullptr;
            forEachElement(*child, [&](Element& e) {
                if (!target && e.facts.identifier == *request->target) target = &e;
            });
            if (target) {
                Point next = m_offset;
                if (vertical()) next.y += target->frame.minY() - r.minY();
                if (horizontal()) next.x += target->frame.minX() - r.minX();
                m_offset = clamp(next);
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
    void store() {
        if (!(m_view.offset.get() == m_offset)) m_view.offset.set(m_offset);
    }
    void report() {
        const ScrollGeometry g { m_offset, m_content, frame.size, m_view.contentInsets };
        if (m_view.reported.get() == g) return;
        m_view.reported.set(g);
        if (m_view.onScrollGeometryChange) m_view.onScrollGeometryChange(g);
    }

    bool scrolled(const ScrollWheelEvent& w) {
        if (m_view.scrollDisabled) return false;
        const double scale = w.hasPreciseScrollingDeltas ? 1 : lineHeight;
        Point next { m_offset.x - w.deltaX * scale, m_offset.y - w.deltaY * scale };
        const Size m = maxOffset();
        const bool canX = horizontal() && m.width > 0, canY = vertical() && m.height > 0;
        if (!canX && !canY) return false;
        // A trackpad pulls past the edges while the fingers move, and springs back when they lift.
        const bool touching = w.hasPreciseScrollingDeltas && (w.phase & (platform::eventPhase::began | platform::eventPhase::changed));
        auto settle = [&](double v, double hi, bool can, double previous) {
            if (!can) return 0.0;
            if (touching && (v < 0 || v > hi)) return previous + (v - previous) * rubberBand;
            return std::clamp(v, 0.0, hi);
        };
        if (w.phase & (platform::eventPhase::ended | platform::eventPhase::cancelled)) next = clamp(m_offset);
        else next = { settle(next.x, m.width, canX, m_offset.x), settle(next.y, m.height, canY, m_offset.y) };
        m_offset = next;
        const bool pulling = !(clamp(next) == next);
        if (m_view.pulling.get() != pulling) m_view.pulling.set(pulling);
        placeChild(frame);
        store();
        report();
        return true;
    }

    ScrollView m_view;
    Size m_content;
    Point m_offset;
};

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
    ScrollViewProxy proxy(request.get(), [gen] { gen.set(gen.get() + 1); });
    return content(proxy).environment<ScrollRequestKey>(request.get());
}

}
