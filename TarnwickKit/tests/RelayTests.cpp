/*
 * Runs a Mac server and phone clients against an in-process relay on loopback sockets and checks
 * what crosses the wire: framing, sealing, redial times, pings and closing. Tests pair both ends
 * through RelayFixture, send commands, and read the outcome from serverGot, phone.got and
 * relayStates, while the relay's own records show what it carried and when. Two kinds of waiting
 * are mixed: loop.advance moves the virtual clock that timers follow, and loop.runUntil lets the
 * sockets work until a condition holds or a limit passes. A timed step therefore needs a runUntil
 * after it before its effect on the wire can be checked.
 */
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
    // Two digits make one byte, so "8105" gives 0x81 and 0x05. The i + 1 bound leaves out a last
    // digit without a partner.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(std::uint8_t(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

// A Mac reachable only through the relay, and a phone that finds it there.
struct RelayFixture : LinkFixture {
    std::unique_ptr<TestRelayServer> relay;

    explicit RelayFixture(TransportSecurity security = TransportSecurity::plainTcp()) {
        // The relay runs on the loop inherited from LinkFixture, which the base has already built
        // by the time this body runs.
        relay = std::make_unique<TestRelayServer>(loop, std::move(security));
    }
    // Both ends stop while the relay still exists, and the never-true condition then runs the loop
    // for the full 0.05, so that closing traffic is handled before members are destroyed.
    ~RelayFixture() {
        for (auto& p : phones) p->client->stop();
        if (server) server->stop();
        loop.runUntil([] { return false; }, 0.05);
    }
    Phone& pairThroughRelay() {
        startServer("Studio Mac", false);
        server->enableRelay(relay->baseURL(), std::nullopt);
        // The host must be in its room before the phone dials, or the phone would find nobody to
        // meet there.
        EXPECT_TRUE(loop.runUntil([&] { return relay->hasEnd(RelayRole::host); }));
        auto& phone = addPhone();
        phone.client->connect(code, relay->baseURL(), std::nullopt);
        // The virtual clock stands still unless it is advanced, so whatever timers connect has set
        // run only through this step.
        loop.advance(3.1);
        EXPECT_TRUE(waitFor(phone, Kind::connected));
        return phone;
    }
    // Waits for at least n commands and then demands exactly n, so a duplicate that arrived along
    // with the expected command fails the check as well.
    bool serverGotCount(std::size_t n) {
        return loop.runUntil([&] { return serverGot.size() >= n; }, 1.0) && serverGot.size() == n;
    }
};

}

TEST(WebSocket, MatchesTheRfcExamples) {
    EXPECT_EQ(websocket::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(websocket::encodeFrame(websocket::Opcode::text, bytesOf("Hello"), false), hex("810548656c6c6f"));
    // The fixed masking key makes the masked frame repeatable; with a random key the bytes could
    // not be compared.
    EXPECT_EQ(websocket::encodeFrame(websocket::Opcode::text, bytesOf("Hello"), true, true, 0x37fa213d),
              hex("818537fa213d7f9f4d5158"));
    // Up to 125 bytes the length fits in the second header byte. 256 needs the 16-bit form, marked
    // by 126 in that byte, which makes 2 + 2 header bytes; 65536 no longer fits 16 bits and takes
    // the 64-bit form with its 10-byte header.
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
    // Each call to next takes one whole frame off the front of stream, and the loop ends when no
    // further frame can be read.
    while (reader.next(stream, frame) == websocket::FrameReader::Status::frame) {
        // Control frames may stand between the fragments of a message, so the ping is taken out
        // here and never reaches the assembler, which would otherwise meet it in the middle of the
        // text.
        if (frame.opcode == websocket::Opcode::ping) {
            controls.push_back(frame.opcode);
            continue;
        }
        std::optional<std::pair<Bytes, bool>> message;
        // The assembler leaves message empty after the first fragment and fills it on the last
        // one, so exactly one string is collected.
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
    // serverGot pairs each command with its sender; handing that second part back to send directs
    // the reply to the same phone.
    ASSERT_TRUE(f.serverGotCount(1));
    EXPECT_TRUE(f.serverGot[0].second.viaRelay);
    f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("shh, not now") }, f.serverGot[0].second);
    // After the relay settings that authentication brings.
    ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 3; }));
    EXPECT_EQ(phone.got[0].caseName(), "relayConfig");
    EXPECT_EQ(phone.got[2].caseName(), "clipboardHistory");

    // Keeps the loop below from passing on an empty or nearly empty record. The relay lists only
    // what the two ends sent, so its own presence messages, which travel in clear, are not part of
    // this check.
    ASSERT_GE(f.relay->forwarded().size(), 6u);
    for (const auto& frame : f.relay->forwarded()) {
        EXPECT_EQ(frame.text.find(f.code), std::string::npos);
        // Short words of letters alone turn up in the frames' random Base64 by chance ("shh" did): each one
        // looked for is long or holds a character Base64 never writes.
        for (const char* word : { "authenticate", "authResult", "keyText", "typed secret", "clipboardHistory", "shh, not now", "\"t\"" })
            EXPECT_EQ(frame.text.find(word), std::string::npos) << frame.text;
        EXPECT_TRUE(frame.text.rfind("{\"salt\":", 0) == 0 || frame.text.rfind("{\"sealed\":", 0) == 0) << frame.text;
    }
    // Both ends upgrade with a value derived from the code. Comparing it with authorizationValue
    // shows that they agree, and the search shows that the code itself is not handed to the relay.
    for (const auto& upgrade : f.relay->upgrades()) {
        EXPECT_EQ(upgrade.headers.at("authorization"), IslandRelayConfig::authorizationValue(f.code));
        EXPECT_EQ(upgrade.headers.at("authorization").find(f.code), std::string::npos);
    }
}

