/*
 * Runs the client side of a WebSocket over a TCP or TLS connection, from the HTTP upgrade to the
 * closing frame. Received bytes gather in one buffer; the response header is taken off it first,
 * then frames are cut from it, and data frames are joined into messages while control frames are
 * handled at once. The open flag separates the two phases, and the ended flag stops later work in
 * both. Callbacks given to the connection and the loop mostly hold weak references, so a pending
 * read or timer does not keep the client alive.
 */
#include "TarnwickKit/WebSocketClient.hpp"

#include <algorithm>
#include <cctype>

#include "Foundation/Crypto.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/TcpConnection.hpp"

namespace tarnwick {

namespace websocket {

namespace {
constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Control opcodes have the high bit of their four set, so 8 to 15 count, including the unassigned
// ones.
bool isControl(Opcode op) { return std::uint8_t(op) >= 8; }
}

Bytes encodeFrame(Opcode opcode, const Bytes& payload, bool masked, bool fin, std::optional<std::uint32_t> maskKey) {
    Bytes out;
    // 14 is the largest header: 2 fixed bytes, 8 of extended length and 4 of mask.
    out.reserve(payload.size() + 14);
    out.push_back(std::uint8_t((fin ? 0x80 : 0) | std::uint8_t(opcode)));
    const std::uint8_t maskBit = masked ? 0x80 : 0;
    const std::size_t n = payload.size();
    // The length takes the shortest of three forms. A payload of 5 bytes is written as 5 in the
    // second byte; 300 bytes become 126 followed by 0x01 0x2C; from 65,536 on, 127 is followed by
    // eight bytes, highest first.
    if (n < 126) {
        out.push_back(std::uint8_t(maskBit | n));
    } else if (n <= 0xFFFF) {
        out.push_back(maskBit | 126);
        out.push_back(std::uint8_t(n >> 8));
        out.push_back(std::uint8_t(n));
    } else {
        out.push_back(maskBit | 127);
        for (int i = 7; i >= 0; --i) out.push_back(std::uint8_t(std::uint64_t(n) >> (8 * i)));
    }
    if (!masked) {
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
    std::uint8_t mask[4];
    if (maskKey) {
        // The key goes out highest byte first, so 0x01020304 gives the mask bytes 1, 2, 3, 4.
        for (int i = 0; i < 4; ++i) mask[i] = std::uint8_t(*maskKey >> (8 * (3 - i)));
    } else {
        auto random = crypto::randomBytes(4);
        for (int i = 0; i < 4; ++i) mask[i] = random ? (*random)[std::size_t(i)] : 0;
    }
    out.insert(out.end(), mask, mask + 4);
    // XOR with the repeating four bytes is its own inverse, so the receiver undoes it with the
    // same step.
    for (std::size_t i = 0; i < n; ++i) out.push_back(payload[i] ^ mask[i % 4]);
    return out;
}

// The protocol prescribes SHA-1 here; the result shows that the server read this key and speaks
// WebSocket, and serves no secrecy.
std::string acceptKey(std::string_view key) {
    return base64::encode(crypto::insecureSha1(std::string(key) + std::string(kGuid)));
}

// Nothing is written to `offset` or `frame` until the whole frame is present, so after needMore
// the caller can retry from the same place with more bytes. `offset` must not exceed the buffer's
// size, or the unsigned subtraction wraps.
FrameReader::Status FrameReader::next(const Bytes& buffer, std::size_t& offset, Frame& frame) {
    const std::uint8_t* at = buffer.data() + offset;
    const std::size_t size = buffer.size() - offset;
    if (size < 2) return Status::needMore;
    const bool fin = at[0] & 0x80;
    // These three bits belong to extensions, and the handshake asks for none.
    if (at[0] & 0x70) return Status::error;
    const auto opcode = Opcode(at[0] & 0x0F);
    const bool masked = at[1] & 0x80;
    if (masked != m_expectMasked) return Status::error;
    std::uint64_t length = at[1] & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
        if (size < 4) return Status::needMore;
        length = (std::uint64_t(at[2]) << 8) | at[3];
        header = 4;
    } else if (length == 127) {
        if (size < 10) return Status::needMore;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | at[2 + std::size_t(i)];
        header = 10;
    }
    // Control frames may not be fragmented or carry more than 125 bytes, so they can sit between
    // the fragments of a message.
    if (isControl(opcode) && (length > 125 || !fin)) return Status::error;
    // Checked before waiting for the payload: an oversized frame is refused from its header
    // instead of being buffered, and a huge 64-bit length does not reach the sum below.
    if (length > m_maxPayload) return Status::error;
    const std::size_t maskBytes = masked ? 4 : 0;
    if (size < header + maskBytes + length) return Status::needMore;
    frame.fin = fin;
    frame.opcode = opcode;
    const std::uint8_t* payload = at + header + maskBytes;
    frame.payload.assign(payload, payload + length);
    if (masked)
        for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] ^= at[header + (i % 4)];
    offset += header + maskBytes + std::size_t(length);
    return Status::frame;
}

FrameReader::Status FrameReader::next(Bytes& buffer, Frame& frame) {
    std::size_t offset = 0;
    const Status status = next(buffer, offset, frame);
    // Erasing moves all remaining bytes forward for each frame, which is why handleBytes uses the
    // offset form for runs.
    if (status == Status::frame) buffer.erase(buffer.begin(), buffer.begin() + long(offset));
    return status;
}

// A text frame "Hel" without fin, then a continuation "lo" with fin, yields "Hello" as text. The
// type comes from the first frame because continuations carry none. A false result leaves the
// partial state as it was, so the caller should give up the stream.
bool MessageAssembler::add(Frame frame, std::optional<std::pair<Bytes, bool>>& complete) {
    complete.reset();
    if (frame.opcode == Opcode::continuation) {
        if (!m_inMessage) return false;
    } else {
        if (m_inMessage) return false;
        // Also turns away the reserved opcodes, which the frame reader lets through.
        if (frame.opcode != Opcode::text && frame.opcode != Opcode::binary) return false;
        m_inMessage = true;
        m_binary = frame.opcode == Opcode::binary;
        m_partial.clear();
    }
    // The bound applies to the joined size, so many small fragments cannot exceed it together.
    if (m_partial.size() + frame.payload.size() > m_maxMessage) return false;
    m_partial.insert(m_partial.end(), frame.payload.begin(), frame.payload.end());
    if (frame.fin) {
        complete.emplace(std::move(m_partial), m_binary);
        m_partial = {};
        m_inMessage = false;
    }
    return true;
}

}

