// Quick Look on the Sim and the virtual clock: the selection prepared and shown in the preview panel, a
// second toggle, following the selection, per-file failures, the focus handed back, and the preview window's
// levels and single close.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Sim/SimFileServices.hpp"
#include "Platform/Sim/SimPreviewPanel.hpp"
#include "Tarnwick/Files/FilesNativeAnchor.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPreviewWindow.hpp"
#include "Tarnwick/Files/tests/FilesAttachedFixture.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The cast is unchecked and the installed pointer is dereferenced at once, so the Sim panel must
// already be installed when a test calls this.
platform::sim::SimPreviewPanel& previewPanel() {
    return static_cast<platform::sim::SimPreviewPanel&>(*platform::PreviewPanel::installed());
}

// Each test starts with a, b and c selected and the middle one focused, on an island whose level
// is 120. That level lies above the preview's 100, so opening has to lower the island and closing
// has to raise it again.
class FilesPreview : public test::FilesAttachedFixture {
protected:
    FilesPreview() : FilesAttachedFixture(120) { select({ ids[0], ids[1], ids[2] }, ids[1]); }
    // The loop is drained so that work queued by the selection change has run before the test goes
    // on. Preparing files can take longer than that, which is why tests also wait with settles()
    // before they look at the preview.
    void select(const std::set<Uuid>& chosen, Uuid focused) {
        session->applySelection({ chosen, focused, focused });
        loop.runUntilIdle();
    }
    // The window pointer is tested first because closing resets it, so isOpen may be read only
    // while a window exists.
    bool previewing() { return native().previewWindow && native().previewWindow->isOpen; }
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& item : native().previewWindow->items.items()) names.push_back(item.url.filename().string());
        return names;
    }
};

TEST_F(FilesPreview, SpaceShowsTheSelectionAboveTheIslandAndASecondToggleClosesAndPutsTheLevelsBack) {
    auto& shown = previewPanel();
    native().toggleQuickLook(*store);
    // These two are read before the loop runs, so the toggle itself has to set them rather than
    // leave them to the preparation it starts.
    EXPECT_EQ(session->preparationMessage.get(), std::optional<std::string>("Preparing preview…"));
    EXPECT_TRUE(session->keepsIslandOpen.get());
    ASSERT_TRUE(settles());
    ASSERT_TRUE(previewing());
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "a.txt", "b.txt", "c.txt" }));
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.level(), 100);
    EXPECT_TRUE(shown.collectionBehavior() & platform::PreviewPanel::fullScreenAuxiliary);
    EXPECT_EQ(shown.currentItemIndex(), 1) << "the focused entry";
    EXPECT_EQ(shown.currentItem(), s.root / "Items/b.txt");
    EXPECT_EQ(panel->level(), 99) << "the island sits under the panel";

    // No loop run follows: closing takes effect within the call, unlike opening, which has to wait
    // for the files.
    native().toggleQuickLook(*store);
    EXPECT_FALSE(shown.isVisible());
    EXPECT_FALSE(native().previewWindow);
    EXPECT_EQ(panel->level(), 120);
    EXPECT_EQ(shown.level(), 0);
    EXPECT_EQ(shown.collectionBehavior(), 0u);
    EXPECT_EQ(shown.orderOuts, 1) << "ordered out once";
    EXPECT_FALSE(session->hasNativeInteraction.get());
    // Every access started for the preview has to be stopped again by the time it is closed, so
    // the two counts must agree.
    EXPECT_EQ(access.stopped.load(), access.started.load());

    // Space again while the first preview is prepared cancels it: nothing shows.
    native().toggleQuickLook(*store);
    // The loop has not run since the toggle before, so the first preparation is still pending when
    // this call cancels it. The message is cleared at once, and draining the loop then shows that
    // no late result opens a window. The count of orderFronts stays at 1, from the first preview
    // of this test.
    native().toggleQuickLook(*store);
    EXPECT_FALSE(session->preparationMessage->has_value());
    loop.runUntilIdle();
    EXPECT_FALSE(native().previewWindow);
    EXPECT_EQ(shown.orderFronts, 1);
}

