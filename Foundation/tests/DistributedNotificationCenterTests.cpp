#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "Foundation/DistributedNotificationCenter.hpp"
#include "Tests/Support/FileModes.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Tests/Support/TemporaryHome.hpp"

using tarnwick::test::modeOf;

extern char** environ;

namespace tarnwick {
namespace {

// This test program is also the peer process: it runs this one disabled test when started with these.
constexpr const char* kPeerTest = "DistributedNotificationPeer.DISABLED_Serve";
constexpr const char* kModeVariable = "TARNWICK_PEER_MODE";
constexpr const char* kRuntimeVariable = "TARNWICK_PEER_RUNTIME_DIR";
constexpr int kReportFd = 3;  // peer → test, lines
constexpr int kGoFd = 4;      // test → peer
constexpr uid_t kNobody = 65534;

const PlistValue::Dictionary& sampleUserInfo() {
    static const PlistValue::Dictionary info {
        { "Name", "Track – “Title”" },
        { "Total Time", 215.5 },
        { "Track Number", 3 },
        { "Playing", true },
        { "Artwork", Bytes { 0, 1, 2, 3 } },
        { "Added", Date::fromTimeIntervalSince1970(1798761600) },
        { "Genres", PlistValue::Array { "Jazz", "Soul" } },
    };
    return info;
}

struct Peer {
    pid_t pid { -1 };
    int report { -1 };
    int go { -1 };

