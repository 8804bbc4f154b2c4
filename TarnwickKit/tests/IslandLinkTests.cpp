#include <gtest/gtest.h>

#include "Foundation/TcpConnection.hpp"
#include "TarnwickKit/IslandLinkQueue.hpp"
#include "TarnwickKit/MessageChannel.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include "TarnwickKit/tests/LinkTestSupport.hpp"
#include "Tests/Support/ConnectFlood.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// A phone speaking the link by hand: one MessageChannel to the server's port.
struct RawPhone {
    std::shared_ptr<MessageChannel> channel;
    std::vector<IslandCommand> got;
    bool ready = false;
    bool closed = false;

    RawPhone(LinkFixture& f, const std::string& code) {
        auto connection = TcpConnection::make(f.loop, "127.0.0.1", f.server->listenerPort(), linkTransportSecurity(code));
        channel = MessageChannel::make(std::move(connection), f.loop);
        channel->onReady = [this] { ready = true; };
        channel->onReceive = [this](const IslandCommand& c) { got.push_back(c); };
        channel->onClose = [this] { closed = true; };
        channel->start();
        EXPECT_TRUE(f.loop.runUntil([&] { return ready || closed; }));
    }
    ~RawPhone() { channel->close(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : got) out.emplace_back(c.caseName());
        return out;
    }
};

}

TEST(IslandLink, PairsWithTheCodeAndCarriesCommandsBothWays) {
    LinkFixture f;
    f.startServer();
    auto& phone = f.addPhone();
    // Typed in lower case with dashes, the code still matches.
    std::string typed = IslandRelayConfig::formatForDisplay(f.code);
    for (auto& ch : typed) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    phone.client->connect(typed, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(phone, Kind::connected));
    EXPECT_EQ(phone.kinds(), (std::vector { Kind::searching, Kind::connecting, Kind::authenticating, Kind::connected }));
    EXPECT_EQ(phone.last(), ClientState::connected("Studio Mac", false));
    EXPECT_EQ(f.peerCounts, std::vector { 1 });

    phone.client->send(IslandCommand::RequestTiles {});
    ASSERT_TRUE(f.loop.runUntil([&] { return !f.serverGot.empty(); }));
    EXPECT_EQ(f.serverGot[0].first, "requestTiles");
    EXPECT_FALSE(f.serverGot[0].second.viaRelay);

    bool completed = false;
    f.server->send(IslandCommand::Tiles {}, f.serverGot[0].second, [&] { completed = true; });
    ASSERT_TRUE(f.loop.runUntil([&] { return !phone.got.empty() && completed; }));
    EXPECT_EQ(phone.got[0].caseName(), "tiles");
    // Only authentication opens the link: the relay settings come only when a relay is on.
    EXPECT_EQ(phone.got.size(), 1u);
}

TEST(IslandLink, AnUnauthenticatedPhoneIsDroppedAfterFifteenSecondsButOneThatAuthenticatesStays) {
    LinkFixture f;
    f.startServer();
    RawPhone silent(f, f.code);
    RawPhone late(f, f.code);
    late.channel->send(IslandCommand::RequestTiles {});  // ignored before authentication
    f.loop.runUntil([] { return false; }, 0.05);
    f.loop.advance(14);
    late.channel->send(IslandCommand::Authenticate { f.code });
    ASSERT_TRUE(f.loop.runUntil([&] { return !late.got.empty(); }));
    EXPECT_FALSE(silent.closed);
    f.loop.advance(1.1);
    EXPECT_TRUE(f.loop.runUntil([&] { return silent.closed; }));
    f.loop.runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(late.closed);
    EXPECT_EQ(late.names(), std::vector<std::string> { "authResult" });
    EXPECT_TRUE(f.serverGot.empty());
}

