/*
 * Delivers notifications between this user's processes as one packet per connection over
 * Unix-domain sockets. post() encodes the message once and connects to each visible socket in the
 * folder in turn. On the other side the run loop calls acceptAll(), which watches the connections
 * it keeps; then receive() reads one packet, closes the connection, decodes the bytes and calls
 * the matching handlers. State holds the sockets, watches and observers these steps share, and
 * loop callbacks reach it through weak pointers, so a late one finds nothing instead of freed
 * memory.
 */
#include "Foundation/DistributedNotificationCenter.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Foundation/LocalSocket.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

namespace {

const Logger& log() {
    static const Logger logger("com.tarnwick.foundation", "DistributedNotificationCenter");
    return logger;
}

constexpr const char* kSocketSuffix = ".sock";
// Counts connections accepted but not yet read; receive() frees a slot once it has read. Past 64 a
// new connection is closed unread and its message is lost.
constexpr std::size_t kMaxPendingConnections = 64;

struct Observer {
    std::optional<std::string> name;
    std::optional<std::string> object;
    DistributedNotificationCenter::Handler handler;
    bool alive { true };
};

using localSocket::addressOf;

bool peerIsThisUser(int fd) { return localSocket::peerOfThisUser(fd).has_value(); }

std::optional<std::uint32_t> peerUser(int fd) {
    const auto peer = localSocket::peerOf(fd);
    if (!peer) return std::nullopt;
    return peer->uid;
}

// Leaves the `object` key out when there is none, so decode() can tell no object from an empty
// one.
Result<Bytes> encode(const DistributedNotification& n) {
    PlistValue::Dictionary message { { "name", n.name }, { "userInfo", n.userInfo } };
    if (n.object) message.emplace("object", *n.object);
    return PropertyList::writeBinary(PlistValue(std::move(message)));
}

// A missing `object` or `userInfo` is accepted, but a missing name or a value of the wrong type
// rejects the whole message; other keys are ignored.
std::optional<DistributedNotification> decode(const Bytes& bytes) {
    auto value = PropertyList::readBinary(bytes);
    if (!value) return std::nullopt;
    const auto* name = value->find("name");
    if (!name || !name->string()) return std::nullopt;
    DistributedNotification n { *name->string(), std::nullopt, {} };
    if (const auto* object = value->find("object")) {
        if (!object->string()) return std::nullopt;
        n.object = *object->string();
    }
    if (const auto* info = value->find("userInfo")) {
        if (!info->dictionary()) return std::nullopt;
        n.userInfo = *info->dictionary();
    }
    return n;
}

// Numbers each listen() call in this process, failed ones included, so two centers get different
// file names: the second call in process 4711 binds `.4711-2.binding` and ends as `4711-2.sock`.
std::atomic<std::uint64_t> g_instances { 0 };

}

struct DistributedNotificationCenter::State : std::enable_shared_from_this<State> {
    explicit State(RunLoop& l) : loop(l) {}

    RunLoop& loop;
    int listenFd { -1 };
    RunLoop::Id listenWatch { 0 };
    std::filesystem::path path;
    std::vector<std::shared_ptr<Observer>> observers;
    std::map<int, RunLoop::Id> connections;

