#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "UI/Materials.hpp"
#include "UI/Damage.hpp"
#include "UI/PlatformViewHost.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using Kind = platform::sim::RecordingCanvas::Kind;

class Board : public ObservableObject {
public:
    Published<std::string> label { this, "Ready" };
    Published<double> shift { this, 0 };
    Published<bool> redBehind { this, true };
    Published<bool> plate { this, true };  // the material shows
    std::string note { "-" };               // read by a geometry reader, announced by the board itself
};

// Twenty rows of ten fixed cells (texts, symbols and shapes), one text reading the board's label, and a
// material over the top right corner.
struct Grid {
    Board& board;
    View body(const Environment&) const {
        Views rows;
        for (int r = 0; r < 20; ++r) {
            Views cells;
            for (int c = 0; c < 10; ++c) {
                View cell;
                if (r == 5 && c == 5) cell = Text(verbatim, board.label.get());
                else if (c % 3 == 0) cell = Text(verbatim, std::to_string(r * 10 + c));
                else if (c % 3 == 1) cell = Image::system("star.fill");
                else cell = Circle().fill(Color::blue).frame(ui::size(8, 8));
                if (r == 12 && c == 2) cell = cell.offset(board.shift.get(), 0);
                cells.push_back(cell.frame(ui::size(60, 16)));
            }
            rows.push_back(HStack(VerticalAlignment::center, 0, cells));
        }
        return ZStack(Alignment::topTrailing, {
                   Color(board.redBehind.get() ? Color::red : Color::green).frame(ui::size(60, 40)),
                   VStack(HorizontalAlignment::center, 0, rows),
                   board.plate.get() ? View(GlassEffectView::material(Material::regular, 8).frame(ui::size(120, 40))) : View(EmptyView()),
               })
            .observe(board);
    }
};

// A Sim panel that shows a root, drawn once whole; `displayed` draws what comes next.
class SimPanelTest : public ::testing::Test {
protected:
    void show(const std::shared_ptr<Root>& root, Size size) {
        platform::PanelConfiguration config;
        config.contentRect = { 0, 0, size.width, size.height };
        panel = std::static_pointer_cast<platform::sim::SimPanel>(sim.panels.makePanel(config));
        panel->setContent(root);
        root->layout(size);
        platform::sim::RecordingCanvas first;
        EXPECT_TRUE(panel->display(first));
    }
    // What the panel draws next, and whether it drew.
    std::pair<bool, platform::sim::RecordingCanvas> displayed() {
        loop.runUntilIdle();
        platform::sim::RecordingCanvas canvas;
        const bool drew = panel->display(canvas);
        return { drew, std::move(canvas) };
    }

    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::sim::FixedMetricTextShaper shaper;
    Board board;
    std::shared_ptr<platform::sim::SimPanel> panel;
};

class DamageTest : public SimPanelTest {
protected:
    DamageTest() { show(root, { 600, 320 }); }
    Rect frameOf(const std::string& text) const { return testing::findAll(*root, testing::text(text)).at(0).frame(); }

    std::shared_ptr<Root> root = std::make_shared<Root>(Grid { board }, shaper, &loop.main());
};

TEST_F(DamageTest, AChangedTextIsAllThatIsDrawnAgain) {
    const Rect before = frameOf("Ready");
    board.label = "Going";
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    const Rect text = frameOf("Going");
    ASSERT_EQ(text, before);
    const auto clips = canvas.commands(Kind::clip);
    ASSERT_FALSE(clips.empty());
    const Rect drawn = clips.front()->bounds;
    EXPECT_TRUE(drawn.contains(text));
    // Room for glyphs that overhang their advance, and no more.
    const double overhang = std::ceil(0.2 * 13);
    EXPECT_TRUE(text.insetBy(-overhang - 1, -overhang - 1).contains(drawn)) << drawn.minX() << "," << drawn.minY() << " " << drawn.width() << "x" << drawn.height();
}

TEST_F(DamageTest, NothingIsDrawnWhenAnUpdateChangesNothingVisible) {
    const int updates = root->updateCount();
    board.objectWillChange.emit();  // announced, but nothing changed
    auto [drew, canvas] = displayed();
    EXPECT_EQ(root->updateCount(), updates + 1);
    EXPECT_FALSE(drew);
    EXPECT_TRUE(canvas.commands().empty());
}

TEST_F(DamageTest, AMovedViewDamagesWhereItWasAndWhereItIs) {
    board.shift = 30;
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    const Rect drawn = canvas.commands(Kind::clip).front()->bounds;
    // The circle of the cell in row 12, column 2 sits at x 120...180 of a 16 pt row, 30 pt on now.
    EXPECT_TRUE(drawn.contains(Rect { 146, 12 * 16 + 4, 38, 8 }));
    EXPECT_LT(drawn.width(), 60);
    EXPECT_LT(drawn.height(), 16);
}

