#include <gtest/gtest.h>

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QThreadPool>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <optional>
#include <functional>
#include <vector>

#include "Platform/Desktop/ImageBlur.hpp"
#include "Platform/Desktop/PixelBlocks.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"

namespace tarnwick::platform::desktop {
namespace {

class QPainterCanvasTest : public ::testing::Test {
protected:
    void SetUp() override { QtTextShaper::ensureApplication(); }
    static void expectColor(const Bitmap& b, int x, int y, Color expected, double tolerance = 0.03) {
        const Color c = b.pixel(x, y);
        EXPECT_NEAR(c.red, expected.red, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(c.green, expected.green, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(c.blue, expected.blue, tolerance) << "blue at " << x << "," << y;
        EXPECT_NEAR(c.alpha, expected.alpha, tolerance) << "alpha at " << x << "," << y;
    }
    // Steps 0 to 5 of a growing layer, each drawn over what the step before left and compared with `reference`: the
    // stale pixels cleared a step after the first.
    template <class Draw, class Reference> static long clearedAStep(Draw&& draw, Reference&& reference) {
        long cleared = 0;
        for (int step = 0; step < 6; ++step) {
            SCOPED_TRACE(step);
            const long before = QPainterCanvas::counts().stalePixelsCleared;
            const QImage written = draw(step);
            if (step > 0) cleared += QPainterCanvas::counts().stalePixelsCleared - before;
            EXPECT_EQ(written, reference(step));
        }
        return cleared / 5;
    }
    static int differingPixels(const Bitmap& a, const Bitmap& b) {
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += !(a.pixel(x, y) == b.pixel(x, y));
        return differing;
    }
    // `content` drawn on a canvas of 30 × 24 points at 2 pixels a point, and on one that holds it whole, 400 and
    // 300 points further in: the counts before and after the small one drew, and how many of its pixels differ
    // from the whole one's there.
    struct SmallAndWhole {
        QPainterCanvas::Counts before, after;
        int differing { 0 };
    };
    static SmallAndWhole drawnSmallAndWhole(const std::function<void(Canvas&)>& content) {
        SmallAndWhole r;
        QPainterCanvas::releaseLayerBuffers();
        r.before = QPainterCanvas::counts();
        QPainterCanvas small({ 30, 24 }, 2);
        content(small);
        const Bitmap got = small.bitmap();
        r.after = QPainterCanvas::counts();
        QPainterCanvas whole({ 930, 724 }, 2);
        whole.translate(400, 300);
        content(whole);
        const Bitmap expected = whole.bitmap();
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) r.differing += !(got.pixel(x, y) == expected.pixel(x + 800, y + 600));
        QPainterCanvas::releaseLayerBuffers();
        return r;
    }
};

TEST_F(QPainterCanvasTest, FillsWithTheNonZeroRuleAtTheDeviceScale) {
    QPainterCanvas canvas({ 20, 20 }, 2);
    Path p;
    p.addRect({ 2, 2, 16, 16 });
    p.addRect({ 6, 6, 8, 8 });  // same direction: non-zero keeps the hole filled
    canvas.fill(p, Color::rgb(1, 0, 0));
    const Bitmap b = canvas.bitmap();
    EXPECT_EQ(b.width(), 40);
    expectColor(b, 20, 20, Color::rgb(1, 0, 0));
    expectColor(b, 2, 2, { 0, 0, 0, 0 });
}

// A translucent image of straight alpha drawn scaled and smooth (a glass's blur, drawn back over it) is handed to
// Qt premultiplied, which must leave every pixel as Qt draws the straight image itself: larger, by a fraction,
// moved by part of a pixel, under an opacity. One drawn smaller is handed over as it is.
TEST_F(QPainterCanvasTest, AScaledImageDrawsAsQtDrawsItsStraightAlpha) {
    std::vector<std::uint8_t> rgba(std::size_t(23) * 17 * 4);
    std::uint32_t seed = 7;
    for (auto& b : rgba) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    for (std::size_t i = 0; i < rgba.size(); i += 4 * 5) rgba[i + 3] = i % 3 ? 0 : 255;  // clear and opaque ones too
    const Bitmap image(23, 17, rgba);
    struct Case {
        const char* name;
        Rect to;
        double opacity;
        bool premultiplied;
    };
    const std::vector<Case> cases {
        { "twice as large", { 2, 3, 46, 34 }, 1, true },
        { "by a fraction, moved by part of a pixel", { 1.5, 2.25, 37.3, 26.1 }, 1, true },
        { "faded", { 0, 0, 50, 40 }, 0.6, true },
        { "smaller", { 4, 4, 5, 4 }, 1, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QPainterCanvas canvas({ 50, 40 }, 2);
        canvas.save();
        canvas.multiplyOpacity(k.opacity);
        const long before = QPainterCanvas::counts().imagesPremultiplied;
        canvas.drawImage(image, k.to, Interpolation::high);
        EXPECT_EQ(QPainterCanvas::counts().imagesPremultiplied, before + (k.premultiplied ? 1 : 0));
        canvas.restore();
        const Bitmap got = canvas.bitmap();
        QImage expected(100, 80, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            p.scale(2, 2);
            p.setOpacity(k.opacity);
            p.drawImage(QRectF(k.to.minX(), k.to.minY(), k.to.width(), k.to.height()),
                        QImage(image.pixels(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888));
        }
        const QImage want = expected.convertToFormat(QImage::Format_RGBA8888);
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            differing += std::memcmp(got.pixels() + std::size_t(y) * got.width() * 4, want.constScanLine(y), std::size_t(got.width()) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differing";
    }
}

// Qt's pool threads in this process, by the name Qt gives them.
int pooledThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name == "Thread (pooled)";
    }
    return n;
}

TEST_F(QPainterCanvasTest, APlainColourWhereNothingWasDrawnYetIsWrittenOnTheDrawingThreadAsItWouldBlend) {
    // Tall and translucent, in a layer: the blend Qt would split over its pool.
    Path shape;
    shape.addRoundedRect({ 3.3, 2.7, 260, 170 }, 24, CornerStyle::continuous);
    const Color colour { 0.2, 0.4, 0.9, 0.6 };
    // The pool's threads the drawing started (handing the pixels back converts them on the pool too).
    int started = -1;
    const auto drawn = [&](bool overSomething) {
        QPainterCanvas canvas({ 280, 190 }, 2);
        // Ends the pool's threads: any thread after is one this drawing started.
        QThreadPool::globalInstance()->waitForDone();
        canvas.beginLayer({}, { 0, 0, 280, 190 });
        // Nothing to see, but drawn over all the same: the shape then blends.
        if (overSomething) canvas.fill(Path::rect({ 0, 0, 280, 190 }), Color { 0, 0, 0, 0 });
        canvas.fill(shape, colour);
        canvas.endLayer();
        started = pooledThreads();
        return canvas.bitmap();
    };
    QPainterCanvas::releaseLayerBuffers();
    const Bitmap written = drawn(false);
    EXPECT_EQ(started, 0);
    const Bitmap blended = drawn(true);
    // The blend itself runs on the drawing thread too, in turn, rather than in pieces handed to the pool.
    EXPECT_EQ(started, 0);
    EXPECT_EQ(differingPixels(written, blended), 0);
    expectColor(written, 280, 190, colour);
    QPainterCanvas::releaseLayerBuffers();
}

// A drawing that reaches many rows of a new layer's image has their pages mapped at once: Qt's blending reads each
// pixel before it writes it, and a page reached first that way faults twice. Only the pages under the drawing are
// mapped, once: none for a drawing of a few rows, none for a narrow one whose rows lie a page apart, none in an
// image the pool hands back. A line around a large middle maps the pages under all of it, as a fill would: left to
// the line, each row of its sides would fault alone. A line around a fill, reaching a little wider, finds its rows
// mapped. (1200 × 800 device pixels: rows 4,864 bytes long.)
TEST_F(QPainterCanvasTest, ALargeDrawingInANewLayerMapsThePagesUnderItAtOnce) {
    constexpr long page = 4096, line = 1216 * 4;
    // A kernel before 5.14 maps nothing ahead: drawing faults as it always did.
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool maps = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    if (!maps) GTEST_SKIP() << "no MADV_POPULATE_WRITE";
    struct Case {
        const char* name;
        Rect shape;
        bool mapped;
        bool outlined { false };
        bool filled { false };  // as well as outlined, first
    };
    for (const Case& k : { Case { "wide and tall", { 50, 50, 500, 300 }, true }, Case { "a few rows", { 50, 50, 500, 4 }, false },
                           Case { "narrow", { 50, 50, 20, 300 }, false }, Case { "a line around it", { 50, 50, 500, 300 }, true, true },
                           Case { "a line around a fill", { 50, 50, 500, 300 }, true, true, true } }) {
        SCOPED_TRACE(k.name);
        QPainterCanvas::releaseLayerBuffers();
        Path shape;
        shape.addRoundedRect(k.shape, 2, CornerStyle::continuous);
        std::vector<long> pages;
        std::vector<Bitmap> frames;
        for (int frame = 0; frame < 2; ++frame) {
            const long before = QPainterCanvas::counts().pagesMappedAhead;
            QPainterCanvas canvas({ 600, 400 }, 2);
            canvas.beginLayer({}, { 0, 0, 600, 400 });
            if (!k.outlined || k.filled) canvas.fill(shape, Color { 0.2, 0.4, 0.9, 0.6 });
            if (k.outlined) canvas.stroke(shape, Color { 0.2, 0.4, 0.9, 0.6 }, StrokeStyle {});
            canvas.endLayer();
            frames.push_back(canvas.bitmap());
            pages.push_back(QPainterCanvas::counts().pagesMappedAhead - before);
        }
        // A line reaches as far as a miter could, beyond the shape.
        const double reach = k.outlined ? 1 + StrokeStyle {}.miterLimit / 2 : 0;
        const long rows = long((k.shape.height() + 2 * reach) * 2) + 4;
        if (k.mapped) {
            EXPECT_GT(pages[0], rows * line / page - 4);
            EXPECT_LE(pages[0], rows * line / page + 2);
        } else {
            EXPECT_EQ(pages[0], 0);
        }
        EXPECT_EQ(pages[1], 0) << "an image the pool handed back is mapped already";
        if (!k.outlined || k.filled) expectColor(frames[0], int(k.shape.midX() * 2), int(k.shape.minY() * 2) + 4, Color { 0.2, 0.4, 0.9, 0.6 });
        EXPECT_EQ(differingPixels(frames[0], frames[1]), 0);
    }
    QPainterCanvas::releaseLayerBuffers();
}

TEST_F(QPainterCanvasTest, GradientsPadBeyondUnitPointsOutsideTheShape) {
    QPainterCanvas canvas({ 100, 10 });
    // The gradient runs from x = -100 to x = 100: the left edge is already half way.
    canvas.fill(Path::rect({ 0, 0, 100, 10 }),
                LinearGradientPaint { { { Color::rgb(0, 0, 0), 0 }, { Color::rgb(1, 1, 1), 1 } }, { -100, 5 }, { 100, 5 } });
    const Bitmap b = canvas.bitmap();
    EXPECT_NEAR(b.pixel(0, 5).red, 0.5, 0.03);
    EXPECT_NEAR(b.pixel(99, 5).red, 1.0, 0.03);

    QPainterCanvas radial({ 100, 100 });
    radial.fill(Path::rect({ 0, 0, 100, 100 }),
                RadialGradientPaint { { { Color::rgb(1, 0, 0), 0 }, { Color::rgb(0, 0, 1), 1 } }, { 50, 50 }, 10, 40 });
    const Bitmap r = radial.bitmap();
    expectColor(r, 50, 50, Color::rgb(1, 0, 0));  // inside the start circle
    expectColor(r, 2, 2, Color::rgb(0, 0, 1));    // beyond the end circle
    EXPECT_NEAR(r.pixel(75, 50).red, 0.5, 0.05);  // half way from 10 to 40
}

// A gradient on text runs in the canvas's coordinates wherever the text stands: red at its start, blue at its
// end, near the left edge or far to the right.
TEST_F(QPainterCanvasTest, AGradientOnTextSpansTheTextWhereverItIsDrawn) {
    for (const double shift : { 0.0, 890.0 }) {
        SCOPED_TRACE(shift);
        QPainterCanvas canvas({ 1200, 60 });
        const double x = 10;
        // Drawn where a picture sheet or a layer puts it: under a translation.
        canvas.save();
        canvas.concatenate(AffineTransform::translation(shift, 0));
        const LinearGradientPaint gradient { { { Color::rgb(1, 0, 0), 0 }, { Color::rgb(0, 0, 1), 1 } }, { x, 30 }, { x + 200, 30 } };
        canvas.drawText({ "IIIIIIIIIIIIII", Font::system(40, FontWeight::black), 0 }, { x, 45 }, gradient);
        canvas.restore();
        const Bitmap b = canvas.bitmap();
        // The first and last inked columns of the text, read along its middle.
        std::optional<int> first, last;
        for (int col = 0; col < 1200; ++col)
            if (b.pixel(col, 30).alpha > 0.9) {
                if (!first) first = col;
                last = col;
            }
        ASSERT_TRUE(first && last);
        EXPECT_GT(b.pixel(*first + 1, 30).red, 0.7) << "red where the text starts";
        EXPECT_LT(b.pixel(*first + 1, 30).blue, 0.3);
        EXPECT_GT(b.pixel(*last - 1, 30).blue, 0.5) << "towards blue where it ends";
    }
}

TEST_F(QPainterCanvasTest, DashedStrokesLeaveGaps) {
    QPainterCanvas canvas({ 40, 10 });
    Path line;
    line.moveTo({ 0, 5 });
    line.lineTo({ 40, 5 });
    canvas.stroke(line, Color::rgb(1, 1, 1), StrokeStyle { 2, LineCap::butt, LineJoin::miter, 10, { 5, 5 } });
    const Bitmap b = canvas.bitmap();
    EXPECT_GT(b.pixel(2, 5).alpha, 0.9);
    EXPECT_LT(b.pixel(7, 5).alpha, 0.1);
    EXPECT_GT(b.pixel(12, 5).alpha, 0.9);
}

TEST_F(QPainterCanvasTest, MaskedLayerKeepsOnlyWhatTheMaskCovers) {
    QPainterCanvas canvas({ 20, 20 });
    canvas.beginLayer({}, { 0, 0, 20, 20 });
    canvas.fill(Path::rect({ 0, 0, 20, 20 }), Color::rgb(0, 1, 0));
    canvas.beginMask();
    canvas.fill(Path::rect({ 0, 0, 10, 20 }), Color::rgb(0, 0, 0));
    canvas.endLayer();
    const Bitmap b = canvas.bitmap();
    expectColor(b, 5, 10, Color::rgb(0, 1, 0));
    expectColor(b, 15, 10, { 0, 0, 0, 0 });
}

// A mask's opaque rectangle off pixel edges (a scale in motion) passes the pixels it covers whole by: only its edges
// mask, and the pixels are those of masking every pixel (a mask a hair short of full alpha, which Qt draws the same).
TEST_F(QPainterCanvasTest, AnOpaqueRectangleMaskOffPixelEdgesMasksOnlyAlongItsEdges) {
    struct Case {
        const char* name;
        double scale;
        Rect mask;
        bool fadingEdges;  // gradients above and below it, as a scrolling pane's mask has
    };
    const Case cases[] = {
        { "at two pixels a point", 2, { 3.3, 2.7, 30.2, 20.4 }, false },
        { "at 1.25", 1.25, { 3.3, 2.7, 30.2, 20.4 }, false },
        { "at 1.25 between fading edges", 1.25, { 3.3, 6.1, 30.2, 14.4 }, true },
        { "reaching past the layer", 2, { -10.3, -10.3, 60.6, 50.4 }, false },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto draw = [&](double maskAlpha, long& masked) {
            QPainterCanvas::releaseLayerBuffers();
            QPainterCanvas canvas({ 40, 30 }, k.scale);
            canvas.beginLayer({}, { 0, 0, 40, 30 });
            canvas.fill(Path::rect({ 0, 0, 40, 30 }), Color::rgb(0, 0.6, 0.2, 0.8));
            Path round;
            round.addRoundedRect({ 5.5, 4.2, 24, 16 }, 5);
            canvas.fill(round, LinearGradientPaint { { { Color::rgb(1, 0, 0), 0 }, { Color::rgb(0, 0, 1, 0.5), 1 } }, { 5, 4 }, { 30, 20 } });
            const long before = QPainterCanvas::counts().pixelsMasked;
            canvas.beginMask();
            if (k.fadingEdges) {
                const LinearGradientPaint fade { { { Color::rgb(0, 0, 0, 0), 0 }, { Color::rgb(0, 0, 0), 1 } }, { 0, k.mask.minY() - 3.4 }, { 0, k.mask.minY() } };
                canvas.fill(Path::rect({ k.mask.minX(), k.mask.minY() - 3.4, k.mask.width(), 3.4 }), fade);
            }
            canvas.fill(Path::rect(k.mask), Color::rgb(0, 0, 0, maskAlpha));
            if (k.fadingEdges) {
                const LinearGradientPaint fade { { { Color::rgb(0, 0, 0), 0 }, { Color::rgb(0, 0, 0, 0), 1 } }, { 0, k.mask.maxY() }, { 0, k.mask.maxY() + 2.6 } };
                canvas.fill(Path::rect({ k.mask.minX(), k.mask.maxY(), k.mask.width(), 2.6 }), fade);
            }
            canvas.endLayer();
            masked = QPainterCanvas::counts().pixelsMasked - before;
            return canvas.bitmap();
        };
        long edges = 0, every = 0;
        const Bitmap got = draw(1, edges);
        const Bitmap expected = draw(0.9999, every);
        ASSERT_EQ(got.width(), expected.width());
        ASSERT_EQ(got.height(), expected.height());
        EXPECT_TRUE(std::equal(got.pixels(), got.pixels() + std::size_t(got.width()) * got.height() * 4, expected.pixels()));
        // Every pixel the layer drew is masked a hair short of full alpha; at full alpha, all but those the
        // rectangle covers whole (but for a band of two pixels along edges the gradients beside it reached).
        const long layer = long(got.width()) * got.height();
        const int band = k.fadingEdges ? 2 : 0;
        const auto whole = [&](double from, double to, int most) {
            return std::max(0, std::min(most, int(std::floor(to * k.scale))) - std::max(0, int(std::ceil(from * k.scale))) - 2 * band);
        };
        EXPECT_EQ(every, layer);
        EXPECT_EQ(edges, layer - long(whole(k.mask.minX(), k.mask.maxX(), got.width())) * whole(k.mask.minY(), k.mask.maxY(), got.height()));
    }
}

TEST_F(QPainterCanvasTest, DestinationOutErasesOnlyInsideItsGroup) {
    QPainterCanvas canvas({ 30, 10 }, 1, Color::rgb(0, 0, 1));
    canvas.beginLayer({}, { 0, 0, 30, 10 });
    canvas.fill(Path::rect({ 0, 0, 20, 10 }), Color::rgb(1, 1, 1));
    LayerStyle erase;
    erase.blendMode = BlendMode::destinationOut;
    canvas.beginLayer(erase, { 0, 0, 30, 10 });
    canvas.fill(Path::rect({ 5, 0, 20, 10 }), Color::rgb(1, 1, 1));
    canvas.endLayer();
    canvas.endLayer();
    const Bitmap b = canvas.bitmap();
    expectColor(b, 2, 5, Color::rgb(1, 1, 1));
    expectColor(b, 10, 5, Color::rgb(0, 0, 1));  // erased from the group: the background shows
    expectColor(b, 27, 5, Color::rgb(0, 0, 1));
}

TEST_F(QPainterCanvasTest, ShadowBlurOpacityAndClip) {
    QPainterCanvas canvas({ 60, 30 }, 1, Color::rgb(1, 1, 1));
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color::rgb(0, 0, 0, 1), 4, { 0, 8 } };
    canvas.beginLayer(shadowed, { 0, 0, 30, 30 });
    canvas.fill(Path::rect({ 5, 2, 20, 10 }), Color::rgb(1, 0, 0));
    canvas.endLayer();
    canvas.save();
    canvas.clip(Path::rect({ 40, 0, 10, 30 }));
    canvas.multiplyOpacity(0.5);
    canvas.fill(Path::rect({ 30, 0, 30, 30 }), Color::rgb(0, 0, 0));
    canvas.restore();
    const Bitmap b = canvas.bitmap();
    expectColor(b, 15, 7, Color::rgb(1, 0, 0));
    EXPECT_LT(b.pixel(15, 16).red, 0.6);  // shadow below the box
    EXPECT_GT(b.pixel(15, 29).red, 0.9);  // and fading out
    expectColor(b, 45, 15, Color::rgb(0.5, 0.5, 0.5));
    expectColor(b, 35, 15, Color::rgb(1, 1, 1));
}

// Opaque, translucent and antialiased pixels, and clear ones between them, at widths that leave a few pixels past
// each run of eight, within 83 × 61 points.
void fillOpaqueTranslucentAndRounded(Canvas& c) {
    c.fill(Path::rect({ 13, 12, 27, 17 }), Color::rgb(0.9, 0.2, 0.1));
    c.fill(Path::rect({ 31, 20, 29, 23 }), Color::rgb(0.1, 0.7, 0.3, 0.45));
    Path rounded;
    rounded.addRoundedRect({ 15.5, 31.25, 45.5, 11.5 }, 5.5);
    c.fill(rounded, Color::rgb(0.2, 0.3, 0.95, 0.8));
}

// A shadowed layer composed over blank pixels has its shadow copied in with the layer blended over it in one pass:
// byte for byte what the painter gives drawing the shadow and then the layer, over opaque, translucent, clear and
// antialiased pixels, at widths that leave a few pixels past each run of eight.
TEST_F(QPainterCanvasTest, AShadowCopiedInUnderItsLayerBlendsAsThePainterDrawsOneAfterTheOther) {
    const auto content = [](Canvas& c, Color shadow) {
        LayerStyle shadowed;
        shadowed.shadow = Shadow { shadow, 6, { 1, 2 } };
        c.beginLayer(shadowed, { 0, 0, 83, 61 });
        fillOpaqueTranslucentAndRounded(c);
        c.endLayer();
    };
    for (const Color shadow : { Color::rgb(0, 0, 0, 0.6), Color::rgb(0.2, 0.1, 0.8, 0.7) }) {
        SCOPED_TRACE(shadow.blue);
        QImage target(83, 61, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        {
            QPainterCanvas blank(target, 1, Rect { 0, 0, 83, 61 });
            content(blank, shadow);
            blank.finish();
        }
        QPainterCanvas painted({ 83, 61 }, 1);
        content(painted, shadow);
        const QImage& expected = painted.finish();
        int differing = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) differing += target.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A layer composed into a clipped layer over pixels nothing was drawn on yet is copied in where the clip covers them
// whole, neither cleared nor blended there first: all of it under a rectangle or a rounded one that holds it, the
// part within one that cuts it (most of a page's content under the island's rounded clip). Faded, it is written at
// its opacity over the largest rectangle the clip covers whole (a page fading in). Each byte as the layer blended
// over pixels drawn on first (a clear image across the clip), over what a frame before left in the pooled images.
TEST_F(QPainterCanvasTest, ALayerIsCopiedIntoAClippedLayerWhereTheClipCoversItWhole) {
    enum class Copied { whole, part };
    struct Case {
        const char* name;
        Rect clip;
        double radius;
        Copied copied;
    };
    const Case cases[] = {
        { "a rectangle holding it", { 4.5, 3.25, 70, 50 }, 0, Copied::whole },
        { "a rectangle cutting it", { 20, 15, 30, 20 }, 0, Copied::part },
        { "a rounded rectangle around it", { 6, 5, 64, 46 }, 12, Copied::whole },
        { "a rounded rectangle whose corners cut it", { 10, 9, 54, 38 }, 12, Copied::part },
        { "a rounded rectangle cutting it", { 14, 13, 40, 26 }, 9, Copied::part },
    };
    const Bitmap clear = Bitmap::filled(1, 1, Color::rgb(0, 0, 0, 0));
    double opacity = 1;
    // Faded under a clip, a layer is written only from 32,768 pixels on: it is drawn at five pixels a point then.
    double scale = 2;
    const auto content = [&](Canvas& c, const std::optional<Case>& k, bool drawnOn) {
        c.beginLayer({}, { 0, 0, 83, 61 });
        if (k) {
            Path clip;
            if (k->radius > 0) clip.addRoundedRect(k->clip, k->radius);
            else clip = Path::rect(k->clip);
            c.clip(clip);
        }
        if (drawnOn) c.drawImage(clear, { 0, 0, 83, 61 }, Interpolation::none);
        c.multiplyOpacity(opacity);
        c.beginLayer({}, { 0, 0, 83, 61 });
        fillOpaqueTranslucentAndRounded(c);
        c.endLayer();
        c.endLayer();
    };
    // The pixels copied in drawing `k` (over an opaque ground, where the outer layer blends).
    const auto copiedIn = [&](const std::optional<Case>& k) {
        QPainterCanvas::releaseLayerBuffers();
        {
            QPainterCanvas before({ 83, 61 }, scale);
            before.beginLayer({}, { 0, 0, 83, 61 });
            before.beginLayer({}, { 0, 0, 83, 61 });
            before.fill(Path::rect({ 0, 0, 83, 61 }), Color::rgb(0.4, 0.9, 0.6));
            before.endLayer();
            before.endLayer();
            before.finish();
        }
        const Color ground = Color::rgb(0.8, 0.8, 0.75);
        const long was = QPainterCanvas::counts().pixelsCopiedIn;
        QPainterCanvas canvas({ 83, 61 }, scale, ground);
        content(canvas, k, false);
        const Bitmap got = canvas.bitmap();
        const long copied = QPainterCanvas::counts().pixelsCopiedIn - was;
        QPainterCanvas blended({ 83, 61 }, scale, ground);
        content(blended, k, true);
        const Bitmap expected = blended.bitmap();
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) differing += !(got.pixel(x, y) == expected.pixel(x, y));
        EXPECT_EQ(differing, 0);
        return copied;
    };
    for (const double faded : { 1.0, 0.6, 0.25 }) {
        SCOPED_TRACE(::testing::Message() << "at opacity " << faded);
        opacity = faded;
        scale = faded == 1 ? 2 : 5;
        const long unclipped = copiedIn(std::nullopt);
        EXPECT_GT(unclipped, 0);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            const long copied = copiedIn(k);
            // Faded, the largest rectangle a rounded clip covers is written; a clip cutting the layer makes the image
            // drawn into a smaller one, new, whose pixels need no clearing, where the painter blends alone.
            if (k.copied == Copied::whole && (faded == 1 || k.radius == 0)) EXPECT_EQ(copied, unclipped);
            else if (k.copied == Copied::part && faded < 1) EXPECT_LE(copied, unclipped);
            else EXPECT_TRUE(copied > unclipped / 10 && copied < unclipped) << copied << " of " << unclipped;
        }
    }
}

// A curved clip in a layer is traced only once drawing reaches past what it covers whole (a curve clipped within it
// draws inside it), and then clips as it would have from the start: in the state it was made in, at the place it was
// made at, and for what a layer composes there too. Each case is drawn again with a clear fill across the whole
// canvas first, which has the clip traced at once.
TEST_F(QPainterCanvasTest, ACurvedClipIsTracedOnlyWhereDrawingReachesPastIt) {
    const Color blue = Color::rgb(0.1, 0.3, 0.9);
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
        long traced;
        std::vector<std::pair<int, int>> clear;  // pixels (at 2 a point) outside the curve that must stay clear
        std::pair<int, int> painted { 100, 80 };   // and one inside it that the drawing covers
    };
    // An image drawn across the canvas, clipped by a second curve: a rounded `frame`.
    const auto imageInCurve = [&](Rect frame) {
        return [=](Canvas& c) {
            Path inner;
            inner.addRoundedRect(frame, 10);
            c.clip(inner);
            c.drawImage(Bitmap::filled(8, 8, blue), { 0, 0, 120, 80 }, Interpolation::high);
        };
    };
    const std::vector<Case> cases {
        { "a fill inside the curve", [&](Canvas& c) { c.fill(Path::rect({ 40, 30, 20, 20 }), blue); }, 0, {} },
        { "a fill across a corner", [&](Canvas& c) { c.fill(Path::rect({ 0, 0, 60, 60 }), blue); }, 1, { { 22, 22 } } },
        { "a shadowed layer across the curve",
          [&](Canvas& c) {
              LayerStyle style;
              style.shadow = Shadow { Color::rgb(0, 0, 0, 0.8), 3, { 0, 4 } };
              c.beginLayer(style, { 0, 0, 120, 80 });
              c.fill(Path::rect({ 30, 20, 60, 60 }), blue);
              c.endLayer();
          },
          1, { { 62, 152 }, { 196, 152 } } },
        { "a fill across after an inner state traced the clip and ended",
          [&](Canvas& c) {
              c.save();
              c.fill(Path::rect({ 0, 0, 60, 60 }), blue);
              c.restore();
              c.fill(Path::rect({ 60, 0, 60, 60 }), blue);
          },
          2, { { 22, 22 }, { 216, 22 } } },
        { "a fill across after the transform moved",
          [&](Canvas& c) {
              c.translate(50, 0);
              c.fill(Path::rect({ 10, 0, 60, 60 }), blue);
          },
          1, { { 216, 22 } }, { 180, 80 } },
        { "an image in a curve the curve covers whole", imageInCurve({ 30, 20, 60, 40 }), 1, { { 22, 22 }, { 40, 30 }, { 182, 80 } } },
        { "an image in a curve across the curve", imageInCurve({ 0, 0, 60, 40 }), 2, { { 22, 22 }, { 100, 82 } }, { 60, 40 } },
    };
    for (const Case& k : cases) {
        const auto drawn = [&](bool tracedFirst) {
            QPainterCanvas canvas({ 120, 80 }, 2);
            canvas.beginLayer({}, { 0, 0, 120, 80 });
            canvas.save();
            Path shell;
            shell.addRoundedRect({ 10, 10, 100, 60 }, 20);
            canvas.clip(shell);
            if (tracedFirst) canvas.fill(Path::rect({ 0, 0, 120, 80 }), Color::rgb(0, 0, 0, 0));
            k.draw(canvas);
            canvas.restore();
            canvas.endLayer();
            return canvas.bitmap();
        };
        const long before = QPainterCanvas::counts().clipPathsTraced;
        const Bitmap got = drawn(false);
        EXPECT_EQ(QPainterCanvas::counts().clipPathsTraced - before, k.traced) << k.name;
        const Bitmap expected = drawn(true);
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) differing += !(got.pixel(x, y) == expected.pixel(x, y));
        EXPECT_EQ(differing, 0) << k.name;
        for (const auto& [x, y] : k.clear) EXPECT_EQ(got.pixel(x, y).alpha, 0) << k.name << " at " << x << "," << y;
        EXPECT_GT(got.pixel(k.painted.first, k.painted.second).alpha, 0.9) << k.name;
    }
}

// A view draws its backdrop, its fill and its rim each in a state of its own clipped by the same shape: Qt would
// trace the shape once for each. Drawn with a call between the states, which keeps each from taking the one
// before, the same drawing must come out the same.
TEST_F(QPainterCanvasTest, StatesOneAfterAnotherClippedByTheSameCurveTraceItOnce) {
    const Color blue = Color::rgb(0.1, 0.3, 0.9);
    Path shell;
    shell.addRoundedRect({ 10, 10, 100, 60 }, 20);
    Path other;
    other.addRoundedRect({ 10, 10, 100, 60 }, 24);
    const Path across = Path::rect({ 0, 0, 120, 80 });
    LinearGradientPaint rim;
    rim.stops = { { Color::rgb(1, 1, 1, 0.45), 0 }, { Color::rgb(1, 1, 1, 0.08), 1 } };
    rim.start = { 60, 10 };
    rim.end = { 60, 70 };
    const Bitmap backdrop = Bitmap::filled(8, 8, Color::rgb(0.9, 0.2, 0.1));
    // `draw` in a state of its own clipped by `shape`.
    const auto inState = [](Canvas& c, const Path& shape, const std::function<void()>& draw) {
        c.save();
        c.clip(shape);
        draw();
        c.restore();
    };
    // Each case is given whether a call comes between each state and the one before.
    const auto apart = [](Canvas& c, bool separated) {
        if (separated) c.translate(0, 0);
    };
    struct Case {
        const char* name;
        std::function<void(Canvas&, bool)> draw;
        long traced, tracedApart;
    };
    const std::vector<Case> cases {
        { "three states, the first faded and moved inside",
          [&](Canvas& c, bool separated) {
              inState(c, shell, [&] {
                  c.multiplyOpacity(0.6);
                  c.translate(3, 2);
                  c.drawImage(backdrop, { 0, 0, 120, 80 }, Interpolation::high);
              });
              apart(c, separated);
              inState(c, shell, [&] { c.fill(across, Color::rgb(1, 1, 1, 0.12)); });
              apart(c, separated);
              inState(c, shell, [&] { c.fill(across, rim); });
              // Drawn where the states left off: unclipped, at full opacity.
              c.fill(Path::rect({ 0, 0, 12, 12 }), blue);
          },
          1, 3 },
        { "inside a state clipped by the same curve, then a rim across it",
          [&](Canvas& c, bool separated) {
              inState(c, shell, [&] {
                  inState(c, shell, [&] { c.drawImage(backdrop, { 0, 0, 120, 80 }, Interpolation::high); });
                  apart(c, separated);
                  inState(c, shell, [&] {
                      c.fill(across, Color::rgb(1, 1, 1, 0.3));
                      c.fill(across, Color::rgb(0.2, 0.4, 1, 0.1));
                  });
                  c.stroke(shell, rim, StrokeStyle { 0.75 });
              });
          },
          2, 4 },
        { "states clipped by another curve, or moved before clipping",
          [&](Canvas& c, bool separated) {
              inState(c, shell, [&] { c.fill(across, Color::rgb(1, 1, 1, 0.3)); });
              apart(c, separated);
              inState(c, other, [&] { c.fill(across, blue.multipliedAlpha(0.5)); });
              apart(c, separated);
              c.save();
              c.translate(4, 0);
              c.clip(other);
              c.fill(across, blue.multipliedAlpha(0.5));
              c.restore();
          },
          3, 3 },
    };
    for (const Case& k : cases) {
        const auto drawn = [&](bool separated, long& traced) {
            const long before = QPainterCanvas::counts().clipPathsTraced;
            QPainterCanvas canvas({ 120, 80 }, 2);
            canvas.beginLayer({}, { 0, 0, 120, 80 });
            k.draw(canvas, separated);
            canvas.endLayer();
            const Bitmap b = canvas.bitmap();
            traced = QPainterCanvas::counts().clipPathsTraced - before;
            return b;
        };
        long traced = 0, tracedApart = 0;
        const Bitmap got = drawn(false, traced);
        const Bitmap expected = drawn(true, tracedApart);
        EXPECT_EQ(traced, k.traced) << k.name;
        EXPECT_EQ(tracedApart, k.tracedApart) << k.name;
        int differing = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) differing += !(got.pixel(x, y) == expected.pixel(x, y));
        EXPECT_EQ(differing, 0) << k.name;
    }
}

