// Copying and moving the selection from the Files pane of the real island, clicked through XTEST with the
// file chooser portal and the file manager faked on the private session bus: the operation row with its
// progress and Cancel, Details, Undo and Reveal, a name conflict's three choices, the records, and the
// island growing once a scroll rests past the end of many pinned files. Each checked on disk and on screen.
#include "Tarnwick/Files/PaneDesktop/tests/FilesPaneDesktopFixture.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesPrimitives.hpp"
#include "Tarnwick/Files/FilesRecovery.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

fs::path home() { return fs::path(std::getenv("HOME")); }

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class FilesPaneOperationsOnTheDesktop : public FilesPaneOnTheDesktop {
protected:
    void SetUp() override {
        FilesPaneOnTheDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fileManager = std::make_unique<test::FakeFileManager>(QString::fromStdString(sessionBus().address()));
        ASSERT_TRUE(fileManager->bus.isConnected());
    }
    void TearDown() override {
        fileManager.reset();
        FilesPaneOnTheDesktop::TearDown();
    }

    // Copy To… or Move To… on the dock, a folder through "Choose Folder…", then the organize panel's confirm.
    void transferSelection(const std::string& action, const fs::path& folder, const std::string& confirm) {
        ASSERT_TRUE(clickOn(ui::testing::label(action))) << "the dock offers " << action;
        ASSERT_TRUE(waitFor([&] { return session().showsOrganize.get(); })) << "the organize panel opens";
        chooser->uris = { fileURI(folder) };
        ASSERT_TRUE(clickOn(ui::testing::text("Choose Folder\u2026")));
        ASSERT_TRUE(waitFor([&] { return session().destinationURL.get() == std::optional<fs::path>(folder); })) << "the chosen folder";
        ASSERT_TRUE(resting(ui::testing::text(folder.filename().string()))) << "the panel names the folder";
        ASSERT_TRUE(clickOn(ui::testing::text(confirm)));
    }
    std::optional<FilesOperationSnapshot> operation() const { return operations().operation.get(); }
    bool finished() const { return operation() && isFinished(operation()->phase); }

    std::unique_ptr<test::FakeFileManager> fileManager;
};

// Holds the copy engine's worker at each chunk it copies until the test lets it go, so the operation stays
// in progress for as long as the test looks at it, however fast the disk.
struct CopyGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open { false };
    std::atomic<int> held { 0 };
    CopyGate() {
        setFilesStepObserver([this](std::string_view step) {
            if (step != "copy") return;
            std::unique_lock lock(mutex);
            ++held;
            opened.wait(lock, [this] { return open; });
        });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    // Let go first, so a test that failed early never leaves the worker waiting.
    ~CopyGate() {
        release();
        setFilesStepObserver(nullptr);
    }
};

