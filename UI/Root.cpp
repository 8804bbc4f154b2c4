#include "UI/Root.hpp"

#include "UI/ToolTips.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <typeinfo>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "UI/Animator.hpp"
#include "UI/Backdrop.hpp"
#include "UI/Damage.hpp"
#include "Platform/Cursors.hpp"
#include "Platform/KeptLayers.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "UI/Element.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Hosting.hpp"
#include "UI/Presentation.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/Transaction.hpp"

namespace tarnwick::ui {

using namespace detail;

// What the panel last drew and what the tree would draw now, so only their difference is drawn again.
struct Root::Frames {
    // Shared, so what was drawn becomes the frame to compare with without a copy.
    std::shared_ptr<const DrawnFrame> drawn;
    std::shared_ptr<const DrawnFrame> current;
    std::optional<Damage> damage;  // from `drawn` to `current`
    BackdropCache backdrops;
    // The panel asked what changed before this draw, so it keeps what it drew before: a draw elsewhere (a
    // snapshot, a test's canvas) makes every backdrop again.
    bool tracked { false };
    // Drawn alone over what the canvas kept under it (see View::drawnAloneOverKept): the element the last frame drawn
    // whole drew so, the box (points) the canvas keeps under it, and whether the next frame draws it alone.
    const DrawnAloneElement* alone { nullptr };
    std::optional<Rect> aloneBox;
    bool drawsAlone { false };
    // What frames drawn alone changed since the last frame drawn whole: the next one draws it again. The recording
    // is then older than what they drew, so a frame drawn whole records anew first.
    Rect aloneDrawn;
    bool recordedBeforeAlone { false };
    // Where the next damage takes in what lies around an element drawn alone, once for each, so the canvas can keep it.
    Rect widen;
    std::uint64_t widenedFor { 0 };
    // Frames in which only the weights of fades move (see fadesOnlyNext): whether the next recording is of one,
    // how many recordings in a row were, what animated then, and the damage from one such recording to the next.
    // A weight changes only the pixels of the fade's items, which stay where they lay: that damage holds for each
    // such frame after.
    bool fadeTick { false };
    int fadeStreak { 0 };
    std::uint64_t fadeMotion { 0 };
    std::optional<Damage> fadeDamage;

    void endFades() {
        fadeTick = false;
        fadeStreak = 0;
        fadeDamage.reset();
    }

    void changed() {
        current.reset();
        damage.reset();
        tracked = false;
        drawsAlone = false;
        recordedBeforeAlone = false;
    }
    // At rest, the glass that frames in motion blurred coarser is drawn again, and blurred whole: only where the
    // frame draws, since a layer's area noted in motion holds its whole bounds, often far past what it draws.
    void settle(bool animating) {
        if (animating || backdrops.reduced.empty() || !damage) return;
        Rect drawsIn;
        if (current)
            for (const auto& item : current->items) drawsIn = drawsIn.united(item.bounds);
        for (const auto& [identity, area] : backdrops.reduced) {
            damage->rect = damage->rect.united(area.intersection(drawsIn));
            damage->staleBackdrops.push_back(identity);
        }
    }
};

// What observed objects announced since the last update. An object whose every firing heard was one of its
// own properties', none of which stored a value that differs, changed nothing its observers read.
struct Root::Announcements {
    struct Heard {
        const ObservableObject* object;
        Signal<>::Weak alive;
        // The object's counts when first heard, and the firings heard since.
        std::uint64_t propertyAnnouncements;
        std::uint64_t valueChanges;
        std::uint64_t firings { 0 };
        // The transaction the firings were made in, as the animator keeps one for the update.
        std::optional<Transaction> transaction;

        bool changedValue() const {
            return alive.expired() || object->propertyAnnouncements() - propertyAnnouncements != firings || object->valueChanges() != valueChanges;
        }
    };
    // In the order first heard; a turn hears few objects.
    std::vector<Heard> heard;
    std::function<void()> request;  // set by the root while it lives

