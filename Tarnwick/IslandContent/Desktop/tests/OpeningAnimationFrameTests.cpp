// The island opening on a pin, on the Sim and the virtual clock, drawn through the Qt canvas into a panel that
// keeps what it drew, frame by frame as a panel draws them: what a step of the opening evaluates, draws, blurs
// and composes, and that it ends on the island drawn open at rest.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Platform/Desktop/PixelBlocks.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPanelFrames.hpp"

namespace tarnwick {
namespace {

using platform::desktop::PixelBlocks;
using platform::desktop::QPainterCanvas;

class OpeningAnimationFrames : public test::IslandPanelFrames {
protected:
    // The island with merged glass (or dock-style glass), compact or open at rest, in a panel with room for the open
    // island and its shadow, its first frame drawn whole.
    void show(bool open, bool dockGlass = false) {
        test::useGlass(*model, true, dockGlass);
        if (open != presentation->isExpanded()) presentation->togglePin();
        loop.runUntilIdle();
        const NotchGeometry& g = presentation->geometry.get();
        showRoot({ g.expandedSize.width * g.expandedScale + 120, g.expandedSize.height * g.expandedScale + 60 });
    }
    // The island opened from compact on a pin, with dock-style glass, until its animations are over: the frames
    // drawn, and the canvas's counts before and after them.
    struct Opening {
        int frames { 0 };
        QPainterCanvas::Counts before, after;
    };
    // On Home, opened once before, so the glyphs and shapes drawn first in any opening are drawn already.
    Opening openHomeAgain() {
        presentation->expandedPage = IslandExpandedPage(2);
        openWithDockGlass();
        return openWithDockGlass();
    }
    Opening openWithDockGlass() {
        show(false, true);
        presentation->togglePin();
        loop.runUntilIdle();
        Opening o;
        o.before = QPainterCanvas::counts();
        o.frames = runOut();
        o.after = QPainterCanvas::counts();
        return o;
    }
    // Once the tiles land, the page at rest is the page drawn as a fresh one, pixel for pixel.
    void expectLandsAsAFreshPage() {
        runOut();
        const QImage opened = store.copy();
        show(true, true);
        runOut();
        runOut();
        EXPECT_EQ(opened, store) << "at rest, the page drawn as a fresh one lands";
    }
    // Steps of 1/60 s until the animation is over; the frames drawn.
    int runOut() {
        int frames = 0;
        for (int i = 0; i < 60; ++i) {
            loop.advance(1.0 / 60);
            frames += drawFrame();
        }
        return frames;
    }
};

// Each step shows the shell at its next size over content laid out once: no body is evaluated, only the shell's
// glass is blurred, in steps as it grows (never the glass of cards on the pages beside the one shown, which draw
// nothing), and the layers drawn and the pixels composed stay near the island's own, not a layer per view.
TEST_F(OpeningAnimationFrames, AStepDrawsTheShellAndWhatIsSeenAlone) {
    show(false);
    presentation->togglePin();
    loop.runUntilIdle();
    const int bodies = laid->root().bodyEvaluations(), blurs = laid->root().backdropBlurs();
    const auto before = QPainterCanvas::counts();
    const int frames = runOut();
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 12) << "it opens over frames";
    EXPECT_EQ(laid->root().bodyEvaluations(), bodies) << "no body is evaluated while it opens";
    EXPECT_LE(laid->root().backdropBlurs() - blurs, frames / 2) << "the shell's glass alone blurs again, not on every step";
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 12 * frames);
    const Size open = presentation->islandSize();
    const double islandPixels = open.width * open.height * 4;
    EXPECT_LE(double(after.pixelsComposited - before.pixelsComposited) / frames, 6 * islandPixels);
}

