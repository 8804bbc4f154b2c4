/*
 * Sends simulated mouse and key events to controls, text fields, menus and popovers, then checks
 * the bound values, the element tree and the child panels that result. State lives in a `Box`,
 * whose bindings the views read and write, while `Input` owns the run loop and root that the
 * events go through. Tests of child panels attach that root to a simulated host panel first; after
 * that, changing a bound flag and updating the root opens or closes the child. Hosts and services
 * are built on the loop inside `Input`, so it has to exist before them.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimMenus.hpp"
#include "Platform/Sim/SimPasteboard.hpp"
#include "UI/Controls.hpp"
#include "UI/Element.hpp"
#include "UI/HitTesting.hpp"
#include "UI/Presentation.hpp"
#include "UI/TextEditing.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::Input;

// Both closures of the binding capture `this`, so a box must stay where it is and outlive the
// views bound to it. The tests declare their boxes before the `Input` for that reason. Writing
// `value` directly notifies nobody, which is why such writes are followed by an update of the
// root.
template <class T> struct Box {
    T value;
    Binding<T> binding() {
        return Binding<T>([this] { return value; }, [this](T v) { value = std::move(v); });
    }
};

// Searches depth first, a parent before its children, and gives the first match or null. The
// pointer goes into the live tree and is not owned, so look it up again after an update.
const detail::Element* findElement(const detail::Element& e, const std::function<bool(const detail::Element&)>& pred) {
    if (pred(e)) return &e;
    const detail::Element* found = nullptr;
    // The walk over the children can't be stopped early, so once something is found the remaining
    // children are passed over without searching them.
    e.forEachChild([&](detail::Element& c) {
        if (!found) found = findElement(c, pred);
    });
    return found;
}
// Matches part of the drawn text or of the accessibility label, so "hunter" would find "hunter2"
// in either. An empty string matches the first element visited.
bool showsText(Root& root, const std::string& text) {
    return findElement(*root.rootElement(), [&](const detail::Element& e) { return e.facts.text.find(text) != std::string::npos || e.facts.label.find(text) != std::string::npos; });
}
// Unlike `showsText`, needs the whole identifier to be equal.
bool shows(Root& root, const std::string& identifier) {
    return findElement(*root.rootElement(), [&](const detail::Element& e) { return e.facts.identifier == identifier; });
}

TEST(Slider, DraggingStepsTheValueAndReportsEditing) {
    Box<double> value { 0 };
    std::vector<bool> editing;
    // 200 wide with a 20 point thumb: the track runs from 10 to 190.
    Input in(View(Slider { value.binding(), 0, 10, 2.5, [&](bool e) { editing.push_back(e); } }).frame(width(200)), { 200, 40 });
    // x 10 is the very start of the track, so pressing there sets the minimum.
    in.down({ 10, 20 });
    EXPECT_EQ(value.value, 0);
    in.drag({ 60, 20 });
    EXPECT_EQ(value.value, 2.5) << "50 of 180 is 2.78, stepped to 2.5";
    // Leaves the 200 point view on purpose: a drag goes on outside the control, and its value
    // stops at the end of the range.
    in.drag({ 400, 20 });
    EXPECT_EQ(value.value, 10) << "clamped to the range";
    in.up({ 400, 20 });
    // Editing is reported once at the press and once at the release, not for each drag in between.
    EXPECT_EQ(editing, (std::vector<bool> { true, false }));
    // 0.46 is 4.6 steps of 0.1, which rounds to 5 steps. The comparison allows for 5 * 0.1 not
    // being exact in binary.
    EXPECT_DOUBLE_EQ((Slider { value.binding(), 0, 1, 0.1 }.valueAt(0.46)), 0.5);
}

TEST(Button, StyleSeesHoverPressAndEnablementAndTheActionRunsOnReleaseInside) {
    std::vector<std::string> seen;
    int runs = 0;
    // Stands in for a button style and logs the state each time a button is styled, as three
    // characters: hovered, pressed, enabled. "hpe" is all three, "---" none.
    ButtonStyle probe = [&](const ButtonStyleConfiguration& c) {
        seen.push_back(std::string(c.isHovered ? "h" : "-") + (c.isPressed ? "p" : "-") + (c.isEnabled ? "e" : "-"));
        // The fixed size puts the first button at y 0 to 30 and the second at 30 to 60, so clicks
        // at 15 and 45 hit one each.
        return c.label.frame(size(80, 30));
    };
    Input in(VStack(0, {
        View(Button("Go", [&] { ++runs; })),
        View(Button("Off", [&] { ++runs; })).disabled(),
    }).environment<ButtonStyleKey>(probe), { 80, 60 });
    // Drops what was logged while the view was first built, so the states found below come from
    // the events or a later rebuild.
    seen.clear();
    in.move({ 40, 15 });
    in.down({ 40, 15 });
    EXPECT_NE(std::find(seen.begin(), seen.end(), "hpe"), seen.end());
    // Moves out of the button with the mouse still down. The release there must cancel the press,
    // not run the action.
    in.drag({ 40, 100 });
    in.up({ 40, 100 });
    EXPECT_EQ(runs, 0) << "released outside";
    in.click({ 40, 15 });
    EXPECT_EQ(runs, 1);
    in.click({ 40, 45 });
    EXPECT_EQ(runs, 1) << "disabled";
    EXPECT_NE(std::find(seen.begin(), seen.end(), "---"), seen.end()) << "the disabled one drew as disabled";
}

TEST(Controls, ToggleStepperAndSegmentedPickerChangeTheirValues) {
    Box<bool> on { false };
    Box<double> count { 1 };
    Box<std::string> mode { "a" };
    Input in(VStack(HorizontalAlignment::leading, 0, {
        View(Toggle { "Wi-Fi", on.binding(), ToggleStyle::checkbox }).frame(size(100, 20)),
        View(Stepper { "N", count.binding(), 1, 0, 2 }).frame(size(100, 22)),
        View(Picker { "Mode", mode.binding(), { { "a", "A" }, { "b", "B", {}, "Second mode" } }, PickerStyle::segmented }).frame(size(100, 24)),
    }), { 100, 66 });
    // The frame is that of the label's text, so 10 points left of it is the box itself.
    const Rect box = testing::Match(*findElement(*in.root().rootElement(), [](const detail::Element& e) { return e.facts.text == "Wi-Fi"; })).frame();
    in.click({ box.minX() - 10, box.midY() });
    EXPECT_TRUE(on.value);
    // The stepper's upper half is found by its glyph, as it has no identifier here.
    const Rect up = testing::Match(*findElement(*in.root().rootElement(), [](const detail::Element& e) { return e.facts.text == "▲"; })).frame();
    in.click({ up.midX(), up.midY() });
    // The count starts at 1 and the range ends at 2, so the second click must leave it unchanged.
    in.click({ up.midX(), up.midY() });
    EXPECT_EQ(count.value, 2) << "stops at the maximum";
    const Rect b = testing::Match(*findElement(*in.root().rootElement(), [](const detail::Element& e) { return e.facts.text == "B"; })).frame();
    in.click({ b.midX(), b.midY() });
    EXPECT_EQ(mode.value, "b");
    // The segment itself reads "B"; its longer help is found through the same search of texts and
    // labels.
    EXPECT_TRUE(showsText(in.root(), "Second mode")) << "help per segment";
}

// Both fields share one optional focus value, 1 for the name and 2 for the secret, so at most one
// of them is focused, and an empty value means neither is. The body builds the fields anew each
// time, so everything that must last is in the bindings.
struct Form {
    Binding<std::string> name;
    Binding<std::string> secret;
    Binding<std::optional<int>> focus;
    std::function<void()> submit;
    View body(const Environment&) const {
        TextField field { "Name", name };
        // Set on the name field alone; Return in the password field has no handler here.
        field.onSubmit = submit;
        field.focus = focused(focus, 1);
        TextField password = SecureField("Password", secret);
        password.focus = focused(focus, 2);
        return VStack(HorizontalAlignment::leading, 4, { View(field).frame(width(200)), View(password).frame(width(200)) });
    }
};

TEST(TextField, EditsWithCaretAndSelectionPastesFromThePasteboardAndSubmits) {
    Box<std::string> name { "" }, secret { "" };
    Box<std::optional<int>> focus { std::nullopt };
    int submits = 0;
    auto pasteboard = std::make_shared<platform::sim::SimPasteboard>();
    pasteboard->copyFromOtherApplication({ platform::PasteboardItem::text("Lee") });
    Environment env;
    env.set<PasteboardKey>(pasteboard);
    Input in(Form { name.binding(), secret.binding(), focus.binding(), [&] { ++submits; } }, { 200, 60 }, env);

    // The return value tells whether anything took the text.
    EXPECT_FALSE(in.type("x")) << "nothing focused";
    // A click at y 10 lands in the first field, and the focus it takes is written back through the
    // binding as 1.
    in.click({ 50, 10 });
    EXPECT_EQ(focus.value, 1);
    in.type("Ana");
    EXPECT_EQ(name.value, "Ana");
    EXPECT_TRUE(shows(in.root(), "caret"));
    // The caret stands after "Ana", at 3. Two steps left with shift held move it to 1 and leave
    // the anchor at 3, which selects "na".
    in.key(keyCode::leftArrow, {}, modifierFlag::shift);
    in.key(keyCode::leftArrow, {}, modifierFlag::shift);
    EXPECT_TRUE(shows(in.root(), "selection"));
    EXPECT_TRUE(findElement(*in.root().rootElement(), [](const detail::Element& e) { return e.facts.text == "na"; })) << "the selected part stands apart";
    // The shortcuts here are all sent with key code 0, so it is the character that tells copy,
    // paste and select all apart.
    in.key(0, "c", modifierFlag::command);
    EXPECT_EQ(pasteboard->string(), "na");
    // The first paste puts "na" over the selected "na", giving "Ana" with the caret at the end;
    // the second adds another, giving "Anana".
    in.key(0, "v", modifierFlag::command);
    in.key(0, "v", modifierFlag::command);
    EXPECT_EQ(name.value, "Anana") << "the copy replaced the selection, then went in at the caret";
    pasteboard->copyFromOtherApplication({ platform::PasteboardItem::text("Lee") });
    // Pasting gives "AnanaLee". Deleting back leaves "AnanaLe", the left arrow steps between "L"
    // and "e", and deleting forward removes the "e".
    in.key(0, "v", modifierFlag::command);
    in.key(keyCode::deleteBackward);
    in.key(keyCode::leftArrow);
    in.key(keyCode::deleteForward);
    EXPECT_EQ(name.value, "AnanaL");
    in.key(keyCode::returnKey, "\r");
    EXPECT_EQ(submits, 1);

    // Focus by value: the secure field's text never reaches the drawing or accessibility.
    focus.value = 2;
    // The focus was written straight into the box, so the root has to update before the password
    // field can take the typing.
    in.root().update();
    in.type("hunter2");
    // Brings the tree up to date with the typed text; otherwise the search below would look at the
    // tree from before the typing.
    in.root().update();
    EXPECT_EQ(secret.value, "hunter2");
    EXPECT_FALSE(showsText(in.root(), "hunter"));
    in.key(0, "a", modifierFlag::command);
    // The pasteboard still holds "Lee" from the last outside copy, so any copy of the secret would
    // show as a change.
    in.key(0, "c", modifierFlag::command);
    EXPECT_EQ(pasteboard->string(), "Lee") << "a secret is never copied";
}

TEST(TextEditor, ReturnBreaksLinesAndDeleteJoinsThem) {
    Box<std::string> text { "" };
    Input in(View(TextEditor(text.binding())).frame(size(200, 80)), { 200, 80 });
    in.click({ 100, 40 });
    in.type("ab");
    in.key(keyCode::returnKey, "\r");
    // Takes two bytes in UTF-8, so deleting by bytes would need two keys for it.
    in.type("é");
    EXPECT_EQ(text.value, "ab\né");
    // The first delete removes the whole "é" and the second the line break. Deleting byte by byte
    // would leave "ab" with its line break.
    in.key(keyCode::deleteBackward);
    in.key(keyCode::deleteBackward);
    EXPECT_EQ(text.value, "ab") << "a two-byte character goes at once";
}

TEST(Presentation, ContextMenuPopsUpFromTheHostPanelWithTrackingAround) {
    int chosen = 0;
    std::vector<std::string> log;
    View view = Color::red.frame(size(100, 100)).contextMenu({
        MenuEntry::item("Rename", [&] { ++chosen; }, "pencil"),
        MenuEntry::divider(),
        MenuEntry::submenu("Sort", MenuEntry::inlinePicker({ { "name", "Name" }, { "date", "Date" } }, "date", [&](const std::string& t) { log.push_back("sort " + t); })),
    });
    Input in(view, { 100, 100 });
    // Needs the loop of `Input`, so it is made after the root and handed over by replacing the
    // root's environment.
    auto menusHere = std::make_shared<platform::sim::SimMenus>(in.loop);
    Environment env;
    env.set<MenusKey>(menusHere);
    in.root().setEnvironment(env);
    in.loop.runUntilIdle();
    auto begin = menusHere->didBeginTracking.connect([&](const std::shared_ptr<platform::Menu>& m) { log.push_back("begin " + m->title()); });
    auto end = menusHere->didEndTracking.connect([&](const std::shared_ptr<platform::Menu>& m) { log.push_back("end " + m->title()); });
    // Queued before the click, since the menu has already been answered by the time the click
    // returns. The choice is a path of titles: the submenu, then the item in it.
    menusHere->answerNextPopUp({ { "Sort", "Name" }, 0.2 });
    EXPECT_TRUE(in.rightClick({ 50, 50 }));
    ASSERT_EQ(menusHere->popUps().size(), 1u);
    const auto& menu = *menusHere->popUps()[0].menu;
    EXPECT_EQ(menu.items()[0].symbolName, "pencil");
    EXPECT_TRUE(menu.items()[1].isSeparator);
    // "date" was passed as the current choice, so its item carries the mark. Picking "Name" only
    // calls the closure and does not change this menu.
    EXPECT_EQ(menu.item({ "Sort", "Date" })->state, platform::MenuItem::State::on);
    // The context menu has an empty title, so nothing follows "begin ", and its tracking starts
    // before that of the submenu.
    EXPECT_EQ(log.front(), "begin ");
    EXPECT_NE(std::find(log.begin(), log.end(), "sort name"), log.end());
    // Counts rather than fixed entries are compared, so the check holds however many submenus were
    // tracked; each that began must also have ended.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("end", 0) == 0; }),
              std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("begin", 0) == 0; }));
    // The choice went to the picker, so the action of "Rename" must not have run.
    EXPECT_EQ(chosen, 0);
}

}
}

#include "Platform/Sim/SimPanels.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Platform/Sim/SimWorkspace.hpp"

namespace tarnwick::ui {
namespace {

// A panel of the simulated desktop at (100, 500), 200 × 100, hosting the harness's root with the panels to
// present child panels in.
struct SimHost {
    // Both this and the workspace are built on the loop of the `Input`, which must therefore
    // outlive the host.
    platform::sim::SimScreens screens;
    platform::sim::SimWorkspace workspace;
    std::shared_ptr<platform::sim::SimPanels> panels;
    std::shared_ptr<platform::Panel> host;
    // `prepare` runs before the root learns of the panel, so visibility and key state can be
    // settled first. Setting the environment replaces the root's earlier one and leaves the panels
    // as its one explicit key.
    explicit SimHost(Input& in, const std::function<void(platform::Panel&)>& prepare = {})
        : screens(in.loop), workspace(in.loop), panels(std::make_shared<platform::sim::SimPanels>(in.loop, screens, workspace)) {
        platform::PanelConfiguration config;
        config.contentRect = { 100, 500, 200, 100 };
        host = panels->makePanel(config);
        if (prepare) prepare(*host);
        in.root().setHostPanel(host);
        Environment env;
        env.set<PanelsKey>(panels);
        in.root().setEnvironment(env);
    }
};

// A popover shown while its host is still moving its anchor (a pane opening in a growing window) goes with
// the anchor rather than staying where the anchor was when it opened.
class PopoverList : public ObservableObject {
public:
    // One row at the start; setting a new value notifies the views that observe the list.
    Published<int> rows { this, 1 };
};
// Holds the list by reference, so the list must outlive the views. The height is 20 points a row,
// and `observe` ties the view to the list so that a change of rows leads to a new layout.
struct PopoverRows {
    PopoverList& list;
    View body(const Environment&) const { return Color::blue.frame(size(60, 20.0 * list.rows.get())).observe(list); }
};

// A popover whose content grows after it opened (a list filling in) grows with it, still hanging from its
// anchor; one that shrinks shrinks.
TEST(Presentation, AShownPopoverFollowsItsContentsSize) {
    Box<bool> shows { false };
    // Declared before the `Input`, so it is still there when the root and the popover's views are
    // destroyed.
    PopoverList list;
    Input in(View(Color::red.frame(size(40, 20)).popover(shows.binding(), ArrowEdge::top, View(PopoverRows { list }))), { 200, 100 });
    SimHost sim(in);
    in.loop.runUntilIdle();
    shows.value = true;
    in.root().update();
    ASSERT_EQ(sim.host->childWindows().size(), 1u);
    const auto popover = sim.host->childWindows()[0];
    const Rect before = popover->frame();
    // One row of 20 points and 8 for the arrow on the top edge.
    EXPECT_EQ(before.height(), 20 + 8);
    auto childRoot = std::dynamic_pointer_cast<Root>(popover->content());
    ASSERT_TRUE(childRoot);
    // Kept to show that the popover's own root updates: below, the list changes and the loop runs,
    // but the host's root is never updated by hand.
    const int updates = childRoot->updateCount();
    list.rows = 4;
    in.loop.runUntilIdle();
    EXPECT_GT(childRoot->updateCount(), updates);
    EXPECT_EQ(popover->frame().size, Size(60, 80 + 8));
    // Screen y grows upwards, so `maxY` is the top, the side that hangs from the anchor. Growth
    // has to go downwards.
    EXPECT_EQ(popover->frame().maxY(), before.maxY()) << "its top stays at the anchor";
    list.rows = 2;
    in.loop.runUntilIdle();
    EXPECT_EQ(popover->frame().height(), 40 + 8);
}

TEST(Presentation, AShownPopoverFollowsItsAnchor) {
    Box<bool> shows { false };
    // Builds the same popover each time with a different space above it, so replacing the content
    // moves the anchor but keeps the popover's identity.
    const auto view = [&](double top) {
        return View(Color::red.frame(size(40, 20)).popover(shows.binding(), ArrowEdge::top, Text(verbatim, "Hi").frame(size(60, 30))))
            .padding(EdgeInsets { top, 0, 0, 0 });
    };
    Input in(view(0), { 200, 100 });
    SimHost sim(in);
    in.loop.runUntilIdle();
    shows.value = true;
    in.root().update();
    ASSERT_EQ(sim.host->childWindows().size(), 1u);
    const auto popover = sim.host->childWindows()[0];
    const Rect before = popover->frame();
    // With the padding the content is 40 high instead of 20. Centred in 100 points it starts at 30
    // rather than 40, and the square, 20 below that, moves from 40 to 50.
    in.root().setContent(view(20));
    in.root().update();
    ASSERT_EQ(sim.host->childWindows().size(), 1u);
    EXPECT_EQ(sim.host->childWindows()[0], popover) << "the same popover, moved";
    // The padded square stands 10 lower in the centred content; screen space is y up.
    EXPECT_EQ(popover->frame(), before.offsetBy(0, -10));
}

TEST(Presentation, PopoverAndAlertAreChildPanelsOfTheHostPanelWhileBound) {
    Box<bool> showsPopover { false }, showsAlert { false };
    int confirmed = 0;
    View view = VStack(0, {
        Color::red.frame(size(40, 20)).popover(showsPopover.binding(), ArrowEdge::top, Text(verbatim, "Hi").frame(size(60, 30))),
        Color::blue.frame(size(40, 20)).alert("Delete?", showsAlert.binding(), { { "Delete", [&] { ++confirmed; } }, { "Cancel" } }),
    });
    Input in(view, { 200, 100 });
    SimHost sim(in);
    auto host = sim.host;
    in.loop.runUntilIdle();
    EXPECT_TRUE(host->childWindows().empty());

    showsPopover.value = true;
    // The box tells nobody of the write, so this update is what makes the root see the flag and
    // open the panel.
    in.root().update();
    ASSERT_EQ(host->childWindows().size(), 1u);
    // The red square spans x 80...120 and y 30...50 of the panel (600 at its top): the popover hangs below it,
    // 8 points taller for the arrow on its top edge, and its content sits below the arrow.
    EXPECT_EQ(host->childWindows()[0]->frame(), (Rect { 100 + 100 - 30, 600 - 50 - 38, 60, 38 }));
    auto popoverRoot = std::dynamic_pointer_cast<Root>(host->childWindows()[0]->content());
    ASSERT_TRUE(popoverRoot);
    // A line of 13 points centred in the 30 point frame starts 8.5 down; with the 8 points of the
    // arrow that is 16.5.
    EXPECT_EQ(findElement(*popoverRoot->rootElement(), [](const detail::Element& e) { return e.facts.text == "Hi"; })->frame.minY(), 8 + (30 - 13) / 2.0);
    showsPopover.value = false;
    in.root().update();
    EXPECT_TRUE(host->childWindows().empty());

    // Dismissed by a click in the host panel or by escape in the popover, through the binding.
    for (bool byEscape : { false, true }) {
        showsPopover.value = true;
        in.root().update();
        ASSERT_EQ(host->childWindows().size(), 1u);
        // Escape goes to the popover's own content, while the click is announced by the host
        // panel, whose events the popover has to listen to.
        if (byEscape) host->childWindows()[0]->content()->handle(platform::Event::key(platform::EventType::keyDown, keyCode::escape));
        else host->didReceiveEvent.emit(platform::Event::mouse(platform::EventType::leftMouseDown, { 10, 510 }));
        // Dismissing just clears the flag; the panel goes at the next update.
        EXPECT_FALSE(showsPopover.value) << (byEscape ? "escape" : "click");
        in.root().update();
        EXPECT_TRUE(host->childWindows().empty());
    }

    showsAlert.value = true;
    in.root().update();
    ASSERT_EQ(host->childWindows().size(), 1u);
    auto alert = host->childWindows()[0];
    EXPECT_TRUE(alert->isKeyWindow()) << "a modal child takes the keyboard from a panel that does not take typing";
    auto alertRoot = std::dynamic_pointer_cast<Root>(alert->content());
    ASSERT_TRUE(alertRoot);
    // Its own card under the content: without a compositor a clear panel is cut to this outline.
    const auto outline = alertRoot->outline();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->boundingRect().size, alert->frame().size) << "the alert's card fills its frame";
    // Near the middle of the top edge, so it is inside the outline however the corners are
    // rounded.
    EXPECT_TRUE(outline->contains({ alert->frame().width() / 2, 4 }));
    const auto* button = findElement(*alertRoot->rootElement(), [](const detail::Element& e) { return e.facts.text == "Delete"; });
    ASSERT_TRUE(button);
    auto e = platform::Event::mouse(platform::EventType::leftMouseDown, {});
    // Element frames count y down from the top and window positions count up from the bottom, so y
    // is flipped with the panel's height.
    const Point at { button->frame.midX(), alertRoot->panelHeight() - button->frame.midY() };
    e.locationInWindow = at;
    alertRoot->handle(e);
    // The same event is used again as the release, at the same spot, which makes the pair a click
    // on the button.
    e.type = platform::EventType::leftMouseUp;
    alertRoot->handle(e);
    EXPECT_EQ(confirmed, 1);
    // Choosing a button runs its action and also clears the binding, without the action doing so.
    EXPECT_FALSE(showsAlert.value);
    in.root().update();
    EXPECT_TRUE(host->childWindows().empty());
}

}
}

namespace tarnwick::ui {
namespace {

// Keys go to the key window: a field that takes the focus in a popover makes the popover's panel key, and
// closing the popover hands the keyboard back to the panel it came from.
TEST(Presentation, AFieldFocusedInAPopoverMakesItsPanelKeyUntilThePopoverCloses) {
    Box<bool> shows { false };
    Box<std::string> name { "draft.txt" };
    TextField field { "Filename", name.binding() };
    // Characters 0 to 5 are "draft", so typing replaces the name and keeps the extension.
    field.initialSelection = TextSelection { 0, 5 };
    View view = Color::red.frame(size(40, 20)).popover(shows.binding(), ArrowEdge::top, View(field).frame(width(120)));
    Input in(view, { 200, 100 });
    // The host has to be key before the popover opens, or there would be no panel to hand the
    // keyboard back to.
    SimHost sim(in, [](platform::Panel& host) {
        host.setCanBecomeKeyWindow(true);
        host.orderFrontRegardless();
        host.makeKeyWindow();
    });
    auto host = sim.host;
    in.loop.runUntilIdle();
    ASSERT_TRUE(host->isKeyWindow());

    shows.value = true;
    in.root().update();
    ASSERT_EQ(host->childWindows().size(), 1u);
    const auto popover = host->childWindows()[0];
    // Lets the work queued by opening finish before the popover's root is examined, as the field's
    // first focus is part of it.
    in.loop.runUntilIdle();
    auto popoverRoot = std::dynamic_pointer_cast<Root>(popover->content());
    ASSERT_TRUE(popoverRoot);
    popoverRoot->update();
    EXPECT_TRUE(popoverRoot->isEditingText());
    EXPECT_TRUE(popover->canBecomeKeyWindow());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->isKeyWindow()) << "the field's first focus makes its panel key";
    // Sent straight to the popover's root, so this checks the editing; that the panel is key has
    // been checked just before.
    popoverRoot->handle(platform::Event::key(platform::EventType::keyDown, 0, "n"));
    EXPECT_EQ(name.value, "n.txt") << "typing replaces the first selection";

    shows.value = false;
    in.root().update();
    EXPECT_TRUE(host->isKeyWindow()) << "the keyboard returns to the host";
}

}
}

namespace tarnwick::ui {
namespace {

TEST(Presentation, APopoverStaysInsideTheVisibleFrameOfItsAnchorsScreen) {
    // The anchor spans x 80...120 and y 40...60 of a 200 by 100 panel at `panel`; the popover's content is 60
    // by 60, 68 long across its arrow. The main display is 1920 by 1056 visible, the second 1280 by 776 to its right.
    struct Case {
        // Added to the failure messages, as all cases run through the same assertions.
        const char* name;
        Point panel;
        ArrowEdge edge;
        Rect expected;
        // Differs from `edge` in the cases where the popover flips to the other side of its
        // anchor.
        ArrowEdge shownEdge;
    };
    // In the first case the anchor's middle is at x 600, so 60 points of popover start at 570, and
    // its bottom is at 540, so the popover starts at 540 - 68 = 472. With the panel at y 0 that
    // would be 40 - 68 = -28, so it flips and stands on the anchor's top at 60. With the panel at
    // x 1800 it would span 1870 to 1930, so it slides left to 1860.
    const Case cases[] {
        { "fits", { 500, 500 }, ArrowEdge::top, { 570, 472, 60, 68 }, ArrowEdge::top },
        { "slides left at the right edge", { 1800, 500 }, ArrowEdge::top, { 1860, 472, 60, 68 }, ArrowEdge::top },
        { "on the screen of its anchor", { 1900, 500 }, ArrowEdge::top, { 1970, 472, 60, 68 }, ArrowEdge::top },
        { "flips up at the bottom", { 500, 0 }, ArrowEdge::top, { 570, 60, 60, 68 }, ArrowEdge::bottom },
        { "flips down under the menu bar", { 500, 980 }, ArrowEdge::bottom, { 570, 952, 60, 68 }, ArrowEdge::top },
        { "flips right at the left edge", { -60, 500 }, ArrowEdge::trailing, { 60, 520, 68, 60 }, ArrowEdge::leading },
        { "slides up at the bottom", { 500, -30 }, ArrowEdge::leading, { 620, 0, 68, 60 }, ArrowEdge::leading },
    };
    for (const auto& c : cases) {
        Box<bool> shows { false };
        Input in(Color::red.frame(size(40, 20)).popover(shows.binding(), c.edge, Text(verbatim, "Hi").frame(size(60, 60))), { 200, 100 });
        auto screens = std::make_shared<platform::sim::SimScreens>(in.loop);
        // Added before the popover opens, so that the third case, whose anchor starts at 1980, has
        // a screen of its own.
        screens->add(platform::sim::DisplaySpec::external({ 1280, 800 }));
        platform::sim::SimWorkspace workspace(in.loop);
        auto panels = std::make_shared<platform::sim::SimPanels>(in.loop, *screens, workspace);
        platform::PanelConfiguration config;
        config.contentRect = { c.panel.x, c.panel.y, 200, 100 };
        auto host = panels->makePanel(config);
        in.root().setHostPanel(host);
        in.root().setEnvironment(Environment {}.with<PanelsKey>(panels).with<ScreensKey>(screens));
        in.loop.runUntilIdle();
        shows.value = true;
        in.root().update();
        ASSERT_EQ(host->childWindows().size(), 1u) << c.name;
        EXPECT_EQ(host->childWindows()[0]->frame(), c.expected) << c.name;
        // The content stands clear of the arrow, so where it sits tells the edge the arrow is on.
        auto popover = std::dynamic_pointer_cast<Root>(host->childWindows()[0]->content());
        const Rect hi = findElement(*popover->rootElement(), [](const detail::Element& e) { return e.facts.text == "Hi"; })->frame;
        // The text is centred in a 60 by 60 frame, so its middle is at 30 in both directions
        // unless an arrow pushes the content.
        const Point inset { hi.midX() - 30, hi.midY() - 30 };
        // An arrow on the top or leading edge moves the content by its 8 points. One on the bottom
        // or trailing edge comes after the content and leaves it at zero.
        const Point expectedInset { c.shownEdge == ArrowEdge::leading ? 8.0 : 0.0, c.shownEdge == ArrowEdge::top ? 8.0 : 0.0 };
        EXPECT_EQ(inset, expectedInset) << c.name;
        // The panels, workspace and screens are declared after `in` and would be destroyed before
        // it, so the root is taken down while they still exist.
        in.destroyRoot();
    }
}

}
}

#include "Platform/Sim/SimCursors.hpp"
#include "UI/Hosting.hpp"

namespace tarnwick::ui {
namespace {

// A root hosted in a Sim panel at x 100...300, y 500...600 of the screen, with the platform keys set.
struct Hosted {
    // Wires everything up in the order the parts need: the panel, then the root's host, then the
    // environment. The loop then runs until idle, so a test starts from a settled tree.
    explicit Hosted(View view)
        : in(std::move(view), { 200, 100 }), screens(in.loop), workspace(in.loop),
          panels(std::make_shared<platform::sim::SimPanels>(in.loop, screens, workspace)) {
        platform::PanelConfiguration config;
        config.contentRect = { 100, 500, 200, 100 };
        host = panels->makePanel(config);
        in.root().setHostPanel(host);
        Environment env;
        env.set<PanelsKey>(panels);
        env.set<MenusKey>(menus);
        env.set<CursorsKey>(cursors);
        in.root().setEnvironment(env);
        in.loop.runUntilIdle();
    }
    // Has to stay the first member: those below are initialised in the order of their declaration,
    // and several of them take `in.loop`.
    Input in;
    platform::sim::SimScreens screens;
    platform::sim::SimWorkspace workspace;
    std::shared_ptr<platform::sim::SimPanels> panels;
    std::shared_ptr<platform::sim::SimMenus> menus = std::make_shared<platform::sim::SimMenus>(in.loop);
    std::shared_ptr<platform::sim::SimCursors> cursors = std::make_shared<platform::sim::SimCursors>();
    std::shared_ptr<platform::Panel> host;
};

TEST(Picker, TheMenuStyleOpensItsMenuBelowTheControlWhereverTheClickWas) {
    Box<std::string> mode { "a" };
    Hosted h(View(Picker { "Mode", mode.binding(), { { "a", "Day" }, { "b", "Week" } } }).frame(size(120, 24)));
    // The control shows the title of the selected option, "Day" for "a", so its text is the way to
    // find it.
    const auto* control = findElement(*h.in.root().rootElement(), [](const detail::Element& e) { return e.facts.text == "Day"; });
    ASSERT_TRUE(control);
    // The answer has to be waiting before the click opens the menu.
    h.menus->answerNextPopUp({ { "Week" }, 0.1 });
    // Clicks near the end of the text, away from the leading edge, so a menu opened at the pointer
    // would fail the position checks.
    h.in.click({ control->frame.maxX() - 2, control->frame.midY() });
    ASSERT_EQ(h.menus->popUps().size(), 1u);
    const Point at = h.menus->popUps()[0].location;
    // Centred, the control starts at (100 - 19) / 2 = 40.5 and ends at 59.5. The panel's top is at
    // 600 on the screen, so the menu opens at 540.5.
    EXPECT_EQ(at.y, 600 - 59.5) << "the control's bottom: 19 points high in the middle of the 100 point panel";
    EXPECT_LT(at.x, 100 + control->frame.minX()) << "the control's leading edge, left of the text";
    // The 120 point frame is centred in 200, so it starts at 40, which is 140 on the screen.
    EXPECT_GE(at.x, 100 + 40);
    EXPECT_EQ(mode.value, "b");
}

TEST(Cursors, TheRegionUnderThePointerSetsThePlatformCursorOnTheHostPanel) {
    Box<std::string> name { "" };
    Hosted h(HStack(0, {
        View(TextField { "Name", name.binding() }).frame(width(100)),
        Color::red.frame(size(100, 40)).pointerStyle(Cursor::resizeLeftRight),
    }));
    // The field takes x 0 to 100 and the red square 100 to 200, so these two moves visit one
    // region each at mid height.
    h.in.move({ 50, 50 });
    EXPECT_EQ(h.cursors->current(h.host), platform::CursorShape::iBeam);
    h.in.move({ 150, 50 });
    EXPECT_EQ(h.cursors->current(h.host), platform::CursorShape::resizeLeftRight);
    // The square is 40 high and centred, from y 30 to 70. At y 5 the pointer is above it, and the
    // cursor must go back to the arrow.
    h.in.move({ 150, 5 });
    EXPECT_EQ(h.cursors->current(h.host), platform::CursorShape::arrow);
    EXPECT_EQ(h.cursors->current(), platform::CursorShape::arrow) << "only the host panel's cursor changed";
}

}
}
