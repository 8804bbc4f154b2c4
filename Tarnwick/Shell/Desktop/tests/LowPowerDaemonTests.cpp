// The low-power daemon against a fake power-profiles service on a private bus: run in this process it
// serves this program (its own executable); built as the application and started as a child, it refuses
// this program, another executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "Foundation/LocalSocket.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/BusConnection.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SystemServices/LowPowerDaemon.hpp"
#include "Tarnwick/SystemServices/LowPowerHelper.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/TemporaryHome.hpp"

// Drives low-power switches from the client through the daemon's local socket to a profiles
// service on the bus, and checks the answer, the time taken and what happens to the processes. In
// the tests that serve in this process, client, daemon and fake service share one virtual run
// loop, so nothing moves unless the test runs that loop. The tests that start a child wait in real
// time instead, and have to end and reap that child themselves. The replacement test mixes both: a
// child holds the socket first, then a daemon in this process takes over the same path.
extern char** environ;

namespace tarnwick {
namespace {

using Delivery = LowPowerHelper::Delivery;

// power-profiles-daemon's ActiveProfile under one of its names. While `stalled`, a switch gets no reply.
class FakeProfiles {
public:
    // The parameters share the members' names and are moved from here, so the body has to write
    // `this->` to reach the strings that still hold text. If the bus can't be opened, `named`
    // stays false and the tests stop at their check of it.
    FakeProfiles(RunLoop& loop, const std::string& address, std::string service, std::string path)
        : service(std::move(service)), path(std::move(path)) {
        bus = platform::desktop::BusConnection::open(loop, address);
        if (!bus) return;
        // With no slot asked for, the registration lasts as long as the bus connection and hands
        // `this` to the handler, so the object must stay at one address while the connection is
        // open.
        sd_bus_add_object(bus->bus(), nullptr, this->path.c_str(), &FakeProfiles::handle, this);
        // Flags of 0 mean no queueing: if another connection already owns the name, the request
        // fails instead of waiting.
        named = sd_bus_request_name(bus->bus(), this->service.c_str(), 0) >= 0;
        bus->kick();
    }
    ~FakeProfiles() {
        for (auto* m : held) sd_bus_message_unref(m);
    }

    std::string service, path;
    std::string activeProfile { "balanced" };
    bool stalled { false };
    bool named { false };
    int switches { 0 };
    // Calls left unanswered, each with a reference of its own that the destructor gives back.
    std::vector<sd_bus_message*> held;
    std::unique_ptr<platform::desktop::BusConnection> bus;

private:
    // Returning 0 leaves a message to sd-bus, which goes on looking for another handler; returning
    // 1 says it was dealt with here. A `Set` whose value isn't a string fails the read, so it is
    // neither counted nor answered by this handler.
    static int handle(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<FakeProfiles*>(userdata);
        if (!sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Set")) return 0;
        // These will point into the message itself, so they are good only while it lives;
        // `activeProfile` takes a copy.
        const char *interface = nullptr, *name = nullptr, *value = nullptr;
        if (sd_bus_message_read(m, "ss", &interface, &name) < 0 || sd_bus_message_read(m, "v", "s", &value) < 0) return 0;
        // Counted before the stall check, so a test can see that the request arrived even though
        // the profile never changed.
        ++self->switches;
        if (self->stalled) {
            // The extra reference keeps the message past this callback. Returning 1 without a
            // reply leaves the caller waiting, where 0 could have brought it an error at once.
            self->held.push_back(sd_bus_message_ref(m));
            return 1;
        }
        // A `Set` of another property or interface still gets a success reply but changes nothing,
        // so the tests check the profile as well as the delivery.
        if (self->service == interface && std::string(name) == "ActiveProfile") self->activeProfile = value;
        sd_bus_reply_method_return(m, "");
        self->bus->kick();
        return 1;
    }
};

class LowPowerDaemonTest : public ::testing::Test {
protected:
    // A constructor can't use the ASSERT macros, which return from the function, so a failure is
    // recorded here and the test body still runs.
    LowPowerDaemonTest() { EXPECT_TRUE(Paths::ensurePrivateDirectory(Paths::runtime())); }

