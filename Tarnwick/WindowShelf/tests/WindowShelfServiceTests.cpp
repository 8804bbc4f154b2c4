// The window shelf service on scripted operations and the virtual clock: loading and refreshing with stale
// results dropped, counts, the window actions and their messages, sample mode, New Window and thumbnails.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {
namespace {

using LS = WindowShelfLoadState;

// Builds a minimal shelf item. Every item shares process 100, one launch date and an 800 by 600
// frame at the origin, so two items of one application differ only in id, number and title. The
// process number matches the FakeApplication default and the New Window command used further down.
WindowShelfItem shelfWindow(const std::string& id, const std::string& app, std::uint32_t number, const std::string& title = "Doc") {
    WindowShelfItem w;
    w.id = id;
    w.bundleIdentifier = app;
    w.applicationName = app;
    w.processIdentifier = 100;
    w.launchDate = Date { 1700000000 };
    w.title = title;
    w.accessibilityTitle = title;
    w.frame = Rect { 0, 0, 800, 600 };
    w.windowID = number;
    return w;
}

// Holds a blocking operation on its reading thread until the test opens it.
class ReadGate {
public:
    // Waiters are not notified here, since they sleep on a closed gate anyway; closing only
    // affects threads that reach pass() afterwards.
    void close() {
        std::lock_guard l(m_lock);
        m_open = false;
    }
    void open() {
        {
            // The inner scope gives up the lock before the notification, so a woken thread does
            // not run straight into a mutex still held here.
            std::lock_guard l(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void pass() {
        std::unique_lock l(m_lock);
        ++m_waiting;
        // The predicate lets a thread through at once when the gate is already open and sends it
        // back to sleep after a spurious wakeup.
        m_changed.wait(l, [&] { return m_open; });
        --m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Starts open, so a test that doesn't care about timing never blocks.
    bool m_open { true };
    int m_waiting { 0 };
};

// A running application whose answer to a quit request is scripted through accepts. It reports
// itself as not terminated even after terminate(), so repeated quit requests keep finding it.
struct FakeApplication final : WindowShelfRunningApplication {
    std::string bundle;
    std::int32_t pid { 100 };
    bool accepts { true };
    int terminations { 0 };
    std::optional<std::string> bundleIdentifier() const override { return bundle; }
    std::int32_t processIdentifier() const override { return pid; }
    platform::ActivationPolicy activationPolicy() const override { return platform::ActivationPolicy::regular; }
    bool isTerminated() const override { return false; }
    bool terminate() override {
        ++terminations;
        return accepts;
    }
};

// Fixture that replaces the service's operations with scripted answers. Reads pass a gate, log
// themselves and return whatever the test last stored; the test then moves results along with
// settle() and time along with loop.advance(). The loop is declared before the sim because the sim
// is constructed on it.
class WindowShelfServiceTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    Subject<std::string> terminations;
    std::shared_ptr<WindowShelfService> service;

    // Guards the scripted answers and read logs, which the operations touch on the reading threads
    // while the test thread writes or counts them.
    std::mutex lock;
    WindowShelfBatchInventoryResult batch;  // what every batch read answers
    // Answers for reading one application, by bundle identifier. An application with no entry is
    // reported as not running, so erasing an entry plays a quit.
    std::map<std::string, WindowShelfInventoryResult> single;
    std::vector<std::pair<std::string, std::vector<std::string>>> batchReads;
    std::vector<std::string> singleReads;
    // The action gate is shared by raising, closing and pressing New Window, so closing it holds
    // whichever of them the test starts.
    ReadGate batchGate, singleGate, actionGate;
    // Atomic because a test may change it while an action is still under way on another thread.
    std::atomic<bool> trusted { true };
    WindowShelfRaiseResult raiseAnswer { WindowShelfRaiseResult::raised };
    WindowShelfApplicationActivationResult activationAnswer { WindowShelfApplicationActivationResult::activated };
    WindowShelfCloseResult closeAnswer { WindowShelfCloseResult::requested };
    WindowShelfNewWindowAvailability discovered { WindowShelfNewWindowAvailability::unavailable("none") };
    WindowShelfNewWindowResult pressAnswer { WindowShelfNewWindowResult::requested };
    std::map<std::string, std::vector<std::shared_ptr<FakeApplication>>> running;
    std::vector<WindowShelfInventoryChange> sent;
    Cancellable sentSink;

    void SetUp() override {
        WindowShelfService::Operations o;
        o.isTrusted = [this] { return trusted.load(); };
        o.readContext = [] { return WindowShelfReadContext {}; };
        o.runningApplications = [this](const std::string& b) {
            // The list is copied but its entries point to the same fakes, so a later change to
            // accepts is seen without registering the application again.
            std::vector<WindowShelfRunningApplicationRef> apps(running[b].begin(), running[b].end());
            return apps;
        };
        o.batchInventory = [this](const std::string& b, const std::vector<std::string>& extra, const WindowShelfReadContext&,
                                  const CancellationToken&) {
            // The gate comes before the lock. A held read that owned the lock would block
            // answerBatch() and batchReadCount() on the test thread. It also means the answer is
            // picked when the gate opens, not when the read began.
            batchGate.pass();
            std::lock_guard l(lock);
            batchReads.emplace_back(b, extra);
            return batch;
        };
        o.inventory = [this](const std::string& b, const WindowShelfReadContext&, const CancellationToken&) {
            singleGate.pass();
            std::lock_guard l(lock);
            singleReads.push_back(b);
            const auto it = single.find(b);
            return it == single.end() ? WindowShelfInventoryResult::appNotRunning() : it->second;
        };
        o.raiseWindow = [this](const WindowShelfItem&, const WindowShelfReadContext&, const CancellationToken&) {
            actionGate.pass();
            std::lock_guard l(lock);
            return raiseAnswer;
        };
        // No gate here: the activation answer is copied when the service asks for it and handed
        // over through a task.
        o.activateApplication = [this](WindowShelfItem) { return answerActivation(activationAnswer); };
        o.closeWindow = [this](const WindowShelfItem&, const WindowShelfReadContext&, const CancellationToken&) {
            actionGate.pass();
            std::lock_guard l(lock);
            return closeAnswer;
        };
        o.discoverNewWindow = [this](const std::string&, std::optional<std::int32_t>, const WindowShelfReadContext&, const CancellationToken&) {
            std::lock_guard l(lock);
            return discovered;
        };
        o.performNewWindow = [this](const WindowShelfNewWindowCommand&, const WindowShelfReadContext&, const CancellationToken&) {
            actionGate.pass();
            std::lock_guard l(lock);
            return pressAnswer;
        };
        o.activateNewWindowApplication = [](const WindowShelfNewWindowCommand&) { return true; };
        o.isActiveProcess = [](std::int32_t) { return false; };
        // The service gets only the publishing side; a test plays an application quitting by
        // sending a bundle identifier through terminations.
        service = std::make_shared<WindowShelfService>(o, terminations.publisher());
        // The stream of changes is static, not owned by this service, so the sink records what is
        // broadcast to other shelves. Tests clear sent before counting.
        sentSink = WindowShelfService::inventoryChanges().sink([this](const WindowShelfInventoryChange& c) { sent.push_back(c); });
    }
    void TearDown() override {
        // Gates open first, because draining a queue would wait forever on a read still held. The
        // service goes next, and the last settle() lets leftover work finish while the fixture
        // members captured by the operations still exist.
        batchGate.open();
        singleGate.open();
        actionGate.open();
        service.reset();
        settle();
    }
    // Takes the result by value, so the coroutine frame holds its own copy and refers to nothing
    // in the fixture.
    static Task<WindowShelfApplicationActivationResult> answerActivation(WindowShelfApplicationActivationResult r) { co_return r; }

    // Every read started so far has answered and its result has been applied.
    void settle() {
        // One round is not enough, since a result applied on the loop can start another read on a
        // queue. Call this only while no read or action is held at a closed gate, or the drain
        // never returns. Delayed work still needs loop.advance().
        for (int i = 0; i < 4; ++i) {
            WindowShelfService::userInitiatedQueue().drain();
            WindowShelfService::utilityQueue().drain();
            loop.runUntilIdle();
        }
    }
    int batchReadCount() {
        std::lock_guard l(lock);
        return int(batchReads.size());
    }
    int singleReadCount() {
        std::lock_guard l(lock);
        return int(singleReads.size());
    }
    void answerBatch(std::vector<WindowShelfItem> windows, std::map<std::string, int> counts, std::set<std::string> unavailable = {}) {
        std::lock_guard l(lock);
        batch = { std::move(windows), std::move(counts), std::move(unavailable) };
    }
    // Selects notes with one window in each application. The mail window is answered first on
    // purpose: the service puts the selection first, so windows->front() is n1 afterwards, which
    // the raise and close tests depend on.
    void loadNotes() {
        answerBatch({ shelfWindow("m1", "com.example.mail", 1), shelfWindow("n1", "com.example.notes", 2) },
                    { { "com.example.notes", 1 }, { "com.example.mail", 1 } });
        service->loadWindows("com.example.notes");
        settle();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& w : service->windows.get()) out.push_back(w.id);
        return out;
    }
};

TEST_F(WindowShelfServiceTest, ALoadListsTheSelectionFirstWithCountsAndTheUnreadableMessage) {
    EXPECT_EQ(batchReadCount(), 0) << "nothing runs without a selection";
    // Ten seconds would hold five turns of the 2 s refresh if it ran without a selection.
    loop.advance(10);
    EXPECT_EQ(batchReadCount(), 0);

    // Holding the read keeps its answer from arriving before the loading state is checked.
    batchGate.close();
    answerBatch({ shelfWindow("m1", "com.example.mail", 1), shelfWindow("n1", "com.example.notes", 2) },
                { { "com.example.notes", 1 }, { "com.example.mail", 1 } }, { "com.example.maps" });
    service->loadWindows("com.example.notes");
    EXPECT_EQ(service->loadState.get(), LS::loading);
    batchGate.open();
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string> { "n1", "m1" }));
    EXPECT_EQ(service->loadState.get(), LS::ready);
    EXPECT_EQ(service->counts.get(), (std::map<std::string, int> { { "com.example.notes", 1 }, { "com.example.mail", 1 } }));
    EXPECT_EQ(service->partialCountBundleIdentifiers.get(), std::set<std::string> { "com.example.maps" });
    // One unreadable application doesn't spoil the load: the two readable windows are listed, the
    // state is ready, and the third application only shows up in the partial set and the message.
    EXPECT_EQ(service->message.get(), std::optional<std::string>("Some apps couldn’t be read."));
    EXPECT_TRUE(service->isShowingUnreadableAppsMessage());

