// The status stack under the Files pane: which error and which transient line show, the operation row's
// words and buttons, and the operation records with their phases and recorded locations.
#include <gtest/gtest.h>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Files/FilesStatusViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace q = ui::testing;
using test::entryNamed;
using Phase = FilesOperationPhase;
using Kind = FilesOperationKind;

// Name, detail, results and destination stay at their defaults, so a test sets just those its case
// depends on.
FilesOperationSnapshot snapshot(Kind kind, Phase phase, int done, int total, int skipped = 0) {
    FilesOperationSnapshot s;
    s.id = Uuid::random();
    s.kind = kind;
    s.phase = phase;
    s.completedCount = done;
    s.totalCount = total;
    s.skippedCount = skipped;
    return s;
}

// A record's phase is free text and not a Phase value, which lets tests pass words that the code
// does not know.
FilesRecoveryRecord record(std::string phase, Kind kind = Kind::copy) {
    FilesRecoveryRecord r;
    r.id = Uuid::random();
    r.kind = kind;
    r.phase = std::move(phase);
    return r;
}

// Joins the fixture's session, store and coordinator to a laid-out pane. The pane pointer is null
// until show() runs, so update() and any lookup in the pane must come after it. Tests that just
// ask view() for a text need no layout at all.
class FilesStatus : public test::FilesPaneFixture {
protected:
    // Builds a new view over the shared state on each call, so its answers reflect what the test
    // has set just before.
    FilesActivityView view() const { return FilesActivityView { session, store, coordinator.get() }; }
    std::unique_ptr<q::LaidOutView> pane;
    void show() {
        ui::Environment env;
        env.set<IslandLayoutScaleKey>({ 1, 2 });
        env.set<ui::ReduceMotionKey>(true);
        pane = std::make_unique<q::LaidOutView>(view(), ui::ProposedSize { 680, 214 }, env, nullptr, &loop.main());
        // Queued work runs before the tree is updated, so that the update takes in whatever state
        // that work leaves behind. update() keeps the same order.
        loop.runUntilIdle();
        pane->root().update();
    }
    // Call this after changing the session, store or coordinator and before looking for the result
    // in the pane.
    void update() {
        loop.runUntilIdle();
        pane->root().update();
    }
};

TEST_F(FilesStatus, TheSessionsErrorComesFirstTheCoordinatorsOnlyOutsideRenameAndOrganizeAndDismissClearsAll) {
    struct Case {
        const char* name;
        std::optional<std::string> session, store, coordinator;
        bool renaming, organizing;
        std::optional<std::string> shown;
    };
    // The order is session, store, coordinator. Renaming or organizing hides the coordinator's
    // error alone: with both flags set, "T" from the store still shows, while "C" on its own gives
    // no text.
    const std::vector<Case> cases {
        { "all three", "S", "T", "C", false, false, "S" },
        { "store over coordinator", std::nullopt, "T", "C", false, false, "T" },
        { "coordinator alone", std::nullopt, std::nullopt, "C", false, false, "C" },
        { "coordinator while renaming", std::nullopt, std::nullopt, "C", true, false, std::nullopt },
        { "coordinator while organizing", std::nullopt, std::nullopt, "C", false, true, std::nullopt },
        { "store while renaming", std::nullopt, "T", "C", true, true, "T" },
        { "none", std::nullopt, std::nullopt, std::nullopt, false, false, std::nullopt },
    };
    for (const auto& c : cases) {
        session->errorMessage = c.session;
        store->lastError = c.store;
        coordinator->lastError = c.coordinator;
        // What counts as renaming is that an id is set; a random one will do, as no entry has to
        // match it.
        session->renameID = c.renaming ? std::optional<Uuid>(Uuid::random()) : std::nullopt;
        session->showsOrganize = c.organizing;
        EXPECT_EQ(view().currentErrorText(), c.shown) << c.name;
    }
    session->renameID = std::nullopt;
    session->showsOrganize = false;
    // All three errors are set but just "S" is visible, so the single click must also clear the
    // two that the user has not seen.
    session->errorMessage = "S";
    store->lastError = "T";
    coordinator->lastError = "C";
    show();
    ASSERT_TRUE(pane->find(q::text("S")));
    pane->click(q::label("Dismiss file error"));
    EXPECT_EQ(session->errorMessage.get(), std::nullopt);
    EXPECT_EQ(store->lastError.get(), std::nullopt);
    EXPECT_EQ(coordinator->lastError.get(), std::nullopt);
    // Had dismissing cleared the session's error alone, "T" would now take its place and the
    // button would still be there.
    update();
    EXPECT_FALSE(pane->find(q::label("Dismiss file error")));
}

