/*
 * Runs TCP connections and their listener on a run loop with non-blocking sockets, optionally
 * under TLS. An outgoing connection goes through connect, handshake and ready; an accepted one
 * enters with an open descriptor and skips the connect. From then on updateWatch() derives the
 * watched events from the current flags, so code that changes those flags has to call it
 * afterwards. Sends wait in a queue that writePending() drains, while incoming bytes gather in a
 * buffer from which pumpReceive() serves the one waiting receive. Callbacks may re-enter the
 * object, cancel it or drop its last owner, which is why methods hold a shared_ptr to themselves
 * and check the state again after calling out.
 */
#include "Foundation/TcpConnection.hpp"

#include "Foundation/CryptoBackend.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tarnwick {

namespace {
// One read takes at most this much; it is also the size of a stack buffer in readAvailable().
constexpr std::size_t kReadChunk = 64 * 1024;
// Serves twice: how far reading may run past what the receiver asked for, and how many consumed
// bytes may sit at the front of the input buffer before pumpReceive() considers erasing them.
constexpr std::size_t kReadAhead = 256 * 1024;

// OpenSSL writes to the socket itself, so a peer that went away would raise SIGPIPE; the error from the
// write says the same thing without ending the process.
void ignoreBrokenPipes() {
    // The signal disposition belongs to the whole process, so it is set once, however many
    // connections and listeners are made.
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

Error tcpError(std::string message) { return Error(kTcpErrorDomain, 1, std::move(message)); }

}

// Defined here and only declared in the header, so users of the header do not need the crypto
// types. The unique_ptr that holds it needs the complete type wherever it destroys one.
struct TcpConnection::Tls {
    std::unique_ptr<crypto::TlsSession> session;
};

namespace {
using Tls = TcpConnection::Tls;
using Step = crypto::TlsSession::Step;

// Fails in two ways, both as a TCP error: there is no crypto backend, or the backend returns no
// session and explains why in `error`. On success the session is not yet tied to a socket;
// attach() does that later.
Result<std::unique_ptr<Tls>> makeTls(const TransportSecurity& security, bool server) {
    crypto::Backend* backend = crypto::cryptoBackend();
    if (!backend) return tcpError("TLS is not available: the crypto module could not be loaded");
    std::string error;
    auto tls = std::make_unique<Tls>();
    tls->session = backend->makeTls(security, server, error);
    if (!tls->session) return tcpError(error);
    return tls;
}
}

TransportSecurity TransportSecurity::psk(Bytes key, Bytes identity) {
    TransportSecurity s;
    s.kind = Kind::preSharedKey;
    s.preSharedKey = std::move(key);
    s.identity = std::move(identity);
    return s;
}

TransportSecurity TransportSecurity::verified(std::string serverName, std::optional<std::string> trustedPem) {
    TransportSecurity s;
    s.kind = Kind::verifiedClient;
    s.serverName = std::move(serverName);
    s.trustedCertificatesPem = std::move(trustedPem);
    return s;
}

TransportSecurity TransportSecurity::server(std::string certificatePem, std::string privateKeyPem) {
    TransportSecurity s;
    s.kind = Kind::certificateServer;
    s.certificatePem = std::move(certificatePem);
    s.privateKeyPem = std::move(privateKeyPem);
    return s;
}

// Calls new directly because the constructor is private and out of reach for make_shared. The -1
// marks the connection as outgoing. Ownership by a shared_ptr is required, since the methods use
// shared_from_this().
std::shared_ptr<TcpConnection> TcpConnection::make(RunLoop& loop, std::string host, std::uint16_t port,
                                                   TransportSecurity security) {
    return std::shared_ptr<TcpConnection>(new TcpConnection(loop, std::move(host), port, std::move(security), -1));
}

// Takes ownership of `fd`. A descriptor of 0 or more means the listener accepted it, which later
// selects the TLS server role and skips the connect.
TcpConnection::TcpConnection(RunLoop& loop, std::string host, std::uint16_t port, TransportSecurity security, int fd)
    : m_loop(loop), m_host(std::move(host)), m_port(port), m_security(std::move(security)), m_accepted(fd >= 0),
      m_fd(fd) {
    ignoreBrokenPipes();
}

// Only releases the socket and the watch. Completions still waiting are dropped without being
// called, so an owner who needs them to run calls cancel() first.
TcpConnection::~TcpConnection() { closeSocket(); }

std::string TcpConnection::negotiatedProtocol() const {
    return m_tls && m_state == State::ready ? m_tls->session->protocol() : "";
}

std::uint16_t TcpConnection::negotiatedCipherSuite() const {
    if (!m_tls || m_state != State::ready) return 0;
    return m_tls->session->cipherSuite();
}

// The handler may release the last outside reference, so `self` keeps the object alive until it
// returns.
void TcpConnection::report(State state, const std::optional<Error>& error) {
    auto self = shared_from_this();
    if (stateUpdateHandler) stateUpdateHandler(state, error);
}

void TcpConnection::start() {
    // A connection starts once; after a cancel or a failure this does nothing.
    if (m_state != State::setup) return;
    m_state = State::preparing;
    report(State::preparing, std::nullopt);
    // The handler that just ran may have cancelled the connection.
    if (m_state != State::preparing) return;
    if (m_security.kind != TransportSecurity::Kind::plain) {
        auto tls = makeTls(m_security, m_accepted);
        if (!tls) {
            // Reported on a later turn, as every other failure is.
            m_loop.post([weak = weak_from_this(), error = tls.error()] {
                // A cancel may come between the post and this turn, and a closed connection must
                // not report a failure as well. The weak pointer lets the connection go away while
                // the callback waits.
                if (auto self = weak.lock(); self && self->m_state == State::preparing) self->fail(State::failed, error);
            });
            return;
        }
        m_tls = std::move(tls).value();
    }
    if (m_accepted) {
        if (m_tls) {
            // The TCP connection already exists, so the handshake can begin. It is posted, which
            // lets start() return before anything further is reported; a cancel in between clears
            // m_handshaking and the callback does nothing.
            m_tls->session->attach(m_fd, true);
            m_handshaking = true;
            m_loop.post([weak = weak_from_this()] {
                if (auto self = weak.lock(); self && self->m_handshaking) self->driveHandshake();
            });
        } else {
            m_loop.post([weak = weak_from_this()] {
                if (auto self = weak.lock(); self && self->m_state == State::preparing) self->becomeReady();
            });
        }
        return;
    }
    connectSocket();
}

void TcpConnection::connectSocket() {
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(m_port);
    const int status = getaddrinfo(m_host.c_str(), service.c_str(), &hints, &found);
    if (status != 0 || !found) {
        const Error error = tcpError(std::string("Could not resolve host: ") + gai_strerror(status));
        m_loop.post([weak = weak_from_this(), error] {
            if (auto self = weak.lock(); self && self->m_state == State::preparing) self->fail(State::failed, error);
        });
        return;
    }
    // Non-blocking, so that connect() returns at once and the loop waits for the outcome.
    m_fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int rc = -1;
    // Holds the reason if socket() failed; otherwise it is replaced after connect(). The value is
    // saved because freeaddrinfo() may change errno before it is reported.
    int err = errno;
    if (m_fd >= 0) {
        const int one = 1;
        // Turns off Nagle's delay, so small writes go out without waiting for earlier ones to be
        // acknowledged.
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        rc = ::connect(m_fd, found->ai_addr, found->ai_addrlen);
        err = errno;
    }
    freeaddrinfo(found);
    if (m_fd < 0 || (rc != 0 && err != EINPROGRESS)) {
        const Error error = Error::posix(err, "connect");
        m_loop.post([weak = weak_from_this(), error] {
            if (auto self = weak.lock(); self && self->m_state == State::preparing) self->fail(State::failed, error);
        });
        return;
    }
    // A connect that succeeded at once takes this path too: the socket is already writable, and
    // onEvents() then finds no socket error.
    m_connecting = true;
    updateWatch();
}

// Works out the wanted events from scratch and replaces the watch only if they changed. Calling it
// too often is harmless; missing a call after a flag or queue change can leave the connection
// waiting for an event nobody watches.
void TcpConnection::updateWatch() {
    unsigned events = 0;
    if (m_fd >= 0) {
        // The end of a non-blocking connect, good or bad, shows as the socket becoming writable.
        if (m_connecting) events = fdWritable;
        else if (m_handshaking) events = fdReadable | (m_handshakeWantsWrite ? unsigned(fdWritable) : 0u);
        else if (m_state == State::ready) {
            // Without a waiting receive nothing is read, so the kernel's buffer fills and TCP
            // slows the peer down. After the peer's end the socket would stay readable for good
            // and wake the loop without pause.
            if (m_receive && !m_peerEnded && !readingPaused()) events |= fdReadable;
            // Writability is watched only while bytes wait, because an idle socket is nearly
            // always writable.
            if (!m_out.empty()) events |= fdWritable;
        }
    }
    // The second half compares whether a watch exists with whether one is needed, so an unchanged
    // mask counts as settled only when the watch agrees with it.
    if (events == m_watchEvents && (m_watch != 0) == (events != 0)) return;
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
    m_watchEvents = events;
    if (events)
        m_watch = m_loop.watchFd(m_fd, events, [weak = weak_from_this()](unsigned ev) {
            if (auto self = weak.lock()) self->onEvents(ev);
        });
}

void TcpConnection::onEvents(unsigned events) {
    // Completions called below may drop the last owner.
    auto self = shared_from_this();
    if (m_connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writable does not say whether the connect succeeded; SO_ERROR holds the result.
        getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == EINPROGRESS || err == EALREADY) return;
        m_connecting = false;
        if (err != 0) return fail(State::failed, Error::posix(err, "connect"));
        if (m_tls) {
            m_tls->session->attach(m_fd, false);
            m_handshaking = true;
            driveHandshake();
        } else {
            becomeReady();
        }
        return;
    }
    if (m_handshaking) return driveHandshake();
    if (m_state != State::ready) return;
    // A hangup goes through the write and read paths, so the system call itself tells what
    // happened and bytes that arrived before it are still read.
    if (events & (fdWritable | fdHangup)) writePending();
    // writePending() may have failed the connection, or one of its completions may have cancelled
    // it.
    if (m_state == State::ready && (events & (fdReadable | fdHangup)) && m_receive && !readingPaused()) {
        readAvailable();
        pumpReceive();
    }
    if (m_state == State::ready) updateWatch();
}

