/*
 * Takes the process from its arguments to a running island and down again. prepareProcess picks
 * the role and runs the migrations; the constructor claims the single instance and queues
 * launchServices, which fills the hooks, starts the controller and the services and then sets up
 * the updater. applicationWillTerminate runs pending saves and shuts services down. The hooks and
 * the launched flag belong to the process, not to one TarnwickApp object. In a preview process the
 * constructor and applicationWillTerminate return at once.
 */
#include "Tarnwick/Shell/TarnwickApp.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Intents.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockViewModelLink.hpp"
#include "Tarnwick/WindowShelf/EdgeDockWindowShelf.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"
#include "Tarnwick/Glances/GlanceWidgetView.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Intents/TarnwickAppShortcuts.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationHistoryStore.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Files/FilesStart.hpp"
#include "Tarnwick/Shell/AppUpdater.hpp"
#include "Tarnwick/Shell/EdgeDockShellHooks.hpp"
#include "Tarnwick/Files/FilesHooks.hpp"
#include "Tarnwick/Presentation/SwipePager.hpp"
#include "Tarnwick/Shell/IslandController.hpp"
#include "Tarnwick/Xcode/IslandRemoteService.hpp"
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"

namespace tarnwick {

namespace {
// Set at the start of the first launchServices and never cleared, so it means that launching has
// begun, not that it has finished.
bool g_hasLaunched = false;
const Logger launchLog { "com.tarnwick.launch", "setup" };
}

// The argument may stand at any position but must match exactly; null entries are skipped.
bool isLowPowerHelperInvocation(int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], lowPowerHelperArgument) == 0) return true;
    return false;
}

bool isRunningForPreviews() {
    const char* value = std::getenv(launchEnvironment::previewsVariable);
    // Only the exact value "1" counts; an unset variable, "0" or "true" all mean a normal run.
    return value && std::strcmp(value, "1") == 0;
}

// Child processes inherit the environment, so the variables are removed before the application
// starts any. A preview process keeps them.
void cleanLaunchEnvironment() {
    if (isRunningForPreviews()) return;
    for (const char* name : launchEnvironment::injectionVariables) unsetenv(name);
}

void runLaunchMigrations(UserDefaults& defaults) {
    // On Linux the thread id equals the process id only on the main thread. A call from any other
    // thread ends the process before a default is touched.
    if (gettid() != getpid()) {
        launchLog.fault("Launch migrations must run on the main thread");
        std::abort();
    }
    IslandViewModel::pinPreviousDefaults(defaults);
    // The presence of the tiles key is looked up after pinPreviousDefaults has returned, so
    // swapping these two calls could change the answer.
    pinAppearanceDefaults(defaults, defaults.object(setupKeys::tiles).has_value());
}

ProcessRole prepareProcess(int argc, const char* const* argv) {
    // Decided first, so that a helper process neither migrates the user's defaults nor changes its
    // environment.
    if (isLowPowerHelperInvocation(argc, argv)) return ProcessRole::lowPowerHelper;
    runLaunchMigrations(UserDefaults::standard());
    cleanLaunchEnvironment();
    return ProcessRole::application;
}

LaunchHooks& TarnwickApp::hooks() {
    static LaunchHooks hooks;
    return hooks;
}

bool TarnwickApp::hasLaunched() { return g_hasLaunched; }

TarnwickApp::TarnwickApp(RunLoop& loop, std::function<void()> terminate, double answerWait) {
    if (isRunningForPreviews()) return;
    // The callback moves into the claim. If the claim fails, m_instance stays empty and no newer
    // instance can trigger terminate through it.
    auto claim = SingleInstance::claim(loop, std::move(terminate), answerWait);
    if (claim) {
        m_instance = std::move(claim.value().instance);
        m_previous = claim.value().previous;
    } else {
        // Without the socket the launch still happens; only the single-instance rule is lost.
        launchLog.error("Single instance unavailable: {}", claim.error().message);
    }
    // Queued on the loop rather than called, so the services start only once the loop runs its
    // tasks. The task captures nothing and does not depend on this object.
    MainQueue(loop).async([] { launchServices(); });
}

TarnwickApp::~TarnwickApp() = default;

