/*
 * Gathers what accessibility modifiers say about a view and turns the laid-out views into a tree
 * of nodes for assistive technology. Each modifier wraps its view in an element that carries
 * facts; accessibilityTree() later walks down from the root element, merging the facts of nested
 * wrappers until it meets content or a branching point, and there makes a node or lets the
 * children stand alone. Nodes hold copies of the callbacks, so performing an action does not go
 * back to the elements. Announcements take a separate route, through one shared signal.
 */
#include "UI/Accessibility.hpp"
#include "UI/AccessibilityHints.hpp"

#include <optional>

#include "UI/Element.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// What accessibility modifiers say about the view they wrap; unset fields leave the view's own.
struct AccessibilityFacts {
    // Set and empty differ: accessibilityValue("") still counts as saying something and replaces
    // an outer value.
    std::optional<std::string> value {}, hint {};
    // A hint a tooltip implies gives way to one written for assistive technology around it.
    bool hintImplied { false };
    AccessibilityTraits added {}, removed {};
    std::optional<AccessibilityChildBehavior> element {};
    std::vector<std::pair<std::string, std::function<void()>>> actions {};
    std::function<void()> defaultAction {};
    std::function<void(AccessibilityAdjustmentDirection)> adjust {};
};

class AccessibilityElement final : public SingleChildElement {
public:
    explicit AccessibilityElement(AccessibilityFacts f) : facts(std::move(f)) {}
    // Hides the base element's own `facts`, which holds label, identifier, text and symbol; take()
    // reads that one through Element and this one through the cast.
    AccessibilityFacts facts;
};

View withFacts(const View& v, AccessibilityFacts facts) {
    return wrapped(v, [facts] { return std::make_unique<AccessibilityElement>(facts); });
}

// Facts gathered down a chain of wrappers until the content they describe.
struct Pending {
    std::optional<std::string> label, value, hint;
    bool hintImplied { false };
    std::string identifier;
    AccessibilityTraits added {}, removed {};
    std::optional<AccessibilityChildBehavior> element {};
    std::vector<std::pair<std::string, std::function<void()>>> actions;
    std::function<void()> defaultAction;
    std::function<void(AccessibilityAdjustmentDirection)> adjust;

    // Decides whether an element without text becomes a node. An identifier or traits alone do not
    // count, so on a container of several children they produce none.
    bool saysAnything() const { return label || value || hint || !actions.empty() || defaultAction || adjust || element; }
};

void take(Pending& p, const Element& e) {
    // Inner modifiers sit nearer the content, so they win over outer ones.
    if (!e.facts.label.empty()) p.label = e.facts.label;
    if (!e.facts.identifier.empty()) p.identifier = e.facts.identifier;
    const auto* a = dynamic_cast<const AccessibilityElement*>(&e);
    if (!a) return;
    const AccessibilityFacts& f = a->facts;
    if (f.value) p.value = f.value;
    // A written hint replaces whatever is there; an implied one fills a gap or replaces another
    // implied one. A tooltip inside accessibilityHint("Opens mail") therefore leaves "Opens mail"
    // in place, and with the nesting reversed it still wins.
    if (f.hint && (!f.hintImplied || !p.hint || p.hintImplied)) {
        p.hint = f.hint;
        p.hintImplied = f.hintImplied;
    }
    // Both sets are unions over the whole chain, and apply() subtracts last, so a trait removed at
    // one level stays removed even when another level adds it.
    p.added = p.added | f.added;
    p.removed = p.removed | f.removed;
    // Unlike the fields above, the outermost behaviour is the one kept.
    if (f.element && !p.element) p.element = f.element;
    // Outer wrappers are visited first, so inner actions go to the front: with "A" written before
    // "B", B's wrapper gives [B] and A's then makes it [A, B].
    p.actions.insert(p.actions.begin(), f.actions.begin(), f.actions.end());  // in the order they were written
    if (f.defaultAction) p.defaultAction = f.defaultAction;
    if (f.adjust) p.adjust = f.adjust;
}

std::vector<Element*> childrenOf(const Element& e) {
    std::vector<Element*> c;
    e.forEachChild([&](Element& child) { c.push_back(&child); });
    return c;
}

}

