// Preparation jobs on the virtual clock: shared jobs, the thumbnail limit, deadlines, cancellation and what
// a job writes back into the tray; the attempt's cloud paths through the fixture hooks and a scripted
// coordination; the download identity guard.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/FileCoordination.hpp"
#include "Platform/LinuxBookmarks.hpp"
#include "Tarnwick/Files/FilesCatalogPersistence.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FilesPreparationJob.hpp"
#include "Tarnwick/Files/FilesTrayReferences.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Files/tests/FilesTestSupport.hpp"
#include "Tarnwick/Files/tests/FinishFilesWork.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::FilesScratch;

// A coordination that holds every read at a gate until the test opens it or the coordinator is cancelled,
// and can change the file before the accessor runs or never run it.
class ScriptedCoordination : public platform::FileCoordination {
public:
    // One coordinator belongs to one read. Cancelling it ends that read alone, though every
    // waiting read wakes to check its own flag.
    class Coordinator : public platform::FileCoordinator {
    public:
        explicit Coordinator(ScriptedCoordination& owner) : m_owner(owner) {}
        void itemDidMove(const fs::path&, const fs::path&) override {}
        void cancel() override {
            {
                // The flag is part of the condition the reads wait on, so it changes under their
                // mutex. Changed outside it, a read could test the flag, miss the wake-up and
                // sleep on.
                std::lock_guard hold(m_owner.m_mutex);
                cancelled = true;
                ++m_owner.cancels;
            }
            m_owner.m_wake.notify_all();
        }
        bool cancelled { false };

    private:
        ScriptedCoordination& m_owner;
    };

