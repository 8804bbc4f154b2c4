/*
 * Finds the elements under a point and routes mouse, scroll and key events to the interactions
 * attached to them. A pointer press turns each gesture on the hit path into a session; moves,
 * timers and the release then drive those sessions, and activate settles which exclusive ones
 * survive. Hover, tips and the cursor are worked out again from the path on each move, while keys
 * follow the focus. Between events the router remembers views by identity and holds their
 * interactions by shared pointer, so a rebuilt tree does not invalidate its state.
 */
#include "UI/HitTesting.hpp"
#include "UI/SecondaryClickEvents.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Event.hpp"

namespace tarnwick::ui::detail {

namespace {

// A tap survives this much wandering between down and up.
constexpr double tapSlop = 10;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The stable sort keeps sibling order among equal zIndex values, and the reversal then puts the
// later sibling in front. Children A(0), B(1), C(0) sort to A, C, B and come out as B, C, A.
std::vector<Element*> frontToBack(const Element& e) {
    std::vector<Element*> list;
    e.forEachChild([&](Element& c) { list.push_back(&c); });
    std::stable_sort(list.begin(), list.end(), [](const Element* a, const Element* b) { return a->zIndex < b->zIndex; });
    std::reverse(list.begin(), list.end());
    return list;
}

bool isDisabledInteraction(const Element& e) {
    auto* i = dynamic_cast<const InteractionElement*>(&e);
    return i && i->interaction->disabled;
}

// Fills path from the deepest element outwards, and only on success, so a failed branch leaves
// nothing to undo. A child outside its parent's hit region is never reached. With throughDisabled,
// a disabled interaction is entered even if it refuses hit testing.
bool findPath(Element& e, Point p, std::vector<Element*>& path, bool throughDisabled) {
    const bool allowed = e.hitTestingAllowed() || (throughDisabled && isDisabledInteraction(e));
    if (!e.placed || !allowed || !e.hitRegionContains(p)) return false;
    for (Element* c : frontToBack(e))
        if (findPath(*c, p, path, throughDisabled)) {
            path.push_back(&e);
            return true;
        }
    // No child took the point, so the element counts only if it is solid there itself; otherwise
    // false lets the caller try the sibling behind it.
    if (!e.hitsSelf(p)) return false;
    path.push_back(&e);
    return true;
}

// A null element gives null, so results of findByIdentity and focusedElement can be passed in
// unchecked.
const Interaction* interactionOf(const Element* e) {
    auto* i = dynamic_cast<const InteractionElement*>(e);
    return i ? i->interaction.get() : nullptr;
}

}

// Returns the path outermost first, empty when nothing is hit. Callers that want the innermost
// view first walk it backwards.
std::vector<Element*> hitPath(Element& root, Point p, bool throughDisabled) {
    std::vector<Element*> path;
    findPath(root, p, path, throughDisabled);
    std::reverse(path.begin(), path.end());
    return path;
}

// Visits a parent before its children; key relies on this order when nothing has the focus.
void forEachElement(Element& root, const std::function<void(Element&)>& fn) {
    fn(root);
    root.forEachChild([&](Element& c) { forEachElement(c, fn); });
}

// Returns the first match in tree order, or null. Elements with the same identity but no
// interaction are passed over.
Element* findByIdentity(Element& root, std::uint64_t identity) {
    Element* found = nullptr;
    forEachElement(root, [&](Element& e) {
        if (!found && e.identity == identity && interactionOf(&e)) found = &e;
    });
    return found;
}

// Gives the offset to subtract from a root point to express it in the space. If the element's left
// edge is at 120 in the root and at 20 in the space, the origin is 100, and a root x of 130
// becomes 30.
Point spaceOrigin(const Element& element, const CoordinateSpace& space) {
    const Rect inSpace = frameIn(element, space);
    return { element.frame.minX() - inSpace.minX(), element.frame.minY() - inSpace.minY() };
}

// One gesture's run from pointer down to release. It keeps the interaction it started with, even
// if the tree is rebuilt meanwhile. A lower precedence number wins; done and failed are final, and
// spec() requires an interaction that has a gesture.
struct EventRouter::Session {
    std::uint64_t identity { 0 };
    std::shared_ptr<const Interaction> interaction;
    int precedence { 0 };
    enum class Phase { possible, active, done, failed } phase { Phase::possible };
    Point origin;  // of the gesture's coordinate space, in root coordinates
    Rect bounds;
    Point start;   // root coordinates
    int clickCount { 1 };
    bool pressing { false };
    GestureValue value;
    WorkItem timer;