// Advances the handshake as far as the socket allows and is called again on the next event. The
// step returned decides whether writability is watched besides readability.
void TcpConnection::driveHandshake() {
    std::string message;
    const Step step = m_tls->session->handshake(message);
    if (step == Step::done) {
        m_handshaking = false;
        return becomeReady();
    }
    if (step == Step::wantRead || step == Step::wantWrite) {
        m_handshakeWantsWrite = step == Step::wantWrite;
        return updateWatch();
    }
    m_handshaking = false;
    fail(State::failed, tcpError(message));
}

void TcpConnection::becomeReady() {
    // Set before the report, so a handler that calls send() or receive() is already served as on a
    // ready connection.
    m_state = State::ready;
    updateWatch();
    report(State::ready, std::nullopt);
    if (m_state == State::ready) {
        // Sends made before the connection was ready have been waiting in the queue, and a receive
        // may have been waiting as well. Neither got a watch or a pump of its own until now.
        if (!m_out.empty()) writePending();
        if (m_receive) schedulePump();
        updateWatch();
    }
}

// Moves bytes from the socket or TLS session into the input buffer until nothing more is at hand,
// the stream ends or enough is buffered. It never calls the receiver on success; pumpReceive()
// follows for that.
void TcpConnection::readAvailable() {
    if (m_fd < 0 || m_peerEnded) return;
    const std::size_t wanted = m_wantMax + kReadAhead;
    // Counts only bytes not yet handed out. With a maximum of 64 KiB the limit is 320 KiB, and
    // since the check comes before each read, the last one may overshoot it by just under one
    // chunk.
    while (m_in.size() - m_inOffset < wanted) {
        std::uint8_t buffer[kReadChunk];
        long n;
        if (m_tls) {
            std::size_t count = 0;
            std::string error;
            const Step step = m_tls->session->read(buffer, sizeof buffer, count, error);
            if (step == Step::ended) {
                m_peerEnded = true;
                return;
            }
            if (step == Step::failed) return fail(State::failed, tcpError(error));
            // The session needs more from the socket first; the bytes read so far stay buffered.
            if (step != Step::done) return;
            n = long(count);
        } else {
            n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0) {
                m_peerEnded = true;
                return;
            }
            if (n < 0) {
                // None of these is a failure. The next readable event or pump tries again.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                if (errno == ECONNRESET) {
                    // A reset counts as the end of the stream here, so bytes already buffered
                    // still reach the receiver.
                    m_peerEnded = true;
                    return;
                }
                return fail(State::failed, Error::posix(errno, "recv"));
            }
        }
        if (m_inOffset > 0 && m_inOffset == m_in.size()) {
            m_in.clear();
            m_inOffset = 0;
        }
        m_in.insert(m_in.end(), buffer, buffer + n);
    }
}