TEST_F(FilesPreview, FilesThatFailAreListedAndTheOthersShow) {
    // The file goes after it was selected, so its id is still part of the selection and the
    // failure appears only when the preview is prepared.
    fs::remove(s.root / "Items/b.txt");
    native().toggleQuickLook(*store);
    ASSERT_TRUE(settles());
    ASSERT_TRUE(previewing());
    EXPECT_EQ(shownNames(), (std::vector<std::string> { "a.txt", "c.txt" }));
    const auto message = session->errorMessage.get().value_or("");
    EXPECT_EQ(message.rfind("Couldn’t preview:\nb.txt: ", 0), 0u) << message;
    // The heading takes 19 bytes, since its curly apostrophe is three bytes in UTF-8, so its
    // newline is at index 19. Searching from 20 finds only a further line break, which a second
    // failure would bring.
    EXPECT_EQ(message.find('\n', 20), std::string::npos) << "one line per failed file";
    EXPECT_EQ(previewPanel().currentItemIndex(), 0) << "the focused entry is not shown: the first is";
}

TEST_F(FilesPreview, AnOpenPreviewFollowsTheSelectionAndTheArrowKeysMoveIt) {
    auto& shown = previewPanel();
    native().toggleQuickLook(*store);
    ASSERT_TRUE(settles());
    // A marker that no preview writes: if it survives the next run, that run left the message
    // alone.
    session->errorMessage = std::string("earlier");
    select({ ids[0] }, ids[0]);
    ASSERT_TRUE(settles());
    ASSERT_TRUE(previewing()) << "replaced without closing";
    EXPECT_EQ(shownNames(), std::vector<std::string> { "a.txt" });
    EXPECT_EQ(session->errorMessage.get(), std::optional<std::string>("earlier")) << "a following run keeps the message";
    // Going from three files to one swaps the items inside the visible panel. Ordering it out and
    // in again would raise this count.
    EXPECT_EQ(shown.orderOuts, 0);

    // Right arrow in the panel: the next entry is selected, and the preview shows it alone.
    EXPECT_TRUE(shown.keyDown(124, 0));
    loop.runUntilIdle();
    ASSERT_TRUE(settles());
    // The key moved the selection from a to b through the session, and the preview then followed
    // it, so both sides are checked.
    EXPECT_EQ(session->selectedIDs.get(), std::set<Uuid> { ids[1] });
    EXPECT_EQ(shownNames(), std::vector<std::string> { "b.txt" });

    // The same entries shown already: only the current item moves to the focus.
    select({ ids[0], ids[1], ids[2] }, ids[0]);
    ASSERT_TRUE(settles());
    EXPECT_EQ(shown.currentItemIndex(), 0);
    // The shown set stays a, b, c and only the focus moves, from index 0 to index 2.
    // followSelection is called directly and checked without waiting, because moving the current
    // item needs no preparation task.
    select({ ids[0], ids[1], ids[2] }, ids[2]);
    session->focusedID = ids[2];
    native().followSelection(*store);
    EXPECT_EQ(shown.currentItemIndex(), 2);
    EXPECT_FALSE(native().preparationTask) << "nothing to prepare";

    // Keys the owner does not take are the panel's: Escape closes.
    EXPECT_TRUE(shown.keyDown(53, 0));
    EXPECT_FALSE(previewing());
    EXPECT_FALSE(shown.isVisible());
}