TEST(RelayLink, AClearFrameIsDroppedAndAReplayedReorderedOrAlteredOneClosesTheChannel) {
    enum class Fault { replayToHost, reorderToHost, alterToHost, replayToPhone };
    // Each fault gets a fresh fixture, because the one before has closed its channel and left
    // counters and records behind.
    for (const Fault fault : { Fault::replayToHost, Fault::reorderToHost, Fault::alterToHost, Fault::replayToPhone }) {
        SCOPED_TRACE(int(fault));
        RelayFixture f;
        auto& phone = f.pairThroughRelay();
        phone.client->send(IslandCommand::RequestTiles {});
        ASSERT_TRUE(f.serverGotCount(1));
        // Sets the baseline for the final counts: one command at the host and two messages at the
        // phone. Waiting for both also keeps late start-up traffic from being mistaken for an
        // effect of the fault.
        ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 2; }));

        // A command in clear never counts over the relay, and leaves the channel open.
        f.relay->sendRaw(RelayRole::host, websocket::encodeFrame(websocket::Opcode::text, bytesOf("{\"lockMac\":{}}"), false));
        EXPECT_TRUE(f.serverGotCount(1));
        EXPECT_EQ(f.relayStates, std::vector { true });

        switch (fault) {
        // replay sends a frame to the role opposite its sender, so this case depends on the last
        // recorded frame being the phone's, here its RequestTiles.
        case Fault::replayToHost: f.relay->replay(f.relay->forwarded().size() - 1); break;
        case Fault::reorderToHost:
            // LockMac is kept back at the relay and RequestXcodeContext overtakes it. The host has
            // to close on the gap alone, since the held frame is released only after the state
            // change has been awaited.
            f.relay->holdNextFrom(RelayRole::client);
            phone.client->send(IslandCommand::LockMac {});
            phone.client->send(IslandCommand::RequestXcodeContext {});
            break;
        case Fault::alterToHost:
            // One character in the middle of the text changes while its length stays the same, so
            // the frame still arrives whole and has to fail when it is opened.
            f.relay->alterNextFrom(RelayRole::client);
            phone.client->send(IslandCommand::LockMac {});
            break;
        case Fault::replayToPhone: {
            // The host sends something new first, so that the last recorded frame is its own and
            // the replay goes to the phone.
            f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("once") }, f.serverGot[0].second);
            ASSERT_TRUE(f.loop.runUntil([&] { return phone.got.size() == 3; }));
            f.relay->replay(f.relay->forwarded().size() - 1);
            break;
        }
        }
        // The end that received the bad frame is the one that reacts: the phone shows it by
        // reconnecting, the host by a second relay state, false after the first true.
        if (fault == Fault::replayToPhone) {
            ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
        } else {
            ASSERT_TRUE(f.loop.runUntil([&] { return f.relayStates.size() == 2; }));
            EXPECT_EQ(f.relayStates.back(), false);
        }
        // Lets the overtaken LockMac go after the channel has closed. In the other cases nothing
        // is held and the call does nothing.
        f.relay->releaseHeld();
        f.loop.runUntil([] { return false; }, 0.1);
        // Still only RequestTiles: neither the clear lockMac nor any replayed, overtaking or
        // altered command was delivered. The phone likewise keeps its two messages, or three where
        // the host sent one more.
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
        // With exceptions turned off, text that does not parse yields a discarded value, which is
        // not an object and is skipped.
        const auto json = nlohmann::json::parse(frame.text, nullptr, false);
        if (!json.is_object()) continue;
        // The newest salt of each side is remembered, so the frames have to be passed in the order
        // in which the relay carried them.
        if (json.contains("salt")) (frame.from == RelayRole::host ? hostSalt : clientSalt) = json["salt"].get<std::string>();
        if (!json.contains("sealed")) continue;
        const auto combined = base64::decode(json["sealed"].get<std::string>());
        // A sealed frame that cannot be decoded, or is too short to hold the 12-byte nonce in
        // front, is reported instead of skipped, so it cannot hide a repeat.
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
        // A copy, because the relay's own list may grow while the loop below walks it. The list is
        // only ever appended to, so positions in the copy still fit replay.
        const auto before = f.relay->forwarded();

        // Finds the first salt that the chosen end sent. The checked at comes first in the
        // condition, so a run without such a salt throws instead of reading past the end.
        std::size_t salt = 0;
        while (before.at(salt).from != replayedFrom || before[salt].text.rfind("{\"salt\":", 0) != 0) ++salt;
        // The salt goes first and the frames that followed it keep their order, so an end that
        // started over on the old salt would be offered a complete, matching sequence.
        f.relay->replay(salt);
        // Then everything sealed the same end sent: authenticate and keyText from the phone, authResult and
        // the relay settings from the host.
        for (std::size_t i = salt + 1; i < before.size(); ++i)
            if (before[i].from == replayedFrom) f.relay->replay(i);
        ASSERT_TRUE(f.waitFor(phone, Kind::reconnecting));
        // What either end sends now must not go out under the old keys with a counter from the start.
        phone.client->send(IslandCommand::KeyText { "after" });
        // The sender recorded before the break is used on purpose: a reply to it must not slip out
        // on the closed channel.
        f.server->send(IslandCommand::ClipboardHistory { RemoteClipboardHistory::unavailable("after") }, f.serverGot[0].second);
        f.loop.runUntil([] { return false; }, 0.1);
        // The same counts as before the replay, so neither the repeated frames nor the two "after"
        // messages were delivered.
        EXPECT_EQ(f.serverGot.size(), 1u);
        EXPECT_EQ(phone.got.size(), 2u);

        // The ends meet again under new salts and go on.
        bool again = false;
        // Both ends come back by timers and sockets in turn, so the clock moves in half-second
        // steps with a short wait after each, for at most 40 steps or 20 virtual seconds.
        for (int i = 0; i < 40 && !again; ++i) {
            f.loop.advance(0.5);
            again = f.loop.runUntil([&] { return phone.last().kind == Kind::connected; }, 0.2);
        }
        ASSERT_TRUE(again);
        // Counted afresh, so that the next check depends only on the new command and not on what
        // happened while the ends were apart.
        const std::size_t got = f.serverGot.size();
        phone.client->send(IslandCommand::KeyText { "new keys" });
        ASSERT_TRUE(f.serverGotCount(got + 1));
        // Covers the sessions before and after the break together. Frames the relay replayed are
        // not recorded again, so a hit would mean that an end itself reused a nonce.
        EXPECT_EQ(repeatedNonce(f.relay->forwarded()), std::nullopt);
    }
}