// A step of the opening blurs the shell's glass from a copy coarser than the one at rest: a quarter of the
// island's points, where the frame at rest blurs one pixel a point.
TEST_F(OpeningAnimationFrames, AStepBlursTheGlassFromACoarserCopy) {
    show(false);
    presentation->togglePin();
    loop.runUntilIdle();
    const int blurs = laid->root().backdropBlurs();
    const long pixels = laid->root().backdropPixelsBlurred();
    int frames = 0;
    for (int i = 0; i < 10; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    ASSERT_GE(frames, 8);
    ASSERT_GT(laid->root().backdropBlurs(), blurs) << "the glass is blurred as the shell grows";
    const Size open = presentation->islandSize();
    const double f = presentation->geometry->expandedScale;
    EXPECT_LE(double(laid->root().backdropPixelsBlurred() - pixels) / (laid->root().backdropBlurs() - blurs), 0.4 * open.width * open.height * f * f);
}

// While the island grows its shadow changes on every step: it is made from a copy as much smaller as its blur is
// wide, not blurred at the island's size, and the layers' images are found again rather than made.
TEST_F(OpeningAnimationFrames, AStepCastsTheIslandsShadowFromASmallerCopy) {
    show(false);
    presentation->togglePin();
    loop.runUntilIdle();
    // The first steps find the pool holding the compact island's images.
    loop.advance(1.0 / 60);
    ASSERT_TRUE(drawFrame());
    const auto before = QPainterCanvas::counts();
    const int frames = runOut();
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 12);
    const Size open = presentation->islandSize();
    const double f = presentation->geometry->expandedScale;
    const double islandPixels = open.width * open.height * f * f * 4;
    // Made whole, the shadow alone blurs more than the island's pixels on every step; what is left is the glass's
    // backdrop, drawn coarser, and the steps where the island's size holds.
    EXPECT_LE(double(after.pixelsBlurred - before.pixelsBlurred) / frames, 0.6 * islandPixels);
    // The glass's backdrops draw the island's layers no larger than their small canvases, which grow a little each
    // step: a few of those come new beside the island's own, found again (made anew, a step took near two).
    EXPECT_LE(after.imagesAllocated - before.imagesAllocated, frames * 5 / 4) << "about one new layer image a step";
}

// With dock-style glass, the app's default, the shell casts two shadows. While it opens each is cast again only once
// its size leaves a quarter of the size it was cast at, and stretched on the steps between (the last steps, which
// move it by less than a pixel, draw it as it is); the opening still ends on the island drawn open from the start,
// pixel for pixel.
TEST_F(OpeningAnimationFrames, AStepStretchesTheShellsShadowsCastEarlierInTheOpening) {
    const auto [frames, before, after] = openWithDockGlass();
    ASSERT_GE(frames, 12);
    // Cast on every step, the two shadows would be cast twice a step: the frames are the shell's steps alone.
    EXPECT_GE(after.shadowsStretched - before.shadowsStretched, frames / 2) << "stretched on the steps that resize the shell";
    EXPECT_LE(after.shadowsCast - before.shadowsCast, frames) << "cast again in steps, not on every step";
    const QImage opened = store.copy();
    show(true, true);
    EXPECT_EQ(opened, store);
}

// The shell's two black shadows cast while it opens are tinted as alpha alone, a byte a pixel, for the steps that
// stretch them: the shadow images the opening makes take under a byte and a half for each pixel blurred to cast
// them, where tinted as pixels of four bytes they took near two.
TEST_F(OpeningAnimationFrames, TheShellsShadowsInMotionAreTintedAsAlphaAlone) {
    const auto [frames, before, after] = openWithDockGlass();
    ASSERT_GE(frames, 12);
    ASSERT_GT(after.shadowsStretched, before.shadowsStretched);
    const long pixels = after.pixelsBlurred - before.pixelsBlurred;
    ASSERT_GT(pixels, 0);
    EXPECT_LE(double(after.shadowBytes - before.shadowBytes) / double(pixels), 1.5);
}

// The shell's rim, a line along the island's edge in a layer of the island's size, is cleared and composed only along
// the line as the shell grows, not over the clear middle of its layer: per step, the stale pixels cleared and the
// pixels composed stay under a share of the island's pixels.
TEST_F(OpeningAnimationFrames, AStepClearsAndComposesTheRimOnlyAlongIt) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    const Size open = presentation->islandSize();
    const double islandPixels = open.width * open.height * 4;
    const double cleared = double(after.stalePixelsCleared - before.stalePixelsCleared) / frames / islandPixels;
    const double composed = double(after.pixelsComposited - before.pixelsComposited) / frames / islandPixels;
    EXPECT_LE(cleared, 1.15) << cleared;
    EXPECT_LE(composed, 5.7) << composed;
}

