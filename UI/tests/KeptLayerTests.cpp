// Layers whose views did not change are put back from what the Qt canvas kept: what a panel shows after a
// change is what a fresh root draws.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "UI/KeptScaleEffect.hpp"
#include "UI/Materials.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

constexpr Size panelSize { 160, 120 };

// A card with its own shadow inside an outer one, as the island nests its layers.
struct Card {
    Color fill = Color::red;
    Color inner = Color::white;
    double shadow = 6;
    Point offset {};
    Size size { 70, 40 };
    Color neighbour = Color::yellow;  // a chip beside the card, inside the outer shadow
    double blur = 2;                   // the chip's own blur
};

View card(const Card& c) {
    return ZStack({
               Color::gray(0.3),
               RoundedRectangle(8)
                   .fill(c.fill)
                   .overlay(Circle().fill(c.inner).frame(size(12, 12)).shadow(Color::black, 2, 0, 1))
                   .frame(size(c.size.width, c.size.height))
                   .shadow(Color::black.opacity(0.5), c.shadow, 0, 3)
                   .offset(c.offset.x, c.offset.y),
               Capsule().fill(c.neighbour).frame(size(30, 12)).blur(c.blur).offset(0, 46),
           })
        .shadow(Color::black.opacity(0.3), 4);
}

// The pixels differing by more than one step between two images of one size.
int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = a.constScanLine(y);
        const auto* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x) n += std::abs(int(p[x]) - int(q[x])) > 1;
    }
    return n;
}

// A panel's root drawing into the image it keeps, as the desktop panels do.
struct Panel {
    QtTextShaper shaper;
    Root root;
    Size size;
    QImage store { int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied };

    explicit Panel(View view, Size s = panelSize, MainQueue* main = nullptr) : root(std::move(view), shaper, main), size(s) {
        root.layout(size);
        store.fill(Qt::transparent);
    }
    // Only what changed, unless `all`.
    void draw(bool all) {
        const Rect bounds { {}, size };
        const Rect damage = root.damage(bounds);
        if (!all && damage.isEmpty()) return;
        QPainterCanvas canvas(store, 2, all ? bounds : damage);
        root.draw(canvas);
        canvas.finish();
    }
    void show(View view) {
        root.setContent(std::move(view));
        root.update();
    }
};