// The body builds every cell again; those built as they stood are the last update's elements, laid out and recorded
// as they were: only the changed text and what holds it are recorded again.
TEST_F(DamageTest, AChangedTextInOneBodyRecordsOnlyWhatHoldsItAndKeepsTheRest) {
    const auto element = [&](const std::string& text) { return &testing::findAll(*root, testing::text(text)).at(0).element(); };
    const detail::Element* other = element("130");
    const Rect frame = frameOf("130");
    const int recorded = root->elementsRecorded(), replayed = root->elementsReplayed();
    board.label = "Going";
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    EXPECT_EQ(element("130"), other);
    EXPECT_EQ(frameOf("130"), frame);
    // At most the text, its cell's frame, its row, the stack of rows and the stack over them.
    EXPECT_LE(root->elementsRecorded() - recorded, 5);
    EXPECT_GT(root->elementsReplayed() - replayed, 20);
}

// One body of texts, a shape, a symbol and a moved text, each read from one value.
class Knobs : public ObservableObject {
public:
    Published<std::string> text { this, "a" };
    Published<double> fontSize { this, 11 };
    Published<double> radius { this, 3 };
    Published<bool> red { this, false };
    Published<std::string> symbol { this, "star.fill" };
    Published<double> shift { this, 0 };
};
struct Knobbed {
    Knobs& knobs;
    View body(const Environment&) const {
        return VStack(HorizontalAlignment::leading, 2, {
                   Text(verbatim, knobs.text.get()),
                   Text(verbatim, "sized").font(Font::system(knobs.fontSize.get())),
                   RoundedRectangle(knobs.radius.get()).fill(knobs.red.get() ? Color::red : Color::blue).frame(ui::size(30, 12)),
                   Image::system(knobs.symbol.get()),
                   Text(verbatim, "moved").offset(knobs.shift.get(), 0),
                   HStack({ Text(verbatim, "still"), Circle().fill(Color::green).frame(ui::size(8, 8)) }),
               })
            .observe(knobs);
    }
};

// Whatever one value changes, the body built again around the elements it keeps draws what a new root draws.
// Two frames' items, each a letter for its hash standing at its place in the alphabet: what changed between them is
// where the items one holds and the other lacks stand, however many lie alike at either end, counted as many times
// as each list holds them, in a layer as in the frame.
TEST(FramesCompared, DamageIsTheItemsOneFrameLacksWhateverIsAlikeAtTheEnds) {
    const auto frame = [](std::string_view items) {
        detail::DrawnFrame f;
        detail::DrawnLayer layer { 1 };
        for (char c : items) {
            const Rect at { double(c - 'a') * 10, 0, 10, 10 };
            f.items.push_back({ std::uint64_t(c), at });
            layer.inner.push_back({ std::uint64_t(c), at });
        }
        layer.stamp = std::hash<std::string_view> {}(items) | 1;
        f.layers[7] = layer;
        return f;
    };
    const auto spans = [](char first, char last) { return Rect { double(first - 'a') * 10, 0, double(last - first + 1) * 10, 10 }; };
    const struct {
        std::string_view before, after;
        Rect damage;
    } cases[] = {
        { "abcde", "abxde", spans('c', 'x') },  // one changed between alike ends
        { "abcb", "acb", spans('b', 'b') },     // the one left out has a twin at an end that is alike
        { "aa", "a", spans('a', 'a') },         // one list is all the other's start
        { "ab", "ba", {} },                     // the same items in another order
        { "abc", "abc", {} },
        { "", "ab", spans('a', 'b') },
    };
    for (const auto& c : cases) {
        const detail::Damage d = detail::compare(frame(c.before), frame(c.after));
        EXPECT_EQ(d.rect, c.damage) << c.before << " to " << c.after;
        const auto layer = d.layers.find(7);
        if (c.before == c.after) {
            EXPECT_EQ(layer, d.layers.end());
            continue;
        }
        ASSERT_NE(layer, d.layers.end()) << c.before << " to " << c.after;
        EXPECT_EQ(layer->second.area, c.damage) << "in the layer, " << c.before << " to " << c.after;
    }
}

