#include "UI/Element.hpp"

#include <algorithm>
#include <typeinfo>

#include "Foundation/Task.hpp"
#include "UI/Animator.hpp"
#include "UI/Backdrop.hpp"
#include "UI/Containers.hpp"
#include "UI/Damage.hpp"
#include "UI/PooledList.hpp"
#include "UI/State.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TARNWICK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TARNWICK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TARNWICK_POISON(p, n) ((void)(p), (void)(n))
#define TARNWICK_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tarnwick::ui::detail {

namespace {
// Freed elements' room by size, in steps of 16 bytes, each list linked through the room itself. A list keeps at
// most what a few trees of a panel hold; past that, room goes back to the heap.
class ElementRoom {
public:
    static constexpr std::size_t step = 16, largest = 4096, kept = 4096;
    ~ElementRoom() {
        m_gone = true;  // what a thread frees after this goes to the heap
        for (std::size_t c = 0; c < classes; ++c)
            while (Free* f = m_free[c]) {
                TARNWICK_UNPOISON(f, (c + 1) * step);
                m_free[c] = f->next;
                ::operator delete(f);
            }
    }
    void* take(std::size_t size) {
        const std::size_t c = (size - 1) / step;
        if (size == 0 || c >= classes || m_gone) return ::operator new(size);
        Free* f = m_free[c];
        if (!f) return ::operator new((c + 1) * step);
        TARNWICK_UNPOISON(f, (c + 1) * step);
        m_free[c] = f->next;
        --m_count[c];
        return f;
    }
    void give(void* p, std::size_t size) {
        const std::size_t c = (size - 1) / step;
        if (size == 0 || c >= classes || m_count[c] >= kept || m_gone) return ::operator delete(p);
        auto* f = static_cast<Free*>(p);
        f->next = m_free[c];
        m_free[c] = f;
        ++m_count[c];
        TARNWICK_POISON(f, (c + 1) * step);
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr std::size_t classes = largest / step;
    Free* m_free[classes] {};
    std::uint32_t m_count[classes] {};
    bool m_gone { false };
};
ElementRoom& elementRoom() {
    thread_local ElementRoom room;
    return room;
}
}

static thread_local ElementCounts counted;

ElementCounts elementCounts() { return counted; }

void* Element::operator new(std::size_t size) {
    ++counted.made;
    return elementRoom().take(size);
}

void* takeRoom(std::size_t size) { return elementRoom().take(size); }
void giveRoom(void* p, std::size_t size) noexcept {
    if (p) elementRoom().give(p, size);
}

void Element::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    ++counted.dropped;
    elementRoom().give(p, size);
}

Size Element::sizeThatFits(const ProposedSize& p) {
    for (int i = 0; i < m_cached; ++i)
        if (m_cache[i].proposal == p) return m_cache[i].size;
    const Size s = computeSize(p);
    m_cache[m_nextSlot] = { p, s };
    m_nextSlot = (m_nextSlot + 1) % cacheSize;
    m_cached = std::min(m_cached + 1, cacheSize);
    return s;
}

void Element::place(const Rect& rect) {
    const bool again = m_placedAt == rect;
    frame = rect;
    placed = true;
    if (again) return;
    ++counted.laidOut;
    m_placedAt = rect;
    placeChildren(rect);
}