// A state saved within the one a curve clips, which traces the curve before it clips by its own shape or draws,
// has it traced in one more state saved beside that one, so that the rim stroked there afterwards takes it as it is.
// Each case is drawn again with a rectangle around everything clipped first in each inner state, which has the
// curve traced there as before: the pixels must not change, whatever the outer state draws next (drawing within the
// curve, which finds it holds, draws without it), and the first way traces less.
TEST_F(QPainterCanvasTest, ACurveTracedForAStateWithinItsOwnServesTheRimAfter) {
    Path shell;
    shell.addRoundedRect({ 10, 10, 100, 60 }, 20);
    Path dot;
    dot.addRoundedRect({ 50, 34, 12, 12 }, 6);
    const Path across = Path::rect({ 0, 0, 120, 80 });
    const Bitmap backdrop = Bitmap::filled(8, 8, Color::rgb(0.9, 0.2, 0.1));
    const Color tint = Color::rgb(0.2, 0.4, 1, 0.3);
    // The outer state's clip, then a state of its own that clips by `inner` (or draws `backdrop` unclipped), then
    // `after` in the outer state, all at 0.6 opacity.
    const auto drawn = [&](const Path* inner, const std::function<void(Canvas&)>& after, bool traceInside, long& traced) {
        const long before = QPainterCanvas::counts().clipPathsTraced;
        QPainterCanvas canvas({ 120, 80 }, 2);
        canvas.beginLayer({}, { 0, 0, 120, 80 });
        canvas.save();
        canvas.multiplyOpacity(0.6);
        canvas.clip(shell);
        canvas.save();
        if (traceInside) canvas.clip(Path::rect({ -1000, -1000, 2000, 2000 }));
        if (inner) {
            canvas.clip(*inner);
            canvas.fill(across, tint);
        } else {
            canvas.drawImage(backdrop, { 0, 0, 120, 80 }, Interpolation::high);
        }
        canvas.restore();
        after(canvas);
        canvas.restore();
        canvas.endLayer();
        const Bitmap b = canvas.bitmap();
        traced = QPainterCanvas::counts().clipPathsTraced - before;
        return b;
    };
    Path larger;
    larger.addRoundedRect({ 4, 4, 112, 72 }, 24);
    struct Case {
        const char* name;
        const Path* inner;
        std::function<void(Canvas&)> after;
        long traced, tracedInside;
    };
    const auto rim = [&](Canvas& c) { c.stroke(shell, Color::rgb(1, 1, 1, 0.45), StrokeStyle { 0.75 }); };
    const std::vector<Case> cases {
        { "the same curve inside, then its rim", &shell, rim, 2, 3 },
        { "an image inside, then the rim", nullptr, rim, 1, 2 },
        { "a larger curve inside, then a fill of the curve", &larger, [&](Canvas& c) { c.fill(shell, tint); }, 2, 3 },
        // Twice, so that the second is copied in from its stamp, which Qt blends at an opacity otherwise under a path.
        { "the same curve inside, then dots within the curve",
          &shell,
          [&](Canvas& c) {
              c.fill(dot, tint);
              c.translate(6, 0);
              c.fill(dot, tint);
          },
          2, 2 },
        { "the same curve inside, then a state of its own with the rim", &shell,
          [&](Canvas& c) {
              c.save();
              rim(c);
              c.restore();
          },
          3, 3 },
    };
    for (const Case& k : cases) {
        long traced = 0, tracedInside = 0;
        const Bitmap got = drawn(k.inner, k.after, false, traced);
        const Bitmap expected = drawn(k.inner, k.after, true, tracedInside);
        EXPECT_EQ(traced, k.traced) << k.name;
        EXPECT_EQ(tracedInside, k.tracedInside) << k.name;
        EXPECT_EQ(differingPixels(got, expected), 0) << k.name;
    }
}

