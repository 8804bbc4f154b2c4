#include <gtest/gtest.h>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimIdleInhibitor.hpp"
#include "Tarnwick/Xcode/BuildEstimator.hpp"
#include "Tarnwick/Xcode/BuildWakeLock.hpp"

namespace tarnwick {
namespace {

struct BuildEstimatorTest : ::testing::Test {
    VirtualRunLoop loop;
    UserDefaults& defaults = UserDefaults::standard();

    // A run of `seconds` under the scheme, timed on the virtual clock.
    void run(BuildEstimator& e, double seconds, const std::string& scheme = "App", bool isTest = false) {
        e.start(scheme, isTest);
        e.finish(scheme, isTest, Clock::date().addingTimeInterval(seconds));
    }
    std::string stored() const {
        const auto data = defaults.data(BuildEstimator::defaultsKey);
        return data ? stringOf(*data) : std::string();
    }
};

TEST_F(BuildEstimatorTest, EstimatesFromIncrementalMediansThenCleanThenTwelveSeconds) {
    struct Case {
        std::vector<double> runs;
        double expected;
    };
    const std::vector<Case> cases {
        { {}, 12 },
        { { 10, 14 }, 12 },
        { { 10, 30, 14 }, 14 },
        { { 90 }, 90 },           // one clean sample, no incremental ones
        { { 90, 100, 5 }, 5 },    // the incremental sample wins over the clean ones
        { { 0.5 }, 12 },          // too short to count
    };
    for (const auto& c : cases) {
        defaults.removeObject(BuildEstimator::defaultsKey);
        BuildEstimator fresh(defaults);
        for (const double s : c.runs) run(fresh, s);
        EXPECT_DOUBLE_EQ(fresh.estimate("App", false), c.expected) << ::testing::PrintToString(c.runs);
        EXPECT_DOUBLE_EQ(fresh.estimate("App", true), 12) << "tests keep their own history";
    }
}

TEST_F(BuildEstimatorTest, TheCleanThresholdIsFortySecondsOrThreeIncrementalMedians) {
    struct Case {
        std::vector<double> incremental;
        double run;
        bool clean;
    };
    const std::vector<Case> cases {
        { { 20, 22, 24 }, 50, false }, { { 20, 22, 24 }, 70, true },
        { { 5, 7 }, 41, true },        { { 5, 7 }, 40, false },
        { {}, 40.5, true },            { {}, 40, false },
    };
    for (const auto& c : cases) {
        defaults.removeObject(BuildEstimator::defaultsKey);
        BuildEstimator e(defaults);
        for (const double s : c.incremental) run(e, s);
        run(e, c.run);
        const auto& b = e.history().at("App#build");
        EXPECT_EQ(b.clean.size(), c.clean ? 1u : 0u) << c.run;
        EXPECT_EQ(b.incremental.size(), c.incremental.size() + (c.clean ? 0 : 1)) << c.run;
    }
}

TEST_F(BuildEstimatorTest, ShortRunsAndMissingStartsLeaveNoSampleAndTheListKeepsTwelve) {
    BuildEstimator e(defaults);
    e.finish("App", false, Clock::date().addingTimeInterval(5));
    EXPECT_TRUE(e.history().empty()) << "no start recorded";
    e.start("App", false);
    EXPECT_TRUE(e.currentRun("App", false));
    e.finish("App", false, Clock::date().addingTimeInterval(0.5));
    EXPECT_TRUE(e.history().empty());
    EXPECT_FALSE(e.currentRun("App", false)) << "the start is forgotten all the same";
    EXPECT_FALSE(defaults.object(BuildEstimator::defaultsKey));

    e.start("App", false);
    loop.advance(3);
    e.start("App", false);  // replaces the first start
    const auto current = e.currentRun("App", false);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->first, Clock::date());
    EXPECT_DOUBLE_EQ(current->second, 12);
    e.discard("App", false);
    EXPECT_FALSE(e.currentRun("App", false));

