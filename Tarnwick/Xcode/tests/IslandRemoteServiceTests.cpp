/*
 * Drives the service from the sources it follows: outcomes of actions started from the island,
 * builds seen in Xcode's log store, task counts, and upload statuses reported to the model. Each
 * test then reads the resulting build state, and some also the banners, the wake lock or the
 * estimator's history. The base fixture hands the service its parts and uses a loop whose time is
 * advanced by hand, so limits of minutes pass at once. The upload fixture adds an archive, a
 * configuration and canned answers to the App Store Connect requests.
 */
#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/PropertyList.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/SimIdleInhibitor.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tarnwick/Xcode/BuildEstimator.hpp"
#include "Tarnwick/Xcode/IslandRemoteService.hpp"
#include "Tarnwick/Xcode/XcodeUpload.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/TestCertificates.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using IslandAction = xcode::XcodeSchemeAction;

// The values are success, diagnostics, error count and warning count. The diagnostic's summary
// reads "A.swift:4 · missing return", the text a failed status is expected to carry.
BuildLogInspection failingInspection() {
    return { false, { BuildDiagnostic("A.swift", 4, 2, "missing return", true) }, 1, 0 };
}

// Owns the service and what it works with. `estimator` is handed over as a plain pointer, so it
// has to outlive the service.
struct IslandRemoteServiceTest : test::StartedModelFixture {
    test::TemporaryHome home;
    std::shared_ptr<platform::sim::SimIdleInhibitor> inhibitor = std::make_shared<platform::sim::SimIdleInhibitor>(loop);
    BuildEstimator estimator { UserDefaults::standard() };
    std::unique_ptr<IslandRemoteService> service;
    std::vector<IslandEvent> banners;
    Cancellable watchingEvents;

    IslandRemoteServiceTest() {
        IslandRemoteService::Parts parts;
        parts.inhibitor = inhibitor;
        parts.estimator = &estimator;
        parts.watcher = std::make_unique<XcodeBuildWatcher>();
        // The file does not exist until configure() writes it. A test that leaves out that call
        // runs without a configuration.
        parts.configurationPath = home.path() / "asc.json";
        parts.makeClient = [this](const ASCConfig& config) {
            return AppStoreConnectClient::make(config, platform::Services::current().http, "https://asc.test");
        };
        service = std::make_unique<IslandRemoteService>(*model, std::move(parts));
        // Outcomes of island actions name no scheme; the state they produce takes its title from
        // this one.
        model->activeXcodeScheme = std::optional<std::string>("Shop");
    }
    // Ends the service while the banners and their subscription still exist. Left to the default
    // order, the members declared after `service` would be destroyed before it.
    ~IslandRemoteServiceTest() override { service.reset(); }

    void showEvents() {
        // An empty event is skipped, so banners.back() stays the latest banner even after the
        // model has cleared it.
        watchingEvents = model->activeEvent.publisher().sink([this](const std::optional<IslandEvent>& e) {
            if (e) banners.push_back(*e);
        });
    }
    // Call it only after some event has produced a state, since it dereferences the result.
    const BuildActivityState& last() const { return *service->lastBuildState(); }
    void settle() { loop.runUntilIdle(); }
};

TEST_F(IslandRemoteServiceTest, AnIslandBuildSeenInTheLogStoreOnlyAddsItsDiagnosticsToTheFailure) {
    service->handleXcodeOutcome(IslandAction::build, XcodeOutcome { XcodeOutcome::Kind::dispatched, std::nullopt });
    service->handleXcodeOutcome(IslandAction::build, XcodeOutcome::running());
    const std::string islandID = *last().buildID;
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Running { XcodeSchemeAction::build }));
    // The log store knows the build under an identifier of its own. Its scheme and kind match the
    // running island action, so "log-1" joins the ignored builds and the island's state stays as
    // it is.
    service->buildStarted("log-1", false, "Shop");
    EXPECT_EQ(*last().buildID, islandID) << "the island's own build is not recorded twice";
    service->handleXcodeOutcome(IslandAction::build, XcodeOutcome::failed(std::nullopt));
    EXPECT_FALSE(service->isIslandBuildInFlight());
    // Started after the action ended, within the signature's 12 s: still the island's.
    service->buildStarted("log-2", false, "Shop");
    EXPECT_EQ(service->ignoredBuildIDs(), (std::set<std::string> { "log-1", "log-2" }));

    // The failure accepts diagnostics for a limited time: a finish that comes 179 s later still
    // counts, one after 181 s, further down, does not.
    loop.advance(179);
    // The finish of an ignored build completes the existing failure. The identifier stays, while
    // the error count and the message, which was absent until now, come from the inspection.
    service->buildFinished("log-1", false, failingInspection(), "Shop");
    EXPECT_EQ(*last().buildID, islandID);
    EXPECT_EQ(last().errorCount, 1);
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Failed { XcodeSchemeAction::build, "A.swift:4 · missing return" }));
    // The remembered failure is gone once its diagnostics have been added.
    EXPECT_FALSE(service->lastIslandFailure());
    EXPECT_TRUE(service->activeBuildStates().empty());

    // A failure whose log finish comes 181 s later keeps no diagnostics.
    service->handleXcodeOutcome(IslandAction::test, XcodeOutcome::running());
    service->handleXcodeOutcome(IslandAction::test, XcodeOutcome::failed("Tests failed"));
    service->buildStarted("log-3", true, "Shop");
    loop.advance(181);
    service->buildFinished("log-3", true, failingInspection(), "Shop");
    EXPECT_FALSE(last().diagnostics);
}

