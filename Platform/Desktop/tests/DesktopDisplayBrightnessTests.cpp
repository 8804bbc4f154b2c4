/*
 * Drives DesktopDisplayBrightness through a backlight folder with a fake login service, through
 * software dimming under a compositor, and through a scripted DDC bus, then runs the
 * library-backed monitors against made-up device folders. setLevel answers at once, while
 * detection, failures and bus reads surface later as signals or changed levels, so the tests spin
 * the event loop until a condition holds. ScriptedDdc logs its transactions under a mutex and can
 * be held, which lets a test fix the order of reads and writes.
 */
#include <QDBusConnection>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "Platform/Desktop/DdcMonitors.hpp"
#include "Platform/Desktop/DesktopDisplayBrightness.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;
namespace fs = std::filesystem;

namespace {

// Monitors on a scripted DDC bus. A test can hold the bus to stand in for a slow transaction.
class ScriptedDdc final : public desktop::DdcMonitors {
public:
    // The entry is logged after the wait, so the log shows transactions in the order they got the
    // bus, not the order they were asked for.
    std::vector<Monitor> detect() override {
        wait();
        std::lock_guard lock(mutex);
        log.push_back("detect");
        return monitors;
    }
    // A handle without a value is logged and then answers nothing, which is how a monitor that is
    // listed but lacks the brightness feature is played.
    std::optional<Value> brightness(int handle) override {
        wait();
        std::lock_guard lock(mutex);
        log.push_back("read " + std::to_string(handle));
        if (!values.count(handle)) return std::nullopt;
        return values[handle];
    }
    // A refused write is still logged but leaves the stored value alone, so a test can check what
    // was attempted.
    bool setBrightness(int handle, int value) override {
        wait();
        std::lock_guard lock(mutex);
        log.push_back("write " + std::to_string(handle) + " " + std::to_string(value));
        if (refusesWrites) return false;
        values[handle].current = value;
        return true;
    }
    // Stops transactions that have yet to pass wait(). The test's own accessors do not wait, so
    // they keep working while the bus is held.
    void hold() {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release() {
        std::lock_guard lock(mutex);
        held = false;
        wake.notify_all();
    }
    // Indexing creates an entry for an unknown handle, after which brightness() would answer for
    // it. Ask for handles that already have a value.
    int current(int handle) {
        std::lock_guard lock(mutex);
        return values[handle].current;
    }
    void setCurrent(int handle, int value) {
        std::lock_guard lock(mutex);
        values[handle].current = value;
    }
    void plugIn(Monitor monitor, Value value) {
        std::lock_guard lock(mutex);
        // The handle is read before the monitor is moved into the list on the next line.
        values[monitor.handle] = value;
        monitors.push_back(std::move(monitor));
    }
    void refuse() {
        std::lock_guard lock(mutex);
        refusesWrites = true;
    }
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex);
        return log;
    }

    // Guards the state below, including the private members. Tests assign monitors and values
    // directly, without the lock, but do so before make() hands the bus to the object under test;
    // later changes go through the locking methods.
    std::mutex mutex;
    std::vector<Monitor> monitors;
    std::map<int, Value> values;
    bool refusesWrites { false };

private:
    // The lock is given up on return, and callers take it again for their own work. std::mutex is
    // not recursive, so calling this with the lock held would deadlock.
    void wait() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return !held; });
    }
    std::condition_variable wake;
    bool held { false };
    std::vector<std::string> log;
};

// Builds two 128-byte blocks. The serial at byte 12 lies in the first block, so edid(7) and
// edid(8) count as different monitors.
Bytes edid(std::uint8_t serial) {
    Bytes e(256, 0);
    e[0] = 0;
    e[1] = 0xff;
    e[12] = serial;
    e[200] = 0x55;  // past the first block: not part of the match
    return e;
}