    std::shared_ptr<platform::FileCoordinator> makeCoordinator() override { return std::make_shared<Coordinator>(*this); }
    // Runs on the reading thread: it registers the read, waits at the gate, then runs the optional
    // change and the accessor. A cancelled read returns ECANCELED and never reaches the accessor.
    Status coordinate(platform::FileCoordinator& coordinator, const fs::path& source, Access, const fs::path& destination,
                      Access, const Accessor& accessor) override {
        auto& c = static_cast<Coordinator&>(coordinator);
        // Counts the read out on every way of leaving, the cancelled return included. It notifies
        // while still holding the mutex, so idle() cannot return and let the condition variable be
        // destroyed in the middle of the notification.
        struct InFlight {
            ScriptedCoordination& self;
            ~InFlight() {
                std::lock_guard hold(self.m_mutex);
                --self.m_inFlight;
                self.m_wake.notify_all();
            }
        };
        {
            std::lock_guard hold(m_mutex);
            ++m_inFlight;
        }
        // Declared after the count went up and outside the locked blocks. The lock below is
        // released before this destructor runs; otherwise it would lock a mutex its own thread
        // already holds.
        InFlight leaving { *this };
        {
            std::unique_lock hold(m_mutex);
            // Counted on arrival, before the wait, so a test can tell that a read is being held at
            // the gate.
            ++reads;
            m_wake.notify_all();
            m_wake.wait(hold, [&] { return m_open || c.cancelled; });
            // Cancellation is tested after the wait, so it wins even when the gate was opened at
            // the same time.
            if (c.cancelled) return Error::posix(ECANCELED);
        }
        // Called without the mutex, so the callback may take its time or call back into this
        // object.
        if (beforeAccessor) beforeAccessor(source);
        // Reports success without running the accessor, like a provider that claims to have
        // delivered a file and has not.
        if (!runsAccessor) return {};
        accessor(source, destination, coordinator);
        return {};
    }
    // Needs no notification, since closing cannot satisfy a waiting read. Reads already past the
    // gate go on.
    void close() {
        std::lock_guard hold(m_mutex);
        m_open = false;
    }
    void open() {
        {
            std::lock_guard hold(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    // Waits (in real time) until no read is inside; the fixture goes only then.
    bool idle() {
        // Returns false if a read is still inside after ten seconds, so a stuck one fails the test
        // instead of hanging it.
        std::unique_lock hold(m_mutex);
        return m_wake.wait_for(hold, std::chrono::seconds(10), [&] { return m_inFlight == 0; });
    }
    int readsSoFar() {
        std::lock_guard hold(m_mutex);
        return reads;
    }

    // Read by the reading threads without the mutex, so set this and runsAccessor before starting
    // the read they are meant for.
    std::function<void(const fs::path&)> beforeAccessor;
    bool runsAccessor { true };
    int cancels { 0 };

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Starts open, so tests that do not care about timing run straight through.
    bool m_open { true };
    // The total of reads that reached the gate. It does not go down, unlike the in-flight count
    // below it.
    int reads { 0 };
    int m_inFlight { 0 };
};

// The order of the members matters: the store goes first, then the platform scope, and the
// coordination they use after both. The scripted coordination is in place before the store is
// made.
class Preparation : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    FilesScratch s;
    ScriptedCoordination coordination;
    ScopedFilesPlatform scoped { { .coordination = &coordination } };
    std::shared_ptr<FilesTrayStore> store {
        std::make_shared<FilesTrayStore>(FilesTrayStore::Configuration {}, std::make_shared<FilesCatalogPersistence>(s.root / "Catalog", false))
    };
    FilesPreviewPreparation::FixtureHooks cloud { .treatsLocalFileAsCloud = true };

    // The gate opens first, or held reads could not end. Moving on 30 passes the longest deadline
    // used here, 20, so waiters left by a test that stopped early give up. Only when the jobs are
    // gone and no read is inside is the rest finished.
    ~Preparation() override {
        coordination.open();
        loop.advance(30);
        settle([&] { return store->preparationJobs.empty(); }, 0.05);
        EXPECT_TRUE(coordination.idle());
        test::finishFilesWork(loop);
    }

    template <class T> T run(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isFinished(); }, 10));
        return *task.result();
    }
    // Lets real work finish; with a step the virtual clock moves too, so polls and deadlines come round.
    bool settle(const std::function<bool()>& done, double step = 0) {
        // At most 400 rounds. The clock moves only while the condition is still unmet, so success
        // does not push other deadlines closer. A step of 0.01 can add no more than 4 virtual
        // seconds, well short of the 20-second deadlines.
        for (int i = 0; i < 400 && !done(); ++i) {
            loop.runUntil(done, 0.05);
            if (!done() && step > 0) loop.advance(step);
        }
        return done();
    }
    Uuid pin(const std::string& name) {
        // The file's content is its own name, so pinned files differ from one another.
        const auto ids = run(store->addFiles({ s.file("Items/" + name, name) }));
        EXPECT_EQ(ids.size(), 1u);
        return ids.at(0);
    }
    // Returns a fresh copy on each call; a copy kept from before an action does not show what the
    // action changed.
    FilesTrayEntry pinned(const Uuid& id) const { return *store->entry(id); }
    // Deadlines are points on the loop's clock, not durations, so a delay has to be added to the
    // present uptime.
    double in(double seconds) const { return loop.uptime() + seconds; }
    // Changes the record alone. The file stays on disk and readable, which lets a download be
    // played through without a provider.
    void markCloudOnly(const Uuid& id) {
        store->entries.modify([&](std::vector<FilesTrayEntry>& list) {
            for (auto& e : list)
                if (e.id == id) e.availability = FilesAvailability::cloudOnly;
        });
    }
};

TEST_F(Preparation, AnAvailableFileIsPreparedWithoutAGuardAndTheURLIsTheEntrysFile) {
    const Uuid id = pin("a.png");
    const auto url = run(store->preparePreview(id));
    ASSERT_TRUE(url) << url.error().message;
    EXPECT_EQ(*url, pinned(id).url);
    EXPECT_TRUE(store->preparationJobs.empty()) << "a finished job removes itself";
}