// Writes from the front of the queue until it is empty or the socket takes no more. Completions
// run inside this call and may send, cancel or drop the connection, so callers hold a reference
// across it.
void TcpConnection::writePending() {
    // Reading waited while the queue was full; what TLS may hold already would raise no readable event.
    struct ResumeReading {
        // Compares the pause before and after the writing. As a destructor it covers every return
        // below, and after a failure the state check keeps it from posting a pump.
        TcpConnection& c;
        bool wasPaused;
        ~ResumeReading() {
            if (wasPaused && !c.readingPaused() && c.m_state == State::ready && c.m_receive) c.schedulePump();
        }
    } resume { *this, readingPaused() };
    while (!m_out.empty() && m_fd >= 0) {
        PendingSend& front = m_out.front();
        const std::size_t left = front.bytes.size() - front.offset;
        // An empty send writes nothing and completes in its turn, after everything queued before
        // it.
        if (left > 0) {
            long n;
            if (m_tls) {
                std::size_t count = 0;
                std::string error;
                const Step step = m_tls->session->write(front.bytes.data() + front.offset, left, count, error);
                if (step == Step::failed) return fail(State::failed, tcpError(error));
                // The entry stays at the front with its offset, so the next call offers the same
                // remaining bytes again.
                if (step != Step::done) return;
                n = long(count);
            } else {
                n = ::send(m_fd, front.bytes.data() + front.offset, left, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                    return fail(State::failed, Error::posix(errno, "send"));
                }
            }
            front.offset += std::size_t(n);
            m_queuedBytes -= std::size_t(n);
            // A partial write: of 100 bytes the kernel takes 60, the offset becomes 60, the queued
            // count drops by 60, and the next round offers the remaining 40.
            if (front.offset < front.bytes.size()) continue;
        }
        // The entry leaves the queue before its completion runs, so the completion may call send()
        // or cancel() without disturbing the loop; after a cancel the queue is empty and the loop
        // ends.
        SendCompletion done = std::move(front.completion);
        m_out.pop_front();
        if (done) done(std::nullopt);
    }
}

