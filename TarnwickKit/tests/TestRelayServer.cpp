/*
 * Plays the relay for the tests: it accepts sockets, answers the WebSocket upgrade, puts each
 * connection into a room as host or client and passes text messages to the opposite end. accept
 * creates a Session and handle reads from it, first the HTTP request and then frames, calling
 * itself again for each further read; joined and left tell the ends about each other. Along the
 * way it records upgrades, pings, close codes and forwarded text for the tests to inspect. Tests
 * can also have it refuse, alter, hold, replay or inject traffic.
 */
#include "TarnwickKit/tests/TestRelayServer.hpp"

#include <cctype>
#include <utility>

#include "TarnwickKit/WebSocketClient.hpp"

namespace tarnwick::test {

using websocket::Opcode;

// A session that is neither open nor ended is still sending its upgrade request. Open means that
// it has joined a room, and ended that it takes no further part. Ended sessions stay in the
// server's list, so every lookup has to test both flags.
struct TestRelayServer::Session {
    std::shared_ptr<TcpConnection> connection;
    Bytes buffer;
    bool open { false };
    bool ended { false };
    std::string room;
    RelayRole role { RelayRole::client };
    // The true demands masked frames, as the WebSocket standard requires of clients.
    websocket::FrameReader reader { 64 * 1024 * 1024, true };
    websocket::MessageAssembler assembler { 64 * 1024 * 1024 };
};

namespace {
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
constexpr std::size_t kForwardBacklog = 1 << 20;

// For example {"t":"host","present":true}.
std::string presence(const char* t, bool present) {
    return std::string("{\"t\":\"") + t + "\",\"present\":" + (present ? "true" : "false") + "}";
}
}

TestRelayServer::TestRelayServer(RunLoop& loop, TransportSecurity security)
    : m_loop(loop), m_secure(security.kind == TransportSecurity::Kind::certificateServer) {
    // Port 0 lets the system choose a free port, which baseURL reads back from the listener.
    // m_secure was set beforehand, since security is moved away here.
    m_listener = TcpListener::make(loop, "127.0.0.1", 0, std::move(security)).value();
    m_listener->newConnectionHandler = [this](std::shared_ptr<TcpConnection> c) { accept(std::move(c)); };
    m_listener->start();
}

TestRelayServer::~TestRelayServer() {
    m_listener->cancel();
    for (auto& s : m_sessions) s->connection->cancel();
}

Url TestRelayServer::baseURL(const std::string& path) const {
    return *Url::parse(std::string(m_secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(m_listener->port()) + path);
}

bool TestRelayServer::hasEnd(RelayRole role) const {
    for (const auto& s : m_sessions)
        if (s->open && !s->ended && s->role == role) return true;
    return false;
}

// Gives at most one session, because a newcomer replaces an older one with the same room and role.
// Null means that the other end is not there.
std::shared_ptr<TestRelayServer::Session> TestRelayServer::other(const Session& session) const {
    for (const auto& s : m_sessions)
        if (s.get() != &session && s->open && !s->ended && s->room == session.room && s->role != session.role) return s;
    return nullptr;
}

void TestRelayServer::sendFrame(Session& to, const std::string& text) {
    to.connection->send(websocket::encodeFrame(Opcode::text, bytesOf(text), false));
}

void TestRelayServer::accept(std::shared_ptr<TcpConnection> connection) {
    auto session = std::make_shared<Session>();
    session->connection = std::move(connection);
    m_sessions.push_back(session);
    // The session owns the connection and the connection owns this handler; a strong pointer here
    // would keep both alive for good.
    std::weak_ptr<Session> weak = session;
    session->connection->stateUpdateHandler = [this, weak](TcpConnection::State state, const std::optional<Error>&) {
        auto s = weak.lock();
        if (!s) return;
        if (state == TcpConnection::State::ready) handle(s);
        else if (state == TcpConnection::State::failed || state == TcpConnection::State::cancelled) left(*s);
    };
    session->connection->start();
}

void TestRelayServer::handle(const std::shared_ptr<Session>& session) {
    std::weak_ptr<Session> weak = session;
    session->connection->receive(1, 256 * 1024, [this, weak](Bytes content, bool complete, std::optional<Error> error) {
        auto s = weak.lock();
        if (!s || s->ended) return;
        // A read may end in the middle of the request or of a frame, so bytes gather here until a
        // whole one is present.
        s->buffer.insert(s->buffer.end(), content.begin(), content.end());
        if (!s->open) {
            const std::string text = stringOf(s->buffer);
            const auto end = text.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (!complete && !error) handle(s);
                return;
            }
            // Removes the request with its blank line. Bytes behind it may already be frames, and
            // they go on to the frame loop in this same call.
            s->buffer.erase(s->buffer.begin(), s->buffer.begin() + long(end + 4));
            Upgrade upgrade;
            std::size_t line = text.find("\r\n");
            const std::string request = text.substr(0, line);
            // Skips "GET " and stops before the last space, so "GET /r/room?role=host HTTP/1.1"
            // gives "/r/room?role=host".
            upgrade.target = request.substr(4, request.rfind(' ') - 4);
            // line stands on the line break before a header. The last header's break is where the
            // blank line begins, so line then equals end and the loop stops.
            while (line < end) {
                const std::size_t next = text.find("\r\n", line + 2);
                const std::string h = text.substr(line + 2, next - line - 2);
                const auto colon = h.find(':');
                if (colon != std::string::npos) {
                    std::string value = h.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
                    // Header names do not depend on case, so they are stored in lower case for
                    // lookup. A repeated header keeps its last value.
                    upgrade.headers[lower(h.substr(0, colon))] = value;
                }
                line = next;
            }
            // Recorded before the decision, so that refused attempts are listed with their times
            // as well.
            upgrade.at = m_loop.uptime();
            m_upgrades.push_back(upgrade);
            const auto roomAt = upgrade.target.find("/r/");
            const auto query = upgrade.target.find("?role=");
            // A missing header reads as an empty string and counts as not authorized. Only the
            // scheme is checked here; the tests compare the value.
            const bool authorized = upgrade.headers["authorization"].rfind("Bearer ", 0) == 0;
            if (m_refuseAll || !authorized || roomAt == std::string::npos || query == std::string::npos) {
                ++m_refusals;
                // The connection is cancelled once the answer has been sent, because cancelling
                // straight away could cut it off.
                s->connection->send(bytesOf("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"),
                                    [c = s->connection](std::optional<Error>) { c->cancel(); });
                s->ended = true;
                return;
            }
            // In "/r/room?role=host" the room is what lies between "/r/" and "?role=". Any role
            // other than "host" is taken as client.
            s->room = upgrade.target.substr(roomAt + 3, query - roomAt - 3);
            s->role = upgrade.target.substr(query + 6) == "host" ? RelayRole::host : RelayRole::client;
            const std::string accept = websocket::acceptKey(upgrade.headers["sec-websocket-key"]);
            s->connection->send(bytesOf("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                        "Sec-WebSocket-Accept: " + accept + "\r\n\r\n"));
            // One end of each role per room: a newcomer replaces the old one.
            for (auto& old : m_sessions)
                if (old != s && old->open && !old->ended && old->room == s->room && old->role == s->role) {
                    // Marked as ended before the cancel, so left sends no absence message: the
                    // place in the room is being taken over, not given up.
                    old->ended = true;
                    old->connection->cancel();
                }
            // Set only after the 101 answer is queued, so no frame from the other end can get
            // ahead of it.
            s->open = true;
            joined(s);
        }
        // One read can bring several frames, so all complete ones are handled; a partial one waits
        // in the buffer for the next read.
        while (!s->ended) {
            websocket::Frame frame;
            const auto status = s->reader.next(s->buffer, frame);
            if (status == websocket::FrameReader::Status::needMore) break;
            if (status == websocket::FrameReader::Status::error) {
                s->connection->cancel();
                return;
            }
            if (frame.opcode == Opcode::ping) {
                m_pingTimes.push_back(m_loop.uptime());
                s->connection->send(websocket::encodeFrame(Opcode::pong, frame.payload, false));
                continue;
            }
            if (frame.opcode == Opcode::pong) continue;
            if (frame.opcode == Opcode::close) {
                // The code is the first two bytes, high byte first: 3 and 233 give 3 × 256 + 233 =
                // 1001.
                if (frame.payload.size() >= 2) m_closeCodes.push_back((int(frame.payload[0]) << 8) | frame.payload[1]);
                s->connection->send(websocket::encodeFrame(Opcode::close, frame.payload, false),
                                    [c = s->connection](std::optional<Error>) { c->cancel(); });
                // Reports the departure now. The cancel that follows calls left again, which then
                // does nothing.
                left(*s);
                return;
            }
            std::optional<std::pair<Bytes, bool>> message;
            if (!s->assembler.add(std::move(frame), message)) {
                s->connection->cancel();
                return;
            }
            if (!message) continue;
            std::string text = stringOf(message->first);
            // Texts of 20 characters or fewer pass unchanged and leave the request armed for the
            // next one.
            if (m_alter == s->role && text.size() > 20) {
                const std::size_t at = text.size() / 2;
                // Choosing "B" where an "A" already stands makes sure that the text really
                // changes.
                text[at] = text[at] == 'A' ? 'B' : 'A';
                m_alter.reset();
            }
            // Holds the text as altered, and held messages too. Presence messages, replays and
            // releases bypass this list.
            m_forwarded.push_back({ s->room, s->role, text });
            if (m_hold == s->role) {
                m_held = m_forwarded.back();
                m_hold.reset();
                continue;
            }
            // With nobody at the other end the text is dropped, though it stays on record.
            if (auto to = other(*s)) sendFrame(*to, text);
        }
        if (complete || error) return left(*s);
        // As a relay must: while the other end has much waiting to be sent, read nothing more from this one.
        auto to = other(*s);
        if (!to || to->connection->queuedBytes() < kForwardBacklog) return handle(s);
        // The empty send joins the queue behind the backlog, and reading goes on when it
        // completes. Since no receive is pending until then, the slow end holds back the fast one.
        to->connection->send({}, [this, weak](std::optional<Error>) {
            if (auto s = weak.lock(); s && !s->ended) handle(s);
        });
    });
}

void TestRelayServer::joined(const std::shared_ptr<Session>& session) {
    // The first to arrive finds nobody and hears nothing. The second triggers both messages: the
    // host is told of a "peer", the client of a "host".
    auto peer = other(*session);
    if (!peer) return;
    Session& host = session->role == RelayRole::host ? *session : *peer;
    Session& client = session->role == RelayRole::host ? *peer : *session;
    sendFrame(host, presence("peer", true));
    sendFrame(client, presence("host", true));
}

void TestRelayServer::left(Session& session) {
    if (session.ended && !session.open) return;
    // left can run more than once for a session, by its close frame and again by the connection's
    // state change. Only the call that finds it open and not ended tells the other end.
    const bool wasOpen = session.open && !session.ended;
    session.ended = true;
    if (!wasOpen) return;
    session.open = false;
    auto peer = other(session);
    if (peer) sendFrame(*peer, presence(session.role == RelayRole::host ? "host" : "peer", false));
}

// Goes to whoever now holds the opposite role in that room, even if that end joined after the
// frame was first sent. An index past the record throws.
void TestRelayServer::replay(std::size_t index) {
    const Forwarded& f = m_forwarded.at(index);
    for (const auto& s : m_sessions)
        if (s->open && !s->ended && s->room == f.room && s->role != f.from) sendFrame(*s, f.text);
}

void TestRelayServer::releaseHeld() {
    if (!m_held) return;
    // The exchange empties m_held, so a second call sends nothing.
    const Forwarded held = *std::exchange(m_held, std::nullopt);
    for (const auto& s : m_sessions)
        if (s->open && !s->ended && s->room == held.room && s->role != held.from) sendFrame(*s, held.text);
}

// The bytes go out as they are, to that role in every room, so the caller supplies the framing and
// can send a header without its payload.
void TestRelayServer::sendRaw(RelayRole to, const Bytes& bytes) {
    for (const auto& s : m_sessions)
        if (s->open && !s->ended && s->role == to) s->connection->send(bytes);
}

void TestRelayServer::dropAll() {
    for (auto& s : m_sessions) {
        // With the flags set first, left stays silent and no end is told that its partner went.
        s->ended = true;
        s->open = false;
        s->connection->cancel();
    }
}

}