    int wait() {
        if (report >= 0) close(report);
        if (go >= 0) close(go);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
        return -1;
    }
};

Peer spawnPeer(const std::string& mode, const std::filesystem::path& runtime, bool withPipes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kModeVariable) + "=" + mode);
    env.push_back(std::string(kRuntimeVariable) + "=" + runtime.string());
    // Leak checking cannot stop the threads of a process that changed its user.
    if (mode == "foreign") env.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kPeerTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string self = "/proc/self/exe";
    char* argv[] = { self.data(), filter.data(), disabled.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Peer peer;
    int reportPipe[2] = { -1, -1 }, goPipe[2] = { -1, -1 };
    if (withPipes) {
        EXPECT_EQ(pipe2(reportPipe, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(goPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_adddup2(&actions, reportPipe[1], kReportFd);
        posix_spawn_file_actions_adddup2(&actions, goPipe[0], kGoFd);
    }
    EXPECT_EQ(posix_spawn(&peer.pid, argv[0], &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (withPipes) {
        close(reportPipe[1]);
        close(goPipe[0]);
        peer.report = reportPipe[0];
        peer.go = goPipe[1];
    }
    return peer;
}

// A line from the peer, waiting at most `limit` seconds of real time.
std::string readLine(int fd, int limitMs = 20000) {
    std::string line;
    char c;
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, limitMs) <= 0) return line;
        if (read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

void writeLine(int fd, const std::string& line) {
    const std::string s = line + "\n";
    ASSERT_EQ(write(fd, s.data(), s.size()), ssize_t(s.size()));
}

int connectTo(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

Bytes wireMessage(const std::string& name) {
    return *PropertyList::writeBinary(PlistValue::Dictionary { { "name", name }, { "userInfo", PlistValue::Dictionary {} } });
}

TEST(DistributedNotificationPeer, DISABLED_Serve) {
    const char* mode = std::getenv(kModeVariable);
    const char* runtime = std::getenv(kRuntimeVariable);
    if (!mode || !runtime) GTEST_SKIP() << "runs only as the peer process of another test";
    const std::string peerMode = mode;
    if (peerMode == "foreign") {
        std::error_code ec;
        std::filesystem::remove_all(test::TemporaryHome::current()->path(), ec);  // root's; unreachable soon
        ASSERT_EQ(setgroups(0, nullptr), 0);
        ASSERT_EQ(setresgid(kNobody, kNobody, kNobody), 0);
        ASSERT_EQ(setresuid(kNobody, kNobody, kNobody), 0);
        prctl(PR_SET_DUMPABLE, 1);
    }
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    VirtualRunLoop loop;
    DistributedNotificationCenter center(loop);

    if (peerMode == "echo") {
        bool answered = false;
        auto token = center.addObserver("Tarnwick.Test.Ping", std::nullopt, [&](const DistributedNotification& n) {
            ASSERT_TRUE(center.post("Tarnwick.Test.Pong", "peer", n.userInfo));
            answered = true;
        });
        ASSERT_TRUE(token);
        ASSERT_TRUE(center.post("Tarnwick.Test.Ready"));
        ASSERT_TRUE(loop.runUntil([&] { return answered; }, 20));
        return;
    }

    std::vector<std::string> received;
    auto token = center.addObserver(std::nullopt, std::nullopt,
                                    [&](const DistributedNotification& n) { received.push_back(n.name); });
    ASSERT_TRUE(token);
    bool go = false;
    const auto watch = loop.watchFd(kGoFd, fdReadable, [&](unsigned) {
        char buf[16];
        if (read(kGoFd, buf, sizeof buf) > 0 && !go) {
            go = true;
            center.post("control");
        }
    });
    writeLine(kReportFd, "ready " + center.socketPath()->string());
    loop.runUntil([&] { return !received.empty(); }, 20);
    loop.unwatchFd(watch);
    std::string names;
    for (const auto& n : received) names += (names.empty() ? "" : ",") + n;
    writeLine(kReportFd, names);
}

TEST(DistributedNotificationCenter, DeliversBetweenTwoProcessesOnTheRunLoop) {
    VirtualRunLoop loop;
    DistributedNotificationCenter center(loop);
    bool ready = false;
    std::optional<DistributedNotification> pong;
    auto readyToken = center.addObserver("Tarnwick.Test.Ready", std::nullopt, [&](auto&) { ready = true; });
    auto pongToken = center.addObserver("Tarnwick.Test.Pong", "peer", [&](const auto& n) { pong = n; });
    ASSERT_TRUE(readyToken && pongToken);
    Peer peer = spawnPeer("echo", Paths::runtime().parent_path(), false);
    ASSERT_TRUE(loop.runUntil([&] { return ready; }, 20));
    ASSERT_TRUE(center.post("Tarnwick.Test.Ping", std::nullopt, sampleUserInfo()));
    ASSERT_TRUE(loop.runUntil([&] { return pong.has_value(); }, 20));
    EXPECT_EQ(pong->object, "peer");
    EXPECT_EQ(pong->userInfo, sampleUserInfo());
    EXPECT_EQ(peer.wait(), 0);
}

TEST(DistributedNotificationCenter, NeitherSideTalksToAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a peer as another user";
    std::string dir = (std::filesystem::temp_directory_path() / "tarnwick-peer-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
    Peer peer = spawnPeer("foreign", dir, true);
    const std::string ready = readLine(peer.report);
    ASSERT_TRUE(ready.starts_with("ready ")) << ready;

    // This process (another user to the peer) sends a well-formed message.
    const int fd = connectTo(ready.substr(6));
    ASSERT_GE(fd, 0);
    const Bytes message = wireMessage("intruder");
    // The peer may hang up before the message is even sent.
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) {
        EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET);
    }
    pollfd p { fd, POLLIN, 0 };
    ASSERT_EQ(poll(&p, 1, 20000), 1);  // the peer hangs up on us
    char byte;
    EXPECT_LE(recv(fd, &byte, 1, MSG_DONTWAIT), 0);
    close(fd);

    // A socket of that user among ours (as root may leave one): a post passes it by.
    VirtualRunLoop loop;
    LogCapture log;
    DistributedNotificationCenter center(loop);
    ASSERT_TRUE(Paths::ensurePrivateDirectory(Paths::runtime()));
    ASSERT_TRUE(Paths::ensurePrivateDirectory(DistributedNotificationCenter::socketFolder()));
    std::filesystem::create_hard_link(ready.substr(6), DistributedNotificationCenter::socketFolder() / "999999-1.sock");
    ASSERT_TRUE(center.post("secret", std::nullopt, { { "token", "do not leak" } }));
    EXPECT_TRUE(log.contains("which belongs to another user"));

    writeLine(peer.go, "go");  // the peer now posts to itself
    EXPECT_EQ(readLine(peer.report), "control");
    EXPECT_EQ(peer.wait(), 0);
    std::filesystem::remove_all(dir);
}

TEST(DistributedNotificationCenter, SocketFolderIsPrivate) {
    VirtualRunLoop loop;
    const auto runtime = Paths::runtime();
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0755);
    DistributedNotificationCenter center(loop);
    auto token = center.addObserver("x", std::nullopt, [](auto&) {});
    ASSERT_TRUE(token) << token.error().message;
    EXPECT_EQ(modeOf(runtime), 0700u);
    EXPECT_EQ(modeOf(DistributedNotificationCenter::socketFolder()), 0700u);
    EXPECT_EQ(center.socketPath()->parent_path(), DistributedNotificationCenter::socketFolder());
    EXPECT_EQ(modeOf(*center.socketPath()), 0600u);
}

TEST(DistributedNotificationCenter, FiltersByNameAndObjectAcrossCentersOfOneProcess) {
    VirtualRunLoop loop;
    DistributedNotificationCenter a(loop), b(loop);
    std::vector<std::string> seen;
    auto t1 = a.addObserver("AppleInterfaceThemeChangedNotification", std::nullopt,
                            [&](const auto& n) { seen.push_back("a:" + n.name); });
    auto t2 = b.addObserver(std::nullopt, "com.tarnwick.sender", [&](const auto& n) { seen.push_back("b:" + n.name); });
    ASSERT_TRUE(t1 && t2);
    ASSERT_TRUE(a.post("AppleInterfaceThemeChangedNotification"));
    ASSERT_TRUE(a.post("Tarnwick.FinderReferenceRequested", "com.tarnwick.sender"));
    ASSERT_TRUE(loop.runUntil([&] { return seen.size() >= 2; }, 5));
    loop.runUntil([] { return false; }, 0.05);  // nothing else arrives
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string> { "a:AppleInterfaceThemeChangedNotification",
                                                "b:Tarnwick.FinderReferenceRequested" }));
}

TEST(DistributedNotificationCenter, MalformedOrOversizedMessagesAreDroppedAndStaleSocketsRemoved) {
    VirtualRunLoop loop;
    LogCapture log;
    DistributedNotificationCenter center(loop);
    std::vector<std::string> seen;
    auto token = center.addObserver(std::nullopt, std::nullopt, [&](const auto& n) { seen.push_back(n.name); });
    ASSERT_TRUE(token);

    for (const Bytes& junk : { bytesOf("not a property list"), *PropertyList::writeBinary(PlistValue::Array { 1 }),
                               *PropertyList::writeBinary(PlistValue::Dictionary { { "name", 5 } }) }) {
        const int fd = connectTo(*center.socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_GT(send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), 0);
        close(fd);
    }
    const auto stale = DistributedNotificationCenter::socketFolder() / "1-1.sock";
    {
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        close(fd);  // bound, never listened: what a crashed process leaves
    }
    EXPECT_FALSE(center.post("huge", std::nullopt, { { "blob", Bytes(DistributedNotificationCenter::maxMessageSize) } }));
    ASSERT_TRUE(center.post("fine"));
    ASSERT_TRUE(loop.runUntil([&] { return !seen.empty(); }, 5));
    EXPECT_EQ(seen, std::vector<std::string> { "fine" });
    EXPECT_FALSE(std::filesystem::exists(stale));
    const auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Dropped a malformed notification"), 3);
}

TEST(DistributedNotificationCenter, TheDefaultCenterFollowsTheMainLoopAndHome) {
    for (int round = 0; round < 2; ++round) {
        test::TemporaryHome home;  // as each test has
        VirtualRunLoop loop;
        bool got = false;
        auto token = DistributedNotificationCenter::defaultCenter().addObserver("ping", std::nullopt,
                                                                                [&](auto&) { got = true; });
        ASSERT_TRUE(token);
        ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().post("ping"));
        EXPECT_TRUE(loop.runUntil([&] { return got; }, 5));
    }
}

}
}