TEST_F(Preparation, TwoThumbnailCallersShareOneJobAndBothTimeOutAtTheirDeadline) {
    const Uuid id = pin("a.png");
    // Shut before the calls, so the job cannot finish before the second caller has joined it.
    coordination.close();
    auto first = store->preparedURL(id, true, in(20));
    auto second = store->preparedURL(id, true, in(20));
    // One read with two waiters is what shows the sharing. count() comes before the index, because
    // indexing a missing id would insert an empty job and then follow its null pointer.
    ASSERT_TRUE(settle([&] { return coordination.readsSoFar() == 1 && store->preparationJobs.count(id) &&
                                    store->preparationJobs[id]->waiters.size() == 2; }));
    EXPECT_EQ(store->preparationJobs.size(), 1u);
    loop.advance(20);
    ASSERT_TRUE(settle([&] { return first.isFinished() && second.isFinished(); }));
    for (const auto* t : { &first, &second }) {
        ASSERT_FALSE(*t->result());
        EXPECT_EQ(t->result()->error().message, "The thumbnail took too long to prepare. Try Preview or retry the thumbnail.");
    }
    // The callers get their answers first; the job leaves the map later, when its cancelled read
    // has come back.
    ASSERT_TRUE(settle([&] { return store->preparationJobs.empty(); }));
    EXPECT_EQ(coordination.cancels, 1) << "the unwanted job's coordinated read was cancelled";
}

TEST_F(Preparation, AThirdThumbnailWaitsForASlotWhileAPreviewStartsAtOnce) {
    const Uuid a = pin("a.png"), b = pin("b.png"), c = pin("c.png"), d = pin("d.png");
    coordination.close();
    auto ta = store->preparedURL(a, true, in(20));
    auto tb = store->preparedURL(b, true, in(20));
    // Both slots are known to be taken before the third thumbnail asks. Without this wait it might
    // get one of them.
    ASSERT_TRUE(settle([&] { return coordination.readsSoFar() == 2; }))
        << coordination.readsSoFar() << " reads, " << store->preparationJobs.size() << " jobs, finished " << ta.isFinished()
        << tb.isFinished() << (ta.isFinished() && !*ta.result() ? ta.result()->error().message : "");
    auto tc = store->preparedURL(c, true, in(20));
    // Gives the third call time for its polls. With both jobs held it must still have no job
    // afterwards.
    loop.advance(0.2);
    loop.runUntilIdle();
    EXPECT_FALSE(store->preparationJobs.count(c)) << "two jobs run; the third thumbnail polls";
    auto pd = store->preparePreview(d);
    ASSERT_TRUE(settle([&] { return store->preparationJobs.count(d) > 0; })) << "a preview is not limited";
    coordination.open();
    // The clock has to move here, since the waiting thumbnail notices a free slot only on its next
    // poll.
    ASSERT_TRUE(settle([&] { return ta.isFinished() && tb.isFinished() && tc.isFinished() && pd.isFinished(); }, 0.01));
    for (const auto* t : { &ta, &tb, &tc, &pd }) EXPECT_TRUE(*t->result());
}

TEST_F(Preparation, AThumbnailOfAFolderIsSkippedAtOnceEvenWhileAPreviewJobRuns) {
    const Uuid id = run(store->addFiles({ s.folder("Items/Album") })).at(0);
    coordination.close();
    // With the preview's read held, a job for this folder exists. The thumbnail request must be
    // turned away before it could join that job and wait with it.
    auto preview = store->preparePreview(id);
    ASSERT_TRUE(settle([&] { return coordination.readsSoFar() == 1; }));
    const auto thumbnail = run(store->preparedURL(id, true, in(20)));
    ASSERT_FALSE(thumbnail);
    // The skip travels as an ordinary error and from() turns it back into its typed form. Nothing
    // was refreshed for a folder, so it carries no entry.
    const auto skipped = FilesThumbnailPreparationSkipped::from(thumbnail.error());
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->reason, FilesThumbnailPreparationSkipped::Reason::unsupportedItem);
    EXPECT_FALSE(skipped->refreshedEntry);
    coordination.open();
    EXPECT_TRUE(run(std::move(preview)));
}