TEST_F(FilesStatus, TheTransientLineFollowsDropThenPreparationThenRearrangingThenRemoval) {
    using T = FilesTransientStatus;
    // Here entries says whether the store holds an entry, and folder whether a folder is the
    // active source in place of Pinned.
    struct Case {
        const char* name;
        bool entries;
        std::optional<std::string> drop, preparing;
        bool arranging, canUndo, folder;
        std::optional<T> expected;
    };
    // Several conditions are true at once in the upper rows, so each tests precedence and not mere
    // presence. The drop message needs a non-empty list: with no entries, "Added 1 item" yields to
    // "Opening…".
    const std::vector<Case> cases {
        { "drop over everything", true, "Added 1 item", "Opening…", true, true, false, T::drop("Added 1 item") },
        { "a drop over an empty list gives way", false, "Added 1 item", "Opening…", false, false, false, T::preparing("Opening…") },
        { "preparation over rearranging", true, std::nullopt, "Opening…", true, true, false, T::preparing("Opening…") },
        { "rearranging over removal", true, std::nullopt, std::nullopt, true, true, false, T::rearranging() },
        { "removal in Pinned", true, std::nullopt, std::nullopt, false, true, false, T::removed() },
        { "no removal while a folder shows", false, std::nullopt, std::nullopt, false, true, true, std::nullopt },
        { "nothing", true, std::nullopt, std::nullopt, false, false, false, std::nullopt },
    };
    for (const auto& c : cases) {
        store->entries = c.entries ? std::vector<FilesTrayEntry> { entryNamed("a.txt") } : std::vector<FilesTrayEntry> {};
        // The folder is both listed and made active; the empty list otherwise has Pinned as its
        // active source.
        store->sources = c.folder ? FilesSourceList { { s.root }, FilesSource::folder(s.root) } : FilesSourceList {};
        session->dropMessage = c.drop;
        session->preparationMessage = c.preparing;
        session->isArrangingTray = c.arranging;
        store->canUndoRemoval = c.canUndo;
        EXPECT_EQ(view().currentTransientStatus(), c.expected) << c.name;
    }
}

TEST_F(FilesStatus, StatusLinesAndTooltipsFollowThePhaseAndTheCounts) {
    struct Case {
        FilesOperationSnapshot snapshot;
        std::string line;
    };
    auto cancelled = snapshot(Kind::copy, Phase::cancelled, 2, 4, 1);
    // Running lines say "1 of 1 items" whatever the count, while finished lines switch between "1
    // item" and "0 items". The skipped part appears when its count is above zero, and the
    // cancelled line leaves out the total: 2 of 4 with 1 skipped reads "2 completed · 1 skipped".
    const std::vector<Case> cases {
        { snapshot(Kind::move, Phase::preparing, 0, 3), "Preparing move\u2026" },
        { snapshot(Kind::copy, Phase::transferring, 1, 1), "Copying 1 of 1 items" },
        { snapshot(Kind::rename, Phase::transferring, 0, 1), "Renaming 0 of 1 items" },
        { snapshot(Kind::undo, Phase::transferring, 2, 5), "Undoing 2 of 5 items" },
        { snapshot(Kind::copy, Phase::waitingForConflict, 1, 3), "Waiting for a choice \u00B7 1 of 3 completed" },
        { snapshot(Kind::copy, Phase::cancelling, 2, 3), "Cancelling\u2026 \u00B7 2 completed" },
        { snapshot(Kind::copy, Phase::completed, 1, 1), "1 item completed" },
        { snapshot(Kind::copy, Phase::completed, 0, 2, 2), "0 items completed \u00B7 2 skipped" },
        { cancelled, "Cancelled \u00B7 2 completed \u00B7 1 skipped" },
        { snapshot(Kind::move, Phase::failed, 1, 3), "Move failed \u00B7 1 completed" },
    };
    for (const auto& c : cases) EXPECT_EQ(FilesActivityView::operationStatusLine(c.snapshot), c.line);

    // The fields are added one after another without clearing the earlier ones, which shows the
    // precedence: detail over current name over counts.
    auto s = snapshot(Kind::copy, Phase::transferring, 2, 5);
    EXPECT_EQ(FilesActivityView::operationTooltip(s), "2 of 5 items completed");
    s.currentName = "Beach.png";
    EXPECT_EQ(FilesActivityView::operationTooltip(s), "Beach.png");
    s.detail = "Cancelling\u2026 waiting for the file operation to acknowledge.";
    EXPECT_EQ(FilesActivityView::operationTooltip(s), *s.detail);
}