    for (int i = 1; i <= 13; ++i) run(e, i);
    const auto& incremental = e.history().at("App#build").incremental;
    ASSERT_EQ(incremental.size(), 12u);
    EXPECT_EQ(incremental.front(), 2);
    EXPECT_EQ(incremental.back(), 13);
}

TEST_F(BuildEstimatorTest, TheHistoryIsSavedAsJsonAndReadBack) {
    {
        BuildEstimator e(defaults);
        run(e, 10);
        run(e, 95.5);
        run(e, 4, "Kit", true);
    }
    EXPECT_EQ(stored(), R"({"App#build":{"incremental":[10],"clean":[95.5]},"Kit#test":{"incremental":[4],"clean":[]}})");
    BuildEstimator again(defaults);
    EXPECT_EQ(again.history().at("App#build"), (BuildEstimator::Buckets { { 10 }, { 95.5 } }));
    EXPECT_DOUBLE_EQ(again.estimate("Kit", true), 4);
    EXPECT_FALSE(again.currentRun("App", false)) << "starts are not kept";
}

TEST_F(BuildEstimatorTest, DamagedHistoryIsKeptAsideAndStartsEmpty) {
    const std::vector<std::string> damaged {
        "not json",
        R"({"App#build":{"incremental":[10]}})",
        R"({"App#build":{"incremental":["10"],"clean":[]}})",
        R"([1,2])",
    };
    for (const auto& text : damaged) {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        defaults.set(BuildEstimator::defaultsKey, PlistValue(bytesOf(text)));
        BuildEstimator e(defaults);
        BuildEstimator relaunched(defaults);  // finds the same bytes again: no second copy
        EXPECT_TRUE(e.history().empty()) << text;
        std::vector<std::string> kept;
        for (const auto& [key, value] : defaults.dictionaryRepresentation())
            if (key.starts_with(std::string(BuildEstimator::defaultsKey) + ".unreadable-") && value.data()
                && stringOf(*value.data()) == text)
                kept.push_back(key);
        EXPECT_EQ(kept.size(), 1u) << text;
        run(e, 10);
        EXPECT_EQ(stored(), R"({"App#build":{"incremental":[10],"clean":[]}})");
    }
    // A value of another kind than data is kept aside too.
    defaults.set(BuildEstimator::defaultsKey, PlistValue(std::string("text")));
    BuildEstimator e(defaults);
    EXPECT_TRUE(e.history().empty());
}

struct BuildWakeLockTest : ::testing::Test {
    VirtualRunLoop loop;
    std::shared_ptr<platform::sim::SimIdleInhibitor> inhibitor = std::make_shared<platform::sim::SimIdleInhibitor>(loop);
};

TEST_F(BuildWakeLockTest, OneReleaseFreesNestedAcquisitionsAndTheFirstReasonStays) {
    BuildWakeLock lock(inhibitor);
    lock.acquire("Tarnwick: Xcode build in progress");
    lock.acquire("Tarnwick: Xcode test in progress");
    loop.runUntilIdle();
    ASSERT_TRUE(lock.isHeld());
    EXPECT_NE(lock.assertionID(), 0u);
    lock.acquire("Tarnwick: App Store Connect upload in progress");
    loop.runUntilIdle();
    ASSERT_EQ(inhibitor->holds().size(), 1u);
    EXPECT_EQ(inhibitor->holds()[0].who, "Tarnwick");
    EXPECT_EQ(inhibitor->holds()[0].why, "Tarnwick: Xcode build in progress");
    lock.release();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.assertionID(), 0u);
    EXPECT_EQ(inhibitor->heldCount(), 0);
    lock.release();  // nothing held: nothing happens
    EXPECT_EQ(inhibitor->holds().size(), 1u);
}

TEST_F(BuildWakeLockTest, ARefusedHoldChangesNothingAndTheNextAcquisitionTriesAgain) {
    BuildWakeLock lock(inhibitor);
    inhibitor->refuses = true;
    lock.acquire("Tarnwick: Xcode build in progress");
    loop.runUntilIdle();
    EXPECT_FALSE(lock.isHeld());
    inhibitor->refuses = false;
    lock.acquire("Tarnwick: Xcode run in progress");
    loop.runUntilIdle();
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(inhibitor->requests(), 2);
}

TEST_F(BuildWakeLockTest, AReleaseBeforeTheHoldArrivesLetsItGoAtOnce) {
    {
        BuildWakeLock lock(inhibitor);
        lock.acquire("Tarnwick: Xcode build in progress");
        lock.release();
        loop.runUntilIdle();
        EXPECT_FALSE(lock.isHeld());
        EXPECT_EQ(inhibitor->holds().size(), 1u);
        EXPECT_EQ(inhibitor->heldCount(), 0);
        lock.acquire("Tarnwick: Xcode build in progress");
    }
    loop.runUntilIdle();
    EXPECT_EQ(inhibitor->heldCount(), 0) << "a lock gone before its hold arrived releases it";

    BuildWakeLock none(nullptr);
    none.acquire("Tarnwick: Xcode build in progress");
    EXPECT_FALSE(none.isHeld());
}

}
}
