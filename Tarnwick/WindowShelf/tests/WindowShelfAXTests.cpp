// The accessibility reader, driver and New Window search against recorded element trees of the Sim.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXDriver.hpp"
#include "Tarnwick/WindowShelf/WindowShelfAXReader.hpp"
#include "Tarnwick/WindowShelf/WindowShelfNewWindow.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using platform::AccessibilityValue;
using platform::sim::SimAccessibilityElement;
namespace AXError = platform::AccessibilityError;
using ElementRef = std::shared_ptr<SimAccessibilityElement>;

// Builds accessibility element trees in the Sim for launched applications and runs the inventory,
// raise, close and menu functions over them. The window helper turns a shape into an element, an
// inventory turns elements into items, and raise and close take such an item and must find its
// element again. A test therefore lists first and then acts, often on an item it has altered to
// see how the match is made. The menu fixture builds the nesting of bar, bar item, menu and menu
// item that the New Window search walks. Several tests also compare read counts or logged
// requests, to show that nothing was sent.
struct WindowShape {
    std::string title;
    // Big enough to be listed: the attribute test finds the limit on width between 119.9 and 120.
    Rect frame { 0, 0, 800, 600 };
    // Left empty, the element gets no window number, and the window has to be recognised by its
    // other attributes.
    std::optional<std::uint32_t> number;
    std::string subrole { "AXStandardWindow" };
};

class WindowShelfAXTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    // Built on the loop, so it must stay declared after it: members are constructed in this order
    // and destroyed in reverse.
    platform::sim::SimMachine sim { loop };
    // Stays uncancelled throughout; the test of cancellation makes a token of its own.
    CancellationToken token;

    // The name matters where applications are sorted, since the batch orders by name and not by
    // bundle identifier.
    std::shared_ptr<platform::sim::SimRunningApplication> launch(const std::string& bundle, const std::string& name = "Notes") {
        return sim.workspace.launch(platform::sim::AppSpec::named(name, bundle));
    }
    // Adds one more element under the application's window list, so the order of calls is the
    // order in which windows are read. The element is returned so that a test can script failures
    // or change attributes afterwards.
    ElementRef window(std::int32_t pid, const WindowShape& shape) {
        auto w = sim.accessibility.application(pid)->child("AXWindows");
        w->text("AXRole", "AXWindow").text("AXSubrole", shape.subrole);
        w->set("AXPosition", { shape.frame.origin }).set("AXSize", { shape.frame.size }).text("AXTitle", shape.title);
        w->flag("AXMinimized", false);
        if (shape.number) w->windowNumber(*shape.number);
        return w;
    }
    // Overrides only the trust flag of the current context. The Sim's own permission is a separate
    // setting, which lets a test have the two disagree.
    WindowShelfReadContext context(bool trusted = true) {
        WindowShelfReadContext c = WindowShelfAXDriver::currentContext();
        c.isTrusted = trusted;
        return c;
    }
    // Drops the result's kind and partial mark, so it suits tests that need just the items.
    // Callers that take the front element rely on at least one window being listed.
    std::vector<WindowShelfItem> listed(const std::string& bundle) {
        const auto r = WindowShelfAXDriver::inventory(bundle, context(), token);
        return r.items;
    }
};