// Posts the read and delivery instead of doing them now, so a completion that calls receive()
// again does not recurse. The flag merges several requests into one turn.
void TcpConnection::schedulePump() {
    if (m_pumpPosted) return;
    m_pumpPosted = true;
    m_loop.post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first, so a receive() made from the completion below can post the next pump.
        self->m_pumpPosted = false;
        if (self->m_state != State::ready || !self->m_receive) return;
        if (!self->readingPaused()) self->readAvailable();
        self->pumpReceive();
        if (self->m_state == State::ready) self->updateWatch();
    });
}

// Completes the waiting receive if the buffer satisfies it, at most one per call. After the peer's
// end any amount will do, even none.
void TcpConnection::pumpReceive() {
    if (!m_receive || m_state != State::ready) return;
    const std::size_t buffered = m_in.size() - m_inOffset;
    if (buffered < *m_wantMin && !m_peerEnded) return;
    const std::size_t count = std::min(buffered, m_wantMax);
    Bytes content(m_in.begin() + long(m_inOffset), m_in.begin() + long(m_inOffset + count));
    m_inOffset += count;
    // What was handed out is dropped once it is most of the buffer, so a stream never piles up behind it.
    if (m_inOffset == m_in.size()) {
        m_in.clear();
        // Nothing is left unread, so the offset can restart at no cost.
        m_inOffset = 0;
    } else if (m_inOffset > kReadAhead && m_inOffset * 2 > m_in.size()) {
        // Erasing moves the unread rest, so it waits until the consumed part is the larger one.
        // With 300 KiB consumed of 500 KiB the remaining 200 KiB move to the front; with 300 KiB
        // of 700 KiB nothing moves yet.
        m_in.erase(m_in.begin(), m_in.begin() + long(m_inOffset));
        m_inOffset = 0;
    }
    // Complete only once the last byte is handed out. If the peer ended with 100 bytes buffered
    // and the maximum is 40, three receives get 40, 40 and 20 bytes, and only the third is marked
    // complete.
    const bool complete = m_peerEnded && m_inOffset == m_in.size();
    ReceiveCompletion done = std::move(m_receive);
    // A moved-from function has no specified state, hence the explicit clearing. It happens before
    // the call because the completion usually asks for the next receive.
    m_receive = nullptr;
    m_wantMin.reset();
    done(std::move(content), complete, std::nullopt);
}

