#include "UI/BackdropStandIn.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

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
        // One end of a fade it takes part in: it alone, as at rest, or nothing.
        if (this == dc.fadeHidden) return;
        if (this == dc.fadeShown) {
            if (child) child->drawChildren(dc);
            return;
        }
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

// The groups of fading images alive: a recording names one, and a later frame may come after it is gone.
std::unordered_set<const Element*>& fadingGroups() {
    thread_local std::unordered_set<const Element*> groups;
    return groups;
}

// Its child, a group of images fading as one: recorded so that the layers around it can compose a fade of two of
// them from its ends.
class CrossFadeElement final : public SingleChildElement {
public:
    CrossFadeElement() { fadingGroups().insert(this); }
    ~CrossFadeElement() override { fadingGroups().erase(this); }

    void draw(DrawContext& dc) const override {
        if (!dc.recording) return drawChildren(dc);
        if (!fadeOf(this)) {
            // A fade may begin among its images with nothing of its own changed: drawn again when they change, not
            // its calls done again around them, it finds it.
            dc.recording->spoilCalls();
            return drawChildren(dc);
        }
        // Recorded again each frame: the fade's weight is read as it draws.
        dc.recording->spoilTapes();
        dc.recording->beginFade(this);
        drawChildren(dc);
        dc.recording->endFade();
    }
};

class CrossFadeNode final : public ViewNode {
public:
    explicit CrossFadeNode(View images) : m_images(std::move(images)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<CrossFadeElement>();
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        BuildContext inner = ctx.child(1);
        e->child = buildOne(inner, m_images);
        e->adopt(*e->child);
        e->layoutPriority = e->child->layoutPriority;
        e->zIndex = e->child->zIndex;
        out.push_back(std::move(e));
    }

private:
    View m_images;
};

// The image fading as one that `e` is or wraps alone; none for anything else.
const BackdropStandInElement* fadingImage(const Element* e) {
    for (int depth = 0; e && depth < 8; ++depth) {
        if (const auto* image = dynamic_cast<const BackdropStandInElement*>(e); image && image->fadesAsOneImage) return image;
        if (!e->removing.empty()) return nullptr;
        const Element* only = nullptr;
        int children = 0;
        e->forEachChild([&](Element& c) { only = ++children == 1 ? &c : nullptr; });
        e = only;
    }
    return nullptr;
}

// A fading image's opacity, where its transition does no more than fade it.
std::optional<double> fadingOpacity(const BackdropStandInElement& image) {
    if (!image.child) return std::nullopt;
    const std::vector<double> data = image.child->animatableData();
    if (data.size() != 4 || data[1] != 1 || data[2] != 0 || data[3] != 0) return std::nullopt;
    return data[0];
}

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

std::optional<Fade> detail::fadeOf(const void* group) {
    const auto live = std::find_if(fadingGroups().begin(), fadingGroups().end(), [&](const Element* g) { return g == group; });
    if (live == fadingGroups().end()) return std::nullopt;
    // Down to the stack the images fade in: one arriving, one leaving.
    const Element* e = static_cast<const CrossFadeElement*>(*live)->child.get();
    for (int depth = 0; e && depth < 8; ++depth) {
        int children = 0;
        const Element* only = nullptr;
        e->forEachChild([&](Element& c) {
            if (c.placed) only = ++children == 1 ? &c : nullptr;
        });
        if (children == 1 && e->removing.size() == 1) {
            const BackdropStandInElement* from = fadingImage(e->removing.front().second);
            const BackdropStandInElement* to = fadingImage(only);
            if (!from || !to) return std::nullopt;
            const std::optional<double> leaving = fadingOpacity(*from), arriving = fadingOpacity(*to);
            if (!leaving || !arriving || std::abs(*leaving + *arriving - 1) > 1e-9) return std::nullopt;
            // At either end one image is clear, and a clear image is not recorded: the layers around are stamped
            // otherwise than while both show, and are drawn as they are.
            if (*arriving <= 0 || *arriving >= 1) return std::nullopt;
            return Fade { from, to, *arriving };
        }
        if (children != 1 || !e->removing.empty() || dynamic_cast<const BackdropStandInElement*>(e)) return std::nullopt;
        e = only;
    }
    return std::nullopt;
}

View crossFadingImages(View images) { return View(std::make_shared<const CrossFadeNode>(images.compositingGroup())); }

View fadingAsOneImage(View content, const AnyTransition& transition) {
    return View(std::make_shared<const BackdropStandInNode>(content.transition(transition), View(), true));
}

}
