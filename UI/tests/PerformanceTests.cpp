// A panel of about two hundred views built, laid out and drawn through the Qt canvas; UI_bench times it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Element.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"
#include "UI/bench/ReadoutPanel.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tarnwick::ui {
namespace {

int countElements(const detail::Element& e) {
    int n = 1;
    e.forEachChild([&](detail::Element& c) { n += countElements(c); });
    return n;
}

// A frame of `root` drawn whole into a cleared `backing` at 2 px a point, as a panel draws it; a copy of it.
QImage drawFrame(Root& root, QImage& backing) {
    backing.fill(Qt::transparent);
    platform::desktop::QPainterCanvas canvas(backing, 2);
    root.draw(canvas);
    canvas.finish();
    return backing.copy();
}

TEST(Performance, TwoHundredViewsAreLaidOutAndDrawn) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    Root root(bench::readoutPanel(), shaper, nullptr);
    root.layout({ 320, 460 });
    EXPECT_GE(countElements(*root.rootElement()), 180);

    // Drawn into one backing image, as a panel does: the panel's dark gradient covers it.
    QImage backing(640, 920, QImage::Format_ARGB32_Premultiplied);
    backing.fill(Qt::transparent);
    platform::desktop::QPainterCanvas canvas(backing, 2);
    root.draw(canvas);
    canvas.finish();
    EXPECT_EQ(qAlpha(backing.pixel(320, 460)), 255);
}

// A shape builds its path once while its frame stays: frames drawn again at the same place build none, and one that
// moves it builds it anew.
TEST(Performance, AShapeBuildsItsPathOnceWhileItsFrameStays) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    int built = 0;
    const auto shape = Shape([&built](const Rect& r) {
        ++built;
        platform::Path p;
        p.addRoundedRect(r, 4);
        return p;
    });
    Root root(shape.fill(Color::blue).frame(ui::size(30, 12)), shaper, nullptr);
    QImage backing(200, 160, QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] { return drawFrame(root, backing); };
    root.layout({ 100, 40 });
    const QImage first = frame();
    frame();
    EXPECT_EQ(built, 1);
    EXPECT_EQ(frame(), first);
    root.layout({ 100, 80 });
    frame();
    EXPECT_EQ(built, 2) << "centred lower, it stands elsewhere";
}

// Symbols are drawn once into stamps of their own, in their colour, scale and place within a pixel, and copied in
// after: a second frame of the same views, through a canvas of its own, draws none of them afresh.
TEST(Performance, ASecondFrameOfTheSameViewsDrawsNoSymbolAfresh) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    // Symbols at a size no other test draws, so their stamps are this test's own.
    Root root(HStack({ Image::system("airplane"), Text(verbatim, "beside"), Image::system("star.fill") }).font(Font::system(23)), shaper, nullptr);
    root.layout({ 200, 100 });
    QImage backing(400, 200, QImage::Format_ARGB32_Premultiplied);
    const auto frame = [&] { return drawFrame(root, backing); };
    const long before = platform::desktop::QPainterCanvas::stampsDrawn();
    const QImage first = frame();
    const long drawn = platform::desktop::QPainterCanvas::stampsDrawn() - before;
    EXPECT_GE(drawn, 2);  // each symbol's shapes
    const QImage second = frame();
    EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, drawn);
    EXPECT_EQ(first, second);
}

// A rounded rectangle (a chip) is kept as a stamp the second time it comes alike, in its colour, scale and place within
// a pixel, by any canvas; the first time it is drawn as its stamp will be, so the two leave the same pixels, which are
// those of filling it straight, to rounding. One that changes on every frame (a bar growing) keeps no stamp.
TEST(Performance, ARoundedRectangleIsKeptAsAStampTheSecondTimeItComesAlike) {
    platform::desktop::QtTextShaper::ensureApplication();
    const platform::Color ink { 0.2, 0.5, 0.9, 1 };
    const platform::Color background { 0.1, 0.15, 0.2, 1 };
    // A size no other test fills, so its stamps are this test's own.
    const auto chip = [](Point origin, double width) {
        platform::Path path;
        path.addRoundedRect({ origin.x, origin.y, width, 10.25 }, 3.5, platform::CornerStyle::circular);
        return path;
    };
    const auto fillOnce = [&](const platform::Path& path, const platform::Color& under) {
        QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
        platform::desktop::QPainterCanvas canvas(image, 2, under);
        canvas.fill(path, ink);
        canvas.finish();
        return image;
    };
    for (const Point origin : { Point { 10, 20 }, Point { 10.3, 20.6 }, Point { 31.75, 7.25 } }) {
        SCOPED_TRACE(std::to_string(origin.x) + "," + std::to_string(origin.y));
        const long before = platform::desktop::QPainterCanvas::stampsDrawn();
        const QImage first = fillOnce(chip(origin, 14.5), background);
        EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, 0);
        const QImage second = fillOnce(chip(origin, 14.5), background);
        EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, 1);
        EXPECT_EQ(first, second);
        // The same chip two points on is the same stamp.
        fillOnce(chip({ origin.x + 2, origin.y + 2 }, 14.5), background);
        EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, 1);
        QImage straight(120, 80, QImage::Format_ARGB32_Premultiplied);
        straight.fill(QColor::fromRgbF(0.1f, 0.15f, 0.2f, 1));
        {
            QPainter p(&straight);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(2, 2);
            QPainterPath q;
            q.addRoundedRect(QRectF(origin.x, origin.y, 14.5, 10.25), 3.5, 3.5);
            p.fillPath(q, QColor::fromRgbF(0.2f, 0.5f, 0.9f, 1));
        }
        int largest = 0, inked = 0;
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x) {
                const QRgb a = second.pixel(x, y), b = straight.pixel(x, y);
                inked += qBlue(b) > 150;
                largest = std::max({ largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                     std::abs(qAlpha(a) - qAlpha(b)) });
            }
        EXPECT_GT(inked, 300);
        EXPECT_LE(largest, 2);
    }
    // A bar that grows on every frame comes alike no second time.
    const long before = platform::desktop::QPainterCanvas::stampsDrawn();
    for (int frame = 0; frame < 30; ++frame) fillOnce(chip({ 4, 4 }, 20 + frame * 0.37), { 0, 0, 0, 0 });
    EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, 0);
}

