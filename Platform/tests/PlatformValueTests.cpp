/*
 * Checks small platform value types without any window system: timing curves, scroll events and
 * their records, menus, and response headers. Each test builds its values in memory and compares
 * what the accessors return.
 */
#include <gtest/gtest.h>

#include "Platform/Event.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Menus.hpp"
#include "Platform/TimingCurve.hpp"

namespace tarnwick::platform {
namespace {

TEST(TimingCurve, FollowsItsBezierFromEndToEnd) {
    // One coordinate of a cubic curve from 0 to 1; at s = 0.5 it gives 0.375 p1 + 0.375 p2 +
    // 0.125.
    auto bezier = [](double p1, double p2, double s) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    for (const TimingCurve& c : { TimingCurve { 0.33, 1, 0.68, 1 }, TimingCurve::easeInEaseOut(), TimingCurve { 0.9, 0, 0.1, 1 } }) {
        double previous = 0;
        // Twenty additions of 0.05 may land just above 1, so the bound leaves room for the end
        // point.
        for (double s = 0; s <= 1.0001; s += 0.05) {
            const double x = bezier(c.c1x, c.c2x, s), y = bezier(c.c1y, c.c2y, s);
            // value() takes x and not s, so it has to find the curve's parameter for that x before
            // it can give y.
            EXPECT_NEAR(c.value(x), y, 1e-5) << s;
            EXPECT_GE(c.value(x), previous - 1e-9);
            previous = c.value(x);
        }
        // Outside 0 to 1 the result stays at the nearer end.
        EXPECT_EQ(c.value(-1), 0);
        EXPECT_EQ(c.value(2), 1);
    }
    EXPECT_NEAR(TimingCurve::linear().value(0.3), 0.3, 1e-7);
}

TEST(Event, AWheelRecordWithItsVerticalFieldsMovedSidewaysRebuildsAHorizontalEvent) {
    const Event wheel = Event::scroll({ 10, 20 }, 0, -3);
    ASSERT_TRUE(wheel.isClassicWheel());
    EventRecord r = *wheel.cgEvent();
    EXPECT_EQ(r.integerValue(EventRecord::scrollLineDeltaAxis1), -3);
    // The fixed field counts in units of 1/65536, so -3 lines read as -196608.
    EXPECT_EQ(r.integerValue(EventRecord::scrollFixedDeltaAxis1), -3 * 65536);
    const std::pair<int, int> integerPairs[] = { { 11, 12 }, { 93, 94 }, { 96, 97 } };
    for (auto [from, to] : integerPairs) {
        // The copy must come before the zeroing, or the value would be lost.
        r.setIntegerValue(to, r.integerValue(from));
        r.setIntegerValue(from, 0);
    }
    // These fields are moved as doubles, and here the source is the higher number of each pair.
    const std::pair<int, int> doublePairs[] = { { 176, 175 }, { 178, 177 } };
    for (auto [from, to] : doublePairs) {
        r.setDoubleValue(to, r.doubleValue(from));
        r.setDoubleValue(from, 0);
    }
    const auto sideways = wheel.withRecord(r);
    ASSERT_TRUE(sideways);
    EXPECT_EQ(sideways->scrollingDeltaX, -3);
    EXPECT_EQ(sideways->deltaX, -3);
    EXPECT_EQ(sideways->scrollingDeltaY, 0);
    EXPECT_EQ(sideways->deltaY, 0);
    EXPECT_EQ(sideways->screenLocation, wheel.screenLocation);
    // The original is untouched: the record was a copy.
    EXPECT_EQ(wheel.scrollingDeltaY, -3);
}

TEST(Event, OnlyANotchedWheelWithoutPhasesIsAClassicWheel) {
    EXPECT_TRUE(Event::scroll({}, 0, 1).isClassicWheel());
    // Each refusal differs from the accepted event above in one respect: the flag, the phase, the
    // last phase argument or the event type.
    EXPECT_FALSE(Event::scroll({}, 0, 1, true).isClassicWheel());
    EXPECT_FALSE(Event::scroll({}, 0, 1, false, eventPhase::began).isClassicWheel());
    EXPECT_FALSE(Event::scroll({}, 0, 1, false, eventPhase::none, eventPhase::changed).isClassicWheel());
    EXPECT_FALSE(Event::mouse(EventType::leftMouseDown, {}).isClassicWheel());
    EXPECT_EQ(maskOf(EventType::scrollWheel), EventMask(1) << 22);
}

TEST(Menu, ItemsAreFoundByTitlePathAndSubmenusKnowTheirSupermenu) {
    auto menu = Menu::make("Top");
    auto sub = Menu::make("Sub");
    sub->addItem(MenuItem("Leaf"));
    menu->addItem(MenuItem::separator());
    MenuItem holder("Holder");
    holder.submenu = sub;
    menu->addItem(holder);
    EXPECT_EQ(sub->supermenu(), menu);
    EXPECT_FALSE(menu->supermenu());
    ASSERT_TRUE(menu->item({ "Holder", "Leaf" }));
    EXPECT_EQ(menu->item({ "Holder", "Leaf" })->title, "Leaf");
    // A path starts at the menu asked, so a nested item is not found by its own title alone.
    EXPECT_FALSE(menu->item({ "Leaf" }));
    // A path that goes on below an item without a submenu finds nothing.
    EXPECT_FALSE(menu->item({ "Holder", "Leaf", "Deeper" }));
    EXPECT_FALSE(menu->item({ "" }));  // separators have no title to find
}

TEST(HttpResponse, HeadersAreFoundWhateverTheirCase) {
    HttpResponse r;
    r.headers = { { "Content-Type", "text/plain" }, { "content-type", "second" } };
    // With the same name given twice, the first entry wins.
    EXPECT_EQ(r.header("CONTENT-TYPE"), "text/plain");
    EXPECT_FALSE(r.header("Content-Length"));
}

}
}
