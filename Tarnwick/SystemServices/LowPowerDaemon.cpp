/*
 * Serves one-byte requests on a local socket and turns them into calls to the power profiles
 * service on the system bus. A connection passes from accept(), which checks who is calling, to
 * read(), which takes the byte and starts a switch or the end of the daemon, and to drop(), which
 * closes it after the answer. Everything runs on one run loop. Callbacks hold only a weak
 * reference to the daemon's alive flag or to their switch, so those that come late do nothing.
 */
#include "Tarnwick/SystemServices/LowPowerDaemon.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "Foundation/LocalSocket.hpp"
#include "Platform/BusConnection.hpp"
#include "Platform/FeedSoftwareUpdates.hpp"

namespace tarnwick {

namespace {

// The daemon's current bus name first, then the one older versions (Debian 12's) use; each spells its
// path and interface alike.
struct ProfilesName {
    const char* service;
    const char* path;
};
constexpr ProfilesName kProfilesNames[] = { { "org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles" },
                                            { "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles" } };

// Used when listen() was given no address; an empty variable counts as unset.
std::string systemBusAddress() {
    if (const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); a && *a) return a;
    return "unix:path=/run/dbus/system_bus_socket";
}

// One switch: tries the names in order until one takes it, the time runs out or none is left.
struct Switch : std::enable_shared_from_this<Switch> {
    std::unique_ptr<platform::desktop::BusConnection> bus;
    std::function<void(bool)> done;
    std::string profile;
    WorkItem limit;
    // Lets the daemon let go of this switch, on a later turn: this may run inside a handler of `bus`.
    std::function<void()> release;

    void finish(bool ok, RunLoop&) {
        // The reply, the time limit and a failed send can all end up here. Taking the callback out
        // first lets just one of them answer.
        auto fn = std::exchange(done, nullptr);
        if (!fn) return;
        limit.cancel();
        if (release) release();
        fn(ok);
    }

    void attempt(std::size_t index, RunLoop& loop) {
        if (!done) return;
        // Reached with index 2, after both names have failed, or at once when the bus could not be
        // opened.
        if (index >= std::size(kProfilesNames) || !bus) return finish(false, loop);
        const auto& name = kProfilesNames[index];
        sd_bus_message* call = nullptr;
        int r = sd_bus_message_new_method_call(bus->bus(), &call, name.service, name.path, "org.freedesktop.DBus.Properties", "Set");
        // The arguments of Properties.Set: the interface, which is spelled like the service, the
        // property's name, and a variant holding a string.
        if (r >= 0) r = sd_bus_message_append(call, "ssv", name.service, "ActiveProfile", "s", profile.c_str());
        if (r < 0) {
            // Also right when the message was never created, as unref accepts null.
            sd_bus_message_unref(call);
            return finish(false, loop);
        }
        std::weak_ptr<Switch> weak = weak_from_this();
        // The reply handler holds the switch weakly, because the switch owns the bus that keeps
        // the handler; a strong reference would close a circle.
        const bool sent = bus->callAsync(call, [weak, index, &loop](sd_bus_message* reply) {
            auto self = weak.lock();
            if (!self) return;
            if (reply) return self->finish(true, loop);
            // Nobody under this name (or it refused): the next name, in a later turn.
            loop.post([weak, index, &loop] {
                if (auto s = weak.lock()) s->attempt(index + 1, loop);
            });
        }, LowPowerDaemon::switchLimit);
        sd_bus_message_unref(call);
        if (!sent) finish(false, loop);
    }
};

}

// Kept by file descriptor in m_peers. `watch` is 0 once the request has been read, and `answering`
// then keeps a second byte from starting another switch.
struct LowPowerDaemon::Peer {
    RunLoop::Id watch { 0 };
    WorkItem deadline;
    bool answering { false };
    // A newer copy of this program may only ask this daemon to end.
    bool newerCopy { false };
};

bool LowPowerDaemon::replacedBy(pid_t older, pid_t newer) {
    if (older <= 0 || newer <= 0 || older == newer) return false;
    const std::string olderExe = "/proc/" + std::to_string(older) + "/exe";
    struct stat was {}, now {};
    // Going through /proc reaches the file the process really runs, even after its path was
    // deleted or given to a new file.
    if (stat(olderExe.c_str(), &was) != 0) return false;
    if (stat(("/proc/" + std::to_string(newer) + "/exe").c_str(), &now) != 0) return false;
    const auto same = [](const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; };
    // Two processes of the same file are equals, so neither has replaced the other.
    if (same(was, now)) return false;
    char link[4096] = {};
    const ssize_t n = readlink(olderExe.c_str(), link, sizeof link - 1);
    if (n <= 0) return false;
    // A program replaced since it started reads " (deleted)" after its path.
    std::string started(link, std::size_t(n));
    constexpr std::string_view deleted = " (deleted)";
    // "/opt/x/app (deleted)" becomes "/opt/x/app", where the new file would now lie.
    if (started.ends_with(deleted)) started.resize(started.size() - deleted.size());
    // The newer process must run the file found at one of these two places; another program of the
    // same user matches neither.
    for (const auto& candidate : { std::filesystem::path(started), platform::FeedSoftwareUpdates::launchPath(started) }) {
        struct stat there {};
        if (stat(candidate.c_str(), &there) == 0 && same(there, now)) return true;
    }
    return false;
}

Result<std::unique_ptr<LowPowerDaemon>> LowPowerDaemon::listen(RunLoop& loop, const std::filesystem::path& socket,
                                                               std::string busAddress) {
    auto listening = localSocket::listenAt(socket, int(maxPeers), true);
    if (!listening) return listening.error();
    return std::unique_ptr<LowPowerDaemon>(new LowPowerDaemon(loop, listening.value(), socket, std::move(busAddress)));
}

