/*
 * Checks views from their nodes up to what reaches the canvas: layout and resolved style,
 * environment values, hit testing, and the commands that shapes, images, effects and canvas views
 * draw. The tests build a view, wrap it in a LaidOutView, and then either query frames, colours
 * and hits or call record() and inspect the commands by kind. Environment tests also work on the
 * values directly, using the count of a shared pointer to see which writes are still held.
 * Expected geometry is in points and follows from centred stacks and from text half its font size
 * wide per character.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using platform::sim::RecordingCanvas;
using testing::LaidOutView;
using testing::text;

// View nodes take their room from what the thread that makes them kept, and give it to the thread that drops them:
// a view made on one thread may be laid out and dropped on another, also after the thread that made it ended.
TEST(ViewNodes, AViewMadeOnOneThreadIsLaidOutAndDroppedOnAnother) {
    View made;
    // Joining before the view is read makes the worker's writes visible here, and its thread has
    // ended by the time of the layout.
    std::thread([&] { made = VStack({ Text("away").font(Font::system(9)).frame(size(40, 10)).padding(2), Color::red.frame(size(10, 10)) }); }).join();
    {
        LaidOutView v(made, {});
        // The frame of 40 with padding of 2 on both sides makes the column 44 wide, so its centre
        // is at 22.
        EXPECT_EQ(v.frameOf(text("away")).midX(), 22);
    }
    // The laid out view is gone by the end of the scope above, so this drops the test's handle to
    // the worker's nodes on the main thread.
    made = View();
    View here = Text("here").font(Font::system(9)).frame(size(30, 10));
    // The reverse direction: the handle is moved into the lambda, which must be mutable to
    // overwrite it on the other thread.
    std::thread([dropped = std::move(here)]() mutable { dropped = View(); }).join();
    LaidOutView again(Text("again").frame(size(30, 10)).padding(1), {});
    EXPECT_EQ(again.frameOf(text("again")).midX(), 16);
}

TEST(Queries, ReportColourOpacityAndFontAsResolved) {
    auto v = VStack({ Text("Locked").foregroundStyle(secondary).font(Font::system(12, Weight::medium)).opacity(0.5),
                      Image::system("lock.fill").foregroundStyle(Color::orange) })
                 .opacity(0.8);
    LaidOutView dark(v, {});
    const auto locked = dark.get(text("Locked"));
    // The secondary style resolves against the colour scheme: white at 0.55 here, where no scheme
    // is set, and black at 0.5 in the light one below. The view's opacity is not mixed into this
    // colour.
    EXPECT_EQ(*locked.color(), Color::gray(1, 0.55));
    // Opacities of nested views multiply: 0.5 on the text times 0.8 on the stack.
    EXPECT_DOUBLE_EQ(locked.opacity(), 0.4);
    EXPECT_EQ(locked.font()->weight, Weight::medium);
    EXPECT_EQ(locked.font()->size, 12);
    EXPECT_EQ(*dark.get(testing::symbol("lock.fill")).color(), Color::orange);
    LaidOutView light(v.colorScheme(ColorScheme::light), {});
    EXPECT_EQ(*light.get(text("Locked")).color(), Color::gray(0, 0.5));
    // A lookup with get throws when nothing matches, so an absent view cannot pass for a default
    // value.
    EXPECT_THROW(dark.get(text("Unlocked")), std::out_of_range);
}

TEST(Queries, FramesInNamedCoordinateSpaces) {
    LaidOutView v(VStack(HorizontalAlignment::leading, 0, { Color::red.frame(size(10, 10)),
                                                            Text("deep").font(Font::system(10)).padding(4).coordinateSpace("card") })
                      .padding(6),
                  {});
    const auto deep = v.get(text("deep"));
    // The outer padding of 6, the red square's 10 and the inner padding of 4 put the text at y 20;
    // x is 6 + 4 = 10, and four characters at 5 points give the width of 20.
    EXPECT_EQ(deep.frame(), (Rect { 10, 20, 20, 10 }));
    // The space is named outside the inner padding, so the text lies 4 points in from its origin.
    EXPECT_EQ(deep.frame(CoordinateSpace::named("card")), (Rect { 4, 4, 20, 10 }));
    EXPECT_EQ(deep.frame(CoordinateSpace::local()), (Rect { 0, 0, 20, 10 }));
}

// A key a feature declares, read by the feature's own view.
struct ScaleKey {
    using Value = double;
    // Read when no view above has written the key, so an unscaled title keeps its 13 points.
    static Value defaultValue() { return 1; }
};

struct ScaledTitle {
    View body(const Environment& env) const { return Text("Title").font(Font::system(13 * env.get<ScaleKey>())); }
};

TEST(EnvironmentValues, FeatureKeysHaveDefaultsAndFlowDown) {
    EXPECT_EQ(LaidOutView(ScaledTitle {}, {}).get(text("Title")).font()->size, 13);
    // A value written on the stack reaches the body of the view inside it: 13 * 1.25 = 16.25.
    EXPECT_EQ(LaidOutView(VStack({ View(ScaledTitle {}) }).environment<ScaleKey>(1.25), {}).get(text("Title")).font()->size, 16.25);
    Environment e;
    EXPECT_EQ(e.get<DisplayScaleKey>(), 2);
    EXPECT_EQ(e.get<ReduceMotionKey>(), false);
    EXPECT_EQ(e.with<LocaleKey>("de_DE").get<LocaleKey>(), "de_DE");
}

// A value that records how many environments still hold it, through the shared pointer it is.
struct EnvironmentHeldKey {
    using Value = std::shared_ptr<int>;
    static Value defaultValue() { return nullptr; }
};

TEST(EnvironmentValues, WritesShareTheChainAndTheLastOwnerReleasesIt) {
    auto held = std::make_shared<int>(7);
    {
        // An optional lets the test destroy this environment early, while those derived from it
        // live on.
        std::optional<Environment> base = Environment {}.with<EnvironmentHeldKey>(held).with<LocaleKey>("de_DE");
        Environment a = base->with<DisplayScaleKey>(3);
        Environment b = base->with<DisplayScaleKey>(3);
        base.reset();
        // Both branches still read the links they share with the environment that is gone.
        EXPECT_EQ(a.get<LocaleKey>(), "de_DE");
        EXPECT_EQ(*b.get<EnvironmentHeldKey>(), 7);
        // The two were written separately, so equality here comes from the values and not from
        // being the same object.
        EXPECT_TRUE(a.sameValues(b));
        EXPECT_FALSE(a.sameValues(b.with<DisplayScaleKey>(2)));
        // One reference is the test's and one belongs to the link that both branches share; a copy
        // for each branch would give 3.
        EXPECT_EQ(held.use_count(), 2);

        Environment c = a;
        // The move lets go of what a held before, while c still keeps it alive.
        a = std::move(b);
        EXPECT_EQ(c.get<DisplayScaleKey>(), 3);
        EXPECT_EQ(a.get<DisplayScaleKey>(), 3);
        EXPECT_EQ(held.use_count(), 2);
    }
    // Only the test's own reference is left: every link was released, once.
    EXPECT_EQ(held.use_count(), 1);
}

// Writes of one key one after another (animation modifiers one inside another) keep one link: the last write.
TEST(EnvironmentValues, AWriteOverTheLastWriteOfItsKeyTakesItsPlace) {
    auto first = std::make_shared<int>(1);
    const Environment base = Environment {}.with<LocaleKey>("de_DE");
    const Environment twice = base.with<EnvironmentHeldKey>(first).with<EnvironmentHeldKey>(std::make_shared<int>(2));
    // The count would be 2 if the overwritten link were still in the chain.
    EXPECT_EQ(first.use_count(), 1) << "the first write is let go";
    EXPECT_EQ(*twice.get<EnvironmentHeldKey>(), 2);
    EXPECT_EQ(twice.get<LocaleKey>(), "de_DE");
    EXPECT_TRUE(base.with<DisplayScaleKey>(3).with<DisplayScaleKey>(2).sameValues(base.with<DisplayScaleKey>(2)));
    const Environment between = base.with<DisplayScaleKey>(3).with<LocaleKey>("fr_FR").with<DisplayScaleKey>(2);
    EXPECT_EQ(between.get<DisplayScaleKey>(), 2);
    EXPECT_EQ(between.get<LocaleKey>(), "fr_FR");
    // The locale write lies between the two scale writes, so the older 3 stays in the chain. Both
    // environments read alike, yet they compare unequal: a false result does not prove that any
    // value differs.
    EXPECT_FALSE(between.sameValues(base.with<LocaleKey>("fr_FR").with<DisplayScaleKey>(2))) << "a write under another key stays";
}

TEST(TextViews, UpperCasingAndVerbatim) {
    LaidOutView v(VStack({ Text("Files").textCase(TextCase::uppercase), Text(verbatim, "straße").textCase(TextCase::uppercase) }), {});
    const auto canvas = v.record();
    EXPECT_EQ(canvas.texts("FILES").size(), 1u);
    // The sharp s becomes two letters in upper case, so six characters turn into seven; casing one
    // character at a time in place could not do this. Verbatim text skips the lookup but still
    // takes the text case.
    EXPECT_EQ(canvas.texts("STRASSE").size(), 1u);
}

TEST(Shapes, StrokeBorderTrimRotationAndCircles) {
    struct Case {
        View view;
        RecordingCanvas::Kind kind;
        Rect bounds;
    };
    // The border of width 2 is drawn along a path inset by 1, giving 18 by 8. The circle takes the
    // shorter side, 10, and is centred at x 5. Half the rectangle's outline of 60 is one long and
    // one short side, which still spans the frame. Turned by 90 degrees about (10, 5), a 20 by 10
    // rectangle reaches from y -5 to 15.
    const Case cases[] = {
        { RoundedRectangle(4).strokeBorder(Color::white, 2).frame(size(20, 10)), RecordingCanvas::Kind::stroke, { 1, 1, 18, 8 } },
        { Circle().fill(Color::white).frame(size(20, 10)), RecordingCanvas::Kind::fill, { 5, 0, 10, 10 } },
        { Rectangle().trim(0, 0.5).stroke(Color::white, 1).frame(size(20, 10)), RecordingCanvas::Kind::stroke, { 0, 0, 20, 10 } },
        { Rectangle().rotation(Angle::degrees(90)).fill(Color::white).frame(size(20, 10)), RecordingCanvas::Kind::fill, { 5, -5, 10, 20 } },
        { Capsule().fill(Color::white).frame(size(30, 10)).offset(2, 3), RecordingCanvas::Kind::fill, { 2, 3, 30, 10 } },
    };
    for (const Case& c : cases) {
        const auto canvas = LaidOutView(c.view, {}).record();
        const auto drawn = canvas.commands(c.kind);
        ASSERT_EQ(drawn.size(), 1u);
        // The comparison allows a small error because rotated and curved outlines are computed in
        // floating point.
        EXPECT_NEAR(drawn[0]->bounds.minX(), c.bounds.minX(), 1e-6);
        EXPECT_NEAR(drawn[0]->bounds.minY(), c.bounds.minY(), 1e-6);
        EXPECT_NEAR(drawn[0]->bounds.width(), c.bounds.width(), 1e-6);
        EXPECT_NEAR(drawn[0]->bounds.height(), c.bounds.height(), 1e-6);
    }
}

TEST(HitTesting, ShapesClearColoursContentShapesAndDisabledHits) {
    // The clear square makes the stack 50 by 50, so a 20 point circle inside has its centre at
    // (25, 25) and a radius of 10. The point (16, 16) is about 12.7 from that centre.
    auto target = [](View v) { return ZStack({ Color::clear.frame(size(50, 50)), std::move(v) }); };
    const View circle = Circle().fill(Color::red).frame(size(20, 20));
    LaidOutView plain(target(circle), {});
    EXPECT_TRUE(plain.hitTest({ 25, 25 }));
    EXPECT_FALSE(plain.hitTest({ 16, 16 }));  // inside the frame, outside the circle
    EXPECT_FALSE(plain.hitTest({ 2, 2 }));    // clear takes no hits
    // The content shape covers the whole stack, so even a point over the clear part counts as a
    // hit.
    EXPECT_TRUE(LaidOutView(target(circle).contentShape(Rectangle()), {}).hitTest({ 2, 2 }));
    EXPECT_FALSE(LaidOutView(target(circle).allowsHitTesting(false), {}).hitTest({ 25, 25 }));
    EXPECT_FALSE(LaidOutView(target(circle.hidden()), {}).hitTest({ 25, 25 }));
    // The red square spans 5 to 45 and contains (6, 6), but that point is about 26.9 from the
    // centre, outside the clip circle's radius of 25.
    EXPECT_FALSE(LaidOutView(target(Color::red.frame(size(40, 40))).clipShape(Circle()), {}).hitTest({ 6, 6 }));
    // Hits follow drawing transforms: scaled up about the centre, the circle reaches its old corner.
    EXPECT_TRUE(LaidOutView(target(circle.scaleEffect(2)), {}).hitTest({ 16, 16 }));
}

TEST(Images, ResizableBitmapsFitOrFillTheirFrame) {
    const Bitmap bitmap = Bitmap::filled(40, 20, Color::red);
    struct Case {
        ContentMode mode;
        Rect drawn;
    };
    // To fit, the 40 by 20 bitmap grows by 2.5 to 100 by 50 and is centred at y 25; to fill, it
    // grows by 5 to 200 by 100 and hangs over by 50 on the left and right.
    for (const Case& c : { Case { ContentMode::fit, { 0, 25, 100, 50 } }, Case { ContentMode::fill, { -50, 0, 200, 100 } } }) {
        const auto canvas = LaidOutView(Image(bitmap).resizable().interpolation(Interpolation::none).aspectRatio(std::nullopt, c.mode).frame(size(100, 100)), {}).record();
        const auto images = canvas.commands(RecordingCanvas::Kind::image);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0]->bounds, c.drawn);
        EXPECT_EQ(images[0]->interpolation, Interpolation::none);
    }
    // At scale 2 the 40 by 20 pixels make 20 by 10 points, and an image not marked resizable keeps
    // that size however much it is offered.
    EXPECT_EQ(LaidOutView(Image(bitmap, 2), ProposedSize(500.0, 500.0)).size(), (Size { 20, 10 }));
}

TEST(Effects, LayersForShadowsBlursMasksAndBlendModesTransformsForScale) {
    const View base = Color::red.frame(size(10, 10));
    struct Case {
        View view;
        platform::LayerStyle style;
    };
    platform::LayerStyle shadow;
    shadow.shadow = platform::Shadow { Color::black.opacity(0.5), 4, { 0, 2 } };
    platform::LayerStyle blur;
    blur.blurRadius = 3;
    platform::LayerStyle erase;
    erase.blendMode = BlendMode::destinationOut;
    platform::LayerStyle bright;
    bright.brightness = 0.2;
    // Each effect must open exactly one layer with just its own style set; a compositing group
    // opens one with the default style.
    for (const Case& c : { Case { base.shadow(Color::black.opacity(0.5), 4, 0, 2), shadow }, Case { base.blur(3), blur },
                           Case { base.blendMode(BlendMode::destinationOut), erase }, Case { base.brightness(0.2), bright },
                           Case { base.compositingGroup(), {} } }) {
        const auto canvas = LaidOutView(c.view, {}).record();
        const auto layers = canvas.commands(RecordingCanvas::Kind::beginLayer);
        ASSERT_EQ(layers.size(), 1u);
        EXPECT_EQ(layers[0]->layer, c.style);
        // Depth 1 shows that the fill is drawn inside the layer, without which the effect would
        // not apply to it.
        EXPECT_EQ(canvas.commands(RecordingCanvas::Kind::fill)[0]->layerDepth, 1);
    }
    const auto masked = LaidOutView(base.mask(Circle()), {}).record();
    EXPECT_EQ(masked.commands(RecordingCanvas::Kind::beginMask).size(), 1u);
    // One fill is the red content and the other is the circle that masks it.
    EXPECT_EQ(masked.commands(RecordingCanvas::Kind::fill).size(), 2u);

    // Scaled by 2 about the top leading corner; the frame the layout sees does not change.
    LaidOutView scaled(base.scaleEffect(2, UnitPoint::topLeading()).accessibilityIdentifier("s"), {});
    EXPECT_EQ(scaled.frameOf(testing::identifier("s")), (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(scaled.record().commands(RecordingCanvas::Kind::fill)[0]->bounds, (Rect { 0, 0, 20, 20 }));
}

TEST(ColorValues, MixAndOpacity) {
    EXPECT_EQ(Color::black.mix(Color::white, 0.25), Color(0.25, 0.25, 0.25));
    // A second opacity multiplies the first rather than replacing it: 0.5 * 0.5 = 0.25.
    EXPECT_EQ(Color::white.opacity(0.5).opacity(0.5).rgba.alpha, 0.25);
    // Colours without locations are spread evenly, so the middle one of three lies at 0.5.
    EXPECT_EQ(Gradient::colors({ Color::black, Color::gray50, Color::white }).stops[1].location, 0.5);
}

TEST(ZIndex, DrawsHigherViewsLater) {
    const auto canvas = LaidOutView(ZStack({ Color::red.zIndex(1), Color::blue }).frame(size(10, 10)), {}).record();
    const auto fills = canvas.commands(RecordingCanvas::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    // Red is listed first and would be drawn first; its higher index puts it after blue, as the
    // second fill.
    EXPECT_EQ(std::get<platform::Color>(*fills[1]->paint), Color::red.rgba);
}

}
}

namespace tarnwick::ui {
namespace {

TEST(CanvasViews, DrawInTheirOwnCoordinatesAtTheSizeTheyWereGiven) {
    // Filled in by the drawing callback, which holds it by reference, so it is checked after the
    // recording.
    Size seen;
    auto drawing = CanvasView([&seen](DrawingContext& ctx) {
        seen = ctx.size;
        Path bar;
        bar.addRect({ 0, 0, ctx.size.width / 2, ctx.size.height });
        ctx.canvas.fill(bar, ctx.environment.get<ColorSchemeKey>() == ColorScheme::dark ? Color::white.rgba : Color::black.rgba);
    });
    const auto canvas = LaidOutView(HStack(0, { Color::red.frame(size(10, 10)), drawing.frame(size(40, 20)) }), {}).record();
    EXPECT_EQ(seen, (Size { 40, 20 }));
    const auto fills = canvas.commands(platform::sim::RecordingCanvas::Kind::fill);
    ASSERT_EQ(fills.size(), 2u);
    // The bar is drawn from its own origin at half of 40 points wide; the canvas view stands after
    // the 10 point square, so the recorded bounds start at x 10.
    EXPECT_EQ(fills[1]->bounds, (Rect { 10, 0, 20, 20 }));
    EXPECT_EQ(std::get<platform::Color>(*fills[1]->paint), Color::white.rgba);
}

}
}
