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

// The largest difference of a channel between two images of one size, and how many pixels differ at all.
struct Difference {
    int most { 0 };
    int pixels { 0 };
};
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x]) continue;
            ++d.pixels;
            for (int shift = 0; shift < 32; shift += 8) d.most = std::max(d.most, std::abs(int((p[x] >> shift) & 0xFF) - int((q[x] >> shift) & 0xFF)));
        }
    }
    return d;
}

TEST_F(AdaptiveOpacityFrames, AChangeEvaluatesTheSurfaceAloneAndItsFramesComposeKeptImages) {
    open();
    const int bodies = laid->root().bodyEvaluations();
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    // The surface, and the surface's views at the new opacity: the rest of the island is kept.
    EXPECT_LE(laid->root().bodyEvaluations() - bodies, 8);
    // The first frame draws the island's layer with either surface alone, once each, each casting its shadow once
    // (the surface at the new opacity blurs its glass there for the first time); from the second on, frames compose.
    const auto start = QPainterCanvas::counts();
    loop.advance(1.0 / 60);
    ASSERT_TRUE(drawFrame());
    const auto first = QPainterCanvas::counts();
    EXPECT_LE(first.shadowsCast - start.shadowsCast, 2);
    loop.advance(1.0 / 60);
    ASSERT_TRUE(drawFrame());
    const auto second = QPainterCanvas::counts();
    EXPECT_EQ(second.layersDrawn - first.layersDrawn, 0) << "the second frame draws no end again";
    EXPECT_EQ(second.blurs - first.blurs, 0);
    EXPECT_EQ(second.layersPutBack - first.layersPutBack, 2);
    const int evaluated = laid->root().bodyEvaluations(), blurs = laid->root().backdropBlurs();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    // Up to the fade's last frame, where the surface at the old opacity is clear and the island is drawn as usual.
    for (int i = 2; i < 47; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 30) << "it fades";
    EXPECT_EQ(laid->root().bodyEvaluations(), evaluated) << "no body is evaluated while it fades";
    EXPECT_EQ(laid->root().backdropBlurs(), blurs) << "no glass blurs again";
    // Each frame composes the island's layer at either end, kept with its shadow: nothing is drawn into a layer
    // and no shadow is cast again.
    EXPECT_EQ(after.layersDrawn - before.layersDrawn, 0);
    EXPECT_EQ(after.blurs - before.blurs, 0);
    EXPECT_EQ(after.imagesAllocated - before.imagesAllocated, 0);
    EXPECT_EQ(after.layersPutBack - before.layersPutBack, 2 * frames);
    // Each of the island's pixels, and its shadow's, composed once a frame, and none of a row that both ends
    // leave clear (the shadow's far corners and the island's rounded ones): all of them were about 1.55 times
    // the island's.
    const double f = presentation->effectiveScale();
    const double islandPixels = presentation->islandSize().width * presentation->islandSize().height * f * f * 4;
    EXPECT_LE(double(after.pixelsComposited - before.pixelsComposited) / frames, 1.3 * islandPixels);
    for (int i = 47; i < 60; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    EXPECT_FALSE(drawFrame()) << "the fade is over";
}

// Halfway through (0.4 s of its 0.8), a frame of the fade is the mean of the island drawn at either opacity, both
// ways, to a step of rounding: each end is weighed as it is drawn, its image over its shadow.
TEST_F(AdaptiveOpacityFrames, HalfwayTheFadeIsTheMeanOfItsTwoEnds) {
    for (double to : { 0.9, 0.6 }) {
        const double from = to == 0.9 ? 0.6 : 0.9;
        open(to);
        const QImage arriving = store.copy();
        open(from);
        const QImage leaving = store.copy();
        presentation->adaptiveOpacity.progress = to;
        loop.runUntilIdle();
        for (int i = 0; i < 24; ++i) {
            loop.advance(1.0 / 60);
            drawFrame();
        }
        QImage mean(store.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < mean.height(); ++y) {
            const auto* p = reinterpret_cast<const std::uint32_t*>(leaving.constScanLine(y));
            const auto* q = reinterpret_cast<const std::uint32_t*>(arriving.constScanLine(y));
            auto* m = reinterpret_cast<std::uint32_t*>(mean.scanLine(y));
            for (int x = 0; x < mean.width(); ++x) {
                m[x] = 0;
                for (int shift = 0; shift < 32; shift += 8) m[x] |= ((((p[x] >> shift) & 0xFF) + ((q[x] >> shift) & 0xFF) + 1) / 2) << shift;
            }
        }
        const Difference d = difference(store, mean);
        EXPECT_LE(d.most, 1) << "to " << to << ", " << d.pixels << " pixels differ";
        EXPECT_NE(difference(leaving, arriving).most, 0) << "the two ends differ";
    }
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
