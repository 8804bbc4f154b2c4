#include <gtest/gtest.h>

#include "Foundation/TcpConnection.hpp"
#include "TarnwickKit/IslandCompanionStore.hpp"
#include "TarnwickKit/IslandQuickCommand.hpp"
#include "TarnwickKit/MessageChannel.hpp"
#include "TarnwickKit/tests/LinkTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using Outcome = IslandQuickCommand::Outcome;
using Key = IslandCompanionStore::Key;

namespace tarnwick {
void PrintTo(const Outcome& o, std::ostream* os) { *os << int(o.kind) << " \"" << o.text << "\""; }
}

namespace {

struct QuickFixture : LinkFixture {
    InMemoryCompanionDefaults shared;
    InMemoryCompanionDefaults standard;

    IslandQuickCommand::Environment env() { return { environment(), &shared, &standard }; }

    std::optional<Outcome> run(std::vector<IslandCommand> commands, double timeout, double advanceBy = 0) {
        auto task = IslandQuickCommand::send(std::move(commands), timeout, env());
        loop.runUntil([&] { return task.isFinished(); }, advanceBy > 0 ? 0.3 : 3.0);
        if (!task.isFinished() && advanceBy > 0) {
            loop.advance(advanceBy);
            loop.runUntil([&] { return task.isFinished(); }, 3.0);
        }
        return task.result();
    }
};
}

TEST(IslandCompanionStore, MigrationCopiesOnlyWhatTheTargetLacks) {
    InMemoryCompanionDefaults from, into;
    from.setString(std::string(Key::pairingCode), "OLD-CODE");
    from.setString(std::string(Key::relayBaseURL), "");
    from.setString(std::string(Key::relayAdmissionToken), "not a token");
    into.setString(std::string(Key::pairingCode), "NEWER");
    IslandCompanionStore::migrate(from, into);
    const IslandCompanionStore store(into);
    EXPECT_EQ(store.pairingCode(), "NEWER");
    EXPECT_FALSE(into.hasValue(std::string(Key::relayBaseURL)));
    // Copied as it was; it only reads as no token.
    EXPECT_EQ(into.string(std::string(Key::relayAdmissionToken)), "not a token");
    EXPECT_EQ(store.relayAdmissionToken(), std::nullopt);
    EXPECT_EQ(from.string(std::string(Key::pairingCode)), "OLD-CODE");
}

TEST(IslandCompanionStore, KeepsThePairingAsStringsAndRemovesWhatIsInvalid) {
    InMemoryCompanionDefaults defaults;
    IslandCompanionStore store(defaults);
    EXPECT_EQ(store.pairingCode(), "");
    store.setPairingCode("abcd-efgh");
    EXPECT_EQ(store.pairingCode(), "abcd-efgh");
    store.setRelayBaseURL(Url::parse("wss://relay.example/base"));
    EXPECT_EQ(defaults.string(std::string(Key::relayBaseURL)), "wss://relay.example/base");
    store.setRelayBaseURL(std::nullopt);
    EXPECT_FALSE(defaults.hasValue(std::string(Key::relayBaseURL)));
    store.setRelayAdmissionToken(std::string(64, 'F'));
    EXPECT_EQ(store.relayAdmissionToken(), std::string(64, 'f'));
    store.setRelayAdmissionToken("short");
    EXPECT_FALSE(defaults.hasValue(std::string(Key::relayAdmissionToken)));
    defaults.setString(std::string(Key::relayBaseURL), "not a url at all");
    EXPECT_EQ(store.relayBaseURL(), std::nullopt);
}

TEST(IslandQuickCommand, WithoutAStoredCodeIsNotPairedAndOpensNothing) {
    QuickFixture f;
    EXPECT_EQ(f.run({ IslandCommand::LockMac {} }, 10), Outcome::notPaired());
    f.shared.setString(std::string(Key::pairingCode), "");
    EXPECT_EQ(f.run({ IslandCommand::LockMac {} }, 10), Outcome::notPaired());
    EXPECT_EQ(f.discovery.browsersStarted(), 0);
}

