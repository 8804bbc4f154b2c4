/*
 * Accepts TLS connections on the loopback address, reads HTTP/1.1 requests from them and answers
 * from a table of rules keyed by path. A new connection becomes a session in m_sessions; once it
 * is ready, read collects bytes until a whole request is there, answer looks up the rule and
 * sends, and read is armed again on the same connection. Bodies with a chunk size go out through
 * sendPieces, one piece per completed send. The callbacks hold the session and the m_alive flag
 * weakly and test both before they touch the server, so a late callback does nothing.
 */
#include "Tests/Support/LocalHttpsServer.hpp"

#include <cctype>

#include "Foundation/TcpConnection.hpp"

namespace tarnwick::test {

namespace {

std::string lowerText(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7F can be.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    // A status not listed still gets a phrase, so a test may script any number.
    default: return "Status";
    }
}

// Bounds headers and body together, since read checks the whole buffer after each arrival; a
// request of exactly 1 MiB still passes.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

}

// One client connection and the bytes received on it that no request has used up yet. m_sessions
// owns it.
struct LocalHttpsServer::Session {
    std::shared_ptr<TcpConnection> connection;
    Bytes buffer;
};

LocalHttpsServer::LocalHttpsServer(RunLoop& loop)
    : m_loop(loop), m_certificate(TestCertificate::make("Tarnwick local server")), m_alive(std::make_shared<bool>(true)) {
    // Port 0 lets the system pick a free port, so servers in parallel test runs do not collide;
    // port() tells clients which one it was.
    m_listener = TcpListener::make(loop, "127.0.0.1", 0,
                                   TransportSecurity::server(m_certificate.certificatePem, m_certificate.privateKeyPem))
                     .value();
    // Set before start, so that no connection can arrive without a handler.
    m_listener->newConnectionHandler = [this](std::shared_ptr<TcpConnection> c) { accept(std::move(c)); };
    m_listener->start();
}

// The flag goes down before anything is cancelled: a state handler run from within cancel would
// otherwise erase from m_sessions while the loop below walks it.
LocalHttpsServer::~LocalHttpsServer() {
    *m_alive = false;
    m_listener->cancel();
    for (auto& s : m_sessions) s->connection->cancel();
}

std::uint16_t LocalHttpsServer::port() const { return m_listener->port(); }
std::string LocalHttpsServer::hostAndPort() const { return "127.0.0.1:" + std::to_string(port()); }
std::string LocalHttpsServer::url(const std::string& path) const { return "https://" + hostAndPort() + path; }

// Replaces any earlier rule for the path, its Basic challenge included, as the new rule has an
// empty authorization.
void LocalHttpsServer::respond(const std::string& path, Response response) { m_rules[path] = Rule { std::move(response), {}, {} }; }

// An empty contentType leaves the header out. Content-Length is not set because answer adds it to
// every response.
void LocalHttpsServer::respond(const std::string& path, int status, const std::string& body, const std::string& contentType) {
    Response r;
    r.status = status;
    if (!contentType.empty()) r.headers.emplace_back("Content-Type", contentType);
    r.body = bytesOf(body);
    respond(path, std::move(r));
}

void LocalHttpsServer::redirect(const std::string& path, const std::string& location, int status) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Location", location);
    respond(path, std::move(r));
}

void LocalHttpsServer::requireBasicAuth(const std::string& path, const std::string& user, const std::string& password,
                                        const std::string& realm, Response ok) {
    // The full header value is built once, so answer only has to compare strings; the scheme's
    // spelling and the encoding must match exactly.
    m_rules[path] = Rule { std::move(ok), "Basic " + base64::encode(bytesOf(user + ":" + password)), realm };
}

void LocalHttpsServer::stream(const std::string& path, std::size_t bytes, const std::string& contentType, std::uint8_t fill) {
    Response r;
    r.headers.emplace_back("Content-Type", contentType);
    r.body = Bytes(bytes, fill);
    // A chunk size other than 0 is what sends answer down the sendPieces path. The body itself is
    // held whole in the rule.
    r.chunkSize = 16 * 1024;
    respond(path, std::move(r));
}

std::size_t LocalHttpsServer::hits(const std::string& target) const {
    std::size_t n = 0;
    // The comparison adds 0 or 1. A request for "/a?x=1" does not count for "/a", though the rule
    // of "/a" may have answered it.
    for (const auto& r : m_requests) n += r.target == target;
    return n;
}

void LocalHttpsServer::accept(std::shared_ptr<TcpConnection> connection) {
    auto session = std::make_shared<Session>();
    session->connection = std::move(connection);
    m_sessions.push_back(session);
    // The handler is stored in the connection, which the session owns; a strong pointer in it
    // would be a cycle that keeps both alive.
    std::weak_ptr<Session> weak = session;
    session->connection->stateUpdateHandler = [this, weak, alive = std::weak_ptr<bool>(m_alive)](TcpConnection::State state,
                                                                                               const std::optional<Error>&) {
        const auto live = alive.lock();
        auto s = weak.lock();
        // Must come before any use of `this`, which dangles once the server is gone.
        if (!live || !*live || !s) return;
        // Reading starts only here, after the connection reports itself ready.
        if (state == TcpConnection::State::ready) read(s);
        if (state == TcpConnection::State::failed || state == TcpConnection::State::cancelled)
            std::erase(m_sessions, s);
    };
    session->connection->start();
}