TEST_F(FilesPreview, ClosingGivesTheFocusBackToTheApplicationThatHadItAndTheIslandItsResponder) {
    // Launched as the active application, so the preview has a focus to take and, later, one to
    // give back.
    const auto other = sim.workspace.launch(platform::sim::AppSpec::named("Editor", "org.example.Editor"), true);
    loop.runUntilIdle();
    ASSERT_FALSE(sim.workspace.currentApplication()->isActive());
    native().toggleQuickLook(*store);
    ASSERT_TRUE(settles());
    ASSERT_TRUE(previewing());
    EXPECT_TRUE(sim.workspace.currentApplication()->isActive()) << "the preview takes the focus";
    EXPECT_EQ(native().focusReturnApp, other);
    // The anchor gives up its responder status here, so finding it first responder after the close
    // proves that closing restored it.
    anchor->resignFirstResponder();

    // This close starts in the panel and not in toggleQuickLook, so the owner learns of it from
    // the panel and must clean up without ordering it out again.
    previewPanel().close();  // the panel's close button
    EXPECT_TRUE(other->isActive());
    EXPECT_TRUE(anchor->isFirstResponder());
    EXPECT_FALSE(native().focusReturnApp);
    EXPECT_FALSE(native().previewWindow);
    EXPECT_EQ(previewPanel().orderOuts, 1) << "closing by itself: not ordered out a second time";
}

// Drives the preview window directly, with a bare host panel in place of the island and a counter
// in place of the owner's close handler. No files are prepared here.
class FilesPreviewWindowTest : public test::FilesPaneFixture {
protected:
    std::shared_ptr<platform::Panel> host { sim.panels.makePanel({}) };
    int closes = 0;
    // The host gets its level before the window is made, so this is the level that must come back
    // after closing. Each window made here shares the one host and the one counter.
    std::shared_ptr<FilesPreviewWindow> window(int level) {
        host->setLevel(level);
        return std::make_shared<FilesPreviewWindow>(host, [this] { ++closes; });
    }
    static std::vector<FilesPreviewItem> items(int count) {
        std::vector<FilesPreviewItem> list;
        for (int i = 0; i < count; ++i) list.push_back({ Uuid::random(), "/tmp/item" + std::to_string(i) });
        return list;
    }
};