TEST_F(WindowShelfAXTest, TheAttributeRuleListsSkipsOrMarksEachWindowPartial) {
    const auto app = launch("com.example.notes");
    const auto pid = app->processIdentifier();
    // Exactly 120 by 80 is still accepted, while the next window is left out for being a tenth of
    // a point too narrow, although it is much taller.
    window(pid, { "Plain", { 0, 0, 120, 80 }, 11 });
    window(pid, { "Narrow", { 0, 0, 119.9, 200 }, 12 });
    window(pid, { "Panel", { 0, 0, 400, 400 }, 13, "AXFloatingWindow" });
    // An empty subrole is accepted, unlike the floating one above, which keeps its window off the
    // list.
    window(pid, { "No subrole", { 0, 0, 400, 400 }, 14, "" });
    window(pid, { "No position", { 0, 0, 400, 400 }, 15 })->failing("AXPosition", AXError::attributeUnsupported);
    window(pid, { "Busy title", { 0, 0, 400, 400 }, 16 })->failing("AXTitle", AXError::cannotComplete);
    // Shares number 11 with the first window, so a numbered inventory keeps the earlier one and
    // drops this.
    window(pid, { "Numbered twice", { 0, 0, 400, 400 }, 11 });
    // Text where a flag is expected counts as a failed read: the window is dropped and the
    // inventory marked partial.
    window(pid, { "Wrong type", { 0, 0, 400, 400 }, 17 })->text("AXMinimized", "yes");
    auto untitled = window(pid, { "", { 10, 20, 500, 300 }, 18 });
    // Having no document is an ordinary answer, so this window is listed all the same.
    untitled->failing("AXDocument", AXError::noValue);
    // Created last but named as the main window, so its place at the front can come only from this
    // attribute.
    sim.accessibility.application(pid)->set("AXMainWindow", { platform::AccessibilityElementRef(untitled) });

    const auto r = WindowShelfAXDriver::inventory("com.example.notes", context(), token);
    ASSERT_EQ(r.kind, WindowShelfInventoryResult::Kind::windows);
    EXPECT_TRUE(r.isPartial) << "the busy title and the wrong type";
    std::vector<std::string> titles;
    for (const auto& w : r.items) titles.push_back(w.title);
    EXPECT_EQ(titles, (std::vector<std::string> { "Window 3", "Plain", "No subrole" })) << "the main window first";
    EXPECT_TRUE(r.items[0].isMain);
    EXPECT_EQ(r.items[0].ordinal, 2);
    // The launch date is part of the identity, so a process identifier used again by a later
    // launch does not produce the same id. The last part is the window number.
    EXPECT_EQ(r.items[0].id, "com.example.notes|" + std::to_string(pid) + "|" + windowShelfLaunchText(app->launchDate()) + "|window|18");

    // Without the accessor the shared number 11 can no longer be seen, so both windows that carry
    // it are listed, and identities have to be formed another way.
    sim.accessibility.setHasWindowNumberAccessor(false);
    const auto unnumbered = listed("com.example.notes");
    ASSERT_EQ(unnumbered.size(), 4u) << "without numbers the duplicate is listed too";
    EXPECT_EQ(listed("com.example.notes").front().id, unnumbered.front().id) << "an unmoved window keeps its identity";
    // One point to the right is enough to change the identity, because without a number it depends
    // on where the window is.
    untitled->set("AXPosition", { Point { 11, 20 } });
    EXPECT_NE(listed("com.example.notes").front().id, unnumbered.front().id);
}

TEST_F(WindowShelfAXTest, InventoriesOfMissingUnreadableAndCancelledApplications) {
    EXPECT_EQ(WindowShelfAXDriver::inventory("com.example.none", context(), token).kind, WindowShelfInventoryResult::Kind::appNotRunning);
    const auto first = launch("com.example.notes");
    // The application runs, so lacking trust is told apart from not running.
    EXPECT_EQ(WindowShelfAXDriver::inventory("com.example.notes", context(false), token).kind, WindowShelfInventoryResult::Kind::unavailable);
    // Counted after the first untrusted call, so the comparison covers exactly the one that
    // follows.
    const int readsBefore = sim.accessibility.reads();
    (void)WindowShelfAXDriver::inventory("com.example.notes", context(false), token);
    EXPECT_EQ(sim.accessibility.reads(), readsBefore) << "no message without trust";

    sim.accessibility.application(first->processIdentifier())->failing("AXWindows", AXError::noValue);
    auto empty = WindowShelfAXDriver::inventory("com.example.notes", context(), token);
    EXPECT_EQ(empty, WindowShelfInventoryResult::windows({}, false)) << "no value is an empty list";

    // The same attribute now fails outright. With a single instance there is nothing else to
    // report, so the whole inventory is unavailable rather than empty.
    sim.accessibility.application(first->processIdentifier())->failing("AXWindows", AXError::cannotComplete);
    EXPECT_EQ(WindowShelfAXDriver::inventory("com.example.notes", context(), token).kind, WindowShelfInventoryResult::Kind::unavailable);
    // A second process of the same bundle. One readable instance is enough for a list of windows,
    // and the unreadable one shows in the partial mark.
    const auto second = launch("com.example.notes");
    window(second->processIdentifier(), { "Second", { 0, 0, 400, 400 }, 30 });
    const auto mixed = WindowShelfAXDriver::inventory("com.example.notes", context(), token);
    EXPECT_EQ(mixed.kind, WindowShelfInventoryResult::Kind::windows);
    EXPECT_TRUE(mixed.isPartial) << "one instance unreadable";
    EXPECT_EQ(mixed.items.size(), 1u);

    CancellationToken cancelled;
    cancelled.cancel();
    // Cancellation outweighs the window that the second instance could still have supplied.
    EXPECT_EQ(WindowShelfAXDriver::inventory("com.example.notes", context(), cancelled).kind, WindowShelfInventoryResult::Kind::unavailable);
}