TEST_F(Preparation, APreviewJoiningACloudThumbnailJobMakesTheSecondAttemptWithPreviewPermitted) {
    const Uuid id = pin("a.png");
    markCloudOnly(id);
    coordination.close();
    // The thumbnail's attempt refuses the cloud file and is held there until the preview has joined, so the
    // job ends that attempt with an explicit waiter whatever the threads' timing.
    struct Gate {
        std::mutex mutex;
        std::condition_variable wake;
        bool open { false };
        int refusals { 0 };
    };
    // Shared and captured by value, because the hook runs on another thread and may outlive this
    // test's locals.
    const auto gate = std::make_shared<Gate>();
    auto hooks = cloud;
    hooks.afterPermissionCheck = [gate](bool permitted) {
        // Permitted attempts pass at once, so the counter holds refusals alone and stays at 1 if
        // the second attempt is permitted.
        if (permitted) return;
        std::unique_lock hold(gate->mutex);
        ++gate->refusals;
        gate->wake.notify_all();
        // The time limit keeps the worker from waiting forever if the test fails before opening
        // the gate.
        gate->wake.wait_for(hold, std::chrono::seconds(20), [&] { return gate->open; });
    };
    // Opens the gate by hand at the right moment, or in its destructor when a failed ASSERT leaves
    // the test early. Opening twice does no harm.
    struct OpenAtExit {
        std::shared_ptr<Gate> gate;
        void operator()() {
            {
                std::lock_guard hold(gate->mutex);
                gate->open = true;
            }
            gate->wake.notify_all();
        }
        ~OpenAtExit() { (*this)(); }
    } release { gate };
    auto refusals = [&] {
        std::lock_guard hold(gate->mutex);
        return gate->refusals;
    };

    auto thumbnail = store->preparedURL(id, true, in(20), hooks);
    // The refusal is reached while the coordination is still shut, so the permission check comes
    // before any coordinated read.
    ASSERT_TRUE(settle([&] { return refusals() == 1 && store->preparationJobs.count(id) > 0; }));
    // Kept apart from the map, which drops the job when it ends; the checks at the end still need
    // it.
    auto job = store->preparationJobs[id];
    // An explicit request has no deadline. It joins the running job, and its joining is what
    // entitles the job to a second attempt.
    auto preview = store->preparedURL(id, false, std::nullopt);
    ASSERT_TRUE(settle([&] { return job->waiters.size() == 2; }));
    EXPECT_TRUE(job->hadExplicitCaller);
    // Only now may the refused attempt end. Released before both waiters were seen, the job could
    // have ended with the thumbnail alone and failed it.
    release();
    coordination.open();
    ASSERT_TRUE(settle([&] { return thumbnail.isFinished() && preview.isFinished(); }));
    ASSERT_TRUE(*preview.result()) << preview.result()->error().message;
    ASSERT_TRUE(*thumbnail.result()) << "every waiter gets the second attempt's outcome";
    EXPECT_EQ(refusals(), 1) << "the second attempt was permitted";
    EXPECT_EQ(pinned(id).availability, FilesAvailability::available) << "the verified download was written to the tray";
    {
        // The flag belongs to the preparation, which other threads use, so it is read under the
        // preparation's lock.
        std::lock_guard hold(job->preparation->lock);
        EXPECT_TRUE(job->preparation->verifiedHydration);
    }
}

TEST_F(Preparation, RemovingAPinnedEntryCancelsItsJobAndItsWaiters) {
    const Uuid id = pin("a.png");
    coordination.close();
    auto thumbnail = store->preparedURL(id, true, in(20));
    ASSERT_TRUE(settle([&] { return coordination.readsSoFar() == 1; }));
    // The handle is kept while the removal runs. The waiter must end with the cancellation error
    // though its deadline is far off and the gate is still shut.
    auto removing = store->removeEntries({ id }, 6);
    ASSERT_TRUE(settle([&] { return thumbnail.isFinished(); }));
    ASSERT_FALSE(*thumbnail.result());
    EXPECT_EQ(thumbnail.result()->error(), filesCancellationError());
    EXPECT_EQ(coordination.cancels, 1);
}