// Members are built in declaration order: the private bus is up before the constructor body reads
// its address, and the loop exists before the screens that use it. The process id in the folder
// name keeps test processes running side by side apart.
class DesktopBrightnessTest : public ::testing::Test {
protected:
    DesktopBrightnessTest() {
        test::guiApplication();
        // Set before any test body creates a brightness object, so that system bus connections
        // opened from then on reach the private bus and not the machine's.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        fs::create_directories(root);
        internal = screens.setDisplays({ sim::DisplaySpec::builtInWithNotch(), sim::DisplaySpec::external() })[0];
    }
    ~DesktopBrightnessTest() override { fs::remove_all(root); }
    // Lays out one device as the kernel does under its backlight class: a folder with type,
    // brightness and max_brightness files, each ending in a newline.
    void device(const std::string& name, const std::string& type, long brightness, long max) {
        fs::create_directories(root / name);
        std::ofstream(root / name / "type") << type << "\n";
        std::ofstream(root / name / "brightness") << brightness << "\n";
        std::ofstream(root / name / "max_brightness") << max << "\n";
    }
    bool waitFor(const std::function<bool()>& done) { return test::waitForEvents(done, 5); }

    test::PrivateBus bus;
    desktop::QtRunLoop loop;
    sim::SimScreens screens { loop };
    fs::path root = fs::temp_directory_path() / ("tarnwick-backlight-" + std::to_string(getpid()));
    std::uint32_t internal = 0;
};

TEST_F(DesktopBrightnessTest, TheBuiltInPanelReadsItsBacklightPreferringFirmware) {
    device("intel_backlight", "raw", 100, 1000);
    device("acpi_video0", "firmware", 3, 10);
    // Also of firmware type, but with a maximum of 0 no level can be computed from it, so it must
    // not be picked.
    device("broken", "firmware", 3, 0);
    desktop::DesktopDisplayBrightness brightness(screens, {}, root);
    EXPECT_EQ(brightness.backlightName(), "acpi_video0");
    ASSERT_TRUE(brightness.level(internal));
    // 3 of 10 is 0.3. The raw device would have given 100 of 1000, or 0.1, so the value also
    // proves which device was read.
    EXPECT_FLOAT_EQ(brightness.level(internal)->level, 0.3f);
    EXPECT_EQ(brightness.canChange(internal), true);
    const auto external = screens.screens()[1].displayID;
    EXPECT_FALSE(brightness.level(external)) << "no hardware control for the external display";
    EXPECT_FALSE(brightness.setLevel(external, 0.5f));

    desktop::DesktopDisplayBrightness none(screens, {}, root / "missing");
    EXPECT_FALSE(none.level(internal));
    EXPECT_FALSE(none.canChange(internal));
}

TEST_F(DesktopBrightnessTest, ALevelIsSentToTheLoginSessionAndARefusalIsAnnounced) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    device("intel_backlight", "raw", 100, 1000);
    desktop::DesktopDisplayBrightness brightness(screens, {}, root);
    std::vector<std::uint32_t> failures;
    auto watch = brightness.writeDidFail.connect([&](std::uint32_t id) { failures.push_back(id); });
    EXPECT_EQ(brightness.setLevel(internal, 0.4567f), 0) << "answered once the call is sent";
    ASSERT_TRUE(waitFor([&] { return logind.brightnessCalls.size() == 1; }));
    // 0.4567 of 1000 is 456.7, sent rounded to 457.
    EXPECT_EQ(logind.brightnessCalls[0], "backlight intel_backlight 457");
    // The condition is never true, so this just runs events for half a second. Without it the
    // empty list would prove nothing, as a failure arrives later than the call.
    test::waitForEvents([] { return false; }, 0.5);
    EXPECT_TRUE(failures.empty());

    logind.refusesBrightness = true;
    // 1.5 is clamped to 1 and goes out as 1000. The answer is still 0 because the refusal is not
    // known yet; it comes through writeDidFail.
    EXPECT_EQ(brightness.setLevel(internal, 1.5f), 0);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(logind.brightnessCalls.back(), "backlight intel_backlight 1000");
    EXPECT_EQ(failures, std::vector<std::uint32_t> { internal });
}