// Every number of a path decides its hash, whatever the numbers after it (zeros among them), and so does each
// element's kind; -0 hashes as 0, as it draws.
TEST(PathsHashed, EveryPointAndVerbDecidesTheHashAndMinusZeroIsZero) {
    using V = platform::Path::Verb;
    const std::vector<platform::Path::Element> shape = {
        { V::move, { { 1, 2 } } },
        { V::cubic, { { 4, 0 }, { 0, 0 }, { 5, 6 } } },
        { V::quad, { { 0, 7 }, { 8, 0 } } },
        { V::line, { { 0, 0 } } },
        { V::close, {} },
    };
    const auto hashed = [](const std::vector<platform::Path::Element>& elements) {
        platform::Path p;
        for (const auto& e : elements) {
            if (e.verb == V::move) p.moveTo(e.points[0]);
            else if (e.verb == V::line) p.lineTo(e.points[0]);
            else if (e.verb == V::quad) p.quadTo(e.points[0], e.points[1]);
            else if (e.verb == V::cubic) p.cubicTo(e.points[0], e.points[1], e.points[2]);
            else p.close();
        }
        detail::Hasher h;
        h.path(p);
        return h.h;
    };
    const std::uint64_t original = hashed(shape);
    const auto points = [](V verb) { return verb == V::cubic ? 3 : verb == V::quad ? 2 : verb == V::close ? 0 : 1; };
    for (std::size_t e = 0; e < shape.size(); ++e)
        for (int i = 0; i < points(shape[e].verb); ++i)
            for (bool y : { false, true }) {
                auto moved = shape;
                (y ? moved[e].points[i].y : moved[e].points[i].x) += 0.5;
                EXPECT_NE(hashed(moved), original) << "element " << e << ", point " << i << (y ? " y" : " x");
                auto negated = shape;
                double& v = y ? negated[e].points[i].y : negated[e].points[i].x;
                if (v == 0) {
                    v = -0.0;
                    EXPECT_EQ(hashed(negated), original) << "-0 at element " << e << ", point " << i;
                }
            }
    auto other = shape;
    other[3].verb = V::move;  // the same point, begun rather than reached
    EXPECT_NE(hashed(other), original);
    other = shape;
    other.pop_back();
    EXPECT_NE(hashed(other), original) << "left open";
}

TEST(AlikeElements, ABodyBuiltAgainDrawsWhatItDrawsBuiltAfresh) {
    const std::vector<std::pair<std::string, std::function<void(Knobs&)>>> changes {
        { "text", [](Knobs& k) { k.text = "a longer text"; } },
        { "font", [](Knobs& k) { k.fontSize = 16; } },
        { "corner radius", [](Knobs& k) { k.radius = 6; } },
        { "colour", [](Knobs& k) { k.red = true; } },
        { "symbol", [](Knobs& k) { k.symbol = "airplane"; } },
        { "offset", [](Knobs& k) { k.shift = 12; } },
    };
    const auto summary = [](const platform::sim::RecordingCanvas& canvas) {
        std::vector<std::string> out;
        for (const auto& c : canvas.commands()) {
            std::ostringstream line;
            line << int(c.kind) << " " << c.bounds.minX() << "," << c.bounds.minY() << " " << c.bounds.width() << "x" << c.bounds.height() << " "
                 << c.run.text << " " << c.origin.x << "," << c.origin.y;
            if (const auto* color = c.paint ? std::get_if<platform::Color>(&*c.paint) : nullptr)
                line << " " << color->red << "," << color->green << "," << color->blue << "," << color->alpha;
            out.push_back(line.str());
        }
        return out;
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        VirtualRunLoop loop;
        platform::sim::FixedMetricTextShaper shaper;
        Knobs knobs;
        testing::LaidOutView kept(Knobbed { knobs }, ProposedSize(200.0, 200.0), {}, &shaper, &loop.main());
        kept.record();
        const detail::Element* still = &kept.get(testing::text("still")).element();
        change(knobs);
        loop.runUntilIdle();
        EXPECT_EQ(&kept.get(testing::text("still")).element(), still);
        testing::LaidOutView fresh(Knobbed { knobs }, ProposedSize(200.0, 200.0), {}, &shaper, &loop.main());
        EXPECT_EQ(summary(kept.record()), summary(fresh.record()));
    }
}

TEST_F(DamageTest, AMaterialBlursWhatIsBehindItOnceUntilThatChanges) {
    EXPECT_EQ(root->backdropBlurs(), 1);
    board.label = "Going";  // far from the material
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    EXPECT_EQ(root->backdropBlurs(), 1);

    board.redBehind = false;  // the colour under the material
    auto [drewAgain, again] = displayed();
    ASSERT_TRUE(drewAgain);
    EXPECT_EQ(root->backdropBlurs(), 2);
    EXPECT_EQ(again.commands(Kind::offscreen).size(), 1u);
}