    void hear(const ObservableObject& o) {
        auto it = std::find_if(heard.begin(), heard.end(), [&](const Heard& h) { return h.object == &o; });
        if (it == heard.end()) {
            heard.push_back(Heard { &o, o.objectWillChange.weak(), o.propertyAnnouncements(), o.valueChanges() });
            it = heard.end() - 1;
        }
        ++it->firings;
        if (const Transaction* t = Transaction::current())
            if (!it->transaction || (!it->transaction->animation && t->animation)) it->transaction = *t;
        if (request) request();
    }
};

void StateBoxBase::setToSame() const {
    // A handler's set still updates what a binding it also set may have changed unseen (see keepsIdentical).
    if (::tarnwick::detail::currentTask()) return;
    if (auto core = owner.lock()) {
        core->stateSetOutsideTasks = true;
        if (core->invalidate) core->invalidate();
    }
}

namespace {
// The onDisappear calls of views whose removals are over.
std::vector<std::function<void()>> takeEndedRemovals(RootCore& core) {
    std::vector<std::function<void()>> out;
    for (auto it = core.leaving.begin(); it != core.leaving.end();) {
        if (it->second.removal && core.animator->isRemoving(it->second.removal)) {
            ++it;
            continue;
        }
        if (it->second.onDisappear) out.push_back(std::move(it->second.onDisappear));
        it = core.leaving.erase(it);
    }
    return out;
}

// What a subtree draws on its own, without noting it in its elements: the same calls draw the same wherever
// they are made.
DrawnFrame recordedAlone(const Element& e, const Element* root, const platform::TextShaper& shaper) {
    DamageCanvas recording(shaper);
    TransformTracker tracker(recording);
    DrawContext dc { tracker, shaper };
    dc.tracker = &tracker;
    dc.root = root;
    dc.recording = &recording;
    dc.notesDrawn = false;
    e.draw(dc);
    return recording.take();
}

bool sameRecording(const DrawnFrame& a, const DrawnFrame& b) {
    if (a.items.size() != b.items.size() || a.layers.size() != b.layers.size() || a.outline.has_value() != b.outline.has_value()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        const DrawnItem &x = a.items[i], &y = b.items[i];
        if (x.hash != y.hash || x.bounds != y.bounds || x.backdrop != y.backdrop || x.area != y.area || x.seen != y.seen) return false;
    }
    for (const auto& [name, layer] : a.layers) {
        const auto it = b.layers.find(name);
        if (it == b.layers.end() || it->second.stamp != layer.stamp) return false;
    }
    if (a.outline) {
        Hasher x, y;
        x.path(*a.outline);
        y.path(*b.outline);
        if (x.h != y.h) return false;
    }
    return true;
}

// Whether a new tree draws what the last drew: built alike around what it took over (which stands where it
// stood), and what it built from bodies it evaluated, or while it was placed, draws the same. Where it does, the
// new elements learn where their drawing lands from the ones they replace.
struct SameDrawing {
    const Tree& now;
    const Element* oldRoot;
    const Element* newRoot;
    const platform::TextShaper& shaper;
    // The elements above what was built while placed: what a subtree taken over holds of it was built anew.
    std::unordered_set<const Element*> aboveLate {};

    SameDrawing(const Tree& now, const Element* oldRoot, const Element* newRoot, const platform::TextShaper& shaper)
        : now(now), oldRoot(oldRoot), newRoot(newRoot), shaper(shaper) {
        for (const Element* e : now.lateBuilders)
            for (const Element* a = e; a && aboveLate.insert(a).second;) a = a->parent;
    }

    static std::vector<Element*> owned(const Element& e) {
        std::vector<Element*> out;
        const_cast<Element&>(e).forEachOwned([&](std::unique_ptr<Element>& c) { out.push_back(c.get()); });
        return out;
    }

    bool drawsAlike(const Element& was, const Element& is) const {
        return sameRecording(recordedAlone(was, oldRoot, shaper), recordedAlone(is, newRoot, shaper));
    }

    // An element taken over: where it stood, and what was built anew inside it.
    bool kept(const Element& e) const {
        const auto it = now.takenOver.find(&e);
        if (it == now.takenOver.end() || it->second.frame != e.frame || it->second.placed != e.placed) return false;
        return !aboveLate.count(&e) || keptInside(e);
    }
    bool keptInside(const Element& e) const {
        for (Element* c : owned(e)) {
            if (!c) continue;
            if (now.evaluated.count(c)) {
                const Element* was = e.replacedInPlacement();
                if (!was || !drawsAlike(*was, *c) || !(*this)(*was, *c, true)) return false;
            } else if (aboveLate.count(c) && !keptInside(*c)) {
                return false;
            }
        }
        return true;
    }