namespace {
Error socketError(std::string message) { return Error("tarnwick.websocket", 1, std::move(message)); }

std::string lowered(std::string s) {
    // The cast matters: std::tolower is undefined for negative char values.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

constexpr std::size_t kMaxResponseHeader = 16 * 1024;
}

std::shared_ptr<WebSocketClient> WebSocketClient::make(RunLoop& loop, Options options) {
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required because the methods call shared_from_this().
    return std::shared_ptr<WebSocketClient>(new WebSocketClient(loop, std::move(options)));
}

// The reader and assembler take their bound from m_options, since `options` has already been moved
// from. The reader expects unmasked frames, as servers send them.
WebSocketClient::WebSocketClient(RunLoop& loop, Options options)
    : m_loop(loop), m_options(std::move(options)), m_reader(m_options.maxMessageBytes, false),
      m_assembler(m_options.maxMessageBytes) {}

// After close() the connection lives on until its close frame has gone out.
WebSocketClient::~WebSocketClient() {
    if (m_connection && !m_ended) m_connection->cancel();
}

void WebSocketClient::start() {
    const std::string scheme = lowered(m_options.url.scheme().value_or(""));
    const auto host = m_options.url.host();
    if ((scheme != "ws" && scheme != "wss") || !host) {
        // Posted rather than called directly, so onClose does not run inside start().
        m_loop.post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->end(socketError("Not a WebSocket URL."));
        });
        return;
    }
    const bool secure = scheme == "wss";
    const auto port = std::uint16_t(m_options.url.port().value_or(secure ? 443 : 80));
    auto security = secure ? TransportSecurity::verified(*host, m_options.trustedCertificatesPem) : TransportSecurity::plainTcp();
    m_connection = TcpConnection::make(m_loop, *host, port, std::move(security));
    std::weak_ptr<WebSocketClient> weak = shared_from_this();
    // The connection stores this handler and the client owns the connection; a strong capture
    // would make a cycle that keeps both alive.
    m_connection->stateUpdateHandler = [weak](TcpConnection::State state, const std::optional<Error>& error) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        if (state == TcpConnection::State::ready) {
            self->sendHandshake();
            self->readMore();
        } else if (state == TcpConnection::State::failed || state == TcpConnection::State::waiting ||
                   state == TcpConnection::State::cancelled) {
            self->end(error.value_or(socketError("The connection ended.")));
        }
    };
    // One deadline covers connecting and the upgrade together; once the socket is open, the timer
    // does nothing.
    m_loop.scheduleAt(m_loop.uptime() + m_options.timeout, 0, RunLoopMode::common, [weak] {
        auto self = weak.lock();
        if (self && !self->m_open && !self->m_ended) self->end(socketError("The request timed out."));
    });
    m_connection->start();
}