    // The caller owns the daemon and has to hold it for as long as it should serve. On failure the
    // expectation is recorded and null comes back.
    std::unique_ptr<LowPowerDaemon> serve() {
        auto daemon = LowPowerDaemon::listen(loop, localSocket::servicePath(LowPowerHelper::machServiceName), bus.address());
        EXPECT_TRUE(daemon);
        return daemon ? std::move(daemon.value()) : nullptr;
    }
    // The outcome of one call, moving virtual time 0.1 s at a time while the sockets answer in real time.
    std::optional<Delivery> call(bool on, double within = 10, std::function<void()> meanwhile = {}) {
        std::vector<Delivery> seen;
        LowPowerHelper::callDaemon(on, [&](Delivery d) { seen.push_back(d); });
        for (double t = 0; t < within && seen.empty(); t += 0.1) {
            // Sockets get their turn before the clock moves. Advancing first could run a time
            // limit out while an answer was already on its way.
            loop.runUntil([&] { return !seen.empty(); }, 0.05);
            if (meanwhile) meanwhile();
            // Virtual time moves only when nothing has come, so an answer in the first round costs
            // no step, and a `within` of 10 allows about 100 rounds.
            if (seen.empty()) loop.advance(0.1);
            elapsed = t;
        }
        // The loop stops at the first delivery, so this catches a callback that ran twice within
        // the same round.
        EXPECT_LE(seen.size(), 1u);
        return seen.empty() ? std::nullopt : std::optional(seen.front());
    }

