// A track playing in the compact island at rest, frame by frame on the virtual clock, drawn through the Qt
// canvas where it changed as a panel draws it, at one and two pixels a point: what each frame costs in layers,
// layer images, shadows blurred and allocations.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/PanelLayout.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace {
// Allocations made on the test's thread while counting: what a frame allocates. The workers the app starts (the
// defaults, the files' catalog, the clipboard) may still be busy on a loaded machine; what they allocate is not the
// frame's. The sanitizers' allocator reports them; a build without it counts none.
thread_local bool playingFrameCounting = false;
std::atomic<long> playingFrameAllocations { 0 };
#if defined(__SANITIZE_ADDRESS__)
}
// The sanitizer runtime's own hook (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t), void (*)(const volatile void*));
namespace {
constexpr bool playingFrameCountsAllocations = true;
void playingFrameMalloced(const volatile void*, std::size_t) {
    if (playingFrameCounting) playingFrameAllocations.fetch_add(1, std::memory_order_relaxed);
}
void playingFrameFreed(const volatile void*) {}
const bool playingFrameHooked = __sanitizer_install_malloc_and_free_hooks(playingFrameMalloced, playingFrameFreed) != 0;
#else
constexpr bool playingFrameCountsAllocations = false;
#endif
}

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// How many pixels of two images differ and by how much at most; empty when none does.
std::string differingPixels(const QImage& a, const QImage& b) {
    long differing = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q) continue;
            ++differing;
            for (int shift : { 0, 8, 16, 24 }) most = std::max(most, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return differing ? std::to_string(differing) + " pixels, by at most " + std::to_string(most) : "";
}

class PlayingFrameWork : public test::ContentViewFixture, public ::testing::WithParamInterface<double> {
protected:
    PlayingFrameWork() { QtTextShaper::ensureApplication(); }
    QtTextShaper shaper;
    std::unique_ptr<ui::testing::LaidOutView> laid;
    QImage store;
    // Kept begun on the store from frame to frame, as a panel keeps it.
    platform::desktop::KeptPainter painter;
    Size panel;
    // The app's panel, sized for the open island, rather than one around the compact island.
    std::optional<Size> appPanel;
    double scale() const { return GetParam(); }

