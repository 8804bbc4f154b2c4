#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/Shell/SingleInstance.hpp"
#include "Tarnwick/Shell/TarnwickApp.hpp"

namespace tarnwick {
namespace {

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// An earlier instance in a child process: it listens, takes the request and answers it or not. The child
// listens itself, so the socket's peer is the child.
pid_t earlierInstance(bool answers) {
    (void)Paths::ensurePrivateDirectory(Paths::runtime());
    const auto address = addressOf(SingleInstance::socketPath());
    unlink(address.sun_path);
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0)
            _exit(2);
        (void)!write(ready[1], "r", 1);
        const int fd = accept(listener, nullptr, nullptr);
        char buffer[16];
        if (read(fd, buffer, sizeof buffer) > 0 && answers) {
            (void)!write(fd, "ok\n", 3);
            _exit(0);
        }
        pause();
        _exit(3);
    }
    char byte;
    const bool listening = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    close(ready[1]);
    return listening ? child : -1;
}

// Waits for the child; one still running after the claim is ended here so that the test cannot hang.
int endOf(pid_t child) {
    int status = 0;
    // The process descriptor turns readable when the child ends.
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    pollfd ended { pidfd, POLLIN, 0 };
    const bool exited = pidfd >= 0 && poll(&ended, 1, 2000) == 1;
    if (pidfd >= 0) close(pidfd);
    if (exited && waitpid(child, &status, 0) == child) return status;
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

struct SingleInstanceTest : ::testing::Test {
    VirtualRunLoop loop;
};

TEST_F(SingleInstanceTest, AloneItTakesTheSocketInTheRuntimeFolder) {
    auto claim = SingleInstance::claim(loop, [] {});
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim.value().previous, SingleInstance::Previous::none);
    EXPECT_TRUE(std::filesystem::is_socket(SingleInstance::socketPath()));
    EXPECT_EQ(std::filesystem::status(Paths::runtime()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A stale name left by an instance that went away counts as none.
    claim.value().instance.reset();
    auto again = SingleInstance::claim(loop, [] {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again.value().previous, SingleInstance::Previous::none);
}

TEST_F(SingleInstanceTest, AnEarlierInstanceThatAnswersIsAskedNotKilled) {
    const pid_t earlier = earlierInstance(true);
    ASSERT_GT(earlier, 0);
    auto claim = SingleInstance::claim(loop, [] {}, 5.0);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim.value().previous, SingleInstance::Previous::askedToQuit);
    const int status = endOf(earlier);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SingleInstanceTest, OnlyAnEarlierInstanceThatDoesNotAnswerIsEndedByForce) {
    const pid_t earlier = earlierInstance(false);
    ASSERT_GT(earlier, 0);
    auto claim = SingleInstance::claim(loop, [] {}, 0.3);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim.value().previous, SingleInstance::Previous::endedByForce);
    const int status = endOf(earlier);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(SingleInstanceTest, TheRunningInstanceAnswersAndThenQuits) {
    int quits = 0;
    auto claim = SingleInstance::claim(loop, [&] { ++quits; });
    ASSERT_TRUE(claim);
    std::string reply;
    std::thread newer([&] {
        const auto address = addressOf(SingleInstance::socketPath());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            (void)!write(fd, "quit\n", 5);
            char buffer[8] {};
            if (read(fd, buffer, sizeof buffer - 1) > 0) reply = buffer;
        }
        close(fd);
    });
    EXPECT_TRUE(loop.runUntil([&] { return quits == 1; }));
    newer.join();
    EXPECT_EQ(reply, "ok\n");
}

int connectToInstance() {
    const auto address = addressOf(SingleInstance::socketPath());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Whether the instance closed its end: a read that does not wait sees the end of the stream.
bool closedByInstance(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

TEST_F(SingleInstanceTest, SilentPeersCostTheLoopNothingAndAreDroppedAfterTheirWait) {
    int quits = 0;
    auto claim = SingleInstance::claim(loop, [&] { ++quits; });
    ASSERT_TRUE(claim);
    std::vector<int> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(connectToInstance());
    ASSERT_EQ(std::count(silent.begin(), silent.end(), -1), 0);

    // Every turn with the ten connected and saying nothing stays short.
    double longest = 0;
    for (int turn = 0; turn < 5; ++turn) {
        bool ran = false;
        loop.post([&] { ran = true; });
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(loop.runUntil([&] { return ran; }, 5));
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    EXPECT_LT(longest, 0.1);
    for (int fd : silent) EXPECT_FALSE(closedByInstance(fd)) << "still within the wait";

    // A newer instance behind them is answered at once.
    std::string reply;
    std::thread newer([&] {
        const int fd = connectToInstance();
        if (fd >= 0 && write(fd, "quit\n", 5) == 5) {
            char buffer[8] {};
            if (read(fd, buffer, sizeof buffer - 1) > 0) reply = buffer;
        }
        if (fd >= 0) close(fd);
    });
    EXPECT_TRUE(loop.runUntil([&] { return quits == 1; }, 5));
    newer.join();
    EXPECT_EQ(reply, "ok\n");
    for (int fd : silent) {
        EXPECT_TRUE(closedByInstance(fd)) << "nobody waits on an instance that is quitting";
        close(fd);
    }
}

TEST_F(SingleInstanceTest, APeerThatSaysNothingOrSomethingElseIsDroppedWithoutAnswer) {
    int quits = 0;
    auto claim = SingleInstance::claim(loop, [&] { ++quits; });
    ASSERT_TRUE(claim);
    const int silent = connectToInstance(), wrong = connectToInstance(), halfway = connectToInstance();
    ASSERT_GE(std::min({ silent, wrong, halfway }), 0);
    ASSERT_EQ(write(wrong, "stay\n", 5), 5);
    ASSERT_EQ(write(halfway, "qu", 2), 2);
    EXPECT_TRUE(loop.runUntil([&] { return closedByInstance(wrong); }, 2));
    loop.advance(SingleInstance::requestWait - 0.1);
    EXPECT_FALSE(closedByInstance(silent));
    EXPECT_FALSE(closedByInstance(halfway));
    loop.advance(0.2);
    EXPECT_TRUE(loop.runUntil([&] { return closedByInstance(silent) && closedByInstance(halfway); }, 2));
    EXPECT_EQ(quits, 0);
    for (int fd : { silent, wrong, halfway }) close(fd);
}

TEST(ProcessEntry, OnlyTheWholeHelperArgumentSelectsTheDaemon) {
    const char* third[] = { "tarnwick", "-x", "--low-power-helper" };
    const char* longer[] = { "tarnwick", "--low-power-helpers" };
    const char* none[] = { "tarnwick" };
    EXPECT_TRUE(isLowPowerHelperInvocation(3, third));
    EXPECT_FALSE(isLowPowerHelperInvocation(2, longer));
    EXPECT_FALSE(isLowPowerHelperInvocation(1, none));
}

TEST(ProcessEntry, InjectionVariablesGoUnlessRunningForPreviews) {
    for (const char* previews : { (const char*)nullptr, "0", "yes", "", "1" }) {
        if (previews) setenv(launchEnvironment::previewsVariable, previews, 1);
        else unsetenv(launchEnvironment::previewsVariable);
        for (const char* name : launchEnvironment::injectionVariables) setenv(name, "/tmp/x.so", 1);
        cleanLaunchEnvironment();
        const bool kept = previews && std::string(previews) == "1";
        for (const char* name : launchEnvironment::injectionVariables)
            EXPECT_EQ(std::getenv(name) != nullptr, kept) << name << " with previews " << (previews ? previews : "unset");
    }
    unsetenv(launchEnvironment::previewsVariable);
    for (const char* name : launchEnvironment::injectionVariables) unsetenv(name);
}

TEST(ProcessEntry, TheMigrationsRunInOrderAndKnowAnExistingInstallationByItsTiles) {
    constexpr const char* previousPinned = "tarnwick.previousDefaultsPinned.2026-09-24.v1";
    constexpr const char* appearancePinned = "tarnwick.appearanceDefaultsPinned.2026-09-28.v1";
    constexpr const char* tint = "tarnwick.islandTint.v1";
    constexpr const char* scale = "tarnwick.islandScale.v1";
    struct Case {
        const char* name;
        PlistValue::Dictionary stored;
        std::optional<PlistValue> tint, scale;
    };
    const Case cases[] = {
        { "fresh installation: the markers only", {}, std::nullopt, std::nullopt },
        // The earlier pin runs first, so its tint is the one an existing installation keeps.
        { "existing installation: the earlier tint, the earlier scale", { { setupKeys::tiles, PlistValue::Array {} } },
          0.0, 1.0 },
        { "existing installation with its own scale", { { setupKeys::tiles, PlistValue::Array {} }, { scale, 1.2 } },
          0.0, 1.2 },
        { "already pinned by the earlier migration only",
          { { setupKeys::tiles, PlistValue::Array {} }, { previousPinned, true } }, 0.5, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        for (const auto& [key, value] : defaults.dictionaryRepresentation()) defaults.removeObject(key);
        for (const auto& [key, value] : c.stored) defaults.set(key, value);
        runLaunchMigrations(defaults);
        EXPECT_EQ(defaults.object(previousPinned), PlistValue(true));
        EXPECT_EQ(defaults.object(appearancePinned), PlistValue(true));
        EXPECT_EQ(defaults.object(tint), c.tint);
        EXPECT_EQ(defaults.object(scale), c.scale);

        // Once pinned, never again.
        defaults.removeObject(tint);
        runLaunchMigrations(defaults);
        EXPECT_FALSE(defaults.object(tint));
    }
}

TEST(ProcessEntry, TheDaemonRoleRunsNoMigrationAndKeepsItsEnvironment) {
    unsetenv(launchEnvironment::previewsVariable);
    const auto& defaults = UserDefaults::standard();
    const char* daemon[] = { "tarnwick", "--low-power-helper" };
    const char* application[] = { "tarnwick" };

    setenv("LD_PRELOAD", "/tmp/x.so", 1);
    EXPECT_EQ(prepareProcess(2, daemon), ProcessRole::lowPowerHelper);
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_NE(std::getenv("LD_PRELOAD"), nullptr);

    EXPECT_EQ(prepareProcess(1, application), ProcessRole::application);
    EXPECT_TRUE(defaults.boolForKey("tarnwick.previousDefaultsPinned.2026-09-24.v1"));
    EXPECT_TRUE(defaults.boolForKey("tarnwick.appearanceDefaultsPinned.2026-09-28.v1"));
    EXPECT_EQ(std::getenv("LD_PRELOAD"), nullptr);
}

TEST(ProcessEntryDeathTest, TheMigrationsRefuseToRunOffTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { runLaunchMigrations(UserDefaults::standard()); }).join(), "main thread");
}

TEST(ProcessEntry, ForPreviewsTheAppTakesNoSocketAndLaunchesNothing) {
    VirtualRunLoop loop;
    setenv(launchEnvironment::previewsVariable, "1", 1);
    {
        TarnwickApp app(loop, [] {});
        EXPECT_FALSE(std::filesystem::exists(SingleInstance::socketPath()));
        loop.runUntilIdle();
        EXPECT_FALSE(TarnwickApp::hasLaunched());
    }
    unsetenv(launchEnvironment::previewsVariable);
}

}
}

namespace tarnwick {
namespace {

TEST(ProcessEntry, TerminationBeforeTheLaunchStillReleasesTheKeyTap) {
    int keyTapStops = 0, historyFlushes = 0;
    TarnwickApp::hooks().stopKeyTap = [&] { ++keyTapStops; };
    TarnwickApp::hooks().flushNotificationHistory = [&] { ++historyFlushes; };
    ASSERT_FALSE(TarnwickApp::hasLaunched());
    VirtualRunLoop loop;
    setenv(launchEnvironment::previewsVariable, "1", 1);
    TarnwickApp app(loop, [] {});
    app.applicationWillTerminate();
    EXPECT_EQ(keyTapStops, 0) << "previews: termination does nothing";
    unsetenv(launchEnvironment::previewsVariable);
    app.applicationWillTerminate();
    EXPECT_EQ(keyTapStops, 1);
    EXPECT_EQ(historyFlushes, 0);
    EXPECT_FALSE(app.applicationShouldHandleReopen());
    TarnwickApp::hooks() = {};
}

TEST(Application, TheFilesAndSettingsCommandsActOnTheTargetIsland) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults& defaults = UserDefaults::standard();
    DisplaySettings settings { defaults };
    auto controller = IslandController::create(settings, defaults);
    sim.screens.setDisplays({ platform::sim::DisplaySpec::builtInWithNotch(), platform::sim::DisplaySpec::external() });
    controller->rebuildScreenPanels();
    ASSERT_EQ(controller->screenPanels().size(), 2u);
    auto& main = *controller->screenPanels()[0].presentation;
    auto& secondary = *controller->screenPanels()[1].presentation;

    const auto commands = TarnwickApp::commands([&]() -> IslandController& { return *controller; });
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].title, "Files");
    EXPECT_EQ(commands[0].placement, AppCommand::Placement::afterNewItem);
    EXPECT_FALSE(commands[0].shortcut);
    EXPECT_EQ(commands[1].title, "Settings\u2026");
    EXPECT_EQ(commands[1].placement, AppCommand::Placement::replacingAppSettings);
    ASSERT_TRUE(commands[1].shortcut);
    EXPECT_EQ(commands[1].shortcut->key, ",");
    EXPECT_TRUE(commands[1].shortcut->command);

    // Nothing expanded: the main display's island.
    commands[1].action();
    EXPECT_EQ(main.settingsSection.get(), SettingsSection::behavior) << "the first of the default tab order";
    EXPECT_TRUE(main.isExpanded()) << "settings open inside the island";
    EXPECT_FALSE(secondary.settingsSection.get());

    // The secondary one expanded, the main one not: the secondary takes Files.
    main.settingsSection = std::nullopt;
    main.pointerIsActive = false;
    main.syncPresentationStyle();
    secondary.togglePin();
    commands[0].action();
    EXPECT_TRUE(secondary.isFilesOpen.get());
    EXPECT_FALSE(main.isFilesOpen.get());
}

