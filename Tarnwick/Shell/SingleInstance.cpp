/*
 * Hands the per-user socket from a running instance to a newly started one. claim connects, sends
 * the quit request, waits for the reply and then listens at the same path itself. After that the
 * loop drives the work: accept registers a peer with a watch and a deadline, read matches its
 * bytes against the request, and drop releases a peer's watch, timer and descriptor together. A
 * matched request is answered first, then listening stops, and the quit callback comes last, from
 * a posted task.
 */
#include "Tarnwick/Shell/SingleInstance.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "Foundation/LocalSocket.hpp"
#include "Foundation/Paths.hpp"

namespace tarnwick {

namespace {

// Reads until `expected` arrived, the peer closed or `seconds` passed.
bool awaitText(int fd, std::string_view expected, double seconds) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (received.size() < expected.size()) {
        // Recomputed each round, so interrupted polls and replies arriving in pieces share one
        // time limit. Less than a whole millisecond left rounds to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p { fd, POLLIN, 0 };
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        received.append(buffer, std::size_t(n));
    }
    return received.starts_with(expected);
}

// MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end the
// process. Failure is not reported; claim notices it by the missing reply.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(std::size_t(n));
    }
}

}

std::filesystem::path SingleInstance::socketPath() { return Paths::runtime() / socketName; }

Result<SingleInstance::Claim> SingleInstance::claim(RunLoop& loop, std::function<void()> onQuitRequest,
                                                   double answerWait) {
    const auto folder = Paths::runtime();
    if (auto made = Paths::ensurePrivateDirectory(folder); !made) return made.error();
    if (!localSocket::addressOf(socketPath())) return Error("SingleInstance", 1, "The runtime folder's path is too long.");

    Previous previous = Previous::none;
    if (auto connected = localSocket::connectTo(socketPath(), false)) {
        const int fd = connected.value();
        if (const auto peer = localSocket::peerOfThisUser(fd)) {
            writeAll(fd, quitRequest);
            // A reply means the old instance has agreed to quit, not that it has exited: it
            // answers before its own quit callback runs.
            if (awaitText(fd, quitReply, answerWait)) {
                previous = Previous::askedToQuit;
            } else if (*peer > 0 && *peer != getpid()) {
                // The checks above matter because kill with 0 or a negative number signals whole
                // groups of processes, and because this process must not end itself.
                kill(*peer, SIGKILL);
                previous = Previous::endedByForce;
            }
        }
        close(fd);
    }

    // The old instance no longer listens (or was ended): the name is ours.
    auto listening = localSocket::listenAt(socketPath(), int(maxPendingPeers), true);
    if (!listening) return listening.error();
    const int listener = listening.value();
    Claim result;
    // The constructor is private, so std::make_unique cannot reach it. From here the instance owns
    // the listener and closes it in its destructor.
    result.instance.reset(new SingleInstance(loop, listener, std::move(onQuitRequest)));
    result.previous = previous;
    return result;
}

SingleInstance::SingleInstance(RunLoop& loop, int listener, std::function<void()> onQuitRequest)
    : m_loop(loop), m_listener(listener), m_onQuitRequest(std::move(onQuitRequest)) {
    m_watch = m_loop.watchFd(m_listener, fdReadable, [this](unsigned) { accept(); });
}


SingleInstance::~SingleInstance() {
    *m_alive = false;
    while (!m_peers.empty()) drop(m_peers.begin()->first);
    stopListening();
    close(m_listener);
    // The socket's name stays: a newer instance may own it by now, and a stale one refuses connections, which
    // the next claim takes as "no instance".
}

// Runs twice when a quit request precedes destruction; the zeroed id makes the second call do
// nothing.
void SingleInstance::stopListening() {
    if (m_watch) m_loop.unwatchFd(m_watch);
    m_watch = 0;
}

void SingleInstance::accept() {
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Only this user's processes may ask, and only so many at once.
        if (!localSocket::peerOfThisUser(fd) || m_peers.size() >= maxPendingPeers) {
            close(fd);
            continue;
        }
        auto alive = m_alive;
        Peer& peer = m_peers[fd];
        peer.watch = m_loop.watchFd(fd, fdReadable | fdHangup, [this, alive, fd](unsigned) {
            if (*alive) read(fd);
        });
        peer.deadline = m_loop.scheduleAt(m_loop.uptime() + requestWait, 0.1, RunLoopMode::common, [this, alive, fd] {
            if (!*alive) return;
            // This timer is the one now firing, so its id is cleared to keep drop from cancelling
            // it.
            if (auto it = m_peers.find(fd); it != m_peers.end()) it->second.deadline = 0;
            drop(fd);
        });
    }
}

void SingleInstance::read(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    std::string& received = it->second.received;
    const std::string_view expected = quitRequest;
    for (;;) {
        char buffer[64];
        // Asks only for the bytes still missing: after "qu" of the five-byte request, at most 3.
        // The length is never 0 here, so a result of 0 means the peer closed.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, expected.size() - received.size()), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Closed, failed, or not our request: the peer is done.
        if (n <= 0) break;
        received.append(buffer, std::size_t(n));
        // A wrong byte ends the peer at once, without waiting for the deadline.
        if (!expected.starts_with(received)) break;
        if (received.size() < expected.size()) continue;
        writeAll(fd, quitReply);
        drop(fd);
        // A newer instance owns the name from now on; stop listening, and let nobody else wait on us.
        stopListening();
        while (!m_peers.empty()) drop(m_peers.begin()->first);
        auto alive = m_alive;
        // Posted so that the callback does not run inside this read, where quitting could destroy
        // the object in use. The flag covers destruction before the task's turn.
        m_loop.post([this, alive] {
            if (*alive && m_onQuitRequest) m_onQuitRequest();
        });
        return;
    }
    drop(fd);
}

// An unknown descriptor is ignored, so repeated calls do no harm. The watch goes before close,
// since the system may hand the same number to the next connection.
void SingleInstance::drop(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    if (it->second.watch) m_loop.unwatchFd(it->second.watch);
    if (it->second.deadline) m_loop.cancelScheduled(it->second.deadline);
    m_peers.erase(it);
    close(fd);
}

}