void TarnwickApp::launchServices() {
    // The flag is raised before any work, so a nested or later call skips this block. The updater
    // lines after it run on every call.
    if (!g_hasLaunched) {
        g_hasLaunched = true;
        installFilesHooks();
        // The hooks guarded by a test below are filled only where empty, so one set earlier is
        // kept. The controller's start hooks must be in place before controller.start() further
        // down.
        IslandController& controller = IslandController::shared();
        // What the system's actions may find and run: read afresh from the model for each call.
        TarnwickAppShortcuts::registerAll(
            platform::IntentRegistry::shared(), []() -> IslandViewModel& { return IslandController::shared().model(); },
            []() -> IslandRemoteService& { return IslandController::shared().remoteService(); });
        // The volume and brightness keys start with the island and stop at termination.
        if (!controller.startHooks.startVolumeAndBrightnessKeys)
            controller.startHooks.startVolumeAndBrightnessKeys = [&controller] {
                SystemHUDSuppressor::shared().islandDidStart(controller.model());
            };
        // Builds started in Xcode are followed from the island's start.
        if (!controller.startHooks.restartXcodeBuildWatcher)
            controller.startHooks.restartXcodeBuildWatcher = [&controller] { controller.remoteService().buildWatcher().start(); };
        // Face Unlock follows the session's lock cycle from the island's start.
        if (!controller.startHooks.startLockScreenAndFaceUnlock)
            controller.startHooks.startLockScreenAndFaceUnlock = [] { FaceUnlockService::shared().start(); };
        // Each dock's window shelf is a view above the docks: the docks get its maker.
        if (!edgeDockWindowShelfFactory()) edgeDockWindowShelfFactory() = makeEdgeDockWindowShelf;
        if (!controller.startHooks.startEdgeDocks)
            controller.startHooks.startEdgeDocks = [&controller] {
                // Runs when the docks are started, not now: shell hooks and detail views are
                // installed first, so that they are there before startEdgeDocks builds on them.
                installEdgeDockShellHooks(controller);
                // A dock's detail draws a glance widget and the weather attribution from the views above it.
                if (!EdgeDockDetailHooks::glanceWidget)
                    EdgeDockDetailHooks::glanceWidget = [model = std::weak_ptr<IslandViewModel>(controller.sharedModel())](GlanceModule module, int span) {
                        // The hook outlives this call, so it holds the model weakly and does not
                        // keep it alive. Once the model is gone it returns an empty view.
                        const auto held = model.lock();
                        return held ? ui::View(GlanceWidgetView { module, span, held }) : ui::View();
                    };
                if (!EdgeDockDetailHooks::weatherAttribution)
                    EdgeDockDetailHooks::weatherAttribution = [](const WeatherGlanceService& weather, bool lightMark) {
                        return ui::View(WeatherAttributionLink { weather, 10, lightMark, false });
                    };
                EdgeAppDockManager::shared().startEdgeDocks(makeEdgeDockViewModelLink(controller.model()));
            };
        if (!hooks().stopKeyTap) hooks().stopKeyTap = [] { SystemHUDSuppressor::shared().applicationWillTerminate(); };
        // The launchpad: the islands step aside while it shows, horizontal swipes page it, and its hot key.
        if (!hooks().registerLaunchpadHotKey)
            hooks().registerLaunchpadHotKey = [&controller] {
                // Unlike the guarded hooks around them, these three launchpad hooks are
                // overwritten each time this runs.
                auto& launchpad = LaunchpadWindowController::hooks();
                launchpad.setIslandsHidden = [&controller](bool hidden) { controller.setIslandsHidden(hidden); };
                // Shared by the two scroll hooks, so that resetScrollPaging clears the very latch
                // and accumulator that scrollPageStep has been filling.
                auto pager = std::make_shared<SwipePager>();
                launchpad.scrollPageStep = [pager](const platform::Event& event) {
                    const auto step = pager->handle(SwipePager::readScrollEvent(event));
                    // No completed step gives 0, a step to the previous page gives 1 and any other
                    // step gives -1.
                    return !step ? 0 : *step == SwipeStep::previous ? 1 : -1;
                };
                launchpad.resetScrollPaging = [pager] {
                    pager->isLatched = false;
                    pager->accumulator = 0;
                };
                LaunchpadHotKey::shared().install();
            };
        // A history write still waiting out its delay reaches the disk before the process ends.
        if (!hooks().flushNotificationHistory)
            hooks().flushNotificationHistory = [] { NotificationHistoryStore::shared().flush(); };
        auto& workspace = *platform::Services::current().workspace;
        const auto policy = controller.model().showsDockIcon.get() ? platform::ActivationPolicy::regular
                                                                   : platform::ActivationPolicy::accessory;
        // Set only when it differs, and before the controller starts, so the island comes up under
        // the policy chosen by the Dock icon setting.
        if (workspace.activationPolicy() != policy) workspace.setActivationPolicy(policy);
        controller.start();
        LockScreenWidgetService::shared().start(controller.sharedModel());
        if (FilesHooks::startFinderIntegration) FilesHooks::startFinderIntegration();
        if (FilesHooks::scheduleRetentionSweep) FilesHooks::scheduleRetentionSweep();
        // Hooks that may be empty are tested before the call; requestContactsAndBuildIndex is not
        // filled in this function and is skipped unless something else set it.
        if (hooks().registerLaunchpadHotKey) hooks().registerLaunchpadHotKey();
        if (hooks().requestContactsAndBuildIndex) hooks().requestContactsAndBuildIndex();
    }
    // Last: the updater's controller, when the bundle names a secure feed and a key.
    AppUpdater::shared().createControllerIfConfigured();
    SettingsShellHooks::updates = &AppUpdater::shared();
}

