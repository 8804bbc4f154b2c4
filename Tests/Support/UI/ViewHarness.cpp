/*
 * Lays out a view tree without a window, feeds it events and finds elements by their recorded
 * facts. Mouse, key and wheel input ends in send, which hands the event to the root and then runs
 * the virtual loop, if there is one, until idle, so work that is due has run before the test goes
 * on. Lookups walk the tree and return matches that point at live elements, so a match must not be
 * used after its element is gone.
 */
#include "Tests/Support/UI/ViewHarness.hpp"

#include <functional>
#include <stdexcept>

#include "UI/Element.hpp"

namespace tarnwick::ui::testing {

using detail::Element;

Rect Match::frame(const CoordinateSpace& space) const { return detail::frameIn(*m_element, space); }

namespace {

// Asks the element first and then its children in order, depth first, so an outer value wins over
// a nested one. forEachChild has no early exit; once a value is found, the remaining children are
// skipped by the check.
template <class T> std::optional<T> firstInside(const Element& e, const std::function<std::optional<T>(const Element&)>& get) {
    if (auto v = get(e)) return v;
    std::optional<T> found;
    e.forEachChild([&](Element& c) {
        if (!found) found = firstInside(c, get);
    });
    return found;
}

}

std::optional<Color> Match::color() const {
    return firstInside<Color>(*m_element, [](const Element& e) { return e.queryColor(); });
}

std::optional<Font> Match::font() const {
    return firstInside<Font>(*m_element, [](const Element& e) { return e.queryFont(); });
}

// Opacity multiplies up the parent chain: 0.5 inside a parent of 0.5 gives 0.25.
double Match::opacity() const {
    double o = 1;
    for (const Element* e = m_element; e; e = e->parent) o *= e->opacityFactor();
    return o;
}

LaidOutView::LaidOutView(View view, ProposedSize proposal, Environment env, const platform::TextShaper* shaper, MainQueue* main) {
    if (!shaper) {
        m_ownShaper = std::make_unique<platform::sim::FixedMetricTextShaper>();
        shaper = m_ownShaper.get();
    }
    m_root = std::make_unique<Root>(std::move(view), *shaper, main, std::move(env));
    m_root->layoutFitting(proposal);
}

// The root's initialiser dereferences m_ownShaper, so that member must be declared before m_root:
// members initialise in declaration order, whatever this list says.
LaidOutView::LaidOutView(View view, Panel panel, Environment env, MainQueue* main)
    : m_ownShaper(std::make_unique<platform::sim::FixedMetricTextShaper>()),
      m_root(std::make_unique<Root>(std::move(view), *m_ownShaper, main, std::move(env))) {
    m_root->layout(panel.size);
}

namespace {

// The test's loop, when it has one: events carry its time and it runs what they scheduled.
VirtualRunLoop* virtualLoop() { return RunLoop::hasMain() ? dynamic_cast<VirtualRunLoop*>(&RunLoop::main()) : nullptr; }

}

platform::Event LaidOutView::at(platform::EventType type, Point p, int clickCount) const {
    auto e = platform::Event::mouse(type, p, 0, clickCount);
    // The window location has its y axis turned the other way: in a panel 200 high, y = 30 becomes
    // 170.
    e.locationInWindow = { p.x, m_root->panelHeight() - p.y };
    if (auto* loop = virtualLoop()) e.timestamp = loop->uptime();
    return e;
}

bool LaidOutView::send(platform::Event e) {
    const bool used = m_root->handle(e);
    if (auto* loop = virtualLoop()) loop->runUntilIdle();
    return used;
}

bool LaidOutView::click(const Query& query) {
    const Rect r = frameOf(query);
    return click({ r.midX(), r.midY() });
}

bool LaidOutView::key(std::uint16_t code, std::string characters, std::uint64_t modifiers, bool down) {
    return send(platform::Event::key(down ? platform::EventType::keyDown : platform::EventType::keyUp, code, std::move(characters), modifiers));
}

// Sends a key down and a key up for each char, so text should be ASCII. Only the downs count
// towards the result: one unused down makes it false, yet the remaining characters are still sent.
// Empty text returns true.
bool LaidOutView::type(const std::string& text) {
    bool used = true;
    for (char c : text) {
        used &= key(0, std::string(1, c));
        key(0, std::string(1, c), 0, false);
    }
    return used;
}

bool LaidOutView::wheel(Point p, double dx, double dy, bool precise, unsigned phase) {
    auto e = platform::Event::scroll(p, dx, dy, precise, phase);
    e.locationInWindow = { p.x, m_root->panelHeight() - p.y };
    return send(e);
}

std::vector<Match> LaidOutView::findAll(const Query& q) const { return testing::findAll(*m_root, q); }

// Lists a parent before its descendants, so the first match is the outermost one along its branch.
std::vector<Match> findAll(const Root& root, const Query& q) {
    std::vector<Match> out;
    std::function<void(const Element&)> walk = [&](const Element& e) {
        // An element that was not placed hides its whole subtree from lookups.
        if (!e.placed) return;
        const auto& f = e.facts;
        const std::string& field = q.kind == Query::Kind::text     ? f.text
                                 : q.kind == Query::Kind::symbol   ? f.symbol
                                 : q.kind == Query::Kind::identifier ? f.identifier
                                                                   : f.label;
        // Compares the whole string, so part of a label does not match.
        if (field == q.value) out.emplace_back(e);
        e.forEachChild([&](Element& c) { walk(c); });
    };
    if (const Element* e = root.rootElement()) walk(*e);
    return out;
}

std::optional<Match> LaidOutView::find(const Query& q) const {
    auto all = findAll(q);
    if (all.empty()) return std::nullopt;
    return all.front();
}

Match LaidOutView::get(const Query& q) const {
    if (auto m = find(q)) return *m;
    // Indexed by the numeric value of Query::Kind, so the order here must follow that enum.
    static const char* kinds[] = { "text", "symbol", "identifier", "label" };
    throw std::out_of_range(std::string("no view with ") + kinds[int(q.kind)] + " \"" + q.value + "\"");
}

// Draws into a new canvas on each call, so recordings do not build up.
platform::sim::RecordingCanvas LaidOutView::record() const {
    platform::sim::RecordingCanvas canvas;
    m_root->draw(canvas);
    return canvas;
}

}
