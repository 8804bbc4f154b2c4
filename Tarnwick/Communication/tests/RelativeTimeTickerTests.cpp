/*
 * Follows the shared ticker from no subscriber to two and back, checking that its timer exists
 * just while someone listens. Two sinks collect the dates they receive, and the counts after each
 * advance of the virtual loop tell which ticks arrived. The ticker outlives the fixture, so the
 * test relies on it being idle at the start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Communication/RelativeTimeTicker.hpp"

namespace tarnwick {
namespace {

struct TickerFixture : ::testing::Test {
    VirtualRunLoop loop;
    RelativeTimeTicker& ticker = RelativeTimeTicker::shared();
    std::vector<Date> cardTicks;
    std::vector<Date> historyTicks;

    Cancellable card() { return ticker.publisher.sink([this](const Date& d) { cardTicks.push_back(d); }); }
    Cancellable history() { return ticker.publisher.sink([this](const Date& d) { historyTicks.push_back(d); }); }
};

TEST_F(TickerFixture, OneTimerWhileSubscribedTickingEveryMinuteWithTheDate) {
    EXPECT_FALSE(ticker.isTicking()) << "nothing wakes before a card or the history subscribes";
    loop.advance(600);

    auto cardSubscription = card();
    EXPECT_TRUE(ticker.isTicking());
    loop.advance(59.5);
    EXPECT_TRUE(cardTicks.empty());
    // Together with the 59.5 s this makes 60 s plus the tolerance, the latest moment at which the
    // first tick may come.
    loop.advance(RelativeTimeTicker::tolerance + 0.5);
    ASSERT_EQ(cardTicks.size(), 1u);
    EXPECT_GE(cardTicks[0], Date::now().addingTimeInterval(-RelativeTimeTicker::tolerance));

    // A second subscriber shares the one timer and its ticks.
    auto historySubscription = history();
    loop.advance(60);
    EXPECT_EQ(cardTicks.size(), 2u);
    EXPECT_EQ(historyTicks.size(), 1u);
    // Equal dates show that one tick reached both sinks.
    EXPECT_EQ(cardTicks[1], historyTicks[0]);
    EXPECT_NEAR(cardTicks[1].timeIntervalSince(cardTicks[0]), 60, RelativeTimeTicker::tolerance);

    // While a menu tracks it goes on ticking.
    loop.setState(RunLoopState::eventTracking);
    loop.advance(60);
    loop.setState(RunLoopState::ordinary);
    EXPECT_EQ(cardTicks.size(), 3u);

    cardSubscription.cancel();
    EXPECT_TRUE(ticker.isTicking()) << "the history still shows";
    loop.advance(60);
    EXPECT_EQ(cardTicks.size(), 3u);
    EXPECT_EQ(historyTicks.size(), 3u);

    historySubscription.cancel();
    EXPECT_FALSE(ticker.isTicking()) << "the last one left";
    loop.advance(600);
    EXPECT_EQ(historyTicks.size(), 3u);

    // A new first subscriber connects it again, a full minute from then.
    auto again = card();
    loop.advance(30);
    EXPECT_EQ(cardTicks.size(), 3u);
    // The minute counts from the new subscription: nothing at 30 s, one tick by 60 s plus the
    // tolerance.
    loop.advance(30 + RelativeTimeTicker::tolerance);
    EXPECT_EQ(cardTicks.size(), 4u);
}

}
}