namespace {

// Does again what an element called itself, and records each child where it drew it.
void redoCalls(const RecordedCalls& recorded, DrawContext& dc) {
    using C = RecordedCalls;
    auto& c = dc.canvas;
    DamageCanvas& rec = *dc.recording;
    // What is done again is noted already.
    rec.beginCalls(nullptr, 0, 0);
    for (const C::Call& call : recorded.calls) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, C::Save>) c.save();
                else if constexpr (std::is_same_v<T, C::Restore>) c.restore();
                else if constexpr (std::is_same_v<T, C::Concatenate>) c.concatenate(v.transform);
                else if constexpr (std::is_same_v<T, C::Clip>) c.clip(v.path, v.antialias);
                else if constexpr (std::is_same_v<T, C::Opacity>) c.multiplyOpacity(v.opacity);
                else if constexpr (std::is_same_v<T, C::Fill>) c.fill(v.path, v.paint, v.antialias);
                else if constexpr (std::is_same_v<T, C::Stroke>) c.stroke(v.path, v.paint, v.style);
                else if constexpr (std::is_same_v<T, C::Image>) c.drawImage(v.image, v.destination, v.interpolation);
                else if constexpr (std::is_same_v<T, C::Text>) c.drawText(v.run, v.origin, v.paint);
                else if constexpr (std::is_same_v<T, C::BeginLayer>) c.beginLayer(v.style, v.bounds);
                else if constexpr (std::is_same_v<T, C::BeginMask>) c.beginMask();
                else if constexpr (std::is_same_v<T, C::EndLayer>) c.endLayer();
                else if constexpr (std::is_same_v<T, C::NameLayer>) rec.nameNextLayer(v.name);
                else if constexpr (std::is_same_v<T, C::Backdrop>) rec.noteBackdrop(v.identity, v.area, v.shapeBounds, v.radius);
                else if constexpr (std::is_same_v<T, C::Veil>) v.begins ? rec.beginVeil() : rec.endVeil();
                else if constexpr (std::is_same_v<T, C::Child>) recordElement(*static_cast<const Element*>(v.element), dc);
            },
            call);
    }
    rec.endCalls(0);
}

}

namespace {
// The children being drawn.
using ElementChildList = PooledList<const Element*>;

// The slots of the children an element owns.
class OwnedList : public PooledList<std::unique_ptr<Element>*> {
public:
    explicit OwnedList(Element& e) {
        e.forEachOwned([this](std::unique_ptr<Element>& c) { (*this)->push_back(&c); });
    }
};
}

namespace {
// What std::stable_sort orders, without the buffer it takes from the heap each time: the lists drawn are short.
template <class T, class Less> void sortStably(T* v, std::size_t size, Less less) {
    for (std::size_t i = 1; i < size; ++i) {
        T moved = std::move(v[i]);
        std::size_t j = i;
        for (; j > 0 && less(moved, v[j - 1]); --j) v[j] = std::move(v[j - 1]);
        v[j] = std::move(moved);
    }
}
bool byZIndex(const Element* a, const Element* b) { return a->zIndex < b->zIndex; }

// Whether `e` is `inner` or holds it among its descendants.
bool holdsElement(const Element& e, const Element& inner) {
    for (const Element* a = &inner; a; a = a->parent)
        if (a == &e) return true;
    return false;
}

// Draws the children listed, in order.
void drawListed(const Element* const* first, const Element* const* last, DrawContext& dc) {
    for (const Element* const* it = first; it != last; ++it) {
        const Element* e = *it;
        if (dc.stopAt && (dc.stopped || e == dc.stopAt)) {
            dc.stopped = true;
            return;
        }
        if (dc.recording && !dc.notesDrawn) {
            e->draw(dc);
            continue;
        }
        if (dc.recording) {
            dc.recording->markChild(e);
            recordElement(*e, dc);
            continue;
        }
        // The frame is recorded before it is drawn, so `drawn` is where this element's drawing lands now; inside
        // layers it can still reach the clip through their blur and shadow. A kept layer drawn so serves a clip a
        // device pixel larger.
        if (dc.visible && dc.tracker) {
            const double reach = 2 + dc.tracker->layerSpread();
            if (!e->drawn.insetBy(-reach, -reach).intersects(*dc.visible)) {
                // What lies behind a view skipped here stops there all the same: nothing after it is drawn.
                if (dc.stopAt && holdsElement(*e, *dc.stopAt)) {
                    dc.stopped = true;
                    return;
                }
                continue;
            }
        }
        e->draw(dc);
    }
}
}

