// An announcement that changes no value the views read costs no update; one that may have changed one still
// evaluates what observes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Task.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick::ui {
namespace {

using testing::identifier;
using testing::text;

struct AnnouncedOpaque {
    int v { 0 };
};

class AnnouncedModel : public ObservableObject {
public:
    Published<int> count { this, 1 };
    Published<std::string> title { this, "a" };
    Published<AnnouncedOpaque> opaque { this, {} };
};

// Fires when the model does, as a model that forwards another's changes does.
class AnnouncedRelay : public ObservableObject {
public:
    explicit AnnouncedRelay(AnnouncedModel& m) : relay(m.objectWillChange.connect([this] { objectWillChange.emit(); })) {}
    Cancellable relay;
};

// Without equality, so only what it observes keeps it from being evaluated again.
struct AnnouncedScreen {
    AnnouncedModel& model;
    const ObservableObject& observed;
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        return VStack({ Text(verbatim, model.title.get()), Text(verbatim, std::to_string(model.count.get()))
                                                              .frame(ui::width(10.0 * model.count.get()))
                                                              .accessibilityIdentifier("count") })
            .observe(observed);
    }
};

class UnchangedAnnouncement : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    AnnouncedModel model;
    AnnouncedRelay relay { model };
    int evaluations = 0;
    std::unique_ptr<testing::LaidOutView> view;

    // Observing the model itself, or only the relay that fires with it.
    void show(bool throughRelay) {
        const ObservableObject& observed = throughRelay ? static_cast<const ObservableObject&>(relay) : model;
        view = std::make_unique<testing::LaidOutView>(AnnouncedScreen { model, observed, &evaluations }, ProposedSize(200.0, 100.0), Environment {},
                                                      nullptr, &loop.main());
        loop.runUntilIdle();
        (void)view->record();  // drawn once: what a panel shows
    }
    Root& root() { return view->root(); }
    bool damaged() { return !root().damage({ { 0, 0 }, { 200, 100 } }).isEmpty(); }
};

TEST_F(UnchangedAnnouncement, EvaluatesRecordsAndDrawsNothing) {
    show(false);
    const std::vector<std::pair<const char*, std::function<void()>>> announcements {
        { "an equal number", [&] { model.count = model.count.get(); } },
        { "an equal text", [&] { model.title = "a"; } },
        { "a modification that keeps the value", [&] { model.title.modify([](std::string&) {}); } },
        { "several in one turn", [&] {
             model.count = 1;
             model.title = "a";
             model.count = 1;
         } },
    };
    for (const auto& [what, announce] : announcements) {
        const int updates = root().updateCount(), bodies = root().bodyEvaluations(), recordings = root().recordings();
        announce();
        loop.runUntilIdle();
        EXPECT_EQ(root().updateCount(), updates) << what;
        EXPECT_EQ(root().bodyEvaluations(), bodies) << what;
        EXPECT_EQ(root().recordings(), recordings) << what;
        EXPECT_FALSE(damaged()) << what;
    }
}

// Each of these may have changed what the screen reads, so it is evaluated and drawn again.
TEST_F(UnchangedAnnouncement, WhatMayHaveChangedAValueStillEvaluates) {
    struct Case {
        const char* what;
        bool throughRelay;
        std::function<void()> announce;
        std::string shows;
    };
    const std::vector<Case> cases {
        { "the object's own firing", false, [&] { model.objectWillChange.emit(); }, "1" },
        { "changed and changed back", false, [&] {
             model.count = 2;
             model.count = 1;
         }, "1" },
        { "an equal value beside another that changed", false, [&] {
             model.count = 1;
             model.title = "b";
         }, "b" },
        { "a type without equality", false, [&] { model.opaque = AnnouncedOpaque {}; }, "1" },
        { "a hook that sets another property", false, [&] {
             model.title.onDidSet([&](const std::string&) { model.count = 3; });
             model.title = model.title.get();
             model.title.onDidSet(nullptr);
         }, "3" },
        { "an object that fires with the model", true, [&] { model.count = model.count.get(); }, "3" },
    };
    for (const auto& k : cases) {
        show(k.throughRelay);
        const int updates = root().updateCount(), bodies = root().bodyEvaluations();
        k.announce();
        loop.runUntilIdle();
        EXPECT_EQ(root().updateCount(), updates + 1) << k.what;
        EXPECT_GT(root().bodyEvaluations(), bodies) << k.what;
        EXPECT_TRUE(view->find(text(k.shows))) << k.what;
    }
}

// An equal assignment inside an animation asks the animator for nothing: a plain change after it jumps.
TEST_F(UnchangedAnnouncement, InsideAnAnimationLeavesNothingToAnimateALaterChange) {
    show(false);
    withAnimation(Animation::linear(1), [&] { model.count = 3; });
    loop.runUntilIdle();
    loop.advance(0.5);
    root().update();
    ASSERT_NEAR(view->frameOf(identifier("count")).width(), 20, 1e-6) << "a change inside it animates";
    loop.advance(1);
    model.count = 1;
    loop.runUntilIdle();
    ASSERT_DOUBLE_EQ(view->frameOf(identifier("count")).width(), 10);

    withAnimation(Animation::linear(1), [&] { model.count = 1; });
    loop.runUntilIdle();
    model.count = 5;
    loop.runUntilIdle();
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("count")).width(), 50);
    loop.advance(0.5);
    root().update();
    EXPECT_DOUBLE_EQ(view->frameOf(identifier("count")).width(), 50);
}

// A view's own state set to the value it holds.
struct UnchangedStateHolder {
    int* evaluations;
    std::shared_ptr<State<int>>* handed;
    State<int> level { 4 };
    bool operator==(const UnchangedStateHolder&) const { return true; }
    View body(const Environment&) const {
        ++*evaluations;
        *handed = std::make_shared<State<int>>(level);
        return Text(verbatim, "level " + std::to_string(level.get()));
    }
};
struct UnchangedStateNeighbour {
    int* evaluations;
    View body(const Environment&) const {
        ++*evaluations;
        return Text("beside");
    }
};

Task<> setUnchangedStateFromATask(std::shared_ptr<State<int>> state, int value) {
    state->set(value);
    co_return;
}

// From a task, an equal state is no update; from a handler, its own view is not evaluated again, but views
// without equality are, as for any state a handler sets (a binding it set too may be what they read).
TEST(UnchangedState, EvaluatesNoViewOfItsOwn) {
    VirtualRunLoop loop;
    int held = 0, beside = 0;
    std::shared_ptr<State<int>> level;
    testing::LaidOutView view(VStack({ View(UnchangedStateHolder { &held, &level }), View(UnchangedStateNeighbour { &beside }) }), ProposedSize(200.0, 100.0), {},
                              nullptr, &loop.main());
    loop.runUntilIdle();
    ASSERT_TRUE(level);
    const int updates = view.root().updateCount();

    setUnchangedStateFromATask(level, 4);
    loop.runUntilIdle();
    EXPECT_EQ(view.root().updateCount(), updates);
    EXPECT_EQ(held, 1);

    level->set(4);
    loop.runUntilIdle();
    EXPECT_EQ(held, 1);
    EXPECT_EQ(beside, 2);

    level->binding().set(6);
    loop.runUntilIdle();
    EXPECT_EQ(held, 2);
    EXPECT_TRUE(view.find(text("level 6")));
}

}
}
