// The rename editor with its first selection, and the Files header: titles and back labels through
// subfolders, the filter's width and the source menu, through the view layer and the Sim's menus.
#include <gtest/gtest.h>

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesHeaderViews.hpp"
#include "Tarnwick/Files/FilesRenameEditor.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

namespace q = ui::testing;
namespace fs = std::filesystem;

// Checks both directions of the rename selection: renameSelectionRange picks the part of a name to
// select, in UTF-16 units, and utf16RangeToBytes turns such a range into begin and end offsets in
// the UTF-8 text. The two count differently as soon as a name leaves ASCII, so the cases mix
// one-unit, two-unit and multi-byte characters.
TEST(FilesRenameSelection, TheStemIsSelectedUnlessTheNameHasNoTrueExtension) {
    struct Case {
        std::string name;
        bool folder;
        FilesTextRange expected;
    };
    // Just the last extension is left out, so archive.tar.gz gives 11 units, "archive.tar". A
    // leading dot, a dot at the very end or white space after the dot makes no extension, and the
    // whole name is selected. A folder is selected whole whatever dots it has, while Tool.app,
    // passed as a file, loses its suffix.
    const std::vector<Case> cases {
        { "archive.tar.gz", false, { 0, 11 } },
        { "report", false, { 0, 6 } },
        { ".profile", false, { 0, 8 } },
        { "ends.", false, { 0, 5 } },
        { "notes. final", false, { 0, 12 } },
        { "Photos.2024", true, { 0, 11 } },
        { "Tool.app", false, { 0, 4 } },
        // Several bytes a character: counted in UTF-16 units, a character outside the basic plane as two.
        { "Résumé.pdf", false, { 0, 6 } },
        { "\xF0\x9F\x93\x81 notes.txt", false, { 0, 8 } },
        { "日本語.テキスト", false, { 0, 3 } },
        { "a.b\xC2\xA0" "c", false, { 0, 5 } },  // a no-break space in the extension
    };
    for (const auto& c : cases) EXPECT_EQ(renameSelectionRange(c.name, c.folder), c.expected) << c.name;

    // Back to bytes at character boundaries, clamped to the text.
    EXPECT_EQ(utf16RangeToBytes("Résumé.pdf", { 0, 6 }), (std::pair<std::size_t, std::size_t> { 0, 8 }));
    // The first character is two units but four bytes: 8 units are 2 + 1 + 5, and the same text is
    // 4 + 1 + 5 = 10 bytes.
    EXPECT_EQ(utf16RangeToBytes("\xF0\x9F\x93\x81 notes.txt", { 0, 8 }), (std::pair<std::size_t, std::size_t> { 0, 10 }));
    // Unit 1 falls between the two halves of the character, where no byte offset exists. The start
    // moves on to byte 4, the end of the character, and the range comes out empty instead of
    // splitting it.
    EXPECT_EQ(utf16RangeToBytes("\xF0\x9F\x93\x81x", { 1, 1 }), (std::pair<std::size_t, std::size_t> { 4, 4 })) << "inside a pair";
    // A range that runs past the end is cut to the text, so the second number is the end offset 3
    // and not a length.
    EXPECT_EQ(utf16RangeToBytes("abc", { 1, 40 }), (std::pair<std::size_t, std::size_t> { 1, 3 }));
    // A start beyond the text collapses to an empty range at its end.
    EXPECT_EQ(utf16RangeToBytes("abc", { 9, 2 }), (std::pair<std::size_t, std::size_t> { 3, 3 }));
}

