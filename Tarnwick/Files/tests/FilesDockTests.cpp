// The primary actions row, the filter capsule, the organize dock with its panel, and the conflict view,
// through the view layer's hit testing on the Sim.
#include <gtest/gtest.h>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivityDock.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesConflictView.hpp"
#include "Tarnwick/Files/FilesToolbarViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "Foundation/TextFormat.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace q = ui::testing;
using test::entryNamed;
using A = FilesPrimaryAction;

// The argument to offered tells whether the tray may be changed: a changeable tray gets the two
// transfers beside Share, any other gets the two viewing actions. The raw names are matched with
// their case, so "Preview" gives no action rather than a near match.
TEST(FilesPrimaryActions, TheRowOffersThreeActionsByTrayStateAndWaitsOnlyWithCopyAndMoveWhileBusy) {
    EXPECT_EQ(FilesPrimaryActionsRow::offered(true), (std::array { A::share, A::copy, A::move }));
    EXPECT_EQ(FilesPrimaryActionsRow::offered(false), (std::array { A::share, A::preview, A::open }));
    EXPECT_EQ(filesPrimaryActionFromRaw("preview"), A::preview);
    EXPECT_EQ(filesPrimaryActionFromRaw("Preview"), std::nullopt);
    EXPECT_EQ(toRaw(A::open), "open");

    // Both rows are built with the busy flag set, and each offered cell is clicked once in order.
    // With a changeable tray only Share gets through; with a read-only one all three do, so being
    // busy holds back the transfers alone.
    for (const bool canModify : { true, false }) {
        std::vector<A> pressed;
        q::LaidOutView row(ui::View(FilesPrimaryActionsRow { canModify, true, [&](A a) { pressed.push_back(a); } }).frame(ui::size(318, 42)));
        for (const auto a : FilesPrimaryActionsRow::offered(canModify)) row.click(q::text(labelOf(a).title));
        if (canModify) EXPECT_EQ(pressed, std::vector<A> { A::share }) << "Copy To… and Move To… wait while busy";
        else EXPECT_EQ(pressed, (std::vector<A> { A::share, A::preview, A::open }));
        // The whole cell takes the click, not only its label.
        pressed.clear();
        // In a row of 318 by 42 this point lies at the far left and two points above the bottom
        // edge, well off the text. It belongs to the first cell, Share, which stays enabled while
        // busy, so a missing press can only come from the hit area.
        row.click({ 2, 40 });
        EXPECT_EQ(pressed, std::vector<A> { A::share });
    }
    EXPECT_STREQ(labelOf(A::copy).title, "Copy To\u2026");
    EXPECT_STREQ(labelOf(A::preview).help, "Quick Look the selection (Space)");
}

// The look is stated unscaled and multiplied by the layout scale from the environment: a width of
// 100 becomes 150, and the height of 42 is 28 times 1.5. The left edge of the glass follows too, 8
// times 1.5 giving 12.
TEST(FilesFilterControlLook, AtOneAndAHalfTheCapsuleOfWidthOneHundredIsOneFiftyByFortyTwo) {
    int clears = 0;
    // The empty second argument proposes no size, so what is measured is the size the control
    // picks for itself.
    q::LaidOutView control(FilesFilterControl { 100, ui::Text("abc"), [&] { ++clears; } }, {},
                           ui::Environment {}.with<IslandLayoutScaleKey>({ 1.5, 2 }));
    EXPECT_EQ(control.size(), (Size { 150, 42 }));
    EXPECT_NEAR(control.frameOf(q::symbol("magnifyingglass")).minX(), 12, 0.5);
    control.click(q::label("Clear filename filter"));
    EXPECT_EQ(clears, 1);
}

// Keeps one laid-out view on the fixture's own loop, so that session, store and coordinator
// changes made by a test reach the view it is looking at.
class FilesDock : public test::FilesPaneFixture {
protected:
    std::unique_ptr<q::LaidOutView> view;
    // Replaces any earlier view, then lets the loop run dry and updates the root once, so a test
    // can search for text straight after the call.
    void show(ui::View v) {
        view = std::make_unique<q::LaidOutView>(std::move(v), ui::ProposedSize {}, ui::Environment {}, nullptr, &loop.main());
        loop.runUntilIdle();
        view->root().update();
    }
    // Needed between changing state and looking for its effect in the view. Checks that read the
    // session or the coordinator directly do not need it.
    void update() {
        loop.runUntilIdle();
        view->root().update();
    }
    // Builds a new panel value on each call, so canConfirm is asked of the session as it stands at
    // that moment and not of the panel on screen.
    FilesOrganizePanel panel() const { return { session, store, coordinator.get() }; }
};