TEST_F(FilesStatus, TheOperationRowOffersWhatTheOperationAllowsAndItsButtonsAct) {
    auto running = snapshot(Kind::copy, Phase::transferring, 1, 3);
    running.currentName = "Beach.png";
    // Deliberately above 1, to check that the ring's label stops at 100 percent and does not read
    // 170.
    running.fractionCompleted = 1.7;
    coordinator->operation = running;
    show();
    EXPECT_TRUE(pane->find(q::text("Copying 1 of 3 items")));
    EXPECT_TRUE(pane->find(q::text("Beach.png")));
    EXPECT_TRUE(pane->find(q::text("Cancel")));
    EXPECT_TRUE(pane->find(q::label("100 percent"))) << "a fraction past the end shows a full ring";
    const auto tree = ui::accessibilityTree(pane->root());
    // The row is reached through the accessibility tree too, where its value must carry the same
    // words as the visible status line.
    const auto* row = tree.find("File operation");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, "Copying 1 of 3 items");

    // A conflict puts "Choose…" in place of Cancel; the progress and the name stay.
    FilesConflict conflict;
    // The conflict is held beside the operation. The snapshot's phase is still transferring, so it
    // is the conflict's presence that swaps the button.
    conflict.id = Uuid::random();
    conflict.sourceURL = "/home/me/Desk/report.pdf";
    conflict.destinationURL = "/home/me/Archive/report.pdf";
    coordinator->conflict = conflict;
    update();
    EXPECT_FALSE(pane->find(q::text("Cancel")));
    EXPECT_TRUE(pane->find(q::text("Beach.png")));
    pane->click(q::text("Choose\u2026"));
    EXPECT_TRUE(session->showsConflict.get());
    // Cleared by hand so that the cancelling row below is checked without a conflict in the way.
    coordinator->conflict = std::nullopt;

    running.phase = Phase::cancelling;
    // The pane reads the coordinator's value, so a change to the local snapshot shows up after it
    // is assigned again.
    coordinator->operation = running;
    update();
    EXPECT_TRUE(pane->find(q::text("Cancelling\u2026 \u00B7 1 completed")));
    pane->click(q::text("Cancelling\u2026"));  // disabled: nothing to assert beyond no crash, the phase stays
    EXPECT_EQ(coordinator->operation.get()->phase, Phase::cancelling);

    // Reveal depends on the destination and Details on the results, so this snapshot has both.
    // Undo stays away even though the copy completed, because the coordinator ran no operation in
    // this test.
    auto finished = snapshot(Kind::copy, Phase::completed, 2, 2);
    finished.destinationURL = "/home/me/Archive";
    finished.results = { { Uuid::random(), "/home/me/Desk/a.txt", std::nullopt, FilesItemOutcome::completed, std::nullopt },
                         { Uuid::random(), "/home/me/Desk/b.txt", std::nullopt, FilesItemOutcome::failed, "No room left." } };
    coordinator->operation = finished;
    update();
    EXPECT_FALSE(pane->find(q::text("Undo"))) << "nothing of this session to undo";
    EXPECT_TRUE(pane->find(q::text("Reveal")));
    pane->click(q::text("Details"));
    EXPECT_TRUE(session->showsResults.get());
    pane->click(q::label("Dismiss operation status"));
    EXPECT_EQ(coordinator->operation.get(), std::nullopt);

    // Without results and destination both of those buttons go, but the row must still offer a way
    // to dismiss it.
    finished.results.clear();
    finished.destinationURL.reset();
    coordinator->operation = finished;
    update();
    EXPECT_FALSE(pane->find(q::text("Details")));
    EXPECT_FALSE(pane->find(q::text("Reveal")));
    EXPECT_TRUE(pane->find(q::label("Dismiss operation status")));
}