TEST_F(DesktopBrightnessTest, SoftwareDimmingWaitsForACompositingManager) {
    desktop::DesktopDisplayBrightness brightness(screens, {}, root);
    const auto external = screens.screens()[1].displayID;
    EXPECT_FALSE(brightness.canDimInSoftware(external)) << "no compositor on the private display";
    const pid_t picom = fork();
    if (picom == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("picom", "picom", "--backend", "xrender", nullptr);
        // Reached when exec fails, for example with picom not installed. _exit ends the child
        // without running the exit handlers and destructors it shares with the test process.
        _exit(127);
    }
    const bool composited = test::waitForEvents([&] { return brightness.canDimInSoftware(external); }, 5);
    // The compositor is stopped and reaped before the skip below, which returns from the test and
    // would otherwise leave it running.
    kill(picom, SIGTERM);
    waitpid(picom, nullptr, 0);
    if (!composited) GTEST_SKIP() << "picom did not start";
    EXPECT_TRUE(composited);
}

}

namespace {

// Adds a scripted DDC bus to the base fixture. The member bus here hides the base's private D-Bus
// of the same name, which the base constructor has already used by then.
class DdcBrightnessTest : public DesktopBrightnessTest {
protected:
    DdcBrightnessTest() {
        external = screens.screens()[1].displayID;
        edids[external] = edid(7);
        // The fixture's own screen change is announced first, before any detection runs.
        bool announced = false;
        auto watch = screens.didChangeScreenParameters.connect([&] { announced = true; });
        // If that announcement were still pending, it would reach the object under test and start
        // another detection, upsetting the tests that count controlsDidChange.
        waitFor([&] { return announced; });
    }
    // The EDID lookup captures the fixture and reads the map at the time of the call, so a test
    // may add entries after making the object. A display without an entry yields empty bytes.
    desktop::DesktopDisplayBrightness make() {
        desktop::DesktopDisplayBrightness::Ddc ddc;
        ddc.loop = &loop;
        ddc.monitors = bus;
        ddc.edidOf = [this](std::uint32_t id) { return edids.count(id) ? edids[id] : Bytes {}; };
        return desktop::DesktopDisplayBrightness(screens, {}, root, std::move(ddc));
    }
    std::shared_ptr<ScriptedDdc> bus = std::make_shared<ScriptedDdc>();
    std::map<std::uint32_t, Bytes> edids;
    std::uint32_t external = 0;
};

TEST_F(DdcBrightnessTest, WithoutADdcMonitorTheExternalDisplayStaysSoftware) {
    auto brightness = make();
    int changes = 0;
    auto watch = brightness.controlsDidChange.connect([&] { ++changes; });
    ASSERT_TRUE(waitFor([&] { return brightness.ddcDetected(); }));
    // Detection announces itself once even when it finds nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(brightness.level(external));
    EXPECT_FALSE(brightness.canChange(external));
    EXPECT_FALSE(brightness.setLevel(external, 0.5f));

    bus->plugIn({ 0, edid(8) }, { 40, 100 });
    // The display's id is known once add returns, so its EDID is filed afterwards but before
    // waitFor runs the events that lead to the new detection.
    const auto plugged = screens.add(sim::DisplaySpec::external());
    edids[plugged] = edid(8);
    ASSERT_TRUE(waitFor([&] { return changes == 2; })) << "a screen change detects again";
    ASSERT_TRUE(brightness.level(plugged)) << "the monitor plugged in is found";
    EXPECT_FLOAT_EQ(brightness.level(plugged)->level, 0.4f);
}

TEST_F(DdcBrightnessTest, AMonitorIsMatchedToItsScreenByEdidOnceDetectionAnswers) {
    // Differs from the screen's EDID at byte 200 alone, so handle 1 must still match the external
    // display and give 70 of 100, or 0.7.
    Bytes sameFirstBlock = edid(7);
    sameFirstBlock[200] = 0x99;
    bus->monitors = { { 0, edid(3) }, { 1, sameFirstBlock }, { 2, edid(9) } };
    bus->values = { { 0, { 10, 100 } }, { 1, { 70, 100 } } };  // 2 lists but never answers the feature
    // Points the built-in panel at monitor 2. No backlight device is written in this test, so a
    // level for this panel could come from nowhere but that monitor.
    edids[internal] = edid(9);
    // Held before the object exists, so detection cannot finish before the check that the display
    // has no level yet.
    bus->hold();
    auto brightness = make();
    int changes = 0;
    auto watch = brightness.controlsDidChange.connect([&] { ++changes; });
    EXPECT_FALSE(brightness.level(external)) << "software until detection answers";
    bus->release();
    ASSERT_TRUE(waitFor([&] { return changes == 1; }));
    ASSERT_TRUE(brightness.level(external));
    EXPECT_FLOAT_EQ(brightness.level(external)->level, 0.7f);
    EXPECT_EQ(brightness.canChange(external), true);
    EXPECT_FALSE(brightness.level(internal)) << "the monitor that does not answer 0x10 is left out";
}

TEST_F(DdcBrightnessTest, AWriteBurstSendsOnlyTheLatestLevelAndAFailureIsAnnounced) {
    bus->monitors = { { 4, edid(7) } };
    bus->values = { { 4, { 30, 200 } } };
    auto brightness = make();
    ASSERT_TRUE(waitFor([&] { return brightness.ddcDetected(); }));
    bus->hold();
    (void)brightness.level(external);  // a read holds the bus while the burst comes
    EXPECT_EQ(brightness.setLevel(external, 0.2f), 0);
    EXPECT_EQ(brightness.setLevel(external, 0.3f), 0);
    // Clamped to 1.0, which on this monitor's range is the raw value 200.
    EXPECT_EQ(brightness.setLevel(external, 1.4f), 0);
    EXPECT_FLOAT_EQ(brightness.level(external)->level, 1.0f) << "answers the level written, not the bus";
    bus->release();
    ASSERT_TRUE(waitFor([&] { return bus->current(4) == 200; }));
    const auto log = bus->entries();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("write", 0) == 0; }), 1)
        << "the three levels went as one write";

    std::vector<std::uint32_t> failures;
    auto watch = brightness.writeDidFail.connect([&](std::uint32_t id) { failures.push_back(id); });
    bus->refuse();
    EXPECT_EQ(brightness.setLevel(external, 0.5f), 0);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<std::uint32_t> { external });
    // 0.5 of 200 is 100. The refused write is in the log, so the failure belongs to this level.
    EXPECT_EQ(bus->entries().back(), "write 4 100");
}

