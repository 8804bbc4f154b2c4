// The island's root drawn through the Qt canvas on a 1512 × 982 notched display and a 1920 × 1080 plain one,
// written to the build folder and checked against reference pictures: at rest, and open in both schemes with merged and dock-style
// glass at island scales 1 and 1.25.
#include <algorithm>
#include <cstdio>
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
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/IslandContent/tests/ContentViewFixture.hpp"
#include "Tarnwick/Settings/IslandSetupShowcase.hpp"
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
        adaptOpacity();
        presentation->togglePin();
        loop.runUntilIdle();
        layOut();
        settleAndDrawWhole();
    }
    // Adaptive opacity on, in both modes.
    void adaptOpacity() {
        setGlass(false);
        auto prefs = model->surfacePreferences.get();
        for (bool dark : { false, true }) {
            auto s = prefs.settingsForMode(dark);
            s.adaptiveOpacityEnabled = true;
            prefs.updateSettings(s, dark);
        }
        model->surfacePreferences = prefs;
    }
    // The island compact or open in its panel, a track playing (or none) for two seconds, the first frame drawn whole.
    void play(bool pinned, bool playing = true) {
        IslandPageLibrary library;
        library.pages = { IslandPage { .id = 0, .name = "Home", .symbol = "house", .sections = { IslandPageSection::nowPlaying, IslandPageSection::actions } } };
        model->pageLibrary = library;
        if (pinned) presentation->togglePin();
        presentation->expandedPage = IslandExpandedPage(0);
        loop.runUntilIdle();
        layOut();
        // The bars' and the clock's updates only: the notification capture's own reports stay out.
        model->notificationIntegrationEnabled = false;
        model->start();
        loop.runUntilIdle();
        if (playing) model->nowPlaying = test::blueTrain(true);
        settleAndDrawWhole();
    }
    // The first run's set-up on its welcome, whose strips of tiles drift without end, drawn whole.
    void showWelcome() {
        // One starting phase every run: a strip near its wrap draws more, which moves the counts by a fifth.
        SetupWidgetShowcase::phaseGenerator().seed(1);
        presentation->startSetup(IslandSetupStep::welcome);
        loop.runUntilIdle();
        layOut();
        settleAndDrawWhole();
    }
    // The view in a panel the island's size with room for its shoulders and shadow.
    void layOut() {
        const double f = presentation->effectiveScale();
        const Size island = presentation->islandSize();
        panel = { island.width * f + 120, island.height * f + 60 };
        laid = std::make_unique<testing::LaidOutView>(View(view()), ProposedSize { panel.width, panel.height }, Environment {}, &shaper, &loop.main());
    }
    // Two seconds on, every animation landed, the first frame drawn whole.
    void settleAndDrawWhole() {
        loop.runUntilIdle();
        loop.advance(2);
        loop.runUntilIdle();
        store = QImage(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        drawFrame(true);
    }
    // What the free layer images and blocks hold, without the blurs.
    static std::size_t pool() { return QPainterCanvas::pooledLayerBytes() - QPainterCanvas::blurBytes(); }
    // `seconds` of frames on a display of 60 Hz, each drawing what changed.
    void run(double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            loop.advance(1.0 / 60);
            drawFrame();
        }
    }
    // As run, for `steps` frames: the twentieth drawn where it changed is drawn whole again and must be the same,
    // so no frame left anything of the one before outside its damage. Returns the frames drawn.
    int runDrawingOneWholeToo(int steps, const char* why) {
        int frames = 0;
        for (int i = 0; i < steps; ++i) {
            loop.advance(1.0 / 60);
            frames += drawFrame();
            if (frames == 20) {
                const QImage drawnInPart = store.copy();
                drawFrame(true);
                EXPECT_TRUE(drawnInPart == store) << why;
            }
        }
        return frames;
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

// The open island's first frame draws its glass's blur back larger than it was blurred, from a premultiplied copy
// that Qt samples on its fast path.
TEST_F(IslandFrameCounts, TheFirstFrameDrawsItsGlassBackFromAPremultipliedCopy) {
    const auto before = QPainterCanvas::counts();
    open();
    const auto after = QPainterCanvas::counts();
    EXPECT_GE(after.imagesPremultiplied - before.imagesPremultiplied, 1);
}

TEST_F(IslandFrameCounts, AnOpacityChangeComposesTheKeptContentAgain) {
    open();
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    const int bodies = laid->root().bodyEvaluations(), blurs = laid->root().backdropBlurs(), recordings = laid->root().recordings();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    long imagesAfterSecondFrame = 0;
    for (int i = 0; i < 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
        if (frames == 2 && !imagesAfterSecondFrame) imagesAfterSecondFrame = QPainterCanvas::counts().imagesAllocated;
    }
    const auto after = QPainterCanvas::counts();
    EXPECT_GE(frames, 30) << "it animates";
    EXPECT_LE(laid->root().recordings() - recordings, 4) << "a frame in which only the fade's weight moves records nothing";
    EXPECT_EQ(laid->root().bodyEvaluations(), bodies) << "no body is evaluated while it animates";
    EXPECT_EQ(laid->root().backdropBlurs(), blurs) << "the glass over the surface blurs it at the user's opacity, which stayed";
    EXPECT_GE(after.layersPutBack - before.layersPutBack, frames) << "what lies over the surface is put back each frame";
    // The first frame draws the surface at its new opacity (its three layers) once.
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 2 * frames + 3) << "only the layer that casts the island's shadow and the surface's own";
    // The second draws the island's layer with either surface alone, each kept in an image of its own.
    EXPECT_EQ(after.imagesAllocated, imagesAfterSecondFrame) << "the layer images of the first two frames serve the rest";
    std::printf("per frame: %.1f layers drawn, %.1f put back, %.0f pixels composited\n", double(after.layersDrawn - before.layersDrawn) / frames,
                double(after.layersPutBack - before.layersPutBack) / frames, double(after.pixelsComposited - before.pixelsComposited) / frames);
}

