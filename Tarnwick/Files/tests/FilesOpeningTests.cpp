// Handing the selection out: opening with the default applications and with a chosen one, revealing,
// copying paths and sharing, each through the one preparation, on the Sim and the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Foundation/Url.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sim/SimFileServices.hpp"
#include "Platform/Sim/SimFileOpening.hpp"
#include "Platform/Sim/SimSharing.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/tests/FilesAttachedFixture.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::sim::OpenPanelAnswer;

// Each test starts with the three pinned files selected. The base is built with 25, the same
// number the share tests expect the panel's level to come back to once a picker has gone.
class FilesOpening : public test::FilesAttachedFixture {
protected:
    FilesOpening() : FilesAttachedFixture(25) { session->applySelection({ { ids.begin(), ids.end() }, ids.front(), ids.back() }); }
    // The cast is unchecked, so the installed implementation must be the Sim's whenever a test
    // calls this. The same holds for sharing() below.
    static platform::sim::SimFileOpening& opening() {
        return static_cast<platform::sim::SimFileOpening&>(*platform::FileOpening::installed());
    }
    static platform::sim::SimSharing& sharing() { return static_cast<platform::sim::SimSharing&>(*platform::Sharing::installed()); }
    // Builds the expected text with the same Url helper the file URLs come from, so a scratch path
    // with characters that need escaping still compares equal.
    std::string fileURL(const std::string& name) const { return Url::fileUrl(s.root / "Items" / name).absoluteString(); }
};

TEST_F(FilesOpening, OpeningNamesOnlyTheFilesThatFailedAndBalancesTheScopes) {
    // Refusals are looked up by URL, so this has to be in place before the selection is opened.
    // The refused file is the middle one, which shows that c.txt is still tried after b.txt fails.
    sim.workspace.refuseOpening(fileURL("b.txt"));
    native().openSelection(*store);
    // Checked before the loop turns: the message and both flags are set inside the call itself,
    // not by the task that follows.
    EXPECT_EQ(session->preparationMessage.get(), std::optional<std::string>("Preparing to open…"));
    EXPECT_TRUE(session->hasNativeInteraction.get());
    EXPECT_TRUE(session->keepsIslandOpen.get());
    ASSERT_TRUE(settles());
    EXPECT_EQ(sim.workspace.openedURLs(), (std::vector<std::string> { fileURL("a.txt"), fileURL("c.txt") }));
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("Couldn’t open b.txt."));
    EXPECT_FALSE(session->hasNativeInteraction.get());
    // Each of the three files needs a scope. The exact number is left open because more may be
    // taken along the way; what has to hold is that every start is matched by a stop, also for the
    // refused file.
    EXPECT_GE(access.started.load(), 3);
    EXPECT_EQ(access.stopped.load(), access.started.load());
}

TEST_F(FilesOpening, ASecondRunSupersedesTheFirstAndAFailedResolutionHandsOutNothing) {
    native().openSelection(*store);
    // Called again with no turn of the loop between, so the first run is still pending when the
    // second replaces it. If both ran to the end, six URLs would be opened instead of three.
    native().openSelection(*store);
    ASSERT_TRUE(settles());
    EXPECT_EQ(sim.workspace.openedURLs().size(), 3u) << "only the second run opens";

    // The middle file is gone: the store's sentence shows and not even the first file is revealed.
    fs::remove(s.root / "Items/b.txt");
    native().revealSelection(*store);
    EXPECT_EQ(session->preparationMessage.get(), std::optional<std::string>("Locating files…"));
    ASSERT_TRUE(settles());
    // a.txt still exists and would resolve on its own. Nothing is handed over until the whole
    // selection has resolved, so one missing file keeps back the other two.
    EXPECT_TRUE(opening().revealed.empty());
    EXPECT_TRUE(session->errorMessage->has_value()) << "the store's sentence";

    // A cancel while resolving drops the run without a word.
    session->errorMessage = std::nullopt;
    // Narrowed to a.txt, which still exists. With the missing b.txt selected, an error could come
    // from the resolution and hide whether the cancel itself stays silent.
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    native().openSelection(*store);
    // The handle is copied before the cancel so the test can wait for the end of that very run,
    // whatever cancelPreparation() does with the member.
    auto dropped = *native().preparationTask;
    native().cancelPreparation();
    ASSERT_TRUE(loop.runUntil([&] { return dropped.isFinished(); }, 10));
    // Still the three URLs from the superseding run at the start; the dropped run added none.
    EXPECT_EQ(sim.workspace.openedURLs().size(), 3u);
    EXPECT_FALSE(session->errorMessage->has_value());
}

