/*
 * Each check feeds one input to a reader and returns a sentence on a broken rule, or nothing when
 * all hold. Frames and sealing are checked in memory, by reading, writing and reading again. The
 * upgrade and the link framing run the real client against a Feeder on loopback, which the run
 * loop's own condition steps forward, so neither side may block. Both share the listening socket
 * that feederSocket keeps between calls, while everything else lives for a single check.
 */
#include "Fuzz/LinkTargets.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <vector>

#include "Foundation/TcpConnection.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "TarnwickKit/IslandCommand.hpp"
#include "TarnwickKit/IslandRelayConfig.hpp"
#include "TarnwickKit/MessageChannel.hpp"
#include "TarnwickKit/RelaySealing.hpp"
#include "TarnwickKit/WebSocketClient.hpp"

namespace tarnwick::fuzz {

namespace {

using Finding = std::optional<std::string>;
using websocket::Frame;
using websocket::FrameReader;

constexpr std::size_t fuzzMaxPayload = 4096;
constexpr double fuzzRealLimit = 5.0;  // real seconds a loopback exchange may take

bool sameFrame(const Frame& a, const Frame& b) { return a.fin == b.fin && a.opcode == b.opcode && a.payload == b.payload; }

struct FramesRead {
    std::vector<Frame> frames;
    bool error { false };
    std::size_t left { 0 };  // bytes still buffered at the end
};

// Feeds the bytes to one reader in pieces of `chunk`, which must be at least 1 or the loop would
// not advance. Ten bytes in chunks of 4 arrive as 4, 4 and 2.
FramesRead readFrames(const Bytes& bytes, bool masked, std::size_t chunk) {
    FrameReader reader(fuzzMaxPayload, masked);
    FramesRead out;
    Bytes buffer;
    for (std::size_t at = 0; at < bytes.size() && !out.error; at += chunk) {
        buffer.insert(buffer.end(), bytes.begin() + long(at), bytes.begin() + long(std::min(at + chunk, bytes.size())));
        // One piece can complete several frames, so the buffer is drained until the reader asks
        // for more.
        for (;;) {
            Frame frame;
            const auto status = reader.next(buffer, frame);
            if (status == FrameReader::Status::needMore) break;
            if (status == FrameReader::Status::error) {
                out.error = true;
                break;
            }
            out.frames.push_back(std::move(frame));
        }
    }
    out.left = buffer.size();
    return out;
}

// A listening socket of our own on 127.0.0.1 for the far end of a connection. A fresh port every so many
// uses, so the closed connections' waiting states never use up the ports towards one listener.
int feederSocket(std::uint16_t& port) {
    // Kept across checks, so a listener is reused. The opening call is not counted, so a listener
    // serves 200 calls and the next one replaces it.
    static int fd = -1;
    static std::uint16_t bound = 0;
    static int uses = 0;
    if (fd >= 0 && ++uses % 200 == 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        // The port stays 0, which lets the kernel pick a free one; getsockname then tells which it
        // was.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Resetting the descriptor to -1 lets the next call try afresh instead of handing out
            // a half-made listener.
            if (fd >= 0) ::close(fd);
            fd = -1;
            return -1;
        }
        bound = ntohs(address.sin_port);
    }
    port = bound;
    return fd;
}

// The far end of one connection: accepts it, reads what it is sent, writes bytes and then ends its stream.
struct Feeder {
    // Borrowed from feederSocket, which goes on using it, so the destructor closes only the
    // accepted peer.
    int listener { -1 };
    int peer { -1 };
    std::string received;
    std::string toSend;
    std::size_t sent { 0 };
    bool ended { false };

    ~Feeder() {
        if (peer >= 0) ::close(peer);
    }
    // One step without blocking; true once the peer is accepted.
    bool step() {
        // With nobody waiting this stays -1 and the next step tries again. The accepted socket
        // needs its own non-blocking flag, since Linux does not pass on the listener's.
        if (peer < 0) peer = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer < 0) return false;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(peer, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, std::size_t(n));
        while (sent < toSend.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE and end the whole process.
            const ssize_t n = ::send(peer, toSend.data() + sent, toSend.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                // A full socket buffer keeps the rest for the next step. Another error counts
                // everything as sent, so finish() is not held up by bytes that can no longer go
                // out.
                if (errno != EAGAIN && errno != EWOULDBLOCK) sent = toSend.size();  // the other end is gone
                break;
            }
            sent += std::size_t(n);
        }
        return true;
    }
    // Only queues the bytes: step() writes them and finish() ends the stream, so the caller has to
    // keep calling both.
    void sendAndEnd(std::string bytes) {
        toSend = std::move(bytes);
        sent = 0;
        ended = false;
    }
    // Ends the stream once everything is written.
    void finish() {
        // Shuts down just the writing half, once, so the client sees the end of the stream after
        // the last byte. With nothing to send, the stream ends as soon as the peer is accepted.
        if (!ended && peer >= 0 && sent == toSend.size()) {
            ::shutdown(peer, SHUT_WR);
            ended = true;
        }
    }
};