    bool operator()(const Element& was, const Element& is, bool inside) const {
        if (typeid(was) != typeid(is) || was.frame != is.frame || was.placed != is.placed || was.zIndex != is.zIndex) return false;
        if (!was.removing.empty() || !is.removing.empty() || was.drawsWhatItReads() || is.drawsWhatItReads()) return false;
        if (!inside && now.evaluated.count(&is)) {
            // The whole tree built again is recorded once, as any change is, rather than twice here.
            if (&is == newRoot || !drawsAlike(was, is)) return false;
            inside = true;
        }
        const std::vector<Element*> before = owned(was), after = owned(is);
        if (before.size() != after.size()) return false;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const Element* o = before[i];
            const Element* n = after[i];
            if (!n) {
                if (o) return false;
                continue;
            }
            // A child taken over left its slot in the last tree empty.
            if (now.takenOver.count(n)) {
                if (o || !kept(*n)) return false;
                continue;
            }
            if (!o || !(*this)(*o, *n, inside)) return false;
        }
        is.drawn = was.drawn;
        return true;
    }
};

// What this update built again from the very views the last one built (no body evaluated for it, nothing built
// anew while placed) and placed where it stood draws as it did: it takes over what was recorded of the element it
// replaces, so a change deep inside a body records only what holds the change, not every element rebuilt around it.
struct CarriedRecordings {
    const Tree& now;
    std::uint64_t epoch;  // the update the last tree's recordings are from
    std::unordered_set<const Element*> aboveLate {};

    CarriedRecordings(const Tree& now, std::uint64_t epoch) : now(now), epoch(epoch) {
        for (const Element* e : now.lateBuilders)
            for (const Element* a = e; a && aboveLate.insert(a).second;) a = a->parent;
    }

    bool operator()(const Element& was, const Element& is) const {
        if (typeid(was) != typeid(is) || was.identity != is.identity || now.evaluated.count(&is)) return false;
        const std::vector<Element*> before = SameDrawing::owned(was), after = SameDrawing::owned(is);
        if (before.size() != after.size()) return false;
        // Where it moved, what stands still inside it keeps its recording all the same.
        bool alike = was.frame == is.frame && was.placed == is.placed && was.zIndex == is.zIndex && was.env.sameValues(is.env) && was.removing.empty() && is.removing.empty()
                  && !was.drawsWhatItReads() && !is.drawsWhatItReads() && was.animatableData() == is.animatableData();
        for (std::size_t i = 0; i < after.size(); ++i) {
            const Element* o = before[i];
            const Element* n = after[i];
            if (!n) {
                alike = alike && !o;
                continue;
            }
            // A child taken over left its slot in the last tree empty; it keeps its own recording.
            if (const auto it = now.takenOver.find(n); it != now.takenOver.end()) {
                const bool stands = !o && it->second.frame == n->frame && it->second.placed == n->placed;
                // What stands inside keeps its recording whatever its siblings do.
                const bool inside = !aboveLate.count(n) || keptInside(*n);
                alike = alike && stands && inside;
                continue;
            }
            // Each child that stands as it did keeps its recording, whatever its siblings do.
            if (!o || !(*this)(*o, *n)) alike = false;
        }
        if (!alike) return false;
        is.drawn = was.drawn;
        carry(was, is);
        return true;
    }

    // A subtree taken over whose content built while placed was made again: it stands as it did where that
    // content does.
    bool keptInside(const Element& e) const {
        bool alike = true;
        for (const Element* c : SameDrawing::owned(e)) {
            if (!c) continue;
            if (now.builtLate.count(c)) {
                const Element* was = e.replacedInPlacement();
                if (!was || !(*this)(*was, *c)) alike = false;
            } else if (aboveLate.count(c) && !keptInside(*c)) {
                alike = false;
            }
        }
        if (alike) carry(e, e);
        return alike;
    }

    void carry(const Element& was, const Element& is) const {
        if (was.recorded && was.recorded->valid && was.recorded->epoch == epoch) {
            is.recorded = was.recorded;
            is.recorded->epoch = epoch + 1;
        }
    }
};

// What this update took over where it stood, with nothing built anew inside, draws as it did: its recordings hold.
void renewKept(const Tree& t, std::uint64_t epoch) {
    if (t.takenOver.empty()) return;
    std::unordered_set<const Element*> aboveLate;
    for (const Element* e : t.lateBuilders)
        for (const Element* a = e; a && aboveLate.insert(a).second;) a = a->parent;
    std::function<void(const Element&)> renew = [&](const Element& e) {
        if (!aboveLate.count(&e)) return renewRecorded(e, epoch);
        if (!e.removing.empty()) return;
        e.forEachChild(renew);
    };
    for (const auto& [e, standing] : t.takenOver)
        if (standing.frame == e->frame && standing.placed == e->placed) renew(*e);
}

platform::CursorShape platformCursor(Cursor c) {
    switch (c) {
    case Cursor::arrow: return platform::CursorShape::arrow;
    case Cursor::resizeLeftRight: return platform::CursorShape::resizeLeftRight;
    case Cursor::pointingHand: return platform::CursorShape::pointingHand;
    case Cursor::iBeam: return platform::CursorShape::iBeam;
    }
    return platform::CursorShape::arrow;
}
}