void WebSocketClient::sendHandshake() {
    auto random = crypto::randomBytes(16);
    m_key = base64::encode(random ? random.value() : Bytes(16, 0));
    const auto& parts = m_options.url.components();
    std::string target = parts.percentEncodedPath.empty() ? "/" : parts.percentEncodedPath;
    if (parts.percentEncodedQuery) target += "?" + *parts.percentEncodedQuery;
    std::string hostHeader = parts.percentEncodedHost.value_or("");
    // An IPv6 host needs brackets to keep its colons apart from the port: ::1 with port 8080
    // becomes [::1]:8080.
    if (hostHeader.find(':') != std::string::npos) hostHeader = "[" + hostHeader + "]";
    // A port is added just when the URL names one; the scheme's default is left out.
    if (parts.port) hostHeader += ":" + std::to_string(*parts.port);
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key +
                          "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : m_options.headers) request += name + ": " + value + "\r\n";
    request += "\r\n";
    m_connection->send(bytesOf(request));
}

void WebSocketClient::readMore() {
    if (m_ended) return;
    std::weak_ptr<WebSocketClient> weak = shared_from_this();
    // Each completion asks for the next read, so one receive is outstanding at a time.
    m_connection->receive(1, 64 * 1024, [weak](Bytes content, bool isComplete, std::optional<Error> error) {
        auto self = weak.lock();
        if (!self || self->m_ended) return;
        self->m_buffer.insert(self->m_buffer.end(), content.begin(), content.end());
        // Bytes are handled before the error or end flag, so messages that arrive together with
        // the end of the stream are still delivered.
        self->handleBytes();
        if (self->m_ended) return;
        if (error) return self->end(error);
        if (isComplete) return self->end(socketError("The server ended the connection."));
        self->readMore();
    });
}

// Returns true once the upgrade is accepted and the client is still running. False means either
// that more bytes are needed or that the client has ended.
bool WebSocketClient::handleResponseHeader() {
    const std::string_view text(reinterpret_cast<const char*>(m_buffer.data()), m_buffer.size());
    const auto end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (m_buffer.size() > kMaxResponseHeader) this->end(socketError("The server's answer is too long."));
        return false;
    }
    // A copy is needed because `text` views m_buffer, which the next line changes. Whatever
    // follows the blank line stays in the buffer as the first frames.
    const std::string header(text.substr(0, end));
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(end + 4));
    std::size_t lineEnd = header.find("\r\n");
    const std::string status = header.substr(0, lineEnd);
    if (status.rfind("HTTP/1.1 101", 0) != 0) {
        this->end(socketError("The server refused the upgrade: " + status));
        return false;
    }
    std::string upgrade, connection, accept;
    // `lineEnd` sits on the line break before the next header line; with a status line alone it is
    // npos and the loop is skipped.
    while (lineEnd != std::string::npos) {
        const std::size_t next = header.find("\r\n", lineEnd + 2);
        const std::string line = header.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        lineEnd = next;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = lowered(trimmed(line.substr(0, colon)));
        const std::string value = trimmed(line.substr(colon + 1));
        if (name == "upgrade") upgrade = lowered(value);
        else if (name == "connection") connection = lowered(value);
        else if (name == "sec-websocket-accept") accept = value;
    }
    // Connection is searched rather than compared because it may be a list, such as "keep-alive,
    // Upgrade". The accept value keeps its case, since base64 is case-sensitive.
    if (upgrade != "websocket" || connection.find("upgrade") == std::string::npos || accept != websocket::acceptKey(m_key)) {
        this->end(socketError("The server's answer is not a WebSocket upgrade."));
        return false;
    }
    // Set before the callback so that onOpen can already send. The callback may also close the
    // socket, hence the check on return.
    m_open = true;
    if (onOpen) onOpen();
    return !m_ended;
}

void WebSocketClient::handleBytes() {
    // Holds the client through the loop, since a callback may drop the last outside reference.
    auto self = shared_from_this();
    if (!m_open && !handleResponseHeader()) return;
    std::size_t offset = 0;
    // Tested before each frame: once a callback closes the socket, frames left in the buffer are
    // not delivered.
    while (!m_ended) {
        websocket::Frame frame;
        const auto status = m_reader.next(m_buffer, offset, frame);
        if (status == websocket::FrameReader::Status::needMore) break;
        if (status == websocket::FrameReader::Status::error) return end(socketError("The message is too long or malformed."));
        handleFrame(std::move(frame));
    }
    // Frames already read are dropped in one erase; an incomplete one stays at the front for the
    // next read.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(std::min(offset, m_buffer.size())));
}