// A layer composites only what drawing reached, so each way of drawing must count as reaching its pixels,
// here in a layer far larger than what it holds, and inside a nested layer.
TEST_F(QPainterCanvasTest, EveryWayOfDrawingInALargeLayerReachesTheTarget) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
    };
    Path line;
    line.moveTo({ 50, 50 });
    line.lineTo({ 60, 50 });
    const std::vector<Case> cases {
        { "fill", [](Canvas& c) { c.fill(Path::rect({ 50, 46, 10, 8 }), Color::rgb(1, 1, 1)); } },
        { "stroke", [&](Canvas& c) { c.stroke(line, Color::rgb(1, 1, 1), StrokeStyle { 8 }); } },
        { "image", [](Canvas& c) { c.drawImage(Bitmap::filled(4, 4, Color::rgb(1, 1, 1)), { 50, 46, 10, 8 }, Interpolation::none); } },
        { "text", [](Canvas& c) { c.drawText({ "HHH", Font::system(20, FontWeight::bold), 0 }, { 44, 56 }, Color::rgb(1, 1, 1)); } },
        { "nested layer", [](Canvas& c) {
              c.beginLayer({}, { 0, 0, 200, 200 });
              c.fill(Path::rect({ 50, 46, 10, 8 }), Color::rgb(1, 1, 1));
              c.endLayer();
          } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QPainterCanvas canvas({ 200, 200 }, 2, Color::rgb(0, 0, 0));
        LayerStyle shadowed;
        shadowed.shadow = Shadow { Color::rgb(1, 0, 0), 2, { 0, 30 } };
        canvas.beginLayer(shadowed, { -100, -100, 400, 400 });
        k.draw(canvas);
        canvas.endLayer();
        const Bitmap b = canvas.bitmap();
        // Device pixels: the drawing about (100…120, 92…108), its shadow 60 lower.
        double drawing = 0, shadow = 0;
        for (int y = 70; y < 120; ++y)
            for (int x = 80; x < 140; ++x) {
                drawing = std::max(drawing, b.pixel(x, y).green);
                shadow = std::max(shadow, b.pixel(x, y + 60).red - b.pixel(x, y + 60).green);
            }
        EXPECT_GT(drawing, 0.8);
        EXPECT_GT(shadow, 0.5);
    }
}

// A canvas without a clip (an offscreen one: what lies behind a glass) makes a layer no larger than itself and
// what the layer's shadow carries into it: a shadowed layer around a whole island over a small canvas costs
// the canvas's pixels, and draws what a canvas holding the whole layer shows there.
TEST_F(QPainterCanvasTest, ALayerOverASmallCanvasIsMadeNoLargerThanWhatReachesIt) {
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 6, { 0, 4 } };
    const auto content = [&](Canvas& c) {
        c.beginLayer(shadowed, { -400, -300, 900, 700 });
        c.fill(Path::rect({ -380, -280, 395, 290 }), Color::rgb(1, 0, 0));
        c.fill(Path::rect({ 12, 14, 300, 6 }), Color::rgb(0, 1, 0));
        c.endLayer();
    };
    const auto [before, after, differing] = drawnSmallAndWhole(content);
    // The canvas's 60 × 48 device pixels and the shadow's reach around them: far below the layer's 1800 × 1400.
    EXPECT_LT(after.pixelsComposited - before.pixelsComposited, 100L * 90);
    EXPECT_EQ(differing, 0);
}

// A shadow lies under its layer's pixels: where those are opaque over all of the canvas (what lies behind a glass
// inside an opaque shell, drawn again), it is not cast, and the canvas shows what it shows with it. Around it, a
// layer that moves no pixel (a shadowed or masked one) passes on only what lands in the canvas; a blurred one
// passes on all it holds.
TEST_F(QPainterCanvasTest, AShadowUnderPixelsOpaqueOverAllTheCanvasIsNotCast) {
    enum class Around { none, shadowed, blurred, maskedAfter };
    struct Case {
        const char* name;
        Rect fill;
        double alpha;
        double opacity;
        Around around;
        int casts;
    };
    const Rect everywhere { -380, -280, 700, 600 }, overTheCanvas { -5, -5, 40, 34 };
    const Case cases[] = {
        { "opaque over all", everywhere, 1, 1, Around::none, 0 },
        { "nested, opaque over all", everywhere, 1, 1, Around::shadowed, 0 },
        { "translucent", everywhere, 0.9, 1, Around::none, 1 },
        { "short of an edge", { -380, -280, 400, 600 }, 1, 1, Around::none, 1 },
        { "under half opacity", everywhere, 1, 0.5, Around::none, 1 },
        { "in a shadowed layer, opaque over the canvas alone", overTheCanvas, 1, 1, Around::shadowed, 0 },
        { "in a layer masked after it, opaque over the canvas alone", overTheCanvas, 1, 1, Around::maskedAfter, 0 },
        { "in a blurred layer, opaque over the canvas alone", overTheCanvas, 1, 1, Around::blurred, 1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LayerStyle shadowed;
        shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 6, { 0, 4 } };
        shadowed.opacity = k.opacity;
        LayerStyle around;
        if (k.around == Around::shadowed) around = shadowed;
        if (k.around == Around::blurred) around.blurRadius = 4;
        const Rect bounds { -400, -300, 900, 700 };
        const auto content = [&](Canvas& c) {
            if (k.around != Around::none) c.beginLayer(around, bounds);
            c.beginLayer(shadowed, bounds);
            c.fill(Path::rect(k.fill), Color::rgb(1, 0, 0, k.alpha));
            c.endLayer();
            if (k.around == Around::maskedAfter) {
                c.beginMask();
                c.fill(Path::rect(bounds), Color::rgb(0, 0, 0, 0.5));
            }
            if (k.around != Around::none) c.endLayer();
        };
        const auto [before, after, differing] = drawnSmallAndWhole(content);
        EXPECT_EQ(after.shadowsCast - before.shadowsCast, k.casts);
        EXPECT_EQ(differing, 0);
    }
}

