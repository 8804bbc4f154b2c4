/*
 * Checks the desktop's audio outputs against a PulseAudio server private to the test, which pactl
 * changes from outside while the client under test has to notice. PulseAudioBackend adapts the
 * pair to the shared contract suite; the other tests cover identifiers, volumes, the default sink,
 * lost and restarted servers, and the question whether a sound server may exist at all. Changes
 * arrive through the event loop, so checks wait for a condition instead of reading at once. Tests
 * that need a server skip when it could not start. The retry timing runs on a virtual clock, and
 * several tests alter the process's environment and have to put it back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopAudioOutputs.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/PrivatePulseServer.hpp"
#include "Tests/Support/Platform/AudioOutputsContract.hpp"
#include "Tests/Support/TemporaryHome.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace {

bool waitFor(const std::function<bool()>& done, double limit = 5) { return test::waitForEvents(done, limit); }

// pactl against the private server, for what the test does to it from outside.
std::string pactl(const std::string& arguments) {
    std::string out;
    // The command goes through a shell, which splits the arguments, and blocks until pactl has
    // ended. When it can't be run or fails, the result is usually empty, since the error text is
    // discarded.
    if (FILE* p = popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

// pactl ends its output with a line break: the module index 23 arrives as "23\n" and has to be
// joined to a later command as plain 23.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}

namespace tarnwick::platform {

// The sound server's sinks through libpulse, on a private pulse server with its two null sinks.
class PulseAudioBackend {
public:
    // Without a server m_outputs stays null, so unavailable() has to be asked before outputs().
    // The outcome of the wait is not kept here, because unavailable() counts the devices again.
    PulseAudioBackend() {
        test::guiApplication();
        if (m_server.address().empty()) return;
        m_outputs = std::make_unique<desktop::DesktopAudioOutputs>(m_loop);
        waitFor([&] { return m_outputs->devices().size() == 2; }, 20);
    }
    std::string unavailable() const {
        // The address comes first: when it is empty there is no m_outputs to ask for devices.
        if (m_server.address().empty()) return m_server.why();
        if (m_outputs->devices().size() != 2) return "the private pulse server listed no outputs";
        return {};
    }
    AudioOutputs& outputs() { return *m_outputs; }
    bool runUntil(const std::function<bool()>& done, double limit) { return waitFor(done, limit); }
    // Loads one more null sink and waits up to 20 seconds until it is listed. Both the sink's name
    // and its description are set to `name`, so the look-up by name finds it whichever of them the
    // list shows. Returns 0, which is no device's identifier, when it never appears.
    std::uint32_t addOutput(const std::string& name) {
        const auto module = trimmed(pactl("load-module module-null-sink sink_name=" + name +
                                          " sink_properties=device.description=" + name));
        std::uint32_t id = 0;
        waitFor([&] {
            for (const auto& d : m_outputs->devices())
                if (d.name == name) id = d.identifier;
            return id != 0;
        }, 20);
        // pactl printed the new module's index; removeOutput() needs that number, as a sink goes
        // away by unloading its module.
        m_modules[id] = module;
        return id;
    }
    void removeOutput(std::uint32_t device) { pactl("unload-module " + m_modules[device]); }
    // The sink's index is its identifier less one.
    void changeVolume(std::uint32_t device, float level) {
        // Device 1 at level 0.3 becomes sink 0 at 30%. Rounding matters because 0.3f * 100 need
        // not be exactly 30, and cutting off the fraction could lose a percent.
        pactl("set-sink-volume " + std::to_string(device - 1) + " " + std::to_string(std::lround(level * 100)) + "%");
    }

private:
    // Members go in reverse order: the outputs before the loop they were given, and the server
    // last, so the client never outlives what it depends on.
    test::PrivatePulseServer m_server;
    desktop::QtRunLoop m_loop;
    std::unique_ptr<desktop::DesktopAudioOutputs> m_outputs;
    std::map<std::uint32_t, std::string> m_modules;
};

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Desktop, AudioOutputsContract, testing::Types<PulseAudioBackend>);
}

}

namespace {

// Holds only the real-time loop. The server is left to each test, since some of them need to run
// without one or to end it halfway.
class DesktopAudioOutputsTest : public ::testing::Test {
protected:
    DesktopAudioOutputsTest() { test::guiApplication(); }
    desktop::QtRunLoop loop;
};

TEST_F(DesktopAudioOutputsTest, ASinksIndexPlusOneIsItsIdentifierAndTheListArrivesWithItsDefault) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    int changes = 0;
    // Connected before the loop runs, so the first announcement is counted too. The count of 1
    // below then proves that the list was not announced once without its default and again with
    // it.
    auto sub = outputs.devicesDidChange.connect([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    const auto devices = outputs.devices();
    EXPECT_EQ(devices[0].identifier, 1u) << "sink 0 is device 1: 0 means none";
    EXPECT_EQ(devices[1].identifier, 2u);
    EXPECT_EQ(outputs.defaultDevice(), 1u) << "the first null sink loaded plays by default";
    EXPECT_EQ(changes, 1) << "the list and its default arrive together";
}

TEST_F(DesktopAudioOutputsTest, WithoutAServerThereAreNoOutputsAndNoneIsStarted) {
    // The process id keeps the path from meeting a socket left by another run.
    const std::string nowhere = "unix:/tmp/tarnwick-no-pulse-" + std::to_string(getpid());
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    desktop::DesktopAudioOutputs outputs(loop);
    // A condition that never holds turns the wait into half a second of running events, time in
    // which an output could wrongly appear.
    waitFor([] { return false; }, 0.5);
    EXPECT_TRUE(outputs.devices().empty());
    EXPECT_EQ(outputs.defaultDevice(), std::nullopt);
    unsetenv("PULSE_SERVER");
}

// libpulse stays unloaded only where it could find no server: each way it has of finding one counts.
TEST_F(DesktopAudioOutputsTest, ASoundServerMayAnswerOnlyWhereOneIsNamedOrListens) {
    // Starts from a setting with no sign of a server and adds one sign at a time, taking it away
    // again before the next. A true answer can then come only from the sign just added.
    std::error_code ec;
    // This socket lies outside the temporary home, so the test can't hide it, and the expected
    // false answers would not hold.
    if (std::filesystem::exists("/var/run/pulse/native", ec)) GTEST_SKIP() << "this computer runs a system-wide server";
    test::TemporaryHome home;
    // Variables from the developer's own session would name a server before the test does.
    for (const char* name : { "PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_CLIENTCONFIG" }) unsetenv(name);
    // Points the look-up of the display's property at the private display; the property is set
    // there further down.
    setenv("DISPLAY", test::privateDisplayName().c_str(), 1);
    const auto config = home.path() / "home/.config/pulse/client.conf";
    std::filesystem::create_directories(config.parent_path());
    // Opening the stream truncates the file, so each call replaces the earlier settings.
    const auto write = [](const std::filesystem::path& file, const char* text) { std::ofstream(file) << text; };
    // A leading semicolon makes a comment in this format, so a plain search for default-server
    // would be misled here. The autospawn line is a real setting that names no server.
    write(config, "; default-server = tcp:elsewhere\nautospawn = no\n");
    ASSERT_FALSE(desktop::soundServerMayAnswer()) << "no socket, nothing named: the comment names no server";

    const auto socket = home.path() / "run/pulse/native";
    std::filesystem::create_directories(socket.parent_path());
    // An ordinary empty file is enough, which shows that the path's presence counts and nothing is
    // connected to.
    write(socket, "");
    EXPECT_TRUE(desktop::soundServerMayAnswer()) << "the session's socket";
    std::filesystem::remove(socket);

    setenv("PULSE_SERVER", "tcp:elsewhere", 1);
    EXPECT_TRUE(desktop::soundServerMayAnswer()) << "a server over the network";
    unsetenv("PULSE_SERVER");

    // Three settings that each suffice alone, written with spaces around the equals sign, without
    // them, and with an indent, so that the parsing is tested along with the names.
    for (const char* line : { "default-server = tcp:elsewhere\n", "  auto-connect-localhost=yes\n", "auto-connect-display = yes\n" }) {
        SCOPED_TRACE(line);
        write(config, line);
        EXPECT_TRUE(desktop::soundServerMayAnswer());
    }
    const auto named = home.path() / "named.conf";
    write(named, "default-server = tcp:elsewhere\n");
    setenv("PULSE_CLIENTCONFIG", named.c_str(), 1);
    // The loop left a line in the usual file that already gives a true answer. Emptying it leaves
    // the named file as the only reason, and the false answer after the variable is unset confirms
    // that.
    write(config, "");
    EXPECT_TRUE(desktop::soundServerMayAnswer()) << "the file PULSE_CLIENTCONFIG names";
    unsetenv("PULSE_CLIENTCONFIG");
    EXPECT_FALSE(desktop::soundServerMayAnswer());

    Display* display = XOpenDisplay(test::privateDisplayName().c_str());
    ASSERT_NE(display, nullptr);
    const Atom property = XInternAtom(display, "PULSE_SERVER", False);
    const char value[] = "tcp:elsewhere";
    // The length is 13: sizeof counts the terminating zero of the array, which does not belong in
    // the property.
    XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), int(sizeof value - 1));
    // Xlib buffers requests, so without this the property might not be on the server yet when it
    // is looked for.
    XSync(display, False);
    EXPECT_TRUE(desktop::soundServerMayAnswer()) << "a server the display names";
    // The display is shared with whatever else uses it, so the property must not stay behind and
    // name a server there.
    XDeleteProperty(display, DefaultRootWindow(display), property);
    XCloseDisplay(display);
}

// Forks made by any thread of this process once counting starts (posix_spawn runs no fork handlers).
std::atomic<int> forks { 0 };
// Registered as the handler that runs in the parent just before a fork, on the forking thread,
// which is why the counter is atomic.
void countFork() { ++forks; }

TEST_F(DesktopAudioOutputsTest, WithoutASessionBusNoneIsStartedToWaitForAServer) {
    // No server and a session that names no bus: no address, and the test's runtime folder holds no socket.
    static const bool counting = pthread_atfork(&countFork, nullptr, nullptr) == 0;
    // Fork handlers can't be taken back. The static registers this one a single time, so a
    // repeated run of the test does not count a fork twice.
    ASSERT_TRUE(counting);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied into a string, since the pointer from getenv may no longer be valid once the variable
    // is unset.
    const std::optional<std::string> saved = address ? std::optional<std::string>(address) : std::nullopt;
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("PULSE_SERVER");
    // The counter runs for the whole process, so only the difference from here on belongs to this
    // test.
    const int before = forks;
    {
        // The inner scope destroys the client before the forks are compared, so a fork made while
        // it shuts down would count as well.
        desktop::DesktopAudioOutputs outputs(loop);
        // Through the first try, which libpulse makes wherever a server may answer.
        EXPECT_TRUE(waitFor([&] { return outputs.nextAttemptAt().has_value(); }));
        EXPECT_TRUE(outputs.devices().empty());
    }
    // libdbus would start the bus through dbus-launch, forking this many-threaded process.
    EXPECT_EQ(forks - before, 0) << "the client asked libdbus for a session bus the session does not name";
    if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
}

TEST_F(DesktopAudioOutputsTest, AServerThatLeavesTakesItsOutputsWithIt) {
    // Held by pointer so that the test can end the server while the client lives on.
    auto server = std::make_unique<test::PrivatePulseServer>();
    if (server->address().empty()) GTEST_SKIP() << server->why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    server.reset();
    EXPECT_TRUE(waitFor([&] { return outputs.devices().empty(); }));
    EXPECT_EQ(outputs.defaultDevice(), std::nullopt);
}

TEST_F(DesktopAudioOutputsTest, ARestartedServerBringsBackItsOutputsDefaultAndLevelsWithinASecond) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    // Twice: a connection that came back starts its back-off over.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        server.stop();
        ASSERT_TRUE(waitFor([&] { return outputs.devices().empty(); }));
        ASSERT_TRUE(server.restart()) << server.why();
        // Started after restart() has returned, so the time the server takes to come up is left
        // out and only the client's delay is measured.
        QElapsedTimer sinceServer;
        sinceServer.start();
        ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2 && outputs.defaultDevice() == 1u; }));
        EXPECT_LT(sinceServer.elapsed(), 1000) << "ms from the server answering to its outputs";
        pactl("set-sink-volume a 30%");
        // PulseAudio keeps volumes as whole numbers with 65536 for 100%, so 30% comes back close
        // to 0.3 rather than equal to it.
        ASSERT_TRUE(waitFor([&] { return std::fabs(outputs.volume(1).value - 0.3f) < 0.001f; })) << "changes are heard again";
        EXPECT_LT(sinceServer.elapsed(), 1000) << "ms from the server answering to its volume change";
        // The 0 alone would not show that the new server got the write, so the level is read back
        // through pactl, past the client.
        EXPECT_EQ(outputs.setVolume(1, 0.5f), 0);
        ASSERT_TRUE(waitFor([&] { return trimmed(pactl("get-sink-volume a")).find("50%") != std::string::npos; }))
            << "a write reaches the new server";
    }
}

}

namespace {

// With a virtual loop the retry times can be checked exactly: time moves only in advance(), while
// runUntil() handles what is pending.
TEST(DesktopAudioOutputsBackoff, AServerThatWentIsTriedAtOnceThenLaterAndWokenByItsSocket) {
    VirtualRunLoop loop;
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(loop.runUntil([&] { return outputs.devices().size() == 2; }, 20));
    // The `attempts`th connection failed and the next waits for its time.
    const auto failedAfter = [&](std::size_t attempts) {
        return loop.runUntil([&] { return outputs.connectionAttempts() == attempts && outputs.nextAttemptAt(); }, 20);
    };
    server.stop();
    // At once, on a clock that does not move, then 0.5 s doubling.
    ASSERT_TRUE(failedAfter(2)) << "tries so far: " << outputs.connectionAttempts();
    EXPECT_TRUE(outputs.devices().empty());
    for (const double delay : { 0.5, 1.0, 2.0 }) {
        SCOPED_TRACE(delay);
        const std::size_t attempts = outputs.connectionAttempts();
        // With a delay of 0.5 the clock goes 0.49 forward, where no try may happen, and then the
        // last 0.01, where exactly one must. The three rounds bring the count from 2 to 5 and
        // leave a wait of 4.0.
        EXPECT_DOUBLE_EQ(*outputs.nextAttemptAt() - loop.uptime(), delay);
        loop.advance(delay - 0.01);
        EXPECT_EQ(outputs.connectionAttempts(), attempts) << "tried early";
        loop.advance(0.01);
        ASSERT_TRUE(failedAfter(attempts + 1));
    }
    EXPECT_DOUBLE_EQ(*outputs.nextAttemptAt() - loop.uptime(), 4.0);
    // The clock stands still: only the socket appearing can bring the server back.
    ASSERT_TRUE(server.restart()) << server.why();
    ASSERT_TRUE(loop.runUntil([&] { return outputs.devices().size() == 2; }, 20)) << "not woken by the socket";
    // A connected client has no try planned.
    EXPECT_EQ(outputs.nextAttemptAt(), std::nullopt);
    // A success starts the back-off over: at once, then half a second.
    const std::size_t attempts = outputs.connectionAttempts();
    server.stop();
    ASSERT_TRUE(failedAfter(attempts + 1));
    EXPECT_DOUBLE_EQ(*outputs.nextAttemptAt() - loop.uptime(), 0.5);
}

TEST(DesktopAudioOutputsBackoff, TheWaitDoublesFromHalfASecondToThirtyAndStartsOver) {
    desktop::DesktopAudioOutputs::Backoff backoff;
    std::vector<double> waits;
    for (int i = 0; i < 10; ++i) waits.push_back(backoff.next());
    // The first wait is none at all, then half a second doubles up to 16; the next would be 32 and
    // is held at 30 from there on.
    EXPECT_EQ(waits, (std::vector<double> { 0, 0.5, 1, 2, 4, 8, 16, 30, 30, 30 }));
    backoff.reset();
    EXPECT_EQ(backoff.next(), 0);
}

TEST_F(DesktopAudioOutputsTest, TheVolumeIsTheLoudestChannelAndAWriteKeepsTheBalance) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    pactl("set-sink-volume a 40% 80%");
    ASSERT_TRUE(waitFor([&] { return std::fabs(outputs.volume(1).value - 0.8f) < 0.001f; })) << "the loudest channel";
    // The loudest channel goes from 80% to 50%, a factor of 0.625, and the other follows from 40%
    // to 25%. Setting both to 50% would lose the balance.
    EXPECT_EQ(outputs.setVolume(1, 0.5f), 0);
    // Compared exactly, unlike the level before: one half is 32768 of 65536, without rounding.
    ASSERT_TRUE(waitFor([&] { return outputs.volume(1).value == 0.5f; }));
    const std::string channels = pactl("get-sink-volume a");
    EXPECT_NE(channels.find("25%"), std::string::npos) << channels;
    EXPECT_NE(channels.find("50%"), std::string::npos) << channels;
    // Device 2 is the second null sink, which pactl knows as b.
    EXPECT_EQ(outputs.setMuted(2, true), 0);
    ASSERT_TRUE(waitFor([&] { return outputs.isMuted(2).value; }));
    EXPECT_NE(pactl("get-sink-mute b").find("yes"), std::string::npos) << "the server's sink is muted";
}

TEST_F(DesktopAudioOutputsTest, TheDefaultFollowsASinkAddedAndLeavesItWhenRemoved) {
    test::PrivatePulseServer server;
    if (server.address().empty()) GTEST_SKIP() << server.why();
    desktop::DesktopAudioOutputs outputs(loop);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    int defaults = 0;
    // Connected after the first list has arrived, so the initial default is not counted.
    auto d = outputs.defaultDeviceDidChange.connect([&] { ++defaults; });
    const std::string module = pactl("load-module module-null-sink sink_name=c sink_properties=device.description=Third");
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 3; }));
    pactl("set-default-sink c");
    // The sink just loaded is the last in the list, which gives its identifier without assuming an
    // index.
    ASSERT_TRUE(waitFor([&] { return outputs.defaultDevice() == outputs.devices().back().identifier; }));
    pactl("unload-module " + module);
    ASSERT_TRUE(waitFor([&] { return outputs.devices().size() == 2; }));
    // A lower bound, because the server may pass through more than one default while the sink goes
    // away.
    EXPECT_GE(defaults, 2) << "the default moved to c and, with c gone, away again";
    EXPECT_NE(outputs.defaultDevice(), std::nullopt);
}

}