TEST_F(IslandRemoteServiceTest, TheCurrentStateReturnsToTheLatestBuildStillRunning) {
    service->buildStarted("a", false, "First");
    service->buildStarted("b", true, "Second");
    EXPECT_EQ(*last().buildID, "b");
    loop.advance(5);
    service->buildFinished("b", true, BuildLogInspection::emptySuccess(), "Second");
    // The success of "b" is not what shows now: "a" is still running and becomes the current state
    // again.
    EXPECT_EQ(*last().buildID, "a");
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Running { XcodeSchemeAction::build }));
    service->buildFinished("a", false, BuildLogInspection::emptyFailure(), "First");
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Failed { XcodeSchemeAction::build, std::nullopt }));
    EXPECT_FALSE(last().diagnostics) << "a vanished build is a failure without a message";
    // The key is made from the scheme and the test flag. The run has an entry even though it
    // failed.
    EXPECT_EQ(estimator.history().count(BuildEstimator::historyKey("First", false)), 1u);
}

TEST_F(IslandRemoteServiceTest, AFinishDroppedDuringAnIslandActionStillForgetsItsBuild) {
    service->buildStarted("outside", false, "Other");
    service->handleXcodeOutcome(IslandAction::build, XcodeOutcome::running());
    // The state shown belongs to the island action, so this finish must not change it. The build
    // has to be forgotten all the same: if it stayed among the active ones, it could come back as
    // still running when the action ends.
    service->buildFinished("outside", false, failingInspection(), "Other");
    EXPECT_FALSE(service->activeBuildStates().count("outside"));
    service->handleXcodeOutcome(IslandAction::build, XcodeOutcome::succeeded());
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Succeeded { XcodeSchemeAction::build }));
    EXPECT_EQ(*last().title, "Shop");
    EXPECT_TRUE(service->activeBuildOrder().empty());
}

TEST_F(IslandRemoteServiceTest, TaskCountsReachTheModelAndTheRunningState) {
    service->buildStarted("a", false, "Shop");
    EXPECT_FALSE(service->activityReader().isStarted()) << "the setting is off";
    // The setting takes effect when a build starts: "a" began without the reader, and the start of
    // "b" turns it on.
    UserDefaults::standard().set(IslandRemoteService::taskCountSettingKey, PlistValue(true));
    service->buildStarted("b", false, "Shop");
    EXPECT_TRUE(service->activityReader().isStarted());

    service->updateTaskCount(BuildTaskCount { 37, 120 });
    EXPECT_EQ(model->buildTaskText.get(), "37 / 120");
    EXPECT_EQ(last().tasksCompleted, 37);
    EXPECT_EQ(last().tasksTotal, 120);
    service->buildFinished("b", false, BuildLogInspection::emptySuccess(), "Shop");
    service->buildFinished("a", false, BuildLogInspection::emptySuccess(), "Shop");
    // A copy, so that the comparison below is with the state as it was before the late count.
    const BuildActivityState finished = last();
    service->updateTaskCount(BuildTaskCount { 1, 2 });
    EXPECT_EQ(model->buildTaskText.get(), "1 / 2");
    EXPECT_EQ(last(), finished) << "a finished state takes no count";
}

struct IslandUploadTest : IslandRemoteServiceTest {
    fs::path archive = home.path() / "job/Tarnwick-Shop.xcarchive";
    // Has to match the service's request exactly. A1 is the id that the app lookup answers, 42 and
    // 1.2 come from the archive's Info.plist, and %5B and %5D are encoded square brackets.
    const std::string buildsURL = "https://asc.test/v1/builds?filter%5Bapp%5D=A1&filter%5Bversion%5D=42"
                                  "&filter%5BpreReleaseVersion.version%5D=1.2&sort=-uploadedDate&limit=1";