void Element::drawChildren(DrawContext& dc) const {
    // Most elements draw one child or a few, and none leaving: those are listed on the stack.
    constexpr std::size_t few = 8;
    if (removing.empty()) {
        const Element* listed[few];
        std::size_t count = 0;
        bool layered = false;
        forEachChild([&](Element& e) {
            if (!e.placed) return;
            if (count < few) listed[count] = &e;
            ++count;
            layered |= e.zIndex != 0;
        });
        if (count <= few) {
            if (layered) sortStably(listed, count, byZIndex);
            drawListed(listed, listed + count, dc);
            return;
        }
    }
    ElementChildList held;
    std::vector<const Element*>& list = *held;
    bool layered = false;
    forEachChild([&](Element& e) {
        if (!e.placed) return;
        list.push_back(&e);
        layered |= e.zIndex != 0;
    });
    if (!removing.empty()) {
        PooledList<std::pair<std::size_t, const Element*>> held;
        auto& leaving = *held;
        leaving.assign(removing.begin(), removing.end());
        sortStably(leaving.data(), leaving.size(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [index, e] : leaving) {
            list.insert(list.begin() + std::min(index, list.size()), e);
            layered |= e->zIndex != 0;
        }
    }
    if (layered) sortStably(list.data(), list.size(), byZIndex);
    drawListed(list.data(), list.data() + list.size(), dc);
}

namespace {
// Whether an element drawn now notes its calls: not where they could not be done again (spoiled, or drawn in another
// state) at each of the last two recordings, as an element an animation moves from frame to frame.
void decideNoting(RecordedCalls& calls, bool usable) {
    calls.unusableRecordings = usable ? 0 : std::uint8_t(std::min(calls.unusableRecordings + 1, 2));
    calls.unnoted = calls.unusableRecordings >= 2;
}
}

void recordElement(const Element& e, DrawContext& dc) {
    DamageCanvas& rec = *dc.recording;
    const Rect outer = rec.exchangeReach({});
    const RecordedSubtree* tape = dc.epoch ? e.recorded.get() : nullptr;
    // Where it leaves no pixel (a page beside the one shown), a subtree that reached nothing when last recorded so,
    // and that nothing changed since, would record nothing again wherever it moved.
    const bool unseen = dc.epoch && rec.unseen();
    if (unseen && tape && tape->valid && tape->epoch == dc.epoch && tape->unseenAndEmpty) {
        rec.exchangeReach(outer);
        return;
    }
    const std::uint64_t entry = dc.epoch ? rec.entryState() : 0;
    if (tape && tape->valid && !tape->unnoted && tape->epoch == dc.epoch && tape->entry == entry && rec.behindHolds(*tape)) {
        rec.replay(*tape);
    } else if (dc.epoch) {
        if (!e.recorded) e.recorded = std::make_shared<RecordedSubtree>();
        RecordedSubtree& own = *e.recorded;
        // Spoiled since each of the last two recordings, or found in another state at each of them, it moves from
        // frame to frame: a tape noted now would not hold by the time a frame could do it again.
        own.spoiledRecordings = own.valid ? 0 : std::uint8_t(std::min(own.spoiledRecordings + 1, 2));
        own.movedRecordings = own.valid && own.entry != entry ? std::uint8_t(std::min(own.movedRecordings + 1, 2)) : 0;
        const bool noted = own.spoiledRecordings < 2 && own.movedRecordings < 2;
        if (noted) rec.beginTape(own, dc.epoch, entry);
        else rec.beginUnnoted(own, dc.epoch, entry);
        const RecordedCalls* calls = e.calls.get();
        std::uint64_t exit = 0;
        const bool usable = calls && calls->valid && calls->epoch == dc.epoch && calls->entry == entry && calls->frame == e.frame;
        if (usable && !dc.stopAt && !calls->unnoted) {
            rec.countCalledElement();
            redoCalls(*calls, dc);
            exit = entry;  // its calls left the state as they found it when noted
        } else {
            rec.countDrawnElement();
            // Only what draws children can be done again around a child that changed; a leaf is drawn.
            bool holds = !e.removing.empty();
            if (!holds) e.forEachChild([&](Element&) { holds = true; });
            if (holds && !e.calls) e.calls = std::make_shared<RecordedCalls>();
            if (!holds) e.calls.reset();
            if (e.calls) decideNoting(*e.calls, usable);
            rec.beginCalls(e.calls.get(), entry, dc.epoch);
            if (e.calls) e.calls->frame = e.frame;
            e.draw(dc);
            exit = rec.entryState();
            rec.endCalls(exit);
        }
        if (noted) rec.endTape(exit);
        else rec.endUnnoted(entry, exit);
    } else {
        rec.countDrawnElement();
        e.draw(dc);
    }
    e.drawn = rec.exchangeReach({});
    rec.exchangeReach(outer.united(e.drawn));
    if (e.recorded && dc.epoch) e.recorded->unseenAndEmpty = unseen && e.drawn.isEmpty();
}

namespace {
thread_local std::uint64_t spoilingPass = 0;
thread_local std::uint64_t spoilingPasses = 0;
}

SpoilingMany::SpoilingMany() : m_outer(spoilingPass) {
    if (!spoilingPass) spoilingPass = ++spoilingPasses;
}

SpoilingMany::~SpoilingMany() { spoilingPass = m_outer; }

void spoilRecorded(const Element* e) {
    const std::uint64_t pass = spoilingPass;
    for (const Element* a = e; a; a = a->parent) {
        if (pass) {
            if (a->recordedSpoiledIn == pass) break;
            a->recordedSpoiledIn = pass;
        }
        if (a->recorded) a->recorded->valid = false;
    }
    // What draws it as a child does again what it called itself; what draws it inside its own drawing (a mask)
    // draws it again.
    for (const Element* a = e; a; a = a->parent) {
        // One whose calls are not noted draws itself, and so all it holds, again.
        if (a != e && a->calls && a->calls->valid
            && (a->calls->unnoted || std::any_of(a->calls->calls.begin(), a->calls->calls.end(), [&](const RecordedCalls::Call& c) {
                   const auto* child = std::get_if<RecordedCalls::Child>(&c);
                   return child && child->element == e;
               })))
            return;
        if (pass) {
            if (a->callsSpoiledIn == pass) return;
            a->callsSpoiledIn = pass;
        }
        if (a->calls) a->calls->valid = false;
        e = a;
    }
}

void renewRecorded(const Element& e, std::uint64_t epoch) {
    if (!e.removing.empty()) return;
    if (e.recorded && e.recorded->valid && e.recorded->epoch + 1 == epoch) e.recorded->epoch = epoch;
    if (e.calls && e.calls->valid && e.calls->epoch + 1 == epoch) e.calls->epoch = epoch;
    e.forEachChild([&](Element& c) { renewRecorded(c, epoch); });
}

bool Element::hitTest(Point p) const {
    if (!placed || !hitTestingAllowed() || !hitRegionContains(p)) return false;
    if (hitsSelf(p)) return true;
    const Point inner = toChildren(p);
    bool hit = false;
    forEachChild([&](Element& e) { hit = hit || e.hitTest(inner); });
    return hit;
}

void Element::adopt(Element& child) {
    child.parent = this;
    child.tree = tree;
}

void MultiChildElement::forEachChild(FunctionRef<void(Element&)> fn) const {
    for (const auto& c : children)
        if (c) fn(*c);  // a child taken over by the next update's tree leaves an empty slot
}

namespace {

class EmptyElement final : public Element {
public:
    bool sameInputs(const Element&) const override { return true; }
    bool drawsNothing() const override { return true; }

protected:
    Size computeSize(const ProposedSize&) override { return {}; }
};

}

std::unique_ptr<Element> makeEmpty() { return std::make_unique<EmptyElement>(); }

ElementList buildChildren(BuildContext& ctx, const Views& views) {
    ElementList out;
    out.reserve(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!views[i].node()) continue;
        BuildContext c = ctx.child(i + 1);
        views[i].node()->build(c, out);
    }
    return out;
}

