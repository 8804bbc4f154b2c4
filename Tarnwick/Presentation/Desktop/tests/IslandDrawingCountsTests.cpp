// The island on the simulated machine and the virtual clock, drawn through the Qt canvas where it
// changed as a panel draws it, with its work counted: a playing track's cover is fingerprinted once however
// often the frames around it are recorded.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/Root.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;

NotchGeometry drawingCountsNotchedDisplay() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

class IslandDrawingCounts : public ::testing::Test {
protected:
    IslandDrawingCounts() { platform::desktop::QtTextShaper::ensureApplication(); }
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, drawingCountsNotchedDisplay());
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::Root> root;
    QImage store;
    Size panel;

    // The island in a panel with room for the open island and its shadow, drawn whole once.
    void show() {
        const Size island = presentation->geometry->expandedSize;
        panel = { island.width + 120, island.height + 60 };
        root = std::make_unique<ui::Root>(ui::View(ContentView(model, presentation)), shaper, &loop.main());
        root->layout(panel);
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        loop.runUntilIdle();
        draw(true);
    }
    // Draws what changed into the kept image, as a panel does; whether there was anything to draw.
    bool draw(bool all = false) {
        const Rect bounds { {}, panel };
        const Rect damage = root->damage(bounds);
        if (!all && damage.isEmpty()) return false;
        QPainterCanvas canvas(store, 2, all ? bounds : damage);
        root->draw(canvas);
        canvas.finish();
        return true;
    }
};

TEST_F(IslandDrawingCounts, APlayingTracksCoverIsFingerprintedOnce) {
    std::vector<std::uint8_t> px(std::size_t(600) * 600 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : std::uint8_t(i / 2400);
    NowPlayingState track;
    track.title = "Blue Train";
    track.artist = "Quintet";
    track.duration = 643;
    track.elapsed = 61;
    track.isPlaying = true;
    track.artwork = platform::Bitmap(600, 600, std::move(px));
    const auto before = platform::Bitmap::contentHashesComputed();
    show();
    model->nowPlaying = track;
    loop.runUntilIdle();
    loop.advance(2);
    draw();
    const auto shown = platform::Bitmap::contentHashesComputed();
    EXPECT_GE(shown - before, 1u) << "the compact island's first frame with the track fingerprints its cover";
    int frames = 0;
    for (int step = 0; step < 200; ++step) {
        loop.advance(0.05);
        frames += draw();
    }
    ASSERT_GT(frames, 10) << "the bars move";
    EXPECT_EQ(platform::Bitmap::contentHashesComputed() - shown, 0u) << "and no frame after it does again";
}

}
}