TEST_F(FilesStatus, TheDetailsListEveryItemWithItsOutcomeAndMessage) {
    auto finished = snapshot(Kind::move, Phase::failed, 1, 2);
    finished.results = { { Uuid::random(), "/home/me/Desk/a.txt", std::nullopt, FilesItemOutcome::completed, std::nullopt },
                         { Uuid::random(), "/home/me/Desk/b.txt", std::nullopt, FilesItemOutcome::failed, "No room left." } };
    // The first scale number multiplies the sheet's size: 360 by 230 at 1.25 gives 450 by 287.5.
    q::LaidOutView details(FilesOperationDetails { finished }, {}, ui::Environment {}.with<IslandLayoutScaleKey>({ 1.25, 2 }));
    EXPECT_EQ(details.size(), (Size { 450, 287.5 }));
    EXPECT_TRUE(details.find(q::text("Move failed \u00B7 1 completed")));
    // Items are listed by file name and not by full path, and a failed item's message is a text of
    // its own.
    EXPECT_TRUE(details.find(q::text("a.txt \u00B7 Completed")));
    EXPECT_TRUE(details.find(q::text("b.txt \u00B7 Failed")));
    EXPECT_TRUE(details.find(q::text("No room left.")));
}

TEST(FilesRecords, SummariesSymbolsAndPhaseTitlesFollowTheRecords) {
    std::vector<FilesRecoveryRecord> records { record("completed"), record("undoOutputRetained") };
    // Neither "completed" nor "undoOutputRetained" asks for review, so the summary counts retained
    // records.
    EXPECT_EQ(FilesActivityView::recordsSummary(records), "2 retained file operation records");
    EXPECT_EQ(FilesActivityView::recordsSummary({ record("completed") }), "1 retained file operation record");
    records.push_back(record("copying"));
    // As soon as one record needs review, the summary counts those alone: three records with one
    // "copying" read as 1. An unknown phase such as "garbled" counts as needing review, which
    // makes 2 of four.
    EXPECT_EQ(FilesActivityView::recordsNeedingReview(records), 1);
    EXPECT_EQ(FilesActivityView::recordsSummary(records), "1 file operation needs review");
    records.push_back(record("garbled"));
    EXPECT_EQ(FilesActivityView::recordsSummary(records), "2 file operations need review");

    // A backup location adds its own ending to the completed title, so this record differs from
    // the first row below in nothing else that the title uses.
    auto backedUp = record("completed", Kind::move);
    backedUp.backupURL = "/tmp/b";
    // The kind's name appears for "completed" and in the fallback; the other phases have fixed
    // titles. Matching is case-sensitive, so the last row's "Completed" is an unknown phase and
    // falls back to "Copy needs review".
    const std::vector<std::pair<FilesRecoveryRecord, std::string>> titles {
        { record("completed", Kind::move), "Move completed" },
        { backedUp, "Move completed \u00B7 backup retained" },
        { record("undoOutputRetained"), "Undo output retained" },
        { record("sourceRemains"), "Copied \u00B7 source remains" },
        { record("sourceNeedsRecovery"), "Original needs recovery \u00B7 complete output retained" },
        { record("committedNeedsReview"), "Output committed \u00B7 review needed" },
        { record("prepared"), "Interrupted before transfer" },
        { record("creatingStagingContainer"), "Interrupted while copying" },
        { record("copying"), "Interrupted while copying" },
        { record("stagingVerifiedSource"), "Interrupted while staging the source" },
        { record("backingUpDestination"), "Interrupted while retaining a backup" },
        { record("committing"), "Interrupted while committing the output" },
        { record("destinationCommittedSourceRemains"), "Output committed \u00B7 final checks incomplete" },
        { record("removingVerifiedSource"), "Interrupted while removing the staged source" },
        { record("retainingCopiedOutput"), "Interrupted while retaining the Undo output" },
        { record("failed", Kind::rename), "Rename needs review" },
        { record("Completed"), "Copy needs review" },
    };
    for (const auto& [r, title] : titles) EXPECT_EQ(FilesActivityView::recoveryPhaseTitle(r), title) << r.phase;
}