    Status listen() {
        const auto folder = socketFolder();
        if (auto s = Paths::ensurePrivateDirectory(Paths::runtime()); !s) return s;
        if (auto s = Paths::ensurePrivateDirectory(folder); !s) return s;
        const std::string stem = std::to_string(getpid()) + "-" + std::to_string(++g_instances);
        // Bound under a hidden name, renamed once it listens: a poster never takes it for a stale socket.
        const auto binding = folder / ("." + stem + ".binding");
        const auto final = folder / (stem + kSocketSuffix);
        const auto addr = addressOf(binding);
        if (!addr || !addressOf(final)) return Error::posix(ENAMETOOLONG, final.string());
        // SEQPACKET keeps message boundaries: one send() arrives as one recv(), so no length
        // header is needed.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return Error::posix(errno, "socket");
        // An earlier process with the same pid may have left this name behind, and bind() fails on
        // an existing file.
        unlink(binding.c_str());
        // The order matters: permissions are narrowed before listen(), and the visible name
        // appears only once connections can succeed.
        if (bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || chmod(binding.c_str(), 0600) != 0 ||
            ::listen(fd, SOMAXCONN) != 0 || rename(binding.c_str(), final.c_str()) != 0) {
            const int err = errno;
            close(fd);
            unlink(binding.c_str());
            return Error::posix(err, final.string());
        }
        listenFd = fd;
        path = final;
        std::weak_ptr<State> weak = weak_from_this();
        listenWatch = loop.watchFd(fd, fdReadable, [weak](unsigned) {
            if (auto self = weak.lock()) self->acceptAll();
        });
        return {};
    }

    void acceptAll() {
        for (;;) {
            // Non-blocking, so the loop empties the queue in one wake-up and ends when accept4()
            // has nothing left or fails.
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            if (!peerIsThisUser(fd)) {
                const auto uid = peerUser(fd);
                log().error("Dropped a notification connection from user {}", uid ? std::to_string(*uid) : "unknown");
                close(fd);
                continue;
            }
            if (connections.size() >= kMaxPendingConnections) {
                close(fd);
                continue;
            }
            std::weak_ptr<State> weak = weak_from_this();
            connections[fd] = loop.watchFd(fd, fdReadable, [weak, fd](unsigned) {
                if (auto self = weak.lock()) self->receive(fd);
            });
        }
    }

    void receive(int fd) {
        // One byte over the limit, and MSG_TRUNC returns the packet's real length even when it did
        // not fit. A 70000-byte packet gives n = 70000 with only 65537 bytes stored, and is
        // refused below before resize() could pad it with zeros.
        Bytes buffer(maxMessageSize + 1);
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // A connection carries one message, so it ends here, before handlers run that may destroy
        // the center. An n of 0 means the peer closed without sending.
        drop(fd);
        if (n <= 0) return;
        if (std::size_t(n) > maxMessageSize) {
            log().error("Dropped a notification larger than {} bytes", maxMessageSize);
            return;
        }
        buffer.resize(std::size_t(n));
        auto notification = decode(buffer);
        if (!notification) {
            log().error("Dropped a malformed notification");
            return;
        }
        deliver(*notification);
    }

    void drop(int fd) {
        auto it = connections.find(fd);
        if (it == connections.end()) return;
        // Unwatch before close: the system may hand the same descriptor number to the next socket
        // opened.
        loop.unwatchFd(it->second);
        connections.erase(it);
        close(fd);
    }

    void deliver(const DistributedNotification& n) {
        auto keepAlive = shared_from_this();  // a handler may destroy the center
        // Handlers may add or remove observers, which would invalidate iteration over the live
        // vector. An observer added during a delivery misses that notification.
        const auto snapshot = observers;
        for (const auto& o : snapshot) {
            if (o->name && *o->name != n.name) continue;
            // Compares optionals, so an observer that asks for an object never matches a
            // notification without one.
            if (o->object && o->object != n.object) continue;
            if (o->alive) o->handler(n);
        }
    }

    // Closes everything; `loopAlive` false when the loop these were watched on is already gone.
    void shutDown(bool loopAlive) {
        for (const auto& [fd, watch] : connections) {
            if (loopAlive) loop.unwatchFd(watch);
            close(fd);
        }
        connections.clear();
        if (listenFd >= 0) {
            if (loopAlive) loop.unwatchFd(listenWatch);
            close(listenFd);
            unlink(path.c_str());
            listenFd = -1;
        }
    }
};

DistributedNotificationCenter::DistributedNotificationCenter(RunLoop& loop) : m_state(std::make_shared<State>(loop)) {}

