// Window levels while a panel of the pane is up, the open panel's presentation, and what each of the
// pane's panels does with the chosen files, on the Sim's open panels.
#include <gtest/gtest.h>

#include "Platform/Sim/SimOpenPanels.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesOpenPanelPresentation.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesPaneFixture.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::sim::OpenPanelAnswer;

// A host window that is just a number. It can be marked as gone while the object still exists, so
// a test can still read the level afterwards.
struct FakeHost final : FilesNativeHostWindow {
    int current { 25 };
    bool alive { true };
    bool isAlive() const override { return alive; }
    int level() const override { return current; }
    void setLevel(int l) override { current = l; }
};

// Records what is asked of it and shows nothing. The handler is kept after a call, so a test can
// answer twice, and answersCancel set to false makes a panel that stays silent when cancelled.
struct FakePanel final : FilesOpenPanelWindow {
    int currentLevel { 0 };
    // Starts with a bit set, so that a presentation which replaced the behavior instead of adding
    // to it would be noticed.
    std::uint64_t behavior { 1 };
    std::function<void(int)> handler;
    int begins { 0 }, fronts { 0 }, cancels { 0 };
    bool answersCancel { true };
    int level() const override { return currentLevel; }
    void setLevel(int l) override { currentLevel = l; }
    std::uint64_t collectionBehavior() const override { return behavior; }
    void setCollectionBehavior(std::uint64_t b) override { behavior = b; }
    void beginWithCompletionHandler(std::function<void(int)> h) override {
        ++begins;
        handler = std::move(h);
    }
    void makeKeyAndOrderFront() override { ++fronts; }
    void cancel() override {
        ++cancels;
        // A cancel before the panel began finds no handler, and calling an empty std::function
        // would throw.
        if (answersCancel && handler) handler(0);
    }
};

struct FakeApplication final : FilesPanelApplication {
    bool active { false };
    int activations { 0 };
    Signal<> becameActive;
    bool isActive() const override { return active; }
    // Only counts the request. The test decides with becomeActive() when the application is
    // active, so the time in between can be checked.
    void activate() override { ++activations; }
    Cancellable observeDidBecomeActive(std::function<void()> callback) override { return becameActive.connect([callback] { callback(); }); }
    void becomeActive() {
        // Set before the signal, so that a callback asking isActive() gets true.
        active = true;
        becameActive.emit();
    }
};

TEST(FilesWindowLevels, TheHostGoesBackOnlyWhenUnchangedAndALowHostIsNeverTouched) {
    struct Case {
        const char* name;
        int start;
        std::function<void(FakeHost&)> meanwhile;
        int afterLower, afterRestore;
    };
    // Lowering takes a host from 25 to 3, and restoring returns it to 25 only if it still reads 3.
    // In the second row it reads 12 by then, so 12 stays. In the last row the window is gone, so
    // nothing is set and the number stays at 3.
    const std::vector<Case> cases {
        { "lowered and restored", 25, nullptr, 3, 25 },
        { "changed meanwhile keeps the change", 25, [](FakeHost& h) { h.current = 12; }, 3, 12 },
        { "below four is untouched", 3, nullptr, 3, 3 },
        { "gone meanwhile is forgotten", 25, [](FakeHost& h) { h.alive = false; }, 3, 3 },
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<FakeHost>();
        host->current = c.start;
        FilesNativeWindowLevel level;
        level.lower(host);
        EXPECT_EQ(host->current, c.afterLower) << c.name;
        if (c.meanwhile) c.meanwhile(*host);
        level.restore();
        EXPECT_EQ(host->current, c.afterRestore) << c.name;
        // The host is dropped whether or not its level was put back.
        EXPECT_FALSE(level.host) << c.name;
    }
    // A second lower restores the first.
    auto a = std::make_shared<FakeHost>(), b = std::make_shared<FakeHost>();
    FilesNativeWindowLevel level;
    // One level object remembers one host. Lowering b without restoring a would lose the 25 that a
    // has to return to.
    level.lower(a);
    level.lower(b);
    EXPECT_EQ(a->current, 25);
    EXPECT_EQ(b->current, 3);
}