TEST_F(FilesPaneOperationsOnTheDesktop, ACopyShowsItsProgressAndDetailAndCancelLeavesNoPartialFile) {
    // Several of the engine's chunks, so a cancelled copy stops with part of the file written.
    constexpr std::uintmax_t size = 24u << 20;
    const fs::path big = home() / "Documents" / "big.bin", copies = home() / "Copies";
    fs::create_directories(big.parent_path());
    fs::create_directories(copies);
    {
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::uintmax_t mb = 0; mb < size >> 20; ++mb) {
            for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = char(mb + i / 4096);
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    openPane();
    pinThroughChooser({ big });
    auto gate = std::make_unique<CopyGate>();
    transferSelection("Copy To\u2026", copies, "Copy 1 Item");

    // Held before its first chunk, the copy has finished none of its one item.
    ASSERT_TRUE(waitFor([&] { return gate->held > 0 && find(ui::testing::text("Copying 0 of 1 items")).has_value(); })) << shownTexts();
    // The row's tip is the step's detail: the pointer rests on the line.
    const auto line = find(ui::testing::text("Copying 0 of 1 items"));
    ASSERT_TRUE(line);
    moveToX(*line);
    EXPECT_TRUE(waitFor([&] { return find(ui::testing::text("Transferring and verifying file contents and metadata.")).has_value(); }))
        << "the tip gives the detail";
    snapshot("files-desktop-copying");

    ASSERT_TRUE(clickOn(ui::testing::text("Cancel")));
    EXPECT_TRUE(waitFor([&] { return find(ui::testing::text("Cancelling\u2026")).has_value(); })) << shownTexts();
    gate->release();
    ASSERT_TRUE(waitFor([&] { return operation() && operation()->phase == FilesOperationPhase::cancelled; }, 60)) << "the copy stops";
    gate.reset();
    ASSERT_TRUE(resting(ui::testing::text("Cancelled \u00B7 0 completed"))) << shownTexts();
    EXPECT_EQ(operation()->detail, "Cancelled. Completed items remain completed.");
    EXPECT_TRUE(filesUnder(copies).empty()) << "no partial file in the destination";
    // Nothing of the copy stays anywhere under the home folder either: only the original is that large.
    std::vector<std::string> large;
    for (const auto& entry : fs::recursive_directory_iterator(home()))
        if (entry.is_regular_file() && entry.file_size() >= (1u << 20) && entry.path() != big) large.push_back(entry.path().string());
    EXPECT_TRUE(large.empty()) << large.front();
    EXPECT_EQ(fs::file_size(big), size) << "the original stays whole";
    snapshot("files-desktop-cancelled");

    ASSERT_TRUE(clickOn(ui::testing::label("Dismiss operation status")));
    ASSERT_TRUE(waitFor([&] { return !operation() && !find(ui::testing::label("File operation")); })) << "the row goes";
}

TEST_F(FilesPaneOperationsOnTheDesktop, AMoveCompletesThenDetailsRevealAndUndoBringTheFilesBack) {
    const fs::path documents = home() / "Documents", archive = home() / "Archive";
    write(documents / "notes.txt", "notes");
    write(documents / "plan.md", "plan");
    fs::create_directories(archive);
    openPane();
    pinThroughChooser({ documents / "notes.txt", documents / "plan.md" });
    transferSelection("Move To\u2026", archive, "Move 2 Items");

    ASSERT_TRUE(waitFor([&] { return finished(); })) << shownTexts();
    EXPECT_EQ(operation()->phase, FilesOperationPhase::completed);
    EXPECT_EQ(filesUnder(archive), (std::map<std::string, std::string> { { "notes.txt", "notes" }, { "plan.md", "plan" } }));
    EXPECT_FALSE(fs::exists(documents / "notes.txt") || fs::exists(documents / "plan.md")) << "moved, not copied";
    ASSERT_TRUE(resting(ui::testing::text("2 items completed"))) << shownTexts();
    ASSERT_TRUE(waitFor([&] { return store().shownEntries().size() == 2 && store().shownEntries().front().url.parent_path() == archive; }))
        << "the pinned entries follow the files";

    // Details lists each item.
    ASSERT_TRUE(clickOn(ui::testing::text("Details")));
    ASSERT_TRUE(waitFor([&] { return find(ui::testing::text("notes.txt \u00B7 Completed")) && find(ui::testing::text("plan.md \u00B7 Completed")); }))
        << "the details popover lists the items";
    snapshot("files-desktop-details");
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !session().showsResults.get() && !find(ui::testing::text("notes.txt \u00B7 Completed")); }))
        << "Escape closes the popover";

    // Reveal shows the destination in the file manager.
    ASSERT_TRUE(clickOn(ui::testing::text("Reveal")));
    ASSERT_TRUE(waitFor([&] { return !fileManager->shown.empty(); })) << "the file manager is asked";
    EXPECT_EQ(fileManager->shown.front().join(" ").toStdString(), fileURI(archive).toStdString() + "/");

    // Undo brings both back where they were.
    ASSERT_TRUE(clickOn(ui::testing::text("Undo")));
    ASSERT_TRUE(waitFor([&] { return fs::exists(documents / "notes.txt") && fs::exists(documents / "plan.md"); })) << shownTexts();
    ASSERT_TRUE(waitFor([&] { return finished(); }));
    EXPECT_TRUE(filesUnder(archive).empty());
    EXPECT_EQ(filesUnder(documents), (std::map<std::string, std::string> { { "notes.txt", "notes" }, { "plan.md", "plan" } }));
}

