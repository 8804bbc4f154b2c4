// Two images holding glass, cross-faded as whole images in a group of their own: each is drawn once and kept, the
// frames of the fade compose the kept images again, and the fade ends on the image drawn alone.
#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/BackdropStandIn.hpp"
#include "UI/Materials.hpp"
#include "UI/Transition.hpp"
#include "UI/UI.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;

class Shade : public ObservableObject {
public:
    Published<double> amount { this, 0.3 };
};

// Stripes, then an image at the shade's amount: a tinted plate under a glass card whose shadow is a layer of its own.
struct FadingPlate {
    Shade& shade;
    bool fades { true };
    View body(const Environment&) const {
        Views stripes;
        for (Color c : { Color::red, Color::green, Color::blue, Color::yellow }) stripes.push_back(View(c).frame(size(60, 160)));
        const double a = shade.amount.get();
        View plate = ZStack({
            RoundedRectangle(14).fill(Color(0.1, 0.2, 0.6).opacity(a)),
            Text("Card").frame(size(120, 60)).background(GlassEffectView::material(Material::regular, 8)).shadow(Color::black.opacity(0.4), 5, 0, 2),
        });
        View image = (fades ? fadingAsOneImage(plate.blendMode(BlendMode::plusLighter), AnyTransition::opacity())
                            : plate.blendMode(BlendMode::plusLighter).transition(AnyTransition::opacity()))
                         .id(std::size_t(a * 1000));
        View faded = ZStack({ std::move(image) }).animation(Animation::easeInOut(0.8), a).compositingGroup().frame(size(200, 120));
        return ZStack({ HStack(0, stripes), std::move(faded) }).observe(shade);
    }
};

class FadingImages : public ::testing::Test {
protected:
    FadingImages() { platform::desktop::QtTextShaper::ensureApplication(); }
    VirtualRunLoop loop;
    platform::desktop::QtTextShaper shaper;
    Shade shade;
    std::optional<testing::LaidOutView> view;
    QImage store;

    QImage show(bool fades = true) {
        view.emplace(FadingPlate { shade, fades }, ProposedSize {}, Environment {}, &shaper, &loop.main());
        loop.runUntilIdle();
        store = QImage(int(view->size().width * 2), int(view->size().height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        view->root().damage({ {}, view->size() });
        drawFrame(true);
        return store;
    }
    bool drawFrame(bool all = false) {
        const Rect bounds { {}, view->size() };
        const Rect damage = view->root().damage(bounds);
        if (!all && damage.isEmpty()) return false;
        QPainterCanvas canvas(store, 2, all ? bounds : damage);
        view->draw(canvas);
        canvas.finish();
        return true;
    }
    struct Fade {
        int frames { 0 };
        long layersDrawn { 0 };    // after the first frame
        long layersPutBack { 0 };  // after the first frame
        int blurs { 0 };           // after the first frame
        QImage halfway;
    };
    // The shade changes; the fade runs for a second at 60 frames a second.
    Fade fade(double to) {
        Fade run;
        shade.amount = to;
        loop.runUntilIdle();
        loop.advance(1.0 / 60);
        run.frames += drawFrame();
        const auto before = QPainterCanvas::counts();
        const int blurs = view->root().backdropBlurs();
        for (int i = 1; i < 60; ++i) {
            loop.advance(1.0 / 60);
            run.frames += drawFrame();
            if (i == 24) run.halfway = store.copy();
        }
        const auto after = QPainterCanvas::counts();
        run.layersDrawn = after.layersDrawn - before.layersDrawn;
        run.layersPutBack = after.layersPutBack - before.layersPutBack;
        run.blurs = view->root().backdropBlurs() - blurs;
        return run;
    }
};

TEST_F(FadingImages, AFadeComposesTheKeptImagesAgainAndDrawsNoContent) {
    show();
    const Fade run = fade(0.9);
    ASSERT_GE(run.frames, 30) << "it animates";
    EXPECT_EQ(run.blurs, 0) << "neither image's glass blurs again";
    // Each frame draws the group that adds the two and puts back both images: nothing inside them is drawn.
    EXPECT_LE(run.layersDrawn, run.frames - 1);
    EXPECT_GE(run.layersPutBack, 2 * (run.frames - 2));
}

// The fade ends on what the new image draws alone, pixel for pixel, and passes through their blend.
TEST_F(FadingImages, EndsOnTheNewImageAndBlendsTheTwoBetween) {
    const QImage from = show();
    const Fade run = fade(0.9);
    ASSERT_GE(run.frames, 30);
    const QImage ended = store.copy();
    const QImage to = show();
    EXPECT_EQ(ended, to) << "the kept image is the image drawn at rest";
    // A pixel of the plate beside the card: halfway between the two, within rounding.
    const QPoint p(60, 160);
    const QColor a = from.pixelColor(p), b = to.pixelColor(p), h = run.halfway.pixelColor(p);
    ASSERT_NE(a, b);
    for (auto [x, y, z] : { std::tuple(a.red(), b.red(), h.red()), std::tuple(a.green(), b.green(), h.green()), std::tuple(a.blue(), b.blue(), h.blue()) }) {
        EXPECT_GE(z, std::min(x, y) - 1);
        EXPECT_LE(z, std::max(x, y) + 1);
    }
    EXPECT_NE(h, a);
    EXPECT_NE(h, b);
}

// Images that are not drawn as one image let their glass see the other and the fade: what the counts above hold
// against.
TEST_F(FadingImages, WithoutFadingAsOneImageTheGlassSeesTheFade) {
    show(false);
    const Fade run = fade(0.9);
    ASSERT_GE(run.frames, 30);
    EXPECT_GE(run.blurs, run.frames - 1) << "both images' glass blurs again on every frame";
}

}
}