Root::Root(View content, const platform::TextShaper& shaper, MainQueue* main, Environment environment)
    : m_content(std::move(content)), m_shaper(shaper), m_main(main), m_env(std::move(environment)), m_core(std::make_shared<RootCore>()),
      m_router(std::make_unique<EventRouter>(main)), m_frames(std::make_unique<Frames>()), m_announcements(std::make_shared<Announcements>()) {
    m_core->invalidate = [this] { scheduleUpdate(); };
    m_announcements->request = [this] { requestUpdate(); };
    m_core->animator = std::make_shared<Animator>(main, [this] {
        if (!drawsAloneNext() && !fadesOnlyNext()) m_frames->changed();
        if (needsDisplay) needsDisplay();
    });
    std::weak_ptr<RootCore> weak = m_core;
    m_core->animator->removalsEnded = [weak] {
        auto core = weak.lock();
        if (!core) return;
        for (auto& f : takeEndedRemovals(*core)) f();
    };
    m_router->cursorChanged = [this](Cursor c) {
        if (auto cursors = m_env.get<CursorsKey>()) cursors->set(platformCursor(c), m_host.lock());
        if (cursorChanged) cursorChanged(c);
    };
    m_toolTip = std::make_unique<ToolTipPresenter>();
    m_router->helpChanged = [this](const std::optional<HelpTarget>& target) { m_toolTip->update(target, buildEnvironment()); };
    m_router->primaryButtonIsDown = [this] {
        const auto events = m_env.get<EventsKey>();
        return !events || (events->pressedMouseButtons() & 1u) != 0;
    };
}

Root::~Root() {
    m_core->invalidate = nullptr;
    m_announcements->request = nullptr;
    m_core->animator->removalsEnded = nullptr;
    m_core->leaving.clear();
    m_core->animator->releaseRemovals();
    m_core->tasks.clear();
    m_core->observations.clear();
    m_toolTip.reset();
    m_router.reset();
    m_tree.reset();
}

const Environment& Root::buildEnvironment() {
    if (!m_buildEnv) m_buildEnv = m_env.with<PresentationHostKey>({ &m_shaper, m_main, m_host });
    return *m_buildEnv;
}

void Root::scheduleUpdate() {
    m_core->animator->noteChange();
    m_updateAsked = true;
    requestUpdate();
}

void Root::requestUpdate() {
    if (!m_main || m_scheduled) return;
    m_scheduled = true;
    std::weak_ptr<RootCore> alive = m_core;
    m_main->async([this, alive] {
        if (!alive.lock()) return;
        m_scheduled = false;
        // Asked for by announcements alone, none of which changed a value: nothing would be built anew.
        if (!std::exchange(m_updateAsked, false) && !takeAnnouncements() && m_tree) return;
        update();
        // An animation's frame due on the clock draws this change too: one frame where two would fall a few
        // milliseconds apart.
        if (needsDisplay && !m_core->animator->frameDue()) needsDisplay();
    });
}

bool Root::takeAnnouncements() {
    bool changed = false;
    for (const Announcements::Heard& h : std::exchange(m_announcements->heard, {})) {
        if (!h.changedValue()) continue;
        changed = true;
        m_core->changedObjects.insert(h.object);
        if (h.transaction) {
            TransactionScope scope(*h.transaction);
            m_core->animator->noteChange();
        }
    }
    return changed;
}

void Root::layout(Size size) {
    // Laid out again at the size it has, with nothing changed since, it would build and place the tree it holds: a
    // panel set again where it stands evaluates no body.
    const bool unchanged = !m_fitting && upToDate();
    if (unchanged && m_proposal == ProposedSize(size)) return;
    m_proposal = size;
    m_fitting = false;
    // At another size with nothing else changed, the bodies build what they built: only placing differs.
    m_onlyResized = unchanged;
    update();
}

bool Root::upToDate() {
    const RootCore& core = *m_core;
    return m_tree && !m_updateAsked && !m_inputsChanged && !takeAnnouncements() && core.changedObjects.empty() && core.changedStates.empty()
        && !core.stateSetOutsideTasks && !core.clockWoke && !core.shownChanged;
}

void Root::layoutFitting(const ProposedSize& proposal) {
    m_proposal = proposal;
    m_fitting = true;
    update();
}

void Root::setContent(View content) {
    m_content = std::move(content);
    m_inputsChanged = true;
    scheduleUpdate();
}

void Root::setEnvironment(Environment environment) {
    m_env = std::move(environment);
    m_buildEnv.reset();
    m_inputsChanged = true;
    scheduleUpdate();
}

