#pragma once
// Hit testing of the laid-out tree and routing of pointer and key events to the views. Internal to UI.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick::platform {
struct Event;
}

namespace tarnwick::ui::detail {

// What one interaction modifier attaches to its view.
struct Interaction {
    std::optional<Gesture> gesture;
    GesturePriority priority { GesturePriority::normal };
    std::function<void(bool)> hover;
    std::function<void(const HoverPhase&)> continuousHover;
    std::function<bool(const ScrollWheelEvent&)> scroll;
    std::function<KeyPressResult(const KeyPress&)> key;
    std::function<void()> exitCommand;
    std::function<void(Point)> secondaryClick;
    std::optional<Cursor> cursor;
    bool focusable { false };
    std::function<bool()> isFocused;
    std::function<void(bool)> setFocused;
    bool disabled { false };
    // A text editor: while it holds the focus, typed keys are text.
    bool editsText { false };
    // Shown in a tip while the pointer rests on the view.
    std::string help;
};

// The help text under the pointer, with where the pointer is in root coordinates.
struct HelpTarget {
    std::uint64_t identity { 0 };
    std::string text;
    Point point;
    HelpPlacement placement { HelpPlacement::belowPointer };
    Rect frame;  // the view's, in root coordinates, for a tip placed beside it
};

class InteractionElement : public SingleChildElement {
public:
    explicit InteractionElement(std::shared_ptr<const Interaction> i) : interaction(std::move(i)) {}
    std::shared_ptr<const Interaction> interaction;
    bool hitTestingAllowed() const override { return !interaction->disabled; }
};

// A focusable text editor (see Interaction::editsText).
View focusableText(const View& view, std::function<bool()> isFocused, std::function<void(bool)> setFocused);

// The elements under `p`, from the root to the front-most deepest one; empty when nothing takes the point.
// `throughDisabled` also looks inside disabled views, as their help does.
std::vector<Element*> hitPath(Element& root, Point p, bool throughDisabled = false);
Element* findByIdentity(Element& root, std::uint64_t identity);
void forEachElement(Element& root, const std::function<void(Element&)>& fn);
// Where the origin of `space` lies in root coordinates, seen from `element`.
Point spaceOrigin(const Element& element, const CoordinateSpace& space);

// The event being routed, while handlers run; none otherwise.
const platform::Event* currentEvent();

class EventRouter {
public:
    explicit EventRouter(MainQueue* main);
    ~EventRouter();

    // `p` is the event's location in root coordinates.
    bool handle(Tree& tree, const platform::Event& event, Point p);
    // Cancels running gestures (their states reset) and forgets the pointer.
    void cancelGestures();
    // After each update: gestures of views that went away are cancelled.
    void treeChanged(Tree& tree);
    std::optional<Cursor> cursor() const { return m_cursor; }
    // A text editor holds the keyboard focus.
    bool editsText(Tree& tree) const;
    std::function<void(Cursor)> cursorChanged;
    // Whether the primary button is down now, past any event still waiting to be handled; unset, a
    // long press trusts its timer alone.
    std::function<bool()> primaryButtonIsDown;
    // The help text the pointer rests on changed, or its tip should go (none): on a press, a key or the
    // wheel, and while the pointer stays on the view it was dismissed on.
    std::function<void(const std::optional<HelpTarget>&)> helpChanged;

private:
    struct Session;
    bool pointerDown(Tree& tree, const platform::Event& e, Point p);
    void pointerMoved(Tree& tree, Point p, double time);
    void pointerUp(Tree& tree, Point p, double time);
    void hover(Tree& tree, Point p);
    void setHelp(std::optional<HelpTarget> target);
    void dismissHelp();
    bool key(Tree& tree, const platform::Event& e);
    bool scroll(Tree& tree, const platform::Event& e, Point p);
    bool activate(Session& s);
    void cancel(Session& s);
    void finish(Session& s);
    void setValue(Session& s, Point p, double time);
    Element* focusedElement(Tree& tree) const;

    MainQueue* m_main;
    std::vector<std::unique_ptr<Session>> m_sessions;
    Tree* m_tree { nullptr };
    std::map<std::uint64_t, std::shared_ptr<const Interaction>> m_hovered;
    std::optional<Cursor> m_cursor;
    std::uint64_t m_focus { 0 };
    std::set<std::uint16_t> m_keysDown;
    std::optional<HelpTarget> m_help;
    bool m_helpDismissed { false };
};

}
