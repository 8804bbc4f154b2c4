/*
 * Checks how AppUpdater reads its bundle keys and how its status follows a simulated update
 * framework. The bundle tests pass dictionaries built by `info` to the static functions. The
 * `Updater` tests start a check, play the framework's part by calling `report…` on the simulated
 * object, then read `status`. Time belongs to the virtual loop, so the limit on an unanswered
 * check is reached through `loop.advance` without real waiting.
 */
#include <gtest/gtest.h>

#include "Tarnwick/Shell/AppUpdater.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace appupdatertests {
namespace {

using Status = AppUpdater::Status;
using Info = AppUpdater::InfoDictionary;

// An argument of nullopt leaves its key out altogether, which is a different case from a key
// present with an empty or non-string value.
Info info(std::optional<PlistValue> feed, std::optional<PlistValue> key, std::optional<PlistValue> version = std::nullopt) {
    PlistValue::Dictionary d;
    if (feed) d.emplace(AppUpdater::feedURLKey, *feed);
    if (key) d.emplace(AppUpdater::publicEDKeyKey, *key);
    if (version) d.emplace(AppUpdater::shortVersionKey, *version);
    return d;
}

TEST(AppUpdaterBundle, IsConfiguredOnlyForASecureFeedAndAKey) {
    // Every row after the first spoils the valid pair in one way. The upper-case row pins that the
    // scheme is matched as written, in lower case.
    const struct {
        const char* name;
        Info info;
        bool configured;
    } cases[] = {
        { "both", info(PlistValue("https://updates.example/feed.json"), PlistValue("a2V5")), true },
        { "plain http", info(PlistValue("http://updates.example/feed.json"), PlistValue("a2V5")), false },
        { "upper-case scheme", info(PlistValue("HTTPS://updates.example/feed.json"), PlistValue("a2V5")), false },
        { "empty key", info(PlistValue("https://updates.example/feed.json"), PlistValue("")), false },
        { "no key", info(PlistValue("https://updates.example/feed.json"), std::nullopt), false },
        { "no feed", info(std::nullopt, PlistValue("a2V5")), false },
        { "feed not a string", info(PlistValue(std::int64_t(7)), PlistValue("a2V5")), false },
        { "key not a string", info(PlistValue("https://updates.example/feed.json"), PlistValue(true)), false },
        { "no dictionary", std::nullopt, false },
    };
    for (const auto& c : cases) EXPECT_EQ(AppUpdater::isConfigured(c.info), c.configured) << c.name;
}

// A version stored as the integer 2 is not turned into text: it gives "?" just as a missing key
// does.
TEST(AppUpdaterBundle, CurrentVersionIsTheShortVersionOrAQuestionMark) {
    EXPECT_EQ(AppUpdater::currentVersion(info(std::nullopt, std::nullopt, PlistValue("1.4"))), "1.4");
    EXPECT_EQ(AppUpdater::currentVersion(info(std::nullopt, std::nullopt)), "?");
    EXPECT_EQ(AppUpdater::currentVersion(info(std::nullopt, std::nullopt, PlistValue(std::int64_t(2)))), "?");
    EXPECT_EQ(AppUpdater::currentVersion(std::nullopt), "?");
}

TEST(AppUpdaterBundle, TheBuiltInKeysCarryTheProjectVersionAndNoFeed) {
    EXPECT_EQ(AppUpdater::currentVersion(), "1.0");
    EXPECT_FALSE(AppUpdater::isConfigured()) << "a development build is not configured";
}

class Updater : public platform::test::SimFixture {
protected:
    // The members are initialised before this body runs, so `updater` is ready here although it is
    // declared below.
    Updater() {
        updater->createControllerIfConfigured(info(PlistValue("https://updates.example/feed.json"), PlistValue("a2V5"), PlistValue("1.0")));
    }
    // Index 0 is the object made by the fixture's constructor; `at` throws if the updater made
    // none.
    platform::sim::SimSoftwareUpdater& framework() { return *sim.softwareUpdates.made.at(0); }
    std::shared_ptr<AppUpdater> updater = std::make_shared<AppUpdater>();
};

TEST_F(Updater, TheControllerIsMadeOnceAndOnlyWhenConfigured) {
    ASSERT_EQ(sim.softwareUpdates.made.size(), 1u);
    EXPECT_EQ(framework().configuration.feedURL, "https://updates.example/feed.json");
    EXPECT_EQ(framework().configuration.currentVersion, "1.0");
    // A second valid dictionary with another feed adds no framework object, so the first
    // configuration stays in force.
    updater->createControllerIfConfigured(info(PlistValue("https://other.example/"), PlistValue("a2V5")));
    EXPECT_EQ(sim.softwareUpdates.made.size(), 1u);
    // A fresh updater is needed here, because the fixture's own already holds a controller.
    auto unconfigured = std::make_shared<AppUpdater>();
    unconfigured->createControllerIfConfigured(info(PlistValue("http://updates.example/"), PlistValue("a2V5")));
    EXPECT_FALSE(unconfigured->controller);
    unconfigured->checkForUpdates();
    EXPECT_EQ(unconfigured->status.get(), Status::idle()) << "without a controller nothing happens";
}

TEST_F(Updater, ACheckReportsWhatTheFrameworkFound) {
    updater->checkForUpdates();
    EXPECT_EQ(updater->status.get(), Status::checking());
    EXPECT_EQ(framework().backgroundChecks, 1);
    framework().reportFound("1.2");
    // The end of the cycle must not overwrite the result reported just before it.
    framework().reportCycleFinished();
    EXPECT_EQ(updater->status.get(), Status::available("1.2"));

    updater->checkForUpdates();
    framework().reportNotFound();
    framework().reportCycleFinished();
    EXPECT_EQ(updater->status.get(), Status::upToDate());

    // The status still reads up to date from the previous check, so this also shows that an old
    // answer does not carry over into a cycle without one.
    updater->checkForUpdates();
    framework().reportCycleFinished(Error("tarnwick.updates", 3, "The update feed is not available."));
    EXPECT_EQ(updater->status.get(), Status::failed()) << "a cycle that found nothing either way failed";
}

TEST_F(Updater, OneCheckAtATimeAndNoneWhileTheFrameworkCannot) {
    updater->checkForUpdates();
    // Ignored because the first check is still unanswered; the count stays at 1.
    updater->checkForUpdates();
    EXPECT_EQ(framework().backgroundChecks, 1);
    // The answer alone ends the check, with no cycle end reported, so the next refusal comes from
    // `canCheck` and not from a check in progress.
    framework().reportNotFound();
    framework().canCheck = false;
    updater->checkForUpdates();
    EXPECT_EQ(framework().backgroundChecks, 1);
    EXPECT_EQ(updater->status.get(), Status::upToDate()) << "unchanged";
}

TEST_F(Updater, ACheckNeverAnsweredFailsAtTwentySeconds) {
    updater->checkForUpdates();
    // 19.9 s and then 20.1 s bracket the limit without landing on it exactly.
    loop.advance(19.9);
    EXPECT_EQ(updater->status.get(), Status::checking());
    loop.advance(0.2);
    EXPECT_EQ(updater->status.get(), Status::failed());
}

TEST_F(Updater, AnAnswerBeforeTheLimitStands) {
    updater->checkForUpdates();
    loop.advance(2);
    framework().reportNotFound();
    // 32 s after the start, well past the limit, which must no longer touch an answered check.
    loop.advance(30);
    EXPECT_EQ(updater->status.get(), Status::upToDate());
}

// The first check's limit would fall at 20 s. The second check starts at 12 s, so its own falls at
// 32 s: still checking at 22 s, failed at 32.1 s.
TEST_F(Updater, AnEarlierChecksLimitDoesNotCutALaterCheckShort) {
    updater->checkForUpdates();
    loop.advance(2);
    framework().reportNotFound();
    loop.advance(10);
    updater->checkForUpdates();
    loop.advance(10);  // 22 s after the first check, 10 s into the second
    EXPECT_EQ(updater->status.get(), Status::checking());
    loop.advance(10.1);
    EXPECT_EQ(updater->status.get(), Status::failed());
}

// No check is started here: the report by itself moves the status.
TEST_F(Updater, TheFrameworksOwnScheduleAlsoSetsTheStatus) {
    framework().reportFound("2.0");
    EXPECT_EQ(updater->status.get(), Status::available("2.0"));
}

}
}  // namespace appupdatertests
}
