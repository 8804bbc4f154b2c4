#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "UI/Materials.hpp"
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

class DamageTest : public ::testing::Test {
protected:
    DamageTest() {
        platform::PanelConfiguration config;
        config.contentRect = { 0, 0, 600, 320 };
        panel = std::static_pointer_cast<platform::sim::SimPanel>(sim.panels.makePanel(config));
        panel->setContent(root);
        root->layout({ 600, 320 });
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
    Rect frameOf(const std::string& text) const { return testing::findAll(*root, testing::text(text)).at(0).frame(); }

    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::sim::FixedMetricTextShaper shaper;
    Board board;
    std::shared_ptr<Root> root = std::make_shared<Root>(Grid { board }, shaper, &loop.main());
    std::shared_ptr<platform::sim::SimPanel> panel;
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
    board.label = "Ready";  // announced, but the same text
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
}
}