TEST_F(FilesPreviewWindowTest, TheHostLevelComesBackOnlyWhenUnchangedAndEveryEndClosesOnce) {
    // The fields level, during and after are the host's level before opening, while open and after
    // closing. changedTo is a level set from elsewhere while the preview is open.
    struct Case {
        const char* name;
        int level, during;
        std::optional<int> changedTo;
        int after;
        std::function<void(FilesPreviewWindow&)> end;
    };
    auto& shown = previewPanel();
    // A host at 101 drops to 99 and returns to 101. If something sets it to 50 meanwhile, 50
    // stays, since putting 101 back would undo that change. A host at 99 is already under the
    // panel's 100 and is not moved.
    const std::vector<Case> cases {
        { "owner closes", 101, 99, std::nullopt, 101, [](FilesPreviewWindow& w) { w.close(false); } },
        { "changed meanwhile", 101, 99, 50, 50, [](FilesPreviewWindow& w) { w.close(false); } },
        { "low host", 99, 99, std::nullopt, 99, [](FilesPreviewWindow& w) { w.close(false); } },
        { "panel closes", 120, 99, std::nullopt, 120, [&](FilesPreviewWindow&) { shown.close(); } },
        { "panel hidden", 120, 99, std::nullopt, 120, [&](FilesPreviewWindow&) { shown.setShown(false); } },
        { "application resigns", 120, 99, std::nullopt, 120, [&](FilesPreviewWindow&) {
              sim.workspace.launch(platform::sim::AppSpec::named("Other"), true);
              loop.runUntilIdle();
          } },
    };
    for (const auto& c : cases) {
        // Losing the active state ends a preview, so each case must begin with this application
        // active.
        sim.workspace.currentApplication()->activate();
        loop.runUntilIdle();
        closes = 0;
        // Values unlike those the preview sets, so a reset to defaults cannot pass for a proper
        // restore.
        shown.setLevel(7);
        shown.setCollectionBehavior(2);
        const auto list = items(3);
        auto preview = window(c.level);
        preview->open(list, list[1].id);
        EXPECT_EQ(shown.currentItemIndex(), 1) << c.name;
        EXPECT_EQ(host->level(), c.during) << c.name;
        EXPECT_EQ(shown.level(), 100) << c.name;
        if (c.changedTo) host->setLevel(*c.changedTo);
        c.end(*preview);
        // The preview has ended by now, whichever way the case chose, so this extra close must not
        // call the handler again.
        preview->close(false);
        EXPECT_EQ(closes, 1) << c.name;
        EXPECT_FALSE(shown.isVisible()) << c.name;
        EXPECT_EQ(host->level(), c.after) << c.name;
        EXPECT_EQ(shown.level(), 7) << c.name;
        EXPECT_EQ(shown.collectionBehavior(), 2u) << c.name;
        // The panel outlives the preview, so it must not keep the closed window as its data
        // source.
        EXPECT_FALSE(shown.dataSource.lock()) << c.name;
    }

    // Nothing to show, or shown once already: opening is closing.
    closes = 0;
    auto empty = window(120);
    empty->open({}, std::nullopt);
    EXPECT_EQ(closes, 1);
    // A window that has closed stays closed: real items neither open it nor raise the count, and
    // the host keeps its 120.
    empty->open(items(1), std::nullopt);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(host->level(), 120);

    // An unknown selected id shows the first item; a panel hidden before it first showed does not close it.
    shown.visibleWhenOrderedFront = false;
    auto late = window(120);
    late->open(items(2), Uuid::random());
    EXPECT_EQ(shown.currentItemIndex(), 0);
    // The panel has been ordered front but is not visible yet, so losing control at this point
    // does not count as the user closing it. Once it has been shown, hiding it does.
    late->endPreviewPanelControl(shown);
    EXPECT_TRUE(late->isOpen);
    shown.setShown(true);
    shown.setShown(false);
    EXPECT_FALSE(late->isOpen);
}

// The preview opens clear of the island it was asked from, which would cover its top.
TEST_F(FilesPreviewWindowTest, ThePreviewOpensClearOfTheIsland) {
    auto& shown = previewPanel();
    host->setFrame({ { 400, 500 }, { 700, 480 } });
    // Cleared first, so the frame found below can only have been set by open().
    shown.keepsClearOf = std::nullopt;
    auto preview = window(101);
    const auto list = items(2);
    preview->open(list, list[0].id);
    ASSERT_TRUE(shown.keepsClearOf);
    EXPECT_EQ(*shown.keepsClearOf, host->frame());
    preview->close(false);
}

// Each list carries one tag in all its names, so a reader that sees two tags in one list has
// caught a half-replaced one.
TEST_F(FilesPreviewWindowTest, TheItemsReadFromAnotherThreadStayWholeWhileTheMainThreadReplacesThem) {
    FilesPreviewItemStore store;
    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::thread reader([&] {
        while (!done) {
            const auto list = store.items();
            // Before the first setItems the list may be empty; the loop body is then skipped and
            // front() is not reached.
            for (const auto& item : list)
                if (item.url.filename().string().substr(0, 4) != list.front().url.filename().string().substr(0, 4)) ++torn;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        std::vector<FilesPreviewItem> list;
        // With 2000 rounds the tags run from 1000 to 2999, so they have four digits, which is what
        // the reader compares. The lists hold one to five items, so their length changes between
        // rounds as well.
        const std::string tag = std::to_string(1000 + round % 9000);
        for (int i = 0; i < 1 + round % 5; ++i) list.push_back({ Uuid::random(), "/tmp/" + tag + "-" + std::to_string(i) });
        store.setItems(std::move(list));
    }
    // The reader is joined before the count is read, so no late increment is missed.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

}
}
