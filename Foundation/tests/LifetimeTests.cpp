/*
 * Checks that handles, publishers and run loops can be destroyed in different orders without
 * touching freed memory. A builder lambda puts each object in a shared optional and returns a list
 * of closures that empty those optionals one at a time. The driver calls the builder again for
 * each order, so no order sees objects left over from another. The last test has no permutations:
 * it destroys a loop while a work item and a timer made under it are still held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Publisher.hpp"
#include "Foundation/VirtualRunLoop.hpp"

namespace tarnwick {
namespace {

// Builds a fresh set of objects (each one a destroyer), then destroys them in every order; the sanitizer
// reports any use after free. Strings longer than the small-string buffer make freed memory visible.
using Destroyers = std::vector<std::function<void()>>;

// The first build only supplies the number of steps; its objects die unused. The order starts
// sorted, which std::next_permutation needs to visit each arrangement before it returns false.
// Four destroyers give 24 orders and so 25 builds, so a builder must be repeatable.
void destroyInEveryOrder(const std::function<Destroyers()>& build) {
    const std::size_t count = build().size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    int orders = 0;
    do {
        Destroyers destroy = build();
        for (std::size_t i : order) destroy[i]();
        ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_GT(orders, 1);
}

// The closure shares the optional, so the object dies when the closure is called, not when the
// last closure goes. Other closures that hold the same optional then find it empty.
template <class T> std::function<void()> destroyer(std::shared_ptr<std::optional<T>> held) {
    return [held] { held->reset(); };
}
template <class T, class... A> std::shared_ptr<std::optional<T>> hold(A&&... args) {
    return std::make_shared<std::optional<T>>(std::in_place, std::forward<A>(args)...);
}

const std::string longText(100, 'p');

TEST(Lifetimes, PublishedItsPublisherAndASubscriptionGoInAnyOrder) {
    destroyInEveryOrder([] {
        auto loop = hold<VirtualRunLoop>();
        auto property = hold<Published<std::string>>(longText);
        auto publisher = hold<Publisher<std::string>>((*property)->publisher().map([](const std::string& s) {
            return s + "!";
        }));
        auto seen = std::make_shared<std::vector<std::string>>();
        auto subscription = hold<Cancellable>((*publisher)->sink([seen](const std::string& s) { seen->push_back(s); }));
        (**property) = longText + "2";
        // One value comes from subscribing and one from the assignment.
        EXPECT_EQ(seen->size(), 2u);
        // After the property goes, its publisher still subscribes safely and sends nothing.
        return Destroyers { destroyer(property), destroyer(subscription), destroyer(loop),
                            [publisher, seen] {
                                // The property's publisher is a separate object, so this step can
                                // run before or after the property is gone. The late subscription
                                // ends with the closure, after the publisher itself has been
                                // destroyed.
                                if (!*publisher) return;
                                Cancellable late = (*publisher)->sink([seen](const std::string& s) {
                                    seen->push_back(s);
                                });
                                publisher->reset();
                            } };
    });
}

TEST(Lifetimes, ASubjectItsPublisherAndASubscriptionGoInAnyOrder) {
    destroyInEveryOrder([] {
        auto subject = hold<Subject<std::string>>();
        auto publisher = hold<Publisher<std::string>>((*subject)->publisher().removeDuplicates());
        auto subscription = hold<Cancellable>((*publisher)->sink([](const std::string&) {}));
        (*subject)->send(longText);
        return Destroyers { destroyer(subject), destroyer(subscription), [publisher] {
                               // The subscription lives just for this statement: it subscribes and
                               // cancels at once, possibly on a subject that is already gone.
                               if (*publisher) Cancellable late = (*publisher)->sink([](const std::string&) {});
                               publisher->reset();
                           } };
    });
}

TEST(Lifetimes, WorkItemsTimersAndDebouncedSubscriptionsOutliveTheirLoopSafely) {
    destroyInEveryOrder([] {
        auto loop = hold<VirtualRunLoop>();
        auto work = hold<WorkItem>(MainQueue::shared().after(5, [text = longText] {}));
        auto timer = hold<Timer>(Timer::scheduled(1, true, 0, [text = longText] {}));
        auto subject = hold<Subject<std::string>>();
        auto debounced = hold<Cancellable>((*subject)->publisher().debounce(0.5).sink([](const std::string&) {}));
        (*subject)->send(longText);  // leaves a pending work item in the debounce
        (*loop)->advance(1.2);
        // At 1.2 virtual seconds the work item due at 5 is still waiting, and the repeating
        // one-second timer stays valid after its first interval.
        EXPECT_TRUE((*work)->isPending());
        EXPECT_TRUE((*timer)->isValid());
        (*subject)->send(longText);
        return Destroyers { destroyer(loop), destroyer(work), destroyer(timer), destroyer(subject),
                            destroyer(debounced) };
    });
}

TEST(Lifetimes, HandlesOfAGoneLoopAreNoLongerPendingOrValid) {
    std::optional<VirtualRunLoop> loop(std::in_place);
    WorkItem work = MainQueue::shared().after(1, [] {});
    Timer timer = Timer::scheduled(1, false, 0, [] {});
    loop.reset();
    EXPECT_FALSE(work.isPending());
    EXPECT_FALSE(timer.isValid());
}

}
}