// Each test starts with one real file in the tray and its rename already begun, with the editor
// laid out and ready for keys. The session holds the draft and the renamed entry's id, and the
// coordinator holds the operation and its error, so the tests read results there and not from the
// view.
class FilesRename : public test::FilesPaneFixture {
protected:
    std::unique_ptr<q::LaidOutView> view;
    // Taken from the store once after the add, so it keeps the id and the old name while a test
    // renames the file.
    FilesTrayEntry entry;
    void SetUp() override {
        // The stem is six characters but eight bytes, so a mix-up of units and bytes would show
        // when typing replaces it.
        auto adding = store->addFiles({ s.file("Desk/Résumé.pdf", "cv") });
        ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 30));
        entry = store->entries->front();
        // The entry is the selection, the anchor and the focus at once. beginRename is given no
        // entry, so it has to take the one to rename from this selection.
        session->applySelection({ { entry.id }, entry.id, entry.id });
        session->beginRename(*store, *coordinator);
        ASSERT_EQ(session->renameID.get(), entry.id);
        // Laid out after beginRename, so the editor opens on a running rename. The scale of 1.25
        // differs from 1 to make an unscaled width or font visible.
        view = std::make_unique<q::LaidOutView>(FilesRenameEditor { entry, session, store, coordinator.get() }, ui::ProposedSize {},
                                                ui::Environment {}.with<IslandLayoutScaleKey>({ 1.25, 2 }), nullptr, &loop.main());
        update();
    }
    // Pending work runs first, then the tree is evaluated again. Call it after a change of state
    // and before looking for a view or clicking one that depends on it.
    void update() {
        loop.runUntilIdle();
        view->root().update();
    }
};

TEST_F(FilesRename, TheFieldOpensWithTheStemSelectedAndEditsTheDraftUntilAnUnchangedNameCloses) {
    // 340 × 1.25 = 425, so the editor's width follows the island's scale, as does the font below
    // with 13 × 1.25 = 16.25.
    EXPECT_EQ(view->size().width, 340 * 1.25);
    EXPECT_TRUE(view->find(q::text("Rename File")));
    EXPECT_EQ(view->get(q::text(".pdf")).font()->size, 13 * 1.25) << "the unselected extension";
    // Typing replaces the selected stem, keystroke by keystroke.
    view->type("CV");
    // The first letter replaces the six selected characters and the second is added after it. The
    // extension was outside the selection and survives.
    EXPECT_EQ(session->renameDraft.get(), "CV.pdf");
    // Two Deletes take away the V and the C and leave ".pdf" with the caret before the dot, which
    // is why the retyped stem lands in front of the extension.
    for (int i = 0; i < 2; ++i) view->key(51, "\x7f");
    view->type("R\u00E9sum\u00E9");
    EXPECT_EQ(session->renameDraft.get(), "Résumé.pdf");
    view->key(36, "\r");
    EXPECT_EQ(session->renameID.get(), std::nullopt) << "an unchanged name closes without an operation";
    // Closing alone would not prove that nothing was started, so the coordinator is checked as
    // well.
    EXPECT_EQ(coordinator->operation.get(), std::nullopt);
}

// The button and the Return key take different paths: an empty draft disables the button, while
// Return still commits and lets the name check refuse it with a message.
TEST_F(FilesRename, AnEmptyNameDisablesRenameButReturnStillCommitsAndShowsTheRefusal) {
    // Command-A widens the selection from the stem to the whole name. Delete alone would leave
    // ".pdf" in the draft.
    view->key(0, "a", ui::modifierFlag::command);
    view->key(51, "\x7f");
    EXPECT_EQ(session->renameDraft.get(), "");
    // The button must take in the empty draft before the click, or the click would meet it as it
    // was with the old name.
    update();
    view->click(q::text("Rename"));
    EXPECT_EQ(coordinator->lastError.get(), std::nullopt) << "the button is disabled";
    view->key(36, "\r");
    update();
    // A refused name keeps the rename open so that it can be corrected, and the same text the
    // coordinator holds is shown in the editor.
    EXPECT_EQ(session->renameID.get(), entry.id);
    EXPECT_EQ(coordinator->lastError.get(), "Enter a single valid filename (up to 255 bytes), without a slash or colon.");
    EXPECT_TRUE(view->find(q::text(*coordinator->lastError.get())));
    // Escape closes the editor even while the refusal is showing.
    view->key(53);
    EXPECT_EQ(session->renameID.get(), std::nullopt);
}

