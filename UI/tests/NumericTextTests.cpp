/*
 * Checks how a number inside a text rolls when it changes, by recording what is drawn at chosen
 * moments of an animation. Each rolling test lets a view settle on its first value, changes the
 * counter inside withAnimation, runs the loop until idle so the roll starts, and then advances the
 * virtual clock by a known part of its length. Because the clock moves only when told, opacities
 * and offsets can be compared with exact fractions. The last test needs no view and checks how the
 * direction is picked from two strings.
 */
#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "UI/NumericText.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"
#include "UI/tests/RenderSupport.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"

namespace tarnwick::ui {
namespace {

using platform::sim::RecordingCanvas;

class NumericCounter : public ObservableObject {
public:
    // Tests that set only the new value roll from this 129.
    Published<int> score { this, 129 };
};

// "Score 129" in a 10 pt font: every character is 5 wide and the line 10 high with fixed metrics.
struct Scoreboard {
    // Held by reference, so the counter has to outlive the view that shows it.
    NumericCounter& counter;
    ContentTransition transition;
    View body(const Environment&) const {
        return Text(verbatim, "Score " + std::to_string(counter.score.get()))
            .font(Font::system(10))
            .contentTransition(transition)
            .frame(ui::size(100, 20), Alignment::topLeading)
            .observe(counter);
    }
};

// What is drawn of one piece of text: where (x, baseline) and how opaque; none when it is not drawn.
struct Piece {
    double x, y, opacity;
};
// The x tells equal characters apart: in "Score 99" the nines stand at 30 and 35, after six
// characters of 5 each.
std::optional<Piece> piece(const RecordingCanvas& canvas, std::string_view text, double x) {
    for (const auto* c : canvas.texts(text))
        if (std::abs(c->origin.x - x) < 1e-6) return Piece { c->origin.x, c->origin.y, c->opacity };
    return std::nullopt;
}

class NumericTextTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    NumericCounter counter;

