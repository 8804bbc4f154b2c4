#include <gtest/gtest.h>

#include <thread>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
namespace {

#ifndef NDEBUG
template <class F> void onAnotherThread(F f) { std::thread(f).join(); }

TEST(ThreadChecksDeathTest, ModelsAndTimersUsedOffTheirThreadStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VirtualRunLoop loop;
            Published<int> value { 1 };
            Cancellable subscription = value.sink([](int) {});
            onAnotherThread([&] { value = 2; });
        },
        "Published property set on a thread other than the one it belongs to");
    EXPECT_DEATH(
        {
            ObservableObject model;
            Cancellable subscription = model.objectWillChange.connect([] {});
            onAnotherThread([&] { model.objectWillChange.emit(); });
        },
        "Signal emitted on a thread other");
    EXPECT_DEATH(
        {
            VirtualRunLoop loop;
            onAnotherThread([&] { Timer timer = Timer::scheduled(1, false, 0, [] {}); });
        },
        "Timer scheduled off its run loop's thread");
    EXPECT_DEATH(
        {
            VirtualRunLoop loop;
            onAnotherThread([&] { WorkItem work = MainQueue::shared().after(1, [] {}); });
        },
        "MainQueue::after called off its run loop's thread");
    EXPECT_DEATH(
        {
            VirtualRunLoop loop;
            Timer timer = Timer::scheduled(1, false, 0, [] {});
            onAnotherThread([&] { timer.invalidate(); });
        },
        "Timer invalidated off");
}

TEST(ThreadChecks, OneThreadOtherThanTheMainOneMayOwnAModel) {
    int seen = 0;
    std::thread([&] {
        Published<int> value { 1 };
        Cancellable subscription = value.sink([&](int v) { seen += v; });
        value = 2;
    }).join();
    EXPECT_EQ(seen, 3);
}
#endif

}
}