TEST_F(FilesRename, ANewNameRenamesTheOriginal) {
    view->type("CV");
    view->click(q::text("Rename"));
    // The editor closes with the click, before the operation has finished. The disk can be checked
    // only after the wait for the coordinator below.
    EXPECT_EQ(session->renameID.get(), std::nullopt);
    ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy(); }, 60));
    // The file itself got the new name in its own folder, with the extension kept because just the
    // stem was typed over.
    EXPECT_TRUE(fs::exists(s.root / "Desk/CV.pdf"));
}

TEST_F(FilesRename, RenameWaitsWhileAnOperationRuns) {
    // A copy into the file's own folder waits on its name conflict, so an operation is running.
    ASSERT_TRUE(coordinator->startTransfer(FilesOperationKind::copy, { entry.id }, s.root / "Desk", std::nullopt, store));
    // The conflict arrives while the loop runs, and the copy then stays unfinished until it is
    // answered or cancelled. That gives the test a steady busy state.
    ASSERT_TRUE(loop.runUntil([&] { return coordinator->conflict->has_value(); }, 60));
    view->type("CV");
    update();
    // A second editor value over the same session, store and coordinator gives the answer without
    // the laid-out view. The extra parentheses keep the commas inside the braces from splitting
    // the macro's argument.
    EXPECT_FALSE((FilesRenameEditor { entry, session, store, coordinator.get() }.canRename()));
    view->click(q::text("Rename"));
    view->key(36, "\r");
    EXPECT_EQ(session->renameID.get(), entry.id) << "the editor stays open";
    // Cancelling ends the copy without answering its conflict. The wait that follows lets it wind
    // down before the file's old name is checked.
    coordinator->cancel();
    ASSERT_TRUE(loop.runUntil([&] { return !coordinator->isBusy(); }, 60));
    EXPECT_TRUE(fs::exists(s.root / "Desk/Résumé.pdf"));
}

// Sets up a scratch folder tree and a store marked as loaded by hand. The tests then write sources
// and browse path straight into the store to reach each state of the header.
class FilesHeader : public test::FilesPaneFixture {
protected:
    fs::path projects { s.root / "Projects" };
    void SetUp() override {
        fs::create_directories(projects / "A" / "B");
        fs::create_directories(s.root / "Docs");
        store->loaded = true;
    }
    // Made afresh for each call over the shared store, so title and label come from the state at
    // that moment. Without an escape closure it serves for the text checks, where nothing is
    // clicked.
    FilesHeaderIdentity identity(std::function<void()> escape = nullptr) const { return { store, std::nullopt, std::move(escape) }; }
};