DistributedNotificationCenter::~DistributedNotificationCenter() {
    // Null after defaultCenter() has shut the state down itself, which keeps this from touching a
    // loop that is gone.
    if (m_state) m_state->shutDown(true);
}

// The reference lasts until a later call finds another main loop or folder and replaces the
// center.
DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    static std::mutex mutex;
    static RunLoop* boundTo = nullptr;
    static std::filesystem::path boundFolder;
    // Never destroyed: at exit its loop may already be gone. A socket left behind is removed by the next post.
    static DistributedNotificationCenter* center = nullptr;
    std::lock_guard lock(mutex);
    RunLoop& loop = RunLoop::main();
    const auto folder = socketFolder();
    if (!center || boundTo != &loop || boundFolder != folder) {
        // Each test installs a new main loop (perhaps at the old one's address) and a new home: the old
        // loop took the center's watches with it.
        if (center) {
            center->m_state->shutDown(false);
            center->m_state.reset();
            delete center;
        }
        center = new DistributedNotificationCenter(loop);
        boundTo = &loop;
        boundFolder = folder;
    }
    return *center;
}

std::filesystem::path DistributedNotificationCenter::socketFolder() { return Paths::runtime() / "notifications"; }

std::optional<std::filesystem::path> DistributedNotificationCenter::socketPath() const {
    if (m_state->listenFd < 0) return std::nullopt;
    return m_state->path;
}

Result<Cancellable> DistributedNotificationCenter::addObserver(std::optional<std::string> name,
                                                               std::optional<std::string> object, Handler handler) {
    // If listen() fails, no observer is stored and the next call tries again. The socket stays
    // open after the last observer is removed, until shutDown().
    if (m_state->listenFd < 0) {
        if (auto s = m_state->listen(); !s) return s.error();
    }
    auto observer = std::make_shared<Observer>(Observer { std::move(name), std::move(object), std::move(handler) });
    m_state->observers.push_back(observer);
    return removingEntry(m_state, observer, [](State& state, const auto& o) { std::erase(state.observers, o); });
}

Status DistributedNotificationCenter::post(const std::string& name, std::optional<std::string> object,
                                           PlistValue::Dictionary userInfo) {
    auto message = encode(DistributedNotification { name, std::move(object), std::move(userInfo) });
    if (!message) return message.error();
    if (message->size() > maxMessageSize)
        return Error::posix(EMSGSIZE, "notification \"" + name + "\"");
    const auto folder = socketFolder();
    if (auto s = Paths::ensurePrivateDirectory(Paths::runtime()); !s) return s;
    if (auto s = Paths::ensurePrivateDirectory(folder); !s) return s;
    // A folder that cannot be opened yields an end iterator, so the loop is skipped and the error
    // is returned after it.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        if (file.starts_with(".") || !file.ends_with(kSocketSuffix)) continue;
        const auto addr = addressOf(entry.path());
        if (!addr) continue;
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return Error::posix(errno, "socket");
        if (connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
            // Nobody listens there any more: a process that ended without removing its socket.
            if (errno == ECONNREFUSED) unlink(entry.path().c_str());
            else log().error("Could not reach {}: {}", entry.path().string(), publicValue(std::string(std::strerror(errno))));
            close(fd);
            continue;
        }
        // Checked before sending, so the contents do not reach another user's process.
        // MSG_NOSIGNAL turns a listener that has just gone into an EPIPE error instead of a
        // SIGPIPE that could end this process.
        if (!peerIsThisUser(fd)) {
            log().error("Did not post to {}, which belongs to another user", entry.path().string());
        } else if (send(fd, message->data(), message->size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            log().error("Could not post to {}: {}", entry.path().string(), publicValue(std::string(std::strerror(errno))));
        }
        // A packet already sent stays queued for the listener after this end closes.
        close(fd);
    }
    if (ec) return Error::posix(ec.value(), folder.string());
    return {};
}

}