// A shadow cast while the shell grows is made from a copy at most half its size, even where its blur is narrow
// enough to be made at full size at rest: per shadow cast, the pixels blurred on the steps stay under a share of
// the island's pixels (dock-style glass casts two shadows, the smaller made whole, which the share allows for).
TEST_F(OpeningAnimationFrames, AStepCastsTheShellsShadowsAtHalfSizeOrLess) {
    struct Case {
        bool dockGlass;
        double scale;
        double share;  // cast whole on each step that leaves the stretch bound, it blurs more
    };
    for (const Case& c : { Case { false, 1, 0.3 }, Case { false, 1.25, 0.3 }, Case { true, 1, 0.65 }, Case { true, 1.25, 0.55 } }) {
        SCOPED_TRACE(::testing::Message() << (c.dockGlass ? "dock-style glass" : "merged glass") << " at " << c.scale);
        NotchGeometry g = presentation->geometry.get();
        g.expandedScale = c.scale;
        presentation->geometry = g;
        show(false, c.dockGlass);
        presentation->togglePin();
        loop.runUntilIdle();
        const auto before = QPainterCanvas::counts();
        ASSERT_GE(runOut(), 12);
        const auto after = QPainterCanvas::counts();
        ASSERT_GT(after.shadowsCast, before.shadowsCast);
        const Size open = presentation->islandSize();
        const double islandPixels = open.width * open.height * c.scale * c.scale * 4;
        EXPECT_LE(double(after.pixelsBlurred - before.pixelsBlurred) / double(after.shadowsCast - before.shadowsCast), c.share * islandPixels);
    }
}

// The open island's first frame, with nothing kept from before, keeps the black shadows it casts as alpha alone, a
// byte a pixel: their images, which reach past the island, take under three bytes for each of its pixels, where
// pixels of four bytes take more than seven.
TEST_F(OpeningAnimationFrames, TheOpenIslandsFirstFrameKeepsItsShadowsAsAlphaAlone) {
    NotchGeometry g = presentation->geometry.get();
    g.expandedScale = 1.25;
    presentation->geometry = g;
    QPainterCanvas::releaseLayerBuffers();
    const auto before = QPainterCanvas::counts();
    show(true);
    const auto after = QPainterCanvas::counts();
    ASSERT_GT(after.shadowsCast, before.shadowsCast);
    const Size open = presentation->islandSize();
    const double islandPixels = open.width * open.height * 1.25 * 1.25 * 4;
    EXPECT_LE(double(after.shadowBytes - before.shadowBytes), 3 * islandPixels);
}

// The tiles of the pages beside the one shown swoop in for twice as long as the shell grows, outside the panel:
// the opening draws the shell's steps (0.34 s) and no frame of that tail.
TEST_F(OpeningAnimationFrames, TheTilesSwoopingInOffThePanelDrawNoFrames) {
    show(false, true);
    presentation->togglePin();
    loop.runUntilIdle();
    const int frames = runOut();
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 23);
}

// The glass blurred exactly at rest is kept while an animation blurs it coarser: the frame at rest after the next
// opening over the same drawing puts it back, blurring nothing and drawing nothing behind it, and frames then stop.
// So too on Home, where the tiles dropping in are drawn aside with their glass blurred coarser.
TEST_F(OpeningAnimationFrames, TheFrameAtRestAfterAnotherOpeningBlursNoGlass) {
    for (const bool home : { false, true }) {
        SCOPED_TRACE(home ? "on Home, dock-style glass" : "merged glass");
        if (home) presentation->expandedPage = IslandExpandedPage(2);
        show(true, home);
        // Closed, then opened again: the frame at rest is the last one each animation draws.
        for (bool opening : { false, true }) {
            presentation->togglePin();
            loop.runUntilIdle();
            int blurs = 0, replays = 0;
            long pixels = 0;
            for (int i = 0; i < 60; ++i) {
                loop.advance(1.0 / 60);
                const int b = laid->root().backdropBlurs(), r = laid->root().backdropReplays();
                const long p = laid->root().backdropPixelsBlurred();
                if (!drawFrame()) continue;
                blurs = laid->root().backdropBlurs() - b;
                replays = laid->root().backdropReplays() - r;
                pixels = laid->root().backdropPixelsBlurred() - p;
            }
            if (!opening) {
                // Dock-style glass leaves the compact island clear.
                if (!home) ASSERT_GT(blurs, 0) << "the compact island, never drawn at rest before, blurs the glass drawn coarser";
                continue;
            }
            EXPECT_EQ(blurs, 0);
            EXPECT_EQ(pixels, 0);
            EXPECT_EQ(replays, 0) << "nothing behind the glass is drawn again";
            loop.advance(1.0 / 60);
            EXPECT_FALSE(drawFrame()) << "nothing is drawn once all is exact";
        }
        const QImage opened = store.copy();
        show(true, home);
        EXPECT_EQ(opened, store) << "the glass put back is the glass blurred anew";
    }
}

