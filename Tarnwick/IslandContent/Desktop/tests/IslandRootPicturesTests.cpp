// The island's root drawn through the Qt canvas on a 1512 × 982 notched display and a 1920 × 1080 plain one,
// written to the build folder and checked against reference pictures: at rest, and open in both schemes with merged and dock-style
// glass at island scales 1 and 1.25.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// Stripes behind the panel, busy enough to show what the glass lets through.
void drawBehind(QPainterCanvas& canvas, Size size) {
    const platform::Color colors[] = { { 0.95, 0.3, 0.25, 1 }, { 0.98, 0.85, 0.3, 1 }, { 0.25, 0.7, 0.95, 1 }, { 0.95, 0.95, 0.95, 1 } };
    for (int i = 0; i * 24 < size.width; ++i) canvas.fill(platform::Path::rect({ i * 24.0, 0, 24, size.height }), colors[i % 4]);
}

class IslandRootPictures : public test::ContentViewFixture {
protected:
    IslandRootPictures() { QtTextShaper::ensureApplication(); }
    QtTextShaper shaper;

    void setGlass(bool dock) {
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.glassEffectEnabled = true;
            s.usesNativeGlass = dock;
            s.backgroundOpacity = 0.55;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
    }
    // Draws the root in a panel around the island, over the stripes, at 2 pixels a point.
    ::testing::AssertionResult draw(const std::string& file, ColorScheme scheme) {
        model->appearancePreference = scheme == ColorScheme::dark ? IslandViewModel::AppearancePreference::dark
                                                                  : IslandViewModel::AppearancePreference::light;
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        const Size panel { island.width * f + 120, island.height * f + 60 };
        testing::LaidOutView laid(View(view()), ProposedSize { panel.width, panel.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        laid.root().update();
        QPainterCanvas canvas(panel, 2, { 0.16, 0.17, 0.2, 1 });
        drawBehind(canvas, panel);
        laid.draw(canvas);
        return test::matchesReference(canvas, file);
    }
    ContentView view() const { return ContentView(model, presentation); }
};

TEST_F(IslandRootPictures, RestingAndOpenOnBothDisplays) {
    const struct {
        const char* name;
        NotchGeometry geometry;
    } displays[] = { { "notched", test::notchedGeometry() }, { "plain", test::plainGeometry() } };
    for (const auto& d : displays) {
        for (bool dock : { false, true }) {
            setGlass(dock);
            presentation->geometry = d.geometry;
            if (presentation->isExpanded()) presentation->togglePin();
            loop.runUntilIdle();
            const std::string glass = dock ? "dock" : "merged";
            EXPECT_TRUE(draw(std::string("island-root-") + d.name + "-rest-" + glass + ".png", ColorScheme::dark));
            for (double scale : { 1.0, 1.25 }) {
                NotchGeometry g = d.geometry;
                g.expandedScale = scale;
                presentation->geometry = g;
                if (!presentation->isExpanded()) presentation->togglePin();
                loop.runUntilIdle();
                // The open shell at the size the controller gives it.
                presentation->geometry = expandedIslandSize(*presentation, g, g.screenFrame);
                loop.runUntilIdle();
                ASSERT_EQ(presentation->effectiveScale(), scale);
                for (ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
                    const std::string file = std::string("island-root-") + d.name + "-open-" + glass + "-"
                                           + (scheme == ColorScheme::dark ? "dark" : "light") + (scale == 1 ? "-1" : "-1.25") + ".png";
                    EXPECT_TRUE(draw(file, scheme)) << file;
                }
            }
        }
    }
}

// The open island in a panel that keeps what it drew, as a panel does: each frame draws where it changed, and
// the Qt canvas counts the layers it draws and puts back.
class IslandFrameCounts : public IslandRootPictures {
protected:
    std::unique_ptr<testing::LaidOutView> laid;
    QImage store;
    Size panel;

    void open() {
        setGlass(false);
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.adaptiveOpacityEnabled = true;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
        presentation->togglePin();
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        panel = { island.width * f + 120, island.height * f + 60 };
        laid = std::make_unique<testing::LaidOutView>(View(view()), ProposedSize { panel.width, panel.height }, Environment {}, &shaper, &loop.main());
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame(true);
    }
    bool drawFrame(bool all = false) {
        const Rect bounds { {}, panel };
        const Rect damage = laid->root().damage(bounds);
        const Rect region = all ? bounds : damage;
        if (region.isEmpty()) return false;
        QPainterCanvas canvas(store, 2, region);
        laid->root().draw(canvas);
        canvas.finish();
        return true;
    }
};

TEST_F(IslandFrameCounts, AnOpacityChangeComposesTheKeptContentAgain) {
    open();
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    const int bodies = laid->root().bodyEvaluations();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    long imagesAfterFirstFrame = 0;
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
        if (frames == 1 && !imagesAfterFirstFrame) imagesAfterFirstFrame = QPainterCanvas::counts().imagesAllocated;
    }
    const auto after = QPainterCanvas::counts();
    EXPECT_GE(frames, 30) << "it animates";
    EXPECT_EQ(laid->root().bodyEvaluations(), bodies) << "no body is evaluated while it animates";
    EXPECT_GE(after.layersPutBack - before.layersPutBack, frames) << "what lies over the surface is put back each frame";
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 2 * frames) << "only the layer that casts the island's shadow and the surface's own";
    EXPECT_EQ(after.imagesAllocated, imagesAfterFirstFrame) << "the layer images of the first frame serve the rest";
    std::printf("per frame: %.1f layers drawn, %.1f put back, %.0f pixels composited\n", double(after.layersDrawn - before.layersDrawn) / frames,
                double(after.layersPutBack - before.layersPutBack) / frames, double(after.pixelsComposited - before.pixelsComposited) / frames);
}

// The island's root view reads the model and the presentation, so an announcement of either that changes
// nothing builds the tree and records it once, and draws nothing: no layer is drawn.
TEST_F(IslandFrameCounts, AnAnnouncementThatChangesNothingDrawsNothing) {
    open();
    const auto before = QPainterCanvas::counts();
    for (const auto& announce : std::vector<std::function<void()>> {
             [&] { presentation->adaptiveOpacity.progress = presentation->adaptiveOpacity.progress.get(); },
             [&] { model->nowPlaying = model->nowPlaying.get(); } }) {
        const int recordings = laid->root().recordings();
        announce();
        loop.runUntilIdle();
        EXPECT_FALSE(drawFrame());
        EXPECT_LE(laid->root().recordings(), recordings + 1);
    }
    EXPECT_EQ(QPainterCanvas::counts().layersDrawn, before.layersDrawn);
    EXPECT_EQ(QPainterCanvas::counts().pixelsComposited, before.pixelsComposited);
}

}
}