TEST(IslandLink, WithoutEncryptionAWrongCodeIsAnsweredAndASecondTrySucceeds) {
    LinkFixture f;
    IslandSecurity::encrypted = false;
    f.startServer();
    RawPhone phone(f, "whatever");
    phone.channel->send(IslandCommand::Authenticate { "ZZZZZZZZZZZZZZZZ" });
    ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 1; }));
    EXPECT_FALSE(phone.got[0].as<IslandCommand::AuthResult>()->ok);
    EXPECT_EQ(phone.got[0].as<IslandCommand::AuthResult>()->deviceName, "Studio Mac");
    phone.channel->send(IslandCommand::Authenticate { f.code });
    ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 2; }));
    EXPECT_TRUE(phone.got[1].as<IslandCommand::AuthResult>()->ok);
    EXPECT_FALSE(phone.closed);
}

TEST(IslandLink, AClientWithAnotherCodeFailsTheHandshake) {
    LinkFixture f;
    f.startServer();
    auto& phone = f.addPhone();
    phone.client->connect(IslandRelayConfig::generateToken(), std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(phone, Kind::failed));
    EXPECT_EQ(phone.last().message, IslandLinkClient::connectFailure);
    EXPECT_TRUE(f.peerCounts.empty());
}

TEST(IslandLink, SendsTheRelaySettingsAfterAuthenticationWhenARelayIsOn) {
    LinkFixture f;
    f.startServer();
    // Nothing answers on this relay; the server keeps re-dialing it meanwhile.
    f.server->enableRelay(*Url::parse("ws://127.0.0.1:9/base/"), "  " + std::string(40, 'k') + "\n");
    RawPhone phone(f, f.code);
    phone.channel->send(IslandCommand::Authenticate { f.code });
    ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 3; }));
    EXPECT_EQ(phone.names(), (std::vector<std::string> { "authResult", "relayConfig", "relayConfigV2" }));
    EXPECT_EQ(phone.got[1].as<IslandCommand::RelayConfig>()->baseURL, "ws://127.0.0.1:9/base/");
    const auto* v2 = phone.got[2].as<IslandCommand::RelayConfigV2>();
    EXPECT_EQ(v2->baseURL, "ws://127.0.0.1:9/base/");
    EXPECT_EQ(v2->admissionToken, IslandRelayConfig::admissionToken(std::string(40, 'k'), f.code));
}

TEST(IslandLink, CountsTwoPhonesAndRotatingTheCodeDropsBothSilently) {
    LinkFixture f;
    f.startServer();
    auto& first = f.addPhone();
    auto& second = f.addPhone();
    first.client->connect(f.code, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(first, Kind::connected));
    second.client->connect(f.code, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(second, Kind::connected));
    EXPECT_EQ(f.peerCounts, (std::vector { 1, 2 }));

    first.client->stop();
    ASSERT_TRUE(f.loop.runUntil([&] { return f.peerCounts.size() == 3; }));
    EXPECT_EQ(f.peerCounts.back(), 1);
    ASSERT_EQ(f.disconnected.size(), 1u);
    EXPECT_FALSE(f.disconnected[0].viaRelay);

    const std::string rotated = IslandRelayConfig::generateToken();
    f.server->rotatePairingCode(rotated, Uuid::random());
    ASSERT_TRUE(f.loop.runUntil([&] { return f.peerCounts.size() == 4; }));
    EXPECT_EQ(f.peerCounts.back(), 0);
    EXPECT_EQ(f.disconnected.size(), 1u);
    // The second phone lost its link and looks again; the old code no longer opens it.
    ASSERT_TRUE(f.waitFor(second, Kind::reconnecting));

    f.code = rotated;
    auto& third = f.addPhone();
    third.client->connect(rotated, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(third, Kind::connected));
    const auto counts = f.peerCounts.size();
    const auto gone = f.disconnected.size();
    f.server->stop();
    f.loop.runUntil([] { return false; }, 0.1);
    EXPECT_EQ(f.peerCounts.size(), counts);
    EXPECT_EQ(f.disconnected.size(), gone);
}