    const GestureSpec& spec() const { return interaction->gesture->spec(); }
    bool exclusive() const { return interaction->priority != GesturePriority::simultaneous; }
    bool live() const { return phase == Phase::possible || phase == Phase::active; }
};

EventRouter::EventRouter(MainQueue* main) : m_main(main) {}
EventRouter::~EventRouter() = default;

// Point p is in root coordinates. Translation is a difference of two root points, so the origin
// does not enter into it. The bounds are those measured at pointer down.
void EventRouter::setValue(Session& s, Point p, double time) {
    s.value.location = { p.x - s.origin.x, p.y - s.origin.y };
    s.value.startLocation = { s.start.x - s.origin.x, s.start.y - s.origin.y };
    s.value.translation = { p.x - s.start.x, p.y - s.start.y };
    s.value.time = time;
    s.value.bounds = s.bounds;
}

// An exclusive gesture wins unless one of higher precedence already has; those below it are cancelled.
bool EventRouter::activate(Session& s) {
    if (s.exclusive()) {
        // The check for a winner runs before anything is cancelled, so a losing gesture leaves the
        // others untouched. A higher-precedence gesture that is still only possible does not block
        // this one, but it cancels this one if it activates later.
        for (auto& o : m_sessions)
            if (o.get() != &s && o->exclusive() && o->precedence < s.precedence && o->phase == Session::Phase::active) {
                cancel(s);
                return false;
            }
        for (auto& o : m_sessions)
            if (o.get() != &s && o->exclusive() && o->precedence > s.precedence && o->live()) cancel(*o);
    }
    s.phase = Session::Phase::active;
    return true;
}

// Ends the run without onEnded. The phase changes before any callback runs, so cancelling again
// from inside one does nothing, and a finished session is left alone.
void EventRouter::cancel(Session& s) {
    if (!s.live()) return;
    s.phase = Session::Phase::failed;
    s.timer.cancel();
    const GestureSpec& spec = s.spec();
    if (s.pressing && spec.onPressingChanged) spec.onPressingChanged(false);
    s.pressing = false;
    for (const auto& r : spec.resets) r();
}

void EventRouter::finish(Session& s) {
    s.phase = Session::Phase::done;
    s.timer.cancel();
    const GestureSpec& spec = s.spec();
    // onEnded runs before the resets, so the handler can still read gesture state at its last
    // value. The session is already done by then and can no longer be cancelled.
    if (spec.onEnded) spec.onEnded(s.value);
    if (s.pressing && spec.onPressingChanged) spec.onPressingChanged(false);
    s.pressing = false;
    for (const auto& r : spec.resets) r();
}

void EventRouter::cancelGestures() {
    // The list is moved out first, so the callbacks run by cancel find the router without
    // sessions.
    auto sessions = std::move(m_sessions);
    for (auto& s : sessions) cancel(*s);
}

// Call after the tree is rebuilt. Sessions whose view is gone are cancelled but stay in the list
// until the next release or press clears them; the others go on with the interaction they
// captured.
void EventRouter::treeChanged(Tree& tree) {
    m_tree = &tree;
    for (auto& s : m_sessions)
        if (s->live() && !findByIdentity(*tree.root, s->identity)) cancel(*s);
    if (m_help) {
        // The view under a tip may go away, or say something else now.
        const Interaction* i = interactionOf(findByIdentity(*tree.root, m_help->identity));
        if (!i || i->help.empty()) setHelp(std::nullopt);
        else if (i->help != m_help->text) setHelp(HelpTarget { m_help->identity, i->help, m_help->point, m_help->placement, m_help->frame });
    }
}

// A dismissed tip stays in m_help so that moving within the same view does not bring it back.
// After a click, further moves only update the stored point; going to another view, or to none,
// clears the dismissal. Listeners hear of a removal only if the tip was still showing.
void EventRouter::setHelp(std::optional<HelpTarget> target) {
    if (!target) {
        if (!m_help) return;
        const bool wasShown = !m_helpDismissed;
        m_help.reset();
        m_helpDismissed = false;
        if (wasShown && helpChanged) helpChanged(std::nullopt);
        return;
    }
    const bool same = m_help && m_help->identity == target->identity;
    if (same && m_help->text == target->text && m_help->point == target->point) return;
    if (!same) m_helpDismissed = false;
    m_help = std::move(target);
    if (!m_helpDismissed && helpChanged) helpChanged(m_help);
}

void EventRouter::dismissHelp() {
    if (!m_help || m_helpDismissed) return;
    m_helpDismissed = true;
    if (helpChanged) helpChanged(std::nullopt);
}

namespace {
// Set only while handle runs on this thread. The click number below is shared by all threads and
// stays -1 until a secondary click is taken.
thread_local const platform::Event* routing = nullptr;
std::int64_t secondaryClickEventNumber = -1;
}

const platform::Event* currentEvent() { return routing; }

std::int64_t secondaryClickTakenEventNumber() { return secondaryClickEventNumber; }


bool EventRouter::handle(Tree& tree, const platform::Event& e, Point p) {
    using platform::EventType;
    m_tree = &tree;
    // A handler may cause another event to be handled inside this one. The destructor puts the
    // outer event back on each return path, and also if a handler throws.
    const platform::Event* outer = std::exchange(routing, &e);
    struct Restore {
        const platform::Event* outer;
        ~Restore() { routing = outer; }
    } restore { outer };
    switch (e.type) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown:
    case EventType::keyDown:
    case EventType::scrollWheel: dismissHelp(); break;
    default: break;
    }
    switch (e.type) {
    case EventType::leftMouseDown:
    case EventType::rightMouseDown: return pointerDown(tree, e, p);
    case EventType::leftMouseDragged:
        hover(tree, p);
        pointerMoved(tree, p, e.timestamp);
        return !m_sessions.empty();
    case EventType::leftMouseUp: {
        // Read before pointerUp, which empties the list.
        const bool had = !m_sessions.empty();
        pointerUp(tree, p, e.timestamp);
        return had;
    }
    case EventType::mouseMoved: hover(tree, p); return false;
    case EventType::scrollWheel: return scroll(tree, e, p);
    case EventType::keyDown:
    case EventType::keyUp: return key(tree, e);
    default: return false;
    }
}