// `name` must be in lower case, as only the request's field names are lowered. The search starts
// after the first line break, which skips the request line; a missing field gives an empty string.
std::string headerValue(const std::string& request, std::string_view name) {
    std::size_t at = 0;
    while ((at = request.find("\r\n", at)) != std::string::npos) {
        at += 2;
        const auto colon = request.find(':', at);
        const auto end = request.find("\r\n", at);
        // On a line without a colon the search finds one further down, past this line's end, or
        // none.
        if (colon == std::string::npos || colon > end) continue;
        std::string field = request.substr(at, colon - at);
        for (auto& c : field) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (field != name) continue;
        std::string value = request.substr(colon + 1, end - colon - 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        return value;
    }
    return {};
}

}

Finding websocketFrames(std::string_view input) {
    if (input.empty()) return std::nullopt;
    // An input starting with '1' (0x31) is read as masked, one starting with '0' (0x30) as
    // unmasked.
    const bool masked = input[0] & 1;
    const Bytes bytes(input.begin() + 1, input.end());
    const FramesRead whole = readFrames(bytes, masked, std::max<std::size_t>(bytes.size(), 1));
    const FramesRead single = readFrames(bytes, masked, 1);
    if (whole.error != single.error || whole.frames.size() != single.frames.size())
        return "read differently byte by byte: " + std::to_string(whole.frames.size()) + " and " +
               std::to_string(single.frames.size()) + " frames";
    for (std::size_t i = 0; i < whole.frames.size(); ++i)
        if (!sameFrame(whole.frames[i], single.frames[i])) return "frame " + std::to_string(i) + " read differently byte by byte";
    // After an error the counts may rightly differ: the whole read has buffered everything, the
    // other only the bytes up to the error.
    if (!whole.error && whole.left != single.left) return "left different bytes unread";

    websocket::MessageAssembler assembler(2 * fuzzMaxPayload);
    for (const Frame& frame : whole.frames) {
        if (frame.payload.size() > fuzzMaxPayload) return "a frame past the payload bound";
        // Encoded with the same masking the reader was told to expect, so a difference on reading
        // back comes from the frame itself.
        const Bytes again = websocket::encodeFrame(frame.opcode, frame.payload, masked, frame.fin, 0x1F2E3D4Cu);
        const FramesRead back = readFrames(again, masked, again.size());
        if (back.error || back.frames.size() != 1 || !sameFrame(back.frames[0], frame) || back.left != 0)
            return "a frame written again reads back differently";
        // Opcodes from 8 up are control frames, which may stand between the pieces of a message
        // and are not part of it.
        if (std::uint8_t(frame.opcode) >= 8) continue;
        std::optional<std::pair<Bytes, bool>> message;
        // Arbitrary frames may well come in an order that cannot be joined, so a refusal ends the
        // joining without a finding.
        if (!assembler.add(frame, message)) break;
        if (message && message->first.size() > 2 * fuzzMaxPayload) return "a message past the message bound";
    }
    return std::nullopt;
}

Finding websocketUpgrade(std::string_view input) {
    std::uint16_t port = 0;
    Feeder feeder;
    feeder.listener = feederSocket(port);
    if (feeder.listener < 0) return "no listening socket on 127.0.0.1";
    VirtualRunLoop loop;
    WebSocketClient::Options options { *Url::parse("ws://127.0.0.1:" + std::to_string(port) + "/room?role=host") };
    options.maxMessageBytes = fuzzMaxPayload;
    auto client = WebSocketClient::make(loop, options);
    int opens = 0, closes = 0;
    Finding finding;
    client->onOpen = [&] {
        if (++opens > 1) finding = "opened twice";
        if (closes) finding = "opened after it ended";
    };
    client->onMessage = [&](const Bytes& message, bool) {
        if (!opens) finding = "a message before the socket opened";
        if (closes) finding = "a message after the socket ended";
        if (message.size() > fuzzMaxPayload) finding = "a message past the bound";
    };
    client->onClose = [&](const std::optional<Error>&) { ++closes; };
    client->start();
    // The condition steps the feeder each time it is evaluated, and holds once the blank line
    // ending the request head has arrived or the client has closed.
    const bool asked = loop.runUntil([&] { return (feeder.step() && feeder.received.find("\r\n\r\n") != std::string::npos) || closes; },
                                     fuzzRealLimit);
    if (!asked || closes) return "the client sent no upgrade request";

    // The accept value depends on the key this client sent, so a stored input cannot hold it and
    // carries a marker instead.
    const std::string accept = websocket::acceptKey(headerValue(feeder.received, "sec-websocket-key"));
    std::string answer(input);
    // Replaces the marker's 8 characters and goes on behind the inserted value, so that text is
    // not searched again.
    for (std::size_t at = 0; (at = answer.find("@ACCEPT@", at)) != std::string::npos; at += accept.size())
        answer.replace(at, 8, accept);
    feeder.sendAndEnd(answer);
    const bool ended = loop.runUntil([&] {
        feeder.step();
        feeder.finish();
        return closes > 0;
    }, fuzzRealLimit);
    // Released while the counters its callbacks refer to still exist, and before they are judged.
    client.reset();
    if (finding) return finding;
    if (!ended) return "the client did not end when the server ended its stream";
    if (closes != 1) return "ended " + std::to_string(closes) + " times";
    if (opens && !answer.starts_with("HTTP/1.1 101")) return "opened on an answer that is no 101";
    return std::nullopt;
}

