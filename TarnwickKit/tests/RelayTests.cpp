#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "TarnwickKit/RelayChannel.hpp"
#include "TarnwickKit/WebSocketClient.hpp"
#include "TarnwickKit/tests/LinkTestSupport.hpp"
#include "TarnwickKit/tests/TestRelayServer.hpp"
#include "Tests/Support/TestCertificates.hpp"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

Bytes hex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(std::uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

// A Mac reachable only through the relay, and a phone that finds it there.
struct RelayFixture : LinkFixture {
    std::unique_ptr<TestRelayServer> relay;

    explicit RelayFixture(TransportSecurity security = TransportSecurity::plainTcp()) {
        relay = std::make_unique<TestRelayServer>(loop, std::move(security));
    }
    ~RelayFixture() {
        for (auto& p : phones) p->client->stop();
        if (server) server->stop();
        loop.runUntil([] { return false; }, 0.05);
    }
    Phone& pairThroughRelay() {
        startServer("Studio Mac", false);
        server->enableRelay(relay->baseURL(), std::nullopt);
        EXPECT_TRUE(loop.runUntil([&] { return relay->hasEnd(RelayRole::host); }));
        auto& phone = addPhone();
        phone.client->connect(code, relay->baseURL(), std::nullopt);
        loop.advance(3.1);
        EXPECT_TRUE(waitFor(phone, Kind::connected));
        return phone;
    }
    bool serverGotCount(std::size_t n) {
        return loop.runUntil([&] { return serverGot.size() >= n; }, 1.0) && serverGot.size() == n;
    }
};

}

TEST(WebSocket, MatchesTheRfcExamples) {
    EXPECT_EQ(websocket::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(websocket::encodeFrame(websocket::Opcode::text, bytesOf("Hello"), false), hex("810548656c6c6f"));
    EXPECT_EQ(websocket::encodeFrame(websocket::Opcode::text, bytesOf("Hello"), true, true, 0x37fa213d),
              hex("818537fa213d7f9f4d5158"));
    EXPECT_EQ(Bytes(websocket::encodeFrame(websocket::Opcode::binary, Bytes(256, 0), false)).size(), 4u + 256u);
    EXPECT_EQ(Bytes(websocket::encodeFrame(websocket::Opcode::binary, Bytes(256, 0), false)).at(1), 126);
    const Bytes big = websocket::encodeFrame(websocket::Opcode::binary, Bytes(65536, 0), false);
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 10), hex("827f0000000000010000"));

    // A fragmented text joins into one message; a ping between fragments passes through.
    Bytes stream = hex("010348656c");
    const Bytes ping = hex("890548656c6c6f");
    const Bytes last = hex("80026c6f");
    stream.insert(stream.end(), ping.begin(), ping.end());
    stream.insert(stream.end(), last.begin(), last.end());
    websocket::FrameReader reader(1 << 20, false);
    websocket::MessageAssembler assembler(1 << 20);
    std::vector<std::string> messages;
    std::vector<websocket::Opcode> controls;
    websocket::Frame frame;
    while (reader.next(stream, frame) == websocket::FrameReader::Status::frame) {
        if (frame.opcode == websocket::Opcode::ping) {
            controls.push_back(frame.opcode);
            continue;
        }
        std::optional<std::pair<Bytes, bool>> message;
        ASSERT_TRUE(assembler.add(frame, message));
        if (message) messages.push_back(stringOf(message->first));
    }
    EXPECT_EQ(messages, std::vector<std::string> { "Hello" });
    EXPECT_EQ(controls.size(), 1u);

    // A header that announces more than the bound is refused before its payload comes; so is an unmasked
    // frame where a masked one is due.
    Bytes huge = hex("827f0000000001000000");
    EXPECT_EQ(websocket::FrameReader(1 << 20, false).next(huge, frame), websocket::FrameReader::Status::error);
    Bytes plain = hex("810548656c6c6f");
    EXPECT_EQ(websocket::FrameReader(1 << 20, true).next(plain, frame), websocket::FrameReader::Status::error);
}