TEST(FilesOpenPanelPresenting, ItLowersLiftsActivatesBringsForwardOnceActiveAndAnswersOnce) {
    auto host = std::make_shared<FakeHost>();
    auto panel = std::make_shared<FakePanel>();
    auto app = std::make_shared<FakeApplication>();
    std::vector<int> answers;
    auto p = std::make_shared<FilesOpenPanelPresentation>(panel, host, app, [&](int r) { answers.push_back(r); });
    p->begin();
    // The host goes down to 3 and the panel up to 8, so the panel ends above the window it belongs
    // to. The behavior becomes 1 | 256 = 257, which keeps the bit it had.
    EXPECT_EQ(host->current, 3);
    EXPECT_EQ(panel->currentLevel, 8);
    EXPECT_EQ(panel->behavior, 1u | 256u);
    EXPECT_EQ(app->activations, 1);
    EXPECT_EQ(panel->begins, 1);
    EXPECT_EQ(panel->fronts, 0) << "not active yet";
    app->becomeActive();
    EXPECT_EQ(panel->fronts, 1);
    app->becameActive.emit();
    EXPECT_EQ(panel->fronts, 1) << "the observation ended";
    // A presentation begins once; a repeated begin does not reach the panel.
    p->begin();
    EXPECT_EQ(panel->begins, 1);
    // Answering twice checks that only the first response is passed on. That answer also returns
    // the host to 25.
    panel->handler(1);
    panel->handler(1);
    EXPECT_EQ(answers, std::vector<int> { 1 });
    EXPECT_EQ(host->current, 25);

    // Cancelled before it began: the cancel answer, and the host never moved.
    auto early = std::make_shared<FilesOpenPanelPresentation>(std::make_shared<FakePanel>(), host, app, [&](int r) { answers.push_back(r); });
    // Nothing was lowered yet, so there is nothing to restore, but the caller still gets its
    // answer of 0.
    early->cancel();
    EXPECT_EQ(answers.back(), 0);
    EXPECT_EQ(host->current, 25);

    // A panel whose cancel does not answer still ends with the cancel response, once.
    auto silent = std::make_shared<FakePanel>();
    silent->answersCancel = false;
    auto quiet = std::make_shared<FilesOpenPanelPresentation>(silent, host, app, [&](int r) { answers.push_back(r); });
    quiet->begin();
    // The presentation gives the answer itself when the panel does not. The second cancel finds it
    // finished and reaches neither the panel nor the caller.
    quiet->cancel();
    quiet->cancel();
    EXPECT_EQ(silent->cancels, 1);
    // The 1 is from the first presentation, the first 0 from the early cancel and the second 0
    // from the silent panel.
    EXPECT_EQ(answers, (std::vector<int> { 1, 0, 0 }));
    EXPECT_EQ(host->current, 25);
}

class FilesOpenPanels : public test::FilesPaneFixture {
protected:
    // No anchor is attached here, so the store is set directly. Tests call this afresh for each
    // step and rely on the session keeping one interaction, since that is what knows about an open
    // panel.
    std::shared_ptr<FilesNativeInteraction> native() {
        auto n = session->nativeInteraction();
        n->store = store;
        return n;
    }
};

TEST_F(FilesOpenPanels, OnePanelAtATimeConfiguredForItsPurpose) {
    // An empty answer leaves the panel open until the test answers it.
    sim.openPanels.answerNextPanel({});
    native()->presentAddFiles(store);
    ASSERT_EQ(sim.openPanels.panels().size(), 1u);
    auto panel = sim.openPanels.last();
    EXPECT_FALSE(panel->hasBegun) << "started on the next turn";
    // The interaction counts from the moment the panel is made, before it has begun, so a second
    // request in the same turn would already find it.
    EXPECT_TRUE(session->hasNativeInteraction.get());
    loop.runUntilIdle();
    EXPECT_TRUE(panel->hasBegun);
    EXPECT_EQ(panel->title, "Add Files");
    EXPECT_EQ(panel->prompt, "Add");
    EXPECT_TRUE(panel->canChooseFiles && panel->canChooseDirectories && panel->allowsMultipleSelection);
    EXPECT_FALSE(panel->canCreateDirectories || panel->resolvesAliases || panel->treatsFilePackagesAsDirectories);
    EXPECT_EQ(panel->level, 8);

    native()->presentChooseDestination();
    EXPECT_EQ(sim.openPanels.panels().size(), 1u) << "the open one is brought forward instead";
    // Cancelling frees the place, and the next request gets a panel of its own.
    panel->answer(OpenPanelAnswer::cancel());
    EXPECT_FALSE(session->hasNativeInteraction.get());

    native()->presentChooseDestination();
    loop.runUntilIdle();
    auto destination = sim.openPanels.last();
    EXPECT_EQ(destination->title, "Choose Destination");
    EXPECT_EQ(destination->prompt, "Choose");
    EXPECT_FALSE(destination->canChooseFiles || destination->allowsMultipleSelection);
    EXPECT_TRUE(destination->canCreateDirectories);
    // Escape cancels the panel; nothing is delivered.
    EXPECT_TRUE(native()->dismissTransientUI());
    EXPECT_EQ(destination->cancels, 1);
    EXPECT_EQ(session->destinationURL.get(), std::nullopt);
}