TEST(RelayLink, MeetsOverWssWithTheAuthorityItTrustsAndNotWithAnother) {
    const auto authority = TestCertificate::make();
    RelayFixture f(TransportSecurity::server(authority.certificatePem, authority.privateKeyPem));
    // The trusted certificate has to be in place before pairThroughRelay creates the server and
    // the phone. It is the very one the relay presents.
    f.trust = authority.certificatePem;
    auto& phone = f.pairThroughRelay();
    EXPECT_EQ(phone.last(), ClientState::connected("Studio Mac", true));

    RelayFixture other(TransportSecurity::server(authority.certificatePem, authority.privateKeyPem));
    other.trust = TestCertificate::make("Someone else").certificatePem;
    other.startServer("Studio Mac", false);
    other.server->enableRelay(other.relay->baseURL(), std::nullopt);
    ASSERT_TRUE(other.loop.runUntil([&] { return !other.relayStates.empty(); }));
    EXPECT_EQ(other.relayStates, std::vector { false });
    // With a certificate the host does not trust, the TLS handshake fails before HTTP begins, so
    // the relay never receives the upgrade request or the authorization header in it.
    EXPECT_TRUE(other.relay->upgrades().empty());
}

TEST(RelayLink, AShortCodeNeverUsesTheRelay) {
    // Six digits and a token cut to 15 characters: both are too short, so length decides here and
    // not only the kind of characters.
    for (const std::string& code : { std::string("123456"), IslandRelayConfig::generateToken().substr(0, 15) }) {
        SCOPED_TRACE(code);
        RelayFixture f;
        f.code = code;
        f.startServer("Studio Mac", false);
        f.server->enableRelay(f.relay->baseURL(), std::nullopt);
        auto& phone = f.addPhone();
        phone.client->connect(code, f.relay->baseURL(), std::nullopt);
        // The first wait would show a dial made at once and the last one a dial made by a timer;
        // the advance in between lets the phone's search run out.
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
    // A refused upgrade is still recorded with its time, which is what lets the gaps between dials
    // be measured.
    f.relay->refuseUpgrades(true);
    f.startServer("Studio Mac", false);
    f.server->enableRelay(f.relay->baseURL(), std::nullopt);
    for (int i = 0; i < 7; ++i) {
        const std::size_t seen = f.relay->upgrades().size();
        ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->upgrades().size() > seen; })) << i;
        // Gives the host the chance to notice the refusal before the clock moves. Otherwise the
        // advance could pass before the redial timer is set, and the gap would come out too long.
        f.loop.runUntil([&] { return f.relayStates.size() > std::size_t(i); });
        // Steps of 2, 4, 8 and 16, then 30: the next doubling would give 32, which the cap cuts to
        // 30.
        f.loop.advance(i < 4 ? std::pow(2, i + 1) : 30);
    }
    const auto& ups = f.relay->upgrades();
    const double expected[] = { 2, 4, 8, 16, 30, 30 };
    // Seven dials leave six gaps. The tolerance can be this small because the times come from the
    // virtual clock.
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
    // Gives a ping sent too early time to arrive, so the empty list means that none was sent. The
    // virtual clock does not move meanwhile, and the next 0.1 completes exactly 25.
    f.loop.runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(f.relay->pingTimes().empty());
    f.loop.advance(0.1);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->pingTimes().size() == 1; }));
    EXPECT_NEAR(f.relay->pingTimes()[0] - opened, 25, 1e-6);
    f.loop.advance(25);
    ASSERT_TRUE(f.loop.runUntil([&] { return f.relay->pingTimes().size() == 2; }));
    // Stopping the server must send a close frame with code 1001, "going away" in the WebSocket
    // standard, and not merely drop the connection.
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
    // The relay keeps one end per role and room, so a first phone that went on redialling would
    // push the second one out.
    phone.client->stop();
    f.loop.runUntilIdle();

    auto& second = f.addPhone();
    second.client->connect(f.code, f.relay->baseURL(), std::nullopt);
    f.loop.advance(3.1);
    ASSERT_TRUE(f.waitFor(second, Kind::connected));
    // The relay now tells the phone that the host has left, and the phone has to give up the link
    // although its own socket to the relay was not the one that ended.
    f.server->stop();
    ASSERT_TRUE(f.waitFor(second, Kind::reconnecting));
}

