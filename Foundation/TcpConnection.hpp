#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Bytes.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

inline constexpr const char* kTcpErrorDomain = "tarnwick.tcp";

// How a connection's bytes are protected. A pre-shared key runs TLS 1.2 with the single suite
// PSK-AES128-GCM-SHA256 (0x00A8) and no certificates, the same on both ends.
struct TransportSecurity {
    enum class Kind { plain, preSharedKey, verifiedClient, certificateServer };
    Kind kind { Kind::plain };
    Bytes preSharedKey;
    Bytes identity;
    // verifiedClient: the name the server's certificate must carry (a host name or an IP address), and the
    // authorities to trust in place of the system's store when given (PEM).
    std::string serverName;
    std::optional<std::string> trustedCertificatesPem;
    // certificateServer: the certificate chain and its key (PEM).
    std::string certificatePem;
    std::string privateKeyPem;

    static TransportSecurity plainTcp() { return {}; }
    static TransportSecurity psk(Bytes key, Bytes identity);
    static TransportSecurity verified(std::string serverName, std::optional<std::string> trustedPem = std::nullopt);
    static TransportSecurity server(std::string certificatePem, std::string privateKeyPem);
};

// One TCP connection (optionally TLS) on a run loop: state reports, reads of a given size, ordered sends
// with completions, and cancel. Every call and every callback happens on the loop's thread.
class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
public:
    enum class State { setup, preparing, ready, waiting, failed, cancelled };
    using ReceiveCompletion = std::function<void(Bytes content, bool isComplete, std::optional<Error> error)>;
    using SendCompletion = std::function<void(std::optional<Error> error)>;

    // An outgoing connection to a numeric address or a host name (resolved on the loop's thread).
    static std::shared_ptr<TcpConnection> make(RunLoop& loop, std::string host, std::uint16_t port,
                                               TransportSecurity security);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    std::function<void(State, const std::optional<Error>&)> stateUpdateHandler;

    void start();
    // Completes once with between `minimum` and `maximum` bytes, or fewer with isComplete when the peer
    // ended its stream, or with an error. One receive at a time.
    void receive(std::size_t minimum, std::size_t maximum, ReceiveCompletion completion);
    // What may wait to be sent: a send that would queue more behind earlier ones fails the connection (a
    // peer that stops reading must not grow our memory), and while more than half of it waits nothing is
    // read from the peer, so what it sends cannot make us answer more.
    static constexpr std::size_t maxQueuedBytes = 8 * 1024 * 1024;

    // Queues the bytes after every earlier send; the completion runs once they are handed to the kernel or
    // have failed.
    void send(Bytes content, SendCompletion completion = nullptr);
    // On the loop: the bytes queued and not yet handed to the kernel.
    std::size_t queuedBytes() const { return m_queuedBytes; }
    void cancel();

    State state() const { return m_state; }
    // After a TLS handshake: "TLSv1.2" and the suite's two-byte id; empty and 0 on plain TCP.
    std::string negotiatedProtocol() const;
    std::uint16_t negotiatedCipherSuite() const;
    const std::string& remoteHost() const { return m_host; }

    struct Tls;

private:
    friend class TcpListener;
    TcpConnection(RunLoop& loop, std::string host, std::uint16_t port, TransportSecurity security, int fd);

    void connectSocket();
    void updateWatch();
    void onEvents(unsigned events);
    void driveHandshake();
    void readAvailable();
    void writePending();
    void pumpReceive();
    void schedulePump();
    void becomeReady();
    void fail(State state, Error error);
    void report(State state, const std::optional<Error>& error);
    void closeSocket();
    bool readingPaused() const { return m_queuedBytes > maxQueuedBytes / 2; }

    struct PendingSend {
        Bytes bytes;
        std::size_t offset { 0 };
        SendCompletion completion;
    };

    RunLoop& m_loop;
    std::string m_host;
    std::uint16_t m_port;
    TransportSecurity m_security;
    bool m_accepted;
    int m_fd { -1 };
    RunLoop::Id m_watch { 0 };
    unsigned m_watchEvents { 0 };
    State m_state { State::setup };
    bool m_connecting { false };
    bool m_handshaking { false };
    bool m_handshakeWantsWrite { false };
    bool m_peerEnded { false };
    bool m_pumpPosted { false };
    std::unique_ptr<Tls> m_tls;
    Bytes m_in;
    std::size_t m_inOffset { 0 };
    std::optional<std::size_t> m_wantMin;
    std::size_t m_wantMax { 0 };
    ReceiveCompletion m_receive;
    std::deque<PendingSend> m_out;
    std::size_t m_queuedBytes { 0 };
};

// Accepts connections on one address, on a port the system chooses (or the one given). When accepting fails
// for want of descriptors (or any other lasting reason) it stops watching for `pauseInterval` seconds of the
// loop's clock, so a listener that cannot accept never spins.
class TcpListener : public std::enable_shared_from_this<TcpListener> {
public:
    enum class State { setup, ready, failed, cancelled };

    static Result<std::shared_ptr<TcpListener>> make(RunLoop& loop, const std::string& address, std::uint16_t port,
                                                     TransportSecurity security);
    ~TcpListener();

    std::function<void(State, const std::optional<Error>&)> stateUpdateHandler;
    // Each accepted connection, not yet started: start() begins its handshake.
    std::function<void(std::shared_ptr<TcpConnection>)> newConnectionHandler;

    static constexpr double pauseInterval = 0.25;

    void start();
    void cancel();
    std::uint16_t port() const { return m_port; }
    // On the loop: whether accepting waits out a pause.
    bool isPaused() const { return m_resume != 0; }

private:
    TcpListener(RunLoop& loop, int fd, std::uint16_t port, TransportSecurity security)
        : m_loop(loop), m_fd(fd), m_port(port), m_security(std::move(security)) {}
    void acceptAll();
    void watch();
    void pauseAccepting();

    RunLoop& m_loop;
    int m_fd;
    std::uint16_t m_port;
    TransportSecurity m_security;
    RunLoop::Id m_watch { 0 };
    RunLoop::Id m_resume { 0 };
    bool m_cancelled { false };
};

}