TEST_F(FilesOpenPanels, EveryCompletionRoutesTheChosenFiles) {
    const auto a = s.file("In/a.txt", "a"), b = s.file("In/b.txt", "b");
    // The answer is queued before the panel is asked for, and the panel gives it once it begins.
    sim.openPanels.answerNextPanel(OpenPanelAnswer::ok({ a, b }));
    native()->presentAddFiles(store);
    ASSERT_TRUE(loop.runUntil([&] { return session->selectedIDs->size() == 2; }, 30)) << "the added files become the selection";
    EXPECT_EQ(store->entries->size(), 2u);

    // Two folders are answered although this panel takes one; the first becomes the destination.
    sim.openPanels.answerNextPanel(OpenPanelAnswer::ok({ s.root / "Out", s.root / "Other" }));
    native()->presentChooseDestination();
    loop.runUntilIdle();
    EXPECT_EQ(session->destinationURL.get(), s.root / "Out");

    fs::create_directories(s.root / "Shown");
    sim.openPanels.answerNextPanel(OpenPanelAnswer::ok({ s.root / "Shown" }));
    native()->presentShowFolder(store);
    ASSERT_TRUE(loop.runUntil([&] { return store->sources->active.isFolder(); }, 30));
    EXPECT_EQ(store->sources->active.url, s.root / "Shown");

    // While a folder shows, Add Files adds nothing and Locate does nothing.
    native()->addFilesFromPanel({ s.file("In/c.txt", "c") }, store);
    // The entries are still those of the tray while the folder is shown, so there is a reference
    // to pass. The count of three panels, one for each request above, shows that no fourth opened.
    native()->locateMissing(store->entries->front(), *store);
    loop.runUntilIdle();
    EXPECT_EQ(sim.openPanels.panels().size(), 3u);
    ASSERT_TRUE(loop.runUntil([&] { return !store->isBrowsing.get(); }, 30));
    // Still the two files from the start: c.txt was not added.
    EXPECT_EQ(store->entries->size(), 2u);
}

TEST_F(FilesOpenPanels, ARelinkThatFailsShowsTheStoresSentence) {
    const auto a = s.file("In/a.txt", "a");
    auto adding = store->addFiles({ a, s.file("In/b.txt", "b") });
    ASSERT_TRUE(loop.runUntil([&] { return adding.isFinished(); }, 30));
    // Entries stand in the order they were added, so this is a.txt, as the panel's title confirms.
    const auto first = store->entries.get()[0];
    // Relinking the first reference to the file the second already names.
    sim.openPanels.answerNextPanel(OpenPanelAnswer::ok({ s.root / "In/b.txt" }));
    native()->locateMissing(first, *store);
    loop.runUntilIdle();
    EXPECT_EQ(sim.openPanels.last()->title, "Locate a.txt");
    EXPECT_FALSE(sim.openPanels.last()->allowsMultipleSelection);
    // The store refuses only after the panel has closed, so the message has to be waited for.
    ASSERT_TRUE(loop.runUntil([&] { return session->errorMessage->has_value(); }, 30));
    EXPECT_EQ(session->errorMessage.get(), "That file is already in the tray.");
}

TEST_F(FilesOpenPanels, APanelAnsweredAfterTheTeardownDeliversNothing) {
    sim.openPanels.answerNextPanel({});
    native()->presentChooseDestination();
    loop.runUntilIdle();
    auto panel = sim.openPanels.last();
    native()->tearDown();
    EXPECT_EQ(panel->cancels, 1);
    // The teardown has already cancelled the panel, and an answer that comes later must not reach
    // the session.
    panel->answer(OpenPanelAnswer::ok({ s.root }));
    EXPECT_EQ(session->destinationURL.get(), std::nullopt);
    // The interaction stays closed after the teardown, so the count remains at the first panel.
    native()->presentChooseDestination();
    EXPECT_EQ(sim.openPanels.panels().size(), 1u) << "nothing opens while closing";
}

}
}