// A dock beside the open island follows the same sampler: each frame of its opacity change is composed from the
// two ends it keeps too, not drawn again.
TEST_F(IslandFrameCounts, ADockBesideTheIslandComposesItsOpacityChangeToo) {
    open();
    presentation->activePrimaryDock = PrimaryDock::pages;
    settleAndDrawWhole();
    ASSERT_TRUE(presentation->isPageDockVisible());
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    const long fades = QPainterCanvas::counts().fadesComposed;
    const int recordings = laid->root().recordings();
    const int frames = runDrawingOneWholeToo(60, "the damage of the fade's first frames holds for the rest");
    ASSERT_GE(frames, 30) << "it animates";
    // The first two frames draw the ends; each after composes the island's fade and the dock's.
    EXPECT_GE(QPainterCanvas::counts().fadesComposed - fades, 2 * (frames - 2));
    // Its first frames, the one after the whole frame drawn above, and its last.
    EXPECT_LE(laid->root().recordings() - recordings, 6) << "the two fades move alone: their frames record nothing";
}

// Beside something else that moves (the bars of a track playing), each frame of an opacity change is recorded: the
// fade's own damage would leave out what the bars changed.
TEST_F(IslandFrameCounts, AnOpacityChangeBesideTheBarsRecordsEachFrame) {
    adaptOpacity();
    play(true);
    presentation->adaptiveOpacity.progress = 0.85;
    loop.runUntilIdle();
    const int recordings = laid->root().recordings();
    const int frames = runDrawingOneWholeToo(30, "each frame drew all that changed");
    ASSERT_GE(frames, 25) << "it animates";
    EXPECT_GE(laid->root().recordings() - recordings, frames);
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

// A playing track at rest: the bars move and the elapsed time ticks. The bars' new heights go to the animator and
// build nothing: the only updates are the clock's whole seconds. Between them only the elements the animation moves,
// and those around them, are recorded again; the rest is recorded from what the last recording noted. Each frame
// draws only the bars' small damage through a few layers.
class PlayingFrameCounts : public IslandFrameCounts {
protected:
    // Over two seconds on a display of 60 Hz: at most `share` of the tree's elements are recorded again on a frame
    // between updates, the updates evaluate at most `mostBodies` bodies in all, and the frames drawn lie within
    // `fewest` and `most`.
    void check(bool pinned, double share, int mostBodies, int fewest, int most) {
        play(pinned);
        Root& root = laid->root();
        // All the tree holds, recorded whole once.
        root.update();
        int recorded = root.elementsRecorded();
        drawFrame(true);
        const int whole = root.elementsRecorded() - recorded;
        ASSERT_GT(whole, 60);
        if (pinned) ASSERT_TRUE(laid->find(testing::text("Blue Train"))) << "the track is shown";
        const auto before = QPainterCanvas::counts();
        const int updatesBefore = root.updateCount(), bodiesBefore = root.bodyEvaluations();
        int frames = 0, betweenUpdates = 0, recordedBetween = 0, otherUpdates = 0;
        double worstArea = 0;
        for (int i = 0; i < 120; ++i) {
            const int updates = root.updateCount();
            const Date time = model->clock.now.get();
            loop.advance(1.0 / 60);
            // An update the clock did not start.
            if (root.updateCount() != updates && model->clock.now.get() == time) ++otherUpdates;
            recorded = root.elementsRecorded();
            const Rect damage = root.damage({ {}, panel });
            if (damage.isEmpty()) continue;
            worstArea = std::max(worstArea, damage.width() * damage.height());
            if (root.updateCount() == updates) ++betweenUpdates, recordedBetween += root.elementsRecorded() - recorded;
            frames += drawFrame();
        }
        const auto after = QPainterCanvas::counts();
        ASSERT_GE(frames, fewest) << "the bars move";
        EXPECT_LE(frames, most);
        ASSERT_GE(betweenUpdates, 25);
        EXPECT_LE(recordedBetween, betweenUpdates * whole * share) << "of " << whole << " elements, " << double(recordedBetween) / betweenUpdates
                                                                  << " recorded a frame";
        EXPECT_LE(worstArea, 160.0 * 140) << "the bars' damage, and what their layers spread";
        EXPECT_LE(after.layersDrawn - before.layersDrawn, 4 * frames);
        // Two seconds: the clock's whole seconds, nothing for the bars' new heights every 0.18 s.
        const int updates = root.updateCount() - updatesBefore, bodies = root.bodyEvaluations() - bodiesBefore;
        EXPECT_EQ(otherUpdates, 0) << "updates the clock did not start";
        EXPECT_LE(updates, 3);
        EXPECT_LE(bodies, mostBodies);
        std::printf("%s: %d updates, %d bodies, %d elements, %.1f recorded a frame between updates; %.1f layers drawn, %.0f pixels "
                    "composited a frame; worst damage %.0f pt²\n",
                    pinned ? "open" : "compact", updates, bodies, whole, double(recordedBetween) / betweenUpdates, double(after.layersDrawn - before.layersDrawn) / frames,
                    double(after.pixelsComposited - before.pixelsComposited) / frames, worstArea);
    }
};

// Compact, the six bars are most of what is drawn; they move at 30 frames a second, not the display's 60. A frame
// records the bars' own elements (17 of the 74): the views around them do again the calls they made themselves.
TEST_F(PlayingFrameCounts, CompactRecordsOnlyWhatMoves) { check(false, 0.25, 2, 55, 75); }

// Bars no one sees draw no new heights: in a hidden panel a playing track updates for the elapsed time's whole
// seconds alone and draws nothing; shown again, the bars move on.
TEST_F(PlayingFrameCounts, BarsInAHiddenPanelDoNotTick) {
    play(false);
    Root& root = laid->root();
    root.setShown(false);
    loop.runUntilIdle();
    const int updates = root.updateCount();
    int frames = 0;
    for (int i = 0; i < 120; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    const int hiddenUpdates = root.updateCount() - updates;
    EXPECT_LE(hiddenUpdates, 3) << "two seconds of the elapsed time, nothing for the bars";
    // What hiding left to draw, and where the bars' last animations end: a few, against 60 or more when shown.
    EXPECT_LE(frames, hiddenUpdates + 8);
    root.setShown(true);
    loop.runUntilIdle();
    const int shown = root.updateCount();
    frames = 0;
    for (int i = 0; i < 120; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    EXPECT_LE(root.updateCount() - shown, 3) << "the clock's whole seconds alone";
    EXPECT_GE(frames, 55) << "the bars move again, at their 30 frames a second";
}

// Open, the clock's whole seconds, which the elapsed time shows, evaluate every view without equality (an
// announcement does), about 140 bodies each; the bars' new heights evaluate none. A frame between updates records
// the bars' own elements, not the views that hold them.
TEST_F(PlayingFrameCounts, OpenRecordsOnlyWhatMoves) { check(true, 0.04, 300, 100, 121); }

// The opening animation, a step of 1/60 s at a time, drawn where it changed: what each step costs. Its frames
// run no body and record again only what moves, going over what is open and drawn around each element once.
TEST_F(IslandFrameCounts, AStepOfTheOpeningAnimation) {
    play(false, false);
    Root& root = laid->root();
    presentation->togglePin();
    loop.runUntilIdle();
    const int bodies = root.bodyEvaluations(), updates = root.updateCount(), recorded = root.elementsRecorded(), replayed = root.elementsReplayed();
    const long retraced = root.recordingStepsRetraced();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    for (int i = 0; i < 40; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    const auto after = QPainterCanvas::counts();
    ASSERT_GE(frames, 15) << "it animates";
    const double n = frames;
    const double steps = root.elementsRecorded() - recorded, kept = root.elementsReplayed() - replayed;
    const double again = root.recordingStepsRetraced() - retraced;
    std::printf("a step: %.1f updates, %.1f bodies, %.0f elements recorded, %.0f from their last recording, %.0f layers and items gone over again, "
                "%.1f layers drawn, %.0f k pixels composited, %.1f images made\n",
                (root.updateCount() - updates) / n, (root.bodyEvaluations() - bodies) / n, steps / n, kept / n, again / n,
                (after.layersDrawn - before.layersDrawn) / n, (after.pixelsComposited - before.pixelsComposited) / n / 1000,
                (after.imagesAllocated - before.imagesAllocated) / n);
    EXPECT_EQ(root.updateCount(), updates);
    EXPECT_EQ(root.bodyEvaluations(), bodies) << "no body runs for a frame";
    // Today's figures, as bounds against their growing: the opening's layers are drawn again at each step.
    EXPECT_LE(after.layersDrawn - before.layersDrawn, 24 * frames);
    EXPECT_LE(after.imagesAllocated - before.imagesAllocated, 2 * frames);
    EXPECT_GT(kept, 0) << "what the animation does not move is recorded from what was noted";
    // Each element's state is known from the layers open around it as they began, and what lies behind glass is
    // walked once for all the subtrees it lies in: not each open layer and each earlier item again per element.
    EXPECT_LE(again, steps) << again / n << " layers and items gone over again a step";
}

// The first run's welcome, whose strips of glass tiles drift without end: the blurs and free images kept for them
// stay within what a few frames draw, rather than an image for each place the tiles pass through, and a step of
// the drift draws and evaluates only what moved.
TEST_F(IslandFrameCounts, TheWelcomesDriftingTilesKeepNoImageForEachPlaceTheyPass) {
    QPainterCanvas::releaseLayerBuffers();
    showWelcome();
    const auto before = QPainterCanvas::counts();
    const int bodiesBefore = laid->root().bodyEvaluations();
    const int updatesBefore = laid->root().updateCount();
    const long madeBefore = Root::elementsMade(), droppedBefore = Root::elementsDropped(), laidBefore = Root::layoutsDone();
    int frames = 0;
    std::size_t most = 0, afterOne = 0;
    for (int i = 0; i < 4 * 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
        most = std::max(most, QPainterCanvas::pooledLayerBytes());
        if (i == 59) afterOne = QPainterCanvas::pooledLayerBytes();
    }
    const auto after = QPainterCanvas::counts();
    const int bodies = laid->root().bodyEvaluations() - bodiesBefore;
    const int updates = laid->root().updateCount() - updatesBefore;
    const long made = Root::elementsMade() - madeBefore, dropped = Root::elementsDropped() - droppedBefore, layouts = Root::layoutsDone() - laidBefore;
    ASSERT_GE(frames, 120) << "the tiles drift";
    ASSERT_GE(after.blurs - before.blurs, frames) << "each frame blurs what it moved";
    // The tiles start at a random phase, and the frames near a strip's wrap draw more of them: the bound has room.
    EXPECT_LE(most, std::size_t(40) << 20) << "a few frames' blurs at 2 pixels a point, not the blur cache's whole bound";
    // A strip steps a whole pixel when it is due (40 and 36 a second here), not at every display frame, and its
    // step builds the tiles it built before: no tile's body is evaluated again (over a hundred a frame otherwise).
    EXPECT_LT(frames, 4 * 60 - 40) << "a frame only where a strip moved";
    EXPECT_LE(bodies, frames) << bodies << " bodies in " << frames << " frames";
    // A step that only moves a strip takes its tiles over as they stand, what their readers made inside them too: it
    // makes the strip's offset and the few faces that ask where they stand (over five hundred elements otherwise).
    EXPECT_LE(made, 80 * updates) << double(made) / updates << " elements made a step";
    EXPECT_LE(dropped, 80 * updates) << double(dropped) / updates << " elements dropped a step";
    std::printf("blurs and free images kept while the tiles drift: %zu bytes after 1 s, %zu at most over 4 s; %zu in kept layers; "
                "%ld blurs in %d frames; %d bodies evaluated; in %d updates, %.1f elements made, %.1f dropped and %.1f laid out each\n",
                afterOne, most, QPainterCanvas::keptLayerBytes(), after.blurs - before.blurs, frames, bodies, updates, double(made) / updates,
                double(dropped) / updates, double(layouts) / updates);
}

// While the welcome's strips drift over a pane that stays, what lies behind their glass is drawn at the first step
// alone: each later step blurs the tiles that moved from the surface kept for them.
TEST_F(IslandFrameCounts, TheWelcomesDriftingTilesHaveWhatLiesBehindThemDrawnOnce) {
    showWelcome();
    Root& root = laid->root();
    const int replays = root.backdropReplays(), blurs = root.backdropBlurs();
    const long pixels = root.backdropPixelsReplayed();
    int frames = 0;
    for (int i = 0; i < 4 * 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
    }
    ASSERT_GE(frames, 120) << "the tiles drift";
    ASSERT_GE(root.backdropBlurs() - blurs, frames) << "each step blurs the tiles that moved";
    const double n = frames;
    std::printf("a step of the drift: %.2f surfaces drawn behind glass, %.0f pixels on them\n", (root.backdropReplays() - replays) / n,
                (root.backdropPixelsReplayed() - pixels) / n);
    EXPECT_LE(root.backdropReplays() - replays, 2) << "of " << frames << " steps";
}

// The welcome's tiles drift past every place within a pixel: their rounded shapes and symbols are each kept as
// stamps at a few places, not one for each place they pass.
TEST_F(IslandFrameCounts, TheWelcomesDriftingShapesKeepAFewStampsEach) {
    showWelcome();
    const long drawnAtRest = QPainterCanvas::stampsDrawn();
    int frames = 0;
    long afterOne = 0;
    for (int i = 0; i < 5 * 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
        if (i == 59) afterOne = QPainterCanvas::stampsDrawn();
    }
    ASSERT_GE(frames, 150) << "the tiles drift";
    const long later = QPainterCanvas::stampsDrawn() - afterOne;
    std::printf("stamps: %ld drawn at rest, %ld in the first second of drift, %ld in the four after; %zu bytes kept\n", drawnAtRest,
                afterOne - drawnAtRest, later, QPainterCanvas::stampBytes());
    // The tiles in view have their places by the second second; a tile that comes into view (they start at a random
    // phase) takes a few for each of its shapes. A stamp for each place passed is a hundred a second.
    EXPECT_LE(later, 160) << "no stamp for each place a shape passes";
}

// While the welcome's strips drift, each tile is drawn again at each frame where it is now: what a tile composed,
// and its blurs, are not kept for a frame that would draw it at the same place, and the free layer images stay
// within what a frame lends.
TEST_F(IslandFrameCounts, TheWelcomesDriftingTilesAreNotKeptWhereTheyWere) {
    QPainterCanvas::releaseLayerBuffers();
    showWelcome();
    const std::size_t atRest = QPainterCanvas::keptLayerBytes();
    const auto before = QPainterCanvas::counts();
    int frames = 0;
    std::size_t kept = 0, blurs = 0, pool = 0;
    for (int i = 0; i < 4 * 60; ++i) {
        loop.advance(1.0 / 60);
        frames += drawFrame();
        if (i < 30) continue;
        kept = std::max(kept, QPainterCanvas::keptLayerBytes());
        blurs = std::max(blurs, QPainterCanvas::blurBytes());
        pool = std::max(pool, QPainterCanvas::pooledLayerBytes() - QPainterCanvas::blurBytes());
    }
    const long made = QPainterCanvas::counts().blurs - before.blurs;
    ASSERT_GE(frames, 120) << "the tiles drift";
    std::printf("while the tiles drift, at most: %zu bytes in kept layers (%zu drawn at rest), %zu in blurs, %zu in free layer images; "
                "%.1f blurs a frame\n",
                kept, atRest, blurs, pool, double(made) / frames);
    // What the pane draws at rest is kept, and the moving tiles add little to it (the tiles start at a random
    // phase, and more of them are in view near a strip's wrap).
    EXPECT_LE(kept, atRest + atRest / 2);
    // The blurs of the last frame or two: what the next frame drew over without finding it went.
    EXPECT_LE(blurs, std::size_t(8) << 20);
}

// The welcome's layers shrink and grow a pixel at a time as its tiles pass the strip's edges, each in the image it
// drew in last, one that may be more than twice its size. Once the images of its first frame went (1 s), a second
// more of drifting has the layers draw in images of their own size, each made once: the free images between frames
// hold less than before, and stay so.
TEST_F(IslandFrameCounts, TheWelcomesDriftingLayersComeToImagesOfTheirOwnSize) {
    QPainterCanvas::releaseLayerBuffers();
    showWelcome();
    run(1.5);
    const std::size_t before = pool();
    const long made = QPainterCanvas::counts().imagesAllocated;
    run(3);
    const std::size_t after = pool();
    const long madeAfter = QPainterCanvas::counts().imagesAllocated - made;
    std::printf("free layer images: %zu bytes 1.5 s into the drift, %zu 3 s later; %ld images made\n", before, after, madeAfter);
    EXPECT_LE(after, before - (std::size_t(1) << 19)) << "half a megabyte less at the least";
    EXPECT_LE(madeAfter, 6) << "a few images, each made once";
}

// After the welcome's large frames, the compact island's small ones: the free layer images the welcome drew in go
// within a few seconds, down to what the small frames lend.
TEST_F(IslandFrameCounts, SmallFramesAfterTheWelcomeHoldOnlyTheImagesTheyDrawIn) {
    QPainterCanvas::releaseLayerBuffers();
    showWelcome();
    run(2);
    const std::size_t welcome = pool();
    presentation->dismissSetup();
    loop.runUntilIdle();
    play(false);
    run(1);
    const std::size_t soon = pool();
    run(4);
    const std::size_t later = pool();
    std::printf("free layer images: %zu bytes while the welcome drifts, %zu 1 s into small frames, %zu 5 s in\n", welcome, soon, later);
    ASSERT_GE(welcome, std::size_t(2) << 20) << "the welcome's frames draw in large images";
    EXPECT_LE(later, std::size_t(1) << 20) << "the welcome's images went; the bars' frames take a few small ones";
}

// The island closed after it was open, a track playing: 10 s on, the images only the open island drew are freed,
// and the allocator is asked once to give back what it holds free.
TEST_F(IslandFrameCounts, ClosingAndLeavingItGivesBackWhatOnlyTheOpenIslandDrew) {
    QPainterCanvas::releaseLayerBuffers();  // nothing kept from before this test's clock
    int trims = 0;
    QPainterCanvas::setMemoryTrim([&] { ++trims; });
    play(true);
    const auto held = [] { return QPainterCanvas::pooledLayerBytes() + QPainterCanvas::keptLayerBytes(); };
    run(0.5);
    const std::size_t open = held();
    presentation->togglePin();
    loop.runUntilIdle();
    run(1);
    const std::size_t closing = held();
    EXPECT_EQ(trims, 0);
    run(10);
    const std::size_t left = held();
    EXPECT_EQ(trims, 1);
    EXPECT_LT(left, open / 2) << "of " << open << " bytes, " << closing << " held 1 s after closing";
    run(20);
    EXPECT_EQ(trims, 1) << "once";
    EXPECT_LE(held(), left + (std::size_t(1) << 20));
    QPainterCanvas::setMemoryTrim(nullptr);
    std::printf("kept images: %zu bytes open, %zu after closing, %zu 10 s on\n", open, closing, left);
}

}
}