TEST_F(FilesStatus, ARecordListsItsSixLocationsInOrderBehindTheDisclosureAndRevealsThem) {
    auto r = record("sourceNeedsRecovery");
    // Every location gets a different path, so a button wired to the wrong field would reveal a
    // path that the checks below reject.
    r.sourceURL = "/d/src.txt";
    r.destinationURL = "/d/out.txt";
    r.backupURL = "/d/backup";
    r.sourceStagingURL = "/d/staged";
    r.temporaryURL = "/d/tmp";
    r.stagingContainerURL = "/d/staging";
    r.message = "The original is in the staging folder.";
    std::vector<std::string> labels;
    for (const auto& [label, url] : filesRecordedLocations(r)) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string> { "Source", "Output", "Backup", "Staged source", "Temporary output", "Staging folder" }));

    std::vector<std::filesystem::path> revealed;
    // The callback collects paths in a local vector by reference, so the vector is declared before
    // the row that uses it.
    q::LaidOutView row(ui::View(FilesRecordRow { r, [&](const std::filesystem::path& u) { revealed.push_back(u); } }).frame(ui::width(360)), {},
                       {}, nullptr, &loop.main());
    EXPECT_TRUE(row.find(q::text("src.txt")));
    EXPECT_FALSE(row.find(q::text("Staging folder"))) << "collapsed at first";
    // This button sits outside the disclosure and must reveal the destination, not the source
    // named in the row.
    row.click(q::text("Reveal Complete Output"));
    EXPECT_EQ(revealed, (std::vector<std::filesystem::path> { "/d/out.txt" }));
    row.click(q::text("Recorded locations"));
    // Opening the disclosure changes the row's state, so the loop and the tree must both run
    // before the new lines can be found.
    loop.runUntilIdle();
    row.root().update();
    ASSERT_TRUE(row.find(q::text("Staging folder")));
    row.click(q::label("Show backup in the file manager"));
    EXPECT_EQ(revealed.back(), "/d/backup");

    // The phase is the same but no location is set, so there is no output to reveal and no file
    // name to use as the subject.
    auto bare = record("sourceNeedsRecovery");
    q::LaidOutView without(FilesRecordRow { bare, {} });
    EXPECT_FALSE(without.find(q::text("Reveal Complete Output")));
    EXPECT_TRUE(without.find(q::text("Copy"))) << "the subject falls back to the kind";
}

TEST_F(FilesStatus, EachReadableRecordOffersDismissWhichHandsItBackAsShown) {
    const auto r = record("failed");
    std::vector<FilesRecoveryRecord> dismissed;
    // The second member, for revealing, is left empty; the third receives the record on dismissal.
    // The whole record must come back equal to the one shown, not just its id.
    q::LaidOutView row(FilesRecordRow { r, {}, [&](const FilesRecoveryRecord& shown) { dismissed.push_back(shown); } }, {}, {}, nullptr,
                       &loop.main());
    ASSERT_TRUE(row.click(q::text("Dismiss")));
    ASSERT_EQ(dismissed.size(), 1u);
    EXPECT_EQ(dismissed[0], r);
    // The trailing false marks dismissal as not allowed now. Both rows write to the same vector,
    // so a count that stays at 1 proves that this click had no effect.
    q::LaidOutView busy(FilesRecordRow { r, {}, [&](const FilesRecoveryRecord& shown) { dismissed.push_back(shown); }, false }, {}, {}, nullptr,
                        &loop.main());
    busy.click(q::text("Dismiss"));
    EXPECT_EQ(dismissed.size(), 1u) << "not while an operation runs";
    auto unreadable = record(filesUnreadableRecordPhase);
    // A dismiss handler is supplied, so the missing button is due to the record's phase and not to
    // an absent callback.
    q::LaidOutView kept(FilesRecordRow { unreadable, {}, [](const FilesRecoveryRecord&) {} });
    EXPECT_FALSE(kept.find(q::text("Dismiss"))) << "an unreadable record stays as it is";
}