void TcpConnection::receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion) {
    if (m_state == State::failed || m_state == State::cancelled) {
        m_loop.post([completion = std::move(completion)] {
            completion({}, false, tcpError("The connection is closed."));
        });
        return;
    }
    // At least one byte is asked for, since a minimum of 0 would complete with nothing while the
    // stream is still open. The maximum is raised to the minimum, so receive(0, 0) asks for
    // exactly one byte.
    m_wantMin = std::max<std::size_t>(minimum, 1);
    m_wantMax = std::max(maximum, *m_wantMin);
    // Replaces a receive that still waits, whose completion then never runs.
    m_receive = std::move(completion);
    if (m_state == State::ready) schedulePump();
}

// On a ready connection the write is tried at once, so the completion may run before send()
// returns. Before that the bytes just wait for becomeReady().
void TcpConnection::send(Bytes content, SendCompletion completion) {
    if (m_state == State::failed || m_state == State::cancelled) {
        if (completion)
            m_loop.post([completion = std::move(completion)] { completion(tcpError("The connection is closed.")); });
        return;
    }
    // With an empty queue one send of any size is accepted, so the count can exceed the limit; the
    // min() then keeps the subtraction from wrapping. With 6 MiB waiting there is room for 2, and
    // a send of 3 MiB fails the connection.
    if (!m_out.empty() && content.size() > maxQueuedBytes - std::min(m_queuedBytes, maxQueuedBytes)) {
        fail(State::failed, tcpError("The peer stopped reading: more than " + std::to_string(maxQueuedBytes >> 20) +
                                     " MiB would wait to be sent to it."));
        // fail() ran the completions of the queued sends just now, but this one was never queued
        // and is told on a later turn.
        if (completion)
            m_loop.post([completion = std::move(completion)] { completion(tcpError("The connection is closed.")); });
        return;
    }
    m_queuedBytes += content.size();
    m_out.push_back({ std::move(content), 0, std::move(completion) });
    if (m_state == State::ready) {
        auto self = shared_from_this();
        writePending();
        if (m_state == State::ready) updateWatch();
    }
}

// Can be called repeatedly and leaves m_state to the caller. The watch goes before the descriptor
// is closed, because the system may give the same number to the next socket opened.
void TcpConnection::closeSocket() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
    m_watchEvents = 0;
    m_tls.reset();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_connecting = false;
    m_handshaking = false;
}

// Closes the connection and tells everyone who waited, inside this call: first the receive, then
// the sends in order, then the state handler. Callers must therefore expect to be re-entered and
// touch nothing that relied on the open socket.
void TcpConnection::fail(State state, Error error) {
    if (m_state == State::failed || m_state == State::cancelled) return;
    auto self = shared_from_this();
    closeSocket();
    m_state = state;
    // Callbacks move into locals and the state is already final, so a send() or receive() made
    // from one of them is refused rather than added to what is being emptied.
    ReceiveCompletion receive = std::move(m_receive);
    m_receive = nullptr;
    auto out = std::move(m_out);
    m_out.clear();
    m_queuedBytes = 0;
    if (receive) receive({}, false, error);
    for (auto& pending : out)
        if (pending.completion) pending.completion(error);
    report(state, error);
}

