/*
 * Checks that SystemActivity folds display sleep, screen lock and an inactive session into one
 * dormant flag. The simulated workspace and session raise notifications, the loop delivers them
 * when it is run, and the activity then updates its published values. A test therefore runs the
 * loop between an act and the checks on it.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

class Activity : public platform::test::SimFixture {
protected:
    struct Seen {
        int displayAsleep { 0 }, locked { 0 }, inactive { 0 }, dormant { 0 };
    };
    // dropFirst() skips the value handed over on subscribing, so the counters hold changes alone.
    void watch(SystemActivity& a) {
        tokens.push_back(a.isDisplayAsleep.publisher().dropFirst().sink([this](bool) { ++seen.displayAsleep; }));
        tokens.push_back(a.isLocked.publisher().dropFirst().sink([this](bool) { ++seen.locked; }));
        tokens.push_back(a.isSessionInactive.publisher().dropFirst().sink([this](bool) { ++seen.inactive; }));
        tokens.push_back(a.isDormant.publisher().dropFirst().sink([this](bool) { ++seen.dormant; }));
    }
    Seen seen;
    // Declared after seen, so the subscriptions are destroyed before the counters they write to.
    std::vector<Cancellable> tokens;
};

TEST_F(Activity, DormancyIsTheDisjunctionOfItsThreeSources) {
    SystemActivity activity(sim.workspace, sim.session);
    watch(activity);
    EXPECT_FALSE(activity.isDormant.get());
    const struct {
        std::function<void()> act;
        bool asleep, locked, inactive, dormant;
    } steps[] = {
        { [&] { sim.workspace.sleepScreens(); }, true, false, false, true },
        { [&] { sim.session.lock(); }, true, true, false, true },
        { [&] { sim.workspace.wakeScreens(); }, false, true, false, true },  // still locked
        { [&] { sim.session.unlock(); }, false, false, false, false },
        { [&] { sim.workspace.resignSession(); }, false, false, true, true },
        { [&] { sim.workspace.activateSession(); }, false, false, false, false },
    };
    int i = 0;
    // The steps build on one another: each starts from the state the previous one left, so their
    // order matters.
    for (const auto& s : steps) {
        s.act();
        loop.runUntilIdle();
        EXPECT_EQ(activity.isDisplayAsleep.get(), s.asleep) << "step " << i;
        EXPECT_EQ(activity.isLocked.get(), s.locked) << "step " << i;
        EXPECT_EQ(activity.isSessionInactive.get(), s.inactive) << "step " << i;
        EXPECT_EQ(activity.isDormant.get(), s.dormant) << "step " << i;
        ++i;
    }
    // Sleep, unlock, resign and activate flip it. Locking while asleep and waking while locked
    // leave it true.
    EXPECT_EQ(seen.dormant, 4) << "dormant changes only when the disjunction does";
}

TEST_F(Activity, RepeatedNotificationsPublishOnce) {
    SystemActivity activity(sim.workspace, sim.session);
    watch(activity);
    sim.session.lock();
    sim.session.lock();
    sim.workspace.sleepScreens();
    sim.workspace.sleepScreens();
    loop.runUntilIdle();
    EXPECT_EQ(seen.locked, 1);
    EXPECT_EQ(seen.displayAsleep, 1);
    EXPECT_EQ(seen.dormant, 1);
}

TEST_F(Activity, CreatedWhileLockedStartsLockedAndDormant) {
    sim.session.lock();
    // The lock's announcement is spent before the activity exists, so the true values below must
    // come from state read at construction.
    loop.runUntilIdle();
    SystemActivity activity(sim.workspace, sim.session);
    EXPECT_TRUE(activity.isLocked.get());
    EXPECT_TRUE(activity.isDormant.get());
    sim.session.unlock();
    loop.runUntilIdle();
    EXPECT_FALSE(activity.isDormant.get());
}

TEST_F(Activity, NotificationsAfterTheInstanceIsGoneDoNothing) {
    int published = 0;
    Cancellable watch;
    {
        SystemActivity activity(sim.workspace, sim.session);
        // The subscription is held outside the block, so a publish after the activity is gone
        // would still be counted.
        watch = activity.isLocked.publisher().dropFirst().sink([&](bool) { ++published; });
        // The loop is not run inside the block: the announcement must still be pending when the
        // activity is destroyed.
        sim.session.lock();
    }
    loop.runUntilIdle();  // the announcement arrives with nobody left to hear it
    EXPECT_EQ(published, 0);
}

}
}