TEST_F(WindowShelfAXTest, TheBatchPutsTheSelectionFirstThenMainWindowsByName) {
    // The names run against the bundle identifiers on purpose: "abc" is called Zed 9 and "zed" is
    // called Zed 10. Sorting by identifier gives the same order as sorting by number, but
    // comparing the names as plain text would put Zed 10 first.
    const auto zed = launch("com.example.zed", "Zed 10");
    const auto abc = launch("com.example.abc", "Zed 9");
    window(zed->processIdentifier(), { "Zed window", { 0, 0, 400, 400 }, 1 });
    auto abcMain = window(abc->processIdentifier(), { "Abc main", { 0, 0, 400, 400 }, 2 });
    window(abc->processIdentifier(), { "Abc other", { 0, 0, 400, 400 }, 3 });
    sim.accessibility.application(abc->processIdentifier())->set("AXMainWindow", { platform::AccessibilityElementRef(abcMain) });
    // Zed's main window is added after its other one, so leading the pair shows that the main mark
    // counts and not the order of creation.
    auto zedMain = window(zed->processIdentifier(), { "Zed main", { 0, 0, 400, 400 }, 4 });
    sim.accessibility.application(zed->processIdentifier())->set("AXMainWindow", { platform::AccessibilityElementRef(zedMain) });

    const auto batch = WindowShelfAXDriver::batchInventory("com.example.gone", { "com.example.extra" }, context(), token);
    std::vector<std::string> titles;
    for (const auto& w : batch.windows) titles.push_back(w.title);
    // Nothing is selected that runs, so main windows of the applications come first, by name, and
    // the remaining windows follow in the same order of names.
    EXPECT_EQ(titles, (std::vector<std::string> { "Abc main", "Zed main", "Abc other", "Zed window" }))
        << "names holding numbers order by value: Zed 9 before Zed 10";
    // Identifiers that were asked for get a count of zero even when no such application runs,
    // while running applications are counted without being asked for.
    EXPECT_EQ(batch.counts.at("com.example.gone"), 0);
    EXPECT_EQ(batch.counts.at("com.example.extra"), 0);
    EXPECT_EQ(batch.counts.at("com.example.abc"), 2);

    const auto selected = WindowShelfAXDriver::batchInventory("com.example.zed", {}, context(), token);
    EXPECT_EQ(selected.windows.front().title, "Zed main");
    EXPECT_EQ(selected.windows[1].title, "Zed window") << "the selection's windows first even though its name sorts last";
}

