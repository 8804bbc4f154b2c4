/*
 * Checks when the event source listens to the keyboard of the whole session. Raw keys are read
 * while at least one global key monitor is registered, and idle times must work without reading
 * them. The tests post synthetic keys and wait for them to arrive.
 */
#include "Platform/Desktop/tests/DesktopFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {
// The key "A" of a US keyboard.
constexpr std::uint16_t kKeyA = 0;
}

class DesktopEventsTest : public test::DesktopFixture {
protected:
    void tapA() {
        events.post(Event::key(EventType::keyDown, kKeyA));
        events.post(Event::key(EventType::keyUp, kKeyA));
    }
};

TEST_F(DesktopEventsTest, OtherClientsKeysAreReadOnlyWhileAGlobalKeyMonitorLives) {
    ASSERT_TRUE(events.hasRawInput());
    EXPECT_FALSE(events.readsRawKeys()) << "panels alone never read the session's keys";
    // Kept to the end of the test, so the later checks run with a pointer monitor present.
    auto clicks = events.addGlobalMonitorForEvents(eventMask::mouseDowns, [](const Event&) {});
    EXPECT_FALSE(events.readsRawKeys()) << "a pointer monitor does not ask for keys";

    std::vector<Event> first, second;
    auto a = events.addGlobalMonitorForEvents(maskOf(EventType::keyDown), [&](const Event& e) { first.push_back(e); });
    auto b = events.addGlobalMonitorForEvents(eventMask::keys, [&](const Event& e) { second.push_back(e); });
    EXPECT_TRUE(events.readsRawKeys());
    tapA();
    // The second monitor also takes the key-up, so its two events show that the whole tap has
    // arrived. The first asked for key-downs and must hold one.
    ASSERT_TRUE(waitFor([&] { return second.size() >= 2; }));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.front().keyCode, kKeyA);

    a.cancel();
    EXPECT_TRUE(events.readsRawKeys()) << "one key monitor is still there";
    b.cancel();
    EXPECT_FALSE(events.readsRawKeys());

    // Asked again after the last went: keys come back.
    std::vector<Event> third;
    auto c = events.addGlobalMonitorForEvents(eventMask::keys, [&](const Event& e) { third.push_back(e); });
    tapA();
    ASSERT_TRUE(waitFor([&] { return third.size() >= 2; }));
    // The cancelled monitors keep their old counts although the new one received the tap.
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(DesktopEventsTest, TheTimeSinceInputComesFromTheServerWithoutReadingKeys) {
    // Let the session idle, then type with no key monitor anywhere.
    ASSERT_TRUE(waitFor([&] { return events.secondsSinceLastEventType(EventSourceFilter::anyInput) >= 0.6; }));
    EXPECT_GE(events.secondsSinceLastEventType(EventSourceFilter::keyDown), 0.6);
    tapA();
    ASSERT_TRUE(waitFor([&] { return events.secondsSinceLastEventType(EventSourceFilter::anyInput) < 0.3; }));
    // The idle time had already passed 0.6 seconds, so just a new key press can bring it below
    // that.
    EXPECT_LT(events.secondsSinceLastEventType(EventSourceFilter::keyDown), 0.6);
    EXPECT_FALSE(events.readsRawKeys());
}