    // Declared before the bus and so destroyed after it; daemons and fakes local to a test body,
    // which refer to the loop, are gone before either.
    VirtualRunLoop loop;
    test::PrivateBus bus;
    double elapsed { 0 };
};

TEST_F(LowPowerDaemonTest, SwitchesBothWaysUnderEitherName) {
    ASSERT_FALSE(bus.address().empty());
    const std::pair<const char*, const char*> names[] = { { "org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles" },
                                                          { "net.hadess.PowerProfiles", "/net/hadess/PowerProfiles" } };
    auto daemon = serve();
    for (const auto& [service, path] : names) {
        // Each fake lives for one round. Its connection closes at the end of the round and its
        // name leaves the bus, so the same daemon has to find the service under the other name
        // next.
        FakeProfiles profiles(loop, bus.address(), service, path);
        ASSERT_TRUE(profiles.named) << service;
        EXPECT_EQ(call(true), Delivery::applied) << service;
        EXPECT_EQ(profiles.activeProfile, "power-saver");
        EXPECT_EQ(call(false), Delivery::applied) << service;
        EXPECT_EQ(profiles.activeProfile, "balanced");
    }
    EXPECT_EQ(daemon->refusedPeers(), 0) << "this program is the daemon's own executable here";
}

TEST_F(LowPowerDaemonTest, AStalledServiceIsRefusedWithinThreeSeconds) {
    ASSERT_FALSE(bus.address().empty());
    auto daemon = serve();
    FakeProfiles profiles(loop, bus.address(), "org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles");
    ASSERT_TRUE(profiles.named);
    profiles.stalled = true;
    // Uptime on the virtual loop, so the limits below are measured in the steps `call` takes and
    // not by the wall clock.
    const double started = loop.uptime();
    EXPECT_EQ(call(true), Delivery::refused) << "answered NO, not left to the client's 5 s";
    EXPECT_EQ(profiles.switches, 1);
    // Virtual time moves in steps of 0.1 s, so the lower bound gives a little more than one step
    // of slack. Together with the upper bound it shows the refusal came from the daemon's own
    // limit, before the client's ran out.
    EXPECT_GE(loop.uptime() - started, LowPowerDaemon::switchLimit - 0.15);
    EXPECT_LT(loop.uptime() - started, LowPowerHelper::replyLimit);
    EXPECT_EQ(profiles.activeProfile, "balanced");
}

TEST_F(LowPowerDaemonTest, NoProfilesServiceIsRefused) {
    ASSERT_FALSE(bus.address().empty());
    // The bus is there but no fake is made, so nobody owns either service name.
    auto daemon = serve();
    EXPECT_EQ(call(true), Delivery::refused);
}

TEST_F(LowPowerDaemonTest, NoBusAtAllIsRefused) {
    // The address names a socket that nothing in this test creates. Listening must succeed all the
    // same; the lack of a bus shows only in the answer to a call.
    auto daemon = LowPowerDaemon::listen(loop, localSocket::servicePath(LowPowerHelper::machServiceName),
                                         "unix:path=" + (Paths::runtime() / "no-bus").string());
    ASSERT_TRUE(daemon);
    EXPECT_EQ(call(false), Delivery::refused);
}

TEST_F(LowPowerDaemonTest, ThePeerThatSaysNothingIsDroppedAndBadBytesAreNotAnswered) {
    auto daemon = serve();
    auto silent = localSocket::connectTo(localSocket::servicePath(LowPowerHelper::machServiceName), false);
    ASSERT_TRUE(silent);
    auto garbage = localSocket::connectTo(localSocket::servicePath(LowPowerHelper::machServiceName), false);
    ASSERT_TRUE(garbage);
    ASSERT_EQ(::send(garbage.value(), "\x07", 1, MSG_NOSIGNAL), 1);
    // A zero timeout lets this serve as a loop condition without blocking. End of stream makes the
    // socket readable and `recv` return 0; a waiting byte gives 1 and an error -1, and neither
    // counts as closed.
    auto closed = [](int fd) {
        pollfd p { fd, POLLIN, 0 };
        if (poll(&p, 1, 0) != 1) return false;
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(loop.runUntil([&] { return closed(garbage.value()); }, 2)) << "closed without an answer";
    // A condition that is never true simply runs the loop for its limit, giving the daemon the
    // chance to drop the silent peer too early if it were going to.
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(closed(silent.value()));
    // Jumps just past the daemon's wait for a request without spending that time. The close still
    // has to cross a real socket, hence the run that follows.
    loop.advance(LowPowerDaemon::requestWait + 0.1);
    EXPECT_TRUE(loop.runUntil([&] { return closed(silent.value()); }, 2));
    close(silent.value());
    close(garbage.value());
}


namespace {
// A connection to the daemon's socket once a real child has started listening; a sanitized build starting
// on a loaded machine can take several seconds, so up to 20.
Result<int> connectOnceListening(const std::string& socket) {
    // Starts as an error so the loop is entered; 400 tries at 50 ms each make the 20 s. The caller
    // owns the descriptor it gets back and closes it.
    Result<int> connected = Error("test", 1, "not yet");
    for (int i = 0; i < 400 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connected = localSocket::connectTo(socket, false);
    }
    return connected;
}

// The built app started as the daemon (from the build, or from a folder of its own like an installed copy).
pid_t startDaemonCopy(const std::filesystem::path& program) {
    // `argv` points into this string, so it has to outlive the spawn.
    const std::string path = program.string();
    const char* argv[] = { path.c_str(), "--low-power-helper", nullptr };
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    // Output and errors of the child go to /dev/null, so they don't mix with the test's own.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child gets this process's environment, including whatever the tests have set in it.
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // `posix_spawn` returns an error number, not -1. Callers must check for 0 before they signal:
    // `kill` with pid 0 would reach this process's own group.
    return spawned == 0 ? child : 0;
}

// Waits up to `limit` seconds for a child to end, woken by its exit (a pidfd), and reaps it; its status,
// or nullopt while it still runs.
std::optional<int> waitForExit(pid_t child, int limit) {
    // If the kernel gives no pidfd, the wait is skipped and the child is looked at just once
    // below.
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd p { pidfd, POLLIN, 0 };
        (void)poll(&p, 1, limit * 1000);
        close(pidfd);
    }
    int status = 0;
    // `WNOHANG` returns 0 for a child still running, which becomes nullopt. The child is then not
    // reaped, so the caller has to kill it and wait for it; after a status, the pid must not be
    // used again.
    if (waitpid(child, &status, WNOHANG) != child) return std::nullopt;
    return status;
}
}

TEST_F(LowPowerDaemonTest, TheBuiltAppAsDaemonRefusesAnotherExecutable) {
    const auto app = test::buildFolder() / "Tarnwick" / "tarnwick";
    ASSERT_TRUE(std::filesystem::exists(app)) << app;
    const pid_t child = startDaemonCopy(app);
    ASSERT_GT(child, 0);
    const auto socket = localSocket::servicePath(LowPowerHelper::machServiceName);
    Result<int> connected = connectOnceListening(socket);
    ASSERT_TRUE(connected) << "the daemon listens";
    const int fd = connected.value();
    (void)::send(fd, "\x01", 1, MSG_NOSIGNAL);
    pollfd p { fd, POLLIN, 0 };
    // Poll reports a hang-up as well as data, so this only shows that something happened; the
    // `recv` tells which.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char answer = 0;
    // 0 is an orderly end. A Unix socket closed with the sent byte still unread can give -1
    // (connection reset) instead, which is no answer either.
    EXPECT_LE(::recv(fd, &answer, 1, 0), 0) << "closed before any answer";
    close(fd);
    kill(child, SIGTERM);
    const auto status = waitForExit(child, 5);
    // An exit with status 0 and not a death by signal: the daemon has to handle SIGTERM and return
    // normally.
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "a terminated daemon exits cleanly";
    if (!status) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}


// The daemon the app starts ends with the app: when the thread that started it ends (the parent-death
// signal), and when only the app's end of their socket closes (the app gone some other way).
TEST_F(LowPowerDaemonTest, NoDaemonRemainsOnceTheAppThatStartedItHasEnded) {
    const auto app = test::buildFolder() / "Tarnwick" / "tarnwick";
    ASSERT_TRUE(std::filesystem::exists(app)) << app;
    const auto socket = localSocket::servicePath(LowPowerHelper::machServiceName);
    // Called on whichever thread is to count as the parent, since Linux sends the parent-death
    // signal when the creating thread ends, not the whole process.
    const auto start = [&] {
        platform::desktop::DetachedLaunch launch;
        launch.executable = app;
        launch.arguments = { "--low-power-helper" };
        return platform::desktop::launchTiedChild(launch);
    };
    // Only for a child that hasn't been reaped yet; the wait blocks, but SIGKILL can't be ignored.
    const auto reap = [](const platform::desktop::TiedChild& child) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    };