    // A ready list stays while the next selection loads.
    batchGate.close();
    service->loadWindows("com.example.mail");
    EXPECT_EQ(service->loadState.get(), LS::ready);
    EXPECT_EQ(ids().size(), 2u);
    EXPECT_EQ(service->message.get(), std::nullopt);
    batchGate.open();
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string> { "m1", "n1" }));

    // The earlier list would otherwise stay ready during a load, so the selection is cleared
    // first. The new answer has no count for notes, and the 1 from the first load must survive.
    answerBatch({}, {}, { "com.example.notes" });
    service->clearSelection();
    service->loadWindows("com.example.notes");
    settle();
    EXPECT_EQ(service->loadState.get(), LS::unavailable) << "nothing could be read";
    EXPECT_EQ(service->counts->at("com.example.notes"), 1) << "no count for an unreadable application changes";
}

TEST_F(WindowShelfServiceTest, StaleLoadsAndRefreshesAreDropped) {
    batchGate.close();
    answerBatch({ shelfWindow("n1", "com.example.notes", 2) }, { { "com.example.notes", 1 } });
    service->loadWindows("com.example.notes");
    // Lets the loop start the load without settle(), which would wait on the closed gate. The
    // selection is then cleared with the read under way, so its answer arrives for a selection
    // that no longer exists.
    loop.runUntilIdle();
    service->clearSelection();
    batchGate.open();
    settle();
    EXPECT_TRUE(service->windows->empty());
    EXPECT_EQ(service->loadState.get(), LS::idle);

    loadNotes();
    const int loads = batchReadCount();
    loop.advance(2);
    settle();
    // An assertion rather than an expectation, since the next line reads the last logged entry.
    ASSERT_EQ(batchReadCount(), loads + 1) << "the refresh every 2 s";
    EXPECT_EQ(batchReads.back().second, (std::vector<std::string> { "com.example.notes", "com.example.mail" })) << "listed apps as extras";

    // A refresh whose read began before a raise is discarded.
    batchGate.close();
    answerBatch({ shelfWindow("n1", "com.example.notes", 2), shelfWindow("n2", "com.example.notes", 3) }, { { "com.example.notes", 2 } });
    // The refresh turn comes due and its read stops at the gate, so it has begun before the raise
    // below but can only answer after it.
    loop.advance(2);
    loop.runUntilIdle();
    // A failed raise keeps the list free of the follow-up work that a success brings.
    raiseAnswer = WindowShelfRaiseResult::failed;
    bool done = false;
    service->activate(service->windows->front(), [&](bool) { done = true; });
    batchGate.open();
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(ids().size(), 2u) << "the stale refresh did not apply";

    // While an action runs the refresh skips its turn.
    actionGate.close();
    service->activate(service->windows->front(), nullptr);
    const int before = batchReadCount();
    // Covers two turns of the 2 s refresh, and neither may start a batch read while the raise is
    // held.
    loop.advance(4.1);
    WindowShelfService::utilityQueue().drain();  // the raise holds the other queue
    loop.runUntilIdle();
    EXPECT_EQ(batchReadCount(), before);
    actionGate.open();
    settle();
    // Long enough to reach the next refresh turn now that no action is running; it reads the
    // answer stored before the raise.
    loop.advance(2.1);
    settle();
    EXPECT_EQ(service->windows->size(), 2u) << "now applied, reconciled: the mail window went";
}

