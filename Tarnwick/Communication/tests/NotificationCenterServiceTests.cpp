/*
 * Drives the notification service through a virtual run loop, with scripted answers in place of
 * the Mac database and the phone archive, and records its callbacks in vectors for the tests to
 * compare. A test scripts answers, starts the service and moves time with tick or a machine sleep;
 * settle then waits until the reads have ended and their results have reached the callbacks.
 * Answers must be scripted before the read that should get them. One test leaves the service out
 * and checks the classification rules directly.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/NotificationDatabase.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCaptureRules.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"

namespace tarnwick {
namespace {

using NcsStatus = NotificationIntegrationStatus;
using NcsDbPoll = NotificationDatabasePoll;
using NcsArchivePoll = RemoteNotificationArchivePoll;
using NcsReason = NotificationHistoryOnlyReason;
using NcsOutcome = NotificationCaptureOutcome;
// The self-test service and the records share this identifier, so a record can pass for a
// notification of this application and reach the filters for them.
constexpr const char* kServiceOwnBundle = "com.tarnwick.Tarnwick";

// The identifier follows from the row, so row 5 gets "req-5", which cannot be mistaken for a live
// capture with its "tarnwick.live." prefix. A test that needs another identifier sets it
// afterwards.
NotificationDatabaseRecord recordOf(std::int64_t row, std::string bundle, Date delivered, bool alert = true,
                                    std::string title = "Title", std::string body = "Body") {
    return { row, "req-" + std::to_string(row), std::move(bundle), std::move(title), std::move(body), delivered, alert };
}
// Both numbers are equal for a read that has caught up. The gap test writes { 13, 15 } itself, for
// a read that has come to row 13 with a backlog running through row 15.
NotificationDatabaseCursor cursorAt(std::int64_t row) { return { row, row, std::nullopt }; }

// Answers reads from a script in order, then repeats an empty incremental read at the last cursor.
template <class Poll> struct ScriptedReads {
    // A held read blocks its caller while the test goes on, so the two run on different threads
    // and share the fields below under this lock.
    std::mutex lock;
    std::deque<Poll> answers;
    // Until it is reset, this replaces the idle answer for reads that find the script empty. A
    // scripted answer still goes first.
    std::optional<Poll> fallback;
    int reads { 0 };
    bool held { false };
    std::condition_variable released;
    Poll next(Poll idle) {
        std::unique_lock guard(lock);
        // The lock is next given up in the wait below, after the answer is taken. Whoever sees the
        // new count therefore knows that this read already has its answer, even while it is held.
        ++reads;
        // The answer is taken on arrival, so reads held together answer in the order they came.
        Poll p = fallback.value_or(idle);
        if (!answers.empty()) {
            p = answers.front();
            answers.pop_front();
        }
        // Waiting gives up the lock, so script, hold and count keep working during a held read.
        // When nothing is held this returns at once.
        released.wait(guard, [&] { return !held; });
        return p;
    }
    // Replaces whatever is left of an earlier script instead of adding to it.
    void script(std::vector<Poll> polls) {
        std::lock_guard guard(lock);
        answers.assign(polls.begin(), polls.end());
    }
    void hold(bool h) {
        {
            std::lock_guard guard(lock);
            held = h;
        }
        // Wakes all waiting reads, because more than one can be held at a time, as when the
        // service is started twice.
        released.notify_all();
    }
    int count() {
        std::lock_guard guard(lock);
        return reads;
    }
};

// Schedules nothing, so the notification of a self-test turns up only when the test scripts a
// record with the attempt's identifier.
struct ServiceTestDriver final : MacNotificationTestDriver {
    Task<std::optional<std::string>> schedule(std::string, std::string, std::string) override { co_return std::nullopt; }
    void remove(const std::string&) override {}
};

// A database the test writes: announced or not.
struct TestNotificationDatabase final : platform::NotificationDatabase {
    bool announces { false };
    int starts { 0 };
    int stops { 0 };
    // Rows reach the service through the readDatabase hook, so no file has to exist here.
    std::filesystem::path databasePath() const override { return "/nonexistent/db"; }
    bool announcesWrites() const override { return announces; }
    void start() override { ++starts; }
    void stop() override { ++stops; }
};

// Keeps the service's callback so that a test can play a live capture by calling it. Since stop
// clears it, a callback that is set also shows that observing is on.
struct FakeLiveObserver final : NativeNotificationLiveObserving {
    std::vector<NativeNotificationLiveApplication> applications;
    std::function<void(const NativeNotificationLiveCandidate&)> callback;
    int starts { 0 };
    int stops { 0 };
    int catalogUpdates { 0 };
    void setApplications(std::vector<NativeNotificationLiveApplication> a) override {
        applications = std::move(a);
        ++catalogUpdates;
    }
    void start(std::vector<NativeNotificationLiveApplication> a,
               std::function<void(const NativeNotificationLiveCandidate&)> c) override {
        ++starts;
        applications = std::move(a);
        callback = std::move(c);
    }
    void stop() override {
        ++stops;
        callback = nullptr;
    }
};

class NotificationServiceTest : public ::testing::Test {
protected:
    // The callbacks are attached before any start, so that the very first status is recorded too;
    // the first service test expects it to be disabled.
    NotificationServiceTest() {
        machine.userNotifications.settings = { platform::NotificationAuthorizationStatus::authorized, true,
                                               platform::NotificationAlertStyle::banner };
        service = std::make_unique<NotificationCenterService>(selfTest, configuration());
        service->onStatusChange = [this](const NcsStatus& s) { statuses.push_back(s); };
        service->onNotification = [this](const AppNotificationState& n) { cards.push_back(n); };
        service->onHistoryBackfill = [this](const std::vector<AppNotificationState>& h) { backfills.push_back(h); };
        service->onLiveNotificationReconciled = [this](const AppNotificationState& n) { reconciled.push_back(n); };
        service->onNotificationRevision = [this](const AppNotificationState& n, bool alert) { revisions.emplace_back(n, alert); };
    }
    // The vectors that the callbacks fill are declared after the service and would be destroyed
    // before it. Resetting the service here means that a callback made while it shuts down still
    // finds them alive.
    ~NotificationServiceTest() override { service.reset(); }
    // The database and the observer are shared with the fixture, which goes on reading their
    // counters. The suppressor and the workspace are passed as plain pointers, so they must
    // outlive the service; their place before it in the member list sees to that.
    NotificationCenterService::Configuration configuration() {
        NotificationCenterService::Configuration c;
        c.database = database;
        c.liveObserver = observer;
        c.suppressor = &suppressor;
        c.workspace = &machine.workspace;
        c.warmsUpContacts = false;
        c.readDatabase = [this](const std::optional<NotificationDatabaseCursor>& cursor, const std::optional<std::filesystem::path>&) {
            asked.push_back(cursor);
            // Without a cursor the idle answer uses a default one and is still an incremental
            // read, so a test that wants a baseline has to script it.
            return db.next(NcsDbPoll::notifications(cursor.value_or(NotificationDatabaseCursor {}), {}));
        };
        // An unscripted phone has no archive, so tests that leave it alone deal with the Mac's
        // notifications only.
        c.readArchive = [this](const std::optional<RemoteNotificationArchiveCursor>&, Date, const std::optional<std::filesystem::path>&) {
            return archive.next(NcsArchivePoll { NcsArchivePoll::Kind::unavailable });
        };
        return c;
    }
    // Running the virtual loop alone does not finish reads made on another thread, so this waits
    // for them as well. A held read counts as settled, because it could not end before the test
    // releases it. The last run of the loop handles what the finished reads left there.
    void settle() {
        loop.runUntilIdle();
        ASSERT_TRUE(loop.runUntil([&] {
            return (!service->isPollInFlight() || db.held) && (!service->isArchivePollInFlight() || archive.held);
        }));
        loop.runUntilIdle();
    }
    // Goes one interval at a time instead of making one long jump, so each read is settled before
    // the next falls due and the read counts stay exact.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            loop.advance(NotificationCenterService::pollInterval);
            settle();
        }
    }
    // Leaves the service ready at row 10 with the baseline used up, which is why later scripts
    // start at row 11.
    void startReady(std::vector<NotificationDatabaseRecord> baseline = {}) {
        db.script({ NcsDbPoll::baseline(cursorAt(10), std::move(baseline)) });
        service->start();
        settle();
    }
    Date ago(double seconds) const { return Date::now().addingTimeInterval(-seconds); }

    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    std::shared_ptr<TestNotificationDatabase> database = std::make_shared<TestNotificationDatabase>();
    std::shared_ptr<FakeLiveObserver> observer = std::make_shared<FakeLiveObserver>();
    NativeNotificationBannerSuppressor suppressor;
    MacNotificationTestService selfTest { { .driver = std::make_shared<ServiceTestDriver>(),
                                            .ownBundleIdentifier = kServiceOwnBundle,
                                            .bannerStatus = [] { return NativeNotificationBannerStatus::waiting(); },
                                            .center = [this]() -> platform::UserNotifications& { return machine.userNotifications; } } };
    ScriptedReads<NcsDbPoll> db;
    ScriptedReads<NcsArchivePoll> archive;
    std::vector<std::optional<NotificationDatabaseCursor>> asked;
    std::unique_ptr<NotificationCenterService> service;
    std::vector<NcsStatus> statuses;
    std::vector<AppNotificationState> cards;
    std::vector<std::vector<AppNotificationState>> backfills;
    std::vector<AppNotificationState> reconciled;
    std::vector<std::pair<AppNotificationState, bool>> revisions;
};

TEST(NotificationCaptureRules, ClassificationAndTheCallTitle) {
    namespace Rules = NotificationCaptureRules;
    const Date now = Date::fromTimeIntervalSinceReferenceDate(820000000);
    // The rows lie on both sides of each limit. With a backlog through row 5, row 5 itself is
    // history and row 6 may raise a banner; a record 25 hours old still passes and one of 27 hours
    // is too old. The backlog limit is thus inclusive, while the exact age limit is not tested.
    struct Case {
        const char* name;
        NotificationDatabaseRecord record;
        NotificationBacklogBoundary backlog;
        NcsOutcome expected;
    } cases[] = {
        { "suppressed", recordOf(5, "a", now, false), {}, NcsOutcome::historyOnly(NcsReason::macOSSuppressed) },
        { "backlog", recordOf(5, "a", now), { 5 }, NcsOutcome::historyOnly(NcsReason::afterSleep) },
        { "past the backlog", recordOf(6, "a", now), { 5 }, NcsOutcome::bannerEligible() },
        { "27 hours old", recordOf(7, "a", now.addingTimeInterval(-27 * 3600)), {}, NcsOutcome::historyOnly(NcsReason::tooOld) },
        { "25 hours old", recordOf(7, "a", now.addingTimeInterval(-25 * 3600)), {}, NcsOutcome::bannerEligible() },
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::classifyMacRecord(c.record, c.backlog, now), c.expected) << c.name;

    // For a call, the generic title gives way to the body, here the caller's name, and the body is
    // left empty. The system prefix is also dropped from the bundle identifier, so the application
    // can be named.
    auto call = Rules::makeNotificationState(recordOf(1, "_system_center_:com.apple.mobilephone", now, true, "New notification", "Anna"), now, nullptr);
    EXPECT_EQ(call.bundleIdentifier, "com.apple.mobilephone");
    EXPECT_EQ(call.title, "Anna");
    EXPECT_EQ(call.body, "");
    EXPECT_EQ(call.appName, "Phone");
    // With no body to move up, the generic title stays. The last case shows that the same title in
    // an application without calls changes nothing.
    auto empty = Rules::makeNotificationState(recordOf(1, "com.apple.FaceTime", now, true, "New notification", ""), now, nullptr);
    EXPECT_EQ(empty.title, "New notification");
    auto other = Rules::makeNotificationState(recordOf(1, "com.example.app", now, true, "New notification", "Anna"), now, nullptr);
    EXPECT_EQ(other.title, "New notification");
    EXPECT_EQ(other.body, "Anna");
}

TEST_F(NotificationServiceTest, TheFirstReadIsHistoryAndLaterRowsRaiseCards) {
    db.script({ NcsDbPoll::baseline(cursorAt(10), { recordOf(9, "com.example.mail", ago(3600)) }) });
    service->start();
    settle();
    EXPECT_EQ(statuses, (std::vector<NcsStatus> { NcsStatus::disabled, NcsStatus::checking, NcsStatus::ready }));
    ASSERT_EQ(backfills.size(), 1u);
    ASSERT_EQ(backfills[0].size(), 1u);
    // History is dated by its delivery, an hour ago here, and not by the moment it was read.
    EXPECT_EQ(backfills[0][0].ingestedAt, backfills[0][0].deliveredAt);
    EXPECT_TRUE(cards.empty());
    EXPECT_TRUE(suppressor.started);
    EXPECT_TRUE(suppressor.integrationReady);

    // Row 11 may alert and becomes a card. Row 12 was delivered without an alert, so it goes to
    // the history, and as the last row handled it is the one that lastCapture shows.
    db.script({ NcsDbPoll::notifications(cursorAt(12), { recordOf(11, "com.example.mail", ago(1)), recordOf(12, "com.example.mail", ago(1), false) }) });
    tick();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].rowID, 11);
    ASSERT_EQ(backfills.size(), 2u);
    EXPECT_EQ(backfills[1].at(0).rowID, 12);
    EXPECT_EQ(service->sourceDiagnostics().mac.lastCapture->outcome, NcsOutcome::historyOnly(NcsReason::macOSSuppressed));
    // This read was asked to go on from row 10, where the baseline ended; only its answer moves
    // the cursor to 12.
    EXPECT_EQ(asked.back(), cursorAt(10));
    // An empty first read still reports its (empty) history.
    service->stop();
    EXPECT_FALSE(suppressor.started);
    EXPECT_EQ(statuses.back(), NcsStatus::disabled);
    backfills.clear();
    startReady();
    ASSERT_EQ(backfills.size(), 1u);
    EXPECT_TRUE(backfills[0].empty());
}

TEST_F(NotificationServiceTest, EightInaccessibleReadsAskForAccessAndThinTheReads) {
    db.fallback = NcsDbPoll::inaccessible();
    service->start();
    settle();
    // The start makes read 1 and six ticks bring the count to 7, with the status still checking.
    // The eighth failure in a row changes the status. After it five ticks pass without a read, and
    // the sixth makes read 9.
    tick(6);
    EXPECT_EQ(db.count(), 7);
    EXPECT_EQ(statuses.back(), NcsStatus::checking);
    tick();
    EXPECT_EQ(db.count(), 8);
    EXPECT_EQ(statuses.back(), NcsStatus::needsFullDiskAccess);
    tick(5);
    EXPECT_EQ(db.count(), 8);
    // The scripted baseline would win over the fallback anyway; the fallback is cleared so that
    // read 10 gets an idle answer. One success is enough to bring back a read at each tick.
    db.script({ NcsDbPoll::baseline(cursorAt(3), {}) });
    db.fallback.reset();
    tick();
    EXPECT_EQ(db.count(), 9);
    EXPECT_EQ(statuses.back(), NcsStatus::ready);
    tick();
    EXPECT_EQ(db.count(), 10);
}

TEST_F(NotificationServiceTest, AfterAGapTheBacklogGoesToTheHistory) {
    startReady();
    tick();
    // The process was held for 70 s: the rows that came meanwhile are backlog, later ones raise cards.
    loop.sleepMachine(70);
    // The first answer ends at row 13 but its cursor also names 15, and that becomes the boundary.
    // Row 15 arrives with the next read and is only a second old, yet it is still backlog; row 16
    // lies past the boundary and raises the only card.
    db.script({ NcsDbPoll::notifications(NotificationDatabaseCursor { 13, 15, std::nullopt }, { recordOf(11, "com.x", ago(30)), recordOf(13, "com.x", ago(20)) }),
                NcsDbPoll::notifications(cursorAt(16), { recordOf(15, "com.x", ago(1)), recordOf(16, "com.x", ago(1)) }) });
    tick();
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(backfills.back().size(), 2u);
    EXPECT_EQ(service->sourceDiagnostics().mac.lastCapture->outcome, NcsOutcome::historyOnly(NcsReason::afterSleep));
    EXPECT_EQ(service->backlogBoundary().throughRowID, 15);
    tick();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].rowID, 16);
    // The boundary is dropped once the reads have passed it, here at row 16 against 15.
    EXPECT_FALSE(service->backlogBoundary().throughRowID);
}

TEST_F(NotificationServiceTest, AnnouncedWritesAreReadWithoutATimerAndOnlySleepIsAGap) {
    database->announces = true;
    startReady();
    EXPECT_FALSE(service->hasTimer());
    EXPECT_EQ(database->starts, 1);
    // Includes the baseline read. The two writes below add one read each, so the held read is
    // number reads + 3.
    const int reads = db.count();
    // Longer than the minute that counts as a gap when polling, but here the lack of reads only
    // means that nothing was written.
    loop.advance(70);
    settle();
    EXPECT_EQ(db.count(), reads);
    // A quiet minute, then a write: a card.
    db.script({ NcsDbPoll::notifications(cursorAt(11), { recordOf(11, "com.x", ago(1)) }) });
    database->didWrite.emit();
    settle();
    ASSERT_EQ(cards.size(), 1u);
    // A sleep of more than a minute, then a write: history.
    loop.sleepMachine(90);
    db.script({ NcsDbPoll::notifications(cursorAt(12), { recordOf(12, "com.x", ago(1)) }) });
    database->didWrite.emit();
    settle();
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(service->sourceDiagnostics().mac.lastCapture->outcome, NcsOutcome::historyOnly(NcsReason::afterSleep));
    // A write during a read is read again after it.
    db.hold(true);
    database->didWrite.emit();
    ASSERT_TRUE(loop.runUntil([&] { return db.count() == reads + 3; }));
    // The held read has already taken its idle answer, so row 13 is left for the read that
    // follows. Scripted before the wait above, it could have gone to the held read, and the second
    // write would prove nothing.
    db.script({ NcsDbPoll::notifications(cursorAt(13), { recordOf(13, "com.x", ago(1)) }) });
    database->didWrite.emit();
    db.hold(false);
    settle();
    // A second time, because the end of the held read starts another one.
    settle();
    // The backlog after the sleep ended with row 12, so row 13 is past it and makes the second
    // card.
    EXPECT_EQ(cards.size(), 2u);
    service->stop();
    // Starting the service stops the observer first, but the count of one shows that it did not
    // stop the database, so this stop belongs to the call above.
    EXPECT_EQ(database->stops, 1);
}

TEST_F(NotificationServiceTest, StartingTwiceLeavesOneRunAndDropsTheFirstRunsRead) {
    db.script({ NcsDbPoll::baseline(cursorAt(50), { recordOf(50, "com.x", ago(5)) }) });
    db.hold(true);
    service->start();
    loop.runUntilIdle();
    // The first run's read must have its baseline before the script is replaced, or it would take
    // the answer meant for the second run.
    ASSERT_TRUE(loop.runUntil([&] { return db.count() == 1; }));
    db.script({ NcsDbPoll::baseline(cursorAt(10), {}) });
    service->start();
    db.hold(false);
    settle();
    settle();
    EXPECT_TRUE(service->hasTimer());
    EXPECT_EQ(observer->starts, 2);
    EXPECT_EQ(observer->stops, 2);  // the first start's stop, and the second's
    // Only the second run's answer counts.
    ASSERT_FALSE(backfills.empty());
    EXPECT_TRUE(backfills.back().empty());
    // One more read shows which cursor survived: 10 from the second run and not 50 from the first.
    tick();
    EXPECT_EQ(asked.back(), cursorAt(10));
}

TEST_F(NotificationServiceTest, ALiveCaptureAndItsRecordMakeOneCardAndOneReconciliation) {
    startReady();
    ASSERT_TRUE(observer->callback);
    const Date seen = Date::now();
    // The card is raised within this call, before the loop runs again. A live capture has no
    // database row, hence the row number -1, and its identifier is the live prefix followed by the
    // identifier of the appearance.
    observer->callback({ "APPEARANCE-1", "com.example.chat", "Chat", "Anna", "Lunch?", seen });
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].rowID, -1);
    EXPECT_EQ(cards[0].identifier, "tarnwick.live.APPEARANCE-1");
    EXPECT_EQ(cards[0].liveDeliveryID, "APPEARANCE-1");
    // Bundle, texts and time equal those of the live capture, so the row is matched to the card
    // already raised. Instead of a second card, the service reports a state that joins row 11 with
    // the live delivery identifier.
    db.script({ NcsDbPoll::notifications(cursorAt(11), { recordOf(11, "com.example.chat", seen, true, "Anna", "Lunch?") }) });
    tick();
    EXPECT_EQ(cards.size(), 1u);
    ASSERT_EQ(reconciled.size(), 1u);
    EXPECT_EQ(reconciled[0].liveDeliveryID, "APPEARANCE-1");
    EXPECT_EQ(reconciled[0].rowID, 11);
    // Calls, Messages while suppressed and system entries are never taken live.
    service->suppressMessagesNotifications = true;
    for (const char* bundle : { "com.apple.mobilephone", "com.apple.FaceTime", "com.apple.MobileSMS", "_system_center_:x" })
        observer->callback({ "A2", bundle, "X", "T", "B", Date::now() });
    EXPECT_EQ(cards.size(), 1u);
}

TEST_F(NotificationServiceTest, TheFiltersLeaveOutOwnMessagesAndSystemEntries) {
    startReady();
    const auto own = recordOf(11, kServiceOwnBundle, ago(1));
    db.script({ NcsDbPoll::notifications(cursorAt(14), { own, recordOf(12, "_system_center_:com.x", ago(1)),
                                                      recordOf(13, "com.apple.MobileSMS", ago(1)) }) });
    // The flag takes effect when rows are handled, so setting it after the script but before the
    // tick is early enough.
    service->suppressMessagesNotifications = true;
    tick();
    EXPECT_TRUE(cards.empty());
    // With a self-test running, its own notification passes; another of this application still does not.
    auto running = selfTest.run(MacNotificationTestKind::capture);
    // Lets the run get as far as its attempt, whose identifier the matching record needs.
    loop.runUntilIdle();
    ASSERT_TRUE(selfTest.attempt());
    auto test = recordOf(15, kServiceOwnBundle, ago(1));
    test.identifier = selfTest.attempt()->identifier;
    db.script({ NcsDbPoll::notifications(cursorAt(17), { test, recordOf(16, kServiceOwnBundle, ago(1)),
                                                      recordOf(17, "com.apple.MobileSMS", ago(1)) }) });
    service->suppressMessagesNotifications = false;
    tick();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].identifier, selfTest.attempt()->identifier);
    EXPECT_EQ(cards[1].rowID, 17);
    // The service also tells the self-test what it captured: the attempt holds the identifier of
    // the first card.
    EXPECT_EQ(selfTest.attempt()->capturedStateID, cards[0].id());
}

TEST_F(NotificationServiceTest, MirroredNotifications) {
    auto mirrored = [&](std::string id, double agoSeconds, std::string bundle = "com.phone.app", bool alert = true) {
        RemoteNotificationArchiveRecord r;
        r.identifier = std::move(id);
        r.bundleIdentifier = std::move(bundle);
        r.title = "T";
        r.deliveredAt = ago(agoSeconds);
        r.shouldPresentAlert = alert;
        return r;
    };
    NcsArchivePoll baseline { NcsArchivePoll::Kind::baseline };
    // Only the first is kept. 90000 seconds are 25 hours, which is too old for the phone's
    // history, and the third belongs to this application.
    baseline.records = { mirrored("recent", 3600), mirrored("old", 90000), mirrored("own", 10, kServiceOwnBundle) };
    archive.script({ baseline });
    startReady();
    ASSERT_EQ(backfills.size(), 2u);
    // The Mac's empty baseline and the phone's can arrive in either order, so the one with a
    // record is picked by its size.
    const auto& history = backfills[0].size() == 1 ? backfills[0] : backfills[1];
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].identifier, "recent");
    EXPECT_EQ(history[0].origin, AppNotificationOrigin::iPhone);
    EXPECT_TRUE(cards.empty());
    EXPECT_TRUE(service->sourceDiagnostics().iPhone.state.isReady());

    // A delivery from 30 seconds ago still raises a card, while one from 90 seconds ago goes to
    // the history. The revision goes to its own callback and may alert. The last entry is this
    // application's own and is dropped, so the revision remains the last capture.
    NcsArchivePoll changes { NcsArchivePoll::Kind::notifications };
    changes.changes = { { mirrored("fresh", 30), RemoteNotificationArchiveChangeKind::delivery },
                        { mirrored("late", 90), RemoteNotificationArchiveChangeKind::delivery },
                        { mirrored("edited", 10), RemoteNotificationArchiveChangeKind::revision },
                        { mirrored("mine", 5, kServiceOwnBundle), RemoteNotificationArchiveChangeKind::delivery } };
    archive.script({ changes });
    tick(2);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].identifier, "fresh");
    EXPECT_EQ(backfills.back().at(0).identifier, "late");
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_TRUE(revisions[0].second);
    EXPECT_EQ(service->sourceDiagnostics().iPhone.lastCapture->outcome, NcsOutcome::revision());

    // After more than a minute without a read, deliveries are backlog and revisions ask for no alert.
    loop.sleepMachine(70);
    // Both are recent enough to alert by age, so the sleep alone decides here. The delivery comes
    // second and therefore sets lastCapture.
    changes.changes = { { mirrored("edited", 10), RemoteNotificationArchiveChangeKind::revision },
                        { mirrored("after", 5), RemoteNotificationArchiveChangeKind::delivery } };
    archive.script({ changes });
    tick(2);
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_FALSE(revisions.back().second);
    EXPECT_EQ(service->sourceDiagnostics().iPhone.lastCapture->outcome, NcsOutcome::historyOnly(NcsReason::afterSleep));

    // No archive here: the phone's source is unavailable and the status does not move.
    archive.script({ NcsArchivePoll { NcsArchivePoll::Kind::unavailable } });
    const auto statusesBefore = statuses.size();
    tick(2);
    EXPECT_EQ(service->sourceDiagnostics().iPhone.state, NotificationSourceReadiness::unavailable());
    EXPECT_EQ(statuses.size(), statusesBefore);
}

}
}