LowPowerDaemon::LowPowerDaemon(RunLoop& loop, int listener, std::filesystem::path socket, std::string busAddress)
    : m_loop(loop), m_listener(listener), m_socket(std::move(socket)), m_busAddress(std::move(busAddress)) {
    std::weak_ptr<bool> alive = m_alive;
    m_watch = m_loop.watchFd(m_listener, fdReadable, [this, alive](unsigned) {
        if (alive.lock()) accept();
    });
}

LowPowerDaemon::~LowPowerDaemon() {
    // First, so that callbacks still queued on the loop find the flag gone. Switches under way are
    // then destroyed without calling back, and their peers are closed unanswered.
    m_alive.reset();
    m_switches.clear();
    while (!m_peers.empty()) drop(m_peers.begin()->first);
    if (m_watch) m_loop.unwatchFd(m_watch);
    if (m_listener >= 0) close(m_listener);
}

void LowPowerDaemon::accept() {
    for (;;) {
        // Takes all waiting connections in one go and stops at the first failure, which is also
        // how an empty queue shows.
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        // Only this user's own copy of this program may switch the power profile, and a newer copy may ask
        // this one to end; nothing else is read.
        const auto pid = localSocket::peerOfThisUser(fd);
        const bool own = pid && localSocket::runsOurExecutable(*pid);
        const bool newer = pid && !own && replacedBy(getpid(), *pid);
        // With 16 peers open, even a rightful caller is closed and counted as refused.
        if ((!own && !newer) || m_peers.size() >= maxPeers) {
            ++m_refused;
            close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->newerCopy = newer;
        std::weak_ptr<bool> alive = m_alive;
        peer->watch = m_loop.watchFd(fd, fdReadable | fdHangup, [this, alive, fd](unsigned) {
            if (alive.lock()) read(fd);
        });
        peer->deadline = MainQueue(m_loop).after(requestWait, [this, alive, fd] {
            if (alive.lock()) drop(fd);
        });
        m_peers[fd] = std::move(peer);
    }
}

void LowPowerDaemon::read(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end() || it->second->answering) return;
    unsigned char request = 0;
    const ssize_t n = ::recv(fd, &request, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // 0 means the peer hung up without asking, below 0 that the read failed.
    if (n != 1) return drop(fd);
    // Comes before the range check below: 2 ends the daemon only when a newer copy sends it, and
    // the same byte from an equal copy just closes the connection.
    if (it->second->newerCopy) {
        if (request == endRequest) return end(fd);
        ++m_refused;
        return drop(fd);
    }
    if (request > 1) return drop(fd);
    it->second->answering = true;
    // From here on neither a hangup nor the silence limit may close the descriptor; it stays open
    // until the answer, so its number cannot pass to another peer meanwhile. The watch is set to 0
    // so that drop() does not remove it twice.
    m_loop.unwatchFd(std::exchange(it->second->watch, 0));
    it->second->deadline.cancel();
    std::weak_ptr<bool> alive = m_alive;
    switchProfile(request == 1, [this, alive, fd](bool ok) {
        if (!alive.lock() || !m_peers.count(fd)) return;
        const unsigned char answer = ok ? 1 : 0;
        (void)::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        drop(fd);
    });
}

void LowPowerDaemon::end(int fd) {
    if (m_watch) m_loop.unwatchFd(std::exchange(m_watch, 0));
    // Must come before the answer: once answered, the newer copy may bind the same path, and a
    // later unlink would remove its socket.
    unlink(m_socket.c_str());
    // Leaves -1 behind, so the destructor does not close the number again.
    close(std::exchange(m_listener, -1));
    const unsigned char answer = 1;
    (void)::send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(fd);
    std::weak_ptr<bool> alive = m_alive;
    // Posted, so onEnd runs after read() and end() have returned.
    m_loop.post([this, alive] {
        if (alive.lock() && onEnd) onEnd();
    });
}

void LowPowerDaemon::drop(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) return;
    // The watch goes before the close, since the next accepted connection may get the same number.
    if (it->second->watch) m_loop.unwatchFd(it->second->watch);
    m_peers.erase(it);
    close(fd);
}

void LowPowerDaemon::switchProfile(bool powerSaving, std::function<void(bool)> done) {
    auto s = std::make_shared<Switch>();
    s->done = std::move(done);
    s->profile = powerSaving ? powerSaver : balanced;
    s->bus = platform::desktop::BusConnection::open(m_loop, m_busAddress.empty() ? systemBusAddress() : m_busAddress);
    RunLoop& loop = m_loop;
    std::weak_ptr<Switch> weak = s;
    std::weak_ptr<bool> alive = m_alive;
    // The set is the switch's lasting owner. Everything else refers to it weakly, so without this
    // entry it would be gone when this method returns.
    m_switches.insert(s);
    s->release = [this, alive, weak, &loop] {
        loop.post([this, alive, weak] {
            if (!alive.lock()) return;
            if (auto self = weak.lock()) m_switches.erase(self);
        });
    };
    // A switch that has not answered by then is refused, well inside the client's own limit.
    s->limit = MainQueue(m_loop).after(switchLimit, [weak, &loop] {
        if (auto self = weak.lock()) self->finish(false, loop);
    });
    // Started on a later turn, so `done` does not run before this method has returned, even when
    // the bus could not be opened.
    loop.post([weak, &loop] {
        if (auto self = weak.lock()) self->attempt(0, loop);
    });
}

}
