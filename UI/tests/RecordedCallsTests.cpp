#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "UI/Materials.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

class GaugeLevel : public ObservableObject {
public:
    Published<double> level { this, 0.5 };
    Published<double> fade { this, 1 };  // the opacity of what holds the gauge, animated with it where asked
};

// A bar that eases to each new level, reading its own model.
struct Gauge {
    GaugeLevel* model;
    bool operator==(const Gauge&) const = default;
    View body(const Environment&) const {
        const double level = model->level.get();
        return Capsule().fill(Color::blue).frame(ui::width(6).height(40 * level)).animation(Animation::easeInOut(0.3), level).frame(ui::height(40)).observe(*model);
    }
};

// The gauge deep inside views that draw something of their own around it, beside views that never change.
struct GaugeCard {
    GaugeLevel* model;
    std::function<View(View)> around;
    bool operator==(const GaugeCard& o) const { return model == o.model; }
    View body(const Environment&) const {
        View inner = HStack(VerticalAlignment::center, 4, { Text(verbatim, "Left"), Gauge { model }, Text(verbatim, "Right") });
        return VStack(HorizontalAlignment::leading, 2, { Text(verbatim, "Above"), around(inner), Text(verbatim, "Below") }).padding(6).observe(*model);
    }
};

struct Around {
    const char* what;
    std::function<View(View)> wrap;
};

const Around everyAround[] = {
    { "a background and a border", [](View v) { return v.padding(4).background(RoundedRectangle(6).fill(Color::green)).overlay(RoundedRectangle(6).stroke(Color::white, 1)); } },
    { "a clip", [](View v) { return v.clipShape(RoundedRectangle(4)); } },
    { "a shadow's layer", [](View v) { return v.shadow(Color::black, 4, 0, 2); } },
    { "an opacity", [](View v) { return v.opacity(0.7); } },
    { "a scale", [](View v) { return v.scaleEffect(1.5); } },
    { "a mask", [](View v) { return v.mask(Rectangle()); } },
    { "a group and a blur", [](View v) { return v.compositingGroup().blur(2); } },
    { "glass behind", [](View v) { return v.padding(4).background(GlassEffectView::material(Material::regular, 8)); } },
};

class RecordedCallsTest : public ::testing::Test {
protected:
    std::shared_ptr<Root> make(std::function<View(View)> around) {
        auto root = std::make_shared<Root>(GaugeCard { &model, std::move(around) }, shaper, &loop.main());
        root->layout(size);
        frame(*root);
        return root;
    }
    // Records and draws what changed; the damage.
    Rect frame(Root& root) {
        const Rect damage = root.damage({ {}, size });
        platform::sim::RecordingCanvas canvas;
        root.draw(canvas);
        return damage;
    }

    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    platform::sim::FixedMetricTextShaper shaper;
    GaugeLevel model;
    const Size size { 160, 120 };
};

// While the gauge eases, a frame records the gauge's own elements: what holds it only does again the calls it made
// itself, whatever it draws around the gauge.
TEST_F(RecordedCallsTest, AFrameRecordsWhatMovesAndWhatHoldsItDoesAgainItsOwnCalls) {
    for (const Around& a : everyAround) {
        SCOPED_TRACE(a.what);
        auto root = make(a.wrap);
        model.level = model.level.get() == 0.9 ? 0.2 : 0.9;
        loop.runUntilIdle();
        frame(*root);  // the update's frame
        int frames = 0, worst = 0, called = 0;
        for (int i = 0; i < 12; ++i) {
            const int updates = root->updateCount(), recorded = root->elementsRecorded(), again = root->elementsCalledAgain();
            loop.advance(1.0 / 60);
            if (frame(*root).isEmpty() || root->updateCount() != updates) continue;
            ++frames;
            worst = std::max(worst, root->elementsRecorded() - recorded);
            called += root->elementsCalledAgain() - again;
        }
        ASSERT_GE(frames, 8) << "the gauge eases";
        EXPECT_LE(worst, 2) << "the bar and its frame";
        EXPECT_GE(called, frames * 3) << "what holds the gauge";
    }
}

// A column of clipped bands, moved down as its model's level changes.
struct ClippedColumn {
    GaugeLevel* model;
    bool operator==(const ClippedColumn&) const = default;
    View body(const Environment&) const {
        Views bands;
        for (int i = 0; i < 8; ++i) bands.push_back(Rectangle().fill(Color::gray(0.1 * i)).frame(ui::width(60).height(6)).clipShape(RoundedRectangle(2)));
        const double level = model->level.get();
        return VStack(HorizontalAlignment::leading, 0, std::move(bands)).padding(Edge::top, 40 * level).animation(Animation::linear(0.3), level).observe(*model);
    }
};

