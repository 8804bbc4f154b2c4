#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"

using namespace tarnwick;

TEST(Published, GetInsideASinkReadsTheOldValue) {
    Published<int> value { 1 };
    std::vector<std::pair<int, int>> seen;  // (handed, get())
    auto c = value.sink([&](const int& v) { seen.emplace_back(v, value.get()); });
    value = 2;
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> { { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ(value.get(), 2);
}

TEST(Published, EqualAssignmentsAnnounce) {
    Published<std::string> value { "a" };
    int count = 0;
    auto c = value.publisher().dropFirst().sink([&](const std::string&) { ++count; });
    value = "a";
    value = "a";
    EXPECT_EQ(count, 2);
}

TEST(Published, ANewSubscriberGetsTheCurrentValueSynchronously) {
    Published<int> value { 7 };
    int got = 0;
    auto c = value.sink([&](const int& v) { got = v; });
    EXPECT_EQ(got, 7);
}

TEST(Published, AReassignmentInsideItsOwnHookStoresAndAnnouncesWithoutRecursing) {
    Published<int> value { 0 };
    int hookRuns = 0;
    std::vector<int> announced;
    value.onDidSet([&](const int& old) {
        ++hookRuns;
        if (value.get() > 10) value = 10;  // clamp
    });
    auto c = value.publisher().dropFirst().sink([&](const int& v) { announced.push_back(v); });
    value = 50;
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(announced, (std::vector<int> { 50, 10 }));
}

TEST(Published, HookSeesTheOldValue) {
    Published<int> value { 3 };
    int oldSeen = -1;
    value.onDidSet([&](const int& old) { oldSeen = old; });
    value = 4;
    EXPECT_EQ(oldSeen, 3);
}

TEST(ObservableObject, EveryPublishedMemberFiresObjectWillChangeBeforeStoring) {
    struct Model : ObservableObject {
        Published<int> a { this, 0 };
        Published<bool> b { this, false };
    } model;
    std::vector<int> seenA;
    auto c = model.objectWillChange.connect([&] { seenA.push_back(model.a.get()); });
    model.a = 5;
    model.b = true;
    EXPECT_EQ(seenA, (std::vector<int> { 0, 5 }));
}

TEST(Publisher, ReceiveOnMainNeverDeliversInTheSameTurn) {
    VirtualRunLoop loop;
    Subject<int> subject;
    std::vector<int> got;
    auto c = subject.publisher().receiveOnMain().sink([&](const int& v) { got.push_back(v); });
    subject.send(1);
    EXPECT_TRUE(got.empty());
    loop.runUntilIdle();
    EXPECT_EQ(got, (std::vector<int> { 1 }));
}

TEST(Publisher, ReceiveOnMainDropsValuesAfterCancel) {
    VirtualRunLoop loop;
    Subject<int> subject;
    int got = 0;
    auto c = subject.publisher().receiveOnMain().sink([&](const int&) { ++got; });
    subject.send(1);
    c.cancel();
    loop.runUntilIdle();
    EXPECT_EQ(got, 0);
}

TEST(Publisher, DebounceSendsTheLatestValueAfterQuiet) {
    VirtualRunLoop loop;
    Subject<int> subject;
    std::vector<std::pair<int, double>> got;
    const double start = loop.uptime();
    auto c = subject.publisher().debounce(0.3).sink([&](const int& v) { got.emplace_back(v, loop.uptime() - start); });
    subject.send(1);
    loop.advance(0.2);
    subject.send(2);
    loop.advance(0.29);
    EXPECT_TRUE(got.empty());
    loop.advance(0.01);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_NEAR(got[0].second, 0.5, 1e-9);
}

TEST(Publisher, OperatorsCompose) {
    Published<int> a { 1 };
    Published<std::string> b { "x" };
    std::vector<std::string> got;
    auto c = combineLatest(a.publisher().map([](const int& v) { return v * 2; }), b.publisher())
                 .map([](const std::tuple<int, std::string>& t) { return std::get<1>(t) + std::to_string(std::get<0>(t)); })
                 .removeDuplicates()
                 .sink([&](const std::string& s) { got.push_back(s); });
    a = 1;  // same text: dropped
    b = "y";
    a = 3;
    EXPECT_EQ(got, (std::vector<std::string> { "x2", "y2", "y6" }));
}

TEST(Publisher, MergeAndRemoveDuplicatesWithAComparator) {
    Subject<int> s1, s2;
    std::vector<int> got;
    auto c = merge(s1.publisher(), s2.publisher())
                 .removeDuplicates([](const int& x, const int& y) { return x / 10 == y / 10; })
                 .sink([&](const int& v) { got.push_back(v); });
    s1.send(1);
    s2.send(5);
    s2.send(12);
    s1.send(31);
    EXPECT_EQ(got, (std::vector<int> { 1, 12, 31 }));
}

TEST(Signal, SlotsMayDisconnectDuringEmission) {
    Signal<int> signal;
    int calls = 0;
    Cancellable second;
    auto first = signal.connect([&](const int&) {
        ++calls;
        second.cancel();
    });
    second = signal.connect([&](const int&) { ++calls; });
    signal.emit(1);
    EXPECT_EQ(calls, 1);
}
