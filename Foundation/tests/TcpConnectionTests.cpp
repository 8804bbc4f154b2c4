/*
 * Connects TcpListener and TcpConnection to each other through real loopback sockets, with both
 * ends driven by one run loop on the test's thread. Pair sets up a listener, the connection it
 * accepts and a client, and records the states that each end reports. A test waits until both ends
 * have settled, then sends, receives or cancels and checks what arrives. Socket events come in
 * real time, so the tests pump with runUntil; the virtual clock is moved by hand just for the
 * listener's pause.
 */
#include <gtest/gtest.h>

#include "Foundation/Crypto.hpp"
#include "Foundation/CryptoBackend.hpp"
#include "Foundation/TcpConnection.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tests/Support/ConnectFlood.hpp"
#include "Tests/Support/TestCertificates.hpp"

using namespace tarnwick;

namespace {

using State = TcpConnection::State;

// One listener on 127.0.0.1 and one connection to it, each end recording what it saw.
struct Pair {
    VirtualRunLoop& loop;
    std::shared_ptr<TcpListener> listener;
    std::shared_ptr<TcpConnection> server;
    std::shared_ptr<TcpConnection> client;
    std::vector<State> serverStates, clientStates;
    std::optional<Error> clientError;

    // The handlers capture this, so a Pair must stay where it is while its connections can call
    // back. They are set before start, so that no state change is missed.
    Pair(VirtualRunLoop& loop, const TransportSecurity& serverSide, const TransportSecurity& clientSide) : loop(loop) {
        // Port 0 lets the system choose a free port. The client is made after the listener because
        // it has to ask for that port.
        auto made = TcpListener::make(loop, "127.0.0.1", 0, serverSide);
        EXPECT_TRUE(made.ok());
        listener = made.value();
        listener->newConnectionHandler = [this](std::shared_ptr<TcpConnection> c) {
            // server stays null until the listener accepts, so a test may use it only once
            // settled() has returned true.
            server = std::move(c);
            server->stateUpdateHandler = [this](State s, const std::optional<Error>&) { serverStates.push_back(s); };
            server->start();
        };
        listener->start();
        client = TcpConnection::make(loop, "127.0.0.1", listener->port(), clientSide);
        client->stateUpdateHandler = [this](State s, const std::optional<Error>& e) {
            clientStates.push_back(s);
            // A later state without an error does not clear this one, so the reason for a failure
            // survives.
            if (e) clientError = e;
        };
        client->start();
    }
    // Both ends must have reached ready, failed or cancelled. The check on server comes before its
    // states count, as the client can be finished before the accept has been handled.
    bool settled() const {
        const auto done = [](const std::vector<State>& v) {
            return !v.empty() && (v.back() == State::ready || v.back() == State::failed || v.back() == State::cancelled);
        };
        return done(clientStates) && server && done(serverStates);
    }
};

// The same code gives the same key at both ends, while codes that differ in one letter, such as
// ABCD and ABCE, give different ones.
Bytes key(std::string_view code) { return crypto::hmac(crypto::HashFunction::sha256, crypto::view(code), "label-of-16bytes"); }

// n is both minimum and maximum, so the read completes with n bytes, or with fewer if the stream
// ends first. The optional tells an empty read from a callback that has not come yet.
Bytes receiveExactly(VirtualRunLoop& loop, TcpConnection& c, std::size_t n, bool* ended = nullptr) {
    std::optional<Bytes> got;
    c.receive(n, n, [&](Bytes b, bool complete, std::optional<Error>) {
        got = std::move(b);
        if (ended) *ended = complete;
    });
    EXPECT_TRUE(loop.runUntil([&] { return got.has_value(); }));
    return got.value_or(Bytes {});
}

}