QImage fresh(View view, Size size = panelSize) {
    QtTextShaper shaper;
    Root root(std::move(view), shaper, nullptr);
    root.layout(size);
    QImage image(int(size.width * 2), int(size.height * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainterCanvas canvas(image, 2);
    root.draw(canvas);
    canvas.finish();
    return image;
}

TEST(KeptLayers, AChangeInsideAKeptLayerShowsOnTheNextFrame) {
    QtTextShaper::ensureApplication();
    struct Case {
        const char* name;
        std::function<void(Card&)> change;
    };
    const std::vector<Case> cases {
        { "the colour under two shadows", [](Card& c) { c.fill = Color::blue; } },
        { "only the innermost layer's content", [](Card& c) { c.inner = Color::green; } },
        { "the layer moved", [](Card& c) { c.offset = { 14, -6 }; } },
        { "the layer resized", [](Card& c) { c.size = { 96, 56 }; } },
        { "the shadow itself", [](Card& c) { c.shadow = 12; } },
        { "a neighbour under the outer shadow", [](Card& c) { c.neighbour = Color::green; } },
        { "a neighbour's blur", [](Card& c) { c.blur = 5; } },
        { "a neighbour's blur taken off", [](Card& c) { c.blur = 0; } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Card before;
        Panel panel(card(before));
        panel.draw(true);
        panel.draw(true);  // put back from what the first frame kept
        Card after = before;
        k.change(after);
        panel.show(card(after));
        const QImage expected = fresh(card(after));
        panel.draw(false);
        EXPECT_EQ(differing(panel.store, expected), 0) << "drawn where it changed";
        panel.draw(true);
        EXPECT_EQ(differing(panel.store, expected), 0) << "drawn whole";
        // Back as it was: the first frame's results are gone, the layers are drawn again.
        panel.show(card(before));
        panel.draw(false);
        EXPECT_EQ(differing(panel.store, fresh(card(before))), 0) << "changed back";
    }
    QPainterCanvas::releaseLayerBuffers();
}

// What a kept layer holds is put back, not drawn again: a canvas view that draws from outside the views
// (which no view should) still shows its first colour while nothing tells the root it changed.
TEST(KeptLayers, AnUnchangedLayerIsNotDrawnAgain) {
    QtTextShaper::ensureApplication();
    auto colour = std::make_shared<Color>(Color { 1, 0, 0 });
    const View view = CanvasView([colour](DrawingContext& dc) { dc.canvas.fill(platform::Path::rect({ {}, dc.size }), *colour); })
                          .frame(size(40, 40))
                          .shadow(Color::black, 4);
    Panel panel(view);
    panel.draw(true);
    *colour = Color { 0, 0, 1 };
    panel.draw(true);
    const QColor centre = panel.store.pixelColor(int(panelSize.width), int(panelSize.height));
    EXPECT_GT(centre.redF(), 0.9);
    EXPECT_LT(centre.blueF(), 0.1);
    // Once the kept results are freed (the panels do so 8 s after they stop drawing), it is drawn again.
    QPainterCanvas::releaseLayerBuffers();
    panel.draw(true);
    EXPECT_GT(panel.store.pixelColor(int(panelSize.width), int(panelSize.height)).blueF(), 0.9);
    QPainterCanvas::releaseLayerBuffers();
}

// Frame after frame of changes inside what a shadow's shapes cover, as an animation in the island makes them: the
// outline stays, so from the second frame on the shadows around them (the card's, the dot's and the outer one over
// the opaque ground) are found kept rather than blurred again, and the panel still shows what a fresh root draws.
// A change of outline blurs again.
TEST(KeptLayers, AChangeWithinOpaqueShapesCastsTheShadowsTheyCast) {
    QtTextShaper::ensureApplication();
    QPainterCanvas::releaseLayerBuffers();
    Card c;
    Panel panel(card(c));
    panel.draw(true);
    const struct {
        const char* change;
        std::function<void(Card&, int)> apply;
        bool blursAgain;
    } steps[] = {
        { "the card's colour", [](Card& k, int i) { k.fill = i ? Color::blue : Color::green; }, false },
        { "the dot's colour", [](Card& k, int i) { k.inner = i ? Color::green : Color::yellow; }, false },
        { "the card's size", [](Card& k, int i) { k.size = { 76.0 + 4 * i, 42.0 + 2 * i }; }, true },
    };
    for (const auto& step : steps)
        for (int frame = 0; frame < 2; ++frame) {
            step.apply(c, frame);
            panel.show(card(c));
            const long before = QPainterCanvas::counts().blurs;
            panel.draw(false);
            if (frame == 1 && step.blursAgain) EXPECT_GT(QPainterCanvas::counts().blurs, before) << step.change;
            else if (frame == 1) EXPECT_EQ(QPainterCanvas::counts().blurs, before) << step.change;
            EXPECT_EQ(differing(panel.store, fresh(card(c))), 0) << step.change << ", frame " << frame;
        }
    QPainterCanvas::releaseLayerBuffers();
}

// Two squares far apart inside the same layers: the first's colour changes.
View apart(Color first, const std::function<View(View)>& layers) {
    return layers(ZStack(Alignment::topLeading, {
        Color::clear.frame(size(panelSize.width, panelSize.height)),
        Rectangle().fill(first).frame(size(20, 20)).offset(10, 10),
        Rectangle().fill(Color::blue).frame(size(20, 20)).offset(120, 80),
    }));
}

TEST(KeptLayers, AChangeInsideALayerDamagesOnlyWhereItsPixelsCanSpread) {
    QtTextShaper::ensureApplication();
    struct Case {
        const char* name;
        std::function<View(View)> layers;
        double spread;  // how far the layers carry a pixel, in points
    };
    const std::vector<Case> cases {
        { "a shadow", [](View v) { return v.shadow(Color::black, 4, 0, 3); }, 4 * 1.5 + 3 + 1 },
        { "a blur", [](View v) { return v.blur(3); }, 3 * 1.5 + 1 },
        { "a blur inside a shadow", [](View v) { return v.blur(2).shadow(Color::black, 4, 0, 3); }, (2 * 1.5 + 1) + (4 * 1.5 + 3 + 1) },
        { "a plain group", [](View v) { return v.compositingGroup(); }, 1 },
    };
    const Rect first { 10, 10, 20, 20 }, second { 120, 80, 20, 20 };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Panel panel(apart(Color::red, k.layers));
        panel.draw(true);
        panel.show(apart(Color::green, k.layers));
        const Rect damage = panel.root.damage({ {}, panelSize });
        EXPECT_TRUE(damage.contains(first));
        EXPECT_FALSE(damage.intersects(second));
        // The fill's antialiasing adds a point.
        const double reach = k.spread + 1;
        EXPECT_TRUE(first.insetBy(-reach - 0.01, -reach - 0.01).contains(damage)) << damage.minX() << "," << damage.minY() << " " << damage.width() << "x" << damage.height();
        panel.draw(false);
        EXPECT_EQ(differing(panel.store, fresh(apart(Color::green, k.layers))), 0);
    }
    QPainterCanvas::releaseLayerBuffers();
}

// Redrawing a layer where it changed draws only what can reach the change through the layer's shadow.
TEST(KeptLayers, WhatALayerHoldsAwayFromTheChangeIsNotDrawn) {
    QtTextShaper::ensureApplication();
    auto near = std::make_shared<int>(0), far = std::make_shared<int>(0);
    auto counted = [](std::shared_ptr<int> count) {
        return CanvasView([count](DrawingContext& dc) {
            ++*count;
            dc.canvas.fill(platform::Path::rect({ {}, dc.size }), Color::white);
        });
    };
    auto scene = [&](Color changing) {
        return ZStack(Alignment::topLeading, {
                   Color::clear.frame(size(panelSize.width, panelSize.height)),
                   Rectangle().fill(changing).frame(size(20, 20)).offset(10, 10),
                   counted(near).frame(size(10, 10)).offset(44, 10),
                   counted(far).frame(size(10, 10)).offset(130, 90),
               })
            .shadow(Color::black, 4, 0, 3);
    };
    Panel panel(scene(Color::red));
    panel.draw(true);
    panel.show(scene(Color::green));
    const Rect damage = panel.root.damage({ {}, panelSize });  // records the frame, which draws every view
    *near = *far = 0;
    QPainterCanvas canvas(panel.store, 2, damage);
    panel.root.draw(canvas);
    canvas.finish();
    EXPECT_EQ(*near, 1) << "within the shadow's reach of the change";
    EXPECT_EQ(*far, 0);
    EXPECT_EQ(differing(panel.store, fresh(scene(Color::green))), 0);
    QPainterCanvas::releaseLayerBuffers();
}

// Pixels that differ at all between two images of one size.
int unequal(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) n += p[x] != q[x];
    }
    return n;
}

