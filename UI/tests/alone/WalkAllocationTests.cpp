// What recording a frame allocates, seen through a replaced operator new: a program of its own, so that every other
// test keeps the sanitizer's own checks of new and delete.
#include <cstdlib>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "Foundation/Published.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/FallbackTextShaper.hpp"
#include "UI/KeptScaleEffect.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"

namespace {
thread_local bool watching = false;
thread_local long taken = 0;
}

void* operator new(std::size_t size) {
    if (watching) ++taken;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// What a stable sort takes for its buffer comes through here, and goes back through the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (watching) ++taken;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarnwick::ui {
namespace {

class Motion : public ObservableObject {
public:
    Published<bool> moved { this, false };
};

// A column of bands held at a kept scale, pushed down by an animated padding: each step in motion draws the column
// where it rests, moved after the layer's transform.
struct Column {
    std::shared_ptr<Motion> motion;
    int bands;
    View body(const Environment&) const {
        Views rows;
        for (int i = 0; i < bands; ++i) rows.push_back(Rectangle().fill(Color::gray(0.2 + 0.01 * i)).frame(size(100, 4)));
        return keptScaleEffect(View(VStack(0, std::move(rows))), 0.9, UnitPoint::top())
            .padding(Edge::top, motion->moved.get() ? 40 : 0)
            .observe(*motion);
    }
};

// A band inside `depth` paddings, pushed down by an animated padding around them: each step in motion records every
// padding again, one inside the other.
struct Nest {
    std::shared_ptr<Motion> motion;
    int depth;
    View body(const Environment&) const {
        View nested = Rectangle().fill(Color::gray(0.5)).frame(size(100, 4));
        for (int i = 0; i < depth; ++i) nested = nested.padding(Edge::top, 1);
        return nested.padding(Edge::top, motion->moved.get() ? 40 : 0).observe(*motion);
    }
};

// What recording the steps of a move of `Content` allocates, from the third step on (the first ones make the
// recordings' room).
template <class Content> long takenWhileMoving(int size) {
    VirtualRunLoop loop;
    platform::FallbackTextShaper shaper;
    auto motion = std::make_shared<Motion>();
    Root root(View(Content { motion, size }), shaper, &loop.main());
    const Rect bounds { 0, 0, 200, 600 };
    root.layout(bounds.size);
    root.damage(bounds);
    withAnimation(Animation::linear(0.5), [&] { motion->moved = true; });
    long during = 0;
    for (int step = 0; step < 12; ++step) {
        loop.advance(1.0 / 60);
        taken = 0;
        watching = step >= 2;
        const Rect changed = root.damage(bounds);
        watching = false;
        during += taken;
        EXPECT_FALSE(changed.isEmpty()) << "step " << step;
    }
    return during;
}

// Moving a kept layer's content where it rests visits every element inside at each step: the visits allocate
// nothing, so fifty bands more cost less than one allocation for every fourth band at each step (the frame's lists,
// grown as they fill, take a few more).
TEST(WalkAllocation, AStepOfAMovingKeptLayerAllocatesNothingForEachElementInside) {
    constexpr int few = 10, many = 60, steps = 10;
    const long fewTaken = takenWhileMoving<Column>(few), manyTaken = takenWhileMoving<Column>(many);
    EXPECT_LT(manyTaken - fewTaken, (many - few) * steps / 4) << "ten bands: " << fewTaken << ", sixty bands: " << manyTaken;
}

// A recording is made afresh each frame: the lists of what is open around the element recorded now (states, calls,
// tapes) hold room for a tree some dozens deep from the start, so a deeper tree takes no more allocations a step.
TEST(WalkAllocation, AStepOfADeepTreeInMotionTakesNoMoreThanAShallowOne) {
    const long shallow = takenWhileMoving<Nest>(2), deep = takenWhileMoving<Nest>(24);
    EXPECT_LE(deep, shallow) << "two deep: " << shallow << ", twenty-four deep: " << deep;
}

}
}