TEST_F(DdcBrightnessTest, PollsFasterThanTheBusQueueOneReadAndAStaleReadIsDropped) {
    bus->monitors = { { 0, edid(7) } };
    bus->values = { { 0, { 50, 100 } } };
    auto brightness = make();
    ASSERT_TRUE(waitFor([&] { return brightness.ddcDetected(); }));
    // Taken after detection, so that detection's own entries stay out of the count below.
    const auto readsBefore = bus->entries().size();
    bus->hold();
    bus->setCurrent(0, 80);  // the monitor's own buttons
    // With the bus held these calls return the last known 50 of 100 and do not block.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(brightness.level(external)->level, 0.5f);
    bus->release();
    // The condition itself calls level(), which may queue another read after the first one ends;
    // hence the allowance of two. 0.75 lies between the old 0.5 and the new 0.8.
    ASSERT_TRUE(waitFor([&] { return brightness.level(external)->level > 0.75f; }));
    EXPECT_LE(bus->entries().size() - readsBefore, 2u) << "one read per poll at most, not one per call";

    bus->hold();
    (void)brightness.level(external);   // a read queued before the write
    EXPECT_EQ(brightness.setLevel(external, 0.25f), 0);
    bus->release();
    ASSERT_TRUE(waitFor([&] { return bus->current(0) == 25; }));
    // Gives the result of the earlier read time to arrive. It saw 80, so applying it would put the
    // level back to 0.8.
    test::waitForEvents([] { return false; }, 0.2);
    EXPECT_FLOAT_EQ(brightness.level(external)->level, 0.25f) << "the read from before the write is stale";
}