// A chip that moves a tenth of a pixel a frame, drawn twice a frame (by two canvases), is kept as a stamp at a few
// places within a pixel and copied in from one made once at the others: not a stamp for each place it passes.
TEST(Performance, AMovingShapeKeepsStampsAtAFewPlacesWithinAPixel) {
    platform::desktop::QtTextShaper::ensureApplication();
    const platform::Color ink { 0.7, 0.2, 0.4, 1 };
    const long before = platform::desktop::QPainterCanvas::stampsDrawn();
    QImage image(160, 60, QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame < 40; ++frame)
        for (int canvas = 0; canvas < 2; ++canvas) {
            platform::Path path;
            // A size no other test fills, so its stamps are this test's own.
            path.addRoundedRect({ 8 + frame * 0.05, 6, 17.25, 9.5 }, 3.25, platform::CornerStyle::circular);
            platform::desktop::QPainterCanvas c(image, 2, platform::Color { 0, 0, 0, 0 });
            c.fill(path, ink);
            c.finish();
        }
    const long drawn = platform::desktop::QPainterCanvas::stampsDrawn() - before;
    EXPECT_GE(drawn, 1) << "a shape drawn twice alike is kept";
    EXPECT_LE(drawn, 4) << "of the 40 places it passed";
}

// A shape copied in from its stamp leaves the pixels that filling it straight onto the image leaves, to rounding, over
// clear pixels and opaque ones.
TEST(Performance, AStampedShapeMatchesTheShapeFilledStraight) {
    platform::desktop::QtTextShaper::ensureApplication();
    const platform::Color ink { 0.9, 0.4, 0.1, 0.8 };
    const long before = platform::desktop::QPainterCanvas::stampsDrawn();
    for (const platform::Color background : { platform::Color { 0, 0, 0, 0 }, platform::Color { 0.1, 0.15, 0.2, 1 } })
        // Origins off the pixel grid, each a stamp of its own.
        for (const Point origin : { Point { 10, 20 }, Point { 10.3, 20.6 }, Point { 31.75, 7.25 } }) {
            SCOPED_TRACE(std::to_string(origin.x) + "," + std::to_string(origin.y) + " over alpha " + std::to_string(background.alpha));
            // Two rings: a shape of a symbol's many elements, which is stamped.
            platform::Path ring;
            ring.addEllipse({ origin.x, origin.y, 13.5, 9.25 });
            ring.addEllipse({ origin.x + 3, origin.y + 2, 7.5, 5.25 });
            QImage stamped(120, 80, QImage::Format_ARGB32_Premultiplied);
            {
                platform::desktop::QPainterCanvas canvas(stamped, 2, background);
                canvas.fill(ring, ink);
                canvas.finish();
            }
            QImage straight(120, 80, QImage::Format_ARGB32_Premultiplied);
            straight.fill(QColor::fromRgbF(0.1f, 0.15f, 0.2f, float(background.alpha)));
            {
                QPainter p(&straight);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(2, 2);
                QPainterPath q;
                q.setFillRule(Qt::WindingFill);
                q.addEllipse(QRectF(origin.x, origin.y, 13.5, 9.25));
                q.addEllipse(QRectF(origin.x + 3, origin.y + 2, 7.5, 5.25));
                p.fillPath(q, QColor::fromRgbF(0.9f, 0.4f, 0.1f, 0.8f));
            }
            int largest = 0, inked = 0;
            for (int y = 0; y < straight.height(); ++y)
                for (int x = 0; x < straight.width(); ++x) {
                    const QRgb a = reinterpret_cast<const QRgb*>(stamped.constScanLine(y))[x], b = reinterpret_cast<const QRgb*>(straight.constScanLine(y))[x];
                    inked += qRed(b) > 60;
                    largest = std::max({ largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                                         std::abs(qAlpha(a) - qAlpha(b)) });
                }
            EXPECT_GT(inked, 100);
            EXPECT_LE(largest, 2);
        }
    // A stamp for each origin, drawn once and copied in over both backgrounds.
    EXPECT_EQ(platform::desktop::QPainterCanvas::stampsDrawn() - before, 3);
}

}
}