TEST_F(FilesStatus, TheRecordsButtonShowsItsSummaryAndOpensThePopover) {
    store->loaded = true;
    test::finishFilesWork(loop);  // the coordinator's own recovery scan comes first
    // Assigned after the scan has finished, so that its result cannot replace these records.
    // Neither needs review, which gives the plain archive symbol.
    coordinator->interruptedOperations = { record("completed"), record("undoOutputRetained") };
    show();
    EXPECT_TRUE(pane->find(q::symbol("archivebox")));
    // One record in "copying" is enough to change the symbol and the words; the button is then
    // found by that summary text.
    coordinator->interruptedOperations = { record("completed"), record("copying") };
    update();
    EXPECT_TRUE(pane->find(q::symbol("exclamationmark.triangle")));
    pane->click(q::text("1 file operation needs review"));
    EXPECT_TRUE(session->showsRecovery.get());
}

}
}

namespace tarnwick {
namespace {

TEST_F(FilesStatus, TheRowsButtonsLiveThroughRebuildsWithoutTakingThePanesState) {
    // Rebuilt with their buttons already in the tree: a handler holding a copy of the pane took the
    // buttons' own state slots in place of fresh ones.
    auto finished = snapshot(Kind::copy, Phase::completed, 1, 1);
    finished.destinationURL = "/home/me/Archive";
    coordinator->operation = finished;
    // The error is shown together with the finished operation, so two rows with buttons go through
    // the rebuilds side by side.
    session->errorMessage = "No room left.";
    show();
    for (int i = 0; i < 3; ++i) {
        // The count goes 1, 2, 1, so the second and third passes change the snapshot and with it
        // the row's text.
        finished.completedCount = 1 + i % 2;
        coordinator->operation = finished;
        update();
        ASSERT_TRUE(pane->find(q::text("Reveal"))) << i;
    }
    // Clicked after the rebuilds on purpose: the handler must still reach the fixture's session
    // and not a stale copy of the state.
    pane->click(q::label("Dismiss file error"));
    update();
    EXPECT_EQ(session->errorMessage.get(), std::nullopt);
    EXPECT_FALSE(pane->find(q::text("No room left.")));
}

}
}

namespace tarnwick {
namespace {

// Scrolled to the end, the last row of cards sits above the operation's capsule laid over the pane's bottom.
TEST_F(FilesStatus, TheOperationCapsuleCoversNoCardOfTheLastRow) {
    // Nine entries are meant to overfill the pane's 214 points of height, and the local copy keeps
    // the ids by which the last card is found.
    std::vector<FilesTrayEntry> entries;
    for (int i = 0; i < 9; ++i) entries.push_back(entryNamed("file" + std::to_string(i) + ".txt"));
    store->loaded = true;
    store->entries = entries;
    auto finished = snapshot(Kind::copy, Phase::completed, 1, 1);
    finished.destinationURL = "/home/me/Archive";
    coordinator->operation = finished;
    show();
    // Ten steps of 400 ask for 4000 points in all, far more than the list should need, so the
    // exact content height does not matter. Updating after each step lets the layout keep up.
    for (int i = 0; i < 10; ++i) {
        pane->wheel({ 340, 100 }, 0, -400, true, platform::eventPhase::changed);
        update();
    }
    // Ends the gesture with no further movement, so that positions are measured after scrolling
    // and not in the middle of it.
    pane->wheel({ 340, 100 }, 0, 0, true, platform::eventPhase::ended);
    update();
    const auto last = pane->find(q::identifier(entries.back().id.uuidString()));
    const auto capsule = pane->find(q::text("1 item completed"));
    ASSERT_TRUE(capsule) << "no capsule";
    ASSERT_TRUE(last) << "no last card";
    const Rect card = last->frame(), pill = capsule->frame();
    // Y grows downwards. The capsule is measured by its text, so the 4 points stand for the space
    // above that text: if it starts at 180, the last card must end at 176 or higher up.
    EXPECT_LE(card.maxY(), pill.minY() - 4) << "the last card ends at " << card.maxY() << ", the capsule's text starts at " << pill.minY();
}

}
}