// A material that goes and comes back (a hover's plate) puts back what it blurred while what lies behind it
// stayed the same, also after frames that did not draw it.
TEST_F(DamageTest, AMaterialThatComesBackBlursAgainOnlyWhenWhatIsBehindItChanged) {
    EXPECT_EQ(root->backdropBlurs(), 1);
    board.plate = false;
    ASSERT_TRUE(displayed().first);
    board.label = "Going";  // far from the material
    ASSERT_TRUE(displayed().first);
    board.plate = true;
    ASSERT_TRUE(displayed().first);
    EXPECT_EQ(root->backdropBlurs(), 1);

    board.plate = false;
    ASSERT_TRUE(displayed().first);
    board.redBehind = false;  // changed while the material is away
    ASSERT_TRUE(displayed().first);
    board.plate = true;
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    EXPECT_EQ(root->backdropBlurs(), 2);
    EXPECT_EQ(canvas.commands(Kind::offscreen).size(), 1u);
}

class Poke : public ObservableObject {
public:
    Published<int> n { this, 0 };
};

// The rows of a grid as views of their own: two read the board (one shows its label), one draws a counter
// read as it draws (and reads the poke), one shows the board's note through a geometry reader read as it is
// placed.
struct CountedRow {
    int r;
    Board* board;
    Poke* poke;
    const int* drawnCounter;
    bool operator==(const CountedRow&) const = default;
    View body(const Environment&) const {
        Views cells;
        for (int c = 0; c < 6; ++c) cells.push_back(Text(verbatim, std::to_string(r * 10 + c)).frame(ui::size(40, 16)));
        if (r == 3) cells.push_back(Text(verbatim, board->label.get()).frame(ui::size(80, 16)));
        if (r == 7) {
            const int* counter = drawnCounter;
            cells.push_back(CanvasView([counter](DrawingContext& dc) {
                                dc.canvas.fill(platform::Path::rect({ {}, dc.size }), platform::Color { double(*counter % 7) / 7, 0, 0, 1 });
                            }).frame(ui::size(16, 16)));
        }
        if (r == 9) {
            Board* b = board;
            cells.push_back(GeometryReader([b](const GeometryProxy&) { return View(Text(verbatim, b->note)); }).frame(ui::size(80, 16)));
        }
        const View row = HStack(VerticalAlignment::center, 0, cells);
        if (r == 7) return row.observe(*poke);
        return r == 3 || r == 5 ? row.observe(*board) : row;
    }
};
struct CountedRows {
    Board* board;
    Poke* poke;
    const int* drawnCounter;
    bool operator==(const CountedRows&) const = default;
    View body(const Environment&) const {
        Views rows;
        for (int r = 0; r < 12; ++r) rows.push_back(CountedRow { r, board, poke, drawnCounter });
        return VStack(HorizontalAlignment::leading, 0, rows).padding(4);
    }
};

class QuietUpdateTest : public SimPanelTest {
protected:
    QuietUpdateTest() { show(root, { 400, 220 }); }

    Poke poke;
    int counter { 0 };
    std::shared_ptr<Root> root = std::make_shared<Root>(CountedRows { &board, &poke, &counter }, shaper, &loop.main());
};

TEST_F(QuietUpdateTest, AnAnnouncementThatChangesNothingRecordsNothingAgain) {
    const int recordings = root->recordings(), bodies = root->bodyEvaluations();
    for (int i = 0; i < 3; ++i) {
        board.objectWillChange.emit();
        auto [drew, canvas] = displayed();
        EXPECT_FALSE(drew);
        EXPECT_TRUE(canvas.commands().empty());
    }
    EXPECT_EQ(root->bodyEvaluations(), bodies + 3 * 2) << "the two rows that read the board";
    EXPECT_EQ(root->recordings(), recordings);
    // An assignment of the value it holds changes nothing they read: no update at all.
    const int updates = root->updateCount();
    board.label = board.label.get();
    EXPECT_FALSE(displayed().first);
    EXPECT_EQ(root->updateCount(), updates);
    EXPECT_EQ(root->bodyEvaluations(), bodies + 3 * 2);
}

// After quiet updates the elements built again know where they draw: a change then draws just itself, and
// what lies beside it is still drawn where the damage reaches it.
TEST_F(QuietUpdateTest, AChangeAfterQuietUpdatesDrawsWhatChanged) {
    board.objectWillChange.emit();
    ASSERT_FALSE(displayed().first);
    const int recordings = root->recordings();
    board.label = "Going";
    auto [drew, canvas] = displayed();
    ASSERT_TRUE(drew);
    EXPECT_EQ(root->recordings(), recordings + 1);
    EXPECT_EQ(canvas.texts("Going").size(), 1u);
    const Rect text = testing::findAll(*root, testing::text("Going")).at(0).frame();
    const Rect drawn = canvas.commands(Kind::clip).front()->bounds;
    EXPECT_TRUE(drawn.contains(text));
    EXPECT_LT(drawn.height(), 32);
}