// A blur narrower than a third of a pixel leaves every pixel as it is: a layer not kept is composed as drawn, with
// no copy blurred, and shows what it holds.
TEST_F(QPainterCanvasTest, ABlurNarrowerThanAThirdOfAPixelBlursNothing) {
    for (double radius : { 0.2, 0.25 }) {
        SCOPED_TRACE(radius);
        QPainterCanvas::releaseLayerBuffers();
        const auto before = QPainterCanvas::counts();
        QPainterCanvas blurred({ 20, 20 }, 2), plain({ 20, 20 }, 2);
        LayerStyle style;
        style.blurRadius = radius;
        blurred.beginLayer(style, { 0, 0, 20, 20 });
        plain.beginLayer({}, { 0, 0, 20, 20 });
        Path oval;
        oval.addEllipse({ 3, 3, 11, 9 });
        for (Canvas* c : { static_cast<Canvas*>(&blurred), static_cast<Canvas*>(&plain) }) {
            c->fill(oval, Color::rgb(0.2, 0.6, 0.9, 0.8));
            c->endLayer();
        }
        EXPECT_EQ(QPainterCanvas::counts().blurs - before.blurs, 0);
        const Bitmap a = blurred.bitmap(), b = plain.bitmap();
        int differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) differing += !(a.pixel(x, y) == b.pixel(x, y));
        EXPECT_EQ(differing, 0);
    }
}

// A blurred layer larger than the canvas it is drawn into (glass behind a small glass, drawn again) blurs only
// what lands in the canvas and as far around it as the blur reads, and gives the pixels a canvas holding the
// whole layer shows there, opaque or not, at the canvas's edges and inside.
TEST_F(QPainterCanvasTest, ABlurredLayerOverASmallCanvasBlursOnlyWhatLandsInIt) {
    for (const bool opaque : { false, true }) {
        SCOPED_TRACE(opaque ? "opaque" : "clear");
        LayerStyle blurred;
        blurred.blurRadius = 6;
        blurred.blurIsOpaque = opaque;
        const auto content = [&](Canvas& c) {
            c.fill(Path::rect({ -400, -300, 930, 724 }), Color::rgb(0, 0, 0.5));
            c.beginLayer(blurred, { -400, -300, 900, 700 });
            c.fill(Path::rect({ -380, -280, 395, 290 }), Color::rgb(1, 0, 0, 0.8));
            c.fill(Path::rect({ 12, 14, 300, 6 }), Color::rgb(0, 1, 0));
            c.endLayer();
        };
        const auto [before, after, differing] = drawnSmallAndWhole(content);
        EXPECT_EQ(after.blurs - before.blurs, 1);
        // The canvas's 60 × 48 device pixels and as far around them as the blur reads: less than the layer holds
        // there, which reaches as far as the blur carries.
        const int reads = blurSupport(6).value_or(0);
        EXPECT_GT(reads, 0);
        EXPECT_GT(after.layerPixelsBlurred - before.layerPixelsBlurred, 0);
        EXPECT_LE(after.layerPixelsBlurred - before.layerPixelsBlurred, long(60 + 2 * reads) * (48 + 2 * reads));
        EXPECT_EQ(differing, 0);
    }
}

// The same with a blur wide enough to run on a smaller copy of the layer (a glass's ground behind a small glass):
// only the copy's pixels that what lands in the canvas needs are made, on the whole layer's grid, and only what
// lands is blended back, opaque or not, at each reduction. The whole layer is 60 × 48 device pixels and as far
// around them as the blur carries.
TEST_F(QPainterCanvasTest, AWideBlurredLayerOverASmallCanvasMakesAndBlendsBackOnlyWhatLandsInIt) {
    for (const bool opaque : { false, true }) {
        for (const double radius : { 8.0, 12.0, 30.0 }) {
            SCOPED_TRACE(testing::Message() << (opaque ? "opaque" : "clear") << " radius " << radius);
            LayerStyle blurred;
            blurred.blurRadius = radius;
            blurred.blurIsOpaque = opaque;
            QPainterCanvas::releaseLayerBuffers();
            const QPainterCanvas::Counts before = QPainterCanvas::counts();
            QPainterCanvas small({ 30, 24 }, 2);
            small.beginLayer(blurred, { -400, -300, 900, 700 });
            small.fill(Path::rect({ -380, -280, 395, 290 }), Color::rgb(1, 0, 0, 0.8));
            small.fill(Path::rect({ 12, 14, 300, 6 }), Color::rgb(0, 1, 0));
            small.endLayer();
            const QPainterCanvas::Counts after = QPainterCanvas::counts();
            EXPECT_EQ(after.blurs - before.blurs, 1);
            EXPECT_EQ(after.pixelsComposited - before.pixelsComposited, 60 * 48);
            const int reach = int(std::ceil(1.5 * radius * 2)) + 2;
            EXPECT_LE(after.layerPixelsBlurred - before.layerPixelsBlurred, long(60 + 2 * reach) * (48 + 2 * reach));
            QPainterCanvas::releaseLayerBuffers();
        }
    }
}

// Layer images and blurs are kept from frame to frame; a later frame shows nothing of an earlier one.
TEST_F(QPainterCanvasTest, ALaterFrameShowsNothingOfAnEarlierOnesLayers) {
    QImage store(100, 100, QImage::Format_ARGB32_Premultiplied);
    auto frame = [&](double boxX, bool masked) {
        QPainterCanvas canvas(store, 1, Color::rgb(0, 0, 0));
        LayerStyle shadowed;
        shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 4, { 0, 20 } };
        canvas.beginLayer(shadowed, { 0, 0, 100, 100 });
        // A clear background reaches the whole layer, the earlier box's pixels too.
        canvas.fill(Path::rect({ 0, 0, 100, 100 }), Color { 0, 0, 0, 0 });
        canvas.fill(Path::rect({ boxX, 10, 20, 20 }), Color::rgb(1, 0, 0));
        if (masked) {
            canvas.beginMask();
            canvas.fill(Path::rect({ 0, 0, 50, 100 }), Color::rgb(0, 0, 0));
        }
        canvas.endLayer();
        return canvas.bitmap();
    };
    for (bool masked : { false, true }) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        const Bitmap first = frame(10, masked);
        expectColor(first, 20, 20, Color::rgb(1, 0, 0));
        EXPECT_GT(first.pixel(20, 45).blue, 0.5);
        // The same layer again, its box moved: neither the box nor its shadow stays behind.
        const Bitmap second = frame(60, masked);
        expectColor(second, 20, 20, Color::rgb(0, 0, 0));
        EXPECT_LT(second.pixel(20, 45).blue, 0.05);
        if (masked) {
            expectColor(second, 70, 20, Color::rgb(0, 0, 0));
        } else {
            expectColor(second, 70, 20, Color::rgb(1, 0, 0));
            EXPECT_GT(second.pixel(70, 45).blue, 0.5);
        }
        QPainterCanvas::releaseLayerBuffers();
    }
}

// A panel's frames drawn whole, then only where a shadowed box grows (as the welcome's strips, drawn where they
// moved): the box's blur from the whole frame, which no later frame finds, goes once a few frames passed it by, and
// what is held is the last frame's. A still box's blur that a second frame found stays through those frames, for
// the next whole one.
TEST_F(QPainterCanvasTest, ABlurOnlyTheFrameThatMadeItUsedGoesAfterAFewFramesOfItsPanel) {
    QPainterCanvas::releaseLayerBuffers();
    QImage store(300, 100, QImage::Format_ARGB32_Premultiplied);
    store.fill(Qt::transparent);
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 6, { 0, 2 } };
    const auto box = [&](Canvas& canvas, const Rect& r) {
        canvas.beginLayer(shadowed, { 0, 0, 300, 100 });
        canvas.fill(Path::rect(r), Color::rgb(1, 0, 0));
        canvas.endLayer();
    };
    const Rect whole { 0, 0, 300, 100 }, growing { 150, 10, 140, 80 };
    const auto frame = [&](const Rect& region, double width) {
        const long before = QPainterCanvas::counts().blurs;
        QPainterCanvas canvas(store, 1, region);
        if (region == whole) box(canvas, { 20, 30, 30, 30 });
        box(canvas, { 170, 30, width, 40 });
        canvas.finish();
        return QPainterCanvas::counts().blurs - before;
    };
    ASSERT_EQ(frame(whole, 40), 2);
    ASSERT_EQ(frame(whole, 41), 1) << "the still box's found again";
    const std::size_t afterWhole = QPainterCanvas::blurBytes();
    std::size_t afterOneGrown = 0;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(frame(growing, 41 + i), 1);
        if (i == 1) afterOneGrown = QPainterCanvas::blurBytes();
    }
    // What the first of them held, less the whole frame's blur of the growing box.
    EXPECT_LT(QPainterCanvas::blurBytes(), afterOneGrown) << afterWhole << " bytes held after the whole frames";
    EXPECT_EQ(frame(whole, 48), 1) << "the still box's blur was kept";
    QPainterCanvas::releaseLayerBuffers();
}

// Frames drawn with a painter kept from one to the next leave what painters begun for each frame leave: nothing
// of a frame's transform, clip or opacity reaches the next, nor its region; a frame given up with a state still
// saved has the next frame begin a painter anew; a copy of the image held meanwhile keeps its pixels.
TEST_F(QPainterCanvasTest, AKeptPainterDrawsEachFrameAsAPainterBegunForItWould) {
    struct Step {
        const char* what;
        Rect region;
        std::function<void(Canvas&)> content;
        bool finished { true };
        bool copyHeld { false };
        long painters { 0 };  // begun on the kept image
    };
    const auto box = [](Rect r, Color c) { return [=](Canvas& canvas) { canvas.fill(Path::rect(r), c); }; };
    const std::vector<Step> steps {
        { "first", { 0, 0, 40, 40 }, box({ 4, 4, 30, 30 }, Color::rgb(1, 0, 0)), true, false, 1 },
        { "leaves state behind", { 0, 0, 40, 40 },
          [](Canvas& canvas) {
              canvas.translate(10, 10);
              canvas.clip(Path::rect({ 0, 0, 8, 8 }));
              canvas.multiplyOpacity(0.5);
              canvas.fill(Path::rect({ 0, 0, 20, 20 }), Color::rgb(0, 1, 0));
          } },
        { "after it", { 0, 0, 40, 40 }, box({ 2, 2, 12, 12 }, Color::rgb(0, 0, 1)) },
        { "in a smaller region", { 20, 20, 10, 10 }, box({ 0, 0, 40, 40 }, Color::rgb(1, 1, 0)) },
        { "given up", { 0, 0, 40, 40 },
          [](Canvas& canvas) {
              canvas.save();
              canvas.fill(Path::rect({ 0, 0, 40, 40 }), Color { 0, 0, 1, 0.5 });
          },
          false },
        { "after one given up", { 0, 0, 40, 40 }, box({ 6, 0, 4, 40 }, Color::rgb(0, 1, 1)), true, false, 1 },
        { "with a copy held", { 0, 0, 40, 40 }, box({ 0, 6, 40, 4 }, Color::rgb(1, 0, 1)), true, true },
        { "after the copy", { 0, 0, 40, 40 }, box({ 30, 30, 6, 6 }, Color::rgb(1, 1, 1)) },
    };
    QImage kept(40, 40, QImage::Format_ARGB32_Premultiplied), begun(40, 40, QImage::Format_ARGB32_Premultiplied);
    kept.fill(Qt::transparent);
    begun.fill(Qt::transparent);
    KeptPainter painter;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QImage held = step.copyHeld ? kept : QImage();
        const QImage heldPixels = held.copy();
        const long before = QPainterCanvas::counts().paintersBegun;
        {
            QPainterCanvas canvas(kept, 1, step.region, {}, &painter);
            step.content(canvas);
            if (step.finished) canvas.finish();
        }
        EXPECT_EQ(QPainterCanvas::counts().paintersBegun - before, step.painters);
        {
            QPainterCanvas canvas(begun, 1, step.region);
            step.content(canvas);
            if (step.finished) canvas.finish();
        }
        EXPECT_TRUE(kept == begun);
        if (step.copyHeld) EXPECT_TRUE(held == heldPixels) << "the copy is not drawn into";
    }
}