    for (const char* how : { "the starting thread ends", "the app's end of the socket closes" }) {
        const bool byThread = std::string_view(how) == "the starting thread ends";
        Result<platform::desktop::TiedChild> started = Error("test", 1, "not started");
        Result<int> connected = Error("test", 1, "not connected");
        // The thread lives until the daemon listens, so the daemon ends for the thread's end, not at its start.
        if (byThread) std::thread([&] {
            started = start();
            if (started) connected = connectOnceListening(socket);
        }).join();
        else {
            // Started on the test's own thread, which lives on, so no parent-death signal can come
            // and only closing the socket is left to end the daemon.
            started = start();
            if (started) connected = connectOnceListening(socket);
        }
        ASSERT_TRUE(started) << how;
        const auto child = started.value();
        // Done before the assertion, which would return from the test and leave the child running.
        if (!connected) reap(child);
        ASSERT_TRUE(connected) << how << ": the daemon listened first";
        // This is only the probe made to the listening socket, not the socket that ties the child
        // to the app.
        close(connected.value());
        // In the thread case our end stays open until the wait is over, so its closing can't be
        // what ended the daemon.
        if (!byThread) close(child.ourEnd);
        const auto status = waitForExit(child.pid, 20);
        EXPECT_TRUE(status) << how << ": the daemon ended";
        // Both ends count: a normal exit with 0, or death by SIGTERM itself.
        if (status) EXPECT_TRUE((WIFEXITED(*status) && WEXITSTATUS(*status) == 0) || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)) << how;
        if (!status) reap(child);
        if (byThread) close(child.ourEnd);
        EXPECT_FALSE(localSocket::connectTo(socket, true)) << how << ": nothing listens any more";
    }
}

// `to` names the same file as `from` (a second link, or a copy on another volume), replacing what is there.
bool placeProgramFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Built under a side name and renamed over the target, so the path always names a whole file.
    // A running program keeps its old file, which writing in place would have to alter.
    const auto next = to.string() + ".next";
    std::error_code ec;
    std::filesystem::remove(next, ec);
    // `link` fails if the name exists, hence the removal above, and also across volumes, where the
    // copy takes over.
    if (::link(from.c_str(), next.c_str()) != 0 && !std::filesystem::copy_file(from, next, ec)) return false;
    return std::rename(next.c_str(), to.c_str()) == 0;
}