bool EventRouter::pointerDown(Tree& tree, const platform::Event& e, Point p) {
    // Ends whatever an earlier press left behind, for instance when its release never arrived.
    cancelGestures();
    const auto path = hitPath(*tree.root, p);
    const bool secondary = e.type == platform::EventType::rightMouseDown || (e.modifierFlags & modifierFlag::control);
    // A left click with control held counts as secondary. Such a press never moves the focus or
    // starts gestures, even if no view takes it.
    if (secondary) {
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if (const Interaction* i = interactionOf(*it); i && i->secondaryClick) {
                // Stored before the handler runs, so the handler can already compare against it.
                secondaryClickEventNumber = e.eventNumber;
                i->secondaryClick(e.screenLocation);
                return true;
            }
        return false;
    }

    // Focus moves to the deepest focusable view clicked.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (const Interaction* i = interactionOf(*it); i && i->focusable) {
            // The old view is told first and the new one last, so if both write to one shared
            // value, the new view's true is what remains. A click on no focusable view leaves the
            // focus where it was.
            Element* before = focusedElement(tree);
            if (before != *it) {
                if (const Interaction* b = interactionOf(before); b && b->setFocused) b->setFocused(false);
                m_focus = (*it)->identity;
                if (i->setFocused) i->setFocused(true);
            }
            break;
        }

    // High-priority gestures, outermost first, then the rest, innermost first.
    std::vector<Element*> high, normal;
    // For a path A (normal), B (high), C (normal) from the outside in, high holds B and normal
    // becomes C, A, giving precedences 0, 1 and 2. Simultaneous gestures are numbered with the
    // normal ones, but activate ignores their numbers.
    for (Element* el : path)
        if (const Interaction* i = interactionOf(el); i && i->gesture)
            (i->priority == GesturePriority::high ? high : normal).push_back(el);
    std::reverse(normal.begin(), normal.end());
    int precedence = 0;
    for (auto* list : { &high, &normal })
        for (Element* el : *list) {
            auto s = std::make_unique<Session>();
            s->identity = el->identity;
            s->interaction = static_cast<InteractionElement*>(el)->interaction;
            s->precedence = precedence++;
            s->origin = spaceOrigin(*el, s->spec().space);
            s->bounds = frameIn(*el, s->spec().space);
            s->start = p;
            s->clickCount = e.clickCount;
            setValue(*s, p, e.timestamp);
            m_sessions.push_back(std::move(s));
        }
    if (m_sessions.empty()) return false;

    // Starts only once all sessions exist, because activate must see every rival. A drag that
    // begins here may cancel later entries, which the live check then skips.
    for (std::size_t k = 0; k < m_sessions.size(); ++k) {
        Session& s = *m_sessions[k];
        if (!s.live()) continue;
        const GestureSpec& spec = s.spec();
        switch (spec.kind) {
        case GestureSpec::Kind::longPress:
            s.pressing = true;
            if (spec.onPressingChanged) spec.onPressingChanged(true);
            for (const auto& u : spec.updating) u(s.value);
            // The callback refers to the session directly; it is heap-allocated, so its address
            // holds while the list grows, and cancel and finish both stop the timer. Without a
            // main queue the press can never complete and is cancelled on release.
            if (m_main)
                s.timer = m_main->after(spec.minimumDuration, [this, &s] {
                    // A turn held up by a slow draw fires the timer late, perhaps after the button went up
                    // with its release still queued: that release ends the press as a click.
                    if (primaryButtonIsDown && !primaryButtonIsDown()) return;
                    if (s.phase == Session::Phase::possible && activate(s)) finish(s);
                });
            break;
        case GestureSpec::Kind::press:
            // A press shows as pressed at once but stays possible, so it competes with other
            // gestures only on release.
            s.pressing = true;
            if (spec.onPressingChanged) spec.onPressingChanged(true);
            for (const auto& u : spec.updating) u(s.value);
            break;
        case GestureSpec::Kind::drag:
            // A minimum distance of zero starts the drag on the press itself, with a zero
            // translation.
            if (spec.minimumDistance <= 0 && activate(s)) {
                for (const auto& u : spec.updating) u(s.value);
                if (spec.onChanged) spec.onChanged(s.value);
            }
            break;
        case GestureSpec::Kind::tap: break;
        }
    }
    return true;
}