TEST_F(FilesOpening, RevealHandsEveryURLAtOnceAndAnEmptySelectionDoesNothingVisible) {
    native().revealSelection(*store);
    ASSERT_TRUE(settles());
    // One entry stands for one call to the service, so three files in a single entry mean a single
    // request, not three.
    ASSERT_EQ(opening().revealed.size(), 1u);
    EXPECT_EQ(opening().revealed[0],
              (std::vector<fs::path> { s.root / "Items/a.txt", s.root / "Items/b.txt", s.root / "Items/c.txt" }));
    // An empty list is stopped before the service: the count stays at 1 instead of gaining an
    // empty entry.
    native().revealInFinder({});
    EXPECT_EQ(opening().revealed.size(), 1u);

    session->applySelection({ {}, std::nullopt, std::nullopt });
    // closesMenus tells whether the command clears contextMenuID even when nothing is selected.
    // Reveal and share do; the other three return with the menu's id untouched.
    struct Case {
        const char* name;
        std::function<void()> run;
        bool closesMenus;
    };
    const std::vector<Case> cases {
        { "open", [&] { native().openSelection(*store); }, false },
        { "open with", [&] { native().openSelectionWith(*store); }, false },
        { "reveal", [&] { native().revealSelection(*store); }, true },
        { "share", [&] { native().shareSelection(*store); }, true },
        { "copy paths", [&] { native().copySelectionPaths(*store); }, false },
    };
    for (const auto& c : cases) {
        // Set again for each case, because a case that closes the menu would leave nothing for the
        // next one to be judged by.
        session->contextMenuID = ids[0];
        c.run();
        EXPECT_FALSE(session->preparationMessage->has_value()) << c.name;
        EXPECT_EQ(!session->contextMenuID->has_value(), c.closesMenus) << c.name;
    }
    // Gives anything a command may have queued its chance to run; without it the zero counts below
    // could be read too early.
    loop.runUntilIdle();
    EXPECT_TRUE(sim.openPanels.panels().empty());
    EXPECT_TRUE(sharing().pickers.empty());
    EXPECT_EQ(sim.workspace.openedURLs().size(), 0u);
}