// A pause at rest lets go of the blurs the compact island does not show, the open island's exact ones with them,
// drawing nothing; the next opening blurs its glass again and ends as it would have.
TEST_F(OpeningAnimationFrames, APauseAtRestLetsGoOfTheOpenIslandsBlurs) {
    show(true);
    presentation->togglePin();
    loop.runUntilIdle();
    runOut();
    const int kept = laid->root().backdropsKept();
    laid->root().releaseUnused();
    const int left = laid->root().backdropsKept();
    EXPECT_LT(left, kept);
    loop.advance(1.0 / 60);
    EXPECT_FALSE(drawFrame()) << "letting go draws nothing";
    presentation->togglePin();
    loop.runUntilIdle();
    const int blurs = laid->root().backdropBlurs();
    runOut();
    EXPECT_GT(laid->root().backdropBlurs(), blurs) << "the glass is blurred again";
    const QImage opened = store.copy();
    show(true);
    EXPECT_EQ(opened, store);
}

// The images freed while it rested closed (as a pause at rest frees them all), the next opening makes each of the
// layers that grow with the shell an image of the size it reached the time before, not one for each few steps of
// the growth; and it ends as the first opening did.
TEST_F(OpeningAnimationFrames, AnotherOpeningMakesTheGrowingLayersImagesOnce) {
    show(false);
    std::size_t held = 0;
    const auto opening = [&] {
        QPainterCanvas::releaseLayerBuffers();
        presentation->togglePin();
        loop.runUntilIdle();
        const long before = QPainterCanvas::counts().imagesAllocated;
        EXPECT_GE(runOut(), 12);
        held = QPainterCanvas::keptLayerBytes() + QPainterCanvas::pooledLayerBytes();
        return QPainterCanvas::counts().imagesAllocated - before;
    };
    const long first = opening();
    const std::size_t heldFirst = held;
    const QImage opened = store.copy();
    presentation->togglePin();
    loop.runUntilIdle();
    runOut();
    const long again = opening();
    ASSERT_GT(first, 12) << "the first opening makes its layers' images as they grow";
    EXPECT_LT(again, first * 3 / 4);
    EXPECT_LE(held, heldFirst) << "the open island holds no larger images at rest";
    EXPECT_EQ(store, opened);
}

// Opened and closed again and again, with pauses shorter than the one that frees the panel's layers (the pointer
// passing over the island and away): a pause between frames does not age what they gave back, so each opening and
// closing after the first ones finds the blocks and most of the images the last ones made. Which of the first ones
// still make a block depends on when the caches let go of the shadows they hold; within a few, none does. Once freed
// as at rest, nothing is held.
TEST_F(OpeningAnimationFrames, OpeningsAfterShortPausesFindWhatTheLastOnesMade) {
    QPainterCanvas::releaseLayerBuffers();  // what tests before left in the pools is not what these cycles made
    show(false, true);
    const auto cycle = [&] {
        const long images = QPainterCanvas::counts().imagesAllocated, blocks = PixelBlocks::made();
        for (int i = 0; i < 2; ++i) {
            presentation->togglePin();
            loop.runUntilIdle();
            runOut();
        }
        loop.advance(1);
        return std::pair(QPainterCanvas::counts().imagesAllocated - images, PixelBlocks::made() - blocks);
    };
    const auto first = cycle();
    ASSERT_GT(first.first, 0);
    ASSERT_GT(first.second, 0);
    const QImage closed = store.copy();
    for (int i = 0; i < 6; ++i) cycle();
    for (int i = 0; i < 3; ++i) {
        const auto later = cycle();
        EXPECT_LE(later.first, first.first / 2) << "layer images made again";
        EXPECT_EQ(later.second, 0) << "blocks made again";
    }
    EXPECT_EQ(store, closed);
    QPainterCanvas::releaseLayerBuffers();
    EXPECT_EQ(QPainterCanvas::pooledLayerBytes(), 0u);
}