TEST_F(WindowShelfServiceTest, RaiseOutcomesAndTheirMessages) {
    loadNotes();
    // A copy, because the list it came from is replaced by later loads and refreshes.
    const auto target = service->windows->front();
    // Each row pairs the two scripted answers with the message and completion value they must
    // give. Activation is left at its default where the raise itself already decides the outcome.
    const struct {
        WindowShelfRaiseResult raise;
        WindowShelfApplicationActivationResult activation;
        std::optional<std::string> message;
        bool completion;
    } cases[] = {
        { WindowShelfRaiseResult::raised, WindowShelfApplicationActivationResult::activated, std::nullopt, true },
        { WindowShelfRaiseResult::raised, WindowShelfApplicationActivationResult::appNotRunning, "That app is no longer running.", false },
        { WindowShelfRaiseResult::raised, WindowShelfApplicationActivationResult::failed, "That app couldn’t be brought forward.", false },
        { WindowShelfRaiseResult::failed, {}, "That window couldn’t be brought forward.", false },
        { WindowShelfRaiseResult::stale, {}, "That window moved; the list was refreshed.", false },
    };
    for (const auto& c : cases) {
        // The trace puts the raise answer in the tens and the activation answer in the units,
        // which identifies the failing row.
        SCOPED_TRACE(int(c.raise) * 10 + int(c.activation));
        raiseAnswer = c.raise;
        activationAnswer = c.activation;
        // Optional, so that a completion that was never called can be told from one called with
        // false.
        std::optional<bool> completed;
        service->activate(target, [&](bool ok) { completed = ok; });
        // The id is set inside the call, before any queue has run, so the shelf can show the
        // window as busy at once.
        EXPECT_EQ(service->activatingWindowID.get(), target.id);
        settle();
        EXPECT_EQ(completed, c.completion);
        EXPECT_EQ(service->message.get(), c.message);
        EXPECT_FALSE(service->activatingWindowID.get());
        // Steps past the 0.15 s re-read so that it cannot fall into the next case.
        loop.advance(0.2);
        settle();
    }

    // A success re-reads the application 0.15 s later and tells the others.
    raiseAnswer = WindowShelfRaiseResult::raised;
    activationAnswer = WindowShelfApplicationActivationResult::activated;
    single["com.example.notes"] = WindowShelfInventoryResult::windows({ target }, false);
    sent.clear();
    const int reads = singleReadCount();
    service->activate(target, nullptr);
    settle();
    // The first extra read comes straight after the raise; the second needs the clock to pass 0.15
    // s. Though the application is read twice, only one change is sent.
    EXPECT_EQ(singleReadCount(), reads + 1) << "the forced count";
    loop.advance(0.16);
    settle();
    EXPECT_EQ(singleReadCount(), reads + 2) << "the re-read";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reason, WindowShelfInventoryChange::Reason::activation);

    // One action at a time; a new selection drops the result without a call.
    actionGate.close();
    bool called = false;
    service->activate(target, [&](bool) { called = true; });
    service->close(target);
    EXPECT_FALSE(service->closingWindowID.get()) << "refused while a raise runs";
    service->loadWindows("com.example.mail");
    actionGate.open();
    settle();
    EXPECT_FALSE(called);

    raiseAnswer = WindowShelfRaiseResult::needsAccessibility;
    // Goes back to notes, because the step above left mail selected.
    loadNotes();
    service->activate(service->windows->front(), nullptr);
    // Trust is withdrawn only after the raise has been requested, so the loss is found through the
    // action's answer and not by a check up front. The state alone reports it, with no message.
    trusted = false;
    settle();
    EXPECT_EQ(service->loadState.get(), LS::needsAccessibility);
    EXPECT_EQ(service->message.get(), std::nullopt);
}