// What a function reads as it draws, or as it is placed, can change while the views stay the same: such a
// change is drawn.
TEST_F(QuietUpdateTest, WhatIsReadWhileDrawingOrPlacingIsNotTakenAsUnchanged) {
    counter = 3;
    poke.objectWillChange.emit();  // the row with the counter is built again
    auto [drew, canvas] = displayed();
    EXPECT_TRUE(drew);
    EXPECT_EQ(canvas.commands(Kind::fill).size(), 1u) << "the counter's square alone";

    board.note = "Noted";
    board.objectWillChange.emit();  // the row with the reader is taken over, and placed again
    auto [drewNote, withNote] = displayed();
    EXPECT_TRUE(drewNote);
    EXPECT_EQ(withNote.texts("Noted").size(), 1u);
}

// The outline a panel without a compositor is cut to, from the shapes a frame fills.
TEST(Outline, IsTheFilledShapesWhileEverythingElseLiesInsideThem) {
    platform::sim::FixedMetricTextShaper shaper;
    const auto outline = [&](View v) {
        Root root(std::move(v), shaper, nullptr);
        root.layout({ 200, 100 });
        return root.outline();
    };
    const auto body = [] { return RoundedRectangle(20).fill(Color::black).frame(ui::size(120, 60)); };
    const auto shape = outline(ZStack({ body(), Text("inside").foregroundStyle(Color::white) }));
    ASSERT_TRUE(shape);
    EXPECT_TRUE(shape->contains({ 100, 50 }));
    EXPECT_FALSE(shape->contains({ 42, 22 })) << "the rounded corner is left out";
    EXPECT_FALSE(shape->contains({ 10, 50 }));

    struct Case {
        const char* what;
        View view;
        bool known;
    };
    const Case cases[] = {
        { "an invisible fill adds nothing", ZStack({ body(), Rectangle().fill(Color::black.opacity(0.0001)) }), true },
        { "a text beyond the shapes", ZStack({ body(), Text("outside").offset(0, 45) }), false },
        { "a shadow spreads past them", body().shadow(Color::black, 8), false },
        { "a stroke reaches past its path", ZStack({ body(), Circle().stroke(Color::white, 4).frame(ui::size(60, 60)) }), false },
    };
    for (const auto& c : cases) {
        const auto o = outline(c.view);
        EXPECT_EQ(o.has_value(), c.known) << c.what;
        if (o && c.known) EXPECT_FALSE(o->contains({ 10, 50 })) << c.what;
    }
}

TEST(Outline, ShapesInsideAFilledRectangleAddNothingWhatReachesPastItStays) {
    platform::sim::FixedMetricTextShaper shaper;
    Root root(ZStack(Alignment::topLeading, {
                  Color::black.frame(ui::size(100, 100)),
                  Circle().fill(Color::white).frame(ui::size(20, 20)).offset(40, 40),
                  Rectangle().fill(Color::white).frame(ui::size(20, 20)).offset(90, 0),
                  RoundedRectangle(20).fill(Color::white).frame(ui::size(60, 60)).offset(0, 120),
                  Rectangle().fill(Color::white).frame(ui::size(10, 10)).offset(0, 120),
              }).frame(ui::size(200, 200), Alignment::topLeading),
              shaper, nullptr);
    root.layout({ 200, 200 });
    const auto shape = root.outline();
    ASSERT_TRUE(shape);
    // The background, the square reaching past it, the rounded card and the square in the card's corner.
    EXPECT_EQ(std::count_if(shape->elements().begin(), shape->elements().end(), [](const auto& e) { return e.verb == platform::Path::Verb::move; }), 4);
    EXPECT_TRUE(shape->contains({ 50, 50 }));
    EXPECT_TRUE(shape->contains({ 105, 10 }));
    EXPECT_FALSE(shape->contains({ 105, 30 }));
    EXPECT_TRUE(shape->contains({ 2, 122 })) << "the square in the rounded corner";
    EXPECT_FALSE(shape->contains({ 57, 122 }));
}