TEST(TcpConnection, PreSharedKeyHandshakeNegotiatesTheOneTls12Suite) {
    VirtualRunLoop loop;
    const auto psk = TransportSecurity::psk(key("ABCD"), bytesOf("label-of-16bytes"));
    Pair pair(loop, psk, psk);
    ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
    EXPECT_EQ(pair.clientStates, (std::vector { State::preparing, State::ready }));
    EXPECT_EQ(pair.serverStates.back(), State::ready);
    EXPECT_EQ(pair.client->negotiatedCipherSuite(), 0x00A8);
    EXPECT_EQ(pair.client->negotiatedProtocol(), "TLSv1.2");
    EXPECT_EQ(pair.server->negotiatedCipherSuite(), 0x00A8);

    // Sends keep their order; a read of a given size waits for all of it.
    pair.client->send(bytesOf("hello "));
    bool sent = false;
    pair.client->send(bytesOf("world"), [&](std::optional<Error> e) { sent = !e; });
    // The two sends carry 6 and 5 bytes, and this one read of 11 spans both.
    EXPECT_EQ(stringOf(receiveExactly(loop, *pair.server, 11)), "hello world");
    EXPECT_TRUE(sent);

    // What a peer wrote before it went away still arrives, then the end of its stream.
    pair.server->send(bytesOf("bye"));
    pair.server->cancel();
    bool ended = false;
    // Eight bytes are asked for and three exist. The end of the stream completes the read early
    // and sets ended.
    EXPECT_EQ(stringOf(receiveExactly(loop, *pair.client, 8, &ended)), "bye");
    EXPECT_TRUE(ended);
}

TEST(TcpConnection, ADifferentKeyOrIdentityFailsTheHandshake) {
    VirtualRunLoop loop;
    // The first round changes the key and keeps the identity, the second does the opposite. Either
    // mismatch alone must fail at both ends.
    for (const auto& other : { TransportSecurity::psk(key("ABCE"), bytesOf("label-of-16bytes")),
                               TransportSecurity::psk(key("ABCD"), bytesOf("another-identity")) }) {
        Pair pair(loop, TransportSecurity::psk(key("ABCD"), bytesOf("label-of-16bytes")), other);
        ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
        EXPECT_EQ(pair.clientStates.back(), State::failed);
        EXPECT_EQ(pair.serverStates.back(), State::failed);
        EXPECT_NE(pair.clientError, std::nullopt);
    }
}

TEST(TcpConnection, WithoutTheCryptoModuleATlsConnectionFailsAndSaysWhy) {
    VirtualRunLoop loop;
    const auto psk = TransportSecurity::psk(key("ABCD"), bytesOf("label-of-16bytes"));
    crypto::reloadCryptoModuleForTesting("/nonexistent/tarnwick-crypto.so");
    // The module is replaced for the whole process. The destructor loads it again even when an
    // ASSERT leaves the test early, so later tests are not affected.
    struct Restore {
        ~Restore() { crypto::reloadCryptoModuleForTesting(""); }
    } restore;
    auto client = TcpConnection::make(loop, "127.0.0.1", 9, psk);
    std::optional<Error> error;
    // make returns a connection even without the module; the failure arrives through this handler
    // after start.
    client->stateUpdateHandler = [&](State s, const std::optional<Error>& e) {
        if (s == State::failed) error = e;
    };
    client->start();
    ASSERT_TRUE(loop.runUntil([&] { return error.has_value(); }));
    EXPECT_NE(error->message.find("crypto module"), std::string::npos) << error->message;
}

TEST(TcpConnection, PlainTcpCarriesBytesAndReportsThePeerEnding) {
    VirtualRunLoop loop;
    Pair pair(loop, TransportSecurity::plainTcp(), TransportSecurity::plainTcp());
    ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
    EXPECT_EQ(pair.client->negotiatedCipherSuite(), 0);
    pair.server->send(bytesOf("abc"));
    // A read of at most 2 leaves "c" behind. It is kept for the next read, which asks for 4 and
    // gets that 1 byte together with the end of the stream.
    EXPECT_EQ(stringOf(receiveExactly(loop, *pair.client, 2)), "ab");
    pair.server->cancel();
    bool ended = false;
    EXPECT_EQ(stringOf(receiveExactly(loop, *pair.client, 4, &ended)), "c");
    EXPECT_TRUE(ended);
}