namespace {
// A relay that answers the upgrade, then only pings (full 125-byte payloads, as fast as its socket takes
// them) and never reads again.
struct PingingRelay {
    VirtualRunLoop& loop;
    std::shared_ptr<TcpListener> listener;
    std::shared_ptr<TcpConnection> peer;
    std::string request;
    // Grows only when a batch's send completes, so a figure that stands still means the client has
    // stopped reading.
    std::size_t pingBytesSent { 0 };
    bool stopped { false };

    explicit PingingRelay(VirtualRunLoop& loop) : loop(loop) {
        listener = TcpListener::make(loop, "127.0.0.1", 0, TransportSecurity::plainTcp()).value();
        listener->newConnectionHandler = [this](std::shared_ptr<TcpConnection> c) {
            peer = std::move(c);
            peer->stateUpdateHandler = [this](TcpConnection::State s, const std::optional<Error>&) {
                if (s == TcpConnection::State::ready) readRequest();
            };
            peer->start();
        };
        listener->start();
    }
    ~PingingRelay() {
        // Set before the cancel, so that a send completing during teardown does not start another
        // batch.
        stopped = true;
        if (peer) peer->cancel();
        listener->cancel();
    }
    void readRequest() {
        peer->receive(1, 64 * 1024, [this](Bytes b, bool, std::optional<Error> e) {
            if (e) return;
            request += stringOf(b);
            const auto end = request.find("\r\n\r\n");
            if (end == std::string::npos) return readRequest();
            // 19 is the length of "Sec-WebSocket-Key: ", which puts at on the first character of
            // the key.
            const auto at = request.find("Sec-WebSocket-Key: ") + 19;
            const std::string key = request.substr(at, request.find("\r\n", at) - at);
            peer->send(bytesOf("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " + websocket::acceptKey(key) + "\r\n\r\n"));
            pump();
        });
    }
    void pump() {
        if (stopped) return;
        Bytes batch;
        const Bytes ping = websocket::encodeFrame(websocket::Opcode::ping, Bytes(125, 'p'), false);
        // 512 pings of 2 + 125 bytes make a batch of 65,024 bytes. The next batch starts only when
        // this one completes, so a blocked socket halts the pump instead of filling memory.
        for (int i = 0; i < 512; ++i) batch.insert(batch.end(), ping.begin(), ping.end());
        const std::size_t n = batch.size();
        peer->send(std::move(batch), [this, n](std::optional<Error> e) {
            if (e) return;
            pingBytesSent += n;
            pump();
        });
    }
    Url url() const { return *Url::parse("ws://127.0.0.1:" + std::to_string(listener->port()) + "/r/room?role=host"); }
};
}