std::unique_ptr<Element> buildOne(BuildContext& ctx, const View& view) {
    // Every wrapper builds its one child through here: the list's room is reused rather than taken each time.
    PooledList<std::unique_ptr<Element>> held;
    ElementList& out = *held;
    if (view.node()) view.node()->build(ctx, out);
    if (out.size() == 1) return std::move(out.front());
    if (out.empty()) {
        auto e = makeEmpty();
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        return e;
    }
    // Several views where one is wanted stack on each other, centred.
    auto stack = makeZStack(Alignment::center);
    stack->env = ctx.env;
    stack->identity = ctx.position;
    stack->tree = &ctx.tree;
    stack->children = std::move(out);
    for (auto& c : stack->children) stack->adopt(*c);
    return stack;
}

Element* Tree::findCoordinateSpace(const std::string& name) const {
    Element* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
        if (found) return;
        if (e.facts.coordinateSpace == name) {
            found = &e;
            return;
        }
        e.forEachChild(walk);
    };
    if (root) walk(*root);
    return found;
}

Point alignedOrigin(const Rect& r, Size child, Alignment a, LayoutDirection direction) {
    HorizontalAlignment h = a.horizontal;
    if (direction == LayoutDirection::rightToLeft && h != HorizontalAlignment::center)
        h = h == HorizontalAlignment::leading ? HorizontalAlignment::trailing : HorizontalAlignment::leading;
    const double x = h == HorizontalAlignment::leading  ? r.minX()
                   : h == HorizontalAlignment::trailing ? r.maxX() - child.width
                                                        : r.minX() + (r.width() - child.width) / 2;
    const double y = a.vertical == VerticalAlignment::top      ? r.minY()
                   : a.vertical == VerticalAlignment::bottom   ? r.maxY() - child.height
                                                               : r.minY() + (r.height() - child.height) / 2;
    return { x, y };
}