TEST(RelayLink, HostAndPhoneMeetThroughTheRelayThatSeesOnlySealedFrames) {
    RelayFixture f;
    auto& phone = f.pairThroughRelay();
    EXPECT_EQ(phone.kinds(), (std::vector { Kind::searching, Kind::connecting, Kind::authenticating, Kind::connected }));
    EXPECT_EQ(phone.last(), ClientState::connected("Studio Mac", true));
    EXPECT_EQ(f.relayStates, std::vector { true });

    phone.client->send(IslandCommand::KeyText { "typed secret" });
    ASSERT_TRUE(f.serverGotCount(1));
    EXPECT_TRUE(f.serverGot[0].second.viaRelay);
    f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("shh") }, f.serverGot[0].second);
    // After the relay settings that authentication brings.
    ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 3; }));
    EXPECT_EQ(phone.got[0].caseName(), "relayConfig");
    EXPECT_EQ(phone.got[2].caseName(), "clipboardHistory");

    ASSERT_GE(f.relay->forwarded().size(), 6u);
    for (const auto& frame : f.relay->forwarded()) {
        EXPECT_EQ(frame.text.find(f.code), std::string::npos);
        for (const char* word : { "authenticate", "authResult", "keyText", "typed secret", "clipboardHistory", "shh", "\"t\"" })
            EXPECT_EQ(frame.text.find(word), std::string::npos) << frame.text;
        EXPECT_TRUE(frame.text.rfind("{\"salt\":", 0) == 0 || frame.text.rfind("{\"sealed\":", 0) == 0) << frame.text;
    }
    for (const auto& upgrade : f.relay->upgrades()) {
        EXPECT_EQ(upgrade.headers.at("authorization"), IslandRelayConfig::authorizationValue(f.code));
        EXPECT_EQ(upgrade.headers.at("authorization").find(f.code), std::string::npos);
    }
}

TEST(RelayLink, AClearFrameIsDroppedAndAReplayedReorderedOrAlteredOneClosesTheChannel) {
    enum class Fault { replayToHost, reorderToHost, alterToHost, replayToPhone };
    for (const Fault fault : { Fault::replayToHost, Fault::reorderToHost, Fault::alterToHost, Fault::replayToPhone }) {
        SCOPED_TRACE(int(fault));
        RelayFixture f;
        auto& phone = f.pairThroughRelay();
        phone.client->send(IslandCommand::RequestTiles {});
        ASSERT_TRUE(f.serverGotCount(1));
        ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 2; }));

        // A command in clear never counts over the relay, and leaves the channel open.
        f.relay->sendRaw(RelayRole::host, websocket::encodeFrame(websocket::Opcode::text, bytesOf("{\"lockMac\":{}}"), false));
        EXPECT_TRUE(f.serverGotCount(1));
        EXPECT_EQ(f.relayStates, std::vector { true });

        switch (fault) {
        case Fault::replayToHost: f.relay->replay(f.relay->forwarded().size() - 1); break;
        case Fault::reorderToHost:
            f.relay->holdNextFrom(RelayRole::client);
            phone.client->send(IslandCommand::LockMac {});
            phone.client->send(IslandCommand::RequestXcodeContext {});
            break;
        case Fault::alterToHost:
            f.relay->alterNextFrom(RelayRole::client);
            phone.client->send(IslandCommand::LockMac {});
            break;
        case Fault::replayToPhone: {
            f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("once") }, f.serverGot[0].second);
            ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 3; }));
            f.relay->replay(f.relay->forwarded().size() - 1);
            break;
        }
        }
        if (fault == Fault::replayToPhone) {
            ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
        } else {
            ASSERT_TRUE(f.loop.runUntil([&] { return f.relayStates.size() == 2; }));
            EXPECT_EQ(f.relayStates.back(), false);
        }
        f.relay->releaseHeld();
        f.loop.runUntil([] { return false; }, 0.1);
        EXPECT_EQ(f.serverGot.size(), 1u);
        EXPECT_EQ(phone.got.size(), fault == Fault::replayToPhone ? 3u : 2u);
    }
}