// Large enough that the canvas keeps its layers' own images, to draw them again in part.
constexpr Size largePanel { 440, 320 };

// A card under a shadow, as the island holds its panes: a plate with a label and a dot, which a scroll step
// moves, inside a mask that fades the card's lower edge.
struct Pane {
    double dot = 0;      // how far the content moved
    double fade = 0.4;   // where the mask's fade starts
    bool masked = true;
};

View pane(const Pane& p) {
    View content = ZStack(Alignment::topLeading, {
                       RoundedRectangle(10).fill(Color::gray(0.8)).frame(size(380, 260)),
                       Text("Drop files here").font(Font::system(13)).foregroundStyle(Color::black).offset(12, 10),
                       Circle().fill(Color::blue).frame(size(24, 24)).offset(40, 90),
                   })
                       .offset(0, p.dot)
                       .frame(size(380, 260), Alignment::topLeading)
                       .clipShape(Rectangle());
    if (p.masked)
        content = content.mask(Rectangle().fill(LinearGradient { Gradient::colors({ Color::black, Color::black, Color::clear }), UnitPoint::top(),
                                                                 UnitPoint { 0.5, 1 + p.fade } }));
    return ZStack({ Color::clear.frame(size(largePanel.width, largePanel.height)),
                    ZStack(Alignment::topLeading, { RoundedRectangle(14).fill(Color::white.opacity(0.7)).frame(size(400, 280)), content.offset(10, 10) })
                        .frame(size(400, 280)) })
        .shadow(Color::black.opacity(0.4), 8, 0, 4);
}

