/*
 * Drives MessagesService's polling on a virtual clock against a scripted database and checks the
 * statuses and row numbers that come out. A tick moves the clock, the service calls
 * ScriptedDatabase::read on a worker, and the answer comes back through the run loop to the
 * callbacks that fill statuses and delivered. The test thread and the worker share the scripted
 * database, so its fields are touched under its lock. Tests script the answers before the read
 * that should take them and settle before they look at the results.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"

namespace tarnwick {
namespace {

using Status = MessagesIntegrationStatus;
using Poll = MessagesDatabasePoll;

MessageCommunicationState message(std::int64_t row) {
    MessageCommunicationState m;
    m.rowID = row;
    m.messageGUID = "guid-" + std::to_string(row);
    m.body = "Body " + std::to_string(row);
    return m;
}

// A scripted database: each read takes the next answer (or repeats the last), remembering what it was asked.
struct ScriptedDatabase {
    std::mutex lock;
    std::condition_variable released;
    std::deque<Poll> answers;
    Poll fallback = Poll::inaccessible();
    std::vector<std::pair<std::int64_t, bool>> asked;
    bool held { false };
    int returned { 0 };

    // Records the call before it waits, so reads() already counts a read that is still blocked by
    // held; returned counts those let through.
    Poll read(std::int64_t after, bool baseline) {
        std::unique_lock guard(lock);
        asked.emplace_back(after, baseline);
        released.wait(guard, [&] { return !held; });
        ++returned;
        if (answers.empty()) return fallback;
        Poll next = answers.front();
        answers.pop_front();
        // The last answer is kept for later reads with its messages taken out: after
        // messagesUpTo(43) with rows 41 to 43 the next read gives row 43 and an empty list, as a
        // database without new rows would.
        if (answers.empty()) fallback = next.kind == Poll::Kind::messages ? Poll::messagesUpTo(next.rowID, {}) : next;
        return next;
    }
    int reads() {
        std::lock_guard guard(lock);
        return int(asked.size());
    }
    // Replaces the queue and leaves fallback alone, so an empty script in a fresh fixture answers
    // inaccessible.
    void script(std::vector<Poll> polls) {
        std::lock_guard guard(lock);
        answers.assign(polls.begin(), polls.end());
    }
};

class MessagesServiceTest : public ::testing::Test {
protected:
    MessagesServiceTest() {
        service.onStatusChange = [this](Status s) { statuses.push_back(s); };
        service.onIncomingMessage = [this](const MessageCommunicationState& m) { delivered.push_back(m.rowID); };
    }
    MessagesService::Configuration configuration() {
        MessagesService::Configuration c;
        c.read = [this](std::int64_t after, bool baseline) { return database.read(after, baseline); };
        c.isAvailable = [this] { return available; };
        c.displayAsleep = &asleep;
        c.warmsUpContacts = false;
        return c;
    }
    // Lets the tick that is due run and its read come back.
    void tick(double seconds = MessagesService::pollInterval) {
        loop.advance(seconds);
        settle();
    }
    // The first pass starts a poll that is due, the wait covers its read on the worker, and the
    // last pass runs what is still queued on the loop.
    void settle() {
        loop.runUntilIdle();
        ASSERT_TRUE(loop.runUntil([&] { return !service.isPollInFlight(); }));
        loop.runUntilIdle();
    }

    // The service comes after what its configuration refers to, so loop, database, asleep and
    // available exist before it and are destroyed after it.
    VirtualRunLoop loop;
    ScriptedDatabase database;
    Published<bool> asleep { false };
    bool available { true };
    MessagesService service { configuration() };
    std::vector<Status> statuses;
    std::vector<std::int64_t> delivered;
};

TEST_F(MessagesServiceTest, TheBaselineDeliversNothingAndNewRowsComeOnceInOrder) {
    database.script({ Poll::baseline(40), Poll::messagesUpTo(43, { message(41), message(42), message(43) }) });
    service.start();
    settle();
    EXPECT_EQ(statuses, (std::vector<Status> { Status::disabled, Status::checking, Status::ready }));
    EXPECT_TRUE(delivered.empty());
    tick();
    EXPECT_EQ(delivered, (std::vector<std::int64_t> { 41, 42, 43 }));
    tick();
    tick();
    EXPECT_EQ(delivered.size(), 3u);
    std::lock_guard guard(database.lock);
    EXPECT_EQ(database.asked.front(), (std::pair<std::int64_t, bool> { 0, true }));
    EXPECT_EQ(database.asked.at(1), (std::pair<std::int64_t, bool> { 40, false }));
    EXPECT_EQ(database.asked.back(), (std::pair<std::int64_t, bool> { 43, false }));
}

TEST_F(MessagesServiceTest, AnUnreadableDatabaseIsReadEveryFifthTickUntilItRecovers) {
    database.script({});
    service.start();
    settle();
    // The read at the start and three ticks make four; the fifth unreadable read in a row, at the
    // next tick, changes the status.
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(database.reads(), 4);
    EXPECT_EQ(statuses.back(), Status::checking);  // four unreadable reads change nothing
    tick();
    EXPECT_EQ(statuses.back(), Status::needsFullDiskAccess);
    // From here four ticks pass without a read and the fifth reads: the count stays at 5 and
    // becomes 6 below.
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(database.reads(), 5);
    database.script({ Poll::baseline(7) });
    tick();
    EXPECT_EQ(database.reads(), 6);
    EXPECT_EQ(statuses.back(), Status::ready);
    tick();
    EXPECT_EQ(database.reads(), 7);
    EXPECT_EQ(statuses.size(), 4u);  // disabled, checking, needs access, ready: each once
}

TEST_F(MessagesServiceTest, EqualFailuresReportOnceAndADifferentOneAgain) {
    database.script({ Poll::failed("Messages access failed: locked"), Poll::failed("Messages access failed: locked"),
                      Poll::failed("Messages access failed: other") });
    service.start();
    settle();
    tick();
    tick();
    EXPECT_EQ(statuses, (std::vector<Status> { Status::disabled, Status::checking, Status::failed("Messages access failed: locked"),
                                               Status::failed("Messages access failed: other") }));
    // Two stops add a single disabled: four statuses become five.
    service.stop();
    service.stop();
    EXPECT_EQ(statuses.back(), Status::disabled);
    EXPECT_EQ(statuses.size(), 5u);
}

TEST_F(MessagesServiceTest, StopDuringAReadDropsItsResultAndAStartBeginsAFreshBaseline) {
    database.script({ Poll::baseline(10), Poll::messagesUpTo(11, { message(11) }) });
    service.start();
    settle();
    {
        std::lock_guard guard(database.lock);
        database.held = true;
    }
    loop.advance(MessagesService::pollInterval);
    loop.runUntilIdle();
    ASSERT_TRUE(loop.runUntil([&] { return database.reads() == 2; }));
    // The read is now blocked inside the scripted database, so the stop falls between its call and
    // its answer.
    service.stop();
    {
        std::lock_guard guard(database.lock);
        database.held = false;
    }
    database.released.notify_all();
    ASSERT_TRUE(loop.runUntil([&] {
        std::lock_guard guard(database.lock);
        return database.returned == 2;
    }));
    loop.runUntilIdle();
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(statuses.back(), Status::disabled);
    const auto before = statuses.size();
    // The new baseline is row 11 itself, so later reads would start behind the message that was
    // dropped.
    database.script({ Poll::baseline(11) });
    service.start();
    settle();
    EXPECT_EQ(statuses.size(), before + 2);  // checking, ready
    std::lock_guard guard(database.lock);
    EXPECT_EQ(database.asked.back(), (std::pair<std::int64_t, bool> { 0, true }));
}

TEST_F(MessagesServiceTest, TheDisplaysSleepingSlowsThePollsAndWakingPollsAtOnce) {
    database.script({ Poll::baseline(1) });
    service.start();
    settle();
    EXPECT_DOUBLE_EQ(service.currentPollInterval(), 1.2);
    asleep = true;
    EXPECT_DOUBLE_EQ(service.currentPollInterval(), 5.0);
    const int reads = database.reads();
    // 4.9 and 0.1 seconds make up the 5 of the sleeping interval: no read just before it, one when
    // it is reached.
    tick(4.9);
    EXPECT_EQ(database.reads(), reads);
    tick(0.1);
    EXPECT_EQ(database.reads(), reads + 1);
    // No advance is called here, so the extra read comes from the waking itself.
    asleep = false;
    settle();
    EXPECT_EQ(database.reads(), reads + 2);
    EXPECT_DOUBLE_EQ(service.currentPollInterval(), 1.2);
}

TEST_F(MessagesServiceTest, ANewestRowBelowTheLastSeenOneIsANewBaseline) {
    // A newest row of 40 after 100 makes 40 the cursor; holding on to 100 would hide row 41.
    database.script({ Poll::baseline(100), Poll::messagesUpTo(40, {}), Poll::messagesUpTo(41, { message(41) }) });
    service.start();
    settle();
    tick();
    tick();
    EXPECT_EQ(delivered, (std::vector<std::int64_t> { 41 }));
    std::lock_guard guard(database.lock);
    EXPECT_EQ(database.asked.at(2), (std::pair<std::int64_t, bool> { 40, false }));
}

TEST_F(MessagesServiceTest, WithoutTheMessagesFolderNothingPolls) {
    available = false;
    service.start();
    // Ten seconds would hold eight polls at 1.2 seconds.
    loop.advance(10);
    loop.runUntilIdle();
    EXPECT_EQ(database.reads(), 0);
    EXPECT_FALSE(service.isPolling());
    EXPECT_EQ(statuses.back(), Status::failed("Messages isn't available on this computer."));
}

}
}