void WebSocketClient::handleFrame(websocket::Frame frame) {
    using websocket::Opcode;
    switch (frame.opcode) {
    case Opcode::ping:
        // With pings A, B and C arriving while the pong for A is still queued, C overwrites B, and
        // the replies are A and C.
        if (m_pongQueued) m_nextPong = std::move(frame.payload);
        else sendPong(std::move(frame.payload));
        return;
    case Opcode::pong:
        if (!m_pongs.empty()) {
            // Pongs are matched to pings by order, not payload. The handler leaves the queue
            // before it runs, so it may send another ping.
            auto handler = std::move(m_pongs.front());
            m_pongs.pop_front();
            if (handler) handler(std::nullopt);
        }
        return;
    case Opcode::close: {
        Bytes code(frame.payload.begin(), frame.payload.begin() + long(std::min<std::size_t>(2, frame.payload.size())));
        m_connection->send(websocket::encodeFrame(Opcode::close, code, true));
        return end(socketError("The server closed the connection."));
    }
    default: {
        std::optional<std::pair<Bytes, bool>> message;
        if (!m_assembler.add(std::move(frame), message)) return end(socketError("The message is too long or malformed."));
        if (message && onMessage) onMessage(message->first, message->second);
        return;
    }
    }
}

void WebSocketClient::sendPong(Bytes payload) {
    m_pongQueued = true;
    m_connection->send(websocket::encodeFrame(websocket::Opcode::pong, payload, true),
                       [weak = weak_from_this()](std::optional<Error> error) {
                           auto self = weak.lock();
                           if (!self) return;
                           // Clearing the flag comes first; the recursive call sets it again if a
                           // newer ping is waiting.
                           self->m_pongQueued = false;
                           if (error || self->m_ended || !self->m_nextPong) return;
                           Bytes next = std::move(*self->m_nextPong);
                           self->m_nextPong.reset();
                           self->sendPong(std::move(next));
                       });
}

std::size_t WebSocketClient::queuedBytes() const { return m_connection ? m_connection->queuedBytes() : 0; }

void WebSocketClient::sendText(const std::string& text, std::function<void(std::optional<Error>)> completion) {
    if (m_ended || !m_open) {
        // The completion runs right here, before sendText returns.
        if (completion) completion(socketError("The socket is not open."));
        return;
    }
    m_connection->send(websocket::encodeFrame(websocket::Opcode::text, bytesOf(text), true), std::move(completion));
}

void WebSocketClient::sendPing(std::function<void(std::optional<Error>)> pongHandler) {
    if (m_ended || !m_open) {
        if (pongHandler) pongHandler(socketError("The socket is not open."));
        return;
    }
    // An empty handler is queued too, so later pongs still meet their own pings.
    m_pongs.push_back(std::move(pongHandler));
    m_connection->send(websocket::encodeFrame(websocket::Opcode::ping, {}, true));
}

void WebSocketClient::end(std::optional<Error> error) {
    if (m_ended) return;
    // Set before any callback, so a handler that calls close() or causes another end() returns at
    // once.
    m_ended = true;
    auto self = shared_from_this();
    if (m_connection) m_connection->cancel();
    // Moved out so the loop walks a list that handlers cannot change.
    auto pongs = std::move(m_pongs);
    for (auto& handler : pongs)
        if (handler) handler(error.value_or(socketError("The socket closed.")));
    if (onClose) onClose(error);
}

// Marks the client ended itself instead of going through end(), which is what keeps onClose
// silent.
void WebSocketClient::close(std::uint16_t code) {
    if (m_ended) return;
    m_ended = true;
    auto pongs = std::move(m_pongs);
    if (!m_connection) return;
    // Before the upgrade completes there is no WebSocket to close, so the connection is cancelled
    // without a frame.
    if (!m_open) {
        m_connection->cancel();
        return;
    }
    // The close frame goes out first; the socket ends once it has been handed over.
    const Bytes payload { std::uint8_t(code >> 8), std::uint8_t(code) };
    m_connection->send(websocket::encodeFrame(websocket::Opcode::close, payload, true),
                       [connection = m_connection](std::optional<Error>) { connection->cancel(); });
}

}