void EventRouter::pointerMoved(Tree&, Point p, double time) {
    for (std::size_t k = 0; k < m_sessions.size(); ++k) {
        Session& s = *m_sessions[k];
        if (!s.live()) continue;
        setValue(s, p, time);
        const GestureSpec& spec = s.spec();
        // Straight-line distance from the press, not the length of the way travelled. From (100,
        // 100) to (106, 108) it is exactly 10: a drag with a minimum of 10 begins, while a tap
        // survives, since it fails only above 10.
        const double moved = distance(p, s.start);
        switch (spec.kind) {
        case GestureSpec::Kind::tap:
            if (moved > tapSlop) cancel(s);
            break;
        case GestureSpec::Kind::longPress:
            if (moved > spec.maximumDistance) cancel(s);
            break;
        case GestureSpec::Kind::press: {
            const bool inside = s.bounds.contains(s.value.location);
            if (inside != s.pressing) {
                s.pressing = inside;
                if (spec.onPressingChanged) spec.onPressingChanged(inside);
            }
            break;
        }
        case GestureSpec::Kind::drag:
            // When activate returns false it has already cancelled the session. On success the
            // block below runs in the same pass, so the move that starts the drag is also its
            // first reported change.
            if (s.phase == Session::Phase::possible && moved >= spec.minimumDistance && !activate(s)) break;
            if (s.phase == Session::Phase::active) {
                for (const auto& u : spec.updating) u(s.value);
                if (spec.onChanged) spec.onChanged(s.value);
            }
            break;
        }
    }
}

