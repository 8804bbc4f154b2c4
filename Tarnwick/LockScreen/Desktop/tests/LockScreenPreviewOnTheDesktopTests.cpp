// The lock-screen widgets on a private Xvfb with the desktop's own services: the space functions are missing,
// so starting logs the idle line once and builds nothing, while the settings preview shows the row as an
// ordinary panel centred on the first screen with its bottom edge at 22 % of it, and goes away by itself.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenPanel.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"
#include "Tests/Support/Desktop/XWindows.hpp"

namespace tarnwick {
namespace {

TEST(LockScreenPreviewOnTheDesktop, NoLayerAtALockButThePreviewShowsTheRowAndLeavesByItself) {
    test::islandDesktop();
    LogCapture log;
    auto model = std::make_shared<IslandViewModel>();
    WeatherGlanceService::Reading r;
    r.temperatureC = 7.4;
    r.weatherCode = 3;
    r.city = std::string("Lisbon");
    model->weather->reading = r;
    NowPlayingState t;
    t.title = "Harbour Lights";
    t.artist = std::string("The Tidewater Band");
    t.duration = 159;
    t.elapsed = 73;
    model->nowPlaying = t;
    FaceUnlockService faceUnlock { FaceUnlockService::Dependencies { UserDefaults::suite("test.lockScreenPreviewDesktop") } };
    LockScreenWidgetService service;
    service.faceUnlock = &faceUnlock;
    service.start(model);
    EXPECT_EQ(service.panel(), nullptr);
    int idle = 0;
    for (const auto& m : log.messages()) idle += m.starts_with("lock screen layer idle — enabled: true, supported: false");
    EXPECT_EQ(idle, 1);

    service.showPreview(1.5);
    ASSERT_NE(service.previewPanel(), nullptr);
    const auto window = static_cast<platform::desktop::DesktopPanel&>(*service.previewPanel()->window()).xWindow();
    ASSERT_TRUE(test::waitForIsland([&] { return test::geometryOf(window).viewable; }, 20));
    const auto g = test::geometryOf(window);
    const Rect screen = platform::Services::current().screens->screens().front().frame;
    // Music and weather cards: 24 + 320 + 14 + 320 + 24 points wide, 224 high.
    EXPECT_EQ(g.width, 702u);
    EXPECT_EQ(g.height, 224u);
    EXPECT_NEAR(g.x + g.width / 2.0, screen.width() / 2, 1);
    EXPECT_NEAR(g.y + g.height, screen.height() * (1 - 0.22), 1);
    // A picture of the display to look at, beside the build's other pictures.
    // Drawn: a card's plate differs from the clear padding around the row.
    ASSERT_TRUE(test::waitForIsland([&] { return test::pixelAt(window, 100, 100) != test::pixelAt(window, 5, 5); }, 20));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString((test::buildFolder() / "lock-screen-preview-desktop.png").string()));

    ASSERT_TRUE(test::waitForIsland([&] { return service.previewPanel() == nullptr; }, 20));
    service.tearDown();
}

}
}