// A meter that eases to each new level, reading its own model, among rows that never change: a card on glass and a
// row holding a platform view that draws nothing, or neither.
class MeterLevel : public ObservableObject {
public:
    Published<double> level { this, 0.5 };
};
struct MovingMeter {
    MeterLevel* model;
    bool operator==(const MovingMeter&) const = default;
    View body(const Environment&) const {
        const double level = model->level.get();
        return Capsule().fill(Color::blue).frame(ui::width(6).height(40 * level)).animation(Animation::easeInOut(0.3), level).frame(ui::height(40)).observe(*model);
    }
};
struct MeterBoard {
    MeterLevel* model;
    bool glassAndHost;
    bool operator==(const MeterBoard&) const = default;
    View body(const Environment&) const {
        Views rows;
        if (glassAndHost) {
            rows.push_back(Text(verbatim, "On glass").padding(6).background(GlassEffectView::material(Material::regular, 8)));
            PlatformViewHost host;
            host.make = [](const std::shared_ptr<void>&) -> std::shared_ptr<PlatformView> {
                struct Blank : PlatformView {};
                return std::make_shared<Blank>();
            };
            rows.push_back(Text(verbatim, "Hosting").frame(ui::size(120, 16)).overlay(host));
        }
        for (int r = 0; r < 16; ++r) rows.push_back(Text(verbatim, "Row " + std::to_string(r)).padding(2).frame(ui::size(120, 16), Alignment::leading));
        rows.push_back(MovingMeter { model });
        return VStack(HorizontalAlignment::leading, 0, rows).padding(4);
    }
};

class MovingMeterTest : public SimPanelTest {
protected:
    struct Frames {
        int afterUpdate { 0 };   // elements recorded by the first frame after each new level
        int between { 0 };       // by the most recorded of the frames between
        int replayed { 0 };      // subtrees done again from their tapes, over every frame
        int bodies { 0 };        // bodies evaluated, over every update
        int updates { 0 };
        int whole { 0 };         // what one recording of the whole tree records
        Rect damage;             // the union of every frame's damage
    };
    // Three new levels, each followed by the easing's frames at 60 a second until it rests.
    Frames play(bool glassAndHost) {
        MeterLevel model;
        auto root = std::make_shared<Root>(MeterBoard { &model, glassAndHost }, shaper, &loop.main());
        show(root, { 200, 480 });
        Frames f;
        f.whole = root->elementsRecorded();
        const int bodies = root->bodyEvaluations(), updates = root->updateCount(), replayed = root->elementsReplayed();
        for (double level : { 0.9, 0.2, 0.6 }) {
            model.level = level;
            bool first = true;
            for (int i = 0; i < 30; ++i) {
                // The panel asks for what changed as the clock moves: a frame's recording is made then.
                const int recorded = root->elementsRecorded();
                loop.advance(1.0 / 60);
                f.damage = f.damage.united(root->damage({ 0, 0, 200, 480 }));
                auto [drew, canvas] = displayed();
                if (!drew) continue;
                const int n = root->elementsRecorded() - recorded;
                if (first) f.afterUpdate = std::max(f.afterUpdate, n);
                else f.between = std::max(f.between, n);
                first = false;
            }
        }
        f.bodies = root->bodyEvaluations() - bodies;
        f.updates = root->updateCount() - updates;
        f.replayed = root->elementsReplayed() - replayed;
        meter = testing::findAll(*root, testing::text("Row 15")).at(0).frame();
        return f;
    }
    Rect meter;  // the last row above the meter, to place the meter's damage by
};

// While the meter eases, each frame records the meter and what holds it; the rows, the glass card and the platform
// view's row are done again from their tapes, and the damage stays in the meter's column below the rows.
TEST_F(MovingMeterTest, AFrameRecordsOnlyWhatMovesAndWhatHoldsIt) {
    const Frames plain = play(false);
    const Frames busy = play(true);
    ASSERT_GT(busy.whole, 60);
    EXPECT_GT(busy.replayed, 0);
    EXPECT_EQ(busy.between, plain.between) << "the glass card and the hosting row add nothing to a frame";
    EXPECT_LT(busy.between, busy.whole / 4);
    ASSERT_FALSE(busy.damage.isEmpty());
    EXPECT_GE(busy.damage.minY(), meter.maxY() - 1) << "nothing above the meter is drawn again";
    EXPECT_LE(busy.damage.maxY(), meter.maxY() + 40 + 1);
    EXPECT_LE(busy.damage.width(), 10);
}

// The update that gives the meter a new level evaluates its body alone; the rows the update built again around it
// from the very views it built before keep their tapes, so the frame after it records the meter and what holds it.
TEST_F(MovingMeterTest, TheUpdateOfANewLevelRecordsOnlyThePathToTheMeter) {
    for (bool glassAndHost : { false, true }) {
        SCOPED_TRACE(glassAndHost ? "with the glass card and the hosting row" : "rows alone");
        const Frames f = play(glassAndHost);
        EXPECT_EQ(f.updates, 3);
        if (!glassAndHost) EXPECT_EQ(f.bodies, 3) << "the meter's own body, once a level";
        EXPECT_LT(f.afterUpdate, f.whole / 4) << "of " << f.whole << " elements";
    }
}