Rect frameIn(const Element& e, const CoordinateSpace& space) {
    switch (space.kind) {
    case CoordinateSpace::Kind::global: return e.frame;
    case CoordinateSpace::Kind::local: return { 0, 0, e.frame.width(), e.frame.height() };
    case CoordinateSpace::Kind::named: {
        // The nearest ancestor of that name, else any element of the tree with it.
        const Element* named = nullptr;
        for (const Element* a = e.parent; a && !named; a = a->parent)
            if (a->facts.coordinateSpace == space.name) named = a;
        if (!named && e.tree) named = e.tree->findCoordinateSpace(space.name);
        if (!named) return e.frame;
        return e.frame.offsetBy(-named->frame.minX(), -named->frame.minY());
    }
    }
    return e.frame;
}

std::shared_ptr<const void> collectPreference(const Element& element, const PreferenceKeyInfo& key) {
    auto acc = key.defaultValue();
    std::function<void(const Element&)> walk = [&](const Element& e) {
        if (!e.placed) return;
        std::shared_ptr<const void> own;
        if (e.preferenceValue(key, own)) {
            acc = key.reduce(acc, own);
            return;
        }
        e.forEachChild([&](Element& c) { walk(c); });
    };
    walk(element);
    return acc;
}

namespace {

struct StateScope {
    RootCore::StateSlots* slots;
    std::size_t next { 0 };
    std::weak_ptr<RootCore> owner;
    std::uint64_t view { 0 };
};
thread_local StateScope* activeScope = nullptr;

}

namespace {

// The slot of the tree that owns `e`: its parent's, or the tree's root.
std::unique_ptr<Element>* owningSlot(Element& e) {
    std::unique_ptr<Element>* found = nullptr;
    if (e.parent) {
        e.parent->forEachOwned([&](std::unique_ptr<Element>& slot) {
            if (slot.get() == &e) found = &slot;
        });
    } else if (e.tree && e.tree->root.get() == &e) {
        found = &e.tree->root;
    }
    return found;
}

void moveToTree(Element& e, Tree& tree) {
    e.tree = &tree;
    e.forEachOwned([&](std::unique_ptr<Element>& c) {
        if (c) moveToTree(*c, tree);
    });
}

template <class T> void append(std::vector<T>& to, const std::vector<T>& from) { to.insert(to.end(), from.begin(), from.end()); }
template <class T> std::vector<T> since(const std::vector<T>& v, std::size_t from) { return { v.begin() + from, v.end() }; }

// Where one subtree's additions to its tree begin, and what they were once it is built.
struct TreeMarks {
    std::size_t views, keepAlive, observed, appearances, changes, tasks, preferences, animationKeys, lateBuilders;
    int rebuilt, withoutEquality;

    explicit TreeMarks(const Tree& t)
        : views(t.customViews.size()), keepAlive(t.keepAlive.size()), observed(t.observed.size()), appearances(t.appearances.size()),
          changes(t.changes.size()), tasks(t.tasks.size()), preferences(t.preferenceActions.size()), animationKeys(t.animationKeys.size()),
          lateBuilders(t.lateBuilders.size()), rebuilt(t.rebuiltEachUpdate), withoutEquality(t.withoutEquality) {}

