// Start and teardown: the first readings, the stored layouts, the model's timers and observers, the
// services' callbacks, and service demand last.
#include "Foundation/NotificationCenter.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/RecentAppsService.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/MessagesService.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/RunningAppsMonitor.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"
#include "Tarnwick/SystemServices/BluetoothService.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServices/WiFiService.hpp"

namespace tarnwick {

namespace {
// Brings the model to life in a fixed order and takes it down again. start() fills in the first
// readings and stored settings, arms the timers and the power signals, binds the services, and
// calls syncServicesWithDemand() once the handlers are in place. Service callbacks lock a weak
// lifetime before they enter the model, and the destructor drops that lifetime first. start() can
// run again: timers and subscriptions are replaced, while m_servicesBound keeps the service
// bindings to one pass.
constexpr const char* selectedRunDestinationKey = "tarnwick.selectedRunDestination.v1";
constexpr double batteryInterval = 30.0;
constexpr std::size_t recentAppLimit = 24;

// Null while the platform services are not installed, so callers test the result before they
// connect to a signal.
platform::Power* power() {
    return platform::Services::isInstalled() ? platform::Services::current().power.get() : nullptr;
}
}

// Attaches no callbacks to the model: the bind methods do that when start() runs.
IslandViewModelServices::IslandViewModelServices(ObservableObject* model)
    : IslandViewModelArea(model), systemStats(std::make_unique<SystemStatsService>()),
      wifi(std::make_unique<WiFiService>()),
      bluetooth(std::make_unique<BluetoothService>(BluetoothHardware::live())),
      accessoryConnections(std::make_unique<AccessoryConnectionService>()),
      weather(std::make_unique<WeatherGlanceService>()), calendarGlance(std::make_unique<CalendarGlanceService>()),
      clipboard(std::make_unique<ClipboardHistoryService>()),
      remindersGlance(std::make_unique<RemindersGlanceService>()), homeGlance(std::make_unique<HomeGlanceService>()),
      teamsLocal(std::make_unique<TeamsLocalService>()), audio(std::make_unique<AudioService>()),
      brightness(std::make_unique<BrightnessService>()), media(std::make_unique<NowPlayingService>()),
      messages(std::make_unique<MessagesService>()),
      notificationCenterService(std::make_unique<NotificationCenterService>(MacNotificationTestService::shared())),
      callService(std::make_unique<CallService>()), callCameraPreview(std::make_unique<CameraPreviewService>()),
      callWindowMirror(std::make_unique<CallWindowMirrorService>()) {}

// std::unique_ptr can delete only a complete type, so the destructor is defined here, where the
// service headers are included.
IslandViewModelServices::~IslandViewModelServices() = default;

// Callbacks that lock the lifetime become no-ops after the reset below. The power source callback
// captures only `this` and makes no such check, so its connection has to be cut here, before the
// members it would use are destroyed.
IslandViewModel::~IslandViewModel() {
    // Work already queued for the model finds it gone from here on.
    m_lifetime.reset();
    powerSourceSource.reset();
    lowPowerModeObserver.reset();
    clockTimer.stop();
    batteryTimer.invalidate();
}

void IslandViewModel::start() {
    const Date now = Date::now();
    if (clock.now.get() != now) clock.now = now;
    refreshClockLocale();
    // The lifetime is locked before `this` is touched, because the notification center outlives
    // the model.
    clockLocaleCancellable = NotificationCenter::defaultCenter().addObserver(
        std::string(text::currentLocaleDidChangeNotification), nullptr,
        [weak = lifetime(), this](const Notification&) {
            if (weak.lock()) refreshClockLocale();
        });

    batteryReadingAnswered = powerSourcesAnswer();
    battery = readBatterySnapshot();
    // Read once by hand, since the signal connected next reports only later changes.
    refreshLowPowerMode();
    observeLowPowerMode();

    loadTileSettings();
    loadCrownSettings();
    loadNotificationHistory();
    observeWorkspaceSleep();

    // Restored as it was stored: neither written back nor sent to Xcode.
    selectedXcodeRunDestination = UserDefaults::standard().string(selectedRunDestinationKey);
    // Kept until applyXcodeContext() finds this destination in a context; only then is it selected
    // in Xcode.
    pendingRestoreDestination = selectedXcodeRunDestination.get();

    // Clears what an earlier start() left running. Resetting the power source connection matters
    // for observePowerSources() too, which returns early while one is held.
    clockTimer.stop();
    batteryTimer.invalidate();
    powerSourceSource.reset();
    startClockTimer();
    // Rereads the battery every 30 seconds in addition to the change signal, which does not exist
    // without a power service.
    batteryTimer = Timer::scheduled(batteryInterval, true, 5.0, [weak = lifetime(), this] {
        if (weak.lock()) refreshBattery();
    });
    observePowerSources();

    // Runs for the first start() only, so a repeated start neither installs the audio listeners
    // twice nor starts these services again.
    if (!m_servicesBound) {
        m_servicesBound = true;
        bindAudio();
        bindBrightness();
        bindPhoneBattery();
        bindNowPlaying();
        bindMessages();
        bindNotificationCenterService();
        bindCallService();
        bindAccessoryConnections();
    }

    // Emptied before bindRecentApps() adds its subscription; otherwise each further start() would
    // leave one more behind, and one change would refresh the row several times.
    serviceCancellables.clear();
    bindRecentApps();
    bindRunningApps();

    // dropFirst() swallows the value delivered on subscribing, so only a later change of dormancy
    // schedules a refresh. The starting state is left to syncServicesWithDemand() below.
    dormancyCancellable = SystemActivity::shared().isDormant.publisher().removeDuplicates().dropFirst().sink(
        [weak = lifetime(), this](const bool&) {
            if (weak.lock()) scheduleSamplingRefresh();
        });

    m_started = true;
    // Comes after the bindings, so a service that starts here already has its handlers.
    syncServicesWithDemand();
    hasSeenFirstBattery = true;
}

void IslandViewModel::refreshClockLocale() { clockLocale = text::currentLocaleIdentifier(); }

// Publishes only a real change, so a repeated signal with the same state wakes no observer of the
// property.
void IslandViewModel::refreshLowPowerMode() {
    const bool enabled = readLowPowerMode();
    if (isLowPowerModeEnabled.get() != enabled) isLowPowerModeEnabled = enabled;
}

// Does nothing when already connected or without a power service. start() does not reset this
// connection, so it carries over a repeated start.
void IslandViewModel::observeLowPowerMode() {
    if (lowPowerModeObserver || !power()) return;
    lowPowerModeObserver = power()->powerStateDidChange.connect([weak = lifetime(), this] {
        if (weak.lock()) refreshLowPowerMode();
    });
}

void IslandViewModel::observePowerSources() {
    if (powerSourceSource || !power()) return;
    // Removed first at teardown, so no change reaches a model that is going.
    powerSourceSource = power()->powerSourcesDidChange.connect([this] { refreshBattery(); });
}

// Handlers go in first, then the listeners, then the device set-up, so that a change arriving in
// between finds its handler. The service's values are copied last, giving the model a reading
// before the first change is reported.
void IslandViewModel::bindAudio() {
    const auto weak = lifetime();
    audio->onVolumeChange = [weak, this](float level) {
        if (weak.lock()) handleVolumeChange(level);
    };
    audio->onMuteChange = [weak, this](bool muted) {
        if (weak.lock()) handleMuteChange(muted);
    };
    audio->onLevelsReset = [weak, this](float level, bool muted) {
        if (weak.lock()) handleLevelsReset(level, muted);
    };
    audio->onOutputDeviceChange = [weak, this](const std::string& name) {
        if (weak.lock()) handleOutputDeviceChange(name);
    };
    audio->onOutputDevicesChange = [weak, this](const std::vector<AudioOutputDevice>& devices) {
        if (weak.lock()) handleOutputDevicesChange(devices);
    };
    audio->installDefaultDeviceListener();
    audio->installDeviceListListener();
    audio->switchOutputDevice();
    audio->hasInitialReading = true;
    volume = audio->volume;
    isMuted = audio->isMuted;
    // A device without a name is shown as "Output", so the label is not blank.
    outputDeviceName = audio->outputDeviceName.empty() ? std::string("Output") : audio->outputDeviceName;
    outputDevices = audio->outputDevices;
}

void IslandViewModel::bindBrightness() {
    const auto weak = lifetime();
    brightness->onStateChange = [weak, this](const DisplayBrightnessState& state) {
        if (weak.lock()) handleBrightnessStateChange(state);
    };
    brightness->onBrightnessChange = [weak, this](const BrightnessDisplay& display, float level) {
        if (weak.lock()) handleBrightnessChange(display, level);
    };
    // Started after both handlers are set, so that a state reported during the start is not lost.
    brightness->start();
    observeSystemAppearance();
}

// The monitor is shared and can outlive this model, which is why its handler checks the lifetime.
void IslandViewModel::bindPhoneBattery() {
    auto& monitor = PhoneBatteryMonitor::shared();
    monitor.onReading = [weak = lifetime(), this](const PhoneBatteryMonitor::Reading& reading) {
        if (weak.lock()) receiveDeviceBatteryReading(reading);
    };
    monitor.start(SystemActivity::shared());
}

void IslandViewModel::bindNowPlaying() {
    media->onChange = [weak = lifetime(), this](const std::optional<NowPlayingState>& state) {
        if (weak.lock()) handleNowPlayingChange(state);
    };
    media->start();
    // Takes over what the service knows after its start by plain assignment, without going through
    // handleNowPlayingChange().
    nowPlaying = media->state.get();
}

void IslandViewModel::bindMessages() {
    messages->onStatusChange = [weak = lifetime(), this](MessagesIntegrationStatus status) {
        if (weak.lock()) handleMessagesStatus(status);
    };
    messages->onIncomingMessage = [weak = lifetime(), this](const MessageCommunicationState& message) {
        if (weak.lock()) handleIncomingMessage(message);
    };
    // Comes last, so that a status or message arising from it meets an installed handler.
    applyMessagesIntegration();
}

void IslandViewModel::bindRecentApps() {
    auto& recents = RecentAppsService::shared();
    recents.start();
    // The list passed in is ignored: the refresh is queued and asks the service again when it
    // runs. The lifetime is checked a second time there, because the model may go while the work
    // waits.
    serviceCancellables += recents.recentBundleIDs.publisher().removeDuplicates().sink(
        [weak = lifetime(), this](const std::vector<std::string>&) {
            MainQueue::shared().async([weak, this] {
                if (weak.lock()) refreshRecentApps();
            });
        });
    // Fills both rows now instead of waiting for the queued refresh.
    refreshRecentApps();
    refreshPinnedAppTiles();
}

// One monitor serves the model for good, so a second start() returns here.
void IslandViewModel::bindRunningApps() {
    if (runningAppsMonitor) return;
    runningAppsMonitor = std::make_shared<RunningAppsMonitor>(
        [weak = lifetime(), this](const std::set<std::string>& running) {
            if (weak.lock() && runningBundleIDs.get() != running) runningBundleIDs = running;
        });
    runningAppsMonitor->start();
}

// While the row is held or practice is on, the fresh list is thrown away and only
// recentRowNeedsRefresh remembers it. Whoever ends the hold has to call this again to get the
// change. A list equal to the shown one returns earlier and leaves the flag as it was.
void IslandViewModel::refreshRecentApps() {
    auto fresh = RecentAppsService::shared().recentAppTiles(recentAppLimit, recentsAppearance);
    if (fresh == recentAppTiles.get()) return;
    if (recentRowHeld || isPracticing()) {
        recentRowNeedsRefresh = true;
        return;
    }
    recentAppTiles = std::move(fresh);
}

// Pinned tiles do not wait for a held row or for practice; they change as soon as they differ.
void IslandViewModel::refreshPinnedAppTiles() {
    auto fresh = RecentAppsService::tiles(pinnedAppBundleIDs.get(), recentsAppearance);
    if (fresh != pinnedAppTiles.get()) pinnedAppTiles = std::move(fresh);
}

}