// Sessions are visited in precedence order, so of two nested taps the inner one activates first
// and cancels the outer before its turn. By the end each session is done or failed, and the list
// can be cleared.
void EventRouter::pointerUp(Tree&, Point p, double time) {
    for (std::size_t k = 0; k < m_sessions.size(); ++k) {
        Session& s = *m_sessions[k];
        if (!s.live()) continue;
        setValue(s, p, time);
        const GestureSpec& spec = s.spec();
        switch (spec.kind) {
        case GestureSpec::Kind::tap:
            if (s.clickCount == spec.count && activate(s)) finish(s);
            else cancel(s);
            break;
        case GestureSpec::Kind::longPress: cancel(s); break;
        case GestureSpec::Kind::press:
            // Finishes wherever the pointer is; PressGesture::onEnded tests the location against
            // the bounds to tell its action whether the release was inside.
            if (activate(s)) finish(s);
            break;
        case GestureSpec::Kind::drag:
            if (s.phase == Session::Phase::active) finish(s);
            else cancel(s);
            break;
        }
    }
    m_sessions.clear();
}

void EventRouter::hover(Tree& tree, Point p) {
    const auto path = hitPath(*tree.root, p);
    std::map<std::uint64_t, std::shared_ptr<const Interaction>> now;
    std::optional<Cursor> cursor;
    for (Element* el : path) {
        auto* ie = dynamic_cast<InteractionElement*>(el);
        if (!ie) continue;
        // The path runs outermost first, so the innermost view with a cursor has the last word.
        if (ie->interaction->cursor) cursor = ie->interaction->cursor;
        if (!ie->interaction->hover && !ie->interaction->continuousHover) continue;
        now[el->identity] = ie->interaction;
        // Entering views are told here, before the loop further down tells the views left behind.
        // Moving from A to B therefore calls B with true first and A with false afterwards.
        if (!m_hovered.count(el->identity) && ie->interaction->hover) ie->interaction->hover(true);
    }
    for (Element* el : path)
        if (auto* ie = dynamic_cast<InteractionElement*>(el); ie && ie->interaction->continuousHover)
            ie->interaction->continuousHover({ true, { p.x - el->frame.minX(), p.y - el->frame.minY() } });
    // Uses the interaction stored on the previous pass, so even a view that has since left the
    // tree gets its closing call.
    for (const auto& [id, i] : m_hovered)
        if (!now.count(id)) {
            if (i->hover) i->hover(false);
            if (i->continuousHover) i->continuousHover({ false, {} });
        }
    m_hovered = std::move(now);
    // A disabled control still says why in its tip.
    const auto helpPath = hitPath(*tree.root, p, true);
    std::optional<HelpTarget> help;
    for (auto it = helpPath.rbegin(); it != helpPath.rend() && !help; ++it)
        if (const Interaction* i = interactionOf(*it); i && !i->help.empty())
            help = HelpTarget { (*it)->identity, i->help, p, (*it)->env.get<HelpPlacementKey>(), (*it)->frame };
    setHelp(std::move(help));
    const Cursor shown = cursor.value_or(Cursor::arrow);
    if (m_cursor != shown) {
        m_cursor = shown;
        if (cursorChanged) cursorChanged(shown);
    }
}