TEST_F(Preparation, AWaiterCancelledLeavesTheJobToTheOthersAndTheLastOneCancelsIt) {
    const Uuid id = pin("a.png");
    coordination.close();
    auto first = store->preparedURL(id, true, in(20));
    auto second = store->preparedURL(id, false, std::nullopt);
    ASSERT_TRUE(settle([&] { return coordination.readsSoFar() == 1 && store->preparationJobs.count(id) &&
                                    store->preparationJobs[id]->waiters.size() == 2; }));
    // Cancelling one waiter takes it off the job without touching the read, as the second still
    // needs the result. When that one goes too, nobody is left and the read is cancelled.
    first.cancel();
    ASSERT_TRUE(settle([&] { return first.isFinished(); }));
    EXPECT_EQ(first.result()->error(), filesCancellationError());
    EXPECT_EQ(coordination.cancels, 0) << "another waiter still wants it";
    second.cancel();
    ASSERT_TRUE(settle([&] { return second.isFinished() && coordination.cancels == 1; }));
}

TEST_F(Preparation, ADownloadVerifiedAsTheJobIsCancelledIsStillRecordedInTheTray) {
    const Uuid id = pin("a.png");
    markCloudOnly(id);
    const std::int64_t revision = store->revision;
    auto hooks = cloud;
    // The hook runs after the read has succeeded and sets the cancelled flag itself, which hits
    // the narrow moment between a finished download and its answer. The caller gets the
    // cancellation, yet the tray keeps what the download proved.
    hooks.afterCoordinatedRead = [](const fs::path&, FilesPreviewPreparation& p) {
        std::lock_guard hold(p.lock);
        p.isCancelled = true;
        return Status();
    };
    const auto answer = run(store->preparedURL(id, false, std::nullopt, hooks));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), filesCancellationError());
    EXPECT_EQ(pinned(id).availability, FilesAvailability::available);
    EXPECT_GT(store->revision, revision) << "and saved";
}

TEST_F(Preparation, APlaceholderLeftInPlaceOrAFileReplacedDuringTheDownloadFails) {
    const Uuid id = pin("a.png");
    // The coordination now reports success with no access made, so the preparation must notice by
    // itself that nothing was delivered.
    coordination.runsAccessor = false;
    auto first = run(store->preparedURL(id, false, std::nullopt, cloud));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().message, "The file provider did not make this file available for preview. Try again.");

    coordination.runsAccessor = true;
    // Swaps the file between the identity check and the read. Path and name stay the same, so only
    // the recorded identity can reveal the change.
    coordination.beforeAccessor = [&](const fs::path& url) {
        fs::remove(url);
        s.file("Items/a.png", "another");
    };
    const auto second = run(store->preparedURL(id, false, std::nullopt, cloud));
    ASSERT_FALSE(second);
    EXPECT_TRUE(FilesBackendError::is(second.error(), FilesBackendError::Case::changed)) << second.error().message;
    EXPECT_EQ(pinned(id).availabilityDetail, second.error().message) << "the refresh after the failure says why";
}

TEST_F(Preparation, AFailedAttemptRefreshesTheEntryWithWhatWentWrong) {
    const Uuid id = pin("a.png");
    // Removed behind the store's back: the record still says available until the failed attempt
    // refreshes it.
    fs::remove(s.root / "Items/a.png");
    const auto answer = run(store->preparePreview(id));
    ASSERT_FALSE(answer);
    EXPECT_EQ(pinned(id).availability, FilesAvailability::missing);
    EXPECT_TRUE(pinned(id).availabilityDetail);
}

TEST_F(Preparation, AnOperationOnTheEntryRefusesAPreviewAndHoldsAThumbnailUntilItsDeadline) {
    const Uuid id = pin("a.png");
    // Put into the set directly to stand for a running operation, with no real one to time.
    store->operationIDs.insert(id);
    const auto preview = run(store->preparePreview(id));
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error().message, "Wait for this file\u2019s current operation to finish, then try Preview again.");
    auto thumbnail = store->preparedURL(id, true, in(1));
    // Half of the one-second deadline passes with the operation still on. The remaining half
    // leaves room for about 50 steps of 0.01, enough for a poll to see the id gone.
    loop.advance(0.5);
    loop.runUntilIdle();
    EXPECT_FALSE(thumbnail.isFinished());
    store->operationIDs.erase(id);
    ASSERT_TRUE(settle([&] { return thumbnail.isFinished(); }, 0.01));
    EXPECT_TRUE(*thumbnail.result()) << "the operation ended before the deadline";
}