TEST(WebSocket, APeerThatPingsAndNeverReadsGetsOnePongAtATimeAndIsLeftPastTheBound) {
    VirtualRunLoop loop;
    PingingRelay relay(loop);
    auto client = WebSocketClient::make(loop, { relay.url(), {}, 60, std::nullopt, 1 << 20 });
    // The outer optional tells whether onClose was called, the inner one whether it came with an
    // error.
    std::optional<std::optional<Error>> closed;
    client->onClose = [&](std::optional<Error> e) { closed = e; };
    client->start();
    std::size_t mostQueued = 0;
    // Always false, so it can serve as a wait condition that never ends the wait and samples the
    // queue each time the loop checks it.
    const auto watch = [&] {
        mostQueued = std::max(mostQueued, client->queuedBytes());
        return false;
    };
    // 32 MB of pings, each read and answered: while the relay reads none of the pongs, one waits at a time.
    ASSERT_TRUE(loop.runUntil([&] { return watch() || relay.pingBytesSent >= 32u << 20; }, 60));
    // A masked pong takes 2 + 4 + 125 = 131 bytes, so 256 leaves room for one but not for two,
    // which would need 262.
    EXPECT_LE(mostQueued, 256u);
    EXPECT_FALSE(closed.has_value());

    // Our own sends pile up behind it: past half the bound nothing more is read, so the pings stall.
    const Bytes text(1 << 20, 'x');
    for (int i = 0; i < 5; ++i) client->sendText(std::string(text.begin(), text.end()), nullptr);
    EXPECT_GT(client->queuedBytes(), TcpConnection::maxQueuedBytes / 2);
    // Once the sockets' buffers between us are full the relay's sends stop completing.
    for (int i = 0; i < 15; ++i) {
        // Each round lasts up to 0.2, and the first one without progress ends the loop. Bytes
        // already on their way may still complete for a while, so the stall is not expected at
        // once.
        const std::size_t before = relay.pingBytesSent;
        loop.runUntil(watch, 0.2);
        if (relay.pingBytesSent == before) break;
    }
    // After the first quiet round the total has to stay put for another 0.5, with the connection
    // still open: a full queue pauses reading but does not yet close.
    const std::size_t stalledAt = relay.pingBytesSent;
    loop.runUntil(watch, 0.5);
    EXPECT_EQ(relay.pingBytesSent, stalledAt);
    EXPECT_FALSE(closed.has_value());

    // Past the bound the connection ends, with the reason.
    std::optional<Error> refused;
    // Each completion overwrites refused, so the last one to run has to carry an error.
    for (int i = 0; i < 4 && !closed; ++i)
        client->sendText(std::string(text.begin(), text.end()), [&](std::optional<Error> e) { refused = e; });
    ASSERT_TRUE(loop.runUntil([&] { return watch() || closed.has_value(); }));
    ASSERT_TRUE(closed->has_value());
    EXPECT_NE((*closed)->message.find("stopped reading"), std::string::npos) << (*closed)->message;
    EXPECT_LE(mostQueued, TcpConnection::maxQueuedBytes);
    EXPECT_TRUE(refused.has_value());
}