TEST(TcpConnection, AVerifiedClientTrustsOnlyTheAuthorityItIsHanded) {
    VirtualRunLoop loop;
    const auto trusted = test::TestCertificate::make();
    // The server presents the trusted certificate in all three cases. What changes is the
    // authority or the name that the client checks it against.
    const auto stranger = test::TestCertificate::make("Someone else");
    const auto serverSide = TransportSecurity::server(trusted.certificatePem, trusted.privateKeyPem);
    {
        Pair pair(loop, serverSide, TransportSecurity::verified("127.0.0.1", trusted.certificatePem));
        ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
        EXPECT_EQ(pair.clientStates.back(), State::ready);
    }
    {
        Pair pair(loop, serverSide, TransportSecurity::verified("127.0.0.1", stranger.certificatePem));
        ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
        EXPECT_EQ(pair.clientStates.back(), State::failed);
    }
    {
        // The right authority, but a name the certificate does not carry.
        Pair pair(loop, serverSide, TransportSecurity::verified("relay.example", trusted.certificatePem));
        // This case waits for the client alone, since it is the client that rejects the name; the
        // server's final state is not part of the check.
        ASSERT_TRUE(loop.runUntil([&] { return !pair.clientStates.empty() && pair.clientStates.back() != State::preparing; }));
        EXPECT_EQ(pair.clientStates.back(), State::failed);
    }
}

TEST(TcpConnection, CancelCompletesPendingWorkOnceAndNothingAfter) {
    VirtualRunLoop loop;
    Pair pair(loop, TransportSecurity::plainTcp(), TransportSecurity::plainTcp());
    ASSERT_TRUE(loop.runUntil([&] { return pair.settled(); }));
    int receives = 0;
    // An error adds 1 and a success 100, so a total of 1 means exactly one completion, with an
    // error, although cancel is called twice.
    pair.client->receive(4, 4, [&](Bytes, bool, std::optional<Error> e) { receives += e ? 1 : 100; });
    pair.client->cancel();
    pair.client->cancel();
    int sends = 0;
    // A send on a cancelled connection still gets its completion, with an error, so a caller is
    // not left waiting.
    pair.client->send(bytesOf("x"), [&](std::optional<Error> e) { sends += e ? 1 : 100; });
    loop.runUntilIdle();
    EXPECT_EQ(receives, 1);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(pair.clientStates.back(), State::cancelled);
}

TEST(TcpListener, OutOfDescriptorsItPausesInsteadOfSpinningAndAcceptsOnceSomeAreFree) {
    VirtualRunLoop loop;
    auto listener = TcpListener::make(loop, "127.0.0.1", 0, TransportSecurity::plainTcp()).value();
    std::vector<std::shared_ptr<TcpConnection>> kept;
    int accepted = 0;
    listener->newConnectionHandler = [&](std::shared_ptr<TcpConnection> c) {
        ++accepted;
        // Holding the connections keeps their descriptors open, which is what uses up the limit
        // set below.
        kept.push_back(std::move(c));
    };
    listener->start();
    test::ConnectFlood flood(listener->port(), 100);
    ASSERT_TRUE(flood.waitUntilSent());
    {
        // 40 descriptors cannot serve 100 waiting connections, so accepting fails part of the way
        // through and the listener pauses.
        test::DescriptorLimit limit(40);
        ASSERT_TRUE(limit.applied());
        ASSERT_TRUE(loop.runUntil([&] { return listener->isPaused(); }));
        const int before = accepted;
        EXPECT_LT(before, 100);
        // A second of waiting with the backlog still full costs next to no CPU.
        const double cpu = test::processCpuSeconds();
        // The condition is never true, so this runs for its full second. A listener retrying in a
        // loop would burn about that much CPU time, well above the 0.3 allowed.
        loop.runUntil([] { return false; }, 1.0);
        EXPECT_LT(test::processCpuSeconds() - cpu, 0.3);
        EXPECT_EQ(accepted, before);

        // Descriptors freed, it accepts again once the pause is over.
        kept.clear();
        loop.runUntilIdle();
        loop.advance(TcpListener::pauseInterval);
        ASSERT_TRUE(loop.runUntil([&] { return accepted > before; }));
    }
    kept.clear();
    // The handler refers to locals of this test, so the listener is cancelled before they go out
    // of scope.
    listener->cancel();
    loop.runUntilIdle();
}