// A layer whose content changed in part is drawn again only there, over what it held: frame after frame, the
// same pixels as that layer drawn again whole for the same damage, with nothing kept from before.
TEST(KeptLayers, ALayerDrawnAgainWhereItChangedMatchesItDrawnAfresh) {
    QtTextShaper::ensureApplication();
    struct Case {
        const char* name;
        std::vector<Pane> frames;
    };
    // Back and forth, as a scroll step and its return are: the second step's damage is the first's, so the
    // layers drawn then are drawn again in part.
    const std::vector<Case> cases {
        { "content moving inside a mask that stays", { { 0 }, { 6 }, { 0 }, { 6 }, { 0 } } },
        { "the mask changing with the content", { { 0, 0.4 }, { 6, 0.2 }, { 0, 0.4 }, { 6, 0.2 } } },
        { "content moving under the shadow alone", { { 0, 0.4, false }, { 30, 0.4, false }, { 0, 0.4, false }, { 30, 0.4, false } } },
        { "a mask that comes and goes", { { 0, 0.4, false }, { 6, 0.4, true }, { 0, 0.4, false }, { 6, 0.4, true } } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Panel kept(pane(k.frames[0]), largePanel), afresh(pane(k.frames[0]), largePanel);
        kept.draw(true);
        afresh.draw(true);
        for (std::size_t i = 1; i < k.frames.size(); ++i) {
            SCOPED_TRACE(i);
            kept.show(pane(k.frames[i]));
            afresh.show(pane(k.frames[i]));
            const Rect damage = kept.root.damage({ {}, largePanel });
            ASSERT_FALSE(damage.isEmpty());
            QPainterCanvas drawn(kept.store, 2, damage);
            kept.root.draw(drawn);
            drawn.finish();
            // Not asked what changed first, the root draws its layers afresh.
            QPainterCanvas reference(afresh.store, 2, damage);
            afresh.root.draw(reference);
            reference.finish();
            EXPECT_EQ(unequal(kept.store, afresh.store), 0);
        }
    }
    QPainterCanvas::releaseLayerBuffers();
}

// What a frame draws over pixels nothing drew on yet is copied in, and what a region or a layer image held is
// cleared only where drawing reaches it: over a panel and layer images that held other pixels, a region shows
// the same pixels as over clear ones with fresh layer images, and nothing outside it changes.
TEST(KeptLayers, ARegionDrawnOverWhatItHeldMatchesItDrawnOverClearPixels) {
    QtTextShaper::ensureApplication();
    // A plate that fades in and out, its middle at full alpha, as the island's panes fade at their edges.
    const auto faded = [](View v, double edge) {
        return v.mask(VStack(0, {
            Rectangle().fill(LinearGradient { Gradient::colors({ Color::clear, Color::black }), UnitPoint::top(), UnitPoint::bottom() }).frame(size(120, edge)),
            Rectangle().fill(Color::black).frame(size(120, 80 - 2 * edge)),
            Rectangle().fill(LinearGradient { Gradient::colors({ Color::black, Color::clear }), UnitPoint::top(), UnitPoint::bottom() }).frame(size(120, edge)),
        }));
    };
    const auto plate = [](Color c, double x) {
        return ZStack(Alignment::topLeading, {
            RoundedRectangle(6).fill(c.opacity(0.7)).frame(size(120, 80)),
            Circle().fill(Color::blue).frame(size(16, 16)).offset(x, 30),
        });
    };
    struct Case {
        const char* name;
        std::function<View(Color, double)> view;  // the colour and place of what it holds
    };
    const std::vector<Case> cases {
        { "a shadow over the whole region", [&](Color c, double x) { return plate(c, x).frame(size(120, 80)).shadow(Color::black.opacity(0.5), 10, 0, 3); } },
        { "a mask with a full-alpha middle", [&](Color c, double x) { return faded(plate(c, x), 12).frame(size(120, 80)).shadow(Color::black.opacity(0.4), 6); } },
        { "a mask off the pixel grid", [&](Color c, double x) { return faded(plate(c, x), 12.3).offset(0.3, 0.45).frame(size(120, 80)); } },
        { "a mask drawn at half opacity", [&](Color c, double x) { return faded(plate(c, x), 12).opacity(0.5).frame(size(120, 80)).shadow(Color::black, 4); } },
        { "a layer inside a shadowed layer", [&](Color c, double x) { return plate(c, x).compositingGroup().blur(1).frame(size(120, 80)).shadow(Color::black, 8, 0, 2); } },
        { "a shadow only in part inside the region", [&](Color c, double x) { return plate(c, x).frame(size(120, 80)).shadow(Color::black, 3).offset(-40, -30); } },
    };
    // Whole points and a half one, so the region's edges fall on and between the image's pixels.
    const Rect region { 9, 6.5, 141, 104.25 };
    const QRgb held = qRgba(200, 0, 200, 255);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QPainterCanvas::releaseLayerBuffers();
        Panel clear(k.view(Color::white, 20));
        {
            QPainterCanvas canvas(clear.store, 2, region);
            clear.root.draw(canvas);
            canvas.finish();
        }
        // Another panel's frame leaves its pixels in the layer images first.
        QPainterCanvas::releaseLayerBuffers();
        Panel other(k.view(Color::red, 70));
        other.draw(true);
        Panel drawn(k.view(Color::white, 20));
        drawn.store.fill(held);
        QPainterCanvas canvas(drawn.store, 2, region);
        drawn.root.draw(canvas);
        // What the canvas hands back once it has finished, while it is still there.
        const QImage& image = canvas.finish();
        const QRect inside = QRectF(region.minX() * 2, region.minY() * 2, region.width() * 2, region.height() * 2).toAlignedRect();
        int wrong = 0, touched = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
                if (inside.contains(x, y)) wrong += p != reinterpret_cast<const QRgb*>(clear.store.constScanLine(y))[x];
                else touched += p != held;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(touched, 0);
    }
    QPainterCanvas::releaseLayerBuffers();
}

