// Modem calls on the desktop: the telephony service against a fake ModemManager on a private bus that stands
// in for the system bus, alone and under the call service.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Desktop/DesktopTelephony.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

namespace tarnwick {
namespace {

using platform::VoiceCall;

bool waitForModem(const std::function<bool()>& done, double limit = 10) { return test::waitForEvents(done, limit); }

class ModemCallsOnTheDesktop : public ::testing::Test {
protected:
    ModemCallsOnTheDesktop() {
        // Before anything in this process opens the system bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        test::guiApplication();
    }
    QString address() const { return QString::fromStdString(bus.address()); }
    std::optional<VoiceCall> onlyCall() const {
        const auto calls = telephony->calls();
        return calls.size() == 1 ? std::optional(calls.front()) : std::nullopt;
    }

    test::PrivateBus bus;
    platform::desktop::QtRunLoop loop;
    std::unique_ptr<test::FakeModemManager> modems { bus.address().empty() ? nullptr : std::make_unique<test::FakeModemManager>(address()) };
    std::unique_ptr<platform::desktop::DesktopTelephony> telephony = std::make_unique<platform::desktop::DesktopTelephony>();
};

TEST_F(ModemCallsOnTheDesktop, ACallRingsIsAcceptedAndEndsThroughTheModem) {
    ASSERT_TRUE(modems);
    int changes = 0;
    auto counting = telephony->callsDidChange.connect([&] { ++changes; });
    EXPECT_FALSE(telephony->hasVoiceModem()) << "nothing is known before ModemManager answers";
    ASSERT_TRUE(waitForModem([&] { return telephony->hasVoiceModem(); }));
    EXPECT_TRUE(telephony->calls().empty());

    const QString path = modems->addIncomingCall("+15550100199");
    ASSERT_TRUE(waitForModem([&] { return onlyCall().has_value(); }));
    EXPECT_EQ(*onlyCall(), (VoiceCall { path.toStdString(), VoiceCall::Direction::incoming, VoiceCall::State::ringingIn,
                                        "+15550100199" }));
    std::optional<bool> accepted;
    telephony->accept(path.toStdString(), [&](bool ok) { accepted = ok; });
    ASSERT_TRUE(waitForModem([&] { return accepted.has_value() && onlyCall() && onlyCall()->state == VoiceCall::State::active; }));
    EXPECT_TRUE(*accepted);
    std::optional<bool> ended;
    telephony->hangUp(path.toStdString(), [&](bool ok) { ended = ok; });
    ASSERT_TRUE(waitForModem([&] { return ended.has_value() && onlyCall() && onlyCall()->state == VoiceCall::State::terminated; }));
    modems->deleteCall(path);
    ASSERT_TRUE(waitForModem([&] { return telephony->calls().empty(); }));
    EXPECT_EQ(modems->accepted, std::vector<QString> { path });
    EXPECT_EQ(modems->hungUp, std::vector<QString> { path });
    EXPECT_GE(changes, 4);

    // A call the modem no longer knows answers as failed.
    std::optional<bool> unknown;
    telephony->hangUp(path.toStdString(), [&](bool ok) { unknown = ok; });
    ASSERT_TRUE(waitForModem([&] { return unknown.has_value(); }));
    EXPECT_FALSE(*unknown);
}

TEST_F(ModemCallsOnTheDesktop, AModemRemovedMidCallTakesItsCallsAlong) {
    ASSERT_TRUE(modems);
    ASSERT_TRUE(waitForModem([&] { return telephony->hasVoiceModem(); }));
    const QString path = modems->addIncomingCall("+15550100199");
    ASSERT_TRUE(waitForModem([&] { return onlyCall().has_value(); }));
    modems->setCallState(path, 4);
    ASSERT_TRUE(waitForModem([&] { return onlyCall() && onlyCall()->state == VoiceCall::State::active; }));
    modems->removeModem();
    ASSERT_TRUE(waitForModem([&] { return !telephony->hasVoiceModem() && telephony->calls().empty(); }));
}

// The call service reads the modem in place of accessibility: the snapshots it reports, the modem's answers
// to its actions, and mute, which the modem cannot do.
TEST_F(ModemCallsOnTheDesktop, TheCallServiceFollowsAModemCallAndActsOnIt) {
    ASSERT_TRUE(modems);
    ASSERT_TRUE(waitForModem([&] { return telephony->hasVoiceModem(); }));
    Published<bool> asleep { false };
    CallService::Configuration configuration;
    configuration.isTrusted = [] { return true; };
    configuration.screenCaptureAllowed = [] { return false; };
    configuration.displayAsleep = &asleep;
    configuration.telephony = telephony.get();
    CallService service(configuration);
    std::vector<std::optional<CallSnapshot>> snapshots;
    std::vector<std::pair<CallActionKind, bool>> results;
    service.onCallChange = [&](const std::optional<CallSnapshot>& s) { snapshots.push_back(s); };
    service.onActionResult = [&](CallActionKind k, bool ok) { results.emplace_back(k, ok); };
    service.start();
    EXPECT_FALSE(service.isPolling()) << "no modem call, no poll";

    const QString path = modems->addIncomingCall("+15550100199");
    ASSERT_TRUE(waitForModem([&] { return service.lastSnapshot().has_value(); }));
    EXPECT_TRUE(service.isPolling());
    const CallSnapshot ringing = *service.lastSnapshot();
    EXPECT_EQ(ringing.phase, CallSnapshot::Phase::ringing);
    EXPECT_EQ(ringing.caller, "+15550100199");
    EXPECT_EQ(ringing.subtitle, "Phone call");
    EXPECT_FALSE(ringing.isVideo);

    service.accept();
    ASSERT_TRUE(waitForModem([&] { return results.size() == 1; }));
    ASSERT_TRUE(waitForModem([&] { return service.lastSnapshot() && service.lastSnapshot()->phase == CallSnapshot::Phase::active; }));
    EXPECT_EQ(service.lastSnapshot()->callID, ringing.callID);
    service.toggleMute();
    ASSERT_TRUE(waitForModem([&] { return results.size() == 2; }));
    service.end();
    ASSERT_TRUE(waitForModem([&] { return results.size() == 3; }));
    modems->deleteCall(path);
    // Five reads without the call end it; then nothing is polled.
    ASSERT_TRUE(waitForModem([&] { return !service.lastSnapshot() && !service.isPolling(); }));
    EXPECT_EQ(results, (std::vector<std::pair<CallActionKind, bool>> {
                           { CallActionKind::accept, true }, { CallActionKind::mute, false }, { CallActionKind::end, true } }));
    EXPECT_EQ(modems->accepted, std::vector<QString> { path });
    EXPECT_EQ(modems->hungUp, std::vector<QString> { path });
    EXPECT_FALSE(snapshots.back());
    service.stop();
}

// A call hung up by the other side: the modem says so and deletes it; the card goes.
TEST_F(ModemCallsOnTheDesktop, ACallEndedByTheOtherSideLeavesNoCard) {
    ASSERT_TRUE(modems);
    ASSERT_TRUE(waitForModem([&] { return telephony->hasVoiceModem(); }));
    Published<bool> asleep { false };
    CallService::Configuration configuration;
    configuration.isTrusted = [] { return true; };
    configuration.displayAsleep = &asleep;
    configuration.telephony = telephony.get();
    CallService service(configuration);
    service.start();
    const QString path = modems->addIncomingCall("+15550100123");
    ASSERT_TRUE(waitForModem([&] { return service.lastSnapshot().has_value(); }));
    modems->setCallState(path, 4);
    ASSERT_TRUE(waitForModem([&] { return service.lastSnapshot()->phase == CallSnapshot::Phase::active; }));
    modems->setCallState(path, 7);
    modems->deleteCall(path);
    ASSERT_TRUE(waitForModem([&] { return !service.lastSnapshot() && !service.isPolling(); }));
    EXPECT_TRUE(modems->accepted.empty() && modems->hungUp.empty());
    service.stop();
}

}
}