TEST(IslandLinkClient, WithNoMacAndNoRelayFailsAfterTwelveSeconds) {
    LinkFixture f;
    auto& phone = f.addPhone();
    phone.client->connect(f.code, std::nullopt, std::nullopt);
    f.loop.advance(11.9);
    EXPECT_EQ(phone.kinds(), std::vector { Kind::searching });
    f.loop.advance(0.2);
    EXPECT_EQ(phone.last(), ClientState::failed(std::string(IslandLinkClient::findFailure)));
    EXPECT_EQ(f.discovery.activeBrowsers(), 0);
}

TEST(IslandLinkClient, ABrowserThatFailsWithoutARelayEndsTheAttempt) {
    LinkFixture f;
    f.discovery.failBrowsing(Error("dns-sd", -65563, "The daemon is not running."));
    auto& phone = f.addPhone();
    phone.client->connect(f.code, std::nullopt, std::nullopt);
    f.loop.runUntilIdle();
    EXPECT_EQ(phone.last(), ClientState::failed(std::string(IslandLinkClient::searchFailure)));
}

TEST(IslandLinkClient, FallsBackToTheRelayAfterThreeSeconds) {
    LinkFixture f;
    auto& phone = f.addPhone();
    phone.client->connect(f.code, *Url::parse("ws://127.0.0.1:9"), std::nullopt);
    f.loop.advance(2.9);
    EXPECT_EQ(phone.kinds(), std::vector { Kind::searching });
    f.loop.advance(0.2);
    EXPECT_EQ(phone.kinds(), (std::vector { Kind::searching, Kind::connecting }));
    // Nobody answers on the relay: it closes before authentication.
    ASSERT_TRUE(f.waitFor(phone, Kind::failed));
    EXPECT_EQ(phone.last().message, IslandLinkClient::reachFailure);
}

TEST(IslandLinkClient, ReconnectsWithTheCappedBackOffOnceItHasBeenConnected) {
    LinkFixture f;
    f.startServer();
    auto& phone = f.addPhone();
    phone.client->connect(f.code, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(phone, Kind::connected));
    f.server->stop();
    ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
    const std::size_t first = phone.states.size() - 1;
    f.loop.advance(120);
    // Each back-off emits `reconnecting`, and so does the search it starts; every search then times out.
    std::vector<double> delays;
    for (std::size_t i = first; i + 1 < phone.states.size(); i += 2)
        delays.push_back(phone.states[i + 1].first - phone.states[i].first);
    ASSERT_GE(delays.size(), 6u);
    const double expected[] = { 1.6, 2.56, 4.096, 6.5536, 10, 10 };
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(delays[std::size_t(i)], expected[i], 1e-6) << i;
    for (std::size_t i = first; i < phone.states.size(); ++i)
        EXPECT_EQ(phone.states[i].second, ClientState::reconnecting("Studio Mac"));
}

TEST(IslandLinkClient, StopEmitsNothingAndLeavesNoTimerActing) {
    LinkFixture f;
    auto& phone = f.addPhone();
    phone.client->connect(f.code, *Url::parse("ws://127.0.0.1:9"), std::nullopt);
    phone.client->stop();
    f.loop.advance(60);
    EXPECT_EQ(phone.kinds(), std::vector { Kind::searching });
    EXPECT_EQ(f.discovery.activeBrowsers(), 0);
    bool completed = false;
    phone.client->send(IslandCommand::LockMac {}, [&] { completed = true; });
    f.loop.runUntilIdle();
    EXPECT_TRUE(completed);
}