bool Root::drawsAloneNext() {
    Frames& f = *m_frames;
    // Nothing else is left to draw, and only animations inside the element move.
    f.drawsAlone = f.alone && f.aloneBox && f.current && f.damage && f.damage->rect.isEmpty() && f.damage->staleBackdrops.empty()
                && f.damage->layers.empty() && (f.aloneDrawn.isEmpty() || f.aloneBox->contains(f.aloneDrawn)) && m_core->animator->movesOnlyWithin(*f.alone);
    return f.drawsAlone;
}

bool Root::fadesOnlyNext() {
    Frames& f = *m_frames;
    const Animator& animator = *m_core->animator;
    const bool only = f.current && f.current == f.drawn && f.drawn->fades && f.damage && f.damage->isEmpty() && [&] {
        // The fading groups whose layers the last recording composes from their ends.
        std::vector<const void*> groups;
        for (const auto& [name, layer] : f.drawn->layers)
            if (layer.fade && std::find(groups.begin(), groups.end(), layer.fade) == groups.end()) groups.push_back(layer.fade);
        return !groups.empty() && animator.movesOnlyInside([&](const Element& e) {
            return std::find(groups.begin(), groups.end(), static_cast<const void*>(&e)) != groups.end();
        });
    }();
    if (!only || animator.motionChanges() != f.fadeMotion) {
        f.endFades();
        f.fadeMotion = animator.motionChanges();
    }
    f.fadeTick = only;
    if (!only || !f.fadeDamage) return false;
    f.fadeTick = false;
    f.damage = *f.fadeDamage;
    return true;
}

bool Root::drawAlone(platform::Canvas& canvas) {
    Frames& f = *m_frames;
    auto* keeping = dynamic_cast<platform::LayerKeeping*>(&canvas);
    const DrawnAloneElement& e = *f.alone;
    if (!keeping || !keeping->putBackUnder(e.identity)) return false;
    const Rect box = *f.aloneBox;
    TransformTracker tracker(canvas);
    DrawContext dc { tracker, m_shaper };
    dc.visible = canvas.clipBounds();
    dc.tracker = &tracker;
    dc.root = m_tree->root.get();
    const Element* drawn = nullptr;
    dc.drawnAlone = &drawn;
    tracker.save();
    tracker.concatenate(e.drawnAt);
    e.draw(dc);
    tracker.restore();
    canvas.endLayer();
    f.aloneBox = keeping->keptUnder(e.identity);
    f.aloneDrawn = f.aloneDrawn.united(box);
    f.recordedBeforeAlone = true;
    return true;
}