TEST(IslandQuickCommand, SendsAfterAppPhaseAndReportsTheMac) {
    QuickFixture f;
    f.startServer();
    // The pairing still sits in the standard store; the command migrates it first.
    f.standard.setString(std::string(Key::pairingCode), f.code);
    EXPECT_EQ(f.run({ IslandCommand::LockMac {} }, 10), Outcome::sent("Studio Mac"));
    ASSERT_TRUE(f.loop.runUntil([&] { return f.serverGot.size() == 2; }));
    EXPECT_EQ(f.serverGot[0].first, "appPhase");
    EXPECT_EQ(f.serverGot[1].first, "lockMac");
    EXPECT_EQ(f.shared.string(std::string(Key::pairingCode)), f.code);
}

TEST(IslandQuickCommand, AnEmptyListStillSendsAppPhase) {
    QuickFixture f;
    f.startServer();
    f.shared.setString(std::string(Key::pairingCode), f.code);
    EXPECT_EQ(f.run({}, 10), Outcome::sent("Studio Mac"));
    ASSERT_TRUE(f.loop.runUntil([&] { return f.serverGot.size() == 1; }));
    EXPECT_EQ(f.serverGot[0].first, "appPhase");
}

TEST(IslandQuickCommand, AWrongCodeIsUnreachableWithTheClientsText) {
    QuickFixture f;
    IslandSecurity::encrypted = false;
    f.startServer();
    f.shared.setString(std::string(Key::pairingCode), IslandRelayConfig::generateToken());
    EXPECT_EQ(f.run({ IslandCommand::LockMac {} }, 10), Outcome::unreachable("Wrong pairing code"));
    EXPECT_TRUE(f.serverGot.empty());
}

TEST(IslandQuickCommand, TheTimeLimitEndsTheConnectPhase) {
    for (const double limit : { 5.0, 0.0, -3.0 }) {
        SCOPED_TRACE(limit);
        QuickFixture f;
        f.shared.setString(std::string(Key::pairingCode), f.code);
        EXPECT_EQ(f.run({}, limit, limit + 0.01), Outcome::unreachable(std::string(IslandQuickCommand::connectTimeoutMessage)));
        // The client was stopped: nothing is left searching.
        EXPECT_EQ(f.discovery.activeBrowsers(), 0);
    }
}

TEST(IslandQuickCommand, ALinkThatDropsInTheSendPhaseIsNotSent) {
    QuickFixture f;
    // A Mac that accepts the code and hangs up at once.
    auto listener = TcpListener::make(f.loop, "127.0.0.1", 0, linkTransportSecurity(f.code)).value();
    std::vector<std::shared_ptr<MessageChannel>> channels;
    listener->newConnectionHandler = [&](std::shared_ptr<TcpConnection> c) {
        auto channel = MessageChannel::make(std::move(c), f.loop);
        channels.push_back(channel);
        channel->onReceive = [&, raw = channel.get()](const IslandCommand& command) {
            if (!command.as<IslandCommand::Authenticate>()) return;
            raw->send(IslandCommand::AuthResult { true, "Brief Mac" }, [raw] { raw->close(); });
        };
        channel->start();
    };
    listener->start();
    auto service = f.discovery.addService("Brief Mac", "_tarnwick._tcp", { "127.0.0.1", listener->port() });
    f.shared.setString(std::string(Key::pairingCode), f.code);
    EXPECT_EQ(f.run({ IslandCommand::LockMac {} }, 10),
              Outcome::unreachable(std::string(IslandQuickCommand::sendTimeoutMessage)));
}

TEST(IslandQuickCommand, ACommandTooLongToWriteIsNotSentAndTheMacGetsNothingOfIt) {
    QuickFixture f;
    f.startServer();
    f.shared.setString(std::string(Key::pairingCode), f.code);
    const std::string text(4'100'000, 'k');
    EXPECT_EQ(f.run({ IslandCommand::KeyText { text }, IslandCommand::LockMac {} }, 10),
              Outcome::unreachable(std::string(IslandQuickCommand::sendTimeoutMessage)));
    ASSERT_TRUE(f.loop.runUntil([&] { return f.serverGot.size() == 1; }));
    f.loop.runUntil([] { return false; }, 0.1);
    ASSERT_EQ(f.serverGot.size(), 1u);
    EXPECT_EQ(f.serverGot[0].first, "appPhase");
}
