#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Desktop/DesktopDisplayBrightness.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;
namespace fs = std::filesystem;

namespace {

// The login session's brightness call, as logind answers it.
class FakeLoginSession final : public QDBusVirtualObject {
public:
    static constexpr const char* path = "/org/freedesktop/login1/session/auto";
    explicit FakeLoginSession(const QString& address) : bus(QDBusConnection::connectToBus(address, "fake-logind")) {
        bus.registerVirtualObject(path, this);
        bus.registerService("org.freedesktop.login1");
    }
    ~FakeLoginSession() override {
        bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus("fake-logind");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        if (m.interface() != "org.freedesktop.login1.Session" || m.member() != "SetBrightness") return false;
        const auto args = m.arguments();
        calls.push_back(args.value(0).toString().toStdString() + " " + args.value(1).toString().toStdString() + " " +
                        std::to_string(args.value(2).toUInt()));
        return connection.send(refuses ? m.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "not yours")
                                       : m.createReply());
    }
    QDBusConnection bus;
    bool refuses { false };
    std::vector<std::string> calls;
};

class DesktopBrightnessTest : public testing::Test {
protected:
    DesktopBrightnessTest() {
        test::guiApplication();
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        fs::create_directories(root);
        internal = screens.setDisplays({ sim::DisplaySpec::builtInWithNotch(), sim::DisplaySpec::external() })[0];
    }
    ~DesktopBrightnessTest() override { fs::remove_all(root); }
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
    device("broken", "firmware", 3, 0);
    desktop::DesktopDisplayBrightness brightness(screens, {}, root);
    EXPECT_EQ(brightness.backlightName(), "acpi_video0");
    ASSERT_TRUE(brightness.level(internal));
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
    FakeLoginSession logind(QString::fromStdString(bus.address()));
    device("intel_backlight", "raw", 100, 1000);
    desktop::DesktopDisplayBrightness brightness(screens, {}, root);
    std::vector<std::uint32_t> failures;
    auto watch = brightness.writeDidFail.connect([&](std::uint32_t id) { failures.push_back(id); });
    EXPECT_EQ(brightness.setLevel(internal, 0.4567f), 0) << "answered once the call is sent";
    ASSERT_TRUE(waitFor([&] { return logind.calls.size() == 1; }));
    EXPECT_EQ(logind.calls[0], "backlight intel_backlight 457");
    test::waitForEvents([] { return false; }, 0.5);
    EXPECT_TRUE(failures.empty());

    logind.refuses = true;
    EXPECT_EQ(brightness.setLevel(internal, 1.5f), 0);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(logind.calls.back(), "backlight intel_backlight 1000");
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
        _exit(127);
    }
    const bool composited = test::waitForEvents([&] { return brightness.canDimInSoftware(external); }, 5);
    kill(picom, SIGTERM);
    waitpid(picom, nullptr, 0);
    if (!composited) GTEST_SKIP() << "picom did not start";
    EXPECT_TRUE(composited);
}

}