void Root::update() {
    RootCore& core = *m_core;
    // The tree is built anew: what is drawn alone is found again when the frame is drawn whole, and a fade's damage
    // from two recordings.
    m_frames->alone = nullptr;
    m_frames->endFades();
    if (m_frames->drawsAlone) m_frames->changed();
    const bool onlyResized = std::exchange(m_onlyResized, false);
    core.animator->closeOpened();
    takeAnnouncements();
    ++core.generation;
    // Elements an animation moves show values between their targets: those, and what holds them, are built
    // afresh; the rest of the tree is kept while nothing in it changed.
    core.keepsElements = m_tree != nullptr;
    const bool wasAnimating = core.animator->isAnimating();
    core.moving = m_tree ? core.animator->moving() : std::unordered_set<const Element*> {};
    core.keepsIdentical = m_tree && !m_inputsChanged && core.changedObjects.empty() && !core.stateSetOutsideTasks
                       && (!core.changedStates.empty() || core.clockWoke || core.shownChanged || onlyResized);
    core.clockWoke = false;
    core.shownChanged = false;
    // What announced before this update; what announces while it builds is for the next.
    const std::unordered_set<const ObservableObject*> announced = core.changedObjects;
    const std::unordered_set<std::uint64_t> statesSet = core.changedStates;
    core.stateSetOutsideTasks = false;
    auto tree = std::make_unique<Tree>(m_shaper, m_core);
    BuildContext ctx { *tree, buildEnvironment(), 0x526f6f74 };
    tree->root = buildOne(ctx, m_content);
    Element& root = *tree->root;
    const Size s = root.sizeThatFits(m_proposal);
    const std::optional<Size> ideal = idealSizeChanged ? std::optional(m_fitting && m_proposal == ProposedSize {} ? s : root.sizeThatFits(ProposedSize {}))
                                                       : std::nullopt;
    if (m_fitting) {
        root.place({ {}, s });
    } else {
        const Size area = m_proposal.replacingUnspecified(s);
        root.place({ alignedOrigin({ {}, area }, s, Alignment::center, LayoutDirection::leftToRight), s });
    }
    // What announced is now read, by what was built while placed too.
    for (const ObservableObject* o : announced) core.changedObjects.erase(o);
    for (std::uint64_t view : statesSet) core.changedStates.erase(view);
    // After placing: what is built while placed finds the bodies it built in the last update.
    std::erase_if(core.bodies, [&](const auto& entry) { return entry.second.generation != core.generation; });
    std::erase_if(core.lateContents, [&](const auto& entry) { return entry.second.generation != core.generation; });
    core.moving.clear();
    // Before the animator shows this moment's values: what it moves then spoils what was carried.
    if (!m_inputsChanged && m_tree && m_tree->root && !tree->takenOver.count(&root)) CarriedRecordings(*tree, m_epoch)(*m_tree->root, root);
    const Rect shownArea = m_fitting ? Rect { {}, s } : Rect { {}, m_proposal.replacingUnspecified(s) };
    // Judged where animations go, before this moment's values are shown.
    std::vector<std::function<void()>> seenChanges = seenReports(root, shownArea, core.shown);
    core.animator->setArea(shownArea);
    core.animator->update(root);
    const bool steady = core.keepsElements && !wasAnimating && !core.animator->isAnimating() && !m_inputsChanged && m_proposal == m_lastProposal
                     && m_fitting == m_lastFitting && m_frames->current;
    m_inputsChanged = false;
    m_lastProposal = m_proposal;
    m_lastFitting = m_fitting;
    const Element* oldRoot = m_tree ? m_tree->root.get() : nullptr;
    const bool same = steady && [&] {
        const SameDrawing alike(*tree, oldRoot, &root, m_shaper);
        return oldRoot ? alike(*oldRoot, root, false) : tree->takenOver.count(&root) && alike.kept(root);
    }();
    if (!same) m_frames->changed();
    renewKept(*tree, ++m_epoch);
    std::unique_ptr<Tree> old = std::exchange(m_tree, std::move(tree));
    Tree& t = *m_tree;

    // State lives while its view is on screen.
    std::erase_if(core.states, [&](const auto& entry) { return entry.second.generation != core.generation; });

    std::set<const ObservableObject*> observed(t.observed.begin(), t.observed.end());
    std::erase_if(core.observations, [&](const auto& entry) { return !observed.count(entry.first); });
    for (const ObservableObject* o : observed)
        if (!core.observations.count(o)) {
            std::weak_ptr<Announcements> heard = m_announcements;
            core.observations.emplace(o, o->objectWillChange.connect([heard, o] {
                if (auto a = heard.lock()) a->hear(*o);
            }));
        }

    // Life cycle: disappearances first, then appearances, changes and preference changes. A view that leaves
    // with a removal transition has disappeared once its removal ends; back before that, it never left.
    std::unordered_map<std::uint64_t, RootCore::Appeared> appeared;
    std::vector<std::function<void()>> appearing;
    for (const auto& a : t.appearances) {
        appeared[a.identity] = { a.onDisappear, a.element };
        const bool returning = core.leaving.erase(a.identity) > 0;
        if (!core.appeared.count(a.identity) && !returning && a.onAppear) appearing.push_back(a.onAppear);
    }
    for (const auto& [identity, was] : core.appeared) {
        if (appeared.count(identity)) continue;
        const auto removal = was.element ? core.animator->removalOf(was.element) : std::nullopt;
        if (removal) core.leaving[identity] = { was.onDisappear, *removal };
        else if (was.onDisappear) core.leaving[identity] = { was.onDisappear, 0 };
    }
    core.appeared = std::move(appeared);
    std::vector<std::function<void()>> disappearing = takeEndedRemovals(core);

    std::vector<std::function<void()>> changed;
    std::unordered_map<std::uint64_t, ErasedValue> values;
    for (const auto& c : t.changes) {
        const auto before = core.changeValues.find(c.identity);
        if (before != core.changeValues.end() && !c.value.equal(before->second.value.get(), c.value.value.get()))
            changed.push_back([c, old = before->second] { c.action(old.value.get(), c.value.value.get()); });
        values[c.identity] = c.value;
    }
    core.changeValues = std::move(values);

    std::vector<std::function<void()>> preferences;
    std::unordered_map<std::uint64_t, std::shared_ptr<const void>> seen;
    for (const auto& p : t.preferenceActions) {
        auto value = collectPreference(*p.element, *p.key);
        const auto before = core.preferenceValues.find(p.element->identity);
        if (before == core.preferenceValues.end() || !p.key->equal(before->second.get(), value.get()))
            preferences.push_back([action = p.action, value] { action(value.get()); });
        seen[p.element->identity] = value;
    }
    core.preferenceValues = std::move(seen);
    std::vector<std::function<void()>> visibility = scrollVisibilityReports(root);
    // Keyed tasks: the view's slot follows it; a slot whose view left is dropped, which cancels its task.
    std::unordered_map<std::uint64_t, std::unique_ptr<TaskSlot>> slots;
    std::vector<std::pair<TaskSlot*, ErasedValue>> starting;
    for (const auto& w : t.tasks) {
        auto it = core.tasks.find(w.identity);
        std::unique_ptr<TaskSlot> slot;
        if (it != core.tasks.end()) {
            slot = std::move(it->second);
            w.factory->refresh(*slot);
        } else {
            slot = w.factory->make();
        }
        starting.emplace_back(slot.get(), w.id);
        slots[w.identity] = std::move(slot);
    }
    std::unordered_map<std::uint64_t, std::unique_ptr<TaskSlot>> leaving = std::exchange(core.tasks, std::move(slots));
    ++m_updates;
    m_router->treeChanged(t);

    for (auto& f : disappearing) f();
    leaving.clear();
    for (auto& [slot, id] : starting) slot->update(id.value.get());
    core.animator->retire(std::move(old));
    for (auto& f : appearing) f();
    for (auto& f : changed) f();
    for (auto& f : preferences) f();
    for (auto& f : visibility) f();
    // A seen reader keeps what it is told in a state of its own, as a task keeps what it works out: a state set so
    // evaluates its own view, not every view without equality.
    const bool setOutsideTasks = core.stateSetOutsideTasks;
    for (auto& f : seenChanges) f();
    core.stateSetOutsideTasks = setOutsideTasks;
    if (ideal && m_lastIdeal && *ideal != *m_lastIdeal) {
        // On the next turn: the host resizes the panel, which lays this root out again.
        const Size size = *ideal;
        std::weak_ptr<RootCore> alive = m_core;
        if (m_main) m_main->async([this, alive, size] {
            if (alive.lock() && idealSizeChanged) idealSizeChanged(size);
        });
    }
    if (ideal) m_lastIdeal = ideal;
}