    // The compact island with a track playing, its panel drawn whole once every animation landed.
    void play() {
        if (!appPanel) {
            auto prefs = model->surfacePreferences.get();
            for (bool dark : { false, true }) {
                auto s = prefs.settingsForMode(dark);
                s.usesNativeGlass = false;
                s.backgroundOpacity = 0.55;
                prefs.updateSettings(s, dark);
            }
            model->surfacePreferences = prefs;
        }
        loop.runUntilIdle();
        const Size island = presentation->islandSize();
        panel = appPanel.value_or(Size { island.width + 120, island.height + 60 });
        laid = std::make_unique<ui::testing::LaidOutView>(ui::View(ContentView(model, presentation)), ui::ProposedSize { panel.width, panel.height },
                                                          ui::Environment {}, &shaper, &loop.main());
        model->notificationIntegrationEnabled = false;
        model->start();
        loop.runUntilIdle();
        model->nowPlaying = test::blueTrain(true);
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        store = QImage(int(panel.width * scale()), int(panel.height * scale()), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame(true);
    }
    // The panel's content: the root, or what the app's panel holds around it.
    platform::PanelContent* content = nullptr;
    bool drawFrame(bool all = false) {
        platform::PanelContent& drawn = content ? *content : laid->root();
        const Rect bounds { {}, panel };
        const Rect damage = drawn.damage(bounds);
        const Rect region = all ? bounds : damage;
        if (region.isEmpty()) return false;
        QPainterCanvas canvas(store, scale(), region, {}, &painter);
        drawn.draw(canvas);
        canvas.finish();
        return true;
    }
    // A second of the bars at 60 Hz drawn where they changed: the frames drawn, the bars' layers drawn alone in them,
    // and the recordings made.
    struct Second {
        int frames { 0 };
        long drawnAlone { 0 };
        int recordings { 0 };
    };
    Second aSecondOfFrames() {
        const long alone = QPainterCanvas::counts().layersDrawnAlone;
        const int recordings = laid->root().recordings();
        Second second;
        for (int i = 0; i < 60; ++i) {
            loop.advance(1.0 / 60);
            second.frames += drawFrame();
        }
        second.drawnAlone = QPainterCanvas::counts().layersDrawnAlone - alone;
        second.recordings = laid->root().recordings() - recordings;
        return second;
    }
    // How the panel the frames left differs from one frame drawn whole with nothing kept.
    std::string differenceFromAWholeFrame() {
        const QImage inParts = store.copy();
        QPainterCanvas::releaseLayerBuffers();
        store.fill(Qt::transparent);
        drawFrame(true);
        return differingPixels(inParts, store);
    }
};

// Two seconds of the bars at 60 Hz after a first second that settles what the frames keep. Each frame draws the
// island's layers, blurs their two shadows only where the frame lands (at one pixel a point, where the blur is
// not made on a smaller copy), makes no layer image, and allocates for what it records and draws, not for every
// view it walks past.
TEST_P(PlayingFrameWork, AFrameOfTheBarsCostsWhatTheyCover) {
    play();
    EqualizerBars::generator().seed(7);
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    const auto before = QPainterCanvas::counts();
    const int recordings = laid->root().recordings(), recorded = laid->root().elementsRecorded();
    const long compared = laid->root().itemsCompared(), statesHashed = laid->root().recordingStatesHashed();
    int frames = 0;
    double damaged = 0;
    long allocations = 0;
    for (int i = 0; i < 120; ++i) {
        loop.advance(1.0 / 60);
        playingFrameAllocations = 0;
        playingFrameCounting = true;
        const Rect damage = laid->root().damage({ {}, panel });
        const bool drawn = drawFrame();
        playingFrameCounting = false;
        if (!drawn) continue;
        ++frames;
        damaged += damage.width() * damage.height() * scale() * scale();
        allocations += playingFrameAllocations;
    }
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 55) << "the bars move at 30 frames a second";
    const double blurred = double(after.pixelsBlurred - before.pixelsBlurred) / frames;
    std::printf("at %.0f px/pt: %d frames, %.0f px damaged, %.1f layers drawn, %.1f blurs, %.0f px blurred, %.0f px composited, %.1f painters begun, "
                "%.1f allocations, %.1f stale rectangles cleared, %.1f small layers copied a frame\n",
                scale(), frames, damaged / frames, double(after.layersDrawn - before.layersDrawn) / frames, double(after.blurs - before.blurs) / frames,
                blurred, double(after.pixelsComposited - before.pixelsComposited) / frames, double(after.paintersBegun - before.paintersBegun) / frames,
                double(allocations) / frames, double(after.staleRectsCleared - before.staleRectsCleared) / frames,
                double(after.smallLayersCopied - before.smallLayersCopied) / frames);
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 3 * frames) << "the layers around the bars and the bars' own";
    // A painter for each layer drawn. The panel's own is kept from frame to frame, and so is the one the layers put
    // back draw into (nothing: their pixels are what was kept).
    EXPECT_GE(after.layersPutBack - before.layersPutBack, frames) << "the island's layer around the bars' is put back";
    EXPECT_EQ(after.paintersBegun - before.paintersBegun, after.layersDrawn - before.layersDrawn);
    EXPECT_EQ(after.imagesAllocated, before.imagesAllocated) << "the layer images of the first frames serve the rest";
    // Layers drawn anew on every frame (the bars', and at two pixels a point the island's) are kept without pixels:
    // none are copied out of their images to be kept, only to be let go of as the frame ends. What is copied is the
    // pixels of a layer that rests (at one pixel a point, one a frame).
    const long copied = after.smallLayersCopied - before.smallLayersCopied;
    EXPECT_LE(copied, frames) << double(copied) / frames << " a frame";
    // What a frame must clear of each layer it draws and of the panel's image is small: each rectangle of it is cleared
    // whole where the first shape reaches it (a few a frame), not cut around each of the bars' many pieces (over 20).
    const double staleCleared = double(after.staleRectsCleared - before.staleRectsCleared) / frames;
    EXPECT_LE(staleCleared, 8) << "rectangles a frame";
    EXPECT_LE(after.blurs - before.blurs, 2 * frames);
    // At one pixel a point a shadow is made where the frame lands and as far around it as the blur reads (16 px at
    // the island's radius), not as far as the layer drawn for it reaches; the island's shadow kept from the frame
    // before is made again only as far around the pixels whose alpha the bars changed, not around all the damage.
    if (scale() == 1) EXPECT_LE(blurred, 2.0 * damaged / frames) << "of " << damaged / frames << " px damaged";
    // Nor for a painter's engine of its own where a kept layer is put back: the canvas of each frame paints what it
    // puts back into a sink an earlier frame's canvas made. Nor for the canvas's surfaces and their lists, which
    // earlier frames' serve. Nor for a copy of each bar's path, which recording keeps only of an element that draws
    // children; nor for the states a drawing nests, given room once for each tracker of them; nor for tapes of what
    // moves each frame, which are not noted (about 148 at one pixel a point, 160 at two).
    if (playingFrameCountsAllocations) EXPECT_LE(allocations, (scale() == 1 ? 154 : 166) * frames) << double(allocations) / frames << " a frame";
    // Every bar of every frame is put together from pieces of its caps and middle; Qt traces a path only for a piece
    // at a place within a pixel that the first second did not meet (a few in all, where each bar has 64).
    EXPECT_GE(after.capsulesFromPieces - before.capsulesFromPieces, long(EqualizerBars::barCount) * frames);
    EXPECT_LE(after.pathsRasterized - before.pathsRasterized, frames / 4);
    // The bars lie inside the shell: its curved clip cuts nothing they draw, and is not traced. Where they draw lies
    // within what the first second found the shell to hold, so Qt is not asked again.
    EXPECT_EQ(after.clipPathsTraced - before.clipPathsTraced, 0);
    EXPECT_LE(after.clipHoldsAsked - before.clipHoldsAsked, frames / 10) << "over " << frames << " frames";
    // A frame records the tree once, drawing the bars alone again: the rest is done again from what was noted of it.
    EXPECT_EQ(laid->root().recordings() - recordings, frames);
    EXPECT_LE(laid->root().elementsRecorded() - recorded, long(EqualizerBars::barCount) * frames);
    // Comparing a frame with the last orders what lies between the first and last item the bars changed, of both
    // frames, in the frame and in each named layer around the bars: their bars and the few items between them, not
    // every item of the frame (about a hundred).
    const long ordered = laid->root().itemsCompared() - compared;
    EXPECT_LE(ordered, 9 * long(EqualizerBars::barCount) * frames) << double(ordered) / frames << " a frame";
    // Recording hashes a canvas state (transform, clips, opacity) once where it changes: the bars drawn one after
    // another in one state, and the elements around them that begin where a sibling left the state, hash it once
    // (about 6 a frame), not once for each bar and each element (18).
    const long hashed = laid->root().recordingStatesHashed() - statesHashed;
    EXPECT_LE(hashed, 8 * frames) << double(hashed) / frames << " a frame";
}