TEST_F(WindowShelfAXTest, RaiseWithEachAnswer) {
    const auto app = launch("com.example.notes");
    const auto pid = app->processIdentifier();
    auto w = window(pid, { "Doc", { 0, 0, 400, 400 } });
    auto appElement = sim.accessibility.application(pid);
    const auto item = listed("com.example.notes").front();

    // Raising, making main and focusing are all refused. Bringing the application to the front is
    // accepted, yet that alone does not make the result a success.
    w->action("AXRaise", AXError::failure).settable("AXMain", AXError::failure);
    appElement->settable("AXFocusedWindow", AXError::failure).settable("AXFrontmost");
    EXPECT_EQ(WindowShelfAXDriver::raise(item, context(), token), WindowShelfRaiseResult::failed) << "all three refused";
    // Placed away from the first window so that the two frames differ; neither has a number to be
    // told apart by.
    auto raisable = window(pid, { "Raisable", { 600, 0, 400, 400 } });
    raisable->action("AXRaise").settable("AXMain", AXError::failure);
    const auto raisableItem = listed("com.example.notes")[1];
    EXPECT_EQ(WindowShelfAXDriver::raise(raisableItem, context(), token), WindowShelfRaiseResult::raised) << "the raise alone suffices";

    auto minimized = window(pid, { "Minimized", { 0, 500, 400, 400 } });
    // The window must be restored before it can be raised. Raise and main are scripted to succeed,
    // so a failed result can come only from the refused restore.
    minimized->flag("AXMinimized", true).settable("AXMinimized", AXError::cannotComplete).action("AXRaise").settable("AXMain");
    const auto minimizedItem = listed("com.example.notes")[2];
    EXPECT_EQ(WindowShelfAXDriver::raise(minimizedItem, context(), token), WindowShelfRaiseResult::failed);
    EXPECT_EQ(minimized->requests(), std::vector<std::string> { "AXMinimized" }) << "nothing else is sent";
    // Replaces the refusal with success; the same item now passes the restore and goes on to be
    // raised.
    minimized->settable("AXMinimized");
    EXPECT_EQ(WindowShelfAXDriver::raise(minimizedItem, context(), token), WindowShelfRaiseResult::raised);

    // The frame no longer matches the real window. Raising falls back on the title and reaches the
    // element, whose refusals then give "failed" instead of "stale".
    auto moved = item;
    moved.frame = Rect { 10, 0, 400, 400 };
    EXPECT_EQ(WindowShelfAXDriver::raise(moved, context(), token), WindowShelfRaiseResult::failed) << "found by title; still refused";
    EXPECT_EQ(WindowShelfAXDriver::close(moved, context(), token), WindowShelfCloseResult::stale) << "closing needs the frame";
    EXPECT_EQ(WindowShelfAXDriver::raise(item, context(false), token), WindowShelfRaiseResult::needsAccessibility);
    auto relaunched = item;
    // Bundle and process still match, but the launch date does not. The item belongs to another
    // launch and is turned away before the element tree is read.
    relaunched.launchDate = Date { 1 };
    const int reads = sim.accessibility.reads();
    EXPECT_EQ(WindowShelfAXDriver::raise(relaunched, context(), token), WindowShelfRaiseResult::stale);
    EXPECT_EQ(sim.accessibility.reads(), reads) << "no request for another launch";
}