    // None where the subtree holds what is built again in every update.
    std::shared_ptr<KeptElements> kept(const Tree& t, std::vector<Element*> roots, std::optional<Axis> axis) const {
        if (t.rebuiltEachUpdate != rebuilt) return nullptr;
        auto k = std::make_shared<KeptElements>();
        k->roots = std::move(roots);
        k->stackAxis = axis;
        k->holdsViewsWithoutEquality = t.withoutEquality != withoutEquality;
        k->generation = t.core->generation;
        k->customViews = since(t.customViews, views);
        k->keepAlive = since(t.keepAlive, keepAlive);
        k->observed = since(t.observed, observed);
        k->appearances = since(t.appearances, appearances);
        k->changes = since(t.changes, changes);
        k->tasks = since(t.tasks, tasks);
        k->preferenceActions = since(t.preferenceActions, preferences);
        k->animationKeys = since(t.animationKeys, animationKeys);
        k->lateBuilders = since(t.lateBuilders, lateBuilders);
        return k;
    }
};

// Takes over the elements a view built last update when nothing in them changed since: they keep their
// layout, and what building them added to the tree is added again.
bool takeOver(BuildContext& ctx, ElementList& out, KeptElements& kept) {
    RootCore& core = *ctx.tree.core;
    if (!core.keepsElements || kept.generation + 1 != core.generation || kept.stackAxis != ctx.stackAxis) return false;
    if (kept.holdsViewsWithoutEquality && !core.keepsIdentical) return false;
    for (const ObservableObject* o : kept.observed)
        if (core.changedObjects.count(o)) return false;
    for (std::uint64_t view : kept.customViews)
        if (core.changedStates.count(view)) return false;
    std::vector<std::unique_ptr<Element>*> slots;
    for (Element* e : kept.roots) {
        if (core.moving.count(e)) return false;
        auto* slot = owningSlot(*e);
        if (!slot) return false;
        slots.push_back(slot);
    }
    for (auto* slot : slots) {
        std::unique_ptr<Element> e(slot->release());
        ctx.tree.takenOver[e.get()] = { e->frame, e->placed };
        moveToTree(*e, ctx.tree);
        e->parent = nullptr;
        e->placed = false;  // until its new parent places it
        out.push_back(std::move(e));
    }
    Tree& t = ctx.tree;
    for (std::uint64_t view : kept.customViews) {
        if (auto it = core.states.find(view); it != core.states.end()) it->second.generation = core.generation;
        if (auto it = core.bodies.find(view); it != core.bodies.end()) {
            it->second.generation = core.generation;
            if (it->second.elements) it->second.elements->generation = core.generation;
        }
    }
    append(t.customViews, kept.customViews);
    append(t.keepAlive, kept.keepAlive);
    append(t.observed, kept.observed);
    append(t.appearances, kept.appearances);
    append(t.changes, kept.changes);
    append(t.tasks, kept.tasks);
    append(t.preferenceActions, kept.preferenceActions);
    append(t.animationKeys, kept.animationKeys);
    if (core.animator) core.animator->keepKeyedValues(kept.animationKeys);
    // What they build while placed goes into this tree: placed again, with the elements above them.
    append(t.lateBuilders, kept.lateBuilders);
    for (Element* e : kept.lateBuilders)
        for (Element* a = e; a; a = a->parent) a->placeAgain();
    kept.generation = core.generation;
    ++core.elementsKept;
    return true;
}

// Puts the last update's elements back where a body built them again alike: the same kinds, values and places all
// the way down. Kept, they stand where they stood with their sizes, recordings and animations, as a subtree taken
// over does, and what was built again in their place goes.
struct KeepAlike {
    Tree& tree;
    std::size_t appearancesFrom;  // where the body's appearances begin in the tree's

    void root(Element& was, std::unique_ptr<Element>& is) {
        if (alike(was, *is)) keep(was, is);
    }