// Receives once and arms itself again as long as more is wanted. No parse state is kept between
// arrivals: the buffer is parsed from its start each time, and nothing is recorded until the
// request is whole.
void LocalHttpsServer::read(const std::shared_ptr<Session>& session) {
    std::weak_ptr<Session> weak = session;
    session->connection->receive(1, 64 * 1024, [this, weak, alive = std::weak_ptr<bool>(m_alive)](Bytes content, bool complete,
                                                                                                  std::optional<Error> error) {
        const auto live = alive.lock();
        auto s = weak.lock();
        if (!live || !*live || !s) return;
        s->buffer.insert(s->buffer.end(), content.begin(), content.end());
        const std::string text = stringOf(s->buffer);
        const auto end = text.find("\r\n\r\n");
        // Without the blank line the headers are unfinished, so more is read, unless the peer
        // ended, an error came or the limit is passed; then the connection is cancelled.
        if (end == std::string::npos || s->buffer.size() > kMaxRequestBytes) {
            if (!complete && !error && s->buffer.size() <= kMaxRequestBytes) read(s);
            else s->connection->cancel();
            return;
        }
        Request request;
        std::size_t line = text.find("\r\n");
        const std::string first = text.substr(0, line);
        const auto sp1 = first.find(' ');
        const auto sp2 = first.rfind(' ');
        request.method = first.substr(0, sp1);
        // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are at
        // 3 and 6, which gives "/a". A line with fewer than two spaces counts as "/".
        request.target = sp1 == std::string::npos || sp2 <= sp1 ? "/" : first.substr(sp1 + 1, sp2 - sp1 - 1);
        // `line` stands on the CRLF before the next header. For "GET /a HTTP/1.1", "Host: x" and
        // the blank line it goes from 15 to 24, which is `end`, and the loop stops. A request
        // without headers has `line` equal to `end` at once.
        while (line < end) {
            const std::size_t next = text.find("\r\n", line + 2);
            const std::string h = text.substr(line + 2, next - line - 2);
            if (const auto colon = h.find(':'); colon != std::string::npos) {
                std::string value = h.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(value.begin());
                // Lower-cased names let the lookups of "content-length" and "authorization" work
                // however the client spells them. Of a repeated header the last value stays.
                request.headers[lowerText(h.substr(0, colon))] = value;
            }
            line = next;
        }
        // A missing or non-numeric Content-Length counts as no body.
        std::size_t length = 0;
        if (const auto it = request.headers.find("content-length"); it != request.headers.end())
            length = std::size_t(std::strtoull(it->second.c_str(), nullptr, 10));
        // The 4 is the blank line's CRLF CRLF, which belongs to neither headers nor body.
        if (s->buffer.size() < end + 4 + length) {
            if (!complete && !error) read(s);
            return;
        }
        request.body.assign(s->buffer.begin() + long(end + 4), s->buffer.begin() + long(end + 4 + length));
        // Removes just this request; bytes that came after it stay as the start of the next one.
        s->buffer.erase(s->buffer.begin(), s->buffer.begin() + long(end + 4 + length));
        answer(s, std::move(request));
        // The connection stays open for the client's next request.
        if (!complete && !error) read(s);
    });
}

void LocalHttpsServer::answer(const std::shared_ptr<Session>& session, Request request) {
    // Recorded before the lookup, so requests answered with 401 or 404 count in hits too. It is a
    // copy, so the empty "authorization" entry that the check below may insert does not show in
    // requests().
    m_requests.push_back(request);
    Response response;
    auto rule = m_rules.find(request.target);
    // The exact target wins, so "/a?x=1" can have its own rule beside "/a"; without one, the query
    // is cut off and "/a" answers.
    if (rule == m_rules.end()) rule = m_rules.find(request.target.substr(0, request.target.find('?')));
    if (rule == m_rules.end()) {
        response.status = 404;
        response.body = bytesOf("not found");
    } else if (!rule->second.authorization.empty() && request.headers["authorization"] != rule->second.authorization) {
        // A request without the header compares as an empty string and lands here as well.
        response.status = 401;
        response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + rule->second.realm + "\"");
    } else {
        // A copy, so the body can be moved out below while the rule keeps its own for the next
        // request.
        response = rule->second.response;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // The length tells the client where the body ends, which an open connection does not. HEAD
    // gets the same length with no body after it.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n\r\n";
    auto connection = session->connection;
    if (response.chunkSize == 0 || request.method == "HEAD") {
        Bytes all = bytesOf(head);
        if (request.method != "HEAD") all.insert(all.end(), response.body.begin(), response.body.end());
        connection->send(std::move(all));
        return;
    }
    connection->send(bytesOf(head));
    sendPieces(session, std::make_shared<Bytes>(std::move(response.body)), 0, response.chunkSize);
}

// Sends the piece at `offset` and, when that send completes, the next, so one piece at a time is
// handed to the connection. A body of 40000 bytes with a chunk of 16384 goes as 16384, 16384 and
// 7232. The callbacks share one body, and `chunk` must not be 0 or the offset would never advance.
void LocalHttpsServer::sendPieces(const std::shared_ptr<Session>& session, std::shared_ptr<Bytes> body, std::size_t offset,
                                  std::size_t chunk) {
    auto connection = session->connection;
    if (offset >= body->size()) return;
    const std::size_t n = std::min(chunk, body->size() - offset);
    std::weak_ptr<Session> weak = session;
    connection->send(Bytes(body->begin() + long(offset), body->begin() + long(offset + n)),
                     [this, weak, body, offset, n, chunk, alive = std::weak_ptr<bool>(m_alive)](std::optional<Error> error) {
                         const auto live = alive.lock();
                         auto s = weak.lock();
                         if (!live || !*live || !s) return;
                         // A client that stopped reading (a body past its limit) ends the stream.
                         if (error) {
                             s->connection->cancel();
                             return;
                         }
                         sendPieces(s, body, offset + n, chunk);
                     });
}

}
