#include <gtest/gtest.h>

#include "Foundation/TcpConnection.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickKit/MessageChannel.hpp"

using namespace tarnwick;

namespace {

Bytes frame(std::string_view body, std::optional<std::uint32_t> length = std::nullopt) {
    const std::uint32_t n = length.value_or(std::uint32_t(body.size()));
    Bytes out { std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n) };
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A command whose JSON is exactly n bytes.
std::string commandOfSize(std::size_t n) {
    const std::string empty = *IslandCommand(IslandCommand::KeyText { "" }).encoded();
    return *IslandCommand(IslandCommand::KeyText { std::string(n - empty.size(), 'k') }).encoded();
}

// A MessageChannel on the accepting end of a loopback connection; the test writes raw bytes at it.
struct ChannelFixture {
    VirtualRunLoop loop;
    std::shared_ptr<TcpListener> listener;
    std::shared_ptr<MessageChannel> channel;
    std::shared_ptr<TcpConnection> peer;
    std::vector<std::string> received;
    int readies = 0;
    int closes = 0;

    ChannelFixture() {
        listener = TcpListener::make(loop, "127.0.0.1", 0, TransportSecurity::plainTcp()).value();
        listener->newConnectionHandler = [this](std::shared_ptr<TcpConnection> c) {
            channel = MessageChannel::make(std::move(c), loop);
            channel->onReady = [this] { ++readies; };
            channel->onReceive = [this](const IslandCommand& c) { received.push_back(std::string(c.caseName())); };
            channel->onClose = [this] { ++closes; };
            channel->start();
        };
        listener->start();
        peer = TcpConnection::make(loop, "127.0.0.1", listener->port(), TransportSecurity::plainTcp());
        peer->start();
        EXPECT_TRUE(loop.runUntil([&] { return readies == 1 && peer->state() == TcpConnection::State::ready; }));
    }
    ~ChannelFixture() {
        if (channel) channel->close();
        peer->cancel();
        loop.runUntilIdle();
    }
    void write(Bytes bytes) {
        bool done = false;
        peer->send(std::move(bytes), [&](std::optional<Error>) { done = true; });
        EXPECT_TRUE(loop.runUntil([&] { return done; }));
    }
    // Lets the channel read whatever has arrived, for a bounded real time.
    void settle(std::size_t expectReceived, int expectCloses) {
        loop.runUntil([&] { return received.size() >= expectReceived && closes >= expectCloses; }, 2.0);
        loop.runUntil([] { return false; }, 0.05);
    }
};

}

TEST(MessageChannel, ReadsFramesWhateverWayTheyArrive) {
    const std::string tiles = *IslandCommand(IslandCommand::RequestTiles {}).encoded();
    const std::string lock = *IslandCommand(IslandCommand::LockMac {}).encoded();
    struct Case {
        const char* name;
        std::vector<Bytes> writes;
        std::vector<std::string> delivered;
        int closes;
    };
    const Bytes both = frame(tiles) + frame(lock);
    const Case cases[] = {
        { "two frames in one write", { both }, { "requestTiles", "lockMac" }, 0 },
        { "a frame split in three", { Bytes(both.begin(), both.begin() + 2), Bytes(both.begin() + 2, both.begin() + 9),
                                      Bytes(both.begin() + 9, both.end()) }, { "requestTiles", "lockMac" }, 0 },
        { "an empty frame ends the channel", { frame("", 0) + frame(tiles) }, {}, 1 },
        { "a frame above the bound ends it unread", { frame("", 4'000'001) }, {}, 1 },
        { "an undecodable body is dropped", { frame("{\"requestTiles\":{},\"lockMac\":{}}") + frame("[1]") + frame(lock) },
          { "lockMac" }, 0 },
        { "the peer ending inside a body", { frame("{\"lock", 40) }, {}, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelFixture f;
        for (const auto& w : c.writes) {
            f.write(w);
            f.loop.runUntil([] { return false; }, 0.02);
        }
        if (std::string_view(c.name) == "the peer ending inside a body") f.peer->cancel();
        f.settle(c.delivered.size(), c.closes);
        EXPECT_EQ(f.received, c.delivered);
        EXPECT_EQ(f.closes, c.closes);
    }
}

TEST(MessageChannel, AcceptsABodyOfExactlyTheBound) {
    ChannelFixture f;
    f.write(frame(commandOfSize(4'000'000)) + frame(*IslandCommand(IslandCommand::LockMac {}).encoded()));
    f.settle(2, 0);
    EXPECT_EQ(f.received, (std::vector<std::string> { "keyText", "lockMac" }));
    EXPECT_EQ(f.closes, 0);
}

TEST(MessageChannel, AHandlerThatClosesStopsTheReadLoop) {
    ChannelFixture f;
    f.channel->onReceive = [&](const IslandCommand& c) {
        f.received.push_back(std::string(c.caseName()));
        f.channel->close();
        EXPECT_EQ(f.closes, 1);  // inside the call
    };
    const std::string lock = *IslandCommand(IslandCommand::LockMac {}).encoded();
    f.write(frame(lock) + frame(lock));
    f.settle(1, 1);
    EXPECT_EQ(f.received.size(), 1u);
    EXPECT_EQ(f.closes, 1);
}

TEST(MessageChannel, ClosesOnceAndCompletesLateSendsAtOnce) {
    ChannelFixture f;
    f.channel->close();
    f.channel->close();
    f.loop.runUntilIdle();
    EXPECT_EQ(f.closes, 1);
    std::optional<bool> completed;
    f.channel->sendReporting(IslandCommand::LockMac {}, [&](bool handed) { completed = handed; });
    EXPECT_EQ(completed, false);
}

TEST(MessageChannel, AnOversizedCommandIsNotWrittenAndTheChannelStaysOpen) {
    ChannelFixture f;
    std::vector<bool> completions;
    f.channel->sendReporting(IslandCommand::KeyText { std::string(4'000'000, 'k') }, [&](bool handed) { completions.push_back(handed); });
    EXPECT_EQ(completions, std::vector { false });
    // What does go out is one frame of prefix and body.
    f.channel->sendReporting(IslandCommand::LockMac {}, [&](bool handed) { completions.push_back(handed); });
    std::optional<Bytes> got;
    f.peer->receive(4, 4, [&](Bytes b, bool, std::optional<Error>) { got = std::move(b); });
    ASSERT_TRUE(f.loop.runUntil([&] { return got.has_value(); }));
    const std::string lock = *IslandCommand(IslandCommand::LockMac {}).encoded();
    const Bytes expected = frame(lock);
    EXPECT_EQ(*got, Bytes(expected.begin(), expected.begin() + 4));
    ASSERT_TRUE(f.loop.runUntil([&] { return completions.size() == 2; }));
    EXPECT_EQ(completions, (std::vector { false, true }));
    EXPECT_FALSE(f.channel->isClosed());
}