namespace {
// Every sealed frame the relay carried, by its sender's key (sender, host salt, client salt) and nonce: a
// key that met one nonce twice.
std::optional<std::string> repeatedNonce(const std::vector<TestRelayServer::Forwarded>& frames) {
    std::string hostSalt, clientSalt;
    std::set<std::tuple<RelayRole, std::string, std::string, Bytes>> seen;
    for (const auto& frame : frames) {
        const auto json = nlohmann::json::parse(frame.text, nullptr, false);
        if (!json.is_object()) continue;
        if (json.contains("salt")) (frame.from == RelayRole::host ? hostSalt : clientSalt) = json["salt"].get<std::string>();
        if (!json.contains("sealed")) continue;
        const auto combined = base64::decode(json["sealed"].get<std::string>());
        if (!combined || combined->size() < 12) return "unreadable: " + frame.text;
        const Bytes nonce(combined->begin(), combined->begin() + 12);
        if (!seen.insert({ frame.from, hostSalt, clientSalt, nonce }).second) return frame.text;
    }
    return std::nullopt;
}
}

TEST(RelayLink, AReplayedSaltClosesTheChannelAndNothingSealedOpensTwice) {
    for (const RelayRole replayedFrom : { RelayRole::client, RelayRole::host }) {
        SCOPED_TRACE(replayedFrom == RelayRole::client ? "the phone's salt to the host" : "the host's salt to the phone");
        RelayFixture f;
        auto& phone = f.pairThroughRelay();
        phone.client->send(IslandCommand::KeyText { "typed secret" });
        ASSERT_TRUE(f.serverGotCount(1));
        ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 2; }));
        const auto before = f.relay->forwarded();

        std::size_t salt = 0;
        while (before.at(salt).from != replayedFrom || before[salt].text.rfind("{\"salt\":", 0) != 0) ++salt;
        f.relay->replay(salt);
        // Then everything sealed the same end sent: authenticate and keyText from the phone, authResult and
        // the relay settings from the host.
        for (std::size_t i = salt + 1; i < before.size(); ++i)
            if (before[i].from == replayedFrom) f.relay->replay(i);
        ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
        // What either end sends now must not go out under the old keys with a counter from the start.
        phone.client->send(IslandCommand::KeyText { "after" });
        f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("after") }, f.serverGot[0].second);
        f.loop.runUntil([] { return false; }, 0.1);
        EXPECT_EQ(f.serverGot.size(), 1u);
        EXPECT_EQ(phone.got.size(), 2u);

        // The ends meet again under new salts and go on.
        bool again = false;
        for (int i = 0; i < 40 && !again; ++i) {
            f.loop.advance(0.5);
            again = f.loop.runUntil([&] { return phone.last().kind == Kind::connected; }, 0.2);
        }
        ASSERT_TRUE(again);
        const std::size_t got = f.serverGot.size();
        phone.client->send(IslandCommand::KeyText { "new keys" });
        ASSERT_TRUE(f.serverGotCount(got + 1));
        EXPECT_EQ(repeatedNonce(f.relay->forwarded()), std::nullopt);
    }
}

TEST(RelayLink, MeetsOverWssWithTheAuthorityItTrustsAndNotWithAnother) {
    const auto authority = TestCertificate::make();
    RelayFixture f(TransportSecurity::server(authority.certificatePem, authority.privateKeyPem));
    f.trust = authority.certificatePem;
    auto& phone = f.pairThroughRelay();
    EXPECT_EQ(phone.last(), ClientState::connected("Studio Mac", true));

    RelayFixture other(TransportSecurity::server(authority.certificatePem, authority.privateKeyPem));
    other.trust = TestCertificate::make("Someone else").certificatePem;
    other.startServer("Studio Mac", false);
    other.server->enableRelay(other.relay->baseURL(), std::nullopt);
    ASSERT_TRUE(other.loop.runUntil([&] { return !other.relayStates.empty(); }));
    EXPECT_EQ(other.relayStates, std::vector { false });
    EXPECT_TRUE(other.relay->upgrades().empty());
}

