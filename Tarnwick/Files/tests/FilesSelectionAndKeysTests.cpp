// Selection by clicks, arrows and the context menu, the filter, nudges and the reorder rule, and the pane's
// keys through the native side's key monitor.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesFilterField.hpp"
#include "Tarnwick/Files/FilesLocalDrag.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "UI/Gestures.hpp"

namespace tarnwick {
namespace {

using test::FilesScratch;
namespace mod = ui::modifierFlag;

using test::entryNamed;

// Gives the tests a tray of entries named by letters, so selections and orders can be written as
// short strings. The selection rules work on ids and the store's order, which is why no files are
// needed.
class FilesSelection : public test::FilesPaneFixture {
protected:
    // The ids in the order the tray was made. They are not touched by later moves, so a letter
    // keeps naming the same entry after a reorder.
    std::vector<Uuid> ids;

    // A loaded tray of entries named by the letters given (no files behind them).
    void tray(const std::string& letters) {
        std::vector<FilesTrayEntry> entries;
        ids.clear();
        for (char c : letters) {
            entries.push_back(entryNamed(std::string(1, c) + ".txt"));
            ids.push_back(entries.back().id);
        }
        // Marked as loaded by hand, with the entries put in directly instead of read from a
        // catalog.
        store->loaded = true;
        store->entries = entries;
    }
    // A reference to the store's own entries, so the session is handed the present order.
    const std::vector<FilesTrayEntry>& source() const { return store->entries.get(); }
    // The letter is used as an index without a check, so the tray must start at A and run without
    // gaps, and the letter must be in it.
    Uuid at(char letter) const { return ids[std::size_t(letter - 'A')]; }
    std::set<Uuid> set(const std::string& letters) const {
        std::set<Uuid> out;
        for (char c : letters) out.insert(at(c));
        return out;
    }
    // The first byte of each name in store order, which reads the tray back as a string such as
    // "EABCD".
    std::string order() const {
        std::string out;
        for (const auto& e : store->entries.get()) out += e.name[0];
        return out;
    }
};

// Follows one series of clicks in which each builds on the selection and anchor left by the one
// before, so the order of the calls is part of the test.
TEST_F(FilesSelection, ClicksWithShiftAndCommandFollowTheAnchor) {
    tray("ABCDE");
    session->selectWithPointer(at('B'), 0, source(), false);
    session->selectWithPointer(at('D'), mod::shift, source(), false);
    EXPECT_EQ(session->selectedIDs.get(), set("BCD"));
    // Shift with Command adds the range from the anchor to the clicked entry: A to B joins B, C,
    // D. The anchor stays at B while the focus goes to A, so the next Shift-click would still
    // measure from B.
    session->selectWithPointer(at('A'), mod::shift | mod::command, source(), false);
    EXPECT_EQ(session->selectedIDs.get(), set("ABCD"));
    EXPECT_EQ(session->anchorID.get(), at('B'));
    EXPECT_EQ(session->focusedID.get(), at('A'));

    // Control toggles as Command does.
    session->selectWithPointer(at('E'), mod::control, source(), false);
    // A toggle adds E to the four entries and, unlike the Shift-clicks, moves the anchor to the
    // clicked entry.
    EXPECT_EQ(session->selectedIDs.get(), set("ABCDE"));
    EXPECT_EQ(session->anchorID.get(), at('E'));

    session->selectWithPointer(at('C'), 0, source(), false);
    // Toggling off the one selected entry leaves nothing selected, yet the anchor stays on it for
    // a later Shift-click. The true passed last comes back in the scroll request.
    session->selectWithPointer(at('C'), mod::command, source(), true);
    EXPECT_TRUE(session->selectedIDs->empty());
    EXPECT_EQ(session->anchorID.get(), at('C'));
    EXPECT_EQ(session->scrollRequest.get(), (FilesScrollRequest { at('C'), true }));
}

TEST_F(FilesSelection, AHiddenEntryOrAMissingAnchorAreHandledAsTheRulesSay) {
    tray("ABC");
    session->filterQuery = "B";
    session->selectWithPointer(at('A'), 0, source(), false);  // hidden by the filter
    EXPECT_TRUE(session->selectedIDs->empty());
    // A click on an entry that the filter hides selects nothing and must not ask for a scroll to
    // it either.
    EXPECT_FALSE(session->scrollRequest->id.has_value());

    session->anchorID = at('A');  // hidden anchor: Shift selects the clicked entry alone
    session->selectWithPointer(at('B'), mod::shift, source(), false);
    EXPECT_EQ(session->selectedIDs.get(), set("B"));
    // The clicked entry replaces the hidden anchor, so the next range starts from something
    // visible.
    EXPECT_EQ(session->anchorID.get(), at('B'));
}

TEST_F(FilesSelection, AClickInALargerSelectionNarrowsItAndTheContextMenuKeepsIt) {
    tray("ABCD");
    session->applySelection({ set("ABC"), at('A'), at('A') });
    session->selectFromGallery(at('B'), mod::command, source());
    EXPECT_EQ(session->selectedIDs.get(), set("AC")) << "Command-click still toggles";
    // The toggle changed the selection, so the three entries are selected again to give the plain
    // click the same start.
    session->applySelection({ set("ABC"), at('A'), at('A') });
    session->selectFromGallery(at('B'), 0, source());
    EXPECT_EQ(session->selectedIDs.get(), set("B")) << "a plain click selects the entry alone";
    EXPECT_EQ(session->anchorID.get(), at('B'));
    EXPECT_EQ(session->focusedID.get(), at('B'));
    // Focus is put on B, away from the entry clicked next, so that its move to C can be seen.
    session->applySelection({ set("ABC"), at('A'), at('B') });

    // Opened beforehand to show that a context menu closes the More menu while still holding the
    // island open.
    session->showsMore = true;
    session->selectForContextMenu(at('C'), source());
    EXPECT_EQ(session->selectedIDs.get(), set("ABC"));
    EXPECT_EQ(session->focusedID.get(), at('C'));
    EXPECT_EQ(session->contextMenuID.get(), at('C'));
    EXPECT_FALSE(session->showsMore.get());
    EXPECT_TRUE(session->keepsIslandOpen.get());

    // D lies outside the selection, so here the context menu selects it alone and moves the
    // anchor, where a click inside kept the three entries.
    session->selectForContextMenu(at('D'), source());
    EXPECT_EQ(session->selectedIDs.get(), set("D"));
    EXPECT_EQ(session->anchorID.get(), at('D'));
}

// Seven entries make the rows ABC, DEF and G, at positions 0 to 6. An offset of 1 is a step
// sideways and 3 a step of one row, negative going back.
TEST_F(FilesSelection, ArrowsMoveOverThreeColumnsWithAShortLastRow) {
    tray("ABCDEFG");
    struct Case {
        std::optional<char> focus;
        int offset;
        char expected;
    };
    // Without a focus the direction decides where to start: forward or down takes the first entry,
    // back or up the last. A row step from the first or last row towards the edge keeps the focus
    // where it is.
    const std::vector<Case> cases {
        { 'E', 3, 'G' },  // position 4, row 1 → min(2 × 3 + 1, 6)
        { 'F', 3, 'G' },  // position 5 → min(8, 6)
        { 'G', 3, 'G' },  // the last row stays
        { 'B', -3, 'B' }, // the first row stays
        { 'E', -3, 'B' },
        { 'A', -1, 'A' },
        { 'G', 1, 'G' },
        { std::nullopt, 1, 'A' },
        { std::nullopt, -1, 'G' },
        { std::nullopt, 3, 'A' },
        { std::nullopt, -3, 'G' },
    };
    for (const auto& c : cases) {
        // Three entries are selected before each move, so the check below also proves that a move
        // without extending reduces the selection to the focused entry, even when the focus stays
        // put.
        session->applySelection({ set("ABC"), std::nullopt, c.focus ? std::optional<Uuid>(at(*c.focus)) : std::nullopt });
        session->moveFocus(c.offset, false, *store);
        EXPECT_EQ(session->focusedID.get(), at(c.expected)) << (c.focus ? *c.focus : '-') << " " << c.offset;
        EXPECT_EQ(session->selectedIDs.get(), set(std::string(1, c.expected)));
    }
    session->applySelection({ set("B"), at('B'), at('B') });
    // Extending goes from B at position 1 to E at position 4 and selects the range from the
    // anchor, B to E.
    session->moveFocus(3, true, *store);
    EXPECT_EQ(session->selectedIDs.get(), set("BCDE"));
}

TEST_F(FilesSelection, TheFilterIgnoresCaseAndAccentsAndABlankQuery) {
    std::vector<FilesTrayEntry> entries { entryNamed("Résumé.pdf"), entryNamed("notes.txt") };
    // A query of blanks is trimmed to nothing and lets both entries through.
    EXPECT_EQ(filterEntries(entries, "   ").size(), 2u);
    // The space and the line break around the query are trimmed, and plain capitals match the
    // accented small letters.
    const auto found = filterEntries(entries, " RESUME\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Résumé.pdf");
    EXPECT_TRUE(filterEntries(entries, "xyz").empty());
}

TEST_F(FilesSelection, NudgesAndReordersFollowTheirRules) {
    tray("ABCDE");
    const auto a = at('A'), b = at('B'), c = at('C'), d = at('D'), e = at('E');
    const std::vector<Uuid> four { a, b, c, d };
    // Each selected entry changes places with the neighbour before it: B passes A and D passes C.
    EXPECT_EQ(nudgedEntryIDs({ b, d }, -1, four), (std::vector<Uuid> { b, a, d, c }));
    // A is at the edge and cannot move, and B must not jump over it because A is selected too.
    // Selected entries keep their order among themselves.
    EXPECT_EQ(nudgedEntryIDs({ a, b }, -1, four), four);
    EXPECT_EQ(nudgedEntryIDs({ c, d }, 1, four), four);
    // A step of 2 leaves the order as it was.
    EXPECT_EQ(nudgedEntryIDs({ b }, 2, four), four);

    // The moved entries are taken out and put in front of the target: A, C, E remain, and B, D go
    // before A.
    EXPECT_EQ(reorderedEntryIDs({ b, d }, a, ids), (std::vector<Uuid> { b, d, a, c, e }));
    // The moved entries keep their order in the tray, whatever order they are passed in.
    EXPECT_EQ(reorderedEntryIDs({ d, b }, a, ids), (std::vector<Uuid> { b, d, a, c, e }));
    // No target means the end of the tray.
    EXPECT_EQ(reorderedEntryIDs({ b, d }, std::nullopt, ids), (std::vector<Uuid> { a, c, e, b, d }));
    // A target that is itself being moved gives no place to drop, so there is no result. The same
    // holds for an unknown id and for nothing to move.
    EXPECT_FALSE(reorderedEntryIDs({ b, d }, b, ids));
    EXPECT_FALSE(reorderedEntryIDs({ Uuid::random() }, std::nullopt, ids));
    EXPECT_FALSE(reorderedEntryIDs({}, std::nullopt, ids));
    // Moving everything is a valid request that returns the same order, not an empty result.
    EXPECT_EQ(reorderedEntryIDs(ids, std::nullopt, ids), ids);

    // The same rule through the store, where the new order arrives on the loop and has to be
    // waited for.
    reorderDraggedEntries({ e }, a, store);
    ASSERT_TRUE(loop.runUntil([&] { return order() == "EABCD"; }, 10));
}

// The second move is asked for before the loop has run. It must build on the first, ABCD to ABDC
// to ADBC; working from the old order again would stop at ABDC.
TEST_F(FilesSelection, TwoQuickMovesEarlierMoveTheSelectionTwoPlaces) {
    tray("ABCD");
    session->applySelection({ set("D"), at('D'), at('D') });
    session->moveSelection(-1, store);
    session->moveSelection(-1, store);
    ASSERT_TRUE(loop.runUntil([&] { return order() == "ADBC"; }, 10)) << order();
    // The expected order could be a passing state, so whatever is still queued runs before it is
    // checked again.
    loop.runUntilIdle();
    EXPECT_EQ(order(), "ADBC");
    EXPECT_FALSE(store->lastError->has_value());
    EXPECT_EQ(session->selectedIDs.get(), set("D"));
}

// The native side bound to an anchor in a panel of the Sim, keys sent as the key window's events.
class FilesKeys : public FilesSelection {
protected:
    std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    std::shared_ptr<FilesNativeAnchorView> anchor { std::make_shared<FilesNativeAnchorView>() };
    int dismissals = 0;