TEST(Application, OnlyTheCredentialExchangeIsContinuedAndItsTokenGoesToTheVault) {
    VirtualRunLoop loop;
    TarnwickApp app(loop, [] {});
    auto& vault = PasswordVault::shared();
    const int before = vault.importRequestCount();
    const auto withToken = PlistValue::Dictionary { { credentialExchange::importTokenKey, PlistValue(Bytes { 1, 2, 3 }) } };

    EXPECT_TRUE(app.applicationWillContinueUserActivity(credentialExchange::activityType));
    EXPECT_FALSE(app.applicationWillContinueUserActivity("NSUserActivityTypeBrowsingWeb"));
    EXPECT_FALSE(app.continueUserActivity("NSUserActivityTypeBrowsingWeb", withToken));
    EXPECT_EQ(vault.importRequestCount(), before);

    EXPECT_TRUE(app.continueUserActivity(credentialExchange::activityType, withToken));
    EXPECT_EQ(vault.importRequestCount(), before + 1);
    EXPECT_FALSE(vault.importMessage.get());
    // Without a token, or without any user info, the hand-off still succeeds and the vault says why.
    for (const auto& info : { std::optional<PlistValue::Dictionary> {}, std::optional(PlistValue::Dictionary {}) }) {
        EXPECT_TRUE(app.continueUserActivity(credentialExchange::activityType, info));
        EXPECT_EQ(vault.importMessage.get(), std::optional<std::string>(PasswordVault::missingImportTokenMessage));
    }
    EXPECT_EQ(vault.importRequestCount(), before + 3);
}

// Launches the application on a simulated machine and ends it: 0 when the banner suppressor was stopped.
int launchAndTerminate() {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    UserDefaults::standard().set(setupKeys::completed, true);
    auto& suppressor = NativeNotificationBannerSuppressor::shared();
    TarnwickApp app(loop, [] {});
    loop.runUntilIdle();
    if (!TarnwickApp::hasLaunched()) return 2;
    suppressor.start();
    suppressor.setIntegrationReady(true);
    if (!suppressor.hasObservers()) return 3;
    app.applicationWillTerminate();
    const bool stopped = !suppressor.hasObservers() && !suppressor.started && !suppressor.integrationReady
        && suppressor.armedNotifications().empty() && !suppressor.hasScanTimer();
    return stopped ? 0 : 1;
}

// The launch happens once per process, so a child process launches and ends.
TEST(ProcessEntryDeathTest, TerminationAfterTheLaunchStopsTheBannerSuppressor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(launchAndTerminate()), testing::ExitedWithCode(0), "");
}

}
}
