#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "Platform/Bitmap.hpp"
#include "Platform/Path.hpp"
#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"

namespace tarnwick::platform {
namespace {

TEST(Path, NonZeroWindingFillsSameDirectionHolesAndNotReversedOnes) {
    Path same;
    same.addRect({ 0, 0, 10, 10 });
    same.addRect({ 3, 3, 4, 4 });
    EXPECT_TRUE(same.contains({ 5, 5 }));

    Path reversed;
    reversed.addRect({ 0, 0, 10, 10 });
    reversed.moveTo({ 3, 3 });
    reversed.lineTo({ 3, 7 });
    reversed.lineTo({ 7, 7 });
    reversed.lineTo({ 7, 3 });
    reversed.close();
    EXPECT_FALSE(reversed.contains({ 5, 5 }));
    EXPECT_TRUE(reversed.contains({ 1, 1 }));
    EXPECT_FALSE(reversed.contains({ 11, 1 }));
}

TEST(Path, TrimKeepsTheRequestedFractionOfTheLength) {
    // A 20 x 10 rectangle is 60 long; the first half runs along the top and down the right side.
    const Rect b = Path::rect({ 0, 0, 20, 10 }).trimmed(0, 0.5).boundingRect();
    EXPECT_NEAR(b.width(), 20, 1e-6);
    EXPECT_NEAR(b.height(), 10, 1e-6);
    const Rect top = Path::rect({ 0, 0, 20, 10 }).trimmed(0.1, 0.3).boundingRect();
    EXPECT_NEAR(top.minX(), 6, 1e-6);
    EXPECT_NEAR(top.maxX(), 18, 1e-6);
    EXPECT_NEAR(top.height(), 0, 1e-6);
    EXPECT_TRUE(Path::rect({ 0, 0, 20, 10 }).trimmed(0.5, 0.5).isEmpty());
}

TEST(Path, RoundedCornersClampToHalfTheShorterSide) {
    Path p;
    p.addRoundedRect({ 0, 0, 40, 10 }, 50, CornerStyle::continuous);
    const Rect b = p.boundingRect();
    EXPECT_NEAR(b.width(), 40, 1e-6);
    EXPECT_NEAR(b.height(), 10, 1e-6);
    EXPECT_FALSE(p.contains({ 0.3, 0.3 }));
    EXPECT_TRUE(p.contains({ 20, 5 }));
    Path square;
    square.addRoundedRect({ 0, 0, 10, 10 }, 0, 0, 4, 4);  // top corners square
    EXPECT_TRUE(square.contains({ 0.2, 0.2 }));
    EXPECT_FALSE(square.contains({ 0.2, 9.8 }));
}

// A curve's bounds are its own, not its controls': where they stand between its ends on an axis (a rounded
// corner), the ends bound it there; where they reach past them, its extremes do.
TEST(Path, CurveBoundsAreWhatTheCurveReaches) {
    struct Case {
        Point start, c1, c2, end;
    };
    for (const Case& c : { Case { { 10, 0 }, { 15.52, 0 }, { 20, 4.48 }, { 20, 10 } },  // a corner: controls between the ends
                           Case { { 0, 0 }, { 10, 10 }, { 20, 10 }, { 30, 0 } },        // an arch: up past both ends
                           Case { { 0, 0 }, { -10, 5 }, { 40, 5 }, { 30, 10 } },        // past both ends across, between them down
                           Case { { 0, 10 }, { 0, 0 }, { 30, 10 }, { 30, 0 } } }) {     // an S across, between its ends down
        Path path;
        path.moveTo(c.start);
        path.cubicTo(c.c1, c.c2, c.end);
        double x0 = c.start.x, x1 = x0, y0 = c.start.y, y1 = y0;
        for (int i = 1; i <= 100000; ++i) {
            const double t = i / 100000.0, u = 1 - t;
            const double x = u * u * u * c.start.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.end.x;
            const double y = u * u * u * c.start.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.end.y;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        const Rect b = path.boundingRect();
        EXPECT_NEAR(b.minX(), x0, 1e-6);
        EXPECT_NEAR(b.maxX(), x1, 1e-6);
        EXPECT_NEAR(b.minY(), y0, 1e-6);
        EXPECT_NEAR(b.maxY(), y1, 1e-6);
    }
}

// The bounds of every curve of `path`, sampled densely: what its kept bounds must match.
Rect sampledBounds(const Path& path) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    const auto add = [&](Point q) { x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y); };
    Point cur {}, start {};
    for (const auto& e : path.elements()) {
        const Point* q = e.points;
        for (int i = 0; i <= 20000; ++i) {
            const double t = i / 20000.0, u = 1 - t;
            if (e.verb == Path::Verb::quad) add({ u * u * cur.x + 2 * u * t * q[0].x + t * t * q[1].x, u * u * cur.y + 2 * u * t * q[0].y + t * t * q[1].y });
            if (e.verb == Path::Verb::cubic)
                add({ u * u * u * cur.x + 3 * u * u * t * q[0].x + 3 * u * t * t * q[1].x + t * t * t * q[2].x,
                      u * u * u * cur.y + 3 * u * u * t * q[0].y + 3 * u * t * t * q[1].y + t * t * t * q[2].y });
        }
        if (e.verb == Path::Verb::move) start = q[0];
        if (e.verb == Path::Verb::move || e.verb == Path::Verb::line) add(q[0]);
        cur = e.verb == Path::Verb::close ? start : e.verb == Path::Verb::cubic ? q[2] : e.verb == Path::Verb::quad ? q[1] : q[0];
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

// The bounds are kept as the path is built: they follow each element added, a copy extended apart from its original,
// a curve that starts where a closed subpath began, and a transform that turns the curves.
TEST(Path, KeptBoundsFollowThePathAsItIsBuiltCopiedAndTransformed) {
    Path p;
    EXPECT_EQ(p.boundingRect(), Rect {});
    p.lineTo({ 4, 2 });  // from the origin, moved to first
    EXPECT_EQ(p.boundingRect(), (Rect { 0, 0, 4, 2 }));
    p.addRoundedRect({ 10, 10, 30, 20 }, 6, CornerStyle::continuous);
    const Path before = p;
    p.close();
    p.quadTo({ -20, 40 }, { 0, 50 });  // from (10 + the corner's reach, 10), where the closed subpath began
    p.cubicTo({ 60, 80 }, { -40, -30 }, { 5, 5 });
    p.addArc({ 70, 0 }, 8, 0, std::numbers::pi, true);
    Path copy = before;
    copy.addEllipse({ -30, -30, 10, 10 });
    const Path turned = p.transformed(AffineTransform::rotation(0.5).concatenated(AffineTransform::translation(3, -7)));
    for (const Path* path : std::initializer_list<const Path*> { &before, &p, &copy, &turned }) {
        const Rect b = path->boundingRect(), expected = sampledBounds(*path);
        EXPECT_NEAR(b.minX(), expected.minX(), 1e-5);
        EXPECT_NEAR(b.minY(), expected.minY(), 1e-5);
        EXPECT_NEAR(b.maxX(), expected.maxX(), 1e-5);
        EXPECT_NEAR(b.maxY(), expected.maxY(), 1e-5);
    }
    EXPECT_EQ(before.boundingRect(), (Rect { 0, 0, 40, 30 }));
    EXPECT_FALSE(p == before);
}

TEST(AffineTransform, RotationAndInverseRoundTrip) {
    const auto t = AffineTransform::rotation(std::numbers::pi / 2).concatenated(AffineTransform::translation(5, 0));
    const Point p = t.apply({ 1, 0 });
    EXPECT_NEAR(p.x, 5, 1e-9);
    EXPECT_NEAR(p.y, 1, 1e-9);
    const Point back = t.inverted().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST(TextShaper, WrapsAtSpacesBreaksLongWordsAndTruncatesTheLastLine) {
    sim::FixedMetricTextShaper shaper;
    TextLayoutRequest rq;
    rq.font = Font::system(10);
    rq.maxWidth = 30;
    auto l = shaper.layout("ab cdef ghijklmnop", rq);
    ASSERT_EQ(l.lines.size(), 4u);
    EXPECT_EQ(l.lines[0].text, "ab");
    EXPECT_EQ(l.lines[1].text, "cdef");
    EXPECT_EQ(l.lines[2].text, "ghijkl");
    EXPECT_DOUBLE_EQ(l.lines[3].baseline, 38);
    rq.lineLimit = 2;
    l = shaper.layout("ab cdef ghijklmnop", rq);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[1].text, "cdef\xE2\x80\xA6");  // the space before the ellipsis goes
    EXPECT_TRUE(l.truncated);
    rq.maxHeight = 15;  // room for one line only
    l = shaper.layout("ab cdef", rq);
    EXPECT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(shaper.layout("", rq).size, (Size { 0, 10 }));
}

TEST(Bitmap, TheContentHashIsWorkedOutOnceSharedByCopiesAndFollowsThePixels) {
    std::vector<std::uint8_t> px(std::size_t(600) * 600 * 4, 7);
    const Bitmap cover(600, 600, px);
    const Bitmap copy = cover;
    const auto before = Bitmap::contentHashesComputed();
    const std::uint64_t h = cover.contentHash();
    EXPECT_EQ(copy.contentHash(), h);
    EXPECT_EQ(cover.contentHash(), h);
    EXPECT_EQ(Bitmap::contentHashesComputed() - before, 1u);

    // Another image of the same pixels hashes the same; one bit or the shape apart does not.
    EXPECT_EQ(Bitmap(600, 600, px).contentHash(), h);
    px[4 * 1234 + 2] ^= 1;
    EXPECT_NE(Bitmap(600, 600, px).contentHash(), h);
    EXPECT_NE(Bitmap(300, 1200, std::vector<std::uint8_t>(px.size(), 7)).contentHash(), h);
    EXPECT_NE(Bitmap(1, 1, { 0, 0, 0, 1 }).contentHash(), Bitmap(1, 1, { 0, 0, 0, 0 }).contentHash());
    EXPECT_EQ(Bitmap().contentHash(), 0u);
}

TEST(RecordingCanvas, KeepsTransformOpacityClipAndLayersPerCommand) {
    sim::RecordingCanvas c;
    c.save();
    c.translate(10, 5);
    c.multiplyOpacity(0.5);
    c.clip(Path::rect({ 0, 0, 4, 4 }), false);
    c.fill(Path::rect({ 1, 1, 2, 2 }), Color::rgb(1, 0, 0));
    c.restore();
    LayerStyle s;
    s.blendMode = BlendMode::destinationOut;
    c.beginLayer(s, { 0, 0, 10, 10 });
    c.drawText({ "hi", Font::system(10) }, { 2, 8 }, Color::rgb(1, 1, 1));
    c.endLayer();
    const auto fill = c.commands(sim::RecordingCanvas::Kind::fill);
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0]->bounds, (Rect { 11, 6, 2, 2 }));
    EXPECT_EQ(fill[0]->opacity, 0.5);
    EXPECT_EQ(fill[0]->clipBounds, (Rect { 10, 5, 4, 4 }));
    const auto text = c.texts("hi");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0]->layerDepth, 1);
    EXPECT_EQ(text[0]->opacity, 1);
    EXPECT_FALSE(text[0]->clipBounds.has_value());
    EXPECT_EQ(c.saveDepth(), 0);
}

}
}