TEST(IslandLinkQueue, RunsItsLoopOnAThreadOfItsOwnBesideTheMainLoop) {
    VirtualRunLoop main;
    std::atomic<bool> ranElsewhere { false };
    const auto mainThread = std::this_thread::get_id();
    {
        IslandLinkQueue queue(IslandLinkQueue::serverLabel);
        EXPECT_EQ(&RunLoop::main(), &main);
        std::atomic<bool> done { false };
        queue.loop().post([&] {
            char name[16] = "";
            pthread_getname_np(pthread_self(), name, sizeof name);
            ranElsewhere = std::string(name) == "Tarnwick.link.s" && queue.loop().isLoopThread() &&
                           std::this_thread::get_id() != mainThread;
            done = true;
        });
        // A real thread: wait for it, bounded.
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(ranElsewhere);
}

TEST(IslandLinkServer, TheHostsThreadSetsTheCodeAndNameThroughTheLinksLoop) {
    VirtualRunLoop main;
    IslandSecurity::encrypted = true;
    const std::string first = IslandRelayConfig::generateToken();
    const std::string second = IslandRelayConfig::generateToken();
    // A real thread: the test waits on its steps, woken by each, with a bound.
    std::mutex stageLock;
    std::condition_variable stageMoved;
    int stage = 0;
    const auto reach = [&](int s) {
        {
            std::lock_guard lock(stageLock);
            stage = s;
        }
        stageMoved.notify_all();
    };
    const auto reached = [&](int s) {
        std::unique_lock lock(stageLock);
        stageMoved.wait_for(lock, std::chrono::seconds(5), [&] { return stage >= s; });
        return stage;
    };
    std::optional<IslandCommand::AuthResult> answer;  // written on the link's thread before stage 1
    int last = 0;
    {
        IslandLinkQueue queue(IslandLinkQueue::serverLabel);
        RunLoop& link = queue.loop();
        auto server = IslandLinkServer::make(first, "First", Uuid::random(), { &link, &main.main(), nullptr, "127.0.0.1", {} });
        server->start();
        // From this thread while the link's thread runs: each value reaches it in order.
        for (int i = 0; i < 200; ++i) server->setDeviceName("Name " + std::to_string(i));
        server->setPairingCode(second);
        server->setDeviceName("Second");
        std::shared_ptr<MessageChannel> phone;
        link.post([&] {
            auto connection = TcpConnection::make(link, "127.0.0.1", server->listenerPort(), linkTransportSecurity(first));
            phone = MessageChannel::make(std::move(connection), link);
            phone->onReady = [&] { phone->send(IslandCommand::Authenticate { second }); };
            phone->onReceive = [&](const IslandCommand& c) {
                if (const auto* result = c.as<IslandCommand::AuthResult>(); result && !answer) {
                    answer = *result;
                    reach(1);
                }
            };
            phone->start();
        });
        reached(1);
        server->stop();
        link.post([&] {
            if (phone) phone->close();
            reach(2);
        });
        last = reached(2);
        main.runUntilIdle();
    }
    ASSERT_EQ(last, 2);
    ASSERT_TRUE(answer.has_value());
    // The listener kept the key it started with; the comparison took the new code.
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->deviceName, "Second");
}

TEST(IslandLink, AFloodOfConnectsWithoutTheCodeNeitherSpinsNorLocksThePhoneOut) {
    LinkFixture f;
    f.startServer();
    test::ConnectFlood flood(f.server->listenerPort(), 100);
    ASSERT_TRUE(flood.waitUntilSent());
    // Far fewer descriptors than connects: without a bound the listener would run out of them.
    test::DescriptorLimit limit(24);
    ASSERT_TRUE(limit.applied());
    f.loop.runUntil([] { return false; }, 0.5);
    EXPECT_LE(f.server->channelCount(), IslandLinkServer::maxUnauthenticatedPerAddress);
    const double cpu = test::processCpuSeconds();
    f.loop.runUntil([] { return false; }, 1.0);
    EXPECT_LT(test::processCpuSeconds() - cpu, 0.3);

    // The paired phone, from the same address, takes the place of the oldest waiting connection.
    auto& phone = f.addPhone();
    phone.client->connect(f.code, std::nullopt, std::nullopt);
    ASSERT_TRUE(f.waitFor(phone, Kind::connected));
    EXPECT_EQ(f.peerCounts, std::vector { 1 });
    EXPECT_LE(f.server->channelCount(), IslandLinkServer::maxUnauthenticatedPerAddress);
    // Those that never authenticate still go at their deadline; the phone stays.
    f.loop.advance(IslandLinkServer::authenticationDeadline + 0.1);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.server->channelCount() == 1; }));
    EXPECT_EQ(phone.last().kind, Kind::connected);
}