// Each choice closes its popover with the pointer off the island, which folds unless the next conflict comes
// first. With no delay before it folds, it always does: the next conflict opens the pane again by itself, its
// popover by the operation row once the island has grown.
TEST_F(FilesPaneOperationsOnTheDesktop, ACopyOntoExistingNamesAsksEachTimeAndKeepBothReplaceAndSkipDoWhatTheySay) {
    struct NoCollapseDelay {
        IslandViewModel& model { IslandController::shared().model() };
        const double delay { model.compactIslandCollapseDelay.get() };
        NoCollapseDelay() { model.compactIslandCollapseDelay = 0; }
        ~NoCollapseDelay() { model.compactIslandCollapseDelay = delay; }
    };
    const fs::path documents = home() / "Documents", shelf = home() / "Shelf";
    const std::map<std::string, FilesConflictDecision> choices {
        { "a.txt", FilesConflictDecision::keepBoth }, { "b.txt", FilesConflictDecision::replace }, { "c.txt", FilesConflictDecision::skip }
    };
    for (const auto& [name, _] : choices) {
        write(documents / name, "new " + name);
        write(shelf / name, "old " + name);
    }
    openPane();
    pinThroughChooser({ documents / "a.txt", documents / "b.txt", documents / "c.txt" });
    {
        // Only while the choices are made: opening the pane again below with no delay would fold it at once,
        // as the open comes from a command with the pointer taken for off the island.
        const NoCollapseDelay folding;
        transferSelection("Copy To\u2026", shelf, "Copy 3 Items");

        std::set<std::string> asked;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(waitFor([&] { return operations().conflict->has_value(); })) << "conflict " << n << ": " << shownTexts();
            const std::string name = operations().conflict->value().destinationURL.filename().string();
            ASSERT_TRUE(choices.count(name) && !asked.count(name)) << name;
            asked.insert(name);
            const std::string line = FilesActivityView::operationStatusLine(*operation());
            EXPECT_EQ(line.rfind("Waiting for a choice", 0), 0u) << line;
            EXPECT_TRUE(resting(ui::testing::text(line))) << shownTexts();
            ASSERT_TRUE(clickOn(ui::testing::text("Choose\u2026")));
            ASSERT_TRUE(waitFor([&] { return find(ui::testing::text(name + " already exists")).has_value(); })) << "the conflict popover";
            EXPECT_TRUE(find(ui::testing::text("Choose what to keep in Shelf.")));
            if (n == 0) snapshot("files-desktop-conflict");
            const char* button = choices.at(name) == FilesConflictDecision::keepBoth ? "Keep Both"
                                 : choices.at(name) == FilesConflictDecision::replace ? "Replace"
                                                                                       : "Skip";
            ASSERT_TRUE(clickOn(ui::testing::text(button)));
            ASSERT_TRUE(waitFor([&] {
                const auto& c = operations().conflict.get();
                return !c || c->destinationURL.filename() != name;
            })) << button;
        }
        ASSERT_TRUE(waitFor([&] { return finished(); })) << shownTexts();
    }
    // The last choice's popover closed with the pointer off the island, which then folds: open it again.
    openPane();
    ASSERT_TRUE(resting(ui::testing::text("2 items completed \u00B7 1 skipped"))) << shownTexts();

    // Keep Both adds a copy beside the old one; Replace puts the new one in its place; Skip leaves it.
    auto shelved = filesUnder(shelf);
    EXPECT_EQ(shelved["a.txt"], "old a.txt");
    EXPECT_EQ(shelved["b.txt"], "new b.txt");
    EXPECT_EQ(shelved["c.txt"], "old c.txt");
    shelved.erase("a.txt");
    shelved.erase("b.txt");
    shelved.erase("c.txt");
    // The replaced file waits beside the copies, hidden, until the records let it go (checked below).
    std::erase_if(shelved, [](const auto& kv) { return kv.first.rfind(".tarnwick-backup-", 0) == 0; });
    std::string names;
    for (const auto& [name, contents] : shelved) names += name + "=" + contents + "; ";
    ASSERT_EQ(shelved.size(), 1u) << "one more file: the kept copy; " << names;
    EXPECT_EQ(shelved.begin()->second, "new a.txt");
    EXPECT_EQ(shelved.begin()->first, "a 2.txt");
    EXPECT_EQ(filesUnder(documents).size(), 3u) << "the originals stay";

    ASSERT_TRUE(clickOn(ui::testing::text("Details")));
    ASSERT_TRUE(waitFor([&] { return find(ui::testing::text("c.txt \u00B7 Skipped")).has_value(); })) << "Details names the skipped item";
    press(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !session().showsResults.get(); }));

    // The replaced file is kept aside, and the records say so (among the records of earlier tests of this
    // process, whose coordinator this test shares).
    const auto replaced = [&]() -> const FilesRecoveryRecord* {
        for (const auto& r : operations().interruptedOperations.get())
            if (r.destinationURL == shelf / "b.txt") return &r;
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return replaced() != nullptr; })) << "the replace is recorded";
    const std::string summary = FilesActivityView::recordsSummary(operations().interruptedOperations.get());
    ASSERT_TRUE(clickOn(ui::testing::text(summary))) << "the records button shows " << summary;
    ASSERT_TRUE(waitFor([&] { return find(ui::testing::text("File Operation Records")).has_value(); })) << "the records popover";
    ASSERT_TRUE(replaced());
    const FilesRecoveryRecord record = *replaced();
    EXPECT_TRUE(find(ui::testing::text(FilesActivityView::recoveryPhaseTitle(record))));
    ASSERT_TRUE(record.backupURL);
    std::ifstream backup(*record.backupURL);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(backup), {}), "old b.txt") << "the backup holds what was replaced";
    snapshot("files-desktop-records");
}

