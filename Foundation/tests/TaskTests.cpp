/*
 * Tests coroutine tasks on a virtual run loop whose clock moves when the test advances it. The
 * small coroutines report through pointers to the test's locals, and the tests start them, move or
 * pump the loop, then look at the result and those locals. The loop is created before a task
 * starts, since the coroutines read the time from RunLoop::main(). Where a serial queue or the
 * background pool does the work, real threads are involved and the tests pump with runUntil until
 * a condition holds. The last tests cover who owns a suspended coroutine and when it is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/BackgroundThreads.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
namespace {

// sleep gives true after the full time and false when cancelled, and that becomes the result.
// endedAt is written when the coroutine resumes, so it must outlive the task.
Task<bool> sleeper(double seconds, double* endedAt) {
    const bool slept = co_await sleep(seconds);
    *endedAt = RunLoop::main().uptime();
    co_return slept;
}

TEST(Task, SleepingTenSecondsAndCancelledAtFourEndsAtFour) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    double endedAt = 0;
    Task<bool> task = sleeper(10, &endedAt);
    loop.advance(4);
    EXPECT_FALSE(task.isFinished());
    task.cancel();
    // The cancelled sleep is resumed by running the loop, not by moving the clock. The end is
    // therefore read at 4 and not at 10.
    loop.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_DOUBLE_EQ(endedAt - start, 4);
    EXPECT_EQ(task.result(), std::optional<bool>(false));
    EXPECT_TRUE(task.isCancelled());
}

TEST(Task, SleepRunsTheFullTimeOnTheLoopClockAndStartsOnALaterTurn) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    double endedAt = 0;
    Task<bool> task = sleeper(2.5, &endedAt);
    // The clock stops 0.1 short of the deadline, and the next step lands on 2.5 exactly where the
    // sleep ends.
    loop.advance(2.4);
    EXPECT_FALSE(task.isFinished());
    loop.advance(0.1);
    ASSERT_TRUE(task.isFinished());
    EXPECT_DOUBLE_EQ(endedAt - start, 2.5);
    EXPECT_EQ(task.result(), std::optional<bool>(true));
}

// The deadlines are taken by value. The body starts on a later turn, when the caller's temporary
// list is gone, so the coroutine needs its own copy.
Task<> sleepsUntil(std::vector<double> deadlines, std::vector<double>* endedAt) {
    for (const double deadline : deadlines) {
        co_await sleepUntil(deadline, 0.03);
        endedAt->push_back(RunLoop::main().uptime());
    }
}

// A deadline on the loop's clock, not a span: one passed already resumes on the next turn.
TEST(Task, SleepUntilResumesAtTheDeadlineItself) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    std::vector<double> endedAt;
    // The third deadline, 0.5, has already passed when the second ends at 1.5. It adds no waiting,
    // so 1.5 is recorded twice.
    Task<> task = sleepsUntil({ start + 1, start + 1.5, start + 0.5 }, &endedAt);
    loop.advance(1.49);
    EXPECT_EQ(endedAt, std::vector<double> { start + 1 });
    loop.advance(0.01);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(endedAt, (std::vector<double> { start + 1, start + 1.5, start + 1.5 }));
}

// name is copied into the coroutine for the same reason as the deadlines above, while log must
// stay alive until the last step.
Task<> record(std::vector<std::string>* log, std::string name, int steps) {
    log->push_back(name + " starts");
    for (int i = 0; i < steps; ++i) {
        co_await yield();
        log->push_back(name + " " + std::to_string(i));
    }
}

TEST(Task, StartsOnTheNextTurnAndYieldLetsOtherWorkRunBetweenSteps) {
    VirtualRunLoop loop;
    std::vector<std::string> log;
    // Nothing runs until the loop turns. Then a and b start in order, each yield puts its task
    // behind the other, and b ends after one step, which leaves "a 1" last.
    Task<> a = record(&log, "a", 2);
    Task<> b = record(&log, "b", 1);
    EXPECT_TRUE(log.empty());
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "a starts", "b starts", "a 0", "b 0", "a 1" }));
}

Task<> sleepTwiceThenNote(bool* cancelledSeen, int* sleeps) {
    const bool first = co_await sleep(1);
    // The sum below counts completed sleeps, so 0 shows that neither the interrupted one nor this
    // one reported its full time.
    const bool second = co_await sleep(1);  // already cancelled: returns at once
    *sleeps = int(first) + int(second);
    *cancelledSeen = currentTaskIsCancelled();
}

TEST(Task, ACancelledTaskSkipsLaterSleepsAndSeesItIsCancelled) {
    VirtualRunLoop loop;
    bool cancelledSeen = false;
    int sleeps = 0;
    Task<> task = sleepTwiceThenNote(&cancelledSeen, &sleeps);
    loop.advance(0.5);
    task.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(cancelledSeen);
    EXPECT_EQ(sleeps, 0);
    EXPECT_FALSE(currentTaskIsCancelled());  // outside any task
}

TEST(Task, CompletesExactlyOnceAndLateCallbacksRunAtOnce) {
    VirtualRunLoop loop;
    double endedAt = 0;
    Task<bool> task = sleeper(1, &endedAt);
    int calls = 0;
    // A full sleep adds 1 and a cancelled one 100. A total of 1 thus means exactly one call, with
    // true.
    task.onCompletion([&](bool slept) { calls += slept ? 1 : 100; });
    loop.advance(1);
    task.cancel();  // after the end: changes nothing
    loop.advance(5);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(task.isCancelled());
    // The task has already ended, so the callback runs inside this call: the count is 2 with no
    // further turn of the loop.
    task.onCompletion([&](bool) { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(Task, KeepsRunningWhenEveryHandleIsDropped) {
    VirtualRunLoop loop;
    double endedAt = 0;
    // The returned handle is destroyed at the end of this statement, yet the task runs on and
    // records its end at 3 seconds.
    sleeper(3, &endedAt);
    loop.advance(3);
    EXPECT_DOUBLE_EQ(endedAt, loop.uptime());
}

Task<int> twice(int x) {
    co_await sleep(1);
    co_return 2 * x;
}

// For 3 and 4, x is 6 and both y and again are 8, so the sum is 6 + 8 + 8 - 8 = 14. The second
// task is created after the first has ended, so the two one-second sleeps follow one another.
Task<int> sumOfTwice(int a, int b) {
    const int x = co_await twice(a);
    Task<int> second = twice(b);
    const int y = co_await second;
    // This await starts nothing anew: a second run of twice would take another second, and the
    // test allows two in all.
    const int again = co_await second;  // a finished task gives its value again
    co_return x + y + again - y;
}

TEST(Task, AwaitsAnotherTaskForItsValue) {
    VirtualRunLoop loop;
    Task<int> task = sumOfTwice(3, 4);
    loop.advance(1);
    EXPECT_FALSE(task.isFinished());
    loop.advance(1);
    EXPECT_EQ(task.result(), std::optional<int>(14));
}

Task<> awaitSleeper(double* endedAt, bool* childSlept) {
    Task<bool> child = sleeper(10, endedAt);
    *childSlept = co_await child;
}

TEST(Task, CancellingATaskCancelsTheTaskItAwaits) {
    VirtualRunLoop loop;
    const double start = loop.uptime();
    double endedAt = 0;
    // It starts as true, so reading false later proves that the child's cancelled result really
    // came back through the await.
    bool childSlept = true;
    Task<> parent = awaitSleeper(&endedAt, &childSlept);
    loop.advance(2);
    parent.cancel();
    loop.runUntilIdle();
    EXPECT_TRUE(parent.isFinished());
    EXPECT_FALSE(childSlept);
    EXPECT_DOUBLE_EQ(endedAt - start, 2);
}

Task<std::string> workOnQueue(SerialQueue* queue, std::thread::id* ranOn, std::thread::id* resumedOn) {
    // The lambda may capture the parameters by reference because they live in the coroutine's
    // frame, which stays in place while this await is suspended.
    std::string text = co_await onQueue(*queue, [&] {
        *ranOn = std::this_thread::get_id();
        return std::string("done on ") + queue->label();
    });
    *resumedOn = std::this_thread::get_id();
    co_return text;
}

TEST(Task, WorkOnASerialQueueResumesOnTheMainThreadWithItsResult) {
    VirtualRunLoop loop;
    SerialQueue queue("tarnwick.test.task");
    std::thread::id ranOn, resumedOn;
    Task<std::string> task = workOnQueue(&queue, &ranOn, &resumedOn);
    ASSERT_TRUE(loop.runUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(task.result(), std::optional<std::string>("done on tarnwick.test.task"));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

Task<int> waitForGate(SerialQueue* queue, std::atomic<bool>* gate, bool* resumed) {
    // gate is captured as a copy of the pointer. The work can outlive this coroutine's frame, so a
    // reference to the parameter could dangle.
    auto waiting = onQueue(*queue, [gate] {
        while (!gate->load()) std::this_thread::yield();
        return 1;
    });
    const int value = co_await waiting;
    *resumed = true;
    co_return value;
}

TEST(Task, WorkThatFinishesAfterItsLoopHasGoneNeverResumesTheTask) {
    // The queue and the gate are declared outside the loop's scope, because the blocked work goes
    // on using them after the loop has been destroyed.
    SerialQueue queue("tarnwick.test.task.late");
    std::atomic<bool> gate { false };
    bool resumed = false;
    {
        VirtualRunLoop loop;
        Task<int> task = waitForGate(&queue, &gate, &resumed);
        loop.runUntilIdle();
    }
    // The gate opens after the loop's scope has ended, so the work cannot finish while the task
    // could still be resumed. Draining the queue next lets the work run before resumed is checked.
    gate = true;
    ASSERT_TRUE(queue.drain());
    EXPECT_FALSE(resumed);
}

// Captures that own memory, in the form the coroutine check accepts: under AddressSanitizer a double
// destruction of the captured strings would show here.
Task<std::size_t> workCapturingByValue(SerialQueue* queue) {
    // The first piece of work joins 200 and 50 characters, the second adds the 300 of text, and
    // the result is 250 + 300 = 550.
    auto onSerial = onQueue(*queue, [s = std::string(200, 'x')] { return s + std::string(50, 'y'); });
    const std::string joined = co_await onSerial;
    const std::string text(300, 'z');
    auto elsewhere = background([text, joined] { return text.size() + joined.size(); });
    co_return co_await elsewhere;
}

TEST(Task, WorkCapturingOwningValuesRunsAndReleasesThemOnce) {
    VirtualRunLoop loop;
    SerialQueue queue("tarnwick.test.task.values");
    Task<std::size_t> task = workCapturingByValue(&queue);
    ASSERT_TRUE(loop.runUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(task.result(), std::optional<std::size_t>(550));
}

Task<int> countUntilCancelled(std::atomic<bool>* started, bool* cancelledAfter) {
    // Work that accepts a token has to poll it: cancelling the task does not stop the thread. This
    // loop ends when the token reports the cancel.
    auto counting = background([started](const CancellationToken& token) {
        int n = 0;
        started->store(true);
        while (!token.isCancelled()) {
            ++n;
            std::this_thread::yield();
        }
        return n;
    });
    // A cancelled task still waits here for the work to return, so the count it reached is not
    // lost.
    const int rounds = co_await counting;
    *cancelledAfter = currentTaskIsCancelled();
    co_return rounds;
}

TEST(Task, BackgroundWorkSeesCancellationThroughItsToken) {
    VirtualRunLoop loop;
    std::atomic<bool> started { false };
    bool cancelledAfter = false;
    Task<int> task = countUntilCancelled(&started, &cancelledAfter);
    // Waiting for the flag makes sure that the cancel meets work that is already running and not
    // work still in the queue.
    ASSERT_TRUE(loop.runUntil([&] { return started.load(); }));
    EXPECT_FALSE(task.isFinished());
    task.cancel();
    ASSERT_TRUE(loop.runUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(cancelledAfter);
    EXPECT_GT(task.result().value_or(0), 0);
}

Task<> recordWorkerThread(std::mutex* mutex, std::set<std::thread::id>* threads, int* done) {
    auto recording = background([mutex, threads] {
        // The set is filled from several pool threads and needs the lock. The counter below is
        // changed after the await, back on the loop's thread, and needs none.
        std::lock_guard lock(*mutex);
        threads->insert(std::this_thread::get_id());
    });
    co_await recording;
    ++*done;
}

TEST(Task, BackgroundWorkRunsOnAFewSharedThreads) {
    VirtualRunLoop loop;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int done = 0;
    std::vector<Task<>> tasks;
    for (int i = 0; i < 64; ++i) tasks.push_back(recordWorkerThread(&mutex, &threads, &done));
    ASSERT_TRUE(loop.runUntil([&] { return done == 64; }));
    std::lock_guard lock(mutex);
    // 64 pieces of work may use at most 8 different threads, and the test's own thread must not be
    // one of them.
    EXPECT_LE(threads.size(), 8u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

// The pool's threads wait on the real clock, so the test waits for each state with a bound.
bool backgroundThreadsReach(unsigned count) {
    // The bound turns a count that is never reached into a failed check after 20 seconds instead
    // of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (detail::backgroundThreadCount() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(Task, TheSharedThreadsEndOnceLeftWithoutWorkAndStartAgainForMore) {
    // The short limit lets idle threads end quickly. It is a setting shared by the whole pool, so
    // the last line of the test sets it to 10 again.
    detail::setBackgroundIdleLimit(0.05);
    std::atomic<int> running { 0 };
    std::atomic<bool> release { false };
    // Each piece of work spins until released and so occupies a thread, which is why three are
    // needed. The lambdas refer to the test's locals, so the work has to end before the test
    // returns.
    for (int i = 0; i < 3; ++i) detail::runDetached([&] {
        ++running;
        while (!release) std::this_thread::yield();
        --running;
    });
    ASSERT_TRUE(backgroundThreadsReach(3)) << detail::backgroundThreadCount();
    while (running != 3) std::this_thread::yield();
    EXPECT_GE(detail::backgroundWorkUnfinished(), 3u) << "running work is unfinished";
    release = true;
    EXPECT_TRUE(backgroundThreadsReach(0)) << "idle threads end";
    EXPECT_EQ(detail::backgroundWorkUnfinished(), 0u) << "ended work is finished";

    std::atomic<bool> ran { false };
    detail::runDetached([&] { ran = true; });
    EXPECT_TRUE(backgroundThreadsReach(0));
    EXPECT_TRUE(ran) << "work after the threads ended starts one";
    detail::setBackgroundIdleLimit(10);
}

// Counts its own destruction. As a local of a coroutine it shows when that coroutine's frame is
// destroyed, but it comes into being only once the body has started to run.
struct Witness {
    int* destroyed;
    ~Witness() { ++*destroyed; }
};

// inner is held by value, so the parent's frame owns a handle to the task it is waiting for.
Task<> holdWitnessAndSleep(int* destroyed, Task<> inner) {
    Witness w { destroyed };
    co_await inner;
}

Task<> sleepWithWitness(int* destroyed) {
    Witness w { destroyed };
    co_await sleep(100);
}

TEST(Task, TasksStillSuspendedWhenTheLoopGoesAreDestroyedWithIt) {
    int destroyed = 0;
    {
        VirtualRunLoop loop;
        Task<> parent = holdWitnessAndSleep(&destroyed, sleepWithWitness(&destroyed));
        sleepWithWitness(&destroyed);  // detached, not yet started
        // This turn starts the coroutines, so each has built its Witness and is suspended, with 99
        // of its 100 seconds left. Parent, child and detached task then make the 3 destructions.
        loop.advance(1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(KeyedTask, RestartsWhenTheKeyChangesAndCancelsWhenDestroyed) {
    VirtualRunLoop loop;
    std::vector<std::string> log;
    // The key is passed by value, so a run still names its own key when it is cancelled because
    // the key has changed.
    auto keyed = std::make_unique<KeyedTask<std::string>>([&log](std::string key) -> Task<> {
        // The lambda's captures stay valid until the task ends, even after the KeyedTask goes.
        const bool slept = co_await sleep(5);
        log.push_back(key + (slept ? " done" : " cancelled"));
    });
    keyed->update("a");
    loop.advance(1);
    keyed->update("a");  // same key: keeps running
    loop.advance(1);
    // a is cancelled after 2 of its 5 seconds. b gets its full 5 and is done, and c is cut off
    // after 1 by the reset below. A restart on the repeated "a" would have logged a second "a
    // cancelled".
    keyed->update("b");
    loop.advance(5);
    keyed->update("c");
    loop.advance(1);
    keyed.reset();
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string> { "a cancelled", "b done", "c cancelled" }));
}

}
}
