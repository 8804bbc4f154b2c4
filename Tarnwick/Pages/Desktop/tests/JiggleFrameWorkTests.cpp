// The editing actions pane's jiggle drawn through the Qt canvas where it changed, as a panel draws it, at two
// pixels a point on the virtual clock: what a frame of the swing costs, and what the first frame at rest shows.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimScreens.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/NotchGeometry.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Pages/tests/SystemTile.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/Root.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using Kind = TileAction::Kind;

NotchGeometry notched() {
    const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::builtInWithNotch({ 1512, 982 }, { 200, 38 }), 1, { 0, 0 });
    return NotchGeometry(&screen);
}

class JiggleFrameWork : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<IslandViewModel> model = std::make_shared<IslandViewModel>();
    std::shared_ptr<IslandPresentation> presentation = std::make_shared<IslandPresentation>(*model, notched());
    platform::desktop::QtTextShaper shaper;
    std::unique_ptr<ui::Root> root;
    const Size panel { 640, 130 };
    QImage store;

    JiggleFrameWork() { platform::desktop::QtTextShaper::ensureApplication(); }
    ~JiggleFrameWork() override {
        root.reset();
        QPainterCanvas::releaseLayerBuffers();
        (void)UserDefaults::standard().synchronize();
    }

    // The pane with six tiles in edit mode, its first frame drawn whole.
    void showEditingPane() {
        std::vector<Tile> tiles;
        for (const auto k : { Kind::lockScreen, Kind::openFiles, Kind::togglePin, Kind::startTimer, Kind::toggleMute, Kind::startScreenSaver })
            tiles.push_back(test::systemTile(k, "#0A84FF"));
        model->pageLibrary = IslandPageLibrary::empty();
        model->tiles = tiles;
        presentation->togglePin();
        loop.runUntilIdle();
        presentation->expandedPage = IslandExpandedPage(0);
        presentation->isEditingHomeActions = true;
        loop.runUntilIdle();
        ActionsPaneView pane(model, presentation);
        pane.status = [](const Tile&) { return TileStatus::idle(); };
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
        root = std::make_unique<ui::Root>(ui::View(pane).frame(ui::size(panel.width, panel.height)), shaper, &loop.main(), env);
        root->layout(panel);
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame();
    }
    // What changed since the last frame, drawn into the kept panel image; false when nothing did.
    bool drawFrame() {
        const Rect damage = root->damage({ {}, panel });
        if (damage.isEmpty()) return false;
        QPainterCanvas canvas(store, 2, damage);
        root->draw(canvas);
        canvas.finish();
        return true;
    }
    // The pane as it stands drawn whole into a fresh image, with nothing kept from earlier frames.
    QImage drawnAfresh() {
        QPainterCanvas::releaseLayerBuffers();
        QImage fresh(store.size(), QImage::Format_ARGB32_Premultiplied);
        QPainterCanvas canvas(fresh, 2, Rect { {}, panel });
        root->draw(canvas);
        canvas.finish();
        return fresh;
    }
};

// Once each tile's icon was drawn with its shadow, a frame of the swing only turns it: it draws no layer afresh and
// blurs no shadow.
TEST_F(JiggleFrameWork, AFrameOfTheSwingBlursNoShadowAndDrawsNoLayerAfresh) {
    showEditingPane();
    loop.advance(0.5);
    ASSERT_TRUE(drawFrame());
    const auto before = QPainterCanvas::counts();
    constexpr int frames = 12;
    int drawn = 0;
    for (int i = 0; i < frames; ++i) {
        loop.advance(1.0 / 60);
        drawn += drawFrame();
    }
    const auto after = QPainterCanvas::counts();
    EXPECT_EQ(drawn, frames) << "the tiles swing every frame";
    EXPECT_EQ(after.blurs - before.blurs, 0);
    EXPECT_EQ(after.layersDrawn - before.layersDrawn, 0);
    EXPECT_GE(after.layersPutBack - before.layersPutBack, 6 * frames) << "each tile's icon goes back turned";
}

// Leaving edit mode, the tiles come to rest; the first frame with nothing moving shows them exactly as a frame
// drawn whole with nothing kept.
TEST_F(JiggleFrameWork, TheFirstFrameAtRestShowsTheTilesExactly) {
    showEditingPane();
    for (int i = 0; i < 30; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    presentation->isEditingHomeActions = false;
    loop.runUntilIdle();
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    EXPECT_FALSE(drawFrame()) << "at rest";
    const QImage atRest = store.copy();
    EXPECT_TRUE(atRest == drawnAfresh());
}

}
}