TEST_F(WindowShelfServiceTest, CloseOutcomesAndTheirVerification) {
    loadNotes();
    const auto target = service->windows->front();
    // Makes a re-read window that has no number and is shifted sideways. It keeps the id of the
    // target.
    const auto moved = [&](double dx) {
        auto w = target;
        w.windowID = std::nullopt;
        w.frame.origin.x += dx;
        return w;
    };
    auto unnumbered = target;
    unnumbered.windowID = std::nullopt;
    // A row without a re-read is one where the close answer alone decides the message, so the
    // stored inventory is left as it was.
    const struct {
        const char* name;
        WindowShelfCloseResult result;
        std::optional<WindowShelfInventoryResult> reread;
        std::optional<std::string> message;
    } cases[] = {
        { "still open", WindowShelfCloseResult::requested, WindowShelfInventoryResult::windows({ target }, false),
          "That window is still open. Finish any save prompt, then try again." },
        { "gone", WindowShelfCloseResult::requested, WindowShelfInventoryResult::windows({}, false), std::nullopt },
        { "re-read failed", WindowShelfCloseResult::requested, WindowShelfInventoryResult::unavailable(),
          "The close request was sent, but the window list couldn’t refresh." },
        { "unsupported", WindowShelfCloseResult::unsupported, std::nullopt, "That window can’t be closed from the shelf." },
        { "failed", WindowShelfCloseResult::failed, std::nullopt, "That window couldn’t be closed." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloads for each row, since the "gone" row takes the window off the list.
        loadNotes();
        closeAnswer = c.result;
        if (c.reread) single["com.example.notes"] = *c.reread;
        sent.clear();
        service->close(service->windows->front());
        EXPECT_TRUE(service->closingWindowID.get()) << "shown as closing";
        settle();
        // The window counts as closing until a delayed re-read has checked it; 0.31 s is enough
        // for that read to start, and settle() applies it.
        loop.advance(0.31);
        settle();
        EXPECT_FALSE(service->closingWindowID.get());
        EXPECT_EQ(service->message.get(), c.message);
        // The change goes out for each sent request, even when the window turns out to be open or
        // the re-read fails.
        if (c.result == WindowShelfCloseResult::requested) EXPECT_EQ(sent.size(), 1u) << "a structure change is sent";
    }

    // Without a window number a re-read 3 points off is still the window; 5 points off it is not.
    for (const auto& [dx, open] : { std::pair { 3.0, true }, std::pair { 5.0, false } }) {
        answerBatch({ unnumbered }, { { "com.example.notes", 1 } });
        service->loadWindows("com.example.notes");
        settle();
        closeAnswer = WindowShelfCloseResult::requested;
        single["com.example.notes"] = WindowShelfInventoryResult::windows({ moved(dx) }, false);
        service->close(unnumbered);
        settle();
        loop.advance(0.31);
        settle();
        EXPECT_EQ(service->message->has_value(), open) << dx;
    }

    // The application quit: its windows leave, its count is 0.
    answerBatch({ target }, { { "com.example.notes", 1 } });
    service->loadWindows("com.example.notes");
    settle();
    // With no entry left, the verifying read reports that the application is not running. The
    // count becomes 0 instead of disappearing, and the state is noWindows because this was the
    // only window listed.
    single.erase("com.example.notes");
    service->close(target);
    settle();
    loop.advance(0.31);
    settle();
    EXPECT_TRUE(service->windows->empty());
    EXPECT_EQ(service->counts->at("com.example.notes"), 0);
    EXPECT_EQ(service->loadState.get(), LS::noWindows);
}

TEST_F(WindowShelfServiceTest, CountsAreThrottledAndForgottenWithoutTrust) {
    // The second argument marks the list as incomplete: the one window is still counted, and the
    // application also joins the partial set.
    single["com.example.notes"] = WindowShelfInventoryResult::windows({ shelfWindow("n1", "com.example.notes", 1) }, true);
    service->refreshWindowCount("com.example.notes", false);
    settle();
    EXPECT_EQ(service->windowCount("com.example.notes"), 1);
    EXPECT_TRUE(service->partialCountBundleIdentifiers->contains("com.example.notes"));
    EXPECT_TRUE(service->unreadableBundleIdentifiers->empty()) << "no selection: the unreadable set stays";
    loop.advance(1);
    service->refreshWindowCount("com.example.notes", false);
    settle();
    EXPECT_EQ(singleReadCount(), 1) << "under 1.5 s since the first request";
    // Makes 1.6 s since the first request, just past the 1.5 s limit, so the next unforced request
    // reads again.
    loop.advance(0.6);
    // Holds that read so the forced request surely arrives while it is running. Forcing skips the
    // time limit but doesn't start a second read beside the first.
    singleGate.close();
    service->refreshWindowCount("com.example.notes", false);
    service->refreshWindowCount("com.example.notes", true);
    singleGate.open();
    settle();
    EXPECT_EQ(singleReadCount(), 2) << "a forced request while one runs starts nothing";

    trusted = false;
    // No settle() follows: without trust the known count of 1 is dropped inside the call, and the
    // answer is no count rather than an old one.
    service->refreshWindowCount("com.example.notes", true);
    EXPECT_EQ(service->windowCount("com.example.notes"), std::nullopt);
    EXPECT_FALSE(service->partialCountBundleIdentifiers->contains("com.example.notes"));
}

TEST_F(WindowShelfServiceTest, SampleModeIgnoresLiveChangesAndOwnChangesAreIgnored) {
    const WindowShelfInventoryChange foreign { Uuid::random(), "com.example.notes", WindowShelfInventoryChange::Reason::structure };
    // A change carrying the service's own id is its own broadcast coming back. Applying it would
    // answer each change with more work, so it is not even recorded.
    service->handleInventoryChange({ service->synchronizationID, "com.example.notes", WindowShelfInventoryChange::Reason::structure });
    EXPECT_FALSE(service->lastAppliedChange());
    service->handleInventoryChange(foreign);
    EXPECT_EQ(service->lastAppliedChange(), foreign);
    settle();
    EXPECT_EQ(singleReadCount(), 1) << "without a selection a structure change counts again";

    // No counts are passed in, so they are worked out from the windows, one for each application.
    service->showSampleWindows({ shelfWindow("s1", "com.example.notes", 1), shelfWindow("s2", "com.example.mail", 2) }, {}, {});
    EXPECT_EQ(service->counts.get(), (std::map<std::string, int> { { "com.example.mail", 1 }, { "com.example.notes", 1 } }));
    service->loadWindows("com.example.mail");
    // Checked without settle(): in sample mode a selection only reorders the given windows, in the
    // call itself and with no read.
    EXPECT_EQ(ids(), (std::vector<std::string> { "s2", "s1" }));
    EXPECT_EQ(service->loadState.get(), LS::ready);
    const auto before = service->lastAppliedChange();
    // Both the foreign change and the quit concern the selected application, so live events would
    // have an effect here if sample mode let them through.
    service->handleInventoryChange({ Uuid::random(), "com.example.mail", WindowShelfInventoryChange::Reason::structure });
    terminations.send("com.example.mail");
    settle();
    EXPECT_EQ(service->lastAppliedChange(), before);
    EXPECT_EQ(batchReadCount(), 0);

    bool chose = false;
    // The last window is s1. Choosing it completes inside the call and marks it as current, with
    // no application raised.
    service->activate(service->windows->back(), [&](bool ok) { chose = ok; });
    EXPECT_TRUE(chose);
    EXPECT_EQ(service->sampleCurrentWindowID.get(), std::optional<std::string>("s1"));
    EXPECT_EQ(service->currentWindowID(service->windows.get()), std::optional<std::string>("s1"));
    service->close(service->windows->front());
    EXPECT_EQ(ids(), std::vector<std::string> { "s1" });
    EXPECT_EQ(service->counts.get(), (std::map<std::string, int> { { "com.example.mail", 0 }, { "com.example.notes", 1 } }))
        << "the selected sample app keeps a count of 0";
    service->clearSampleWindows();
    EXPECT_TRUE(service->counts->empty());
    // Clearing again with no samples left must be tolerated.
    service->clearSampleWindows();
}

TEST_F(WindowShelfServiceTest, QuitExcludesTheFileManagerAndCountsRefusals) {
    // The file manager goes first, so notes is the selection left for the checks after the loop.
    for (const char* app : { "com.apple.finder", "com.example.notes" }) {
        answerBatch({}, {});
        service->loadWindows(app);
        settle();
        if (std::string(app) == "com.apple.finder") {
            // A running instance that would accept the request, so the refusal comes from the
            // identifier and not from having nothing to quit.
            running[app] = { std::make_shared<FakeApplication>() };
            EXPECT_FALSE(service->canQuitApplication(app));
            service->quitApplication(app);
            EXPECT_EQ(service->message.get(), std::optional<std::string>("That app can’t be quit from the shelf."));
        }
    }
    // Two instances of one application. One refusal out of two gives the "some instances" message,
    // two give the plain refusal, and none clears the message.
    auto a = std::make_shared<FakeApplication>(), b = std::make_shared<FakeApplication>();
    a->bundle = b->bundle = "com.example.notes";
    b->pid = 101;
    b->accepts = false;
    running["com.example.notes"] = { a, b };
    EXPECT_FALSE(service->canQuitApplication("com.example.mail")) << "not selected";
    EXPECT_TRUE(service->canQuitApplication("com.example.notes"));
    service->quitApplication("com.example.notes");
    EXPECT_EQ(service->message.get(), std::optional<std::string>("Some instances of that app couldn’t be asked to quit."));
    a->accepts = false;
    service->quitApplication("com.example.notes");
    EXPECT_EQ(service->message.get(), std::optional<std::string>("That app couldn’t be asked to quit."));
    a->accepts = b->accepts = true;
    service->quitApplication("com.example.notes");
    EXPECT_EQ(service->message.get(), std::nullopt);
}

TEST_F(WindowShelfServiceTest, TheOpenOfferAndNewWindow) {
    answerBatch({ shelfWindow("m1", "com.example.mail", 1) }, { { "com.example.notes", 0 }, { "com.example.mail", 1 } });
    service->loadWindows("com.example.notes");
    settle();
    // No notes instance is registered yet, so the offer is to launch. Once one runs without a
    // window, the offer becomes reopen.
    EXPECT_EQ(service->appOpenAction("com.example.notes"), WindowShelfAppOpenAction::launch);
    EXPECT_EQ(service->appOpenAction("com.example.mail"), std::nullopt) << "not selected";
    auto notes = std::make_shared<FakeApplication>();
    notes->bundle = "com.example.notes";
    running["com.example.notes"] = { notes };
    EXPECT_EQ(service->appOpenAction("com.example.notes"), WindowShelfAppOpenAction::reopen) << "New Window is unavailable";

    const WindowShelfNewWindowCommand command { "com.example.notes", 100, Date { 1700000000 } };
    discovered = WindowShelfNewWindowAvailability::available(command);
    // Availability is looked up as part of a load, so the new answer takes effect only after
    // selecting again.
    service->loadWindows("com.example.notes");
    settle();
    EXPECT_EQ(service->newWindowAvailability.get(), discovered);
    EXPECT_EQ(service->appOpenAction("com.example.notes"), std::nullopt) << "the New Window button instead";
    ASSERT_TRUE(service->canOpenNewWindow("com.example.notes"));

    pressAnswer = WindowShelfNewWindowResult::uncertain;
    service->openNewWindow("com.example.notes");
    EXPECT_TRUE(service->isOpeningNewWindow.get());
    EXPECT_TRUE(service->isActionInFlight());
    {
        // Under the lock because the press is already under way. The changed answer proves that
        // availability is looked up afresh after an uncertain press rather than kept from before.
        std::lock_guard l(lock);
        discovered = WindowShelfNewWindowAvailability::unavailable("later");
    }
    settle();
    EXPECT_FALSE(service->isOpeningNewWindow.get());
    EXPECT_EQ(service->message.get(), std::optional<std::string>("The app hasn’t confirmed the request. Check it before trying again."));
    EXPECT_EQ(service->newWindowAvailability.get(), WindowShelfNewWindowAvailability::unavailable("later")) << "checked again";

    // A request overtaken by a new selection changes nothing.
    discovered = WindowShelfNewWindowAvailability::available(command);
    service->loadWindows("com.example.notes");
    settle();
    // The press would still answer uncertain, which normally sets a message. Selecting mail while
    // it is held must drop that answer, so no message appears.
    actionGate.close();
    service->openNewWindow("com.example.notes");
    service->loadWindows("com.example.mail");
    actionGate.open();
    settle();
    EXPECT_EQ(service->message.get(), std::nullopt);
}

TEST_F(WindowShelfServiceTest, PermissionLossAndThePoll) {
    trusted = false;
    service->loadWindows("com.example.notes");
    EXPECT_EQ(service->loadState.get(), LS::needsAccessibility);
    EXPECT_EQ(service->newWindowAvailability.get(), WindowShelfNewWindowAvailability::unavailable("Allow Accessibility to open a new window."));
    loop.advance(5);
    EXPECT_EQ(batchReadCount(), 0);
    // The answer is stored before trust returns, because the next poll reloads the waiting
    // selection by itself.
    answerBatch({ shelfWindow("n1", "com.example.notes", 1) }, { { "com.example.notes", 1 } });
    trusted = true;
    loop.advance(0.5);
    settle();
    EXPECT_EQ(service->loadState.get(), LS::ready) << "reloaded within 0.5 s";
    service->clearSelection();
    loop.advance(10);
    settle();
    EXPECT_EQ(batchReadCount(), 1) << "no refresh without a selection";
}

TEST_F(WindowShelfServiceTest, ThumbnailsAreCapturedOneAfterAnotherOnlyWithThePermission) {
    // The heights fit a width of 560 scaled to the window's shape, rounded down and kept within
    // 168 and 420. 1920 by 1080 gives 315; 1000 by 562 gives 314.72, so 314; 1000 by 100 gives 56,
    // raised to 168; 600 by 900 gives 840, cut to 420.
    EXPECT_EQ(windowShelfThumbnailHeight({ 1920, 1080 }), 315);
    EXPECT_EQ(windowShelfThumbnailHeight({ 1000, 562 }), 314);
    EXPECT_EQ(windowShelfThumbnailHeight({ 1000, 100 }), 168);
    EXPECT_EQ(windowShelfThumbnailHeight({ 800, 600 }), 420);
    EXPECT_EQ(windowShelfThumbnailHeight({ 600, 900 }), 420);

    std::vector<std::uint32_t> captured;
    bool allowed = false;
    service->operations.isScreenCaptureAllowed = [&] { return allowed; };
    // The two windows share process, title and frame and differ only by number. They sit in
    // different lists of the content, and both must be found.
    service->operations.shareableContent = []() -> Task<std::optional<WindowShelfShareableContent>> {
        co_return WindowShelfShareableContent { { { 1, 100, "Doc", Rect { 0, 0, 800, 600 } } }, { { 2, 100, "Doc", Rect { 0, 0, 800, 600 } } } };
    };
    service->operations.captureWindow = [&](std::uint32_t n, int w, int h) -> Task<std::optional<platform::Bitmap>> {
        captured.push_back(n);
        // The inner coroutine captures nothing and takes the size as parameters, which are copied
        // into its frame, so it stays valid after the temporary lambda is gone.
        return [](int w, int h) -> Task<std::optional<platform::Bitmap>> { co_return platform::Bitmap::filled(w, h, {}); }(w, h);
    };
    auto a = shelfWindow("a", "com.example.notes", 1), b = shelfWindow("b", "com.example.notes", 2);
    answerBatch({ a, b }, { { "com.example.notes", 2 } });
    service->loadWindows("com.example.notes");
    settle();
    EXPECT_TRUE(captured.empty()) << "no permission, no capture, no message";
    EXPECT_EQ(service->message.get(), std::nullopt);

    allowed = true;
    // No time has passed since the load without permission, yet this one captures, so a load that
    // was not allowed to capture does not count as an attempt.
    service->loadWindows("com.example.notes");
    settle();
    loop.advance(0.06);
    settle();
    // The order matters as well as the numbers: captures follow the list.
    EXPECT_EQ(captured, (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(service->thumbnails->size(), 2u);
    EXPECT_EQ(service->thumbnails->at("a").height(), 420);

    service->loadWindows("com.example.notes");
    settle();
    EXPECT_EQ(captured.size(), 2u) << "attempted under 3 s ago";
    service->clearSelection();
    EXPECT_TRUE(service->thumbnails->empty());
}

}
}