TEST_F(FilesDock, TheDockIsAbsentWithNothingShownAndItsActionsWaitForASelectionAndAConflict) {
    // The store counts as loaded but has no entries, so the missing row comes from there being
    // nothing to show, not from loading.
    store->loaded = true;
    show(FilesActivityDock { session, store, coordinator.get(), 1 });
    EXPECT_FALSE(view->find(q::text("Share")));
    const auto a = entryNamed("a.txt"), b = entryNamed("b.txt");
    store->entries = std::vector { a, b };
    update();
    ASSERT_TRUE(view->find(q::text("Share")));
    EXPECT_EQ((q::LaidOutView(FilesActivityDock { session, store, coordinator.get(), 1 }).size()), (Size { 334, 42 }));
    // Entries are present but nothing is selected, which is enough to disable the dock. The click
    // on the next line goes to the shown dock and must not open the panel.
    EXPECT_TRUE((FilesActivityDock { session, store, coordinator.get() }.isDisabled()));
    view->click(q::text("Copy To\u2026"));
    EXPECT_FALSE(session->showsOrganize.get());

    // From here the click on Move To… has to do three things at once: open the panel, set the mode
    // to move, and copy the selected ids into the session in the order a, b.
    session->applySelection({ { a.id, b.id }, a.id, b.id });
    update();
    view->click(q::text("Move To\u2026"));
    EXPECT_TRUE(session->showsOrganize.get());
    EXPECT_EQ(session->transferMode.get(), FilesActivitySession::TransferMode::move);
    EXPECT_EQ(session->organizeIDs.get(), (std::vector<Uuid> { a.id, b.id }));

    FilesConflict conflict;
    conflict.id = Uuid::random();
    // The selection still stands, so the conflict alone is what disables the dock here.
    coordinator->conflict = conflict;
    EXPECT_TRUE((FilesActivityDock { session, store, coordinator.get() }.isDisabled()));
}

TEST_F(FilesDock, TheOrganizePanelFollowsTheModeTheCountAndTheDestination) {
    // The id belongs to no entry in the tray. The panel takes its count from the number of ids
    // alone, which lets the test set counts freely.
    session->organizeIDs = std::vector<Uuid> { Uuid::random() };
    session->showsOrganize = true;
    show(panel());
    EXPECT_EQ(view->size().width, 360);
    EXPECT_TRUE(view->find(q::text("Copy 1 item")));
    // Heading and button differ only in the capital letter, so both spellings are looked for. The
    // capitalised one is the button that is clicked below.
    EXPECT_TRUE(view->find(q::text("Copy 1 Item")));
    EXPECT_TRUE(view->find(q::text("Copies will be created in this folder. Originals stay in place.")));
    EXPECT_TRUE(view->find(q::text("Choose a folder")));
    EXPECT_FALSE(panel().canConfirm());
    view->click(q::text("Copy 1 Item"));  // disabled without a destination
    EXPECT_TRUE(session->showsOrganize.get());

    // The mode switch writes to the session, and the heading and the explanation are then drawn
    // again from that mode.
    view->click(q::text("Move"));
    update();
    EXPECT_EQ(session->transferMode.get(), FilesActivitySession::TransferMode::move);
    EXPECT_TRUE(view->find(q::text("Move 1 item")));
    EXPECT_TRUE(view->find(q::text("Original files will move to this folder.")));

    // Two ids turn the wording to the plural. The destination is shown in two parts, its last
    // component "Archive" and its parent "/Users/me", and setting it is what lets the panel
    // confirm.
    session->organizeIDs = std::vector<Uuid> { Uuid::random(), Uuid::random() };
    session->destinationURL = std::filesystem::path("/Users/me/Archive");
    update();
    EXPECT_TRUE(view->find(q::text("Move 2 items")));
    EXPECT_TRUE(view->find(q::text("Move 2 Items")));
    EXPECT_TRUE(view->find(q::text("Archive")));
    EXPECT_TRUE(view->find(q::text("/Users/me")));
    EXPECT_TRUE(panel().canConfirm());

    view->key(53);  // Escape: the cancel shortcut
    EXPECT_FALSE(session->showsOrganize.get());
}

TEST_F(FilesDock, ARefusedTransferKeepsThePanelOpenWithTheCoordinatorsSentence) {
    // A folder together with a file inside it: the coordinator refuses the pair.
    const auto folder = s.folder("Desk/Sub");
    auto adding = store->addFiles({ folder, s.file("Desk/Sub/a.txt", "a") });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 30));
    std::set<Uuid> ids;
    for (const auto& e : store->entries.get()) ids.insert(e.id);
    // Both the folder and the file inside it are selected, which is the pair that gets refused
    // once the transfer starts, not when the panel opens.
    session->applySelection({ ids, std::nullopt, std::nullopt });
    session->beginOrganize(FilesActivitySession::TransferMode::copy, *store, *coordinator);
    ASSERT_TRUE(session->showsOrganize.get());
    session->destinationURL = s.folder("Out");
    show(panel());
    view->key(36, "\r");  // Return: the default action
    update();
    EXPECT_TRUE(session->showsOrganize.get());
    EXPECT_EQ(coordinator->lastError.get(), "Select the folder or its contained files, rather than both in one operation.");
    // The sentence is read back from the coordinator and searched for in the panel, so the two
    // cannot drift apart. The button with its count of two is still there for another try.
    EXPECT_TRUE(view->find(q::text(*coordinator->lastError.get())));
    EXPECT_TRUE(view->find(q::text("Copy 2 Items")));
}