TEST_F(FilesHeader, TitlesAndBackLabelsFollowTheOpenedSubfolders) {
    struct Case {
        FilesSourceList sources;
        // The opened subfolders from the outermost to the current one; empty means the top of the
        // active source.
        std::vector<fs::path> browse;
        std::string title, back;
    };
    const FilesSourceList pinned {};
    const FilesSourceList folder { { projects }, FilesSource::folder(projects) };
    const FilesSourceList root { { "/" }, FilesSource::folder("/") };
    // The title is the last opened folder, or "Files" at the top. The back label names the level
    // above: the folder opened before, else the active source, else the island. A path without a
    // last component, such as "/" or "/srv/", is shown as it stands.
    const std::vector<Case> cases {
        { pinned, {}, "Files", "Back to island" },
        { pinned, { s.root / "Docs" }, "Docs", "Back to Pinned" },
        { folder, {}, "Files", "Back to island" },
        { folder, { projects / "A" }, "A", "Back to Projects" },
        { folder, { projects / "A", projects / "A" / "B" }, "B", "Back to A" },
        { root, { "/tmp" }, "tmp", "Back to /" },
        { pinned, { s.root / "Docs", "/srv/" }, "/srv/", "Back to Docs" },
    };
    for (const auto& c : cases) {
        store->sources = c.sources;
        store->browsePath = c.browse;
        EXPECT_EQ(identity().title(), c.title);
        EXPECT_EQ(identity().backLabel(), c.back);
    }
    // The browse path of the last case is still set here, so this shows that a given title wins
    // over the opened folder.
    EXPECT_EQ((FilesHeaderIdentity { store, std::string("Add files"), nullptr }.title()), "Add files");
    EXPECT_EQ(filesSourceDisplayName(FilesSource::folder("/srv/")), "/srv/");

    // Back at the top calls onEscape; inside a subfolder it goes up one level.
    store->sources = folder;
    store->browsePath = std::vector<fs::path> {};
    int escapes = 0;
    q::LaidOutView header(identity([&] { ++escapes; }), {}, {}, nullptr, &loop.main());
    header.click(q::label("Back to island"));
    EXPECT_EQ(escapes, 1);
    // The path changes under a live header. Its label becomes "Back to A" only after the idle run
    // and update, and the click would not find it earlier.
    store->browsePath = std::vector<fs::path> { projects / "A", projects / "A" / "B" };
    loop.runUntilIdle();
    header.root().update();
    header.click(q::label("Back to A"));
    // Going up is finished on the loop: the path shrinks from two folders to one, and the escape
    // count must stay at 1.
    ASSERT_TRUE(loop.runUntil([&] { return store->browsePath->size() == 1; }, 30));
    EXPECT_EQ(escapes, 1);
}