void TcpConnection::cancel() {
    if (m_state == State::failed || m_state == State::cancelled) return;
    closeSocket();
    m_state = State::cancelled;
    ReceiveCompletion receive = std::move(m_receive);
    m_receive = nullptr;
    // Shared, so that a copy of the posted callback copies a pointer and not the queued bytes.
    auto out = std::make_shared<std::deque<PendingSend>>(std::move(m_out));
    m_out.clear();
    m_queuedBytes = 0;
    // Whatever waited hears of the cancel on a later turn, never inside the caller's cancel().
    m_loop.post([weak = weak_from_this(), receive = std::move(receive), out] {
        const Error cancelled = tcpError("The connection was cancelled.");
        if (receive) receive({}, false, cancelled);
        for (auto& pending : *out)
            if (pending.completion) pending.completion(cancelled);
        // The completions above run even if the connection is gone by then; the state report needs
        // it alive.
        if (auto self = weak.lock()) self->report(State::cancelled, std::nullopt);
    });
}

Result<std::shared_ptr<TcpListener>> TcpListener::make(RunLoop& loop, const std::string& address, std::uint16_t port,
                                                       TransportSecurity security) {
    sockaddr_storage storage {};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        return tcpError("Not a numeric address: " + address);
    }
    const int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error::posix(errno, "socket");
    const int one = 1;
    // Lets a restarted listener bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || listen(fd, 64) != 0) {
        // Saved first, since close() may overwrite it.
        const int err = errno;
        ::close(fd);
        return Error::posix(err, "listen");
    }
    // With port 0 the system picks one, and only the bound socket knows which.
    getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    const std::uint16_t bound = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    ignoreBrokenPipes();
    return std::shared_ptr<TcpListener>(new TcpListener(loop, fd, bound, std::move(security)));
}

TcpListener::~TcpListener() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    if (m_resume) m_loop.cancelScheduled(m_resume);
    if (m_fd >= 0) ::close(m_fd);
}

void TcpListener::watch() {
    m_watch = m_loop.watchFd(m_fd, fdReadable, [weak = weak_from_this()](unsigned) {
        if (auto self = weak.lock()) self->acceptAll();
    });
}

// Drops the watch and schedules its return. A resume already scheduled is left as it is, so the
// pause is not extended.
void TcpListener::pauseAccepting() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
    if (m_resume) return;
    m_resume = m_loop.scheduleAt(m_loop.uptime() + pauseInterval, 0, RunLoopMode::common, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->m_resume = 0;
        // Zeroing the id above ends the pause for isPaused(); the check here keeps a second watch
        // from being set over an existing one.
        if (!self->m_cancelled && !self->m_watch) self->watch();
    });
}

void TcpListener::start() {
    // A pause counts as running, so calling start() during one does not cut it short.
    if (m_watch || m_resume || m_cancelled) return;
    watch();
    m_loop.post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->m_cancelled && self->stateUpdateHandler) self->stateUpdateHandler(State::ready, std::nullopt);
    });
}

void TcpListener::acceptAll() {
    // The handler for new connections may release the last reference to the listener.
    auto self = shared_from_this();
    // Accepts until none is waiting. The flag is read each round because the handler may call
    // cancel(), which closes the descriptor being accepted from.
    while (!m_cancelled) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // These concern a signal or one connection that died while waiting, so the next one is
            // tried at once.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // Out of descriptors (EMFILE, ENFILE) or memory: the waiting connection stays readable, so a
            // level-triggered watch would fire again at once.
            return pauseAccepting();
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char host[INET6_ADDRSTRLEN] = "";
        std::uint16_t port = 0;
        if (peer.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&peer);
            inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
            port = ntohs(a->sin_port);
        } else if (peer.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&peer);
            inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
            port = ntohs(a->sin6_port);
        }
        // From here the connection owns the descriptor. With no handler set, it is destroyed at
        // the end of this round, which closes the socket.
        auto connection = std::shared_ptr<TcpConnection>(new TcpConnection(m_loop, host, port, m_security, fd));
        if (newConnectionHandler) newConnectionHandler(std::move(connection));
    }
}

// Unlike a connection's cancel(), this reports to the state handler inside the call. Connections
// already accepted carry on, since each has its own descriptor.
void TcpListener::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
    if (m_resume) m_loop.cancelScheduled(m_resume);
    m_resume = 0;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (stateUpdateHandler) stateUpdateHandler(State::cancelled, std::nullopt);
}

}