TEST_F(FilesPaneOperationsOnTheDesktop, ScrollingPastTheEndOfManyPinnedFilesGrowsTheIsland) {
    const fs::path documents = home() / "Documents";
    std::vector<fs::path> files;
    // Three rows: more than the pane shows, so a scroll can rest past the point that asks for more room.
    for (int i = 0; i < 9; ++i) {
        files.push_back(documents / ("note " + std::to_string(10 + i) + ".txt"));
        write(files.back(), std::to_string(i));
    }
    openPane();
    pinThroughChooser(files);
    ASSERT_FALSE(session().isScrolledForMoreFiles.get());
    const double before = islandRect(*presentation).height();
    const auto shownHeight = [&] {
        const auto shape = test::boundingShape(panel->xWindow());
        int bottom = 0;
        for (const auto& r : shape) bottom = std::max(bottom, r.y + int(r.height));
        return shape.empty() ? int(test::geometryOf(panel->xWindow()).height) : bottom;
    };
    const int shownBefore = shownHeight();

    // The wheel over the gallery, three notches at a time. The pane asks for more room only once the scroll
    // rests (0.15 s after the last notch), so each burst waits for that before the next one.
    const auto tile = resting(ui::testing::label(files.front().filename().string()));
    ASSERT_TRUE(tile);
    moveToX(*tile);
    bool asked = false;
    for (int burst = 0; burst < 12 && !asked; ++burst) {
        for (int notch = 0; notch < 3; ++notch) {
            XTestFakeButtonEvent(pointer, 5, True, CurrentTime);
            XTestFakeButtonEvent(pointer, 5, False, CurrentTime);
        }
        XSync(pointer, False);
        asked = waitFor([&] { return session().isScrolledForMoreFiles.get(); }, 2);
    }
    ASSERT_TRUE(asked) << "the pane asks for more room";
    ASSERT_TRUE(waitFor([&] { return islandRect(*presentation).height() > before; })) << "the island grows";
    EXPECT_TRUE(waitFor([&] { return shownHeight() > shownBefore; })) << "and so does what the X server shows of it";
    snapshot("files-desktop-grown");
}

}
}