TEST_F(FilesHeader, TheFilterGetsTheWidthLeftAndReplacesTheFirstSlotWhileActive) {
    // The filter gets 35 less than the width given, kept between 0 and 170: 100 gives 65, 300
    // would give 265 and is cut to 170, and 20 gives 0.
    EXPECT_EQ(FilesHeaderActions::filterWidth(100), 65);
    EXPECT_EQ(FilesHeaderActions::filterWidth(300), 170);
    EXPECT_EQ(FilesHeaderActions::filterWidth(20), 0);

    q::LaidOutView actions(FilesHeaderActions { session, store, coordinator.get(), 200 }, {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(actions.find(q::symbol("plus")));
    // Arranging puts Done into the first slot, where the plus stood, and clicking it ends the
    // arranging.
    session->isArrangingTray = true;
    loop.runUntilIdle();
    actions.root().update();
    actions.click(q::text("Done"));
    EXPECT_FALSE(session->isArrangingTray.get());
    loop.runUntilIdle();
    actions.root().update();
    actions.click(q::label("Filter filenames"));
    EXPECT_TRUE(session->isFilterEditing.get());
    loop.runUntilIdle();
    actions.root().update();
    EXPECT_FALSE(actions.find(q::symbol("plus")));
    // The outermost parts of the filter are the magnifying glass and the clear button, with 8
    // added beyond each for the padding. The span must be 200 − 35 = 165, give or take 1 for
    // rounding.
    EXPECT_NEAR(actions.frameOf(q::label("Clear filename filter")).maxX() + 8 - (actions.frameOf(q::symbol("magnifyingglass")).minX() - 8), 165, 1);
    const auto tree = ui::accessibilityTree(actions.root());
    ASSERT_TRUE(tree.find("Filter filenames in Pinned")) << tree.description();
    // Nothing was added to the store, hence the count of 0.
    EXPECT_EQ(tree.find("Filter filenames in Pinned")->hint, "0 matching files. Escape clears the filter.");
    session->filterQuery = "x";
    actions.click(q::label("Clear filename filter"));
    // Clearing empties the query and also closes the filter, so one click ends both.
    EXPECT_EQ(session->filterQuery.get(), "");
    EXPECT_FALSE(session->isFilterEditing.get());
}

TEST_F(FilesHeader, TheSourceMenuListsEverySourceAndOffersWhatTheActiveOneAllows) {
    const FilesHeaderSourcePicker picker { session, store };
    // Flattens a menu into strings so that order, separators and the check mark are compared in
    // one go: "-" is a separator and " *" an item that is on.
    const auto titles = [](const platform::Menu& menu) {
        std::vector<std::string> out;
        for (const auto& item : menu.items()) out.push_back(item.isSeparator ? "-" : item.title + (item.state == platform::MenuItem::State::on ? " *" : ""));
        return out;
    };
    store->sources = FilesSourceList { { projects, s.root / "Docs" }, FilesSource::pinned() };
    EXPECT_EQ(titles(*picker.makeSourcesMenu()), (std::vector<std::string> { "Pinned *", "Projects", "Docs", "-", "Show a Folder\u2026" }))
        << "a practice store has no Finder location";
    // With a folder active the mark moves to it, and a command to stop showing that folder is
    // added, which Pinned does not get.
    store->sources = FilesSourceList { { projects, s.root / "Docs" }, FilesSource::folder(projects) };
    const auto menu = picker.makeSourcesMenu();
    EXPECT_EQ(titles(*menu), (std::vector<std::string> { "Pinned", "Projects *", "Docs", "-", "Show a Folder\u2026", "Stop Showing Projects" }));
    EXPECT_EQ(menu->items()[0].symbolName, "pin.fill");
    // The separator counts as an item, so index 4 is "Show a Folder…".
    EXPECT_EQ(menu->items()[4].symbolName, "folder.badge.plus");

    // While the stored folders are still being found again, the active folder is not named yet.
    store->isResolvingSources = true;
    {
        q::LaidOutView looking(picker, {}, {}, nullptr, &loop.main());
        EXPECT_TRUE(looking.find(q::text(filesLookingForSourceTitle)));
        EXPECT_FALSE(looking.find(q::text("Projects")));
    }
    store->isResolvingSources = false;

    // Through the Sim's menus: the picker pops the menu up and the chosen source is shown.
    q::LaidOutView view(picker, {}, {}, nullptr, &loop.main());
    EXPECT_TRUE(view.find(q::text("Projects")));
    // The answer has to be queued before the click, because the menu is popped up and answered
    // inside it; the count of pop-ups is checked right afterwards.
    sim.menus.answerNextPopUp({ { "Docs" } });
    view.click(q::text("Projects"));
    ASSERT_EQ(sim.menus.popUps().size(), 1u);
    ASSERT_TRUE(loop.runUntil([&] { return store->sources->active == FilesSource::folder(s.root / "Docs"); }, 30));
    EXPECT_FALSE(session->showsSources.get());

    // This item exists because Docs has just become the active source. The menu is built again for
    // each showing and follows the store.
    sim.menus.answerNextPopUp({ { "Stop Showing Docs" } });
    picker.showMenu();
    ASSERT_TRUE(loop.runUntil([&] { return store->sources->active == FilesSource::pinned(); }, 30));
    // Dropping the active folder falls back to Pinned and leaves the other folder in the list.
    EXPECT_EQ(store->sources->folders, std::vector<fs::path> { projects });
}

// Uses the shared store in place of the fixture's, so it brings its own loop and simulated
// machine. The location is offered in the menu even though it cannot be opened; choosing it must
// report why through the session.
TEST(FilesHeaderShared, TheSharedStoresMenuOffersItsFinderLocationWhichThisDesktopDoesNotHave) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    auto session = std::make_shared<FilesActivitySession>();
    const auto shared = FilesTrayStore::shared();
    const auto menu = FilesHeaderSourcePicker { session, shared }.makeSourcesMenu();
    const auto* finder = menu->item({ "Pinned Files in the File Manager" });
    ASSERT_TRUE(finder);
    finder->action();
    ASSERT_TRUE(loop.runUntil([&] { return session->errorMessage->has_value(); }, 30));
    EXPECT_EQ(session->errorMessage.get(),
              "Install Tarnwick to use its file manager location. Temporary builds cannot own a lasting file manager location.");
    // The shared store outlives this test while the loop and the machine are locals, so
    // outstanding work has to finish before they go.
    test::finishFilesWork(loop);
}

}
}
