// Face Unlock's lock cycle on the desktop's own session: a fake logind on a private system bus sends the
// session's Lock and Unlock (what `loginctl lock-session` sends), and the service follows them.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopRawKeyMonitor.hpp"
#include "Platform/Desktop/DesktopSystem.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimCamera.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Platform/Sim/SimPermissions.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/Desktop/DBusFakes.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

class FaceUnlockLockCycleOnTheDesktop : public ::testing::Test {
protected:
    FaceUnlockLockCycleOnTheDesktop() {
        // Before anything in this process opens the system bus.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
        test::guiApplication();
    }
    // A service that would scan: an enrolled face, a stored password, the Sim's camera and vision.
    std::unique_ptr<FaceUnlockService> makeService(std::shared_ptr<platform::Session> session,
                                                   std::shared_ptr<platform::RawKeyMonitor> rawKeys = nullptr) {
        auto keychain = std::make_shared<platform::sim::SimKeychain>();
        FaceUnlockProfile profile;
        profile.kind = "vision.featureprint.1.gray";
        for (int i = 0; i < 3; ++i) profile.prints.push_back(FacePrint { profile.kind, { 3.0f, 4.0f } });
        FaceUnlockSecrets secrets(keychain);
        EXPECT_TRUE(secrets.storeCredential("pw", 1, nullptr, Date::now()).ok());
        EXPECT_TRUE(secrets.saveProfile(profile).ok());
        camera.setDevice(true);
        permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockOnTheDesktop");
        d.keychain = keychain;
        d.vision = std::make_shared<platform::sim::SimFaceVision>();
        d.session = std::move(session);
        d.rawKeys = std::move(rawKeys);
        d.camera = FaceUnlockCamera::Configuration { &camera, &permissions, {}, [](std::function<bool()>) {} };
        auto service = std::make_unique<FaceUnlockService>(std::move(d));
        service->isEnabled = true;
        return service;
    }
    // The camera's queued work touches the Sim camera: it ends before the camera does.
    static void settle(FaceUnlockService& service) {
        EXPECT_TRUE(service.camera().drainQueue());
        EXPECT_TRUE(service.camera().drainAnalysisQueue());
        EXPECT_TRUE(service.drainModelQueue());
    }

    test::TemporaryHome home;
    test::PrivateBus bus;
    platform::desktop::QtRunLoop loop;
    platform::sim::SimCamera camera;
    platform::sim::SimPermissions permissions { loop };
};

TEST_F(FaceUnlockLockCycleOnTheDesktop, LogindsLockStartsALockCycleWithItsScanAndTheUnlockEndsIt) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    auto session = std::make_shared<platform::desktop::DesktopSession>();
    ASSERT_TRUE(test::waitForEvents([&] { return logind.sessionReads.load() > 0; }, 20));

    auto owned = makeService(session);
    FaceUnlockService& service = *owned;
    LogCapture logs;
    service.start();
    ASSERT_TRUE(test::waitForEvents([&] { return service.hasLoadedStoredState(); }, 20));
    EXPECT_FALSE(service.lockCycleStartedAt.get());

    QElapsedTimer sinceLock;
    sinceLock.start();
    logind.lock();
    ASSERT_TRUE(test::waitForEvents([&] { return service.lockCycleStartedAt.get().has_value(); }, 20));
    EXPECT_TRUE(logs.contains("screen locked; lock cycle begins"));
    ASSERT_TRUE(test::waitForEvents([&] { return service.phase.get() == FaceUnlockPhase::scanning(1); }, 20));
    EXPECT_GE(sinceLock.elapsed(), 550) << "the lock scan waits its settle delay";
    EXPECT_TRUE(logs.contains("scan 1 begins (lock, threshold "));

    logind.unlock();
    ASSERT_TRUE(test::waitForEvents([&] { return !service.lockCycleStartedAt.get().has_value(); }, 20));
    EXPECT_TRUE(logs.contains("scan cancelled: unlocked"));
    EXPECT_TRUE(logs.contains("screen unlocked; lock cycle ends"));
    EXPECT_EQ(service.phase.get(), FaceUnlockPhase::idle());
    EXPECT_FALSE(service.hasAnalyzer());
    settle(service);
}

TEST_F(FaceUnlockLockCycleOnTheDesktop, ASpacePressAtALockerThatHoldsTheKeyboardStartsASpaceBarScan) {
    ASSERT_FALSE(bus.address().empty());
    test::FakeLogind logind(QString::fromStdString(bus.address()));
    auto session = std::make_shared<platform::desktop::DesktopSession>();
    ASSERT_TRUE(test::waitForEvents([&] { return logind.sessionReads.load() > 0; }, 20));
    auto owned = makeService(session, std::make_shared<platform::desktop::DesktopRawKeyMonitor>(test::privateDisplayName()));
    FaceUnlockService& service = *owned;
    service.scansOnLock = false;
    service.scansOnSpacebar = true;
    service.start();
    ASSERT_TRUE(test::waitForEvents([&] { return service.hasLoadedStoredState(); }, 20));
    ASSERT_EQ(service.spacebarStatus.get(), FaceUnlockSpacebarMonitor::Status::ready);

    // The locker holds the keyboard; the space goes in through XTEST as the keyboard's would.
    test::ForeignWindow locker;
    ASSERT_TRUE(locker.grabKeyboard());
    constexpr unsigned long spaceKeysym = 0x20;
    LogCapture logs;
    logind.lock();
    ASSERT_TRUE(test::waitForEvents([&] { return service.spacebarIsArmed(); }, 20));
    locker.type(spaceKeysym);
    ASSERT_TRUE(test::waitForEvents([&] { return service.phase.get() == FaceUnlockPhase::scanning(1); }, 20));
    EXPECT_TRUE(logs.contains("spacebar received at lock screen"));
    EXPECT_TRUE(logs.contains("scan 1 begins (spacebar, threshold "));

    logind.unlock();
    ASSERT_TRUE(test::waitForEvents([&] { return !service.lockCycleStartedAt.get().has_value(); }, 20));
    EXPECT_FALSE(service.spacebarIsArmed());
    locker.ungrabKeyboard();
    settle(service);
}

}  // namespace
}  // namespace tarnwick