TEST_F(FilesOpening, OpenWithAsksForADesktopEntryAndNamesItInItsFailure) {
    const auto apps = s.folder("Data/applications");
    const char* before = std::getenv("XDG_DATA_DIRS");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string saved = before ? before : "";
    // The first folder in the list does not exist and the second holds "applications". The start
    // folder checked below is the one in Data, so a missing entry is passed over instead of ending
    // the search.
    setenv("XDG_DATA_DIRS", ((s.root / "Missing").string() + ":" + (s.root / "Data").string()).c_str(), 1);
    const fs::path editor = apps / "org.example.Editor.desktop";
    opening().refuse(editor, "The application “Editor” can’t be opened.");

    // The answer is queued before the panel opens, since the panel takes the next one waiting. The
    // panel's settings can then be read straight after the call, before the loop delivers the
    // answer.
    sim.openPanels.answerNextPanel(OpenPanelAnswer::cancel());
    native().openSelectionWith(*store);
    auto panel = sim.openPanels.last();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title, "Open With");
    EXPECT_EQ(panel->prompt, "Open");
    EXPECT_EQ(panel->message, "Choose an application to open the selected files.");
    EXPECT_EQ(panel->allowedFilePatterns, std::vector<std::string> { "*.desktop" });
    EXPECT_FALSE(panel->canChooseDirectories);
    EXPECT_TRUE(panel->canChooseFiles);
    EXPECT_FALSE(panel->allowsMultipleSelection);
    EXPECT_EQ(panel->directoryURL, std::optional<fs::path>(apps));
    loop.runUntilIdle();
    EXPECT_FALSE(session->preparationMessage->has_value()) << "cancelled: no preparation";
    EXPECT_TRUE(opening().openedWith.empty());

    sim.openPanels.answerNextPanel(OpenPanelAnswer::ok({ editor }));
    native().openSelectionWith(*store);
    // The chosen application is refused, so the error message is the sign that the run has ended.
    ASSERT_TRUE(loop.runUntil([&] { return session->errorMessage->has_value(); }, 10));
    // The refused attempt is recorded too, and the cancelled panel left no entry, which makes this
    // exactly one.
    ASSERT_EQ(opening().openedWith.size(), 1u);
    EXPECT_EQ(opening().openedWith[0].application, editor);
    EXPECT_EQ(opening().openedWith[0].files.size(), 3u);
    // Two parts are joined: the desktop entry's file name without its extension, then the reason
    // given to refuse() above.
    EXPECT_EQ(session->errorMessage->value(),
              "Couldn’t open the selected files with org.example.Editor. The application “Editor” can’t be opened.");
    EXPECT_EQ(access.started.load(), access.stopped.load());
    // Three files and one desktop entry make at least four scopes.
    EXPECT_GE(access.started.load(), 4) << "the files and the application";
    // An unset variable and an empty one are different states, so the pointer, not the saved
    // string, decides which to restore.
    if (before) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else unsetenv("XDG_DATA_DIRS");
}

TEST_F(FilesOpening, CopyingPathsWritesOneLineEachAndReportsARefusedWrite) {
    session->contextMenuID = ids[1];
    native().copySelectionPaths(*store);
    EXPECT_FALSE(session->contextMenuID->has_value());
    // Read without running the loop, so the write must be complete when the call returns. Lines
    // are joined by a newline with none after the last.
    EXPECT_EQ(sim.pasteboard.string(), std::optional<std::string>((s.root / "Items/a.txt").string() + "\n" +
                                                                  (s.root / "Items/b.txt").string() + "\n" +
                                                                  (s.root / "Items/c.txt").string()));
    EXPECT_EQ(sim.pasteboard.string(platform::pasteboardType::fileURL),
              std::optional<std::string>(platform::uriList({ fileURL("a.txt"), fileURL("b.txt"), fileURL("c.txt") })));

    // A name that is not UTF-8: its bytes in the file URL, escaped in the text rather than replaced.
    auto adding = store->addFiles({ s.file("Items/caf\xFF b.txt", "odd") });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 10));
    ASSERT_EQ(adding.result()->size(), 1u);
    session->applySelection({ { adding.result()->front() }, adding.result()->front(), adding.result()->front() });
    native().copySelectionPaths(*store);
    const std::string escaped = Url::percentEncodePath((s.root / "Items").string()) + "/caf%FF%20b.txt";
    EXPECT_EQ(sim.pasteboard.string(), escaped);
    EXPECT_EQ(sim.pasteboard.string(platform::pasteboardType::fileURL), platform::uriList({ "file://" + escaped }));
    // Back to three files, so that the first refused write below gives the plural sentence.
    session->applySelection({ { ids.begin(), ids.end() }, ids.front(), ids.back() });

    // A clipboard another program holds refuses the write.
    struct Refusing final : platform::Pasteboard {
        std::int64_t changeCount() const override { return 0; }
        std::vector<platform::PasteboardItem> pasteboardItems() const override { return {}; }
        std::int64_t clearContents() override { return 0; }
        // The refusal the test is about. The other overrides return empty values just to complete
        // the interface.
        bool writeObjects(const std::vector<platform::PasteboardItem>&) override { return false; }
    };
    auto& services = platform::Services::current();
    // Keeps the Sim's pasteboard while the refusing one stands in; the last line of the test puts
    // it back.
    const auto general = std::exchange(services.pasteboard, std::make_shared<Refusing>());
    native().copySelectionPaths(*store);
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("Couldn’t copy the file paths."));
    // One selected file changes the wording from "paths" to "path".
    session->applySelection({ { ids[0] }, ids[0], ids[0] });
    native().copySelectionPaths(*store);
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("Couldn’t copy the file path."));
    services.pasteboard = general;
}