// A kept layer drawn again where its content changed keeps the shadow it cast: not blurred at all where the change
// lies inside an opaque shape, made again only around the change where it reaches past the shape's edge. Each
// frame, drawn only where it changed, leaves the pixels a whole frame without anything kept gives.
TEST_F(QPainterCanvasTest, AChangeInsideAShadowedLayerBlursOnlyWhereItsAlphaChanged) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 6, { 0, 2 } };
    struct Step {
        const char* name;
        Rect mark;
        Color color;
        bool blurs;
    };
    const Rect plate { 20, 20, 60, 30 };
    const std::vector<Step> steps {
        { "first", { 30, 28, 8, 8 }, Color::rgb(1, 0, 0), true },
        { "its colour inside the plate", { 30, 28, 8, 8 }, Color::rgb(0, 1, 0), false },
        { "moved inside the plate", { 50, 30, 8, 8 }, Color::rgb(0, 1, 0), false },
        { "reaching past the plate's edge", { 76, 30, 7, 8 }, Color::rgb(0, 1, 0), true },
        { "back inside", { 50, 30, 8, 8 }, Color::rgb(0, 0, 1), true },
    };
    auto content = [&](Canvas& canvas, const Step& step) {
        canvas.fill(Path::rect(plate), Color::rgb(0.1, 0.1, 0.1));
        canvas.fill(Path::rect(step.mark), step.color);
    };
    QImage store(100, 80, QImage::Format_ARGB32_Premultiplied);
    store.fill(Qt::transparent);
    std::optional<Rect> last;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.name);
        // What changed, drawn with the plate and as far around as its shadow reaches.
        const Rect area = last ? last->united(step.mark) : Rect { 0, 0, 100, 80 };
        const Rect region = last ? plate.insetBy(-14, -14) : area;
        const LayerChange change { i, area, false };
        const auto before = QPainterCanvas::counts();
        {
            QPainterCanvas canvas(store, 1, region);
            EXPECT_FALSE(canvas.beginKeptLayer(shadowed, { 0, 0, 100, 80 }, 11, i + 1, true, last ? &change : nullptr));
            content(canvas, step);
            canvas.endLayer();
            canvas.finish();
        }
        const auto after = QPainterCanvas::counts();
        EXPECT_EQ(after.blurs > before.blurs, step.blurs);
        if (i > 0 && step.blurs) EXPECT_LT(after.pixelsBlurred - before.pixelsBlurred, long(region.width() * region.height())) << "only around the change";
        QPainterCanvas whole({ 100, 80 }, 1);
        whole.beginLayer(shadowed, { 0, 0, 100, 80 });
        content(whole, step);
        whole.endLayer();
        const QImage& expected = whole.finish();
        int differing = 0;
        for (int y = 0; y < store.height(); ++y)
            for (int x = 0; x < store.width(); ++x) differing += store.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        last = step.mark;
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A named layer that comes back to content it showed twice before (the island opened again) casts no shadow
// again, though frames in between drew over the shadow without it; what is drawn is what a fresh canvas draws.
// Released with the other blurs, the shadow is cast again.
TEST_F(QPainterCanvasTest, ALayerBackAtContentItShowedBeforeCastsNoShadowAgain) {
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 8, { 0, 3 } };
    const Rect plates[2] { { 20, 16, 70, 40 }, { 30, 20, 40, 50 } };
    const auto content = [](Canvas& canvas, const Rect& plate) { canvas.fill(Path::rect(plate), Color::rgb(0.2, 0.2, 0.2)); };
    // What a fresh canvas draws, made first: its shadows would be found by the frames' own.
    std::vector<QImage> expected;
    for (const Rect& plate : plates) {
        QPainterCanvas fresh({ 120, 100 }, 1);
        fresh.beginLayer(shadowed, { 0, 0, 120, 100 });
        content(fresh, plate);
        fresh.endLayer();
        expected.push_back(fresh.finish());
    }
    QPainterCanvas::releaseLayerBuffers();
    QImage store(120, 100, QImage::Format_ARGB32_Premultiplied);
    std::uint64_t stamp = 0;
    // Each drawing under a stamp of its own, as a view's changed content has, then a frame at rest that puts the
    // layer back: how many shadows they cast.
    const auto drawn = [&](int plate) {
        SCOPED_TRACE(stamp);
        const long before = QPainterCanvas::counts().shadowsCast;
        ++stamp;
        for (bool rest : { false, true }) {
            QPainterCanvas canvas(store, 1, Rect { 0, 0, 120, 100 });
            EXPECT_EQ(canvas.beginKeptLayer(shadowed, { 0, 0, 120, 100 }, 21, stamp, true), rest);
            if (!rest) content(canvas, plates[plate]);
            canvas.endLayer();
            canvas.finish();
        }
        int differing = 0;
        for (int y = 0; y < store.height(); ++y)
            for (int x = 0; x < store.width(); ++x) differing += store.pixel(x, y) != expected[std::size_t(plate)].pixel(x, y);
        EXPECT_EQ(differing, 0);
        return QPainterCanvas::counts().shadowsCast - before;
    };
    for (int round = 0; round < 4; ++round)
        for (int plate : { 0, 1 }) EXPECT_EQ(drawn(plate), round < 2 ? 1 : 0) << "round " << round;
    QPainterCanvas::releaseLayerBuffers();
    EXPECT_EQ(drawn(0), 1);
    QPainterCanvas::releaseLayerBuffers();
}

// Shadows too large to keep both (a large island at two pixels a point): one cast a second time takes the room of
// one no frame found again, and then stays where the other comes back.
TEST_F(QPainterCanvasTest, ShadowsKeptAtRestPastTheirRoomKeepTheOneThatCameBack) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 8, { 0, 3 } };
    // Each shadow about 13 MB.
    const Rect once { 30, 30, 1200, 620 }, back { 40, 30, 1180, 630 };
    QImage store(2600, 1400, QImage::Format_ARGB32_Premultiplied);
    std::uint64_t stamp = 0;
    const auto casts = [&](const Rect& plate) {
        const long before = QPainterCanvas::counts().shadowsCast;
        ++stamp;
        for (bool rest : { false, true }) {
            QPainterCanvas canvas(store, 2, Rect { 0, 0, 1300, 700 });
            EXPECT_EQ(canvas.beginKeptLayer(shadowed, { 0, 0, 1300, 700 }, 22, stamp, true), rest);
            if (!rest) canvas.fill(Path::rect(plate), Color::rgb(0.2, 0.2, 0.2));
            canvas.endLayer();
            canvas.finish();
        }
        return QPainterCanvas::counts().shadowsCast - before;
    };
    const struct {
        const Rect* plate;
        long casts;
    } steps[] { { &once, 1 }, { &once, 1 }, { &back, 1 }, { &back, 1 }, { &back, 0 }, { &once, 1 }, { &once, 1 }, { &back, 0 } };
    for (std::size_t i = 0; i < std::size(steps); ++i) EXPECT_EQ(casts(*steps[i].plate), steps[i].casts) << "step " << i;
    QPainterCanvas::releaseLayerBuffers();
}

// A named layer's result comes back only for the same stamp, style and place, and from a draw whose clip
// covered what is shown now; the pixels put back are the ones a fresh draw gives.
TEST_F(QPainterCanvasTest, AKeptLayerComesBackOnlyWhileItsStampStyleAndPlaceStay) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 4, { 0, 3 } };
    struct Step {
        const char* name;
        std::uint64_t stamp;
        Point at;
        bool shadow;
        std::optional<Rect> clip;
        double scale;
        bool reuse;
        bool putBack;
    };
    const std::vector<Step> steps {
        { "first", 1, { 10, 10 }, true, {}, 2, true, false },
        { "again", 1, { 10, 10 }, true, {}, 2, true, true },
        { "other content", 2, { 10, 10 }, true, {}, 2, true, false },
        { "moved", 2, { 14, 10 }, true, {}, 2, true, false },
        { "other style", 2, { 14, 10 }, false, {}, 2, true, false },
        { "not to be reused", 2, { 14, 10 }, false, {}, 2, false, false },
        { "within the clip it was drawn for", 2, { 14, 10 }, false, Rect { 0, 0, 25, 60 }, 2, true, true },
        { "at another scale", 2, { 14, 10 }, false, {}, 1, true, false },
        { "drawn under a clip", 3, { 14, 10 }, false, Rect { 0, 0, 25, 60 }, 2, true, false },
        { "shown beyond that clip", 3, { 14, 10 }, false, {}, 2, true, false },
        { "whole again", 3, { 14, 10 }, false, {}, 2, true, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Color content = step.stamp == 1 ? Color::rgb(1, 0, 0) : step.stamp == 2 ? Color::rgb(0, 1, 0) : Color::rgb(1, 1, 0);
        auto draw = [&](bool kept) {
            QPainterCanvas canvas({ 60, 60 }, step.scale, Color::rgb(0, 0, 0));
            if (step.clip) canvas.clip(Path::rect(*step.clip));
            canvas.translate(step.at.x, step.at.y);
            const LayerStyle style = step.shadow ? shadowed : LayerStyle {};
            bool back = false;
            if (kept) back = canvas.beginKeptLayer(style, { 0, 0, 30, 30 }, 7, step.stamp, step.reuse);
            else canvas.beginLayer(style, { 0, 0, 30, 30 });
            if (!back) canvas.fill(Path::rect({ 5, 5, 20, 20 }), content);
            canvas.endLayer();
            return std::pair { back, canvas.bitmap() };
        };
        const auto [back, bitmap] = draw(true);
        EXPECT_EQ(back, step.putBack);
        const Bitmap expected = draw(false).second;
        ASSERT_EQ(bitmap.width(), expected.width());
        int differing = 0;
        for (std::size_t i = 0; i < std::size_t(bitmap.width()) * bitmap.height() * 4; ++i)
            differing += std::abs(int(bitmap.pixels()[i]) - int(expected.pixels()[i])) > 1;
        EXPECT_EQ(differing, 0);
    }
}

// A layer nested in another keeps its result in the target's pixels: a parent drawn under another clip (whose
// image then starts elsewhere) still puts the child back in place.
TEST_F(QPainterCanvasTest, AKeptLayerInsideARedrawnLayerComesBackInPlace) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 3, { 0, 2 } };
    auto draw = [&](std::optional<Rect> clip, bool kept) {
        QPainterCanvas canvas({ 80, 80 }, 2, Color::rgb(0, 0, 0));
        if (clip) canvas.clip(Path::rect(*clip));
        canvas.beginLayer(shadowed, { 0, 0, 80, 80 });
        canvas.fill(Path::rect({ 2, 2, 10, 10 }), Color::rgb(1, 1, 1));
        bool back = false;
        if (kept) back = canvas.beginKeptLayer(shadowed, { 20, 20, 40, 40 }, 9, 1, true);
        else canvas.beginLayer(shadowed, { 20, 20, 40, 40 });
        if (!back) canvas.fill(Path::rect({ 30, 30, 20, 20 }), Color::rgb(1, 0, 0));
        canvas.endLayer();
        canvas.endLayer();
        return std::pair { back, canvas.bitmap() };
    };
    EXPECT_FALSE(draw(std::nullopt, true).first);
    for (const auto clip : { std::optional<Rect> {}, std::optional<Rect> { Rect { 25, 25, 40, 40 } } }) {
        const auto [back, bitmap] = draw(clip, true);
        EXPECT_TRUE(back);
        const Bitmap expected = draw(clip, false).second;
        int differing = 0;
        for (std::size_t i = 0; i < std::size_t(bitmap.width()) * bitmap.height() * 4; ++i)
            differing += std::abs(int(bitmap.pixels()[i]) - int(expected.pixels()[i])) > 1;
        EXPECT_EQ(differing, 0);
    }
}

// In motion, a layer kept whole comes back resampled under another transform (turned, or a little larger), close to
// what a fresh draw gives; not at rest, not enlarged much, and not from a draw a clip cut.
TEST_F(QPainterCanvasTest, InMotionAKeptLayerComesBackResampledUnderAnotherTransform) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color::rgb(0, 0, 1), 3, { 0, 2 } };
    struct Step {
        const char* name;
        double degrees;
        double scale;
        std::optional<Rect> clip;
        bool inMotion;
        bool resampled;
    };
    const std::vector<Step> steps {
        { "first", 0, 1, {}, true, false },
        { "turned", 10, 1, {}, true, true },
        { "turned the other way, a little larger", -6, 1.2, {}, true, true },
        { "turned at rest", 10, 1, {}, false, false },
        { "much larger", 0, 1.6, {}, true, false },
        { "drawn at rest under a clip", 0, 1, Rect { 0, 0, 40, 80 }, false, false },
        { "then turned, the clip gone", 10, 1, {}, true, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        auto draw = [&](bool kept, bool* resampled) {
            QPainterCanvas canvas({ 80, 80 }, 2, Color::rgb(0, 0, 0));
            if (step.clip) canvas.clip(Path::rect(*step.clip));
            canvas.translate(40, 40);
            canvas.concatenate(AffineTransform::rotation(step.degrees * 3.14159265358979 / 180));
            canvas.concatenate(AffineTransform::scale(step.scale, step.scale));
            bool back = false;
            if (kept) back = canvas.beginKeptLayer(shadowed, { -20, -20, 40, 40 }, 11, 1, true, nullptr, resampled);
            else canvas.beginLayer(shadowed, { -20, -20, 40, 40 });
            if (!back) canvas.fill(Path::rect({ -12, -12, 24, 24 }), Color::rgb(1, 0, 0));
            canvas.endLayer();
            return std::pair { back, canvas.bitmap() };
        };
        bool resampled = false;
        const auto [back, bitmap] = draw(true, step.inMotion ? &resampled : nullptr);
        EXPECT_EQ(back, step.resampled);
        EXPECT_EQ(resampled, step.resampled);
        const Bitmap expected = draw(false, nullptr).second;
        // Resampled pixels differ from a fresh draw's along the edges alone; a layer drawn afresh, nowhere but by a
        // few levels in its shadow, which a layer resized in motion casts from a half-size copy.
        int differing = 0;
        for (std::size_t i = 0; i < std::size_t(bitmap.width()) * bitmap.height() * 4; ++i)
            differing += std::abs(int(bitmap.pixels()[i]) - int(expected.pixels()[i])) > (step.resampled ? 48 : step.inMotion ? 8 : 1);
        EXPECT_LE(differing, step.resampled ? 200 : 0);
    }
}

// A kept layer of two rectangles, one translucent, drawn at rest about the middle of an 80 by 80 canvas at twice its
// scale over nothing, under `key`: the canvas's pixels are the kept layer's.
QImage keepTwoRectanglesAtRest(std::uint64_t key = 11) {
    QPainterCanvas rest({ 80, 80 }, 2);
    rest.translate(40, 40);
    EXPECT_FALSE(rest.beginKeptLayer({}, { -20, -20, 40, 40 }, key, 1, true, nullptr, nullptr));
    rest.fill(Path::rect({ -12, -12, 24, 24 }), Color::rgb(0.9, 0.3, 0.1));
    rest.fill(Path::rect({ -7.3, -3.6, 13.9, 9.2 }), Color { 0.1, 0.3, 0.9, 0.7 });
    rest.endLayer();
    return rest.finish().copy();
}