// Two meters easing at once at different depths under one stack: every frame while both move draws both again,
// though the walk up from the second ends where the first's began.
struct TwoMeters {
    MeterLevel* left;
    MeterLevel* right;
    bool operator==(const TwoMeters&) const = default;
    View body(const Environment&) const {
        return HStack(VerticalAlignment::top, 40, { View(MovingMeter { left }), VStack(HorizontalAlignment::center, 0, { Text(verbatim, "Right"), View(MovingMeter { right }).padding(2) }) })
            .padding(4);
    }
};
TEST_F(MovingMeterTest, MetersEasingAtOnceAreEachDrawnAgainEveryFrame) {
    MeterLevel left, right;
    auto root = std::make_shared<Root>(TwoMeters { &left, &right }, shaper, &loop.main());
    show(root, { 200, 120 });
    // The left meter ends the stack's spacing before the right column begins.
    const double rightStart = testing::findAll(*root, testing::text("Right")).at(0).frame().minX(), leftEnd = rightStart - 40;
    for (int round = 0; round < 2; ++round) {
        left.level = round ? 0.3 : 0.9;
        right.level = round ? 0.8 : 0.1;
        int frames = 0;
        for (int i = 0; i < 12; ++i) {
            loop.advance(1.0 / 60);
            const Rect damage = root->damage({ 0, 0, 200, 120 });
            if (!displayed().first) continue;
            ++frames;
            EXPECT_LT(damage.minX(), leftEnd) << "round " << round << ", frame " << frames;
            EXPECT_GT(damage.maxX(), rightStart) << "round " << round << ", frame " << frames;
        }
        EXPECT_GE(frames, 10);
    }
}

// Two meters side by side, each found by its name.
struct NamedMeters {
    MeterLevel* left;
    MeterLevel* right;
    bool operator==(const NamedMeters&) const = default;
    View body(const Environment&) const {
        return HStack(VerticalAlignment::top, 40, { View(MovingMeter { left }).accessibilityIdentifier("left"), View(MovingMeter { right }).accessibilityIdentifier("right") })
            .padding(4);
    }
};
// What the tapes of `e` and of every element around it noted.
std::size_t notedAround(const detail::Element& e) {
    std::size_t n = 0;
    for (const detail::Element* a = &e; a; a = a->parent)
        if (a->recorded) n += a->recorded->ops.size();
    return n;
}
// While a meter eases, nothing that moves with it from frame to frame has its recording noted as a tape, which the
// next frame would spoil before using; once it rests, the frames that the other meter moves note it again and
// then do it again from its tape.
TEST_F(MovingMeterTest, WhatMovesEveryFrameIsRecordedWithoutNotingItsTape) {
    MeterLevel left, right;
    auto root = std::make_shared<Root>(NamedMeters { &left, &right }, shaper, &loop.main());
    show(root, { 200, 120 });
    const auto element = [&](const char* name) -> const detail::Element& { return testing::findAll(*root, testing::identifier(name)).at(0).element(); };
    left.level = 0.9;
    std::size_t most = 0;
    for (int i = 0; i < 12; ++i) {
        loop.advance(1.0 / 60);
        ASSERT_TRUE(displayed().first) << "the left meter eases";
        if (i >= 2) most = std::max(most, notedAround(element("left")));
    }
    EXPECT_EQ(most, 0u) << "noted from the third frame of its motion on";
    loop.advance(2);
    displayed();
    right.level = 0.2;
    const int replayed = root->elementsReplayed();
    for (int i = 0; i < 4; ++i) {
        loop.advance(1.0 / 60);
        ASSERT_TRUE(displayed().first) << "the right meter eases";
    }
    EXPECT_GT(notedAround(element("left")), 0u) << "at rest, it is noted again";
    EXPECT_GT(root->elementsReplayed(), replayed) << "and done again from its tape";
}

// Two pages of rows over each other, one shown and one drawn transparent, in a column that eases to a new scale.
class Pages : public ObservableObject {
public:
    Published<double> scale { this, 1 };
    Published<bool> secondShown { this, false };
    Published<bool> fades { this, false };  // the pages' opacities change by an animation
};
struct Pager {
    Pages* pages;
    bool withHidden;
    bool operator==(const Pager&) const = default;
    static View page(const char* name, int rows) {
        Views list;
        for (int r = 0; r < rows; ++r) list.push_back(Text(verbatim, std::string(name) + " " + std::to_string(r)).padding(2).frame(ui::size(120, 16), Alignment::leading));
        return VStack(HorizontalAlignment::leading, 0, list);
    }
    View body(const Environment&) const {
        const bool second = pages->secondShown.get();
        const std::optional<Animation> fade = pages->fades.get() ? std::optional(Animation::linear(0.2)) : std::nullopt;
        Views layers { page("A", 12).opacity(second ? 0 : 1).animation(fade, second) };
        if (withHidden) layers.push_back(page("B", 12).opacity(second ? 1 : 0).animation(fade, second));
        return ZStack(Alignment::topLeading, layers)
            .scaleEffect(pages->scale.get(), UnitPoint::topLeading())
            .animation(Animation::easeInOut(0.3), pages->scale.get())
            .frame(ui::size(200, 400), Alignment::topLeading)
            .observe(*pages);
    }
};