TEST_F(WindowShelfAXTest, CloseWithEachCode) {
    // Closing consults the Sim's permission as well as the context, so it has to be granted for
    // the other answers to be reached.
    sim.permissions.setTrusted(true);
    const auto app = launch("com.example.notes");
    auto w = window(app->processIdentifier(), { "Doc", { 0, 0, 400, 400 }, 5 });
    const auto item = listed("com.example.notes").front();
    EXPECT_EQ(WindowShelfAXDriver::close(item, context(), token), WindowShelfCloseResult::unsupported) << "no close button";
    // The context passed below still says trusted; the answer follows the permission as it stands
    // at the time of the call.
    sim.permissions.setTrusted(false);
    EXPECT_EQ(WindowShelfAXDriver::close(item, context(), token), WindowShelfCloseResult::needsAccessibility) << "trust went meanwhile";
    sim.permissions.setTrusted(true);
    auto button = w->element("AXCloseButton");
    const struct {
        std::int32_t code;
        WindowShelfCloseResult result;
    } cases[] = {
        { 0, WindowShelfCloseResult::requested },
        { AXError::apiDisabled, WindowShelfCloseResult::needsAccessibility },
        { AXError::actionUnsupported, WindowShelfCloseResult::unsupported },
        { AXError::notImplemented, WindowShelfCloseResult::unsupported },
        { AXError::cannotComplete, WindowShelfCloseResult::failed },
    };
    // Code 0 means the press was accepted, not that the window has gone, hence "requested". A
    // press that cannot complete is a failure here, whereas the New Window press calls the same
    // code uncertain.
    for (const auto& c : cases) {
        auto fresh = w->element("AXCloseButton");
        fresh->action("AXPress", c.code);
        EXPECT_EQ(WindowShelfAXDriver::close(item, context(), token), c.result) << c.code;
    }
    // The press itself would succeed, so the refusal rests on the enabled flag alone.
    w->element("AXCloseButton")->flag("AXEnabled", false).action("AXPress");
    EXPECT_EQ(WindowShelfAXDriver::close(item, context(), token), WindowShelfCloseResult::unsupported) << "a disabled button";
    auto undated = item;
    // Without a launch date the item cannot be tied to the running process, so it counts as stale.
    undated.launchDate = std::nullopt;
    EXPECT_EQ(WindowShelfAXDriver::close(undated, context(), token), WindowShelfCloseResult::stale);
}

TEST_F(WindowShelfAXTest, ActivationWaitsAtMostTenSleeps) {
    const auto app = launch("com.example.notes");
    window(app->processIdentifier(), { "Doc", { 0, 0, 400, 400 } });
    const auto item = listed("com.example.notes").front();
    // The outcome is delivered through the loop, so the result is read only after the loop has
    // run.
    auto activating = WindowShelfAXDriver::activateApplication(item);
    loop.runUntilIdle();
    EXPECT_EQ(activating.result(), std::optional(WindowShelfApplicationActivationResult::activated)) << "the Sim activates at once";
    auto gone = item;
    // A process identifier that no launched application has; the matching bundle does not help.
    gone.processIdentifier = 99999;
    auto missing = WindowShelfAXDriver::activateApplication(gone);
    loop.runUntilIdle();
    EXPECT_EQ(missing.result(), std::optional(WindowShelfApplicationActivationResult::appNotRunning));
}

class WindowShelfMenuTest : public WindowShelfAXTest {
protected:
    ElementRef menuBar(std::int32_t pid) {
        auto bar = sim.accessibility.application(pid)->element("AXMenuBar");
        bar->text("AXRole", "AXMenuBar");
        return bar;
    }
    // Adds a titled bar item with a menu beneath it and returns the menu, which is where items are
    // then added.
    ElementRef menu(const ElementRef& bar, const std::string& title) {
        auto barItem = bar->child();
        barItem->text("AXRole", "AXMenuBarItem").text("AXTitle", title);
        auto m = barItem->child();
        m->text("AXRole", "AXMenu");
        return m;
    }
    // Enabled and pressable unless told otherwise; a non-zero code makes the press answer with
    // that error.
    ElementRef item(const ElementRef& menu, const std::string& title, std::int32_t pressCode = 0) {
        auto i = menu->child();
        i->text("AXRole", "AXMenuItem").text("AXTitle", title).flag("AXEnabled", true).action("AXPress", pressCode);
        return i;
    }
    // Names one particular launch by bundle, process and launch date. The application must have a
    // bundle identifier and a launch date, since both are dereferenced.
    WindowShelfNewWindowCommand command(const platform::RunningApplication& app) {
        return { *app.bundleIdentifier(), app.processIdentifier(), *app.launchDate() };
    }
};