// What a layer held where its content did not change stands: a canvas view that draws from outside the views
// (which no view should) keeps its first colour beside a change, within the reach of the layer's shadow.
TEST(KeptLayers, WhatALayerHeldBesideAChangeIsNotDrawnAgain) {
    QtTextShaper::ensureApplication();
    auto colour = std::make_shared<Color>(Color { 1, 0, 0 });
    const auto scene = [colour](double dot) {
        return ZStack(Alignment::topLeading, {
                   Color::clear.frame(size(largePanel.width, largePanel.height)),
                   CanvasView([colour](DrawingContext& dc) { dc.canvas.fill(platform::Path::rect({ {}, dc.size }), *colour); })
                       .frame(size(360, 280))
                       .offset(20, 10),
                   Rectangle().fill(Color::white).frame(size(260, 240)).offset(60 + dot, 30),
               })
            .shadow(Color::black, 4, 0, 2);
    };
    Panel panel(scene(0), largePanel);
    panel.draw(true);
    panel.show(scene(4));
    panel.draw(false);
    // The step back damages what the step did: the layer drawn then is drawn again only around the square. The
    // colour changes once the frame is recorded, so nothing tells the root.
    panel.show(scene(0));
    const Rect damage = panel.root.damage({ {}, largePanel });
    *colour = Color { 0, 0, 1 };
    // Inside the damage, within the shadow's reach of the square's old and new places.
    const Point beside { 55, 150 };
    ASSERT_TRUE(damage.contains(beside));
    panel.draw(false);
    const QColor seen = panel.store.pixelColor(int(beside.x * 2), int(beside.y * 2));
    EXPECT_GT(seen.redF(), 0.9);
    EXPECT_LT(seen.blueF(), 0.1);
    QPainterCanvas::releaseLayerBuffers();
}