struct AccessibilityBuilder {
    // Moves the callbacks out of `p`, so saysAnything() has to be asked before this runs;
    // `hintImplied` is still readable afterwards.
    static void apply(AccessibilityNode& n, Pending& p, const Element& at) {
        if (p.label) n.label = *p.label;
        if (p.value) n.value = *p.value;
        if (p.hint) n.hint = *p.hint;
        n.identifier = p.identifier;
        n.frame = at.frame;
        n.traits = (n.traits | p.added).without(p.removed);
        // Set after the removals, so a node with an adjust handler reports isAdjustable even if a
        // modifier removed that trait.
        if (p.adjust) n.traits = n.traits | AccessibilityTraits::isAdjustable();
        n.m_actions = std::move(p.actions);
        n.m_defaultAction = std::move(p.defaultAction);
        n.m_adjust = std::move(p.adjust);
    }

    // Folds a child and its descendants, depth first, into one node: labels "Inbox" and "3 new"
    // become "Inbox, 3 new". Named actions accumulate, while the first hint, default action and
    // adjust handler met are kept.
    static void combine(AccessibilityNode& into, const AccessibilityNode& child) {
        auto join = [](std::string& a, const std::string& b) {
            if (!b.empty()) a += (a.empty() ? "" : ", ") + b;
        };
        join(into.label, child.label);
        join(into.value, child.value);
        if (into.hint.empty()) into.hint = child.hint;
        // A combined row should not become static text merely by containing some.
        into.traits = into.traits | child.traits.without(AccessibilityTraits::isStaticText());
        into.m_actions.insert(into.m_actions.end(), child.m_actions.begin(), child.m_actions.end());
        if (!into.m_defaultAction) into.m_defaultAction = child.m_defaultAction;
        if (!into.m_adjust) into.m_adjust = child.m_adjust;
        for (const auto& c : child.children) combine(into, c);
    }

    // `p` holds the facts of the wrappers above `e`. A hidden element ends its branch: nothing at
    // or below it adds a node, and the facts gathered so far are dropped.
    static void collect(const Element& e, Pending p, std::vector<AccessibilityNode>& out) {
        if (e.facts.accessibilityHidden) return;
        take(p, e);
        const auto kids = childrenOf(e);
        // A wrapper: keep gathering down to what it wraps.
        if (kids.size() == 1 && e.facts.text.empty() && e.facts.symbol.empty()) return collect(*kids[0], std::move(p), out);

        AccessibilityNode n;
        if (!e.facts.text.empty()) {
            n.label = e.facts.text;
            n.traits = AccessibilityTraits::isStaticText();
        } else if (!e.facts.symbol.empty()) {
            n.traits = AccessibilityTraits::isImage();
        }
        // Text alone earns a node; a symbol needs a label or another fact, so a bare one adds
        // nothing.
        const bool leafWithContent = !e.facts.text.empty();
        std::vector<AccessibilityNode> inner;
        // Children start with empty facts, because what was gathered describes this element and
        // not them.
        for (const Element* k : kids) collect(*k, {}, inner);

        if (!p.saysAnything() && !leafWithContent) {
            // Nothing to say here: the children stand for themselves.
            for (auto& c : inner) out.push_back(std::move(c));
            return;
        }
        const auto behavior = p.element.value_or(AccessibilityChildBehavior::contain);
        apply(n, p, e);
        if (behavior == AccessibilityChildBehavior::combine) {
            // The view's own label or value beats the children's: a row labelled "Message" over
            // "Inbox" and "3 new" stays "Message".
            const bool ownLabel = !n.label.empty(), ownValue = !n.value.empty();
            AccessibilityNode folded;
            for (const auto& c : inner) combine(folded, c);
            if (!ownLabel) n.label = folded.label;
            if (!ownValue) n.value = folded.value;
            // A hint written on the content wins over the one a tooltip around it implies.
            if ((n.hint.empty() || p.hintImplied) && !folded.hint.empty()) n.hint = folded.hint;
            n.traits = n.traits | folded.traits;
            n.m_actions.insert(n.m_actions.end(), folded.m_actions.begin(), folded.m_actions.end());
            if (!n.m_defaultAction) n.m_defaultAction = folded.m_defaultAction;
            if (!n.m_adjust) n.m_adjust = folded.m_adjust;
        } else if (behavior == AccessibilityChildBehavior::contain) {
            // With `ignore` neither branch runs, so `inner` is discarded and the node has no
            // children.
            n.children = std::move(inner);
        }
        out.push_back(std::move(n));
    }
};