TEST_F(LowPowerDaemonTest, ADaemonWhoseProgramWasReplacedEndsForTheNewCopyAndTheNextSwitchWorks) {
    ASSERT_FALSE(bus.address().empty());
    platform::sim::SimMachine sim { loop };
    sim.permissions.setStatus(LowPowerHelper::daemonService(), platform::AppServiceStatus::enabled);
    sim.permissions.setApprovesDaemons(true);
    // Static state that outlives a test, so it is put back to its starting values before this one
    // relies on it.
    LowPowerHelper::didReregisterMissingJob = false;
    LowPowerHelper::daemonAnswer = LowPowerHelper::DaemonAnswer::unchecked;
    FakeProfiles profiles(loop, bus.address(), "org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles");
    ASSERT_TRUE(profiles.named);

    const auto installed = test::TemporaryHome::current()->path() / "installed";
    std::filesystem::create_directories(installed);
    const auto program = installed / "tarnwick";
    ASSERT_TRUE(placeProgramFile(test::buildFolder() / "Tarnwick" / "tarnwick", program));
    const pid_t old = startDaemonCopy(program);
    ASSERT_GT(old, 0);
    const auto socket = localSocket::servicePath(LowPowerHelper::machServiceName);
    Result<int> listening = connectOnceListening(socket);
    ASSERT_TRUE(listening) << "the old daemon listens";
    close(listening.value());

    // An update or a rebuild: this program now stands where the daemon's was.
    char self[4096] = {};
    // `readlink` writes no terminator; the zeroed buffer with one byte held back supplies it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // From here the path names this test program's file, while the old daemon still runs from the
    // file that stood there before.
    ASSERT_TRUE(placeProgramFile(self, program));

    // The registration starts this copy's daemon: here, in this process, once the old one has gone.
    std::unique_ptr<LowPowerDaemon> ours;
    std::vector<bool> outcomes;
    LowPowerHelper::setLowPowerMode(true, [&](bool applied) { outcomes.push_back(applied); });
    for (double t = 0; t < 20 && outcomes.empty(); t += 0.1) {
        loop.runUntil([&] { return !outcomes.empty(); }, 0.05);
        // Both daemons use the same socket path, so ours may start only once the old one's socket
        // file has gone. The check of `ours` keeps it to one start.
        if (!ours && !std::filesystem::exists(socket)) ours = serve();
        if (outcomes.empty()) loop.advance(0.1);
    }
    // Exactly one callback, with success: the caller isn't told about the change of daemon in
    // between.
    EXPECT_EQ(outcomes, (std::vector<bool> { true }));
    EXPECT_EQ(profiles.activeProfile, "power-saver");
    ASSERT_TRUE(ours) << "the old daemon gave its socket up";
    EXPECT_EQ(ours->refusedPeers(), 0);

    // Real time, up to 10 s: the old daemon gives up its socket before its process has necessarily
    // ended.
    const auto status = waitForExit(old, 10);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the old daemon ended cleanly";
    if (!status) {
        kill(old, SIGKILL);
        waitpid(old, nullptr, 0);
    }
}

}
}