    // Whether `is` and all below it were built as `was` stood; where only some children were, those are kept.
    bool alike(Element& was, Element& is) {
        if (&was == &is || typeid(was) != typeid(is) || is.buildsDuringLayout() || was.buildsDuringLayout()) return false;
        OwnedList before(was), after(is);
        if (before->size() != after->size()) return false;
        bool same = was.identity == is.identity && is.sameInputs(was) && was.removing.empty() && was.placed && !was.drawsWhatItReads()
                 && !is.drawsWhatItReads() && was.layoutPriority == is.layoutPriority && was.zIndex == is.zIndex
                 && (tree.core->moving.empty() || !tree.core->moving.count(&was)) && was.env.sameValues(is.env);
        const std::size_t n = after->size();
        // Which children are alike, kept on the stack for all but long lists.
        char inlineFlags[64];
        std::vector<char> longFlags(n > 64 ? n : 0);
        char* childAlike = n > 64 ? longFlags.data() : inlineFlags;
        for (std::size_t i = 0; i < n; ++i) {
            std::unique_ptr<Element>* o = (*before)[i];
            std::unique_ptr<Element>* c = (*after)[i];
            // A child taken over as it stood left its slot in the last tree empty.
            childAlike[i] = *o && *c && (tree.takenOver.empty() || !tree.takenOver.count(c->get())) && alike(**o, **c);
            same = same && childAlike[i];
        }
        if (same) return true;
        for (std::size_t i = 0; i < n; ++i)
            if (childAlike[i]) keep(*(*before)[i]->get(), *(*after)[i]);
        return false;
    }

    // Moves `was` out of the last tree into the slot `is` holds, as `takeOver` moves a kept subtree.
    void keep(Element& was, std::unique_ptr<Element>& is) {
        std::unique_ptr<Element>* slot = owningSlot(was);
        if (!slot) return;
        std::unique_ptr<Element> e(slot->release());
        tree.takenOver[e.get()] = { e->frame, e->placed };
        moveToTree(*e, tree);
        e->parent = nullptr;
        e->placed = false;  // until its new parent places it
        if (Element* parent = is->parent) parent->adopt(*e);
        for (std::size_t i = appearancesFrom; i < tree.appearances.size(); ++i)
            if (tree.appearances[i].element == is.get()) tree.appearances[i].element = e.get();
        if (tree.evaluated.erase(is.get())) tree.evaluated.insert(e.get());
        is = std::move(e);
    }
};

}

void buildCustom(BuildContext& ctx, ElementList& out, const void* tag, const std::function<std::shared_ptr<const void>()>& bindCopy,
                 const std::function<View(const void*, const Environment&)>& body, bool (*equal)(const void*, const void*),
                 std::shared_ptr<const void> node) {
    const std::uint64_t key = mix(ctx.position, reinterpret_cast<std::uintptr_t>(tag));
    auto& core = *ctx.tree.core;
    Tree& tree = ctx.tree;
    auto& slots = core.states[key];
    slots.generation = core.generation;
    StateScope scope { &slots, 0, core.weak_from_this(), key };
    StateScope* outer = std::exchange(activeScope, &scope);
    std::shared_ptr<const void> bound;
    try {
        bound = bindCopy();
    } catch (...) {
        activeScope = outer;
        throw;
    }
    activeScope = outer;
    tree.customViews.push_back(key);
    RootCore::Body& kept = core.bodies[key];
    const bool same = equal ? kept.value && equal(kept.value.get(), bound.get()) : core.keepsIdentical && node && kept.node == node;
    const bool unchanged = same && kept.generation + 1 == core.generation
                        && !core.changedStates.count(key) && kept.env.sameValues(ctx.env)
                        && std::none_of(kept.observed.begin(), kept.observed.end(), [&](const ObservableObject* o) { return core.changedObjects.count(o) > 0; });
    if (unchanged && kept.elements && takeOver(ctx, out, *kept.elements)) {
        kept.generation = core.generation;
        return;
    }
    const TreeMarks marks(tree);
    const std::size_t roots = out.size();
    // A view without equality has its body evaluated in every update but those of states alone, so what is
    // around it is kept only in those.
    if (!equal && !tree.selfContained) ++tree.withoutEquality;
    tree.keepAlive.push_back(bound);
    if (!unchanged) {
        ++core.bodyEvaluations;
        kept.body = body(bound.get(), ctx.env);
        // Kept for what its body's handlers may point at, as long as that body is.
        kept.value = bound;
        kept.node = std::move(node);
        kept.env = ctx.env;
    }
    kept.generation = core.generation;
    const View v = kept.body;
    std::vector<const ObservableObject*> observed;
    auto* outerObserved = std::exchange(tree.bodyObserved, &observed);
    if (v.node()) {
        BuildContext inner = ctx.child(key);
        try {
            v.node()->build(inner, out);
        } catch (...) {
            tree.bodyObserved = outerObserved;
            throw;
        }
    }
    tree.bodyObserved = outerObserved;
    if (!unchanged)
        for (std::size_t i = roots; i < out.size(); ++i) tree.evaluated.insert(out[i].get());
    // What the body built again as it stood is kept from the last update, with its layout and recordings.
    if (const KeptElements* before = kept.elements.get();
        before && core.keepsElements && before->generation + 1 == core.generation && before->roots.size() == out.size() - roots) {
        KeepAlike keep { tree, marks.appearances };
        for (std::size_t i = roots; i < out.size(); ++i) keep.root(*before->roots[i - roots], out[i]);
    }
    RootCore::Body& built = core.bodies[key];
    built.observed = std::move(observed);
    std::vector<Element*> builtRoots;
    for (std::size_t i = roots; i < out.size(); ++i) builtRoots.push_back(out[i].get());
    built.elements = marks.kept(tree, std::move(builtRoots), ctx.stackAxis);
}