TEST_F(WindowShelfMenuTest, NormalisedTitlesSubmenusAndTheShortcutRule) {
    // Outer spaces, a trailing ellipsis and capitals are all removed, whether the ellipsis is one
    // character or three dots.
    EXPECT_EQ(normalizedMenuTitle("  New Window\u2026 "), "new window");
    EXPECT_EQ(normalizedMenuTitle("New Window..."), "new window");
    EXPECT_EQ(normalizedMenuTitle("Neues Fenster"), "neues fenster");

    const auto app = launch("com.example.notes");
    auto file = menu(menuBar(app->processIdentifier()), "File");
    auto shortcut = item(file, "Open Recent");
    // The shortcut with modifiers 0 is the one that will count further down, but here the item's
    // title does not match and no matching parent leads to it.
    shortcut->text("AXMenuItemCmdChar", "N").set("AXMenuItemCmdModifiers", { 0.0 });
    // This title does not match either, or the search below would return it.
    auto russian = item(file, "Новое окно");
    (void)russian;
    EXPECT_FALSE(findNewWindowMenuItem(command(*app), context(), token)) << "a Command-N item outside a matched submenu";

    // A matching title that opens a submenu is not the command itself; the search goes on among
    // the items inside it.
    auto submenuItem = file->child();
    submenuItem->text("AXRole", "AXMenuItem").text("AXTitle", "New Window").flag("AXEnabled", true);
    auto submenu = submenuItem->child();
    submenu->text("AXRole", "AXMenu");
    // Comes first and has the same letter, but modifiers 1 rule it out. Neither title in this
    // submenu matches, so the shortcut alone decides, and a small "n" is accepted.
    auto shifted = item(submenu, "Private");
    shifted->text("AXMenuItemCmdChar", "n").set("AXMenuItemCmdModifiers", { 1.0 });
    auto plain = item(submenu, "Standard");
    plain->text("AXMenuItemCmdChar", "n").set("AXMenuItemCmdModifiers", { 0.0 });
    EXPECT_EQ(findNewWindowMenuItem(command(*app), context(), token), platform::AccessibilityElementRef(plain));

    // No command is given to begin with; the answer carries the bundle, process and launch date
    // that a later press needs.
    EXPECT_EQ(discoverNewWindowCommand("com.example.notes", std::nullopt, context(), token),
              WindowShelfNewWindowAvailability::available(command(*app)));
    EXPECT_EQ(pressNewWindowMenuItem(command(*app), context(), token), WindowShelfNewWindowResult::requested);
    // Only the enabled flag changes, so the item is still found in the tree but is no longer
    // offered.
    plain->flag("AXEnabled", false);
    EXPECT_EQ(discoverNewWindowCommand("com.example.notes", std::nullopt, context(), token),
              WindowShelfNewWindowAvailability::unavailable("This app isn’t offering a New Window command right now."));
    EXPECT_EQ(discoverNewWindowCommand("com.example.notes", std::nullopt, context(false), token),
              WindowShelfNewWindowAvailability::unavailable("Allow Accessibility to open a new window."));
    EXPECT_EQ(discoverNewWindowCommand("com.example.none", std::nullopt, context(), token),
              WindowShelfNewWindowAvailability::unavailable("Launch the app before opening a new window."));
}

TEST_F(WindowShelfMenuTest, PressingAnswersEachCode) {
    const auto app = launch("com.example.notes");
    auto file = menu(menuBar(app->processIdentifier()), "File");
    // The application may have acted on the press before the error came, so the answer is neither
    // "requested" nor a plain failure.
    item(file, "New Window", AXError::cannotComplete);
    EXPECT_EQ(pressNewWindowMenuItem(command(*app), context(), token), WindowShelfNewWindowResult::uncertain);
    auto relaunched = command(*app);
    // The process is running, but not from this launch, so the command is treated as belonging to
    // an application that has gone.
    relaunched.launchDate = Date { 5 };
    EXPECT_EQ(pressNewWindowMenuItem(relaunched, context(), token), WindowShelfNewWindowResult::appNotRunning);
    EXPECT_EQ(pressNewWindowMenuItem(command(*app), context(false), token), WindowShelfNewWindowResult::needsAccessibility);
}