    // Writes the key, the configuration that points to it and the archive's Info.plist, then sets
    // the answer to the app lookup. A failed ASSERT in here leaves this function, not the test
    // that called it.
    void configure() {
        const fs::path key = home.path() / "key.p8";
        ASSERT_TRUE(files::writeAtomically(key, test::TestCertificate::make().privateKeyPem));
        ASSERT_TRUE(files::writeAtomically(home.path() / "asc.json",
                                           R"({"keyID":"K","issuerID":"I","keyPath":")" + key.string() + R"("})"));
        fs::create_directories(archive);
        PlistValue::Dictionary app { { "CFBundleIdentifier", "com.shop.app" }, { "CFBundleShortVersionString", "1.2" },
                                     { "CFBundleVersion", "42" } };
        ASSERT_TRUE(files::writeAtomically(archive / "Info.plist",
                                           *PropertyList::writeXml(PlistValue(PlistValue::Dictionary { { "ApplicationProperties", PlistValue(app) } }))));
        sim.http.respond("https://asc.test/v1/apps?filter%5BbundleId%5D=com.shop.app&limit=1", 200, R"({"data":[{"id":"A1"}]})");
    }
    // Takes the model through one whole upload. uploadInFlight goes up before the first status and
    // comes down before the last. The check made after the upload has its own end, hence the wait
    // on isCheckingUpload; afterwards the state is Uploaded, or Processing when a configuration
    // exists and the build is still being processed.
    void upload() {
        model->uploadInFlight = true;
        model->reportUploadStatus(UploadStatus::archiving());
        settle();
        EXPECT_TRUE(service->wakeLock().isHeld());
        model->reportUploadStatus(UploadStatus::uploading());
        model->uploadInFlight = false;
        model->reportUploadStatus(UploadStatus::uploaded(archive));
        ASSERT_TRUE(loop.runUntil([&] { return !service->isCheckingUpload(); }));
        settle();
    }
};

TEST_F(IslandUploadTest, WithoutAConfigurationTheUploadEndsUploaded) {
    // configure() is not called, so no processing can be followed: the upload ends at once, with
    // the lock released.
    showEvents();
    upload();
    EXPECT_EQ(last().status, BuildStatus(BuildStatus::Uploaded {}));
    EXPECT_EQ(*last().title, "App Store Connect");
    EXPECT_FALSE(service->uploadBuildID());
    EXPECT_FALSE(service->wakeLock().isHeld());
    for (const auto& b : banners) EXPECT_NE(b.title, "Processing on App Store Connect…");
}

TEST_F(IslandUploadTest, TheProcessingWatchEndsWithItsBanner) {
    struct Case {
        std::optional<std::string> state;  // none: never final
        BuildStatus status;
        std::string title;
        std::optional<std::string> detail;
    };
    const std::string failure = "App Store Connect couldn’t process build 42 (1.2).";
    const std::vector<Case> cases {
        { "VALID", BuildStatus::ReadyToTest {}, "Ready to Test", "Processing finished on App Store Connect" },
        { "FAILED", BuildStatus::UploadFailed { failure }, "Upload Failed", failure },
        { std::nullopt, BuildStatus::Uploaded {}, "Uploaded to App Store Connect", std::nullopt },
    };
    configure();
    showEvents();
    for (const auto& c : cases) {
        const auto answer = [&](const std::string& state) {
            sim.http.respond(buildsURL, 200, R"({"data":[{"id":"B","attributes":{"processingState":")" + state + R"("}}]})");
        };
        // Set again for each case, because the case before may have left a final answer, which
        // would end the new watch before Processing could be seen.
        answer("PROCESSING");
        upload();
        ASSERT_EQ(last().status, BuildStatus(BuildStatus::Processing {}));
        const std::string buildID = *last().buildID;
        EXPECT_EQ(banners.back().title, "Processing on App Store Connect…");
        EXPECT_EQ(banners.back().duration, 1800);
        EXPECT_TRUE(service->wakeLock().isHeld());
        if (c.state) answer(*c.state);
        // The bound makes a watch that does not end fail the test instead of hanging it. In the
        // last case the answer stays PROCESSING, and the watch has to give up by itself within
        // these 130 rounds.
        for (int i = 0; i < 130 && service->isWatchingProcessing(); ++i) {
            loop.advance(IslandRemoteService::processingInterval);
            settle();
        }
        EXPECT_FALSE(service->isWatchingProcessing());
        EXPECT_EQ(last().status, c.status);
        // The outcome updates the state of the same upload, so its identifier is the one seen
        // during processing.
        EXPECT_EQ(*last().buildID, buildID);
        EXPECT_EQ(banners.back().title, c.title);
        EXPECT_EQ(banners.back().detail, c.detail);
        EXPECT_FALSE(service->wakeLock().isHeld());
        EXPECT_FALSE(service->uploadBuildID());
    }
}

}
}
