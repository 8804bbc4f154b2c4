#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tests/Support/TestCertificates.hpp"

namespace tarnwick {
class TcpConnection;
class TcpListener;
}

namespace tarnwick::test {

// An HTTPS server on 127.0.0.1 for tests, on Foundation's TLS listener with a fresh test certificate that a
// client trusts as its authority. It answers by script, per path (the query included, else the path alone):
// fixed responses, redirects, a basic-auth challenge and bodies streamed in pieces. Connections stay open for
// the next request. Runs on the loop it is given; its clients must turn that loop.
class LocalHttpsServer {
public:
    struct Response {
        int status { 200 };
        std::vector<std::pair<std::string, std::string>> headers;
        Bytes body;
        // Sent in pieces of this many bytes, each after the last was taken (0: at once).
        std::size_t chunkSize { 0 };
    };
    struct Request {
        std::string method;
        std::string target;  // the path and query, as sent
        std::map<std::string, std::string> headers;  // names lower-cased
        Bytes body;
    };

    explicit LocalHttpsServer(RunLoop& loop = RunLoop::main());
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    std::uint16_t port() const;
    // "127.0.0.1:<port>", and "https://127.0.0.1:<port>" + path.
    std::string hostAndPort() const;
    std::string url(const std::string& path) const;
    // The authority a client trusts to reach this server.
    const std::string& certificatePem() const { return m_certificate.certificatePem; }

    void respond(const std::string& path, Response response);
    void respond(const std::string& path, int status, const std::string& body, const std::string& contentType = "text/plain");
    // Answers with `status` and a Location of `location` (absolute, or a path on this server).
    void redirect(const std::string& path, const std::string& location, int status = 302);
    // Answers 401 with a Basic challenge of `realm` until a request carries `user` and `password`; then `ok`.
    void requireBasicAuth(const std::string& path, const std::string& user, const std::string& password,
                          const std::string& realm, Response ok);
    // A body of `bytes` bytes of `fill`, streamed in 16 KiB pieces, announced with its length.
    void stream(const std::string& path, std::size_t bytes, const std::string& contentType = "application/octet-stream",
                std::uint8_t fill = 'x');

    const std::vector<Request>& requests() const { return m_requests; }
    // Requests whose target is exactly this.
    std::size_t hits(const std::string& target) const;

private:
    struct Rule {
        Response response;
        std::string authorization;  // when set, "Basic …" the request must carry
        std::string realm;
    };
    struct Session;
    void accept(std::shared_ptr<TcpConnection> connection);
    void read(const std::shared_ptr<Session>& session);
    void answer(const std::shared_ptr<Session>& session, Request request);
    void sendPieces(const std::shared_ptr<Session>& session, std::shared_ptr<Bytes> body, std::size_t offset, std::size_t chunk);

    RunLoop& m_loop;
    TestCertificate m_certificate;
    std::shared_ptr<TcpListener> m_listener;
    std::map<std::string, Rule> m_rules;
    std::vector<Request> m_requests;
    std::vector<std::shared_ptr<Session>> m_sessions;
    std::shared_ptr<bool> m_alive;
};

}