TEST(RelayLink, AShortCodeNeverUsesTheRelay) {
    for (const std::string& code : { std::string("123456"), IslandRelayConfig::generateToken().substr(0, 15) }) {
        SCOPED_TRACE(code);
        RelayFixture f;
        f.code = code;
        f.startServer("Studio Mac", false);
        f.server->enableRelay(f.relay->baseURL(), std::nullopt);
        auto& phone = f.addPhone();
        phone.client->connect(code, f.relay->baseURL(), std::nullopt);
        f.loop.runUntil([] { return false; }, 0.1);
        f.loop.advance(12.1);
        f.loop.runUntil([] { return false; }, 0.1);
        EXPECT_TRUE(f.relay->upgrades().empty());
        // As if no relay were set.
        EXPECT_EQ(phone.last(), ClientState::failed(std::string(IslandLinkClient::findFailure)));
    }
}

TEST(RelayLink, TheHostRedialsWithItsBackOff) {
    RelayFixture f;
    f.relay->refuseUpgrades(true);
    f.startServer("Studio Mac", false);
    f.server->enableRelay(f.relay->baseURL(), std::nullopt);
    for (int i = 0; i < 7; ++i) {
        const std::size_t seen = f.relay->upgrades().size();
        ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->upgrades().size() > seen; })) << i;
        f.loop.runUntil([&] { return f.relayStates.size() > std::size_t(i); });
        f.loop.advance(i < 4 ? std::pow(2, i + 1) : 30);
    }
    const auto& ups = f.relay->upgrades();
    const double expected[] = { 2, 4, 8, 16, 30, 30 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(ups[std::size_t(i) + 1].at - ups[std::size_t(i)].at, expected[i], 1e-6) << i << " at " << ups[std::size_t(i)].at;
}

TEST(RelayLink, PingsEveryTwentyFiveSecondsAndClosesGoingAway) {
    RelayFixture f;
    f.startServer("Studio Mac", false);
    f.server->enableRelay(f.relay->baseURL(), std::nullopt);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.relayStates.size() == 1; }));
    const double opened = f.loop.uptime();
    f.loop.advance(24.9);
    f.loop.runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(f.relay->pingTimes().empty());
    f.loop.advance(0.1);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->pingTimes().size() == 1; }));
    EXPECT_NEAR(f.relay->pingTimes()[0] - opened, 25, 1e-6);
    f.loop.advance(25);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->pingTimes().size() == 2; }));
    f.server->stop();
    ASSERT_TRUE(f.loop.runUntil([&] { return !f.relay->closeCodes().empty(); }));
    EXPECT_EQ(f.relay->closeCodes(), std::vector { 1001 });
}

TEST(RelayLink, APhoneLeavesWhenTheHostIsGoneOrAMessageIsTooLong) {
    RelayFixture f;
    auto& phone = f.pairThroughRelay();
    // A frame announcing more than a sealed command can be ends the link before its payload arrives.
    f.relay->sendRaw(RelayRole::client, Bytes { 0x81, 0x7f, 0, 0, 0, 0, 0x01, 0, 0, 0 });
    ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
    phone.client->stop();
    f.loop.runUntilIdle();

    auto& second = f.addPhone();
    second.client->connect(f.code, f.relay->baseURL(), std::nullopt);
    f.loop.advance(3.1);
    ASSERT_TRUE(f.waitFor(second, Kind::connected));
    f.server->stop();
    ASSERT_TRUE(f.waitFor(second, Kind::reconnecting));
}
