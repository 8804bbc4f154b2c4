// The apps practice on the Desktop bundle and a private Xvfb: the real island's window shelf shows the sample
// windows' drawn pictures, read back from the X screen (and written to the build folder to look at).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/IslandDesktop.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

namespace tarnwick {
namespace {

// The screen as the X server shows it.
QImage practiceShelfScreenImage() {
    Display* d = platform::desktop::x11::display();
    XSync(d, False);
    const Window window = RootWindow(d, 0);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return {};
    XImage* image = XGetImage(d, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.setPixel(x, y, qRgb(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)));
        }
    XDestroyImage(image);
    return out;
}

// Pixels of the pale yellow that marks the open note in the Notes picture.
int noteHighlightPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            count += std::abs(qRed(c) - 255) < 12 && std::abs(qGreen(c) - 230) < 12 && std::abs(qBlue(c) - 140) < 16;
        }
    return count;
}

TEST(PracticeShelfOnTheDesktop, TheAppsPracticeShelfShowsTheDrawnSampleWindows) {
    auto& desktop = test::islandDesktop();
    UserDefaults::standard().set(setupKeys::completed, true);
    TarnwickApp app(*desktop.loop, [] {});
    ASSERT_TRUE(test::waitForIsland([] { return IslandController::hasShared() && IslandController::shared().hasStarted(); }, 20));
    auto& controller = IslandController::shared();
    const auto& screenPanel = controller.screenPanels().front();
    IslandPresentation& presentation = *screenPanel.presentation;

    presentation.startFeaturePractice(IslandLearningTopic::apps);
    ASSERT_TRUE(presentation.featurePractice.get());
    const auto& recents = controller.model().recentAppTiles.get();
    const auto notes = std::find_if(recents.begin(), recents.end(), [](const Tile& t) { return t.action == TileAction::openApp("com.apple.Notes"); });
    ASSERT_NE(notes, recents.end()) << "the practice's Notes tile";
    presentation.openWindowShelf(*notes);
    ASSERT_TRUE(test::waitForIsland([&] { return presentation.isExpanded() && presentation.activeWindowShelfTile.get(); }, 20));

    // Read back until the shelf's cards have reached the server, which a loaded machine makes late.
    QImage shown;
    const bool drawn = test::waitForIsland([&] {
        shown = practiceShelfScreenImage();
        return noteHighlightPixels(shown) > 40;
    }, 30);
    shown.save(QString::fromStdString((test::buildFolder() / "practice-shelf-on-the-desktop.png").string()));
    EXPECT_TRUE(drawn) << "the shelf shows the Notes pictures";

    presentation.endFeaturePractice();
    app.applicationWillTerminate();
}

}
}
