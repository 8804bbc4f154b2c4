#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <QDBusObjectPath>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Platform/Desktop/DesktopSounds.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Sim/SimProcessRunner.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/TemporaryHome.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program; posix_spawn below takes it so that the sound
// server inherits the test's environment.
extern char** environ;

namespace {

// Each test here stands a private bus in for the system bus before anything in the process opens it.
class DesktopPowerTest : public test::DesktopFixture {
protected:
    // The bus member is already built when this body runs, so its address is ready, and a
    // DesktopPower made in a test body comes after the variable is set.
    DesktopPowerTest() { setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1); }
    QString address() const { return QString::fromStdString(bus.address()); }
    test::PrivateBus bus;
};

// The suffix and the casts fix the D-Bus types: 2u travels as an unsigned 32-bit value and
// qlonglong as a signed 64-bit one. A plain int would go out as another type.
QVariantMap battery(double percentage, qlonglong timeToEmpty) {
    return { { "Type", 2u }, { "PowerSupply", true }, { "Model", "Fake Battery" }, { "IsPresent", true },
             { "Percentage", percentage }, { "State", 2u }, { "TimeToEmpty", timeToEmpty }, { "TimeToFull", qlonglong(0) } };
}

}

// Takes one DesktopPower through the service being absent, arriving, changing, leaving and
// returning. Each stage starts from the state the one before left, so the stages can't be
// reordered.
TEST_F(DesktopPowerTest, AnswersOnlyWhileUPowerIsOnTheBusAndEstimatesFromItsDisplayDevice) {
    ASSERT_FALSE(bus.address().empty());
    desktop::DesktopPower power;
    int changes = 0;
    auto sub = power.powerSourcesDidChange.connect([&] { ++changes; });
    // Nobody owns UPower's name: the reads fail at once and nothing answers.
    waitFor([] { return false; }, 0.5);
    EXPECT_FALSE(power.answers());
    EXPECT_TRUE(power.powerSources().empty());
    EXPECT_EQ(changes, 0);

    // UPower arrives later with a battery, on mains power: what it says is seen in one piece.
    std::vector<std::size_t> sourcesWhenAnswering;
    // Records the number of sources at each notice sent while power answers. Had it answered
    // before the battery was read, the list would start with 0 instead of being just { 1 }.
    auto answering = power.powerSourcesDidChange.connect([&] {
        if (power.answers()) sourcesWhenAnswering.push_back(power.powerSources().size());
    });
    auto upower = std::make_unique<test::FakeUPower>(address());
    const QString bat0 = QString(test::FakeUPower::root) + "/devices/battery_BAT0";
    upower->manager["OnBattery"] = false;
    upower->devices[bat0] = battery(60, 0);
    upower->display["TimeToEmpty"] = qlonglong(5400);
    upower->holdSeconds = 0.3;
    ASSERT_TRUE(waitFor([&] { return power.answers(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(sourcesWhenAnswering, (std::vector<std::size_t> { 1 })) << "the battery came with the first answer";
    EXPECT_EQ(power.providingPowerSourceType(), acPower);
    ASSERT_EQ(power.powerSources().size(), 1u);
    // The battery's own State stays 2u through the whole test, so acPower here and batteryPower
    // further down can come only from the manager's OnBattery.
    EXPECT_EQ(power.powerSources()[0].powerSourceState, acPower);
    EXPECT_EQ(power.timeRemainingEstimate(), std::nullopt) << "on mains power there is no estimate";

    // The display device's time to empty is the estimate, but only while on battery and above 0.
    upower->change(test::FakeUPower::root, "OnBattery", true);
    ASSERT_TRUE(waitFor([&] { return power.providingPowerSourceType() == batteryPower; }));
    EXPECT_EQ(power.powerSources()[0].powerSourceState, batteryPower) << "each source follows UPower's OnBattery";
    // The display device says 5400 while the battery itself says 0, so this value shows which of
    // the two is used.
    EXPECT_EQ(power.timeRemainingEstimate(), 5400.0);
    EXPECT_EQ(power.powerSources()[0].timeToEmpty, std::nullopt) << "the estimate is the display device's alone";

    // Counting from here leaves open how many notices the switch to battery took; only the step
    // from 5400 to 0 has to give exactly one.
    const int before = changes;
    upower->change(test::FakeUPower::displayDevice, "TimeToEmpty", qlonglong(0));
    ASSERT_TRUE(waitFor([&] { return !power.timeRemainingEstimate(); }));
    EXPECT_EQ(changes, before + 1) << "a new estimate is a change of the power sources";

    // UPower leaves: nothing answers any more and nothing it said stays.
    upower->leave();
    ASSERT_TRUE(waitFor([&] { return !power.answers(); }));
    EXPECT_TRUE(power.powerSources().empty());
    // OnBattery was last true, so acPower is what the object falls back to once the service is
    // gone, not a value it kept.
    EXPECT_EQ(power.providingPowerSourceType(), acPower);

    // Back on a machine without a battery: it answers, with an empty list.
    upower.reset();
    // The old fake is destroyed first. Assigning straight away would build the new one while the
    // old one still existed.
    upower = std::make_unique<test::FakeUPower>(address());
    upower->manager["OnBattery"] = false;
    ASSERT_TRUE(waitFor([&] { return power.answers(); }));
    EXPECT_TRUE(power.powerSources().empty());
}

// Follows one flag through two daemons, with a running count of notices that must rise by one each
// time the flag flips and at no other time.
TEST_F(DesktopPowerTest, LowPowerModeIsThePowerSaverProfileOfTheProfilesDaemon) {
    ASSERT_FALSE(bus.address().empty());
    desktop::DesktopPower power;
    int notices = 0;
    auto sub = power.powerStateDidChange.connect([&] { ++notices; });
    waitFor([] { return false; }, 0.5);
    EXPECT_FALSE(power.isLowPowerModeEnabled()) << "without the daemon";
    EXPECT_EQ(notices, 0);

    // Debian 12's daemon, started in power-saver after us.
    test::FakePowerProfiles older(address(), "net.hadess.PowerProfiles", "power-saver");
    ASSERT_TRUE(waitFor([&] { return power.isLowPowerModeEnabled(); }));
    EXPECT_EQ(notices, 1);
    older.setActiveProfile("balanced");
    ASSERT_TRUE(waitFor([&] { return !power.isLowPowerModeEnabled(); }));
    EXPECT_EQ(notices, 2);
    older.setActiveProfile("performance");
    waitFor([] { return false; }, 0.3);
    // Going from balanced to performance leaves the flag false on both sides, so the count stays
    // at 2.
    EXPECT_EQ(notices, 2) << "another profile that is not power-saver is no change";

    // Under its newer name the daemon decides; when that name leaves, the older one does again.
    auto newer = std::make_unique<test::FakePowerProfiles>(address(), "org.freedesktop.UPower.PowerProfiles", "power-saver");
    // The older daemon still says performance, so true can come only from the newer one. When that
    // one goes, performance counts again and the flag turns false.
    ASSERT_TRUE(waitFor([&] { return power.isLowPowerModeEnabled(); }));
    EXPECT_EQ(notices, 3);
    newer.reset();
    ASSERT_TRUE(waitFor([&] { return !power.isLowPowerModeEnabled(); }));
    EXPECT_EQ(notices, 4);
}

// Requests are queued behind a first range query, which must list 'prefer-dark' before anything is
// set. The recorded runs prove the order.
TEST_F(DesktopPowerTest, TheDarkModeSwitchSetsGnomesColorSchemeOneRunAfterAnother) {
    const std::vector<std::string> range { "range", "org.gnome.desktop.interface", "color-scheme" };
    auto set = [](const char* value) { return std::vector<std::string> { "set", "org.gnome.desktop.interface", "color-scheme", value }; };
    auto runner = std::make_shared<sim::SimProcessRunner>(loop);
    runner->respond("/usr/bin/gsettings", range, 0, "enum\n'default'\n'prefer-dark'\n'prefer-light'\n");
    runner->respond("/usr/bin/gsettings", set("prefer-dark"), 0, "", 0.05);
    runner->respond("/usr/bin/gsettings", set("default"), 0);
    desktop::DesktopAppearance appearance(runner);
    int announced = 0;
    auto sub = appearance.didChangeEffectiveAppearance.connect([&](AppearanceName) { ++announced; });

    appearance.setDarkMode(true);
    appearance.setDarkMode(false);
    // Both calls have returned, yet only the range query has been started; the two set runs follow
    // while waitFor is waiting, which makes 3.
    EXPECT_EQ(runner->runs().size(), 1u) << "nothing waits, and one run at a time";
    ASSERT_TRUE(waitFor([&] { return runner->runs().size() == 3; }));
    appearance.setDarkMode(true);
    ASSERT_TRUE(waitFor([&] { return runner->runs().size() == 4; }));
    std::vector<std::vector<std::string>> arguments;
    for (const auto& run : runner->runs()) {
        EXPECT_EQ(run.executable, "/usr/bin/gsettings");
        arguments.push_back(run.arguments);
    }
    EXPECT_EQ(arguments, (std::vector<std::vector<std::string>> { range, set("prefer-dark"), set("default"), set("prefer-dark") }))
        << "the setting's presence is asked once";
    // The last set run asked for dark and the look is still aqua, so a request alone changes
    // nothing here.
    EXPECT_EQ(appearance.effectiveAppearance(), AppearanceName::aqua) << "the look follows only what the portal announces";
    EXPECT_EQ(announced, 0);
}

TEST_F(DesktopPowerTest, TheDarkModeSwitchDoesNothingWithoutGnomesColorScheme) {
    struct Case {
        const char* what;
        std::optional<int> rangeStatus;  // absent: gsettings is not installed
        std::string rangeOutput;
    };
    const Case cases[] = {
        { "no such schema", 1, "" },
        { "a schema without the key", 1, "" },
        { "a key without the dark value", 0, "enum\n'default'\n'prefer-light'\n" },
        { "no gsettings", std::nullopt, "" },
    };
    // Every case gets its own runner and appearance, because an appearance remembers the answer to
    // its range query and would carry it into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto runner = std::make_shared<sim::SimProcessRunner>(loop);
        if (c.rangeStatus) runner->respond("/usr/bin/gsettings", std::nullopt, *c.rangeStatus, c.rangeOutput);
        desktop::DesktopAppearance appearance(runner);
        appearance.setDarkMode(true);
        appearance.setDarkMode(false);
        waitFor([] { return false; }, 0.2);
        appearance.setDarkMode(true);
        waitFor([] { return false; }, 0.1);
        // Three requests led to one run: a negative or failed answer is remembered too. The waits
        // above last their full time, since a run that must not happen gives no condition to wait
        // for.
        ASSERT_EQ(runner->runs().size(), 1u);
        EXPECT_EQ(runner->runs()[0].arguments.front(), "range");
    }
}

namespace {
// The content is not real audio; it is enough for tests that look files up. The temporary stream
// closes at the end of the statement, so the file is complete on return.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "sound";
}
}

// Splits the lookup in two: themeSoundName turns a requested name into a theme name or refuses it,
// and themeSoundFile searches the folders in the order given.
TEST(DesktopSounds, GlassIsTheAlarmClockOfTheFirstDataFolderThatHasIt) {
    test::TemporaryHome home;
    const fs::path user = home.path() / "user", system = home.path() / "system", empty = home.path() / "empty";
    touch(system / "sounds/freedesktop/stereo/alarm-clock-elapsed.oga");
    touch(user / "sounds/freedesktop/stereo/bell.wav");
    touch(system / "sounds/freedesktop/stereo/bell.oga");
    fs::create_directories(user / "sounds/freedesktop/stereo/complete.oga");  // a folder is no sound

    EXPECT_EQ(desktop::themeSoundName("Glass"), "alarm-clock-elapsed");
    EXPECT_EQ(desktop::themeSoundName("audio-volume-change"), "audio-volume-change");
    // Dashes inside a name are fine, as in audio-volume-change above, but a leading dash, a dot or
    // a slash is refused, which keeps a name from leading out of the sound folder.
    for (const char* refused : { "Basso", "../../bell", "bell.oga", "-bell", "" }) EXPECT_EQ(desktop::themeSoundName(refused), "") << refused;

    const std::vector<fs::path> folders { empty, user, system };
    EXPECT_EQ(desktop::themeSoundFile(desktop::themeSoundName("Glass"), folders),
              system / "sounds/freedesktop/stereo/alarm-clock-elapsed.oga");
    // The user folder has only bell.wav and the system folder bell.oga, so folder order outweighs
    // the file's extension.
    EXPECT_EQ(desktop::themeSoundFile("bell", folders), user / "sounds/freedesktop/stereo/bell.wav") << "the first folder wins";
    EXPECT_EQ(desktop::themeSoundFile("complete", folders), std::nullopt);
    EXPECT_EQ(desktop::themeSoundFile("alarm-clock-elapsed", { empty, user }), std::nullopt);
    EXPECT_EQ(desktop::themeSoundFile("", folders), std::nullopt);
}

TEST(DesktopSounds, PlayingWithoutASoundServerNeverHoldsTheCaller) {
    test::TemporaryHome home;
    // No server answers at this address, and none may be started for us.
    setenv("PULSE_SERVER", ("unix:" + (home.path() / "no-server").string()).c_str(), 1);
    // The client library reads these settings when it connects, so they have to be in place before
    // DesktopSounds is built below.
    setenv("PULSE_CLIENTCONFIG", (home.path() / "client.conf").c_str(), 1);
    std::ofstream(home.path() / "client.conf") << "autospawn = no\n";
    touch(home.path() / "sounds/freedesktop/stereo/alarm-clock-elapsed.oga");
    const auto start = std::chrono::steady_clock::now();
    {
        // The inner block separates two limits: the 21 play calls must return within 100 ms, and
        // the destructor, which runs at the closing brace, must finish within 5 seconds of the
        // start.
        desktop::DesktopSounds sounds({ home.path() });
        for (int i = 0; i < 20; ++i) sounds.play("Glass");
        sounds.play("Basso");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the few queued sounds give up at once";
}

namespace {

// A PulseAudio server of the test's own with one silent output, reached at address(); empty when this
// machine has no PulseAudio (PipeWire machines leave it out, and it may not be installed beside them).
class PrivateSoundServer {
public:
    // Writes a start script, spawns the server and waits for its socket. An early return leaves
    // the address empty and the process id 0, which callers and the destructor take as no server.
    explicit PrivateSoundServer(const fs::path& folder) {
        const auto daemon = desktop::findExecutable("pulseaudio");
        if (!daemon || !desktop::findExecutable("pactl")) return;
        const fs::path socket = folder / "native", script = folder / "server.pa";
        std::ofstream(script) << "load-module module-null-sink sink_name=quiet\n"
                              << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket.string() << "\n";
        const std::string file = "--file=" + script.string();
        // With -n the default script is skipped and only the two modules above load.
        // --daemonize=no keeps the server our direct child, so the spawned id is the one to stop,
        // and an idle time of -1 keeps it from quitting before a sound arrives.
        const char* argv[] = { "pulseaudio", "-n", file.c_str(), "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                               "--log-target=syslog", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns an error number and may leave the id undefined on failure, hence the
        // reset to 0.
        if (posix_spawn(&m_pid, daemon->c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        // Waits at most 100 times 50 ms, about 5 seconds. If the socket is still missing, the
        // address stays empty but the id is kept, so the destructor still ends the process.
        for (int i = 0; m_pid && i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_pid && fs::exists(socket)) m_address = "unix:" + socket.string();
    }
    // The check matters because kill with id 0 would signal the test's whole process group.
    // Waiting for the exit also means the server is gone before the temporary home, declared
    // earlier in the test, is destroyed.
    ~PrivateSoundServer() {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    const std::string& address() const { return m_address; }

    // What the server is playing, as pactl lists it.
    std::string playing() const {
        // pactl finds the server through PULSE_SERVER, so the test has to set that first. If pactl
        // fails, its error text is dropped and the result is empty.
        std::string out;
        if (FILE* p = popen("pactl list sink-inputs 2>/dev/null", "r")) {
            char buffer[4096];
            while (const std::size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }

private:
    pid_t m_pid { 0 };
    std::string m_address;
};

}

TEST(DesktopSounds, GlassReachesTheSoundServerAsTheAlarmClock) {
    test::TemporaryHome home;
    PrivateSoundServer server(home.path());
    if (server.address().empty()) GTEST_SKIP() << "no PulseAudio on this machine to stand in for the sound server";
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    // The sound theme as installed; the theme folder of a test's own has no real sound in it.
    desktop::DesktopSounds sounds({ home.path(), "/usr/share" });
    sounds.play("Glass");
    std::string playing;
    // Polls for up to 50 times 100 ms and stops at the first event id of any kind, so a wrong
    // sound fails at once with the listing as its message.
    for (int i = 0; i < 50 && playing.find("event.id") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        playing = server.playing();
    }
    EXPECT_NE(playing.find("event.id = \"alarm-clock-elapsed\""), std::string::npos) << playing;
    EXPECT_NE(playing.find("alarm-clock-elapsed.oga"), std::string::npos) << playing;
}