// In motion, a kept layer scaled along the axes alone (a page's tiles as the island opens) is resampled by the canvas
// itself, within a level of what the painter's smooth transform makes of the same pixels, at full opacity and under
// an opacity; turned, or halved more, it goes to the painter.
TEST_F(QPainterCanvasTest, InMotionAKeptLayerScaledAlongTheAxesIsResampledByTheCanvasAsThePainterResamplesIt) {
    struct Step {
        const char* name;
        double scale;
        double degrees;
        double opacity;
        bool byCanvas;
    };
    const Step steps[] {
        { "a little smaller", 0.9, 0, 1, true },
        { "a little larger, faded", 1.15, 0, 0.55, true },
        { "smaller still, nearly gone", 0.6, 0, 0.1, true },
        { "turned", 1, 8, 1, false },
        { "less than half", 0.4, 0, 1, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QPainterCanvas::releaseLayerBuffers();
        const QImage kept = keepTwoRectanglesAtRest();
        const long before = QPainterCanvas::counts().layerPixelsResampled;
        QPainterCanvas moving({ 80, 80 }, 2, Color::rgb(0, 0, 0));
        moving.translate(40, 40);
        moving.concatenate(AffineTransform::rotation(step.degrees * 3.14159265358979 / 180));
        moving.concatenate(AffineTransform::scale(step.scale, step.scale));
        moving.multiplyOpacity(step.opacity);
        bool resampled = false;
        EXPECT_TRUE(moving.beginKeptLayer({}, { -20, -20, 40, 40 }, 11, 1, true, nullptr, &resampled));
        moving.endLayer();
        EXPECT_TRUE(resampled);
        const QImage drawn = moving.finish().copy();
        EXPECT_EQ(QPainterCanvas::counts().layerPixelsResampled > before, step.byCanvas);
        if (!step.byCanvas) continue;
        // The painter's: the pixels kept at rest, from where they lay to where they go, about the canvas's centre.
        // Where the layer's edges land the painter covers its own rectangle's edge pixels in part: within them the
        // pixels are the painter's, but where one of its runs of a row begins elsewhere.
        QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::black);
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setOpacity(step.opacity);
        painter.translate(80, 80);
        painter.scale(step.scale, step.scale);
        painter.translate(-80, -80);
        painter.drawImage(QPointF(0, 0), kept);
        painter.end();
        const auto landed = [&](double v) { return 80 + step.scale * (v - 80); };
        const QRect within = QRectF(QPointF(landed(56), landed(56)), QPointF(landed(104), landed(104))).toAlignedRect().adjusted(2, 2, -2, -2);
        int most = 0;
        long differing = 0;
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left() * 4; x < (within.right() + 1) * 4; ++x) {
                const int d = std::abs(int(drawn.constScanLine(y)[x]) - int(expected.constScanLine(y)[x]));
                most = std::max(most, d);
                differing += d != 0;
            }
        EXPECT_LE(most, 1);
        EXPECT_LE(differing, 8);
    }
    QPainterCanvas::releaseLayerBuffers();
}

// Put back scaled into a layer where nothing was drawn yet (a page's tiles as the island opens), kept layers' pixels
// are written there, neither cleared first nor blended over, and a second one beside the first where the first did
// not reach: the same bytes as over pixels drawn clear, though the layer's image held another frame's pixels, at full
// opacity and under an opacity.
TEST_F(QPainterCanvasTest, KeptLayersScaledIntoALayerWhereNothingWasDrawnYetAreWrittenAsOverClearPixels) {
    const auto frame = [&](bool drawnClearFirst, double opacity, long& overBlank) {
        QPainterCanvas::releaseLayerBuffers();
        keepTwoRectanglesAtRest(11);
        keepTwoRectanglesAtRest(12);
        // A frame before leaves its pixels in the layer image the pool gives out again.
        QPainterCanvas before({ 80, 80 }, 2);
        before.beginLayer({}, { 0, 0, 80, 80 });
        before.fill(Path::rect({ 0, 0, 80, 80 }), Color::rgb(0.2, 0.8, 0.4));
        before.endLayer();
        before.finish();
        QPainterCanvas moving({ 80, 80 }, 2, Color::rgb(0, 0, 0));
        moving.beginLayer({}, { 0, 0, 80, 80 });
        if (drawnClearFirst) moving.fill(Path::rect({ 0, 0, 80, 80 }), Color { 0, 0, 0, 0 });
        moving.multiplyOpacity(opacity);
        const long resampledBefore = QPainterCanvas::counts().layerPixelsResampled;
        const long overBlankBefore = QPainterCanvas::counts().layerPixelsResampledOverBlank;
        // The second half way across the first.
        for (const auto& [key, x] : { std::pair<std::uint64_t, double> { 11, 40 }, { 12, 52 } }) {
            moving.save();
            moving.translate(x, 40);
            moving.concatenate(AffineTransform::scale(0.9, 0.9));
            bool resampled = false;
            EXPECT_TRUE(moving.beginKeptLayer({}, { -20, -20, 40, 40 }, key, 1, true, nullptr, &resampled));
            moving.endLayer();
            EXPECT_TRUE(resampled);
            moving.restore();
        }
        moving.endLayer();
        const QImage drawn = moving.finish().copy();
        EXPECT_GT(QPainterCanvas::counts().layerPixelsResampled, resampledBefore);
        overBlank = QPainterCanvas::counts().layerPixelsResampledOverBlank - overBlankBefore;
        return drawn;
    };
    for (const double opacity : { 1.0, 0.55 }) {
        SCOPED_TRACE(opacity);
        long overBlank = 0, overClear = 0;
        const QImage written = frame(false, opacity, overBlank);
        const QImage blended = frame(true, opacity, overClear);
        // Each content's 48 by 48 covers 42 by 42 whole at 0.9: more than one alone can, the second's beside the first's.
        EXPECT_GT(overBlank, 48 * 48);
        EXPECT_EQ(overClear, 0);
        EXPECT_TRUE(written == blended);
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A named layer an animation grows, as the island's opening grows the island, frame by frame into a kept backing
// image: its wide shadow is made from a smaller copy, and stretched on the frames after (the canvas says so), its
// images come from the pool after the first frames, and the first frame at rest draws it exactly as a fresh draw
// does. In motion its pixels stay within a few levels of the exact ones (the stretched blur most at the corners).
TEST_F(QPainterCanvasTest, ALayerAnAnimationGrowsCastsItsShadowFromASmallerCopyAndKeepsItsImage) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 22, { 0, 12 } };
    const Size panel { 600, 420 };
    const auto frameAt = [](int step) { return Rect { 50, 20, 400 + 5.0 * step, 250 + 4.0 * step }; };
    const auto content = [](Canvas& canvas, const Rect& r) {
        Path p;
        p.addRoundedRect(r, 24, CornerStyle::continuous);
        canvas.fill(p, Color::rgb(0.9, 0.9, 0.92));
    };
    // Drawn whole, as a fresh panel draws it.
    const auto exact = [&](const Rect& r) {
        QPainterCanvas whole(panel, 2);
        whole.beginLayer(shadowed, r);
        content(whole, r);
        whole.endLayer();
        return whole.finish().copy();
    };
    QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
    store.fill(Qt::transparent);
    const auto draw = [&](const Rect& r, std::uint64_t stamp, bool inMotion) {
        QPainterCanvas canvas(store, 2, Rect { {}, panel });
        bool resampled = false;
        EXPECT_FALSE(canvas.beginKeptLayer(shadowed, r, 21, stamp, true, nullptr, inMotion ? &resampled : nullptr));
        content(canvas, r);
        canvas.endLayer();
        const bool coarser = canvas.endedLayerCoarser();
        canvas.finish();
        return coarser;
    };
    draw(frameAt(0), 1, false);
    draw(frameAt(1), 2, true);
    const auto before = QPainterCanvas::counts();
    constexpr int steps = 20;
    for (int step = 2; step < steps; ++step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(draw(frameAt(step), std::uint64_t(step) + 1, true)) << "drawn coarser than at rest";
        if (step != 10) continue;
        const QImage expected = exact(frameAt(step));
        int differing = 0, most = 0;
        for (int y = 0; y < store.height(); ++y) {
            const auto* a = store.constScanLine(y);
            const auto* b = expected.constScanLine(y);
            for (int x = 0; x < store.width() * 4; ++x) {
                const int d = std::abs(int(a[x]) - int(b[x]));
                differing += d > 0;
                most = std::max(most, d);
            }
        }
        EXPECT_GT(differing, 0) << "the shadow in motion is the coarser one";
        EXPECT_LE(most, 16);
    }
    const auto after = QPainterCanvas::counts();
    EXPECT_LE(after.imagesAllocated - before.imagesAllocated, 2) << "the layer grows into the image it had";
    // A shadow made whole blurs the layer's pixels and as far around as it reaches, on every frame.
    const double layerPixels = 400 * 2 * 250 * 2;
    EXPECT_LE(double(after.pixelsBlurred - before.pixelsBlurred) / (steps - 2), 0.2 * layerPixels);
    // At rest, the same frame again: drawn exactly.
    EXPECT_FALSE(draw(frameAt(steps - 1), steps, false));
    EXPECT_EQ(store, exact(frameAt(steps - 1)));
    QPainterCanvas::releaseLayerBuffers();
}

// As the island opens, its shadow is stretched from one cast earlier over the stale pixels the frame before left.
// Where its edges lie on pixel edges, the rows it covers whole are written over, not cleared first; off them, they
// are cleared and blended over. Either way each frame is the one drawn over pixels known clear, and a row drawn
// before the shadow where it covers a row in part stays under it.
TEST_F(QPainterCanvasTest, AnOpeningStepWritesItsStretchedShadowOverStalePixels) {
    QPainterCanvas::releaseLayerBuffers();
    struct Case {
        const char* name;
        double x;
        double shadowY;
        bool rowUnderItsLastRow;
    };
    const std::vector<Case> cases {
        { "on pixel edges", 50, 12, false },
        { "off them", 50.3, 12, false },
        { "its last row covered in part, over a row drawn first", 50, 12.25, true },
    };
    const Size panel { 600, 420 };
    std::uint64_t name = 40;
    std::vector<long> cleared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerStyle shadowed;
        shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 22, { 0, c.shadowY } };
        name += 2;
        QImage stale(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        stale.fill(Qt::transparent);
        QImage clear = stale;
        // Into `store`, as layer `layer`; over pixels known clear where `known`.
        const auto draw = [&](QImage& store, std::uint64_t layer, int step, bool known) {
            if (known) store.fill(Qt::transparent);
            QPainterCanvas canvas(store, 2, Rect { {}, panel }, known ? QRegion(store.rect()) : QRegion());
            const Rect r { c.x, 20, 400 + 5.0 * step, 250 + 4.0 * step };
            // The device row where the stretched shadow's last row, half covered, falls: 564.5 + 8 x step.
            if (c.rowUnderItsLastRow) canvas.fill(Path::rect(Rect { 0, (564 + 8 * step) / 2.0, 600, 0.5 }), Color::rgb(0.8, 0.1, 0.1));
            bool resampled = false;
            EXPECT_FALSE(canvas.beginKeptLayer(shadowed, r, layer, std::uint64_t(step) + 1, true, nullptr, step > 0 ? &resampled : nullptr));
            canvas.fill(Path::rect(r), Color::rgb(0.9, 0.9, 0.92));
            canvas.endLayer();
            const bool coarser = canvas.endedLayerCoarser();
            canvas.finish();
            return coarser;
        };
        cleared.push_back(0);
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            const long before = QPainterCanvas::counts().stalePixelsCleared;
            EXPECT_EQ(draw(stale, name, step, false), step > 0) << "stretched";
            if (step > 1) cleared.back() += QPainterCanvas::counts().stalePixelsCleared - before;
            draw(clear, name + 1, step, true);
            EXPECT_EQ(stale, clear);
        }
    }
    // The shadow covers over 400,000 of the panel's 960,000 pixels at 2x, and the layer's rectangle on pixel edges
    // is copied in: written over, a frame clears only the layer's rows above its shadow and a row at either end.
    EXPECT_LT(cleared[0] / 6, 50000);
    EXPECT_GT(cleared[1] / 6, 400000);
    QPainterCanvas::releaseLayerBuffers();
}