Finding relaySealing(std::string_view input) {
    const auto newline = input.find('\n');
    const std::string_view saltFrame = input.substr(0, newline);
    // "ab\ncd" gives the salt "ab" and the sealed frame "cd"; without a line break the whole input
    // serves as both.
    const std::string_view sealedFrame = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const std::string code = "ABCDEFGH2345";

    // An end that has not begun answers a salt with its own, and only a salt.
    using Verdict = RelaySealing::Verdict;
    RelaySealing fresh(RelayRole::client, code);
    std::optional<std::string> reply;
    const auto salt = fresh.receiveSalt(saltFrame, reply);
    if (reply && salt == Verdict::notMine) return "answered a frame that is no salt";
    if (fresh.isReady() && !reply) return "keys without having sent a salt";
    // Runs only if the input was a salt that produced keys; from then on the same salt must be
    // refused.
    if (fresh.isReady() && fresh.receiveSalt(saltFrame, reply) != Verdict::refused) return "took a second salt";
    // The verdict of the open below is ignored, because an arbitrary frame only has to be handled
    // without a crash.
    std::string json;
    (void)fresh.open(sealedFrame, json);

    RelaySealing host(RelayRole::host, code), client(RelayRole::client, code);
    std::optional<std::string> hostAnswer, clientAnswer;
    // The host sends its salt first, the client accepts it and answers with its own, and the host
    // accepts that without a further answer, which ends the exchange.
    const auto hostSalt = host.beginExchange();
    if (!hostSalt) return "no salt to begin with";
    if (client.receiveSalt(std::string_view(*hostSalt), clientAnswer) != Verdict::accepted || !clientAnswer)
        return "the client did not answer a salt";
    if (host.receiveSalt(std::string_view(*clientAnswer), hostAnswer) != Verdict::accepted || hostAnswer)
        return "the host answered the client's salt";
    if (!host.isReady() || !client.isReady()) return "no keys after an exchange";
    if (host.open(sealedFrame, json) == Verdict::accepted || host.open(saltFrame, json) == Verdict::accepted)
        return "a frame nobody sealed opened";

    const auto sealed = client.seal(input);
    if (!sealed) return "a text could not be sealed";
    std::string opened;
    if (host.open(std::string_view(*sealed), opened) != Verdict::accepted || opened != input) return "a sealed text opened differently";
    // The host has already opened this frame, so a repeat must fail even though its content is
    // genuine.
    if (host.open(std::string_view(*sealed), json) == Verdict::accepted) return "a sealed frame opened twice";
    if (client.open(std::string_view(*sealed), json) == Verdict::accepted) return "a frame opened on the side that sealed it";
    return std::nullopt;
}

Finding linkFraming(std::string_view input) {
    // What a plain reading of the bytes finds: frames until a length out of bounds or the bytes run out.
    std::vector<std::string> expected;
    for (std::size_t at = 0; at + 4 <= input.size();) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into
        // the upper bits of the length.
        const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(input[at + i])); };
        // Big-endian: the bytes 0, 0, 1, 2 give 258, and the next frame then starts 262 bytes
        // further on.
        const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        if (length < 1 || length > std::uint64_t(IslandLinkConfig::maxMessageBytes) || at + 4 + length > input.size()) break;
        // A body that is no command is left out but still stepped over, so the frames after it
        // count. Commands are compared in encoded form, with "?" holding the place of one that
        // cannot be encoded.
        if (const auto command = IslandCommand::decode(input.substr(at + 4, length)))
            expected.push_back(command->encoded().valueOr("?"));
        at += 4 + length;
    }

    std::uint16_t port = 0;
    Feeder feeder;
    feeder.listener = feederSocket(port);
    if (feeder.listener < 0) return "no listening socket on 127.0.0.1";
    VirtualRunLoop loop;
    auto channel = MessageChannel::make(TcpConnection::make(loop, "127.0.0.1", port, TransportSecurity::plainTcp()), loop);
    std::vector<std::string> got;
    int closes = 0;
    Finding finding;
    channel->onReceive = [&](const IslandCommand& command) {
        if (closes) finding = "a command after the channel closed";
        got.push_back(command.encoded().valueOr("?"));
    };
    channel->onClose = [&] { ++closes; };
    channel->start();
    feeder.sendAndEnd(std::string(input));
    const bool closed = loop.runUntil([&] {
        // Until the channel has connected there is no peer to end, so finish() waits for step() to
        // report one.
        if (feeder.step()) feeder.finish();
        return closes > 0;
    }, fuzzRealLimit);
    channel.reset();
    if (finding) return finding;
    if (!closed) return "the channel did not close when the stream ended";
    if (closes != 1) return "closed " + std::to_string(closes) + " times";
    if (got != expected)
        return "handed on " + std::to_string(got.size()) + " commands where the bytes hold " + std::to_string(expected.size());
    return std::nullopt;
}

}