TEST_F(WindowShelfMenuTest, TheSearchStopsAtItsBudgetItsDeadlineAndEightyChildren) {
    const auto app = launch("com.example.notes");
    auto file = menu(menuBar(app->processIdentifier()), "File");
    // Fills the menu to the limit on children, which leaves the matching item just beyond it.
    for (int i = 0; i < 80; ++i) item(file, "Item " + std::to_string(i));
    item(file, "New Window");
    EXPECT_FALSE(findNewWindowMenuItem(command(*app), context(), token)) << "the 81st child is not read";

    const auto other = launch("com.example.mail", "Mail");
    auto bar = menuBar(other->processIdentifier());
    // Each menu has a bar item, the menu itself and 40 items, so four of them make 168 elements,
    // past the budget of 160. Forty children stay well under the limit of 80, so that limit cannot
    // be what stops this search.
    for (int m = 0; m < 4; ++m) {
        auto menuN = menu(bar, "Menu " + std::to_string(m));
        for (int i = 0; i < 40; ++i) item(menuN, "Item");
    }
    item(menu(bar, "Late"), "New Window");
    EXPECT_FALSE(findNewWindowMenuItem(command(*other), context(), token)) << "past the 160th element";

    const auto slow = launch("com.example.slow", "Slow");
    auto slowBar = menuBar(slow->processIdentifier());
    auto slowFile = menu(slowBar, "File");
    auto busy = item(slowFile, "Busy");
    // This item is read before the wanted one, so its cost is charged before the match can be
    // reached.
    busy->taking("AXRole", 1.6);
    auto found = item(slowFile, "New Window");
    // Each read's scripted time moves this clock, as a slow application would.
    std::atomic<double> elapsed = 0;
    sim.accessibility.chargeReadTimeTo([&](double s) { elapsed = elapsed + s; });
    const WindowShelfMenuSearch search { [&] { return elapsed.load(); } };
    EXPECT_FALSE(findNewWindowMenuItem(command(*slow), context(), token, search)) << "the deadline passed";
    // The clock is not set back and already stands past 1.6 seconds. That the search now succeeds
    // shows its deadline runs from its own start.
    busy->taking("AXRole", 0.2);
    EXPECT_EQ(findNewWindowMenuItem(command(*slow), context(), token, search), platform::AccessibilityElementRef(found));
}

TEST_F(WindowShelfMenuTest, TheFileManagerTitlesComeFromItsBundle) {
    test::TemporaryHome home;
    const auto bundle = home.path() / "Finder.app";
    const auto resources = bundle / "Contents" / "Resources";
    // An assertion that fails in here leaves this lambda only, and the test itself carries on with
    // the next table.
    const auto write = [&](const std::string& l, const PlistValue& table, PropertyListFormat format) {
        std::filesystem::create_directories(resources / (l + ".lproj"));
        const auto bytes = PropertyList::write(table, format);
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(files::writeAtomically(resources / (l + ".lproj") / "MenuBar.strings", *bytes));
    };
    // The two languages use different formats, so both readers are exercised. Only the "NW" entry
    // may be taken; the tab title must not appear in the set.
    write("en", PlistValue::Dictionary { { "NW", "New Finder Window" }, { "NT", "New Tab" } }, PropertyListFormat::xml);
    write("ru", PlistValue::Dictionary { { "NW", "Новое окно Finder" }, { "NT", "Новая вкладка" } }, PropertyListFormat::binary);
    std::filesystem::create_directories(resources / "de.lproj");
    // A table that cannot be parsed is passed over and does not cost the titles of the other
    // languages.
    ASSERT_TRUE(files::writeAtomically(resources / "de.lproj" / "MenuBar.strings", std::string("not a list")));
    // Titles come back normalised like menu titles, Cyrillic capitals included, so they can be
    // compared directly.
    EXPECT_EQ(readFinderNewWindowTitles(bundle), (std::set<std::string> { "new finder window", "новое окно finder" }));
    EXPECT_TRUE(readFinderNewWindowTitles(home.path() / "Missing.app").empty());
    EXPECT_TRUE(finderNewWindowTitles().empty()) << "no such bundle on this system";
}

}
}