// A rectangle of a plain colour filling a layer under its rounded clip as the layer grows frame by frame (the glass's tint in the shell
// as the island opens): over the pooled image that held the frame before, the pixels the clip and the rectangle cover
// whole are written without being cleared first, and each frame is the one blending over cleared pixels gives.
TEST_F(QPainterCanvasTest, AFillUnderALayersClipWritesWhatItCoversWholeWithoutClearingItFirst) {
    struct Case {
        const char* name;
        Color colour;
    };
    const Case cases[] = {
        { "a translucent colour", Color { 0.9, 0.9, 0.95, 0.3 } },
        { "an opaque colour", Color::rgb(0.2, 0.4, 0.9) },
    };
    const Size panel { 300, 200 };
    const Bitmap clearImage = Bitmap::filled(1, 1, Color::rgb(0, 0, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPainterCanvas::releaseLayerBuffers();
        // Drawn over the whole layer first where `drawnOn`: the fill then blends over cleared pixels.
        const auto draw = [&](int step, bool drawnOn) {
            QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
            store.fill(Qt::transparent);
            QPainterCanvas canvas(store, 2, Rect { {}, panel }, QRegion(store.rect()));
            const Rect shell { 10.25, 8.5, 200 + 6.3 * step, 120 + 4.7 * step };
            canvas.beginLayer({}, { {}, panel });
            Path clip;
            clip.addRoundedRect(shell, 12, CornerStyle::continuous);
            canvas.clip(clip);
            if (drawnOn) canvas.drawImage(clearImage, { {}, panel }, Interpolation::none);
            canvas.fill(Path::rect(shell.insetBy(-0.4, -0.3)), c.colour);
            canvas.endLayer();
            canvas.finish();
            return store;
        };
        const long cleared = clearedAStep([&](int step) { return draw(step, false); }, [&](int step) { return draw(step, true); });
        // The shell covers over 110,000 pixels at 2x, all of them cleared first when blended; written, only its edges
        // and the rows its corners curve across are.
        EXPECT_LT(cleared, 30000) << cleared;
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A line stroked around a layer that grows frame by frame (the island's rim as it opens): over the pooled image that
// held the frame before, only the pixels along the line, this frame's and the last one's, are cleared, not the clear
// middle between them, and only the bands along it are composed; a line across that middle takes the whole. Each
// frame is the one drawn in a fresh image.
TEST_F(QPainterCanvasTest, ALineAroundAGrowingLayerClearsAndComposesOnlyAlongItsLines) {
    const Size panel { 300, 200 };
    for (const bool across : { false, true }) {
        SCOPED_TRACE(across ? "around its sides and bottom, and across its middle" : "around its sides and bottom");
        QPainterCanvas::releaseLayerBuffers();
        const auto draw = [&](int step) {
            QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
            store.fill(Qt::transparent);
            QPainterCanvas canvas(store, 2, Rect { {}, panel }, QRegion(store.rect()));
            const Rect shell { 10.25, 8.5, 200 + 6.3 * step, 120 + 4.7 * step };
            LayerStyle faded;
            faded.opacity = 0.8;
            canvas.beginLayer(faded, { {}, panel });
            Path line;
            line.moveTo({ shell.minX(), shell.minY() });
            line.lineTo({ shell.minX(), shell.maxY() - 12 });
            line.cubicTo({ shell.minX(), shell.maxY() - 5 }, { shell.minX() + 5, shell.maxY() }, { shell.minX() + 12, shell.maxY() });
            line.lineTo({ shell.maxX() - 12, shell.maxY() });
            line.cubicTo({ shell.maxX() - 5, shell.maxY() }, { shell.maxX(), shell.maxY() - 5 }, { shell.maxX(), shell.maxY() - 12 });
            line.lineTo({ shell.maxX(), shell.minY() });
            if (across) line.lineTo({ shell.minX(), shell.maxY() });
            const LinearGradientPaint paint { { { Color::white(1, 0.5), 0 }, { Color::rgb(0.2, 0.3, 0.9), 1 } }, { 0, shell.minY() }, { 0, shell.maxY() } };
            canvas.stroke(line, paint, StrokeStyle { 0.62 });
            canvas.endLayer();
            canvas.finish();
            return store;
        };
        // The reference is drawn in a fresh image, whose pixels are all clear.
        const long composedBefore = QPainterCanvas::counts().pixelsComposited;
        const long cleared = clearedAStep(draw, [&](int step) {
            QPainterCanvas::releaseLayerBuffers();
            return draw(step);
        });
        const long composed = (QPainterCanvas::counts().pixelsComposited - composedBefore) / 12;
        // The line's bounds hold over 100,000 pixels at 2x; the bands along it a few thousand.
        if (across) {
            EXPECT_GT(cleared, 100000) << cleared;
            EXPECT_GT(composed, 100000) << composed;
        } else {
            EXPECT_LT(cleared, 60000) << cleared;
            EXPECT_LT(composed, 40000) << composed;
        }
    }
    QPainterCanvas::releaseLayerBuffers();
}

// Layers an animation grows frame by frame, one shadowed and one blurred, each over a megabyte at 2×: their shadows,
// blurs and the blur's scratch come from blocks the frames before gave back, a new one only every few frames as they
// outgrow them, and what a reused block held before never shows. A release gives the free blocks back.
TEST_F(QPainterCanvasTest, GrowingLayersTakeTheirShadowsAndBlursFromBlocksEarlierFramesGaveBack) {
    QPainterCanvas::releaseLayerBuffers();
    LayerStyle shadowed;
    shadowed.shadow = Shadow { Color { 0, 0, 0, 0.5 }, 6, { 0, 4 } };
    LayerStyle blurred;
    blurred.blurRadius = 4;
    const Size panel { 600, 420 };
    const auto frameAt = [](int step) { return Rect { 40, 20, 400 + 5.0 * step, 250 + 4.0 * step }; };
    const auto content = [&](Canvas& canvas, const Rect& r) {
        canvas.beginLayer(shadowed, r);
        Path p;
        p.addRoundedRect(r, 24, CornerStyle::continuous);
        canvas.fill(p, Color::rgb(0.9, 0.9, 0.92));
        canvas.endLayer();
        canvas.beginLayer(blurred, r);
        Path dot;
        dot.addEllipse(Rect { r.minX() + 40, r.minY() + 40, r.width() - 80, r.height() - 80 });
        canvas.fill(dot, Color::rgb(0.2, 0.4, 0.8));
        canvas.endLayer();
    };
    QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
    constexpr int steps = 20;
    long madeBefore = 0;
    for (int step = 0; step < steps; ++step) {
        if (step == 2) madeBefore = PixelBlocks::made();
        store.fill(Qt::transparent);
        QPainterCanvas canvas(store, 2);
        content(canvas, frameAt(step));
        canvas.finish();
    }
    // Each frame makes a shadow, a blur and the shadow's scratch of a megabyte or more: made afresh, 45 blocks here.
    // Found again, a block is made as two frames' blocks of one kind outgrow theirs by a quarter, twice.
    EXPECT_LE(PixelBlocks::made() - madeBefore, 18);
    QPainterCanvas fresh(panel, 2);
    content(fresh, frameAt(steps - 1));
    EXPECT_EQ(store, fresh.finish());
    EXPECT_GT(PixelBlocks::freeBytes(), 0u);
    QPainterCanvas::releaseLayerBuffers();
    EXPECT_EQ(PixelBlocks::freeBytes(), 0u);
}
// A named layer an animation resizes over the same drawing casts its shadow once and stretches it, tinted, on the
// next frames while its size stays within a quarter of the size it was cast at; a frame past that, or one drawing
// another shape, casts it again. A scale settling by less than half a pixel a frame (a spring's last frames) casts
// it exactly, and that serves as it is while the layer's edges stay near enough that it lies within a few levels of
// the exact shadow. Narrow shadows (cast at full size) and wide ones (cast coarser) alike; the first frame at rest
// casts it exactly.
TEST_F(QPainterCanvasTest, ALayerAnAnimationResizesStretchesTheShadowItCastWhileItsSizeStaysNear) {
    struct Step {
        double width, height;
        bool dotted;  // another shape: a translucent dot beside the rounded rectangle
        double shadowAlpha;
        bool casts;
        double scale { 1 };        // about the layer's top left corner
        double castsUnder { 0 };   // cast again where the shadow's radius is under this
    };
    const Step steps[] = {
        { 300, 150, false, 0.5, true },           // the first frame in motion
        { 315, 160, false, 0.5, false },          // within a quarter
        { 360, 180, false, 0.4, false },          // 1.2 times as large, another tint
        { 390, 195, false, 0.4, true },           // 1.3 times: cast again
        { 400, 200, true, 0.4, true },            // the same size nearly, another drawing
        { 410, 205, true, 0.4, false },
        { 410, 205, true, 0.4, true, 1.0004 },        // settling: cast exactly, not stretched from the coarser cast
        { 410, 205, true, 0.4, false, 1.0007 },       // its right edge a quarter pixel on
        { 410, 205, true, 0.4, false, 1.0010, 10 },   // half a pixel: too far for the narrow shadow's steeper edge
    };
    const Size panel { 560, 340 };
    const auto frameAt = [](const Step& s) { return Rect { 40, 20, s.width, s.height }; };
    const auto scaled = [&](Canvas& canvas, const Step& s) {
        const Rect r = frameAt(s);
        canvas.concatenate(AffineTransform::translation(-r.minX(), -r.minY()).concatenated(AffineTransform::scale(s.scale, s.scale)).concatenated(
            AffineTransform::translation(r.minX(), r.minY())));
    };
    const auto content = [](Canvas& canvas, const Rect& r, bool dotted) {
        Path p;
        p.addRoundedRect(r, 24, CornerStyle::continuous);
        canvas.fill(p, Color::rgb(0.9, 0.9, 0.92));
        if (!dotted) return;
        Path dot;
        dot.addEllipse({ r.maxX() - 30, r.maxY() - 30, 20, 20 });
        canvas.fill(dot, Color { 0.2, 0.2, 0.2, 0.5 });
    };
    for (double radius : { 4.0, 22.0 }) {
        SCOPED_TRACE(radius);
        const auto styled = [&](double alpha) {
            LayerStyle style;
            style.shadow = Shadow { Color { 0, 0, 0, alpha }, radius, { 0, radius / 2 } };
            return style;
        };
        // Drawn whole, as a fresh panel draws it.
        const auto exact = [&](const Step& s) {
            QPainterCanvas whole(panel, 2);
            scaled(whole, s);
            whole.beginLayer(styled(s.shadowAlpha), frameAt(s));
            content(whole, frameAt(s), s.dotted);
            whole.endLayer();
            return whole.finish().copy();
        };
        // Made before the motion, whose shadows they would otherwise find kept.
        std::vector<QImage> settled;
        for (const Step& s : steps) settled.push_back(s.scale == 1 ? QImage() : exact(s));
        QPainterCanvas::releaseLayerBuffers();
        QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
        store.fill(Qt::transparent);
        std::uint64_t stamp = 0;
        const auto draw = [&](const Step& s, bool inMotion) {
            QPainterCanvas canvas(store, 2, Rect { {}, panel });
            scaled(canvas, s);
            bool resampled = false;
            EXPECT_FALSE(canvas.beginKeptLayer(styled(s.shadowAlpha), frameAt(s), 31, ++stamp, true, nullptr, inMotion ? &resampled : nullptr));
            content(canvas, frameAt(s), s.dotted);
            canvas.endLayer();
            const bool coarser = canvas.endedLayerCoarser();
            canvas.finish();
            return coarser;
        };
        draw({ 290, 145, false, 0.5, true }, false);
        const long shadowResampled = QPainterCanvas::counts().shadowPixelsResampled;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE(::testing::Message() << s.width << " at " << s.scale);
            const auto before = QPainterCanvas::counts();
            EXPECT_TRUE(draw(s, true)) << "drawn otherwise than at rest";
            const auto after = QPainterCanvas::counts();
            const bool casts = s.casts || radius < s.castsUnder;
            EXPECT_EQ(after.shadowsCast - before.shadowsCast, casts ? 1 : 0);
            EXPECT_EQ(after.shadowsStretched - before.shadowsStretched, casts ? 0 : 1);
            if (settled[i].isNull()) continue;
            int most = 0;
            for (int y = 0; y < store.height(); ++y)
                for (int x = 0; x < store.width() * 4; ++x) most = std::max(most, std::abs(int(store.constScanLine(y)[x]) - int(settled[i].constScanLine(y)[x])));
            EXPECT_LE(most, 5) << "within two levels in a hundred of the exact pixels";
        }
        EXPECT_GT(QPainterCanvas::counts().shadowPixelsResampled, shadowResampled) << "stretched by the canvas itself, not the painter";
        // At rest, the last frame again: cast exactly, as a fresh panel draws it.
        const Step& last = steps[std::size(steps) - 1];
        const auto before = QPainterCanvas::counts();
        EXPECT_FALSE(draw(last, false));
        EXPECT_EQ(QPainterCanvas::counts().shadowsCast - before.shadowsCast, 1);
        EXPECT_EQ(store, exact(last));
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A black shadow stretched in motion is kept and stretched as alpha alone: each frame's alpha is what a grey shadow
// of the same alpha, stretched as pixels, gives. Narrow and wide shadows, a layer off pixel edges growing and
// shrinking within the stretch.
TEST_F(QPainterCanvasTest, ABlackShadowStretchedInMotionLandsAsAGreyOneOfTheSameAlpha) {
    const Size panel { 520, 320 };
    const Rect frames[] = { { 40.3, 20.6, 300, 150 }, { 40.3, 20.6, 313.7, 157.2 }, { 40.3, 20.6, 341.1, 171.9 }, { 40.3, 20.6, 287.4, 141.3 } };
    for (double radius : { 4.0, 22.0 }) {
        SCOPED_TRACE(radius);
        // Each frame's alpha bytes in motion, with a shadow in `color`.
        const auto alphas = [&](Color color, std::uint64_t name) {
            QPainterCanvas::releaseLayerBuffers();
            LayerStyle style;
            style.shadow = Shadow { color, radius, { 0, radius / 2 } };
            QImage store(int(panel.width * 2), int(panel.height * 2), QImage::Format_ARGB32_Premultiplied);
            std::vector<QImage> out;
            const long stretched = QPainterCanvas::counts().shadowsStretched;
            for (const Rect& r : frames) {
                store.fill(Qt::transparent);
                QPainterCanvas canvas(store, 2, Rect { {}, panel });
                bool resampled = false;
                EXPECT_FALSE(canvas.beginKeptLayer(style, r, name, out.size() + 1, true, nullptr, &resampled));
                Path p;
                p.addRoundedRect(r, 24, CornerStyle::continuous);
                canvas.fill(p, Color { 0.9, 0.9, 0.92, 0.8 });
                canvas.endLayer();
                canvas.finish();
                out.push_back(store.convertToFormat(QImage::Format_Alpha8));
            }
            EXPECT_GE(QPainterCanvas::counts().shadowsStretched - stretched, 2);
            return out;
        };
        const std::vector<QImage> black = alphas(Color { 0, 0, 0, 0.45 }, 61), grey = alphas(Color { 0.3, 0.3, 0.3, 0.45 }, 62);
        for (std::size_t i = 0; i < std::size(frames); ++i) EXPECT_EQ(black[i], grey[i]) << "frame " << i;
    }
    QPainterCanvas::releaseLayerBuffers();
}

// What layers keep has a limit, the least recently used going first, and all of it goes with the layer images.
TEST_F(QPainterCanvasTest, KeptLayersStayWithinTheirLimitAndGoWithTheLayerImages) {
    QPainterCanvas::releaseLayerBuffers();
    // Each keeps a 1600 × 1600 image of about 10 MiB.
    auto draw = [](std::uint64_t name) {
        QPainterCanvas canvas({ 800, 800 }, 2);
        const bool back = canvas.beginKeptLayer({}, { 0, 0, 800, 800 }, name, 1, true);
        if (!back) canvas.fill(Path::rect({ 0, 0, 800, 800 }), Color::rgb(1, 0, 0));
        canvas.endLayer();
        return back;
    };
    for (std::uint64_t name = 1; name <= 8; ++name) EXPECT_FALSE(draw(name));
    EXPECT_LE(QPainterCanvas::keptLayerBytes(), std::size_t(64) << 20);
    EXPECT_GT(QPainterCanvas::keptLayerBytes(), std::size_t(40) << 20);
    EXPECT_TRUE(draw(8));
    EXPECT_FALSE(draw(1));
    QPainterCanvas::releaseLayerBuffers();
    EXPECT_EQ(QPainterCanvas::keptLayerBytes(), 0u);
    EXPECT_FALSE(draw(8));
    QPainterCanvas::releaseLayerBuffers();
}

// A meter's bars: upright capsules whose heights move, at places within a pixel and at one and two pixels a point,
// in both corner styles, over a background and over nothing. Each comes out as Qt fills its path, within the levels
// by which Qt's own fills of one cap differ, and once a width's pieces are kept at a place, a capsule of any other
// height there is put together without tracing a path.
TEST_F(QPainterCanvasTest, AnUprightCapsuleIsPutTogetherFromPiecesAsItsPathFills) {
    struct Case {
        double scale, x, width;
        CornerStyle style;
        bool overBackground;
    };
    const Case cases[] = {
        { 1, 3.0, 2.0, CornerStyle::continuous, false }, { 1, 4.37, 2.0, CornerStyle::continuous, true },
        { 2, 3.25, 2.0, CornerStyle::continuous, false }, { 2, 5.6, 3.5, CornerStyle::circular, true },
        { 1, 2.9, 7.0, CornerStyle::circular, false },
    };
    const Color colour { 0.9, 0.5, 0.2, 0.85 };
    for (const Case& c : cases) {
        const int w = int(20 * c.scale), h = int(30 * c.scale);
        long worst = 0, differing = 0;
        const auto drawn = [&](double top, double height) {
            Path capsule;
            capsule.addRoundedRect({ c.x, top, c.width, height }, c.width / 2, c.style);
            QImage got(w, h, QImage::Format_ARGB32_Premultiplied), expected(w, h, QImage::Format_ARGB32_Premultiplied);
            for (QImage* image : { &got, &expected }) image->fill(Qt::transparent);
            {
                QPainterCanvas canvas(got, c.scale);
                if (c.overBackground) canvas.fill(Path::rect({ 0, 0, 20, 30 }), Color { 20 / 255.0, 40 / 255.0, 90 / 255.0, 200 / 255.0 });
                canvas.fill(capsule, colour);
                canvas.finish();
            }
            QPainter q(&expected);
            if (c.overBackground) q.fillRect(QRect(0, 0, w, h), QColor(20, 40, 90, 200));
            q.setRenderHint(QPainter::Antialiasing, true);
            q.scale(c.scale, c.scale);
            QPainterPath path;
            for (const auto& e : capsule.elements()) {
                if (e.verb == Path::Verb::move) path.moveTo(e.points[0].x, e.points[0].y);
                else if (e.verb == Path::Verb::line) path.lineTo(e.points[0].x, e.points[0].y);
                else if (e.verb == Path::Verb::cubic) path.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
                else if (e.verb == Path::Verb::close) path.closeSubpath();
            }
            q.fillPath(path, QColor::fromRgbF(0.9f, 0.5f, 0.2f, 0.85f));
            q.end();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                    if (a == b) continue;
                    ++differing;
                    for (int shift : { 0, 8, 16, 24 }) worst = std::max(worst, long(std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF))));
                }
        };
        const auto before = QPainterCanvas::counts();
        for (double height : { 9.0, 15.0, 11.3, 22.71, 2 * c.width + 1.01 }) drawn(27 - height, height);
        const auto settled = QPainterCanvas::counts();
        EXPECT_EQ(settled.capsulesFromPieces - before.capsulesFromPieces, 5) << "at x " << c.x;
        // The bottom stays at one place: the foot, and the middle row, are kept; heights on the same 64ths at the top
        // meet the head kept for them.
        for (double height : { 10.0, 16.0, 12.3, 23.71 }) drawn(27 - height, height);
        const auto after = QPainterCanvas::counts();
        EXPECT_EQ(after.pathsRasterized, settled.pathsRasterized) << "at x " << c.x;
        EXPECT_EQ(after.capsulesFromPieces - settled.capsulesFromPieces, 4);
        // Qt's own fills of one cap at one place within a pixel differ by up to nine levels between two heights (its
        // curves are flattened by the path's size): a piece kept from one height is as far from another's fill.
        EXPECT_LE(worst, 12) << "at x " << c.x << ", " << differing << " pixels differ";
    }
}

// A rounded rectangle an animation grows, met once at each size, is copied in whole from where it was drawn, and
// none of its pixels are searched for its ink; met again, it is kept, and leaves the pixels it left once.
TEST_F(QPainterCanvasTest, AShapeMetOnceIsCopiedInWithoutSearchingItsInk) {
    const Color background { 20 / 255.0, 40 / 255.0, 90 / 255.0, 200 / 255.0 };
    const auto drawn = [&](double width, double height) {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainterCanvas canvas(image, 1);
        canvas.fill(Path::rect({ 0, 0, 64, 48 }), background);
        Path card;
        card.addRoundedRect({ 3.3, 2.6, width, height }, 9, CornerStyle::continuous);
        canvas.fill(card, Color { 0.9, 0.5, 0.2, 0.85 });
        canvas.finish();
        return image;
    };
    const auto before = QPainterCanvas::counts();
    QImage once;
    for (double grown : { 0.0, 1.37, 2.91, 4.53 }) once = drawn(40.17 + grown, 30.29 + grown / 2);
    const auto moved = QPainterCanvas::counts();
    EXPECT_EQ(moved.stampPixelsSearched, before.stampPixelsSearched);
    EXPECT_EQ(moved.pathsRasterized - before.pathsRasterized, 4);
    const QImage kept = drawn(40.17 + 4.53, 30.29 + 4.53 / 2);
    EXPECT_GT(QPainterCanvas::counts().stampPixelsSearched, moved.stampPixelsSearched);
    EXPECT_EQ(kept, once);
}

// Shapes that are not upright capsules are filled as their paths are: one lying down, one shorter than it is
// wide, a rounded rectangle whose corners take less than half its width.
TEST_F(QPainterCanvasTest, OnlyAnUprightCapsuleIsPutTogetherFromPieces) {
    QPainterCanvas canvas({ 60, 60 }, 1);
    const auto before = QPainterCanvas::counts();
    for (const Rect& r : { Rect { 2, 2, 30, 6 }, Rect { 2, 20, 8, 4 } }) {
        Path p;
        p.addRoundedRect(r, std::min(r.width(), r.height()) / 2, CornerStyle::continuous);
        canvas.fill(p, Color::rgb(1, 1, 1));
    }
    Path rounded;
    rounded.addRoundedRect({ 30, 20, 8, 30 }, 2, CornerStyle::continuous);
    canvas.fill(rounded, Color::rgb(1, 1, 1));
    EXPECT_EQ(QPainterCanvas::counts().capsulesFromPieces, before.capsulesFromPieces);
}

// Drawn again over a region of stale pixels, a frame clears what each fill reaches, and reports as clear just what no
// fill reached, however the fills (on pixel edges and off them, overlapping) carve the region up.
TEST_F(QPainterCanvasTest, WhatNoFillReachedIsReportedClearAndNoStalePixelStays) {
    QImage store(80, 60, QImage::Format_ARGB32_Premultiplied);
    store.fill(QColor(255, 0, 0));
    const std::vector<Rect> fills { { 10, 10, 30, 20 }, { 30.5, 20.5, 30, 25 }, { 5, 40, 70, 4 }, { 50, 2, 10, 50 }, { 20.25, 5.5, 2, 45 } };
    QPainterCanvas canvas(store, 1, Rect { 0, 0, 80, 60 });
    for (const Rect& r : fills) canvas.fill(Path::rect(r), Color { 0, 0, 1, 1 });
    canvas.end();
    const QRegion clear = canvas.leftClear();
    const auto near = [&](int x, int y, double by) {
        return std::any_of(fills.begin(), fills.end(), [&](const Rect& r) {
            return x + 1 > r.minX() - by && x < r.maxX() + by && y + 1 > r.minY() - by && y < r.maxY() + by;
        });
    };
    int reported = 0;
    for (int y = 0; y < store.height(); ++y)
        for (int x = 0; x < store.width(); ++x) {
            const QRgb p = store.pixel(x, y);
            ASSERT_EQ(qRed(p), 0) << "stale at " << x << "," << y;
            if (clear.contains(QPoint(x, y))) {
                ++reported;
                EXPECT_FALSE(near(x, y, 0)) << "drawn on, reported clear at " << x << "," << y;
                EXPECT_EQ(qAlpha(p), 0) << x << "," << y;
            } else {
                EXPECT_TRUE(near(x, y, 2)) << "clear, not reported at " << x << "," << y;
            }
        }
    EXPECT_GT(reported, 1000);
}

// A frame drawn again in a small region where a wide translucent rectangle lies under what changed (the island's
// shield under its bars): the rectangle is filled only as far as the region shows, a pixel past it, and the frame
// leaves every pixel a whole drawing of it leaves: at scales whose points fall between pixels, with edges inside the
// region and outside it, antialiased or not, on the target and in a clipped layer.
TEST_F(QPainterCanvasTest, ARectangleUnderASmallRegionIsFilledOnlyWhereItShows) {
    struct Case {
        double scale;
        Rect rect;    // the wide rectangle
        Rect region;  // the frame drawn again
        bool antialias;
        bool inLayer;
    };
    const Case cases[] = {
        { 1, { 109.8625, 0, 354, 36 }, { 399, 5, 37, 30 }, true, false },
        { 1, { 109.8625, 0, 354, 36 }, { 100, 5, 37, 30 }, true, false },  // its left edge in the region
        { 2, { 109.8625, 0.3, 354, 35.5 }, { 399.5, 5.25, 37, 40 }, true, false },
        { 1.5, { 109.8625, 0, 354, 36 }, { 455.1, 2.2, 20, 12.3 }, true, false },
        { 1.25, { 109.8625, 0.4, 354, 36 }, { 120, 1, 60, 10 }, false, false },
        { 1, { 109.8625, 0, 354, 36 }, { 399, 5, 37, 30 }, true, true },
        { 1.5, { 109.8625, 0.6, 354, 36 }, { 459.3, 20.7, 9, 30 }, true, true },
    };
    const Color shield { 0, 0, 0, 2.0 / 255 }, body { 0.1, 0.1, 0.12, 0.55 }, bar { 1, 1, 1, 0.9 };
    for (const Case& c : cases) {
        const auto draw = [&](Canvas& canvas) {
            if (c.inLayer) {
                canvas.beginLayer({}, { 0, 0, 500, 60 });
                canvas.clip(Path::rect({ 50, 0, 450, 50 }));
            }
            canvas.fill(Path::rect(c.rect), shield, c.antialias);
            canvas.fill(Path::rect({ c.rect.minX() + 20.5, 0, 300, 30.25 }), body);
            canvas.fill(Path::rect({ c.region.minX() + 3.3, c.region.minY() + 2, 2.5, 9.7 }), bar);
            if (c.inLayer) canvas.endLayer();
        };
        const QSize pixels(int(std::ceil(500 * c.scale)), int(std::ceil(60 * c.scale)));
        QImage whole(pixels, QImage::Format_ARGB32_Premultiplied), inPart(pixels, QImage::Format_ARGB32_Premultiplied);
        for (QImage* image : { &whole, &inPart }) {
            QPainterCanvas canvas(*image, c.scale, Rect { 0, 0, 500, 60 });
            draw(canvas);
            canvas.end();
        }
        const auto before = QPainterCanvas::counts();
        {
            QPainterCanvas canvas(inPart, c.scale, c.region);
            draw(canvas);
            canvas.end();
        }
        const long filled = QPainterCanvas::counts().pixelsFilled - before.pixelsFilled;
        int differing = 0;
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) differing += whole.pixel(x, y) != inPart.pixel(x, y);
        EXPECT_EQ(differing, 0) << "at " << c.scale << " px/pt, region at " << c.region.minX() << "," << c.region.minY();
        // On the target, which the region clips: its whole pixels and two more around them, for each of the three
        // fills. A layer is drawn again in part through its own limit, which is no clip of its painter.
        const double reach = (c.region.width() * c.scale + 6) * (c.region.height() * c.scale + 6);
        if (!c.inLayer) EXPECT_LE(filled, 3 * reach) << "at " << c.scale << " px/pt, region at " << c.region.minX() << "," << c.region.minY();
    }
    QPainterCanvas::releaseLayerBuffers();
}

TEST_F(QPainterCanvasTest, MonospacedDigitsShareOneAdvance) {
    QtTextShaper shaper;
    const Font plain = Font::system(20);
    const Font tabular = plain.monospacedDigit();
    EXPECT_NE(shaper.advance("1111", plain), shaper.advance("0000", plain));
    EXPECT_DOUBLE_EQ(shaper.advance("1111", tabular), shaper.advance("0000", tabular));
    EXPECT_GT(shaper.advance("Wide", Font::system(13, FontWeight::bold)), shaper.advance("Wide", Font::system(13)));
    const auto m = shaper.metrics(Font::system(20));
    EXPECT_GT(m.ascent, 14);
    EXPECT_LT(m.ascent, 22);
}

}
}

