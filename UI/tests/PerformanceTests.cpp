// A panel of about two hundred views built, laid out and drawn through the Qt canvas; UI_bench times it.
#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/Element.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"
#include "UI/bench/ReadoutPanel.hpp"

// Qt last: its keyword macros clash with our Signal.
#include <QImage>

namespace tarnwick::ui {
namespace {

int countElements(const detail::Element& e) {
    int n = 1;
    e.forEachChild([&](detail::Element& c) { n += countElements(c); });
    return n;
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

}
}