// Pixels at rest do not change: the opening ends on the island drawn open from the start, pixel for pixel.
TEST_F(OpeningAnimationFrames, TheOpeningEndsOnTheIslandDrawnOpen) {
    show(false);
    presentation->togglePin();
    loop.runUntilIdle();
    runOut();
    const QImage opened = store.copy();
    show(true);
    EXPECT_EQ(opened, store);
}

// And the closing ends on the island drawn compact from the start.
TEST_F(OpeningAnimationFrames, TheClosingEndsOnTheIslandDrawnCompact) {
    show(true);
    presentation->togglePin();
    loop.runUntilIdle();
    runOut();
    const QImage closed = store.copy();
    show(false);
    EXPECT_EQ(closed, store);
}

// Opened on its Home page, the tiles drop in: each one's content is drawn once and its steps compose what was kept
// of it, scaled, moved and faded, rather than drawing its glass, fills and text again on every step; the opening
// still ends on the page drawn open at rest.
TEST_F(OpeningAnimationFrames, TilesDroppingInComposeWhatWasDrawnOfThemOnce) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    // Drawn again on every step, the tiles' layers come to about 800 and put back few; composed, near half as many.
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 600);
    EXPECT_GE(after.layersPutBack - before.layersPutBack, 4 * frames) << "each tile in motion goes back from what was kept of it";
    expectLandsAsAFreshPage();
}

// The tiles dropping in on Home are drawn aside once where they land, their glass with them: that glass is blurred
// from a copy drawn at half the resolution, as the frame at rest blurs it again whole. Drawn whole, what lies behind
// the tiles comes to about 1.6 times the open island's pixels over the steps; at half, about 0.4. The page still
// lands as a fresh one.
TEST_F(OpeningAnimationFrames, TilesDroppingInBlurTheirGlassFromACoarserCopy) {
    presentation->expandedPage = IslandExpandedPage(2);
    show(false, true);
    presentation->togglePin();
    loop.runUntilIdle();
    const long replayed = laid->root().backdropPixelsReplayed(), blurred = laid->root().backdropPixelsBlurred();
    // After each frame drawn: the last is the frame at rest.
    std::vector<std::array<long, 2>> drawn;
    for (int i = 0; i < 120; ++i) {
        loop.advance(1.0 / 60);
        if (drawFrame())
            drawn.push_back({ laid->root().backdropPixelsReplayed() - replayed, laid->root().backdropPixelsBlurred() - blurred });
    }
    ASSERT_GE(drawn.size(), 13u);
    loop.advance(1.0 / 60);
    ASSERT_FALSE(drawFrame()) << "the last frame drawn was the one at rest";
    const std::array<long, 2> inMotion = drawn[drawn.size() - 2];
    const Size open = presentation->islandSize();
    const double f = presentation->geometry->expandedScale;
    const double islandPixels = open.width * open.height * f * f;
    EXPECT_LE(double(inMotion[0]), 0.6 * islandPixels) << "what lies behind the tiles, drawn again";
    EXPECT_LE(double(inMotion[1]), 0.6 * islandPixels) << "and blurred";
    expectLandsAsAFreshPage();
}

// At a layout scale that lands the tiles between pixels, the steps still compose what was kept of each tile that only
// moves, rather than drawing it again each step (moved back by a fraction, its frames would come out new each step);
// and each tile's blur, once under a third of a pixel, makes no layer. Drawn again, the tiles' layers come to about
// 700; blurred as layers to the end, the tiles' blurs come to nine tenths of the island's pixels a step.
TEST_F(OpeningAnimationFrames, TilesDroppingInBetweenPixelsComposeWhatWasDrawnOfThemOnce) {
    NotchGeometry g = presentation->geometry.get();
    g.expandedScale = 1.1;
    presentation->geometry = g;
    presentation->expandedPage = IslandExpandedPage(2);
    const auto [frames, before, after] = openWithDockGlass();
    ASSERT_GE(frames, 12);
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 600);
    const Size open = presentation->islandSize();
    const double islandPixels = open.width * open.height * g.expandedScale * g.expandedScale * 4;
    EXPECT_LE(double(after.layerPixelsBlurred - before.layerPixelsBlurred) / frames, 0.8 * islandPixels);
    expectLandsAsAFreshPage();
}