// A glass plate over a colour that goes and comes back, as a hover's plate does: while the colour behind it
// stayed, its blur is put back; changed while the plate was away, the plate shows the new colour.
TEST(KeptLayers, AGlassPlateThatComesBackShowsWhatIsBehindItNow) {
    QtTextShaper::ensureApplication();
    const auto scene = [](Color behind, bool plate) {
        return ZStack({
                   Color::gray(0.3),
                   Rectangle().fill(behind).frame(size(60, 40)).offset(-20, 0),
                   plate ? View(GlassEffectView::material(Material::regular, 12).frame(size(90, 50))) : View(EmptyView()),
               })
            .shadow(Color::black.opacity(0.3), 4);
    };
    struct Case {
        const char* name;
        Color whileAway;
    };
    for (const auto& k : { Case { "the same colour behind", Color::red }, Case { "another colour behind", Color::green } }) {
        SCOPED_TRACE(k.name);
        Panel panel(scene(Color::red, true));
        panel.draw(true);
        panel.show(scene(Color::red, false));
        panel.draw(false);
        panel.show(scene(k.whileAway, false));
        panel.draw(false);
        panel.show(scene(k.whileAway, true));
        panel.draw(false);
        EXPECT_EQ(differing(panel.store, fresh(scene(k.whileAway, true))), 0);
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A shadow that casts nothing and a mask that draws nothing draw what their layer would, without one: a layer is
// drawn again on every frame in which what lies behind its content changes.
TEST(KeptLayers, AClearShadowAndAMaskThatDrawsNothingMakeNoLayer) {
    QtTextShaper::ensureApplication();
    const auto red = [] { return Rectangle().fill(Color::red).frame(size(60, 40)); };
    const auto leftHalf = ZStack(Alignment::leading, { Color::clear.frame(size(60, 40)), Rectangle().fill(Color::red).frame(size(30, 40)) });
    const auto nothing = [](const Rect&, const std::vector<double>&) { return Path(); };
    struct Case {
        const char* name;
        View view;
        View looksLike;
        long layers;
    };
    const std::vector<Case> cases {
        { "a clear shadow", red().shadow(Color::clear, 0), red(), 0 },
        { "a clear shadow with a radius", red().shadow(Color::clear, 8, 0, 4), red(), 0 },
        { "a clear mask", red().mask(Color::clear), Color::clear.frame(size(60, 40)), 0 },
        { "a mask of an empty shape", red().mask(Shape(std::vector<double> { 0 }, nothing)), Color::clear.frame(size(60, 40)), 0 },
        { "a rectangle mask", red().mask(Rectangle().frame(size(30, 40)), Alignment::leading), leftHalf, 1 },
        { "a shadow that casts one", red().shadow(Color::black, 4), red().shadow(Color::black, 4), 1 },
        { "a rounded mask", red().mask(RoundedRectangle(8)), red().mask(RoundedRectangle(8)), 1 },
        { "a faint mask", red().mask(Rectangle().fill(Color::black.opacity(0.5))), red().opacity(0.5), 1 },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto scene = [](View v) { return ZStack({ Color::gray(0.3), std::move(v) }); };
        const long before = QPainterCanvas::counts().layersDrawn;
        const QImage drawn = fresh(scene(k.view));
        EXPECT_EQ(QPainterCanvas::counts().layersDrawn - before, k.layers);
        EXPECT_LE(differing(drawn, fresh(scene(k.looksLike))), 8);
    }
    QPainterCanvas::releaseLayerBuffers();
}

class Motion : public ObservableObject {
public:
    Published<bool> moved { this, false };
    Published<bool> faded { this, false };
};

// A shadowed card turns while a neighbour fades for longer: frames in motion put its kept pixels back resampled,
// and once nothing moves the panel shows it exactly as a fresh root draws it.
TEST(KeptLayers, ALayerPutBackResampledInMotionIsDrawnExactlyAtRest) {
    QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    auto motion = std::make_shared<Motion>();
    struct Scene {
        std::shared_ptr<Motion> motion;
        View body(const Environment&) const {
            return ZStack({ Color::gray(0.3),
                            RoundedRectangle(8)
                                .fill(Color::red)
                                .frame(size(60, 40))
                                .shadow(Color::black.opacity(0.5), 6, 0, 3)
                                .rotationEffect(Angle::degrees(motion->moved.get() ? 7 : 0)),
                            Circle().fill(Color::yellow).frame(size(12, 12)).opacity(motion->faded.get() ? 0.2 : 1).offset(0, 46) })
                .observe(*motion);
        }
    };
    Panel panel(View(Scene { motion }), panelSize, &loop.main());
    panel.draw(true);
    withAnimation(Animation::linear(0.2), [&] { motion->moved = true; });
    withAnimation(Animation::linear(0.5), [&] { motion->faded = true; });
    const auto before = QPainterCanvas::counts();
    for (int i = 0; i < 40; ++i) {
        loop.advance(1.0 / 60);
        panel.draw(false);
    }
    EXPECT_GT(QPainterCanvas::counts().layersPutBack, before.layersPutBack) << "the card went back resampled";
    auto settled = std::make_shared<Motion>();
    settled->moved = true;
    settled->faded = true;
    EXPECT_EQ(differing(panel.store, fresh(View(Scene { settled }))), 0);
    QPainterCanvas::releaseLayerBuffers();
}

// A turning card inside a layer whose frame reaches far past the panel: the frame at rest draws again only around
// what the panel shows, not all the layer's bounds that motion noted, and shows it as a fresh root draws it.
TEST(KeptLayers, TheFrameAtRestDrawsAgainOnlyWhereThePanelDraws) {
    QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    auto motion = std::make_shared<Motion>();
    struct Scene {
        std::shared_ptr<Motion> motion;
        View body(const Environment&) const {
            return ZStack({ RoundedRectangle(6)
                                .fill(Color::red)
                                .frame(size(40, 24))
                                .shadow(Color::black.opacity(0.5), 4, 0, 2)
                                .rotationEffect(Angle::degrees(motion->moved.get() ? 7 : 0)) })
                .frame(size(600, 600))
                .shadow(Color::black.opacity(0.3), 3)
                .observe(*motion);
        }
    };
    Panel panel(View(Scene { motion }), panelSize, &loop.main());
    panel.draw(true);
    withAnimation(Animation::linear(0.2), [&] { motion->moved = true; });
    const auto before = QPainterCanvas::counts();
    Rect last;
    for (int i = 0; i < 30; ++i) {
        loop.advance(1.0 / 60);
        if (const Rect d = panel.root.damage({ {}, panelSize }); !d.isEmpty()) last = d;
        panel.draw(false);
    }
    ASSERT_GT(QPainterCanvas::counts().layersPutBack, before.layersPutBack) << "the card went back resampled in motion";
    ASSERT_FALSE(last.isEmpty());
    EXPECT_FALSE(last.contains(Point { 2, 2 })) << last.minX() << " " << last.minY() << " " << last.width() << " " << last.height();
    EXPECT_LT(last.width() * last.height(), panelSize.width * panelSize.height / 2);
    auto settled = std::make_shared<Motion>();
    settled->moved = true;
    EXPECT_EQ(differing(panel.store, fresh(View(Scene { settled }))), 0);
    QPainterCanvas::releaseLayerBuffers();
}

// A plate whose shadow falls at a fraction of a pixel (so it is cast whole, not only where the region lands) with a
// small square over it, the square's colour changing in place and then the square moving by a fraction of a point.
View plateUnder(Point square, Color colour) {
    return ZStack(Alignment::topLeading, {
        Color::clear.frame(size(panelSize.width, panelSize.height)),
        RoundedRectangle(8).fill(Color::red).frame(size(90, 60)).shadow(Color::black.opacity(0.5), 6, 0, 2.75).offset(10, 10),
        Rectangle().fill(colour).frame(size(8, 8)).offset(square.x, square.y),
    });
}

// A region that reaches a device pixel past the one a kept layer was drawn for (the square settling at a fraction of
// a pixel) puts the layer back: its content was drawn around the clip as far as its shadow reads, and further. The
// frame is, byte for byte, the one a canvas that kept nothing draws; two pixels past, the layer is drawn again.
TEST(KeptLayers, ARegionGrownByAPixelPutsTheLayerBack) {
    QtTextShaper::ensureApplication();
    const Point at { 20.1, 20.1 };
    const struct {
        const char* name;
        Point to;
        bool putBack;
    } cases[] = {
        { "at the left and the top", { 19.9, 19.9 }, true },
        { "at the right", { 20.6, 20.1 }, true },
        { "two pixels at the left", { 19.4, 20.1 }, false },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Panel kept(plateUnder(at, Color::blue)), anew(plateUnder(at, Color::blue));
        for (Panel* p : { &anew, &kept }) {
            p->draw(true);
            // Drawn again for the square's region alone.
            QPainterCanvas::releaseLayerBuffers();
            p->show(plateUnder(at, Color::green));
            p->draw(false);
            p->show(plateUnder(k.to, Color::green));
        }
        const auto before = QPainterCanvas::counts();
        kept.draw(false);
        const auto after = QPainterCanvas::counts();
        EXPECT_EQ(after.layersPutBack - before.layersPutBack, k.putBack ? 1 : 0);
        EXPECT_EQ(after.layersDrawn - before.layersDrawn, k.putBack ? 0 : 1);
        QPainterCanvas::releaseLayerBuffers();
        anew.draw(false);
        EXPECT_TRUE(kept.store == anew.store);
        EXPECT_EQ(differing(kept.store, fresh(plateUnder(k.to, Color::green))), 0);
        QPainterCanvas::releaseLayerBuffers();
    }
}


// A card of six bands held at a kept scale (a tile waiting to come in) while a dot slides along its top band.
struct WaitingCard {
    std::shared_ptr<Motion> dot;
    View body(const Environment&) const {
        Views bands;
        for (int i = 0; i < 6; ++i) bands.push_back(Rectangle().fill(Color::gray(0.2 + 0.1 * i)).frame(size(120, 15)));
        const View content = ZStack({ View(VStack(0, std::move(bands))),
                                      Circle().fill(Color::white).frame(size(10, 10)).offset(dot->moved.get() ? 40 : -40, -38) });
        return keptScaleEffect(content, 0.88, UnitPoint::top()).observe(*dot);
    }
};

// Each step in motion draws again only the bands the dot moves over into what was kept of the card at rest size, and
// shows what the same step drawn whole shows where nothing was kept to draw over.
TEST(KeptLayers, AScaledCardWhoseDotMovesIsDrawnAgainOnlyAroundTheDot) {
    QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    auto dot = std::make_shared<Motion>();
    Panel panel(View(WaitingCard { dot }), panelSize, &loop.main());
    Panel whole(View(WaitingCard { dot }), panelSize, &loop.main());
    panel.draw(true);
    whole.draw(true);
    withAnimation(Animation::linear(0.5), [&] { dot->moved = true; });
    constexpr long cardPixels = 240 * 180;
    for (int step = 0; step < 20; ++step) {
        loop.advance(1.0 / 60);
        const auto before = QPainterCanvas::counts();
        panel.draw(false);
        const long filled = QPainterCanvas::counts().pixelsFilled - before.pixelsFilled;
        // The first step, and one after the kept images went, draw the card whole.
        if (step % 5 != 0) EXPECT_LT(filled, cardPixels / 2) << "step " << step;
        const bool compared = step % 5 == 4;
        if (compared) QPainterCanvas::releaseLayerBuffers();
        whole.draw(false);
        if (compared) EXPECT_EQ(differing(panel.store, whole.store), 0) << "step " << step;
    }
    QPainterCanvas::releaseLayerBuffers();
}

// A shadowed card sharpening from an entrance's blur: once the blur is too small to need a layer, the card's shadow
// layer, named as before, goes back as it was kept rather than being drawn and cast again.
TEST(KeptLayers, ABlurThatFadesOutOfItsLayerLeavesTheLayersInsideKept) {
    QtTextShaper::ensureApplication();
    VirtualRunLoop loop;
    auto blur = std::make_shared<Motion>();
    struct Scene {
        std::shared_ptr<Motion> blur;
        View body(const Environment&) const {
            const View card = RoundedRectangle(8).fill(Color::red).frame(size(60, 40)).shadow(Color::black.opacity(0.5), 6, 0, 3);
            return fadingBlur(card, blur->faded.get() ? 0 : 2.5).observe(*blur);
        }
    };
    Panel panel(View(Scene { blur }), panelSize, &loop.main());
    panel.draw(true);
    withAnimation(Animation::linear(0.3), [&] { blur->faded = true; });
    int withoutBlurLayer = 0;
    for (int step = 0; step < 30; ++step) {
        loop.advance(1.0 / 60);
        const auto before = QPainterCanvas::counts();
        panel.draw(false);
        const auto after = QPainterCanvas::counts();
        if (after.layersDrawn == before.layersDrawn && after.layersPutBack > before.layersPutBack) ++withoutBlurLayer;
        EXPECT_EQ(after.shadowsCast, before.shadowsCast) << "step " << step;
    }
    EXPECT_GT(withoutBlurLayer, 0) << "the blur left its layer before it ended";
    QPainterCanvas::releaseLayerBuffers();
}

}
}