namespace tarnwick::platform::desktop {
namespace {

// The columns that hold ink when `text` is drawn at x 10 in a 28-point font.
std::pair<int, int> inkColumns(const std::string& text, bool monospacedDigits) {
    QtTextShaper::ensureApplication();
    QPainterCanvas canvas({ 200, 50 });
    Font font = Font::system(28, FontWeight::semibold);
    font.monospacedDigits = monospacedDigits;
    canvas.drawText({ text, font, 0 }, { 10, 35 }, Color::rgb(1, 1, 1));
    const Bitmap b = canvas.bitmap();
    int left = b.width(), right = -1;
    for (int x = 0; x < b.width(); ++x)
        for (int y = 0; y < b.height(); ++y)
            if (b.pixel(x, y).alpha > 0.5) left = std::min(left, x), right = std::max(right, x);
    return { left, right };
}

TEST(QPainterCanvasText, MonospacedDigitsDrawAtTheSizeTheyAreMeasuredAt) {
    // Letters take their own advance either way, so the two draw alike; the digit takes the widest digit's cell.
    const auto plain = inkColumns("of", false), tabular = inkColumns("of", true);
    EXPECT_NEAR(tabular.first, plain.first, 1);
    EXPECT_NEAR(tabular.second, plain.second, 1);
    QtTextShaper shaper;
    const Font font = Font::system(28, FontWeight::semibold).monospacedDigit();
    EXPECT_LE(inkColumns("of 1", true).second, 10 + shaper.advance("of 1", font));
}

// The outline read from a frame's alpha holds the pixels Qt's own mask of it holds.
TEST_F(QPainterCanvasTest, TheAlphaRegionIsTheRegionOfTheImagesMask) {
    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawRoundedRect(QRectF(10.3, 4.6, 120.5, 70.2), 18, 18);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(QRectF(40.5, 20.5, 30, 30));  // a hole
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(140, 0, 4, 90), QColor(0, 0, 0, 127));
        p.fillRect(QRect(146, 0, 4, 90), QColor(0, 0, 0, 128));
        p.fillRect(QRect(152, 30, 8, 10), QColor(255, 255, 255));
        p.fillRect(QRect(159, 50, 1, 40), QColor(255, 255, 255));
    }
    const auto mask = [&](const QRect& area) {
        const QRect r = area.intersected(image.rect());
        return QRegion(QBitmap::fromImage(image.copy(r).createAlphaMask())).translated(r.topLeft());
    };
    QImage opaque(20, 20, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(Qt::white);
    EXPECT_EQ(alphaRegion(opaque, opaque.rect()), QRegion(opaque.rect()));
    EXPECT_TRUE(alphaRegion(image, QRect(0, 80, 100, 10)).isEmpty());
    EXPECT_TRUE(alphaRegion(image, QRect(140, 0, 4, 90)).isEmpty()) << "alpha 127 is outside";
    EXPECT_EQ(alphaRegion(image, QRect(146, 0, 4, 90)), QRegion(146, 0, 4, 90)) << "alpha 128 is inside";
    for (const QRect& area : { image.rect(), QRect(25, 8, 70, 40), QRect(0, 0, 12, 12), QRect(100, 60, 100, 100), QRect(150, 20, 10, 70) })
        EXPECT_TRUE(alphaRegion(image, area).xored(mask(area)).isEmpty()) << area.x() << "," << area.y() << " " << area.width() << "×" << area.height();
}

}
}
