#pragma once
// The view harness: lays a view out with fixed text metrics, finds what it shows (frames, labels, colours,
// hits) and sends it pointer, wheel and key input, all on the same root.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tests/Support/UI/Printers.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui::testing {

struct Query {
    enum class Kind { text, symbol, identifier, label } kind;
    std::string value;
};
inline Query text(std::string t) { return { Query::Kind::text, std::move(t) }; }
inline Query symbol(std::string s) { return { Query::Kind::symbol, std::move(s) }; }
inline Query identifier(std::string i) { return { Query::Kind::identifier, std::move(i) }; }
inline Query label(std::string l) { return { Query::Kind::label, std::move(l) }; }

// One view found in a laid-out tree. Texts are found as written in the view, before localizing and case.
class Match {
public:
    explicit Match(const detail::Element& e) : m_element(&e) {}
    Rect frame(const CoordinateSpace& space = CoordinateSpace::global()) const;
    // The colour of its text, symbol or shape (the first one inside it), before opacity.
    std::optional<Color> color() const;
    // The opacity of it and every view around it, multiplied.
    double opacity() const;
    std::optional<Font> font() const;
    const detail::Element& element() const { return *m_element; }

private:
    const detail::Element* m_element;
};

// The views of `root`'s laid-out tree that match, in tree order.
std::vector<Match> findAll(const Root& root, const Query& query);

// A view laid out at its size for a proposal (or the shaper given). Input runs the installed VirtualRunLoop
// until idle after each event, so what an event changes is laid out again before the next query.
class LaidOutView {
public:
    explicit LaidOutView(View view, ProposedSize proposal = {}, Environment environment = {},
                         const platform::TextShaper* shaper = nullptr, MainQueue* main = nullptr);
    LaidOutView(const LaidOutView&) = delete;
    LaidOutView& operator=(const LaidOutView&) = delete;

    std::optional<Match> find(const Query& query) const;
    std::vector<Match> findAll(const Query& query) const;
    // Throws std::out_of_range naming the query when nothing matches.
    Match get(const Query& query) const;
    Rect frameOf(const Query& query, const CoordinateSpace& space = CoordinateSpace::global()) const { return get(query).frame(space); }

    Size size() const { return m_root->contentSize(); }
    bool hitTest(Point p) const { return m_root->hitTest(p); }
    void draw(platform::Canvas& canvas) const { m_root->draw(canvas); }
    platform::sim::RecordingCanvas record() const;
    Root& root() { return *m_root; }
    const Root& root() const { return *m_root; }
    // Destroys the root now, closing the child panels it presented, before what hosts it goes; nothing may
    // use the harness after.
    void destroyRoot() { m_root.reset(); }

    // Input at points in the root's own coordinates (top left, y down); true when a view used it.
    platform::Event at(platform::EventType type, Point p, int clickCount = 1) const;
    bool send(platform::Event e);
    bool down(Point p, int clicks = 1) { return send(at(platform::EventType::leftMouseDown, p, clicks)); }
    bool drag(Point p) { return send(at(platform::EventType::leftMouseDragged, p)); }
    bool up(Point p, int clicks = 1) { return send(at(platform::EventType::leftMouseUp, p, clicks)); }
    bool move(Point p) { return send(at(platform::EventType::mouseMoved, p)); }
    bool click(Point p, int clicks = 1) {
        down(p, clicks);
        return up(p, clicks);
    }
    // A click at the middle of the view that matches.
    bool click(const Query& query);
    bool rightClick(Point p) { return send(at(platform::EventType::rightMouseDown, p)); }
    bool key(std::uint16_t code, std::string characters = {}, std::uint64_t modifiers = 0, bool down = true);
    // Each character as a key press and release.
    bool type(const std::string& text);
    bool wheel(Point p, double dx, double dy, bool precise = true, unsigned phase = platform::eventPhase::changed);

protected:
    struct Panel {
        Size size;
    };
    // Fills a panel of `panel.size`, as a hosting panel lays its root out.
    LaidOutView(View view, Panel panel, Environment environment, MainQueue* main);

private:
    std::unique_ptr<platform::sim::FixedMetricTextShaper> m_ownShaper;
    std::unique_ptr<Root> m_root;
};

// Built before the harness that runs on it.
struct OwnRunLoop {
    VirtualRunLoop loop;
};

// The harness on a run loop of its own, filling a panel of `size`: for tests that mostly send input.
class Input : private OwnRunLoop, public LaidOutView {
public:
    explicit Input(View view, Size size = { 200, 200 }, Environment env = {})
        : LaidOutView(std::move(view), Panel { size }, std::move(env), &OwnRunLoop::loop.main()) {}

    using OwnRunLoop::loop;
};

}