TEST(LibDdcMonitors, FindsNoMonitorWithoutAnI2cBus) {
    // With an error code, a /dev that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev", ec))
        if (e.path().filename().string().rfind("i2c-", 0) == 0) GTEST_SKIP() << "this machine has i2c buses";
    EXPECT_TRUE(desktop::makeLibDdcMonitors(TARNWICK_DDC_MODULE, "/dev")->detect().empty());
}

TEST(LibDdcMonitors, SeesABusInAnI2cOrHiddevNode) {
    const fs::path devices = fs::path(::testing::TempDir()) / "ddc-buses";
    const struct {
        const char* node;
        bool bus;
    } cases[] = { { "i2c-3", true }, { "usb/hiddev0", true }, { "hiddev1", true },
                  { "usb/lp0", false }, { "i2c", false }, { "tty0", false } };
    for (const auto& c : cases) {
        // Starts from an empty tree, or the node of the previous case would still count as a bus.
        fs::remove_all(devices);
        fs::create_directories(devices / "usb");
        std::ofstream(devices / c.node);
        EXPECT_EQ(desktop::ddcBusesPresent(devices), c.bus) << c.node;
    }
    EXPECT_FALSE(desktop::ddcBusesPresent(devices / "missing"));
    fs::remove_all(devices);
}

// The library is loaded by the first detection that finds a bus, and not before; a module that does not load
// finds no monitor.
TEST(LibDdcMonitors, LoadsTheLibraryOnlyWhereABusIs) {
    // RTLD_NOLOAD asks whether the module is already in the process without loading it. Once it is
    // loaded, the test can no longer observe a first load, hence the skip.
    const auto loaded = [] { return dlopen(TARNWICK_DDC_MODULE, RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    if (loaded()) GTEST_SKIP() << "an earlier test of this process loaded the module";
    const fs::path devices = fs::path(::testing::TempDir()) / "ddc-devices";
    fs::remove_all(devices);
    fs::create_directories(devices);
    // The folder has a node, but not one whose name marks a bus, so the calls below must answer
    // empty without loading the module.
    std::ofstream(devices / "null");
    const auto monitors = desktop::makeLibDdcMonitors(TARNWICK_DDC_MODULE, devices);
    EXPECT_TRUE(monitors->detect().empty());
    EXPECT_FALSE(monitors->brightness(0));
    EXPECT_FALSE(monitors->setBrightness(0, 10));
    EXPECT_FALSE(loaded());

    // A plain file is enough, as a bus is recognised by its name. The first monitors object was
    // made before this file existed and still finds it, because the folder is looked at on
    // detection.
    std::ofstream(devices / "i2c-7");
    const auto broken = desktop::makeLibDdcMonitors("/nonexistent/tarnwick-ddc.so", devices);
    EXPECT_TRUE(broken->detect().empty());
    // A second attempt after a failed load gives the same empty answer.
    EXPECT_TRUE(broken->detect().empty());
    EXPECT_FALSE(loaded());

    // The real library scans the machine's own buses, whatever monitors they hold.
    (void)monitors->detect();
    EXPECT_TRUE(loaded());
    fs::remove_all(devices);
}

}
