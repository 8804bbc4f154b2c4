/*
 * Checks how the island steps aside while a system prompt is open. SystemPromptYield::yield()
 * takes a completion test and returns an id; the request is registered on the loop's next turn and
 * ends through finish(), through its own test at a poll, or at a deadline. isYielding is true
 * while a request is pending, and a poll is scheduled for just that time. The state sits in one
 * shared instance, so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

class PromptYield : public platform::test::SimFixture {
protected:
    PromptYield() {
        yield().requests.clear();
        yield().refresh();
    }
    // Requests are emptied before refresh(), so no completion test that captured a local of the
    // finished test is left to be called.
    ~PromptYield() override {
        yield().requests.clear();
        yield().refresh();
    }
    static SystemPromptYield& yield() { return SystemPromptYield::shared(); }
    // Transitions of isYielding as subscribers see them.
    std::vector<bool> seen;
    // This subscribes before the constructor's body runs, so a request left over from an earlier
    // test would put a false into seen. It is declared after seen because its sink writes there.
    Cancellable watch = yield().isYielding.publisher().dropFirst().sink([this](bool v) { seen.push_back(v); });
};

TEST_F(PromptYield, ATestThatAlreadyHoldsRegistersNothing) {
    // The id is not nil even though nothing gets registered.
    const Uuid id = SystemPromptYield::yield([] { return true; });
    EXPECT_FALSE(id.isNil());
    loop.runUntilIdle();
    EXPECT_TRUE(yield().requests.empty());
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_FALSE(yield().hasScheduledPoll());
    EXPECT_TRUE(seen.empty());
}

TEST_F(PromptYield, RegistersOnTheNextTurnAndEndsWhenItsTestHoldsAtAPoll) {
    bool answered = false;
    SystemPromptYield::yield([&] { return answered; });
    EXPECT_FALSE(yield().isYielding.get()) << "the registration waits for the next turn";
    loop.runUntilIdle();
    EXPECT_TRUE(yield().isYielding.get());
    answered = true;
    // Still yielding at 0.2 s and done at 0.3 s: the answer takes effect when a poll comes round
    // in between, not when it is given.
    loop.advance(0.2);
    EXPECT_TRUE(yield().isYielding.get());
    loop.advance(0.1);
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_FALSE(yield().hasScheduledPoll()) << "idle again: no poll";
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
}

TEST_F(PromptYield, TwoRequestsKeepTheIslandAsideUntilTheSecondGoesAndPublishOnce) {
    const Uuid first = SystemPromptYield::yield([] { return false; });
    const Uuid second = SystemPromptYield::yield([] { return false; });
    loop.runUntilIdle();
    EXPECT_EQ(yield().requests.size(), 2u);
    // finish() acts at once on a registered request, without a turn of the loop.
    SystemPromptYield::finish(first);
    EXPECT_TRUE(yield().isYielding.get());
    SystemPromptYield::finish(first);  // no longer pending: nothing changes
    EXPECT_TRUE(yield().isYielding.get());
    SystemPromptYield::finish(second);
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
}

TEST_F(PromptYield, ADeclinedPromptEndsAtItsDeadlineSeenByTheNextPoll) {
    int asked = 0;
    SystemPromptYield::yield([&] {
        ++asked;
        return false;
    });
    loop.runUntilIdle();
    loop.advance(44.9);
    EXPECT_TRUE(yield().isYielding.get());
    const int before = asked;
    loop.advance(0.35);
    EXPECT_FALSE(yield().isYielding.get()) << "gone by 45.25 s";
    EXPECT_EQ(asked, before) << "an expired request's test is not asked again";
}

TEST_F(PromptYield, TheDeadlineFollowsTheDateNotTheUptime) {
    SystemPromptYield::yield([] { return false; });
    loop.runUntilIdle();
    // The machine slept: the wall clock moved on, the loop's uptime did not.
    loop.sleepMachine(60);
    // The 60 s of wall clock are already past the deadline; the 0.25 s just let the next poll run
    // and notice it.
    loop.advance(0.25);
    EXPECT_FALSE(yield().isYielding.get());
}

TEST_F(PromptYield, IdleHasNoPollAndEveryPendingStateHasExactlyOne) {
    EXPECT_FALSE(yield().hasScheduledPoll());
    const Uuid id = SystemPromptYield::yield([] { return false; });
    loop.runUntilIdle();
    EXPECT_TRUE(yield().hasScheduledPoll());
    SystemPromptYield::finish(id);
    EXPECT_FALSE(yield().hasScheduledPoll());
    loop.advance(60);
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_TRUE(seen == (std::vector<bool> { true, false }));
}

TEST_F(PromptYield, AFinishBeforeItsRegistrationRanLeavesNothingRegistered) {
    const Uuid id = SystemPromptYield::yield([] { return false; });
    // The registration is still waiting for its turn, so finish() has to stop that as well;
    // looking among the registered requests would find nothing.
    SystemPromptYield::finish(id);
    loop.runUntilIdle();
    EXPECT_TRUE(yield().requests.empty());
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_TRUE(seen.empty()) << "the island never stepped aside";
}

TEST_F(PromptYield, ThePointerAtTheNotchEndsEveryRequest) {
    SystemPromptYield::yield([] { return false; });
    SystemPromptYield::yield([] { return false; });
    loop.runUntilIdle();
    // The list is emptied directly, and refresh() then has to bring both isYielding and the poll
    // in line with it.
    yield().requests.clear();
    yield().refresh();
    EXPECT_FALSE(yield().isYielding.get());
    EXPECT_FALSE(yield().hasScheduledPoll());
}

TEST_F(PromptYield, TheTwoCompletionTestsReadThePermissions) {
    EXPECT_FALSE(SystemPromptYield::screenRecordingGranted());
    sim.permissions.setScreenCapture(true);
    EXPECT_TRUE(SystemPromptYield::screenRecordingGranted());
    EXPECT_FALSE(SystemPromptYield::cameraAnswered());
    // A refusal counts as an answer too, unlike the screen recording test, which waits for the
    // grant.
    sim.permissions.setCamera(platform::CameraAuthorizationStatus::denied);
    EXPECT_TRUE(SystemPromptYield::cameraAnswered());
}

}
}
