// A surface whose opacity animates under glass: the glass blurs its stand-in, so the animation draws the surface
// alone again, and the glass and the layer that holds it stay kept.
#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/BackdropStandIn.hpp"
#include "UI/Materials.hpp"
#include "UI/UI.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;

class Sampler : public ObservableObject {
public:
    Published<double> opacity { this, 0.4 };
    Published<double> baseline { this, 0.4 };
};

// Stripes, a surface at the sampler's opacity over them, and a glass card in a shadowed layer on the surface.
struct SampledSurface {
    Sampler& sampler;
    bool standIn { true };
    View body(const Environment&) const {
        Views stripes;
        for (Color c : { Color::red, Color::green, Color::blue, Color::yellow }) stripes.push_back(View(c).frame(size(60, 160)));
        auto surface = [](double o) { return View(RoundedRectangle(12).fill(Color::black.opacity(o))); };
        View shown = surface(sampler.opacity.get()).animation(Animation::easeInOut(0.8), sampler.opacity.get());
        View behind = standIn ? withBackdropStandIn(shown, surface(sampler.baseline.get())) : shown;
        View card = Text("Card").frame(size(120, 60)).background(GlassEffectView::material(Material::regular, 8)).shadow(Color::black.opacity(0.3), 6, 0, 3);
        return ZStack({ HStack(0, stripes), behind.frame(size(200, 120)), card }).observe(sampler);
    }
};

class StandInFrames : public ::testing::Test {
protected:
    StandInFrames() { platform::desktop::QtTextShaper::ensureApplication(); }
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    Sampler sampler;
    std::optional<testing::LaidOutView> view;
    QImage store;

    void show(bool standIn) {
        view.emplace(SampledSurface { sampler, standIn }, ProposedSize {}, Environment {}, &shaper, &loop.main());
        loop.runUntilIdle();
        store = QImage(int(view->size().width * 2), int(view->size().height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        view->root().damage({ {}, view->size() });
        drawFrame(true);
    }
    // Draws where the frame changed into what the panel kept, as a panel does.
    bool drawFrame(bool all = false) {
        const Rect bounds { {}, view->size() };
        const Rect damage = view->root().damage(bounds);
        if (!all && damage.isEmpty()) return false;
        QPainterCanvas canvas(store, 2, all ? bounds : damage);
        view->draw(canvas);
        canvas.finish();
        return true;
    }
    struct Run {
        int frames { 0 };
        long layersDrawn { 0 };
        int blurs { 0 };
        };
    // The sampler's opacity changes and animates for a second at 60 frames a second.
    Run animate(double to) {
        const auto before = QPainterCanvas::counts();
        const int blurs = view->root().backdropBlurs();
        Run run;
        sampler.opacity = to;
        loop.runUntilIdle();
        for (int i = 0; i < 60; ++i) {
            loop.advance(1.0 / 60);
            run.frames += drawFrame();
        }
        run.layersDrawn = QPainterCanvas::counts().layersDrawn - before.layersDrawn;
        run.blurs = view->root().backdropBlurs() - blurs;
        return run;
    }
};

TEST_F(StandInFrames, AnOpacityAnimationUnderGlassDrawsTheSurfaceAloneAgain) {
    show(true);
    const Run run = animate(0.9);
    ASSERT_GE(run.frames, 30) << "it animates";
    EXPECT_EQ(run.blurs, 0) << "the glass blurs its stand-in, which stayed";
    EXPECT_EQ(run.layersDrawn, 0) << "the card's shadowed layer is put back";
    // The stand-in itself changing is a change of what lies behind the glass: it blurs again, once.
    const int blurs = view->root().backdropBlurs();
    sampler.baseline = 0.9;
    loop.runUntilIdle();
    EXPECT_TRUE(drawFrame());
    EXPECT_EQ(view->root().backdropBlurs(), blurs + 1);
    EXPECT_FALSE(drawFrame()) << "and then nothing changes";
}

// Without the stand-in the glass sees every frame of the animation: what the count above holds against.
TEST_F(StandInFrames, WithoutAStandInTheGlassBlursEveryFrame) {
    show(false);
    const Run run = animate(0.9);
    ASSERT_GE(run.frames, 30);
    EXPECT_GE(run.blurs, run.frames - 1);
    EXPECT_GE(run.layersDrawn, run.frames - 1);
}

}
}
