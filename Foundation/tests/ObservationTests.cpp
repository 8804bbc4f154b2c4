/*
 * Pins down the order of events when an observable value changes and how publishers pass values
 * on. An assignment announces the new value first, then stores it, then runs the hook, and several
 * tests record what get() returns at each point. Operators are checked through the values that
 * reach a sink, with a virtual loop standing in for time where delivery is delayed. Subscriptions
 * are held in local variables, since dropping the token ends them. The signal tests change or
 * destroy the signal from inside its own slots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"

using namespace tarnwick;

TEST(Published, GetInsideASinkReadsTheOldValue) {
    Published<int> value { 1 };
    std::vector<std::pair<int, int>> seen;  // (handed, get())
    // Subscribing hands over 1 while 1 is stored. The assignment hands over 2 while get() still
    // returns 1, because storing comes after the announcement.
    auto c = value.sink([&](const int& v) { seen.emplace_back(v, value.get()); });
    value = 2;
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>> { { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ(value.get(), 2);
}

TEST(Published, EqualAssignmentsAnnounce) {
    Published<std::string> value { "a" };
    int count = 0;
    // dropFirst swallows the current value that subscribing delivers, so the count covers just the
    // two assignments.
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
    // Assigning 50 stores it and runs the hook, which assigns 10. That inner assignment is stored
    // and announced but does not start the hook again, so the hook runs once and subscribers see
    // 50, then 10.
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
    // The observer reads a on each firing: 0 before the 5 is stored, then 5 when b is about to
    // change.
    auto c = model.objectWillChange.connect([&] { seenA.push_back(model.a.get()); });
    model.a = 5;
    model.b = true;
    EXPECT_EQ(seenA, (std::vector<int> { 0, 5 }));
}

// What a view layer reads to tell an announcement that changed nothing: each firing counts, and so does each
// value that differs (every one of a type without `==`), once stored. Subscribers and hooks still hear all.
TEST(ObservableObject, CountsItsPropertiesAnnouncementsAndTheValuesThatDiffer) {
    struct Opaque {
        int v { 0 };
    };
    struct Model : ObservableObject {
        Published<int> number { this, 1 };
        // NaN compares unequal to itself, so assigning NaN over NaN counts as a change.
        Published<double> real { this, std::numeric_limits<double>::quiet_NaN() };
        Published<std::optional<std::string>> name { this, "a" };
        Published<Opaque> opaque { this, {} };
        Published<std::vector<Opaque>> opaques { this, {} };
        Published<int> mirror { this, 0 };
    } model;
    struct Case {
        const char* what;
        std::function<void()> assign;
        std::uint64_t announcements, changes;
    };
    // The cases run in this order on one model and build on each other. The last one relies on the
    // number being 2 from the second case: going to 3 and back is two changes, because each
    // assignment is compared with the value stored at that moment.
    const std::vector<Case> cases {
        { "an equal number", [&] { model.number = 1; }, 1, 0 },
        { "another number", [&] { model.number = 2; }, 1, 1 },
        { "the same optional text", [&] { model.name = std::optional<std::string>("a"); }, 1, 0 },
        { "a modification that keeps the value", [&] { model.name.modify([](auto&) {}); }, 1, 0 },
        { "NaN over NaN", [&] { model.real = std::numeric_limits<double>::quiet_NaN(); }, 1, 1 },
        { "a type without ==", [&] { model.opaque = Opaque {}; }, 1, 1 },
        { "a list of a type without ==", [&] { model.opaques = std::vector<Opaque> {}; }, 1, 1 },
        { "changed and changed back", [&] {
             model.number = 3;
             model.number = 2;
         }, 2, 2 },
    };
    int fired = 0, heard = 0, hooks = 0;
    auto c = model.objectWillChange.connect([&] { ++fired; });
    auto s = model.number.publisher().dropFirst().sink([&](const int&) { ++heard; });
    model.number.onDidSet([&](const int&) { ++hooks; });
    for (const auto& k : cases) {
        // Counts from before the case are subtracted, so the expected figures do not depend on the
        // cases that ran earlier.
        const std::uint64_t a = model.propertyAnnouncements(), v = model.valueChanges();
        k.assign();
        EXPECT_EQ(model.propertyAnnouncements() - a, k.announcements) << k.what;
        EXPECT_EQ(model.valueChanges() - v, k.changes) << k.what;
    }
    // Seven cases announce once and the last announces twice. The number alone is assigned four
    // times (1, 2, 3, 2), which gives the four deliveries and four hook runs below.
    EXPECT_EQ(fired, 9);
    EXPECT_EQ(heard, 4) << "the number's subscribers hear the equal assignment too";
    EXPECT_EQ(hooks, 4);

    // An observer of the firing reads the counts from before the assignment; a hook, from after.
    std::uint64_t duringFiring = 0, duringHook = 0;
    auto during = model.objectWillChange.connect([&] { duringFiring = model.propertyAnnouncements(); });
    model.mirror.onDidSet([&](const int&) {
        duringHook = model.propertyAnnouncements();
        model.number = model.mirror.get();  // a hook that sets another property announces it as its own
    });
    // Assigning 0 to the mirror announces it without changing its value. Its hook then sees a + 1
    // and assigns the number, whose own firing still reads a + 1 because the count rises after the
    // firing. The end is a + 2 announcements and one change, the number going from 2 to 0.
    const std::uint64_t a = model.propertyAnnouncements(), v = model.valueChanges();
    model.mirror = 0;
    EXPECT_EQ(duringHook, a + 1);
    EXPECT_EQ(duringFiring, a + 1) << "the last firing heard is the hook's";
    EXPECT_EQ(model.propertyAnnouncements(), a + 2);
    EXPECT_EQ(model.valueChanges(), v + 1) << "the number became 0";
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
    // The value is already queued for the loop here, so cancelling has to stop a delivery that is
    // on its way, not just later sends.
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
    // The 1 would be due at 0.3, but the 2 sent at 0.2 restarts the wait and moves delivery to
    // 0.5. Nothing has arrived at 0.49, and the last 0.01 completes the quiet time.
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
    // The number is doubled and put after the text, giving "x2" at first. Assigning 1 again
    // produces "x2" once more, which removeDuplicates drops; the next two assignments give "y2"
    // and "y6".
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
    // The comparator treats numbers with the same tens as equal. Duplicates are removed after the
    // merge, so the 5 from the second subject is compared with the 1 from the first and dropped.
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
    // Declared ahead of the first slot, which cancels it through this variable. The second slot
    // was connected when the emission began, yet it must not run once cancelled.
    Cancellable second;
    auto first = signal.connect([&](const int&) {
        ++calls;
        second.cancel();
    });
    second = signal.connect([&](const int&) { ++calls; });
    signal.emit(1);
    EXPECT_EQ(calls, 1);
}

TEST(Signal, ASlotMayDestroyTheSignalWhileItEmits) {
    auto signal = std::make_unique<Signal<std::string>>();
    std::vector<std::string> got;
    auto first = signal->connect([&](const std::string& s) {
        got.push_back("first " + s);
        // The emission goes on after the signal is destroyed: the second slot still runs and still
        // reads the text it was given.
        signal.reset();
    });
    auto second = signal->connect([&](const std::string& s) { got.push_back("second " + s); });
    signal->emit(std::string(40, 'x'));
    EXPECT_EQ(got, (std::vector<std::string> { "first " + std::string(40, 'x'), "second " + std::string(40, 'x') }));
    first.cancel();  // the signal has gone: nothing to remove
    EXPECT_FALSE(first.isActive());
}

TEST(Signal, SlotsConnectedWhileEmittingHearTheNextEmission) {
    Signal<int, std::string> signal;
    std::vector<std::string> got;
    Cancellable late;
    auto first = signal.connect([&](const int& n, const std::string& s) {
        got.push_back("first " + std::to_string(n) + s);
        // Connects the late slot once. Without the check, the second emission would replace it
        // with another connection.
        if (!late.isActive())
            late = signal.connect([&](const int& m, const std::string& t) { got.push_back("late " + std::to_string(m) + t); });
    });
    signal.emit(1, "a");
    signal.emit(2, "b");
    EXPECT_EQ(got, (std::vector<std::string> { "first 1a", "first 2b", "late 2b" }));
}

TEST(Publisher, ASinkThatCancelsItselfWhileReceivingHearsNothingMore) {
    Subject<int> subject;
    std::vector<int> got;
    // The sink cancels through this variable, so it must hold the subscription before the first
    // value arrives. A Subject sends nothing on subscribing; a Published source would call the
    // sink before the assignment to c had happened.
    Cancellable c;
    c = subject.publisher().removeDuplicates().map([](const int& v) { return v * 10; }).sink([&](const int& v) {
        got.push_back(v);
        c.cancel();
    });
    subject.send(1);
    subject.send(2);
    EXPECT_EQ(got, (std::vector<int> { 10 }));
}

TEST(Publisher, LaterDeliveriesCarryACopyOfTheValueSent) {
    VirtualRunLoop loop;
    std::vector<std::string> onMain, debounced;
    std::optional<Published<std::string>> text(std::in_place, std::string(40, 'a'));
    // This sink gets both the current value and the assigned one, while the debounced one gets
    // just the later. Neither has been delivered when the property is destroyed.
    auto a = (*text).publisher().receiveOnMain().sink([&](const std::string& s) { onMain.push_back(s); });
    auto b = (*text).publisher().debounce(0.5).sink([&](const std::string& s) { debounced.push_back(s); });
    *text = std::string(40, 'b');
    text.reset();  // the values sent outlive the property
    loop.advance(1);
    EXPECT_EQ(onMain, (std::vector<std::string> { std::string(40, 'a'), std::string(40, 'b') }));
    EXPECT_EQ(debounced, (std::vector<std::string> { std::string(40, 'b') }));
}

TEST(Publisher, ADebouncedValueStillPendingIsDroppedOnCancel) {
    VirtualRunLoop loop;
    Subject<int> subject;
    int got = 0;
    auto c = subject.publisher().debounce(0.3).sink([&](const int&) { ++got; });
    subject.send(1);
    c.cancel();
    loop.advance(1);
    EXPECT_EQ(got, 0);
}

TEST(Publisher, EachSubscriptionKeepsItsOwnOperatorState) {
    Subject<int> subject;
    // Both sinks come from the same publisher but count and compare separately. The early one
    // drops 1, takes 2, skips the repeated 2 and takes 3. The late one drops its own first value,
    // 2, and takes 3.
    auto distinctAfterFirst = subject.publisher().dropFirst().removeDuplicates();
    std::vector<int> early, late;
    auto a = distinctAfterFirst.sink([&](const int& v) { early.push_back(v); });
    subject.send(1);
    subject.send(2);
    auto b = distinctAfterFirst.sink([&](const int& v) { late.push_back(v); });
    subject.send(2);
    subject.send(3);
    EXPECT_EQ(early, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(late, (std::vector<int> { 3 }));
}

TEST(Publisher, ASinkMayKeepStateOfItsOwnAndMapMayPassAPartOfTheValue) {
    Published<std::pair<int, std::string>> value { { 1, "one" } };
    std::vector<std::string> got;
    auto c = value.publisher()
                 .map([](const std::pair<int, std::string>& p) -> const std::string& { return p.second; })
                 .sink([&got, count = 0](const std::string& s) mutable { got.push_back(std::to_string(++count) + s); });
    value = { 2, "two" };
    EXPECT_EQ(got, (std::vector<std::string> { "1one", "2two" }));
}