void Root::drawTree(platform::Canvas& canvas, DamageCanvas* recording, BackdropCache* backdrops, const Element** drawnAlone) const {
    TransformTracker tracker(canvas);
    DrawContext dc { tracker, m_shaper };
    dc.drawnAlone = drawnAlone;
    if (!recording) dc.visible = canvas.clipBounds();
    dc.tracker = &tracker;
    dc.root = m_tree->root.get();
    dc.recording = recording;
    dc.backdrops = backdrops;
    if (recording) dc.epoch = m_epoch;
    if (!recording && m_frames->current) dc.frame = m_frames->current.get();
    m_tree->root->draw(dc);
}

const Root::Frames& Root::recorded() {
    Frames& f = *m_frames;
    if (!f.current) {
        DamageCanvas recording(m_shaper);
        const std::shared_ptr<const DrawnFrame> last = f.drawn;  // held while recording reads its layers
        if (last) recording.reserveLike(*last);
        drawTree(recording, &recording, nullptr);
        ++m_recordings;
        m_elementsRecorded += recording.drawnElements();
        m_elementsReplayed += recording.tapesReplayed();
        m_subtreesNoted += recording.tapesNoted();
        m_elementsCalled += recording.calledElements();
        m_callsNoted += recording.callsNoted();
        m_stepsRetraced += recording.stepsRetraced();
        m_statesHashed += recording.statesHashed();
        f.current = std::make_shared<const DrawnFrame>(recording.take());
        f.fadeStreak = std::exchange(f.fadeTick, false) ? f.fadeStreak + 1 : 0;
    }
    if (!f.damage) {
        if (f.drawn) {
            f.damage = compare(*f.drawn, *f.current);
            m_itemsCompared += f.damage->itemsOrdered;
            // Between two recordings of frames in which only the same fades moved, only their weights differ.
            if (f.fadeStreak >= 2 && f.damage->staleBackdrops.empty() && f.aloneDrawn.isEmpty() && f.widen.isEmpty()) f.fadeDamage = f.damage;
        } else {
            f.damage = Damage {};
            for (const auto& item : f.current->items) f.damage->rect = f.damage->rect.united(item.bounds);
        }
        f.damage->rect = f.damage->rect.united(f.aloneDrawn).united(std::exchange(f.widen, {}));
    }
    return f;
}

Rect Root::damage(const Rect& bounds) {
    if (!m_tree) return {};
    m_frames->tracked = true;
    if (m_frames->drawsAlone) return m_frames->aloneBox->intersection(bounds);
    recorded();
    m_frames->settle(m_core->animator->isAnimating());
    return m_frames->damage->rect.intersection(bounds);
}

std::optional<platform::Path> Root::outline() {
    if (!m_tree) return platform::Path {};
    return recorded().current->outline;
}