    // Settles the first value before returning, so that a later change has something to roll from.
    std::unique_ptr<testing::LaidOutView> show(ContentTransition t, Environment env = {}) {
        auto view = std::make_unique<testing::LaidOutView>(Scoreboard { counter, t }, ProposedSize(100.0, 20.0), env, nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
    // Linear over one second makes the time advanced equal to the progress: 0.25 s is a quarter of
    // the roll.
    void change(int to) {
        withAnimation(Animation::linear(1), [&] { counter.score = to; });
        loop.runUntilIdle();
    }
};

TEST_F(NumericTextTest, ChangedDigitsRollByTheDirectionOfTheChangeAndTheRestStay) {
    constexpr double baseline = 8;
    struct Case {
        const char* name;
        int from, to;
        ContentTransition transition;
        double direction;  // -1: the old digits leave upwards
    };
    // The third case overrides a rising number. The fourth gives the same value before and after
    // while the text falls, and expects the downward direction.
    const Case cases[] {
        { "counting up", 129, 130, ContentTransition::numericText(), -1 },
        { "counting down", 130, 129, ContentTransition::numericText(), 1 },
        { "told it counts down", 129, 130, ContentTransition::numericText(true), 1 },
        { "by its value", 130, 129, ContentTransition::numericText(0.0), 1 },
    };
    for (const auto& c : cases) {
        // A counter for each case, hiding the fixture's, and declared before the view so that it
        // is destroyed after it.
        NumericCounter counter;
        counter.score = c.from;
        testing::LaidOutView view(Scoreboard { counter, c.transition }, ProposedSize(100.0, 20.0), {}, nullptr, &loop.main());
        loop.runUntilIdle();
        withAnimation(Animation::linear(1), [&] { counter.score = c.to; });
        loop.runUntilIdle();
        loop.advance(0.25);
        const auto canvas = view.record();
        const std::string before = std::to_string(c.from), after = std::to_string(c.to);
        const auto score = piece(canvas, "Score ", 0);
        ASSERT_TRUE(score) << c.name;
        EXPECT_DOUBLE_EQ(score->opacity, 1) << c.name;
        const auto one = piece(canvas, "1", 30);
        ASSERT_TRUE(one) << c.name;
        EXPECT_DOUBLE_EQ(one->y, baseline) << c.name;  // the hundreds stay
        for (int i : { 1, 2 }) {
            const double x = 30 + 5 * i;
            const auto out = piece(canvas, before.substr(i, 1), x), in = piece(canvas, after.substr(i, 1), x);
            ASSERT_TRUE(out && in) << c.name << " digit " << i;
            EXPECT_NEAR(out->opacity, 0.75, 1e-6) << c.name;
            // The roll travels the line height of 10. Counting up, at a quarter the old digit is
            // at 8 - 2.5 = 5.5 and the new one at 8 + 7.5 = 15.5, still 7.5 below its place.
            EXPECT_NEAR(out->y, baseline + c.direction * 2.5, 1e-6) << c.name;
            EXPECT_NEAR(in->opacity, 0.25, 1e-6) << c.name;
            EXPECT_NEAR(in->y, baseline - c.direction * 7.5, 1e-6) << c.name;
        }
        // Now 1.25 s in, past the end: the pieces are one run of text again.
        loop.advance(1);
        EXPECT_EQ(view.record().commands(RecordingCanvas::Kind::text).size(), 1u) << c.name;
    }
}

TEST_F(NumericTextTest, ANewDigitRollsInAndTheTextKeepsRollingAcrossUpdates) {
    counter.score = 99;
    auto view = show(ContentTransition::numericText());
    change(100);
    loop.advance(0.5);
    // Had this update restarted the roll, the "1" would be clear below; had it ended it, opaque in
    // place.
    view->root().update();  // an unrelated update half way
    const auto canvas = view->record();
    // 99 → 100: the nines leave, "1" enters in front, the zeros take their places.
    EXPECT_TRUE(piece(canvas, "9", 30) && piece(canvas, "9", 35));
    const auto hundreds = piece(canvas, "1", 30);
    ASSERT_TRUE(hundreds);
    EXPECT_NEAR(hundreds->opacity, 0.5, 1e-6);
    EXPECT_NEAR(hundreds->y, 8 + 5, 1e-6);
    EXPECT_TRUE(piece(canvas, "0", 35) && piece(canvas, "0", 40));
}

TEST_F(NumericTextTest, ChangesJumpUnderReduceMotionOrWithoutTheTransition) {
    // Each pass has one reason to jump: numericText with reduced motion, then identity without it.
    for (bool reduce : { true, false }) {
        NumericCounter counter;
        testing::LaidOutView view(Scoreboard { counter, reduce ? ContentTransition::numericText() : ContentTransition::identity() },
                                  ProposedSize(100.0, 20.0), Environment {}.with<ReduceMotionKey>(reduce), nullptr, &loop.main());
        loop.runUntilIdle();
        withAnimation(Animation::linear(1), [&] { counter.score = 130; });
        loop.runUntilIdle();
        // Half way, when a roll would still be drawing separate pieces.
        loop.advance(0.5);
        const auto canvas = view.record();
        ASSERT_EQ(canvas.commands(RecordingCanvas::Kind::text).size(), 1u) << reduce;
        EXPECT_EQ(canvas.commands(RecordingCanvas::Kind::text)[0]->run.text, "Score 130") << reduce;
    }
}

TEST_F(NumericTextTest, FilmstripOfARoll) {
    platform::desktop::QtTextShaper::ensureApplication();
    platform::desktop::QtTextShaper shaper;
    // Monospaced digits keep " of 300" from shifting as the number changes under real font
    // metrics.
    struct Big {
        NumericCounter& counter;
        View body(const Environment&) const {
            return Text(verbatim, std::to_string(counter.score.get()) + " of 300")
                .font(Font::system(28, Weight::semibold).monospacedDigit())
                .foregroundStyle(Color::white)
                .contentTransition(ContentTransition::numericText())
                .frame(ui::size(190, 50))
                .observe(counter);
        }
    };
    testing::LaidOutView view(Big { counter }, {}, {}, &shaper, &loop.main());
    loop.runUntilIdle();
    withAnimation(Animation::easeInOut(0.5), [&] { counter.score = 130; });
    loop.runUntilIdle();
    ASSERT_TRUE(testing::filmstrip(view, loop, 6, 0.1, "ui-numeric-text-roll.png"));
}

// Numbers compare by value, not as text: 9 is below 10, and "007" is above "6". In "3 of 3" to "3
// of 4" the equal threes are passed over and 3 to 4 decides. Without numbers the answer is growth.
TEST(NumericText, TheFirstNumberThatDiffersGivesTheDirection) {
    EXPECT_TRUE(detail::numbersGrow("9 of 10", "10 of 10"));
    EXPECT_FALSE(detail::numbersGrow("2 of 3", "1 of 3"));
    EXPECT_TRUE(detail::numbersGrow("3 of 3", "3 of 4"));
    EXPECT_FALSE(detail::numbersGrow("007", "6"));
    EXPECT_TRUE(detail::numbersGrow("All done", "Nothing"));
}

}
}