    // Leaves the pane attached for each test: the anchor is put into the panel first and then
    // bound with the store, the coordinator and a closure that counts dismissals.
    FilesKeys() {
        tray("ABCD");
        panel->setCanBecomeKeyWindow(true);
        panel->orderFrontRegardless();
        anchor->setWindow(panel);
        session->native().attach(anchor, store, *coordinator, [this] { ++dismissals; });
    }
    // True when the monitor consumed the key.
    bool press(std::uint16_t code, std::string characters = {}, std::uint64_t modifiers = 0,
               std::shared_ptr<platform::Panel> window = nullptr) {
        auto event = platform::Event::key(platform::EventType::keyDown, code, std::move(characters), modifiers);
        // Without a window of its own the event belongs to the fixture's panel; a test passes
        // another one to show that its keys are left alone.
        event.window = window ? window : panel;
        // handleKeyDown returns true for a key that is passed on, hence the negation.
        return !session->native().handleKeyDown(event);
    }
};

TEST_F(FilesKeys, TypingFiltersDeleteShortensAndModifiedKeysPassOn) {
    // No filter is open yet: the first letter opens it and is also entered as text.
    EXPECT_TRUE(press(0, "a"));
    EXPECT_TRUE(press(11, "b"));
    EXPECT_EQ(session->filterQuery.get(), "ab");
    EXPECT_TRUE(session->isFilterEditing.get());
    EXPECT_TRUE(press(51));
    EXPECT_EQ(session->filterQuery.get(), "a");
    // Shift still types. Option, like Tab below, is left to others and does not reach the query.
    EXPECT_TRUE(press(40, "K", mod::shift));
    EXPECT_EQ(session->filterQuery.get(), "aK");
    EXPECT_FALSE(press(0, "å", mod::option));
    EXPECT_FALSE(press(48, "\t"));
    EXPECT_TRUE(press(0, "\x01", mod::control));  // ctrl-A selects all instead of typing
    EXPECT_EQ(session->filterQuery.get(), "aK");
    session->clearFilter(store.get());
    EXPECT_FALSE(press(51));  // Delete with an empty query passes on

    // While the organize menu is open, letters are passed on and leave the query empty.
    session->showsOrganize = true;
    EXPECT_FALSE(press(0, "x"));
    EXPECT_EQ(session->filterQuery.get(), "");
}

TEST_F(FilesKeys, ShortcutsTakeCommandOrControlAndReturnRenamesOneEntry) {
    EXPECT_TRUE(press(0, "a", mod::command));
    EXPECT_EQ(session->selectedIDs.get(), set("ABCD"));
    EXPECT_TRUE(press(36));  // four selected: consumed, no rename
    EXPECT_FALSE(session->renameID->has_value());
    session->applySelection({ set("B"), at('B'), at('B') });
    // The keypad's Enter acts like Return. With exactly one entry selected it begins the rename
    // that four selected entries did not.
    EXPECT_TRUE(press(76));
    EXPECT_EQ(session->renameID.get(), at('B'));
    // Closed by hand, so the shortcuts that follow are not sent while a rename is open.
    session->renameID = std::nullopt;

    EXPECT_TRUE(press(3, "\x06", mod::control | mod::shift));  // ctrl-shift-F starts the filter
    EXPECT_TRUE(session->isFilterEditing.get());
    // The filter is open but its query is empty, and the arrow still moves through the entries,
    // from B to C.
    EXPECT_TRUE(press(124));  // right arrow
    EXPECT_EQ(session->focusedID.get(), at('C'));
    EXPECT_TRUE(press(126));  // up in the first row keeps the focus, reducing the selection
    EXPECT_EQ(session->selectedIDs.get(), set("C"));
}

// Everything Escape can close is set at once, so the order of the checks below is the order of
// precedence. Each press may undo one step and must leave the later ones alone.
TEST_F(FilesKeys, EscapeStepsBackOneThingAtATimeThenDismisses) {
    session->applySelection({ set("AB"), at('A'), at('A') });
    session->isArrangingTray = true;
    session->filterQuery = "a";
    session->showsMore = true;
    session->showsConflict = true;
    session->renameID = at('A');
    session->isReordering = true;
    session->isDragging = true;
    // Presses Escape once and only then evaluates the condition. It is passed as a closure because
    // its value before the press would say nothing.
    const auto closes = [&](std::function<bool()> closed) {
        EXPECT_TRUE(press(53));
        return closed();
    };
    EXPECT_TRUE(closes([&] { return !session->isReordering.get() && !session->isDragging.get(); }));
    EXPECT_TRUE(closes([&] { return !session->renameID->has_value(); }));
    // The More menu must still be open here, which shows that one press does not close both.
    EXPECT_TRUE(closes([&] { return !session->showsConflict.get() && session->showsMore.get(); }));
    EXPECT_TRUE(closes([&] { return !session->showsMore.get(); }));
    // Besides emptying the query, this step moves the focus to the anchor.
    EXPECT_TRUE(closes([&] { return session->filterQuery->empty() && anchor->isFirstResponder(); }));
    EXPECT_TRUE(closes([&] { return !session->isArrangingTray.get(); }));
    // The selection goes but the anchor stays at A, as it does after a toggle.
    EXPECT_TRUE(closes([&] { return session->selectedIDs->empty() && session->anchorID.get() == at('A'); }));
    // Seven presses have each found something to close. The eighth finds nothing left and
    // dismisses the pane.
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(press(53));
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FilesKeys, ADragOutWithAPreparationEndsOnEscapeAndKeysOfAnotherPanelPassOn) {
    session->isDragging = true;
    session->updateIslandHold();
    EXPECT_FALSE(press(53));  // no preparation message: passes on
    // With a preparation message showing, Escape belongs to the drag: it is consumed, ends the
    // drag and clears the message.
    session->preparationMessage = std::optional<std::string>("Preparing drag…");
    EXPECT_TRUE(press(53));
    EXPECT_FALSE(session->isDragging.get());
    EXPECT_FALSE(session->preparationMessage->has_value());

    // The event's window decides whether a key is meant for this pane. Neither a letter nor Escape
    // from the second panel may change the filter or dismiss.
    const auto other = sim.panels.makePanel({});
    EXPECT_FALSE(press(0, "a", 0, other));
    EXPECT_FALSE(press(53, {}, 0, other));
    EXPECT_EQ(session->filterQuery.get(), "");
    EXPECT_EQ(dismissals, 0);
}

TEST_F(FilesKeys, TheMonitorIsInstalledOnceAndRemovedOnDetachAndClose) {
    const auto before = sim.events.localMonitorCount();
    // Attaching the same view again must not add a second monitor, or each key would be handled
    // twice.
    session->native().attach(anchor, store, *coordinator, [] {});
    EXPECT_EQ(sim.events.localMonitorCount(), before);
    // A view that is not bound may be detached late, after another has taken its place. That must
    // not take the monitor away from the bound one.
    auto stale = std::make_shared<FilesNativeAnchorView>();
    session->native().detach(*stale);  // not the bound view
    EXPECT_TRUE(session->native().hasKeyMonitor());
    session->native().detach(*anchor);
    EXPECT_FALSE(session->native().hasKeyMonitor());
    // The count taken at the start already includes the fixture's monitor, so detaching brings it
    // one lower.
    EXPECT_EQ(sim.events.localMonitorCount(), before - 1);
    session->native().attach(anchor, store, *coordinator, [] {});
    // Closing the session removes the monitor even though no view was detached.
    session->resetForClose();
    EXPECT_FALSE(session->native().hasKeyMonitor());
}

TEST_F(FilesKeys, OpeningTheMoreMenuClosesTheSourcesFlagAndLeavesBothFalse) {
    session->showsSources = true;
    session->native().showMoreMenu(store, *coordinator);
    // Checked without running the loop: by the time the call returns the menu has come and gone,
    // and neither flag nor the hold on the island may be left set.
    EXPECT_FALSE(session->showsSources.get());
    EXPECT_FALSE(session->showsMore.get());
    EXPECT_FALSE(session->keepsIslandOpen.get());
}

TEST_F(FilesKeys, ASourcesMenuLowersAHighWindowToTheMenuLevelWhileItIsUp) {
    panel->setLevel(1000);
    auto menu = platform::Menu::make("Sources");
    menu->addItem(platform::MenuItem("Pinned"));
    // Stays empty if the menu never comes up, so the check then fails instead of comparing a
    // made-up level.
    std::optional<int> levelWhileUp;
    bool heldWhileUp = false;
    // The level and the hold are read while the menu is tracking, because both are put back before
    // showSourcesMenu returns.
    auto token = sim.menus.didBeginTracking.connect([&](const std::shared_ptr<platform::Menu>&) {
        levelWhileUp = panel->level();
        heldWhileUp = session->keepsIslandOpen.get();
    });
    session->native().showSourcesMenu(menu);
    // The window goes from 1000 down to 100 while the menu is up and back to 1000 afterwards, so a
    // high panel does not cover its own menu.
    EXPECT_EQ(levelWhileUp, 100);
    EXPECT_TRUE(heldWhileUp);
    EXPECT_EQ(panel->level(), 1000);
    EXPECT_FALSE(session->showsSources.get());
}

TEST_F(FilesKeys, TheAnchorTakesTheFocusAndNeverAClick) {
    // The anchor lets clicks through to what lies around it, yet it can hold the keyboard focus.
    EXPECT_FALSE(anchor->takesClicks());
    EXPECT_TRUE(anchor->acceptsFirstResponder());
    session->filterQuery = "a";
    session->isFilterEditing = true;
    // Escape closes the filter, and the anchor takes the focus in a key panel, so the next keys
    // still reach the pane.
    EXPECT_TRUE(press(53));
    EXPECT_TRUE(anchor->isFirstResponder());
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_FALSE(session->isFilterEditing.get());
}

TEST_F(FilesSelection, TheFilterFieldTakesTheFocusOnALaterTurnWithOneAttemptPending) {
    auto field = std::make_shared<FilesFilterTextField>();
    std::vector<bool> editing;
    // Records each change reported, so a repeated or missing report shows up in the lists compared
    // below.
    field->editingChanged = [&](bool e) { editing.push_back(e); };
    int carets = 0;
    field->placeCaretAtEnd = [&] { ++carets; };
    field->requestFocus(true);  // no window yet: remembered
    loop.runUntilIdle();
    EXPECT_FALSE(field->hasFocus);
    EXPECT_TRUE(field->wantsFocus);
    // The earlier request had no window to work in. Now there is one, and the two requests that
    // follow share a single pending attempt.
    field->setInWindow(true);
    field->requestFocus(true);
    field->requestFocus(true);
    EXPECT_FALSE(field->hasFocus) << "not inside the update";
    loop.runUntilIdle();
    EXPECT_TRUE(field->hasFocus);
    // One attempt for three requests: the first did not count without a window, and the last two
    // were joined. The caret is placed once as well.
    EXPECT_EQ(field->focusAttempts, 1);
    EXPECT_EQ(carets, 1);
    EXPECT_EQ(editing, std::vector<bool> { true });
    field->setFocused(false);
    field->requestFocus(false);
    loop.runUntilIdle();
    EXPECT_FALSE(field->hasFocus);
    // Losing the focus reports false once; the request to give it up afterwards finds nothing to
    // change and adds no report.
    EXPECT_EQ(editing, (std::vector<bool> { true, false }));
}

}
}
