#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick {

class RunLoop;
class TcpConnection;

// RFC 6455 frames, for our client and for the relay the tests run.
namespace websocket {
enum class Opcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

struct Frame {
    bool fin { true };
    Opcode opcode { Opcode::text };
    Bytes payload;
};

// A client's frames are masked with a fresh key (`maskKey` only for tests that need the RFC's bytes).
Bytes encodeFrame(Opcode opcode, const Bytes& payload, bool masked, bool fin = true,
                  std::optional<std::uint32_t> maskKey = std::nullopt);
// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string acceptKey(std::string_view key);

// Reads frames from a byte buffer. A frame whose payload is longer than `maxPayload`, or whose masking is
// not what this side expects, is an error as soon as its header is read.
class FrameReader {
public:
    enum class Status { needMore, frame, error };
    FrameReader(std::size_t maxPayload, bool expectMasked) : m_maxPayload(maxPayload), m_expectMasked(expectMasked) {}
    // The frame that starts at `offset`, which then moves past it; the buffer is left as it is, so a run of
    // frames costs one pass (drop what was read once, after the run).
    Status next(const Bytes& buffer, std::size_t& offset, Frame& frame);
    // The frame at the front of the buffer, taken off it.
    Status next(Bytes& buffer, Frame& frame);

private:
    std::size_t m_maxPayload;
    bool m_expectMasked;
};

// Joins fragments into messages; control frames pass through between them.
class MessageAssembler {
public:
    explicit MessageAssembler(std::size_t maxMessage) : m_maxMessage(maxMessage) {}
    // For a data frame: false on a protocol error or a message over the bound; `complete` holds the joined
    // message (and whether it was binary) when the frame ended one.
    bool add(Frame frame, std::optional<std::pair<Bytes, bool>>& complete);

private:
    std::size_t m_maxMessage;
    Bytes m_partial;
    bool m_inMessage { false };
    bool m_binary { false };
};
}

// A WebSocket client over our TCP and TLS ("ws" and "wss", the server's certificate checked against the
// system's store or the authorities given). Runs on one loop; every callback runs there.
class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
public:
    struct Options {
        Url url;
        std::vector<std::pair<std::string, std::string>> headers;
        double timeout { 60 };
        std::optional<std::string> trustedCertificatesPem;
        std::size_t maxMessageBytes { 16 * 1024 * 1024 };
    };

    static std::shared_ptr<WebSocketClient> make(RunLoop& loop, Options options);
    ~WebSocketClient();

    std::function<void()> onOpen;
    std::function<void(const Bytes& message, bool binary)> onMessage;
    // Once, when the socket ends for any reason but our own close().
    std::function<void(std::optional<Error>)> onClose;

    void start();
    void sendText(const std::string& text, std::function<void(std::optional<Error>)> completion);
    // The handler runs when the pong comes back, or with an error when the socket ends first.
    void sendPing(std::function<void(std::optional<Error>)> pongHandler);
    // Sends a close frame with the code and ends the socket; no onClose follows.
    void close(std::uint16_t code);
    bool isOpen() const { return m_open; }
    // What waits to be sent on the connection.
    std::size_t queuedBytes() const;

private:
    WebSocketClient(RunLoop& loop, Options options);
    void sendHandshake();
    void readMore();
    void handleBytes();
    bool handleResponseHeader();
    void handleFrame(websocket::Frame frame);
    void sendPong(Bytes payload);
    void end(std::optional<Error> error);

    RunLoop& m_loop;
    Options m_options;
    std::shared_ptr<TcpConnection> m_connection;
    std::string m_key;
    Bytes m_buffer;
    websocket::FrameReader m_reader;
    websocket::MessageAssembler m_assembler;
    std::deque<std::function<void(std::optional<Error>)>> m_pongs;
    // One pong waits at a time: pings that come meanwhile are answered once, for the latest of them.
    bool m_pongQueued { false };
    std::optional<Bytes> m_nextPong;
    bool m_open { false };
    bool m_ended { false };
};

}