// The reader whose content is being made, and whether that content asked where the reader stands.
static thread_local const Element* placeWatched = nullptr;
static thread_local bool placeRead = false;

PlaceWatch::PlaceWatch(const Element& reader) : m_outer(std::exchange(placeWatched, &reader)), m_outerRead(std::exchange(placeRead, false)) {}

PlaceWatch::~PlaceWatch() {
    placeWatched = m_outer;
    placeRead = m_outerRead;
}

bool PlaceWatch::read() const { return placeRead; }

std::unique_ptr<Element> Tree::buildLate(const View& view, Element& parent, std::uint64_t position, bool fresh, std::shared_ptr<KeptElements>* kept) {
    BuildContext ctx { *this, parent.env, position };
    // The content made last time, whose elements nothing changed since: taken over as they stand.
    if (!fresh && kept && *kept) {
        ElementList out;
        if (takeOver(ctx, out, **kept)) {
            std::unique_ptr<Element> e = std::move(out.front());
            parent.adopt(*e);
            return e;
        }
    }
    const TreeMarks marks(*this);
    auto e = buildOne(ctx, view);
    if (kept) *kept = marks.kept(*this, { e.get() }, std::nullopt);
    parent.adopt(*e);
    builtLate.insert(e.get());
    if (fresh) evaluated.insert(e.get());  // built from what the placement reads, as a body is
    return e;
}

std::shared_ptr<StateBoxBase> adoptState(const std::shared_ptr<StateBoxBase>& unbound,
                                         const std::function<std::shared_ptr<StateBoxBase>()>& makeFresh) {
    StateScope* scope = activeScope;
    if (!scope) return unbound;
    auto& boxes = scope->slots->boxes;
    const std::size_t index = scope->next++;
    if (index < boxes.size()) return boxes[index];
    auto fresh = makeFresh();
    fresh->owner = scope->owner;
    fresh->view = scope->view;
    boxes.push_back(fresh);
    return fresh;
}

void StateBoxBase::changed() const {
    if (auto core = owner.lock()) {
        core->changedStates.insert(view);
        if (!::tarnwick::detail::currentTask()) core->stateSetOutsideTasks = true;
        if (core->invalidate) core->invalidate();
    }
}

}

namespace tarnwick::ui {

Rect GeometryProxy::frame(const CoordinateSpace& space) const {
    if (!m_element) return { {}, m_size };
    if (m_element == detail::placeWatched && space.kind != CoordinateSpace::Kind::local) detail::placeRead = true;
    return detail::frameIn(*m_element, space);
}

Rect GeometryProxy::operator[](const Anchor& anchor) const {
    if (!m_element) return anchor.global;
    if (m_element == detail::placeWatched) detail::placeRead = true;
    return anchor.global.offsetBy(-m_element->frame.minX(), -m_element->frame.minY());
}

}