// The bars' frames only move what is shown: a tick of the clock shows the moment's values allocating nothing beyond
// the timer of the next tick. A new set of heights goes to the animator without an update, allocating a few values a
// bar, and is drawn in the bars' next frame, so the panel is asked for the bars' 30 frames a second and the frame
// where a bar's motion ends, none between.
TEST_P(PlayingFrameWork, TheBarsTicksAllocateNothingAndAddNoFrameForNewHeights) {
    if (scale() != 1) GTEST_SKIP() << "nothing here depends on the pixels a point";
    play();
    EqualizerBars::generator().seed(7);
    int displays = 0;
    laid->root().needsDisplay = [&] { ++displays; };
    // Each step of the clock: what it allocated, and whether it drew a frame of the bars and nothing else.
    std::vector<std::pair<long, bool>> steps;
    long roundAllocations = 0;
    int rounds = 0;
    for (int i = 0; i < 480; ++i) {
        const int updates = laid->root().updateCount(), before = displays;
        const std::mt19937 drawn = EqualizerBars::generator();
        playingFrameAllocations = 0;
        playingFrameCounting = true;
        loop.advance(1.0 / 240);
        playingFrameCounting = false;
        if (laid->root().updateCount() != updates) continue;
        if (EqualizerBars::generator() != drawn) ++rounds, roundAllocations += playingFrameAllocations.load();
        else steps.emplace_back(playingFrameAllocations.load(), displays > before);
    }
    laid->root().needsDisplay = nullptr;
    EXPECT_LE(displays, 67) << "over 2 s";
    EXPECT_GE(displays, 55);
    ASSERT_GE(rounds, 10);
    if (!playingFrameCountsAllocations) return;
    // A step without a frame allocates what the clock itself does.
    long idle = std::numeric_limits<long>::max();
    for (const auto& [n, frame] : steps)
        if (!frame) idle = std::min(idle, n);
    std::vector<long> beyond;
    for (const auto& [n, frame] : steps)
        if (frame) beyond.push_back(n - idle);
    const long ticks = long(beyond.size());
    ASSERT_GE(ticks, 50);
    // Arming the next tick's timer takes four and the tick one. On a loaded machine a step may also run a reply a
    // worker of the app's start posted late: the two steps that allocated most are left out.
    std::sort(beyond.begin(), beyond.end());
    const long allocations = std::accumulate(beyond.begin(), beyond.end() - 2, 0L);
    EXPECT_LE(allocations, 5 * (ticks - 2)) << "over " << ticks - 2 << " ticks, beyond the clock's own " << idle << " a step";
    EXPECT_LE(roundAllocations, 48 * rounds) << double(roundAllocations) / rounds << " a round of new heights";
}