std::vector<AppCommand> TarnwickApp::commands() {
    // The controller is looked up when a command is chosen, so building the list does not create
    // it.
    return commands([]() -> IslandController& { return IslandController::shared(); });
}

// Both actions keep their own copy of the accessor and call it anew each time, which also lets a
// caller supply a different controller.
std::vector<AppCommand> TarnwickApp::commands(std::function<IslandController&()> controller) {
    AppCommand files { "Files", {}, AppCommand::Placement::afterNewItem, [controller] { controller().openFiles(); } };
    AppCommand settings { "Settings\u2026", AppCommand::Shortcut { ",", true }, AppCommand::Placement::replacingAppSettings,
                          [controller] { controller().openSettings(std::nullopt); } };
    return { files, settings };
}

bool TarnwickApp::applicationWillContinueUserActivity(std::string_view type) const {
    return type == credentialExchange::activityType;
}

// The result says whether the activity type was recognised, not whether the import worked. The
// token stays empty when userInfo is absent or lacks the key, and the vault is called all the
// same.
bool TarnwickApp::continueUserActivity(std::string_view type, const std::optional<PlistValue::Dictionary>& userInfo) {
    if (type != credentialExchange::activityType) return false;
    std::optional<PlistValue> token;
    if (userInfo)
        if (const auto it = userInfo->find(credentialExchange::importTokenKey); it != userInfo->end()) token = it->second;
    // The vault reports a missing token itself.
    PasswordVault::shared().importCredentials(token);
    return true;
}

bool TarnwickApp::applicationShouldHandleReopen() {
    if (hooks().toggleLaunchpad) hooks().toggleLaunchpad();
    // False is returned whether or not a launchpad toggle is registered.
    return false;
}

void TarnwickApp::applicationWillTerminate() {
    if (isRunningForPreviews()) return;
    // Without this test, quitting before launch would reach for the shared controller and services
    // just to shut them down.
    if (g_hasLaunched) {
        auto& model = IslandController::shared().model();
        // The pending save is taken out of the model before it runs, so it cannot be run a second
        // time. It comes ahead of the service shutdowns below.
        if (auto work = std::exchange(model.surfacePreferencesSaveWork, std::nullopt)) (*work)();
        if (hooks().flushNotificationHistory) hooks().flushNotificationHistory();
        // Running Home helpers are asked to end; the link and the rendezvous file are left as they are.
        model.homeGlance->terminateHelpers();
        NativeNotificationBannerSuppressor::shared().shutdown();
        LockScreenWidgetService::shared().tearDown();
        FaceUnlockService::shared().cancelScan("quit");
    }
    // Outside the launched test, since the hook can have been set without launchServices; when
    // empty it is skipped.
    if (hooks().stopKeyTap) hooks().stopKeyTap();
}

}