// The Timer's preset chooser enters as the island opens on Home, scaling up and fading in within its tile: what it
// holds is drawn once and composed at each step, not filled and shaped again on every step.
TEST_F(OpeningAnimationFrames, TheTimersChooserEnteringComposesWhatWasDrawnOfItOnce) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    // Drawn again at each step's scale, its tiles' rounded fills come to about 470 traced paths and its labels to two
    // million pixels of new stamps; composed, about 200 paths (the rest of the page) and no new stamp.
    EXPECT_LE(after.pathsRasterized - before.pathsRasterized, 300);
    EXPECT_EQ(after.stampPixelsSearched - before.stampPixelsSearched, 0) << "no label is drawn at a scale of its own";
    expectLandsAsAFreshPage();
}

// The chooser's spring ends in a tail that no pixel shows (a scale within a twentieth of a pixel of whole, an
// opacity past whole): those steps draw it at rest, so its tile, kept while it drops in, is composed from what was
// drawn of it rather than drawn again, with its shadows and rounded clips, on each of them.
TEST_F(OpeningAnimationFrames, TheTimersChooserSettlingDoesNotDrawItsTileAgain) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    // Drawn again to the chooser's last step, the opening comes to about 420 layers and 450 clips traced; settled,
    // about 375 and 395.
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 400);
    EXPECT_LE(after.clipPathsTraced - before.clipPathsTraced, 420);
    expectLandsAsAFreshPage();
}

// A tile whose content changes while it drops in (the Timer's chooser entering inside it) is drawn again, in part,
// over what was kept aside of it in this motion: the layers of its card drawn aside then, its glass plate and its
// shadows, go back as they were kept rather than being drawn again on each step of the chooser. Drawn again, the
// opening on Home comes to about 345-365 layers drawn and 216 put back; put back, about 315-325 drawn and 233.
TEST_F(OpeningAnimationFrames, TheTimersCardIsDrawnOnceWhileItsChooserEnters) {
    for (const double scale : { 1.0, 1.25 }) {
        SCOPED_TRACE(::testing::Message() << "expanded at " << scale);
        NotchGeometry g = presentation->geometry.get();
        g.expandedScale = scale;
        presentation->geometry = g;
        const auto [frames, before, after] = openHomeAgain();
        ASSERT_GE(frames, 12);
        EXPECT_LE(after.layersDrawn - before.layersDrawn, 335);
        EXPECT_GE(after.layersPutBack - before.layersPutBack, 226);
        expectLandsAsAFreshPage();
    }
}

// While the island opens on Home its page fades in under the island's rounded clip, into the layer that holds the
// island's content: the page is written there at its opacity where the clip covers it whole, rather than being
// blended over pixels cleared first. Blended, the opening copies about 37.9 million pixels in; written, 41.7 million.
TEST_F(OpeningAnimationFrames, ThePageFadingInIsWrittenIntoTheIslandsLayerWhereNothingWasDrawnYet) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    EXPECT_GE(after.pixelsCopiedIn - before.pixelsCopiedIn, 40'000'000);
    expectLandsAsAFreshPage();
}

// A tile clipped by its rounded shape draws its backdrop and its fill each in a state of its own within that one,
// then strokes its rim in it: the rim takes the shape as the first inner state traced it, rather than tracing it
// again. Traced again for each rim, the opening on Home comes to about 360 clips traced; taken, about 290.
TEST_F(OpeningAnimationFrames, TheTilesRimsTakeTheClipTheirBackdropsTraced) {
    const auto [frames, before, after] = openHomeAgain();
    ASSERT_GE(frames, 12);
    EXPECT_LE(after.clipPathsTraced - before.clipPathsTraced, 310);
    expectLandsAsAFreshPage();
}

}
}