// While an animation moves the bands, each is drawn again at every frame: the first frame of the move notes each
// clip's calls as at rest, and once the second has found them moved again, no frame notes any.
TEST_F(RecordedCallsTest, ElementsAnAnimationMovesNoteNoCallsWhileTheyMove) {
    auto root = std::make_shared<Root>(ClippedColumn { &model }, shaper, &loop.main());
    root->layout(size);
    frame(*root);
    model.level = 0.9;
    loop.runUntilIdle();
    std::vector<long> noted;
    for (int i = 0; i < 12; ++i) {
        const long before = root->callsNoted();
        loop.advance(1.0 / 60);
        ASSERT_FALSE(frame(*root).isEmpty()) << "the bands move at frame " << i;
        noted.push_back(root->callsNoted() - before);
    }
    EXPECT_GE(noted[0], 8) << "each clip at the move's first frame";
    for (std::size_t i = 2; i < noted.size(); ++i) EXPECT_EQ(noted[i], 0) << "frame " << i;
}

// A row of bands under a scale its model eases, beside a label that reads the model's fade.
struct ScaledRow {
    GaugeLevel* model;
    bool operator==(const ScaledRow&) const = default;
    View body(const Environment&) const {
        Views bands;
        for (int i = 0; i < 6; ++i) bands.push_back(Rectangle().fill(Color::gray(0.1 * i)).frame(ui::width(8).height(20)));
        const double level = model->level.get();
        View row = HStack(VerticalAlignment::center, 2, std::move(bands)).scaleEffect(0.5 + level).animation(Animation::linear(0.3), level);
        return VStack(HorizontalAlignment::leading, 4, { std::move(row), Text(verbatim, model->fade.get() > 1 ? "Up" : "Down") }).observe(*model);
    }
};

// What a transform above moves, and nothing in it changed, is found in another state at each frame: once the second
// frame of the move has found it so, no frame notes its tape, and the damage stays what recording whole finds. Once
// it rests, a later recording does it again from its tape.
TEST_F(RecordedCallsTest, SubtreesATransformMovesNoteNoTapesWhileTheyMove) {
    const auto make = [&] {
        auto root = std::make_shared<Root>(ScaledRow { &model }, shaper, &loop.main());
        root->layout(size);
        frame(*root);
        return root;
    };
    auto root = make();
    auto whole = make();
    model.level = 0.9;
    loop.runUntilIdle();
    frame(*root);  // the update's frames
    frame(*whole);
    std::vector<int> noted;
    for (int i = 0; i < 12; ++i) {
        loop.advance(1.0 / 60);
        const int before = root->subtreesNoted();
        whole->setEnvironment({});
        loop.runUntilIdle();
        const Rect expected = frame(*whole);
        const Rect damage = frame(*root);
        ASSERT_FALSE(damage.isEmpty()) << "the row moves at frame " << i;
        EXPECT_EQ(damage, expected) << "frame " << i;
        noted.push_back(root->subtreesNoted() - before);
    }
    EXPECT_GE(*std::max_element(noted.begin(), noted.begin() + 3), 6) << "each band at the move's first frames";
    for (std::size_t i = 3; i < noted.size(); ++i) EXPECT_EQ(noted[i], 0) << "frame " << i;
    loop.advance(1);
    frame(*root);
    // At rest, the label changes: the row is noted where it rests, then done again.
    int replayed = 0;
    for (double fade : { 1.2, 0.8, 1.2 }) {
        const int before = root->elementsReplayed();
        model.fade = fade;
        loop.runUntilIdle();
        frame(*root);
        replayed = root->elementsReplayed() - before;
    }
    EXPECT_GE(replayed, 1) << "the row at rest";
}

// What is done again from calls records what drawing would: every frame's damage is the damage of a root that
// records its whole tree each frame, while the gauge moves alone and while what holds it fades as it moves.
TEST_F(RecordedCallsTest, DoingCallsAgainFindsTheDamageThatRecordingWholeFinds) {
    for (bool fading : { false, true }) {
        for (const Around& a : everyAround) {
            SCOPED_TRACE(std::string(a.what) + (fading ? ", fading" : ""));
            const auto wrap = [&, fading](View v) { return fading ? a.wrap(v).opacity(model.fade.get()).animation(Animation::linear(0.3), model.fade.get()) : a.wrap(v); };
            auto root = make(wrap);
            auto whole = make(wrap);
            for (double level : { 0.9, 0.2 }) {
                model.level = level;
                model.fade = fading ? 1.4 - level : 1.0;
                loop.runUntilIdle();
                for (int i = 0; i < 24; ++i) {
                    // An environment set anew builds the tree again: nothing recorded of the last one holds.
                    whole->setEnvironment({});
                    loop.runUntilIdle();
                    const int replayed = whole->elementsReplayed(), called = whole->elementsCalledAgain();
                    const Rect expected = frame(*whole);
                    ASSERT_EQ(whole->elementsReplayed(), replayed);
                    ASSERT_EQ(whole->elementsCalledAgain(), called);
                    EXPECT_EQ(frame(*root), expected) << "frame " << i << " after level " << level;
                    loop.advance(1.0 / 60);
                }
            }
        }
    }
}

}
}