// Without a root element the result is an empty node with no children.
AccessibilityNode accessibilityTree(const Root& root) {
    AccessibilityNode top;
    if (const Element* e = root.rootElement()) {
        top.frame = e->frame;
        AccessibilityBuilder::collect(*e, {}, top.children);
    }
    return top;
}

std::vector<std::string> AccessibilityNode::actionNames() const {
    std::vector<std::string> names;
    for (const auto& [name, action] : m_actions) names.push_back(name);
    return names;
}

// When names repeat, only the first match runs.
bool AccessibilityNode::perform(const std::string& actionName) const {
    for (const auto& [name, action] : m_actions)
        if (name == actionName) {
            action();
            return true;
        }
    return false;
}

bool AccessibilityNode::activate() const {
    if (!m_defaultAction) return false;
    m_defaultAction();
    return true;
}

bool AccessibilityNode::increment() const {
    if (!m_adjust) return false;
    m_adjust(AccessibilityAdjustmentDirection::increment);
    return true;
}

bool AccessibilityNode::decrement() const {
    if (!m_adjust) return false;
    m_adjust(AccessibilityAdjustmentDirection::decrement);
    return true;
}

// The result points into this tree, so keep the tree in a variable for as long as the pointer is
// used.
const AccessibilityNode* AccessibilityNode::find(const std::string& text) const {
    if (label == text || identifier == text) return this;
    for (const auto& c : children)
        if (const auto* hit = c.find(text)) return hit;
    return nullptr;
}

// A node at depth 1 might read `  "Volume" value "40%" [Mute]`; the label's quotes are printed
// even when it is empty.
std::string AccessibilityNode::description(int depth) const {
    std::string s(depth * 2, ' ');
    s += "\"" + label + "\"";
    if (!value.empty()) s += " value \"" + value + "\"";
    if (!hint.empty()) s += " hint \"" + hint + "\"";
    if (!identifier.empty()) s += " id " + identifier;
    for (const auto& a : actionNames()) s += " [" + a + "]";
    s += "\n";
    for (const auto& c : children) s += c.description(depth + 1);
    return s;
}

void AccessibilityNotification::announce(const std::string& message) { announcements().emit(message); }

// Created on first use and shared by all callers, so listeners connect to the same signal
// announce() emits on.
const Signal<std::string>& AccessibilityNotification::announcements() {
    static const Signal<std::string> signal;
    return signal;
}

View View::accessibilityValue(const std::string& value) const { return withFacts(*this, { .value = value }); }
View View::accessibilityHint(const std::string& hint) const { return withFacts(*this, { .hint = hint }); }
View detail::impliedAccessibilityHint(const View& v, const std::string& hint) { return withFacts(v, { .hint = hint, .hintImplied = true }); }
View View::accessibilityAddTraits(AccessibilityTraits traits) const { return withFacts(*this, { .added = traits }); }
View View::accessibilityRemoveTraits(AccessibilityTraits traits) const { return withFacts(*this, { .removed = traits }); }
View View::accessibilityElement(AccessibilityChildBehavior children) const { return withFacts(*this, { .element = children }); }
// `action` must hold a callable, since perform() invokes it unchecked; an empty default or adjust
// function instead counts as none given.
View View::accessibilityAction(const std::string& name, std::function<void()> action) const {
    AccessibilityFacts f;
    f.actions.emplace_back(name, std::move(action));
    return withFacts(*this, std::move(f));
}
View View::accessibilityAction(std::function<void()> defaultAction) const {
    AccessibilityFacts f;
    f.defaultAction = std::move(defaultAction);
    return withFacts(*this, std::move(f));
}
View View::accessibilityAdjustableAction(std::function<void(AccessibilityAdjustmentDirection)> action) const {
    AccessibilityFacts f;
    f.adjust = std::move(action);
    return withFacts(*this, std::move(f));
}

}