TEST_F(FilesDock, ConflictRowsNameBothSidesAndEveryChoiceGoesToTheCoordinator) {
    FilesConflict conflict;
    conflict.id = Uuid::random();
    conflict.sourceURL = "/home/me/Desk/report.pdf";
    conflict.destinationURL = "/home/me/Archive/report.pdf";
    // Only the source gets a size. Finding the formatted number exactly once shows that the view
    // leaves the other side blank instead of repeating it.
    conflict.sourceByteCount = 1'234'567;
    conflict.replaceAllowed = false;
    conflict.replaceUnavailableReason = "The existing item is a folder.";
    show(FilesConflictView { conflict, coordinator.get() });
    EXPECT_EQ(view->size().width, 355);
    EXPECT_TRUE(view->find(q::text("report.pdf already exists")));
    EXPECT_TRUE(view->find(q::text("Choose what to keep in Archive.")));
    EXPECT_TRUE(view->find(q::text("/home/me/Desk")));
    EXPECT_TRUE(view->find(q::text("/home/me/Archive")));
    EXPECT_TRUE(view->find(q::text(byteCountString(1'234'567, ByteCountStyle::file))));
    EXPECT_EQ(view->findAll(q::text(byteCountString(1'234'567, ByteCountStyle::file))).size(), 1u) << "no size for the existing side";
    EXPECT_TRUE(view->find(q::text("The existing item is a folder.")));

    // Without a waiting worker every choice is ignored.
    coordinator->conflict = conflict;
    // The coordinator holds the very conflict that is shown, so the ids agree, yet no transfer was
    // started that could take the answer. The conflict must therefore stay as it was.
    view->click(q::text("Skip"));
    EXPECT_EQ(coordinator->conflict.get(), conflict);
    coordinator->conflict = std::nullopt;

    conflict.replaceAllowed = false;
    // Replace is still refused but has no reason now, and the view must not fall back on the
    // earlier sentence.
    conflict.replaceUnavailableReason.reset();
    show(FilesConflictView { conflict, coordinator.get() });
    EXPECT_FALSE(view->find(q::text("The existing item is a folder.")));
}

TEST_F(FilesDock, AStalePanelChangesNothingReplaceStaysRefusedAndCancelTransferStopsTheCopy) {
    auto adding = store->addFiles({ s.file("From/Report.pdf", "report") });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 30));
    // A copy into its own folder: the name conflicts and Replace is refused.
    ASSERT_TRUE(coordinator->startTransfer(FilesOperationKind::copy, { store->entries->front().id }, s.root / "From", std::nullopt, store));
    // The transfer runs until it stops at the name conflict and waits there for a choice, so
    // everything below happens with an operation pending.
    ASSERT_TRUE(loop.runUntil([&] { return coordinator->conflict->has_value(); }, 60));
    const FilesConflict pending = *coordinator->conflict.get();
    EXPECT_FALSE(pending.replaceAllowed);

    // Everything but the id equals the pending conflict. An answer counts only for the conflict
    // whose id it carries, so Keep Both from this view is dropped.
    FilesConflict stale = pending;
    stale.id = Uuid::random();
    show(FilesConflictView { stale, coordinator.get() });
    view->click(q::text("Keep Both"));
    EXPECT_EQ(coordinator->conflict.get(), pending);

    show(FilesConflictView { pending, coordinator.get() });
    view->click(q::text("Replace"));
    EXPECT_EQ(coordinator->conflict.get(), pending) << "the button is disabled";
    view->click(q::text("Cancel Transfer"));
    // The conflict is cleared by the click itself, while the operation needs more turns of the
    // loop to end. That is why its phase is read only after the coordinator is no longer busy.
    EXPECT_EQ(coordinator->conflict.get(), std::nullopt);
    ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy(); }, 60));
    EXPECT_EQ(coordinator->operation.get()->phase, FilesOperationPhase::cancelled);
    // A second name in the folder would mean that the stale Keep Both was obeyed or that the
    // cancelled copy left a file behind.
    EXPECT_FALSE(std::filesystem::exists(s.root / "From/Report 2.pdf"));
}

}
}