// A second of the bars drawn where they changed leaves the panel as one frame drawn whole with nothing kept draws
// it: what was kept of the island's shadow, and what was made again around the change, is what the whole casts.
// At two pixels a point the island's shadow is blurred on a smaller copy, whose pixels depend on how much of the
// layer a frame draws.
TEST_P(PlayingFrameWork, FramesOfTheBarsLeaveThePanelAsAWholeFrameDrawsIt) {
    if (scale() != 1) GTEST_SKIP() << "the shadow's blur is made on a smaller copy";
    play();
    EqualizerBars::generator().seed(7);
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    EXPECT_EQ(differenceFromAWholeFrame(), "");
}

// On a surface of 0.55 opacity the bars raise the island's alpha, which its shadow follows outside their box: every
// frame of them is drawn whole, none alone.
TEST_P(PlayingFrameWork, OnATranslucentSurfaceFramesOfTheBarsAreDrawnWhole) {
    play();
    EqualizerBars::generator().seed(7);
    const Second second = aSecondOfFrames();
    ASSERT_GE(second.frames, 25);
    EXPECT_EQ(second.drawnAlone, 0);
    EXPECT_EQ(second.recordings, second.frames);
}

// As the app draws it for a new user on a display without a notch or scaling: the default surface, the island laid
// out by the shell, in a panel sized for the open island. The bars lie in the shell's rounded end, where what a
// frame blends back of their layers crosses the shell's curve.
class PlayingFrameOnTheAppsDisplay : public PlayingFrameWork {
protected:
    PlayingFrameOnTheAppsDisplay() {
        const auto screen = platform::sim::SimScreens::makeScreen(platform::sim::DisplaySpec::external({ 1512, 982 }), 1, { 0, 0 });
        presentation = std::make_shared<IslandPresentation>(*model, NotchGeometry(&screen));
        presentation->geometry = layoutGeometry(*presentation, &screen, { screen });
        appPanel = Size { 1174, 734 };
    }
    // The track playing, its bars past half a second of frames that settles what the frames keep.
    void playSettled() {
        EqualizerBars::generator().seed(7);
        play();
        for (int i = 0; i < 30; ++i) {
            loop.advance(1.0 / 60);
            drawFrame();
        }
    }
};

// Frames of the bars drawn where they changed trace no clip, though what they blend back of their layers crosses
// the shell's curve: the layers' inked pixels lie inside it, and a clear pixel blends to nothing under any clip.
// They leave the panel as one frame drawn whole draws it.
TEST_P(PlayingFrameOnTheAppsDisplay, FramesOfTheBarsTraceNoClipAndLeaveThePanelAsAWholeFrameDrawsIt) {
    EqualizerBars::generator().seed(7);
    play();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    for (int i = 0; i < 120; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 55);
    EXPECT_EQ(after.clipPathsTraced - before.clipPathsTraced, 0) << "over " << frames << " frames";
    EXPECT_EQ(differenceFromAWholeFrame(), "");
}