TEST_F(Preparation, AnEntryGoneFromTheTrayIsRefused) {
    const auto answer = run(store->preparedURL(Uuid::random(), false, std::nullopt));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, "That file is no longer in the tray.");
}

class HydrationGuard : public ::testing::Test {
protected:
    FilesScratch s;
    // The identity comes from the real file and only the availability is changed, so the guard has
    // true values to compare.
    FilesTrayEntry cloudEntry(const fs::path& p) {
        auto e = *makeTrayEntry(p, Uuid::random());
        e.availability = FilesAvailability::cloudOnly;
        return e;
    }
};

TEST_F(HydrationGuard, ItGuardsOnlyCloudFilesThatAreStillTheRecordedItem) {
    const auto file = s.file("a.png", "a");
    auto local = *makeTrayEntry(file, Uuid::random());
    const auto notCloud = FilesPreviewHydrationIdentityGuard::make(local);
    ASSERT_FALSE(notCloud);
    EXPECT_EQ(notCloud.error().message, "Only a cloud file can use download identity validation.");

    auto entry = cloudEntry(file);
    // The new file has the same path and the same length of one byte, so neither of these can give
    // the replacement away.
    fs::remove(file);
    s.file("a.png", "b");
    const auto replaced = FilesPreviewHydrationIdentityGuard::make(entry);
    ASSERT_FALSE(replaced);
    EXPECT_TRUE(FilesBackendError::is(replaced.error(), FilesBackendError::Case::changed));

    fs::remove(file);
    EXPECT_FALSE(FilesPreviewHydrationIdentityGuard::make(entry)) << "a missing file cannot be held";
}

TEST_F(HydrationGuard, ADownloadIsAcceptedOnlyAsTheSameItemAtTheSamePlace) {
    const auto file = s.file("a.png", "a");
    const auto entry = cloudEntry(file);
    const auto guard = FilesPreviewHydrationIdentityGuard::make(entry);
    ASSERT_TRUE(guard) << guard.error().message;
    // The same file read again under the same id, as after a proper download. The later cases each
    // change one thing about it.
    auto downloaded = *makeTrayEntry(file, entry.id);
    EXPECT_TRUE((*guard)->verify(downloaded));

    // Only the location differs; the identity is still that of a.png. The right identity at
    // another path is not enough.
    auto elsewhere = downloaded;
    elsewhere.url = s.file("b.png", "b");
    EXPECT_FALSE((*guard)->verify(elsewhere));
    auto otherBirth = downloaded;
    // A single nanosecond in the creation time is already another item, since an inode number can
    // be reused after a file is deleted.
    otherBirth.identity.birthNanoseconds += 1;
    EXPECT_FALSE((*guard)->verify(otherBirth));

    fs::remove(file);
    s.file("a.png", "another");
    const auto swapped = *makeTrayEntry(file, entry.id);
    const auto verdict = (*guard)->verify(swapped);
    ASSERT_FALSE(verdict);
    EXPECT_TRUE(FilesBackendError::is(verdict.error(), FilesBackendError::Case::changed));
}

TEST(PreparationSkipped, CarriesItsRefreshedEntryThroughTheError) {
    FilesTrayEntry e;
    e.id = Uuid::random();
    e.url = "/home/me/a.png";
    e.name = "a.png";
    e.availability = FilesAvailability::cloudOnly;
    // Uses a reason that comes with an entry, so the comparison below covers the entry's way
    // through the error as well as the reason's.
    const FilesThumbnailPreparationSkipped skipped { FilesThumbnailPreparationSkipped::Reason::cloudFileTooLarge, e };
    const auto back = FilesThumbnailPreparationSkipped::from(skipped.error());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, skipped);
    // An ordinary error must not be taken for a skip.
    EXPECT_FALSE(FilesThumbnailPreparationSkipped::from(FilesBackendError::message("No.")));
}

}
}