TEST_F(FilesOpening, ThePickerWithNoServicesEndsTheShareAndGivesTheLevelBack) {
    // Held open first, to see it while it shows; then ended without a choice, as the empty picker ends.
    sharing().holdsPickers = true;
    native().shareSelection(*store);
    EXPECT_EQ(session->preparationMessage.get(), std::optional<std::string>("Preparing to share…"));
    ASSERT_TRUE(loop.runUntil([&] { return !sharing().pickers.empty(); }, 10));
    auto picker = sharing().pickers.back();
    EXPECT_EQ(picker->items.size(), 3u);
    EXPECT_EQ(picker->shownEdge, 1);
    EXPECT_EQ(picker->shownRelativeTo, anchor->frame());
    // The level falls from 25 to 3 while the picker shows and has to return to 25 when the share
    // ends.
    EXPECT_EQ(panel->level(), 3) << "lowered under the picker";
    EXPECT_TRUE(session->hasNativeInteraction.get());
    // A second share while the first picker is up must not start a preparation, or two shares
    // would compete for the same picker and level.
    native().shareSelection(*store);
    EXPECT_FALSE(session->preparationMessage->has_value()) << "a picker is up: nothing";
    picker->choose(nullptr);
    ASSERT_TRUE(loop.runUntil([&] { return !native().sharingPicker; }, 10));
    EXPECT_EQ(panel->level(), 25);
    EXPECT_FALSE(session->hasNativeInteraction.get());
    EXPECT_GE(access.started.load(), 3);
    EXPECT_EQ(access.stopped.load(), access.started.load());

    // Not held, the picker closes by itself on a later turn and the share ends the same way.
    sharing().holdsPickers = false;
    native().shareSelection(*store);
    // Both conditions are needed: no picker is set right after the call either, so waiting on that
    // alone would end before the second one had appeared.
    ASSERT_TRUE(loop.runUntil([&] { return sharing().pickers.size() == 2 && !native().sharingPicker; }, 10));
    EXPECT_TRUE(sharing().pickers.back()->ended);
    EXPECT_EQ(panel->level(), 25);
    EXPECT_EQ(access.stopped.load(), access.started.load());
}

TEST_F(FilesOpening, AChosenServiceEndsThroughItsOwnReportsAndACancelledShareShowsNoPicker) {
    sharing().holdsPickers = true;
    native().shareSelection(*store);
    auto dropped = *native().preparationTask;
    native().cancelPreparation();  // Escape while preparing
    ASSERT_TRUE(loop.runUntil([&] { return dropped.isFinished(); }, 10));
    EXPECT_TRUE(sharing().pickers.empty());

    native().shareSelection(*store);
    ASSERT_TRUE(loop.runUntil([&] { return !sharing().pickers.empty(); }, 10));
    auto service = std::make_shared<platform::sim::SimSharingService>("Mail");
    sharing().pickers.back()->choose(service);
    // The choice passes the share from the picker to the service. From here the service's own
    // report ends it, which is why tearDown() leaves it in place.
    EXPECT_TRUE(native().shareInProgress);
    native().tearDown();
    EXPECT_TRUE(native().sharingPicker) << "a service at work finishes by itself";
    // The failure is handled within this call: picker, flag, message and scopes are checked
    // without another turn of the loop.
    service->fail("The message could not be sent.");
    EXPECT_FALSE(native().sharingPicker);
    EXPECT_FALSE(native().shareInProgress);
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("The message could not be sent."));
    EXPECT_EQ(access.started.load(), access.stopped.load());
}

}
}
