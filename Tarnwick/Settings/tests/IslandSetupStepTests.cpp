/*
 * Checks the setup flow's step table, the decisions taken from stored defaults, and the
 * open-at-login switch. The step test walks one table of expected values and compares it with
 * every lookup function. The defaults tests share the process-wide store through a fixture that
 * empties it first; they then set keys and look at the returned decision and, for showing setup,
 * at what was written back. The login test drives the free functions against a simulated machine,
 * first succeeding and then with registration made to fail.
 */
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Foundation/Logger.hpp"

namespace tarnwick {
namespace {

using Step = IslandSetupStep;

// Raw value and place in the flow are separate numbers: appearance has raw value 1 but comes
// third, and glass has 14 but comes fourth. Moving a step within the flow must leave its raw value
// alone, because the stored resume step is that raw value.
TEST(IslandSetupStepModel, RawValuesFlowPlacesAndNeighbours) {
    const struct {
        Step step;
        int raw, number;
        std::optional<Step> previous, next;
        std::optional<IslandLearningTopic> topic;
    } rows[] = {
        { Step::welcome, 0, 1, std::nullopt, Step::tour, std::nullopt },
        { Step::tour, 2, 2, Step::welcome, Step::appearance, std::nullopt },
        { Step::appearance, 1, 3, Step::tour, Step::glass, std::nullopt },
        { Step::glass, 14, 4, Step::appearance, Step::connections, std::nullopt },
        { Step::connections, 4, 5, Step::glass, Step::widgets, std::nullopt },
        { Step::widgets, 7, 6, Step::connections, Step::notifications, IslandLearningTopic::widgets },
        { Step::notifications, 12, 7, Step::widgets, Step::files, IslandLearningTopic::notifications },
        { Step::files, 8, 8, Step::notifications, Step::passwords, IslandLearningTopic::files },
        { Step::passwords, 9, 9, Step::files, Step::apps, IslandLearningTopic::passwords },
        { Step::apps, 10, 10, Step::passwords, Step::edgeDock, IslandLearningTopic::apps },
        { Step::edgeDock, 15, 11, Step::apps, Step::lockScreen, std::nullopt },
        { Step::lockScreen, 11, 12, Step::edgeDock, Step::faceUnlock, IslandLearningTopic::lockScreen },
        { Step::faceUnlock, 5, 13, Step::lockScreen, Step::tryIt, std::nullopt },
        { Step::tryIt, 6, 14, Step::faceUnlock, std::nullopt, std::nullopt },
    };
    // A fatal check, because the loop indexes setupFlow by row number and a shorter flow would be
    // read past its end.
    ASSERT_EQ(std::size(rows), setupFlow.size());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.raw);
        EXPECT_EQ(int(r.step), r.raw);
        EXPECT_EQ(setupStepNumber(r.step), r.number);
        EXPECT_EQ(setupFlow[std::size_t(r.number - 1)], r.step);
        EXPECT_EQ(previousSetupStep(r.step), r.previous);
        EXPECT_EQ(nextSetupStep(r.step), r.next);
        EXPECT_EQ(setupStepTopic(r.step), r.topic);
        EXPECT_EQ(setupStepFromRaw(r.raw), r.step);
    }
    // 3 and 13 are gaps inside the used range, so a plain range check from 0 to 15 would not be
    // enough.
    for (const long long missing : { 3LL, 13LL, 16LL, -1LL, 99LL }) EXPECT_EQ(setupStepFromRaw(missing), std::nullopt) << missing;
}

struct SetupStore : ::testing::Test {
    UserDefaults& defaults = UserDefaults::standard();
    void SetUp() override {
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
    }
};

// A stored 3 resumes at widgets although setupStepFromRaw(3) yields no step, so this mapping
// belongs to reading the store and not to the raw values.
TEST_F(SetupStore, TheResumeStepReadsThreeAsWidgetsAndUnknownValuesAsNone) {
    const struct {
        const char* name;
        std::optional<PlistValue> stored;
        std::optional<Step> resume;
    } cases[] = {
        { "absent", std::nullopt, std::nullopt },
        { "welcome", PlistValue(0), Step::welcome },
        { "3 is widgets", PlistValue(3), Step::widgets },
        { "glass", PlistValue(14), Step::glass },
        { "edge dock", PlistValue(15), Step::edgeDock },
        { "no step 13", PlistValue(13), std::nullopt },
        { "99", PlistValue(99), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's value, so that a row without one really tests an absent key.
        defaults.removeObject(setupKeys::resumeStep);
        if (c.stored) defaults.set(setupKeys::resumeStep, *c.stored);
        EXPECT_EQ(storedResumeStep(defaults), c.resume);
    }
}

// Asking whether to show setup can also write: with tiles stored and neither flag set, the answer
// is no and completed becomes true. A deferred setup keeps completed false even when tiles exist.
TEST_F(SetupStore, SetupShowsOnlyOnAFreshInstallationAndMarksAnExistingOneCompleted) {
    const struct {
        const char* name;
        bool deferred, completed, tiles;
        bool shows, completedAfter;
    } cases[] = {
        { "fresh", false, false, false, true, false },
        { "existing", false, false, true, false, true },
        { "deferred", true, false, false, false, false },
        { "deferred existing: left alone", true, false, true, false, false },
        { "completed", false, true, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs an empty store again, since the call under test may have set completed in
        // the row before.
        SetUp();
        if (c.deferred) defaults.set(setupKeys::deferred, true);
        if (c.completed) defaults.set(setupKeys::completed, true);
        // An empty array is enough: the presence of the key marks an existing installation, not
        // its contents.
        if (c.tiles) defaults.set(setupKeys::tiles, PlistValue::Array {});
        EXPECT_EQ(shouldShowSetup(defaults), c.shows);
        EXPECT_EQ(defaults.boolForKey(setupKeys::completed), c.completedAfter);
    }
}

TEST(OpensAtLogin, SwitchesTheLoginItemAndLogsAFailure) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    EXPECT_FALSE(opensAtLoginEnabled());
    setOpensAtLogin(true);
    EXPECT_TRUE(opensAtLoginEnabled());
    setOpensAtLogin(false);
    EXPECT_FALSE(opensAtLoginEnabled());

    // Capturing starts after the successful switches and before the failing one, whose message is
    // expected below.
    LogCapture log;
    sim.permissions.setRegistrationFails(true);
    setOpensAtLogin(true);
    EXPECT_FALSE(opensAtLoginEnabled());
    EXPECT_TRUE(log.contains("tarnwick: open at login on failed: The operation couldn't be completed."));
    // A failed registration is only logged; it does not send the user to the login items settings.
    EXPECT_EQ(sim.permissions.loginItemsOpenings(), 0);
}

}
}
