// The open island while adaptive opacity changes, on the Sim and the virtual clock, drawn through the Qt canvas
// into a panel that keeps what it drew: what the change evaluates, what its frames draw and compose, and where
// the fade ends.
#include <gtest/gtest.h>

#include "Tarnwick/IslandContent/Desktop/tests/IslandPanelFrames.hpp"

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;

class AdaptiveOpacityFrames : public test::IslandPanelFrames {
protected:
    // The island open with merged glass at the user's opacity of 0.55, adaptive opacity on, its animations over
    // and its first frame drawn whole.
    void open(double progress = 0) {
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.glassEffectEnabled = true;
            s.usesNativeGlass = false;
            s.backgroundOpacity = 0.55;
            s.adaptiveOpacityEnabled = true;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
        presentation->adaptiveOpacity.progress = progress;
        if (!presentation->isExpanded()) presentation->togglePin();
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        showRoot({ island.width * f + 120, island.height * f + 60 });
    }
};

TEST_F(AdaptiveOpacityFrames, AChangeEvaluatesTheSurfaceAloneAndItsFramesComposeKeptImages) {
    open();
    const int bodies = laid->root().bodyEvaluations();
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    // The surface, and the surface's views at the new opacity: the rest of the island is kept.
    EXPECT_LE(laid->root().bodyEvaluations() - bodies, 8);
    // The first frame draws the surface at the new opacity once.
    loop.advance(1.0 / 60);
    ASSERT_TRUE(drawFrame());
    const int evaluated = laid->root().bodyEvaluations(), blurs = laid->root().backdropBlurs();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    for (int i = 1; i < 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 30) << "it fades";
    EXPECT_EQ(laid->root().bodyEvaluations(), evaluated) << "no body is evaluated while it fades";
    EXPECT_EQ(laid->root().backdropBlurs(), blurs) << "no glass blurs again";
    // Each frame draws only the layer that casts the island's shadow and the group that adds the two surfaces,
    // and puts back the surface at either opacity and the content over them.
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 2 * frames);
    EXPECT_GE(after.layersPutBack - before.layersPutBack, 3 * (frames - 1));
    // Composing the kept images: about the island's own pixels a few times over, never a layer per view.
    const double islandPixels = presentation->islandSize().width * presentation->islandSize().height * 4;
    EXPECT_LE(double(after.pixelsComposited - before.pixelsComposited) / frames, 5 * islandPixels);
    EXPECT_FALSE(drawFrame()) << "the fade is over";
}

// The fade lands on what the island draws at the new opacity, pixel for pixel, both ways.
TEST_F(AdaptiveOpacityFrames, TheFadeEndsOnTheIslandDrawnAtTheNewOpacity) {
    for (double to : { 0.9, 0.6 }) {
        open(to == 0.9 ? 0.6 : 0.9);
        presentation->adaptiveOpacity.progress = to;
        loop.runUntilIdle();
        for (int i = 0; i < 60; ++i) {
            loop.advance(1.0 / 60);
            drawFrame();
        }
        const QImage faded = store.copy();
        open(to);
        EXPECT_EQ(faded, store) << "to " << to;
    }
}

}
}
