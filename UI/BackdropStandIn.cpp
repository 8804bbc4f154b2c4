#include "UI/BackdropStandIn.hpp"

#include "UI/Backdrop.hpp"
#include "UI/Damage.hpp"
#include "UI/Element.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Its child takes part in drawing, hits and queries; the stand-in only in what lies behind glass.
class BackdropStandInElement final : public SingleChildElement {
public:
    std::unique_ptr<Element> standIn;
    bool fadesAsOneImage { false };

    void forEachOwned(const std::function<void(std::unique_ptr<Element>&)>& fn) override {
        fn(child);
        fn(standIn);
    }

    void draw(DrawContext& dc) const override {
        if (fadesAsOneImage) return drawAsOneImage(dc);
        if (!standIn) {
            drawChildren(dc);
            return;
        }
        if (dc.stopAt && !dc.recording && !holds(child.get(), dc.stopAt)) {
            // Drawing what lies behind a glass outside the child: the stand-in in its place, all of it.
            const std::optional<Rect> visible = std::exchange(dc.visible, std::nullopt);
            standIn->draw(dc);
            dc.visible = visible;
            return;
        }
        if (!dc.recording) {
            drawChildren(dc);
            return;
        }
        dc.recording->beginVeil();
        drawChildren(dc);
        dc.recording->endVeil();
        // What the stand-in draws, where it lands, known to the glass behind which it lies.
        DamageCanvas side(dc.shaper);
        TransformTracker tracker(side);
        if (dc.tracker) tracker.concatenate(dc.tracker->transform());
        DrawContext inner { tracker, dc.shaper };
        inner.tracker = &tracker;
        inner.root = dc.root;
        inner.recording = &side;
        // What the stand-in's subtrees recorded holds here as in the frame: done again from their tapes.
        inner.epoch = dc.epoch;
        standIn->draw(inner);
        dc.recording->seenBehindGlass(side.take());
    }

protected:
    void placeChildren(const Rect& r) override {
        if (child) child->place(r);
        if (standIn) {
            standIn->sizeThatFits(ProposedSize { r.width(), r.height() });
            standIn->place(r);
        }
    }

private:
    void drawAsOneImage(DrawContext& dc) const {
        if (dc.recording) {
            dc.recording->beginVeil();
            drawChildren(dc);
            dc.recording->endVeil();
            return;
        }
        if (!dc.stopAt) return drawChildren(dc);
        // Behind a glass outside it, nothing of it; behind one inside it, what lies there as at rest: what its
        // transition draws it through (its child) is passed by.
        if (!child || !holds(child.get(), dc.stopAt)) return;
        child->drawChildren(dc);
    }

    static bool holds(const Element* ancestor, const Element* e) {
        for (; e; e = e->parent)
            if (e == ancestor) return true;
        return false;
    }
};

class BackdropStandInNode final : public ViewNode {
public:
    BackdropStandInNode(View shown, View standIn, bool fadesAsOneImage = false)
        : m_shown(std::move(shown)), m_standIn(std::move(standIn)), m_fadesAsOneImage(fadesAsOneImage) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<BackdropStandInElement>();
        e->fadesAsOneImage = m_fadesAsOneImage;
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        BuildContext shown = ctx.child(1);
        e->child = buildOne(shown, m_shown);
        BuildContext standIn = ctx.child(2);
        standIn.stackAxis.reset();
        e->standIn = buildOne(standIn, m_standIn);
        if (e->child) e->adopt(*e->child);
        if (e->standIn) e->adopt(*e->standIn);
        e->layoutPriority = e->child->layoutPriority;
        e->zIndex = e->child->zIndex;
        out.push_back(std::move(e));
    }

private:
    View m_shown, m_standIn;
    bool m_fadesAsOneImage;
};

}

View withBackdropStandIn(View shown, View standIn) { return View(std::make_shared<const BackdropStandInNode>(std::move(shown), std::move(standIn))); }

View fadingAsOneImage(View content, const AnyTransition& transition) {
    return View(std::make_shared<const BackdropStandInNode>(content.transition(transition), View(), true));
}

}