class HiddenPageTest : public SimPanelTest {
protected:
    std::shared_ptr<Root> shown(bool withHidden) {
        auto root = std::make_shared<Root>(Pager { &pages, withHidden }, shaper, &loop.main());
        show(root, { 200, 400 });
        return root;
    }
    // The most elements one frame records from the third frame of the column's easing on.
    int mostRecordedWhileMoving(Root& root, double to) {
        pages.scale = to;
        int most = 0;
        for (int i = 0; i < 20; ++i) {
            const int recorded = root.elementsRecorded();
            loop.advance(1.0 / 60);
            root.damage({ 0, 0, 200, 400 });
            if (!displayed().first) continue;
            if (i >= 2) most = std::max(most, root.elementsRecorded() - recorded);
        }
        return most;
    }
    Rect frameOf(Root& root, const std::string& text) { return testing::findAll(root, testing::text(text)).at(0).frame(); }
    Pages pages;
};

// A page drawn transparent scales with the column but is not recorded again on each frame: it adds nothing to what
// a frame of the easing records.
TEST_F(HiddenPageTest, APageDrawnTransparentAddsNothingToTheFramesOfItsMotion) {
    auto alone = shown(false);
    const int one = mostRecordedWhileMoving(*alone, 1.25);
    pages.scale = 1;
    loop.advance(1);
    auto both = shown(true);
    const int two = mostRecordedWhileMoving(*both, 1.25);
    ASSERT_GT(one, 12) << "the shown page's rows move on every frame";
    EXPECT_LE(two, one + 1) << "of " << one << " for the shown page alone";
}

// Shown again, at once or by an animation, the page is drawn whole where the column's scale puts it, from the first
// frame that shows it; the page it replaces is drawn again where it was.
TEST_F(HiddenPageTest, APageShownAgainIsDrawnWholeWhereItNowStandsAndThePageItReplacesIsCleared) {
    for (bool fades : { false, true }) {
        SCOPED_TRACE(fades ? "by an animation" : "at once");
        pages.fades = fades;
        pages.scale = 1;
        pages.secondShown = false;
        auto root = shown(true);
        const double scale = fades ? 1.5 : 1.25;
        mostRecordedWhileMoving(*root, scale);
        pages.secondShown = true;
        loop.advance(1.0 / 60);
        const Rect damage = root->damage({ 0, 0, 200, 400 });
        const auto [drew, canvas] = displayed();
        ASSERT_TRUE(drew);
        // Where the column's scale put the page while it was transparent.
        const auto scaled = [&](const Rect& r) { return Rect { r.minX() * scale, r.minY() * scale, r.width() * scale, r.height() * scale }; };
        const Rect page = scaled(frameOf(*root, "B 0").united(frameOf(*root, "B 11")));
        EXPECT_TRUE(damage.contains(page)) << "the whole page, on the first frame that shows it";
        EXPECT_FALSE(canvas.texts("B 11").empty());
        EXPECT_TRUE(damage.contains(scaled(frameOf(*root, "A 0").united(frameOf(*root, "A 11")))));
    }
}

// What an update builds again from the very views in another environment is drawn again: a change of scheme while
// the meter moves redraws the rows it colours (the rows are the root's own views, no body around them).
TEST_F(MovingMeterTest, RowsBuiltAgainInAnotherSchemeAreDrawnAgain) {
    MeterLevel model;
    auto root = std::make_shared<Root>(MeterBoard { &model, false }.body({}), shaper, &loop.main(), Environment {}.with<ColorSchemeKey>(ColorScheme::light));
    show(root, { 200, 480 });
    model.level = 0.9;
    loop.advance(1.0 / 60);
    ASSERT_TRUE(displayed().first);
    const Rect row = testing::findAll(*root, testing::text("Row 0")).at(0).frame();
    root->setEnvironment(Environment {}.with<ColorSchemeKey>(ColorScheme::dark));
    loop.advance(1.0 / 60);
    EXPECT_TRUE(root->damage({ 0, 0, 200, 480 }).contains(row));
}
}
}
