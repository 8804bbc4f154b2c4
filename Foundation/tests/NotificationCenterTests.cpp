/*
 * Posts notifications to a local center and checks who hears them, in what order and with what
 * data. Observers last as long as the Cancellable returned for them, so the tests keep the tokens
 * in variables. Delivery happens inside post, which lets the results be checked on the next line.
 */
#include <gtest/gtest.h>

#include "Foundation/NotificationCenter.hpp"

namespace tarnwick {
namespace {

TEST(NotificationCenter, DeliversByNameAndSenderInTheOrderObserversWereAdded) {
    NotificationCenter center;
    int sender = 0, otherSender = 0;
    std::vector<std::string> calls;
    // A null sender matches posts from anyone, and std::nullopt as the name matches every name.
    // The first post therefore reaches three observers, the second skips the one tied to the other
    // sender, and the third reaches just the catch-all, six calls in total.
    Cancellable byName = center.addObserver("Tarnwick.FilesCatalogDidChange", nullptr,
                                            [&](const Notification& n) { calls.push_back("name:" + n.name); });
    Cancellable bySender = center.addObserver("Tarnwick.FilesCatalogDidChange", &sender,
                                              [&](const Notification&) { calls.push_back("sender"); });
    Cancellable everything = center.addObserver(std::nullopt, nullptr,
                                                [&](const Notification& n) { calls.push_back("all:" + n.name); });
    center.post("Tarnwick.FilesCatalogDidChange", &sender);
    center.post("Tarnwick.FilesCatalogDidChange", &otherSender);
    center.post("Other");
    EXPECT_EQ(calls, (std::vector<std::string> { "name:Tarnwick.FilesCatalogDidChange", "sender",
                                                 "all:Tarnwick.FilesCatalogDidChange",
                                                 "name:Tarnwick.FilesCatalogDidChange",
                                                 "all:Tarnwick.FilesCatalogDidChange", "all:Other" }));
}

TEST(NotificationCenter, CarriesUserInfoOfAnyType) {
    NotificationCenter center;
    struct App { int pid; };
    std::optional<int> pid;
    // Starts as a non-null marker that is never dereferenced, so the final null check proves that
    // the callback ran and overwrote it.
    const std::string* missing = reinterpret_cast<const std::string*>(1);
    Cancellable token = center.addObserver("didLaunch", nullptr, [&](const Notification& n) {
        if (const App* app = n.info<App>("application")) pid = app->pid;
        missing = n.info<std::string>("application");  // another type reads as absent
    });
    center.post("didLaunch", nullptr, { { "application", App { 42 } } });
    EXPECT_EQ(pid, 42);
    EXPECT_EQ(missing, nullptr);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalledAfterwards) {
    NotificationCenter center;
    int second = 0;
    // Declared before the first observer because that observer's lambda refers to it; it gets its
    // subscription afterwards.
    Cancellable secondToken;
    Cancellable first = center.addObserver("n", nullptr, [&](const Notification&) { secondToken.cancel(); });
    secondToken = center.addObserver("n", nullptr, [&](const Notification&) { ++second; });
    center.post("n");
    EXPECT_EQ(second, 0);
    EXPECT_EQ(center.observerCount(), 1u);
    { Cancellable scoped = center.addObserver("n", nullptr, [](const Notification&) {}); }
    // The scoped token left its block, which removed its observer and brought the count back to
    // one.
    EXPECT_EQ(center.observerCount(), 1u);
}

}
}