bool EventRouter::editsText(Tree& tree) const {
    const Interaction* i = interactionOf(focusedElement(tree));
    return i && i->editsText && (!i->isFocused || i->isFocused());
}

// A view whose isFocused returns true beats the identity stored by a click. A view that has
// isFocused is never matched by that identity, even if it was the one clicked. In both cases the
// first in tree order is taken.
Element* EventRouter::focusedElement(Tree& tree) const {
    Element* byBinding = nullptr;
    Element* byIdentity = nullptr;
    forEachElement(*tree.root, [&](Element& e) {
        const Interaction* i = interactionOf(&e);
        if (!i || !i->focusable) return;
        if (i->isFocused) {
            if (!byBinding && i->isFocused()) byBinding = &e;
        } else if (e.identity == m_focus && !byIdentity) {
            byIdentity = &e;
        }
    });
    return byBinding ? byBinding : byIdentity;
}

bool EventRouter::key(Tree& tree, const platform::Event& e) {
    KeyPress press;
    press.keyCode = e.keyCode;
    press.characters = e.characters;
    press.modifiers = e.modifierFlags;
    if (e.type == platform::EventType::keyUp) {
        press.phase = KeyPress::Phase::up;
        m_keysDown.erase(e.keyCode);
    } else {
        // A key that is already in the set has had no release since its last press, so it is
        // reported as a repeat.
        press.phase = m_keysDown.insert(e.keyCode).second ? KeyPress::Phase::down : KeyPress::Phase::repeat;
    }

    // The focused view and the views around it, innermost first; without focus, every view, front first.
    std::vector<const Interaction*> chain;
    if (Element* f = focusedElement(tree)) {
        for (Element* el = f; el; el = el->parent)
            if (const Interaction* i = interactionOf(el)) chain.push_back(i);
    } else {
        // Focusable views are left out, so an unfocused one receives no keys. Reversing the
        // parent-first walk puts later and deeper views first: root, A, A1, B becomes B, A1, A,
        // root.
        forEachElement(*tree.root, [&](Element& el) {
            if (const Interaction* i = interactionOf(&el); i && !i->focusable) chain.push_back(i);
        });
        std::reverse(chain.begin(), chain.end());
    }
    // Handlers may rebuild nothing now (updates come next turn), so the chain stays valid while it runs.
    std::vector<std::shared_ptr<const Interaction>> keep;
    for (const Interaction* i : chain)
        if (i->key && i->key(press) == KeyPressResult::handled) return true;
    // Escape reaches the exit command only when no key handler took it, and not on release. The
    // first exit command in the chain always consumes the key, as it has no way to decline.
    if (e.keyCode == keyCode::escape && press.phase != KeyPress::Phase::up) {
        for (const Interaction* i : chain)
            if (i->exitCommand) {
                i->exitCommand();
                return true;
            }
    }
    return false;
}

// Asks the handlers from the innermost view outwards, giving each the location relative to its own
// frame, until one returns true.
bool EventRouter::scroll(Tree& tree, const platform::Event& e, Point p) {
    const auto path = hitPath(*tree.root, p);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Interaction* i = interactionOf(*it);
        if (!i || !i->scroll) continue;
        ScrollWheelEvent w { e.scrollingDeltaX, e.scrollingDeltaY, e.hasPreciseScrollingDeltas, e.phase, e.momentumPhase,
                             { p.x - (*it)->frame.minX(), p.y - (*it)->frame.minY() } };
        if (i->scroll(w)) return true;
    }
    return false;
}

}

namespace tarnwick::ui {

// Lets code outside detail compare an event's number with the last secondary click that a view
// took.
std::int64_t lastSecondaryClickEventNumber() { return detail::secondaryClickTakenEventNumber(); }

}