// There the surface is opaque: a frame of the bars alone records nothing and walks no tree. It puts back what lies
// under the bars' box, kept as the frame drawn whole left it, draws the bars' layer over it and nothing else, and
// begins no painter. A new title draws frames whole again, then the bars go on alone; the panel is left as one frame
// drawn whole draws it.
TEST_P(PlayingFrameOnTheAppsDisplay, FramesOfTheBarsAloneRecordNothingAndANewTitleIsDrawnWhole) {
    playSettled();
    const auto frameRun = [&](int steps, int& frames, double& widest) {
        frames = 0;
        for (int i = 0; i < steps; ++i) {
            loop.advance(1.0 / 60);
            const Rect damage = laid->root().damage({ {}, panel });
            if (!drawFrame()) continue;
            ++frames;
            widest = std::max(widest, damage.width() * damage.height());
        }
    };
    auto before = QPainterCanvas::counts();
    int recordings = laid->root().recordings(), frames = 0;
    double widest = 0;
    frameRun(120, frames, widest);
    auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 55);
    EXPECT_EQ(laid->root().recordings() - recordings, 0) << "over " << frames << " frames";
    EXPECT_EQ(after.layersDrawnAlone - before.layersDrawnAlone, frames);
    EXPECT_EQ(after.layersDrawn - before.layersDrawn, 2 * frames) << "the bars' layer and the one they are drawn into, no other";
    // Both are drawn in images kept for them, by painters kept begun there as the panel's own is: none is begun.
    EXPECT_EQ(after.paintersBegun - before.paintersBegun, 0) << "over " << frames << " frames";
    EXPECT_EQ(after.imagesAllocated, before.imagesAllocated);
    // The bars' box: their 23 by 16 points and as far as their shadow reaches. What is composed is the two layers
    // within it.
    EXPECT_LE(widest, 40 * 32);
    const long box = (after.pixelsPutUnder - before.pixelsPutUnder) / frames;
    EXPECT_LE(box, 40 * 32);
    EXPECT_LE(after.pixelsComposited - before.pixelsComposited, 2 * box * frames);
    // What lies under the box is what was put back: a frame keeps only what the bars left there, once.
    EXPECT_EQ(after.pixelsKeptUnder - before.pixelsKeptUnder, after.pixelsPutUnder - before.pixelsPutUnder);
    // The bars' shadow is cast anew each frame, and kept for no later one: none would find it.
    EXPECT_EQ(after.blursKept - before.blursKept, 0);
    EXPECT_EQ(after.shadowsCast - before.shadowsCast, frames);

    NowPlayingState track = test::blueTrain(true);
    track.title = "Lazy Bird";
    model->nowPlaying = track;
    recordings = laid->root().recordings();
    before = QPainterCanvas::counts();
    frameRun(2, frames, widest);
    EXPECT_GT(laid->root().recordings(), recordings) << "the new title is recorded and drawn whole";
    frameRun(60, frames, widest);
    before = QPainterCanvas::counts();
    recordings = laid->root().recordings();
    frameRun(60, frames, widest);
    after = QPainterCanvas::counts();
    EXPECT_GE(frames, 25);
    EXPECT_EQ(after.layersDrawnAlone - before.layersDrawnAlone, frames) << "the bars go on alone";
    EXPECT_EQ(laid->root().recordings(), recordings);
    EXPECT_EQ(differenceFromAWholeFrame(), "");
}

// A frame drawn whole between two ticks of the bars drawn alone (the panel's image replaced, say) draws them where
// the frames alone left them, not where the last frame drawn whole recorded them.
TEST_P(PlayingFrameOnTheAppsDisplay, AFrameDrawnWholeAfterFramesOfTheBarsAloneDrawsThemWhereTheyAre) {
    playSettled();
    const Second second = aSecondOfFrames();
    ASSERT_EQ(second.drawnAlone, second.frames);
    drawFrame(true);
    EXPECT_EQ(differenceFromAWholeFrame(), "");
}

// The app's panel holds the root behind its hit target, which first fills the nearly transparent shield over the
// island body: the bars are drawn alone there too, and leave the panel as one frame drawn whole draws it.
TEST_P(PlayingFrameOnTheAppsDisplay, UnderTheShieldFramesOfTheBarsAreDrawnAlone) {
    EqualizerBars::generator().seed(7);
    play();
    IslandHitTargetView target(model, presentation);
    auto shield = std::make_shared<IslandMouseShieldView>();
    target.shieldView = shield;
    // The fixture owns the root.
    target.addSubviews(shield, std::make_shared<IslandHostingView>(std::shared_ptr<platform::PanelContent>(std::shared_ptr<void>(), &laid->root())));
    target.layout(panel);
    ASSERT_FALSE(shield->frame.isEmpty()) << "the shield lies over the island body";
    content = &target;
    drawFrame(true);
    for (int i = 0; i < 30; ++i) {
        loop.advance(1.0 / 60);
        drawFrame();
    }
    const Second second = aSecondOfFrames();
    ASSERT_GE(second.frames, 25);
    EXPECT_EQ(second.drawnAlone, second.frames);
    EXPECT_EQ(second.recordings, 0);
    EXPECT_EQ(differenceFromAWholeFrame(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, PlayingFrameOnTheAppsDisplay, ::testing::Values(1.0), [](const auto&) { return "OnePixelAPoint"; });

INSTANTIATE_TEST_SUITE_P(Scales, PlayingFrameWork, ::testing::Values(1.0, 2.0), [](const auto& info) { return info.param == 1 ? "OnePixelAPoint" : "TwoPixelsAPoint"; });

}
}