bool Root::drawOverKept(platform::Canvas& canvas) {
    Frames& f = *m_frames;
    if (!m_tree || !std::exchange(f.drawsAlone, false)) return false;
    if (drawAlone(canvas)) return true;
    // Nothing kept holds: the frame is drawn whole where the canvas draws.
    f.current.reset();
    f.damage.reset();
    return false;
}

void Root::draw(platform::Canvas& canvas) {
    if (!m_tree || drawOverKept(canvas)) return;
    Frames& f = *m_frames;
    if (f.recordedBeforeAlone) f.changed();
    recorded();
    BackdropCache& cache = f.backdrops;
    cache.inMotion = m_core->animator->isAnimating();
    f.settle(cache.inMotion);
    cache.allStale = !f.drawn || !f.tracked;
    cache.stale = { f.damage->staleBackdrops.begin(), f.damage->staleBackdrops.end() };
    ++cache.frame;
    cache.damage = &*f.damage;
    const Element* drawnAlone = nullptr;
    drawTree(canvas, nullptr, &cache, &drawnAlone);
    // Not drawn in this frame (no update since), what the canvas kept for it may still hold. One drawn from a tree
    // that is leaving goes with that tree, which an animation's tick may free before the next update.
    if (drawnAlone && drawnAlone->tree != m_tree.get()) drawnAlone = nullptr;
    if (drawnAlone) f.alone = static_cast<const DrawnAloneElement*>(drawnAlone);
    f.aloneDrawn = {};
    if (f.alone) {
        auto* keeping = dynamic_cast<platform::LayerKeeping*>(&canvas);
        f.aloneBox = keeping ? keeping->keptUnder(f.alone->identity) : std::nullopt;
        if (f.aloneBox) f.widenedFor = 0;
        if (!f.aloneBox && !drawnAlone) f.alone = nullptr;
        // Drawn where the damage did not take in all the layer can reach: the next frame does, once until it is kept.
        if (keeping && !f.aloneBox && drawnAlone && f.widenedFor != drawnAlone->identity) {
            f.widenedFor = drawnAlone->identity;
            f.widen = drawnAlone->drawn.united(drawnAlone->frame).insetBy(-4, -4);
        }
    }
    cache.damage = nullptr;
    cache.shared = {};
    if (!cache.inMotion) cache.reduced.clear();
    cache.trim();
    // What was drawn is now the frame to compare with.
    f.drawn = f.current;
    f.damage = Damage {};
    f.tracked = false;
}

void Root::setShown(bool shown) {
    if (m_core->shown != shown && seenReadersLive()) {
        m_core->shownChanged = true;
        scheduleUpdate();
    }
    m_core->shown = shown;
    m_core->animator->setShown(shown);
}

int Root::bodyEvaluations() const { return m_core->bodyEvaluations; }

int Root::elementsKept() const { return m_core->elementsKept; }

long Root::elementsMade() { return elementCounts().made; }
long Root::elementsDropped() { return elementCounts().dropped; }
long Root::layoutsDone() { return elementCounts().laidOut; }

int Root::backdropBlurs() const { return m_frames->backdrops.blurs; }

long Root::backdropPixelsBlurred() const { return m_frames->backdrops.pixelsBlurred; }

int Root::backdropReplays() const { return m_frames->backdrops.replays; }

long Root::backdropPixelsReplayed() const { return m_frames->backdrops.pixelsReplayed; }

int Root::backdropsKept() const { return m_frames->backdrops.kept(); }

long Root::backdropBytesKept() const { return m_frames->backdrops.bytes(); }

void Root::releaseUnused() { m_frames->backdrops.releaseUnused(); }

bool Root::isEditingText() const { return m_tree && m_tree->root && m_router->editsText(*m_tree); }

bool Root::hitTest(Point point) const { return m_tree && m_tree->root->hitTest(point); }

bool Root::handle(const platform::Event& event) {
    if (!m_tree) return false;
    return m_router->handle(*m_tree, event, contentPoint(event));
}

double Root::panelHeight() const {
    if (!m_fitting && m_proposal.height) return *m_proposal.height;
    return contentSize().height;
}

Point Root::contentPoint(const platform::Event& event) const { return { event.locationInWindow.x, panelHeight() - event.locationInWindow.y }; }

void Root::cancelGestures() { m_router->cancelGestures(); }

std::optional<Cursor> Root::cursor() const { return m_router->cursor(); }

Size Root::contentSize() const { return m_tree ? m_tree->root->frame.size : Size {}; }

const Element* Root::rootElement() const { return m_tree ? m_tree->root.get() : nullptr; }

}
