#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/Publisher.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Communication/ContactNameResolver.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Model/IslandViewModelAccessoryCards.hpp"
#include "Tarnwick/Model/IslandViewModelAppearance.hpp"
#include "Tarnwick/Model/IslandViewModelAudio.hpp"
#include "Tarnwick/Model/IslandViewModelBattery.hpp"
#include "Tarnwick/Model/IslandViewModelClock.hpp"
#include "Tarnwick/Model/IslandViewModelCommunication.hpp"
#include "Tarnwick/Model/IslandViewModelCommunicationCards.hpp"
#include "Tarnwick/Model/IslandViewModelDeviceBatteries.hpp"
#include "Tarnwick/Model/IslandViewModelEvents.hpp"
#include "Tarnwick/Model/IslandViewModelIslandCommands.hpp"
#include "Tarnwick/Model/IslandViewModelLayouts.hpp"
#include "Tarnwick/Model/IslandViewModelPractice.hpp"
#include "Tarnwick/Model/IslandViewModelServices.hpp"
#include "Tarnwick/Model/IslandViewModelSettings.hpp"
#include "Tarnwick/Model/IslandViewModelTimer.hpp"
#include "Tarnwick/Model/IslandViewModelXcode.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/SystemServices/AccessoryConnectionSnapshot.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

class UserDefaults;
enum class IslandPracticeSignal;

// The one view model of the application. Its state comes from the per-area structs it inherits; its
// operations are defined in one source file per area (IslandViewModel+Settings.cpp, ...).
class IslandViewModel : public ObservableObject,
                        public IslandViewModelSettings,
                        public IslandViewModelPractice,
                        public IslandViewModelAppearance,
                        public IslandViewModelLayouts,
                        public IslandViewModelBattery,
                        public IslandViewModelDeviceBatteries,
                        public IslandViewModelClock,
                        public IslandViewModelAudio,
                        public IslandViewModelServices,
                        public IslandViewModelTimer,
                        public IslandViewModelEvents,
                        public IslandViewModelXcode,
                        public IslandViewModelAccessoryCards,
                        public IslandViewModelCommunication,
                        public IslandViewModelCommunicationCards {
public:
    enum class PresentationStyle { compact, expanded };
    using CompactDisplayLayout = tarnwick::CompactDisplayLayout;

    struct CompactReadoutWidths {
        double side { 0 };
        double extra { 0 };
    };

    // Reads the settings from the standard user defaults; starts, observes and schedules nothing.
    IslandViewModel();
    // Removes the power-source and power-mode observers and stops both timers before anything else goes.
    ~IslandViewModel() override;
    IslandViewModel(const IslandViewModel&) = delete;
    IslandViewModel& operator=(const IslandViewModel&) = delete;

    Published<std::optional<CommunicationActivity>> communicationActivity { this, std::nullopt };
    Published<std::optional<double>> expandedMessageContentHeight { this, std::nullopt };

    // The Xcode run destination restored at start, and the one to re-apply once Xcode lists its destinations.
    Published<std::optional<std::string>> selectedXcodeRunDestination { this, std::nullopt };
    std::optional<std::string> pendingRestoreDestination;

    // Installed by the island controller; toggles the pin of the target island.
    std::function<void()> onTogglePin;
    // Installed by the island controller: the island commands the tile actions and the accessory preview call.
    IslandViewModelIslandCommands islandCommands;

    // A second model for sample surfaces, built the ordinary way and never started; it writes nothing
    // beyond what construction writes.
    static std::unique_ptr<IslandViewModel> makePreview();
    // The same with a sample track playing.
    static std::unique_ptr<IslandViewModel> previewNowPlayingState();

    // One-time migration, guarded by a dated marker: an existing installation (one with stored tiles) keeps
    // the earlier default of every listed setting it never stored; a fresh one only gets the marker. Keys
    // holding any value are left alone. Runs before anything reads the settings.
    static void pinPreviousDefaults(UserDefaults& defaults);

    // Settings with a load rule of their own, as construction reads them.
    static CompactIslandMode loadCompactIslandMode(const UserDefaults& defaults);
    static double loadCompactIslandExpandDelay(const UserDefaults& defaults);
    static double loadCompactIslandCollapseDelay(const UserDefaults& defaults);
    static BatteryPercentagePlacement loadBatteryPercentagePlacement(const UserDefaults& defaults);
    static double loadCombinedMenuControlsFraction(const UserDefaults& defaults);
    static AppearancePreference loadAppearancePreference(const UserDefaults& defaults);
    static ActionIconStyle loadActionIconStyle(const UserDefaults& defaults);
    static std::set<XcodeMenuAction> loadEnabledXcodeMenuActions(const UserDefaults& defaults);
    // Normalises the two placements jointly and writes all four keys back.
    static std::pair<ActionsDockPlacement, RecentAppsPlacement> loadDockPlacements(UserDefaults& defaults);
    static std::vector<IslandPageSection> loadHomeSectionOrder(const UserDefaults& defaults);
    static bool loadNotificationIntegrationEnabled(const UserDefaults& defaults);
    static bool loadCallsIntegrationEnabled(const UserDefaults& defaults);
    static bool loadCallVideoEnabled(const UserDefaults& defaults);

    void storeActionIconStyle();
    void setSettingsTabOrder(SettingsTabOrder order);
    void reorderSettingsTabs(SettingsSection section, int index, int screenCount);
    // Assigns new surface preferences; saves them at once, or 0.3 s after the last debounced change.
    void updateSurfacePreferences(IslandSurfacePreferences preferences, bool debounced);
    static void saveSurfacePreferences(const IslandSurfacePreferences& preferences);
    void setBackgroundOpacity(double opacity);
    void setAdaptiveOpacityEnabled(bool enabled);
    void setGlassEffectEnabled(bool enabled);
    void setUsesNativeGlass(bool enabled);
    bool usesNativeGlass() const;

    // Stored layouts: the two start-up loaders and the saves.
    void loadTileSettings();
    void loadActionDockTiles();
    void loadPageLibrary();
    void loadCrownSettings();
    void applyCrownConfiguration(const std::optional<CrownLayout>& layout, const std::optional<std::string>& formatName);
    void saveTiles();
    void saveActionDockTiles();
    void saveCrownLayout();
    // Fits one page's widget pages to the grid, trims empty pages and stores them.
    void setGlanceLayout(std::vector<GlanceLayout::Page> pages, std::int64_t page);
    void storeWidgetPages(std::vector<GlanceLayout::Page> pages, std::int64_t page);
    void resetLayoutToDefaults();
    static IslandPageLibrary starterPageLibrary(const GlanceLayout& homeLayout, bool homeStacked,
                                               const std::optional<GlanceLayout>& workLayout = std::nullopt);
    static std::vector<Tile> defaultActionDockTiles();
    static std::optional<ExpandedPageArrangement> arrangement(const std::vector<std::int64_t>& pageOrder);

    // A lesson's practice: the user's layout waits in the session while sample content shows; nothing the
    // practice changes is written, and ending it restores the snapshot without writing.
    void beginPractice(IslandLearningTopic topic);
    void endPractice();
    void installPracticeContent(IslandLearningTopic topic);

    // Page editing: each command changes the library (or, while it is empty, the built-in arrangement)
    // and saves it at once.
    std::int64_t addPage(const std::string& name, const std::string& symbol, const std::vector<IslandPageSection>& sections);
    void renamePage(std::int64_t page, const std::string& name, const std::string& symbol);
    void setSections(const std::vector<IslandPageSection>& sections, std::int64_t page);
    void movePage(std::int64_t page, int offset);
    void setDefaultPage(std::int64_t page);
    void setPageOrder(std::vector<std::int64_t> order);
    void deletePage(std::int64_t page);
    void setWidgetsStacked(bool stacked, std::int64_t page);
    void toggleGlanceModule(GlanceModule module, std::int64_t page);
    // Opens or closes one owner's editing of a page's widgets; the first owner pads the pages with one
    // empty page, the last one removes the empty pages again.
    void setGlanceEditing(bool editing, std::int64_t page, const Uuid& owner);

    // The built-in pages derived from the arrangement and dock placements (while the library is empty).
    bool dockPlacementsSwapped() const;
    std::int64_t actionsDockPageID() const;
    std::int64_t recentAppsPageID() const;
    std::set<std::int64_t> builtInPagesFoldedIntoHome() const;
    std::vector<IslandPageSection> defaultSections(std::int64_t page) const;
    IslandPage builtInPage(std::int64_t id) const;
    std::vector<std::int64_t> defaultPageIDs() const;
    std::int64_t fallbackDefaultPageID() const;

    // Start (IslandViewModel+Start.cpp): the first readings, the stored layouts, the timers and observers,
    // the services' callbacks, then service demand. A second start replaces the timers, the power-source
    // observation and the subscriptions, and installs nothing twice.
    void start();
    bool hasStarted() const { return m_started; }
    void refreshClockLocale();
    void refreshLowPowerMode();
    void observeLowPowerMode();
    void observePowerSources();
    void bindAudio();
    void bindBrightness();
    void bindPhoneBattery();
    void bindNowPlaying();
    void bindMessages();
    void bindNotificationCenterService();
    void bindCallService();
    void bindAccessoryConnections();
    void bindRecentApps();
    void bindRunningApps();
    void refreshRecentApps();
    void refreshPinnedAppTiles();

    // Service demand (IslandViewModel+Demand.cpp): the optional services run only while something shown
    // needs their data.
    void syncServicesWithDemand();
    void refreshSamplingDemand();
    void scheduleSamplingRefresh();
    void applySamplingDemand(const std::set<EarSlot>& earSlots, const std::set<GlanceModule>& glanceModules);
    std::set<EarSlot> earSlotsInUse() const;
    std::set<GlanceModule> glanceModulesInUse() const;
    std::set<GlanceModule> requiredGlanceModules() const;
    std::set<GlanceModule> expandedGlanceModules() const;

    // The clock (IslandViewModel+Clock.cpp): the 1 s tick publishes `now` only when a shown readout can
    // change, and trims the notification history at most once a minute. While nothing needs seconds the
    // tick rests until the next minute or prune, on the same grid, and any change of what it tests for
    // seconds brings it back at the next grid point.
    void clockTick();
    void startClockTimer();
    void clockInputsDidChange();
    // Follows the `activeCrownSlot` of the islands shown now; called again whenever they may have changed.
    void watchIslandsForClock();
    int clockTickCount() const { return m_clockTicks; }
    // Whether some readout shown now changes every second.
    bool clockNeedsSeconds() const;
    void pruneNotificationHistory(bool force);
    void loadNotificationHistory();
    void observeWorkspaceSleep();
    void saveNotificationHistory();
    // Hour and minute in `clockLocale`, with seconds while `secondsFlag` is on.
    std::string formattedClockTime(const Published<bool>& secondsFlag) const;

    // Audio, output and brightness (IslandViewModel+Audio.cpp).
    void handleVolumeChange(float level);
    void handleMuteChange(bool muted);
    void handleLevelsReset(float volume, bool muted);
    void handleOutputDeviceChange(const std::string& name);
    void handleOutputDevicesChange(const std::vector<AudioOutputDevice>& devices);
    void handleBrightnessStateChange(const DisplayBrightnessState& state);
    void handleBrightnessChange(const BrightnessDisplay& display, float level);
    void handleNowPlayingChange(const std::optional<NowPlayingState>& state);
    static IslandEvent volumeEvent(double level, bool muted);
    static IslandEvent brightnessEvent(double level, bool softwareDimming, const std::optional<std::string>& name);
    static IslandEvent outputDeviceEvent(const std::string& name);
    void refreshAirPlayDevices();
    void selectAirPlayDevice(const std::string& name);
    void refreshAirPlayDevicesAfterDelay();

    // The computer's battery (IslandViewModel+Battery.cpp).
    void refreshBattery();
    int batteryRefreshCount() const { return m_batteryRefreshes; }

    // Other devices' batteries (IslandViewModel+DeviceBatteries.cpp).
    void receiveDeviceBatteryReading(const PhoneBatteryMonitor::Reading& reading);
    void receiveCompanionPhoneBattery(double level, bool isCharging, bool isFull);
    std::optional<PhoneBatteryReading> phoneBatteryReading() const;
    std::vector<PhoneBatteryReading> deviceBatteryReadings() const;

    // System appearance: a copy of the system's dark flag that follows only its change signal.
    static bool readSystemDarkMode();
    // Installs the change observer once; start calls it.
    void observeSystemAppearance();
    void refreshSystemDarkMode();
    // Asks the system to switch its look; the flag follows when the system announces the change.
    static void setSystemDarkMode(bool dark);

    // The countdown. Minutes are clamped to +/- maximumTimerMinutes (about 19,000 years) before anything
    // multiplies them, so the seconds stay exact in a double and far inside a 64-bit integer.
    static constexpr std::int64_t maximumTimerMinutes = 10'000'000'000;
    static constexpr const char* timerChimeSound = "Glass";
    void startTimer(std::int64_t minutes);
    void toggleTimerPause();
    void cancelTimer();
    void stopTimerRinging();
    void startTimerRinging();
    void publishTimerActivity();
    // Ends a countdown that has run out and starts the chime; the clock tick calls it first.
    void tickTimer();
    static IslandEvent timerStartedEvent(std::int64_t minutes);
    bool hasTimerActivity() const;
    std::string timerReadoutText() const;
    bool compactReadoutNeedsWideLayout() const;
    CompactReadoutWidths compactReadoutWidths() const;
    // Exactly four stored integers, else the defaults (a stored value that is not read is kept aside).
    static std::vector<std::int64_t> loadTimerPresets(UserDefaults& defaults);
    void saveTimerPresets(const std::vector<std::int64_t>& old);

    // Transient events: `event` replaces any on show and removes itself `duration` seconds later, unless
    // another has replaced it by then.
    void showEvent(IslandEvent event);
    void dismissAccessoryCard();

    // Derived readings, computed when read.
    bool prefersDarkAppearance() const;
    double islandBackgroundOpacity() const;
    int unreadNotificationCount() const;
    bool hasNowPlayingTrack() const;
    std::optional<TimerActivityState> primaryTimerActivity() const;
    std::string clockText() const;
    std::string dateText() const;

    // Tile and action-dock editing; each list holds at most six tiles.
    static constexpr std::size_t maximumEditableTiles = 6;
    std::optional<Uuid> addTile();
    void removeTile(const Uuid& id);
    // The drop of a dragged tile on another, before or after it.
    void moveTile(const Uuid& moved, const Uuid& target, bool before);
    std::optional<Uuid> addActionDockTile();
    void removeActionDockTile(const Uuid& id);
    void moveActionDockTile(const Uuid& id, int step);

    // Page queries: the library's pages, or the built-in ones while it has none. Page 2 carries the
    // model's own widget grid and stacking.
    std::vector<std::int64_t> pageIDs() const;
    std::int64_t defaultPageID() const;
    std::optional<IslandPage> page(std::int64_t id) const;
    std::vector<IslandPageSection> visibleSections(std::int64_t page, bool includingIdleMedia) const;
    std::optional<std::int64_t> pageID(IslandPageSection containing, std::optional<std::int64_t> preferring) const;
    GlanceLayout glanceLayoutForPage(std::int64_t page) const;
    bool widgetsStacked(std::int64_t page) const;
    bool hasSectionsAfterWidgets(std::int64_t page) const;
    bool pageShowsWidgets(std::int64_t page) const;
    // The apps dock (IslandViewModel+AppsDock.cpp): the launcher, the pinned apps, then the recent apps not
    // already pinned.
    std::vector<Tile> appsDockTiles() const;
    std::vector<Tile> compactAppsDockTiles() const;
    std::vector<Tile> recentAppTilesForDock(bool expanded) const;
    bool isRunning(const std::string& bundleID) const;
    void quitApp(const std::string& bundleID);
    void setAppPinned(const std::string& bundleID, bool pinned);
    void setAppTilePinned(const Tile& tile, std::optional<int> position);
    void openNowPlayingApp();
    void noteAppLaunch(const std::string& bundleIdentifier);
    void savePinnedApps();

    // Tile quick actions (IslandViewModel+QuickActions.cpp): keys such as "open", "quit", "timerPause".
    std::vector<std::string> quickActionKeys(const Tile& tile) const;
    std::vector<std::string> availableQuickActionKeys(const Tile& tile) const;
    int quickActionCount(const Tile& tile, bool includingHidden) const;
    void toggleQuickActionHidden(const std::string& key, const Uuid& tileID);
    std::optional<double> timerProgress(std::int64_t minutes) const;

    // The Xcode context (IslandViewModel+XcodeContext.cpp): refreshed on request only, the last request winning.
    void selectXcodeScheme(const std::string& scheme);
    // A run destination picked: selected, stored and made active in Xcode.
    void selectXcodeRunDestination(const std::string& destination);
    void selectedXcodeWorkspaceChanged(const std::optional<std::string>& previous);
    void refreshXcodeContext(int attempt = 0, double delay = 0);
    void applyXcodeContext(const std::optional<XcodeContext>& context, int refreshID, int attempt);
    // Makes a scheme or run destination active in Xcode, then reads the context again after `refreshDelay`.
    void applyXcodeSelection(const std::string& property, const std::string& className, const std::string& name,
                             double refreshDelay);
    // Hands the context (none when the read failed) to `done` on the main queue.
    void readXcodeContext(const std::string& workspaceName, const std::optional<std::string>& workspacePath,
                          std::function<void(std::optional<XcodeContext>)> done);
    bool hasXcodeContextChoices() const;

    // The Xcode actions (IslandViewModel+XcodeActions.cpp).
    bool triggerXcodeAction(XcodeSchemeAction action);
    // A waited action: false when another is in flight.
    bool performXcodeAction(XcodeSchemeAction action, XcodeSchemeAction scriptAction, bool launchOnSuccess,
                            std::optional<std::string> selector, std::optional<std::string> displayName);
    // A fire-and-forget action (stop).
    void performXcodeAction(XcodeSchemeAction action, std::optional<std::string> selector = std::nullopt);
    // The App Intents' entry: true when the action was accepted.
    bool performRequestedXcodeAction(XcodeSchemeAction action, std::optional<std::string> workspace,
                                     std::optional<std::string> scheme, std::optional<std::string> destination);
    void launchXcodeScheme(std::optional<std::string> selector);
    void handleXcodeActionCompletion(const XcodeActionCompletion& completion, XcodeSchemeAction action,
                                     bool launchRequested, std::optional<std::string> selector);
    // Queues a command script; a failure shows the error event.
    void runXcodeScriptReportingFailure(std::string script);
    void runNextXcodeCommand();
    // The selector lines for the current selection.
    std::string defaultXcodeSelector() const;
    void showXcodeErrorEvent(const std::string& text);
    // The archive, export and upload of the active scheme (IslandViewModel+XcodeUpload.cpp).
    void archiveAndUpload();
    void reportUploadStatus(const UploadStatus& status);

    // The crown, readouts and surface (IslandViewModel+Crown.cpp).
    const std::vector<EarSlot>& crownLaneSlots(bool right) const;
    std::string crownDateText() const;
    std::string crownTimeText() const;
    std::string fullWeekdayText() const;
    std::string shortWeekdayText() const;
    std::string shortDateText() const;
    bool placeCrownSlot(EarSlot slot, EarPosition lane, std::optional<EarSlot> before);
    void removeCrownSlot(EarSlot slot);
    IslandSurfaceSettings activeSurfaceSettings() const;
    bool activeAdaptiveOpacityEnabled() const;
    bool usesNativeGlassSurface() const;
    void toggleMute();
    void toggleSystemDarkMode();
    void setTimerPreset(std::size_t index, std::int64_t minutes);
    void toggleShortcutWidgetName(const std::string& name);

    // Low Power Mode (IslandViewModel+LowPower.cpp): the switch is the daemon's; the flag follows the system.
    static constexpr const char* lowPowerDaemonPlist = "com.tarnwick.LowPowerHelper.plist";
    void toggleLowPowerMode();
    void handleLowPowerToggleResult(bool applied);

    // The one writer of the communication card: hands over expansion and the banner cover, then assigns.
    void setCommunicationActivity(std::optional<CommunicationActivity> next);
    bool isCommunicationUserExpanded { false };
    // Re-arms the dismissal of the current communication: gone 2.5 s later.
    static constexpr double communicationDismissDelay = 2.5;
    void scheduleCommunicationDismiss();
    // Holds the current communication: its pending dismissal is dropped until something re-arms it.
    void cancelCommunicationDismiss();
    // Called first by a dismissal that fires: its handle is let go without cancelling the running block.
    void releaseFiredCommunicationDismiss();
    bool isCommunicationDismissPending() const;
    // Ends the current communication at once; the queue advances 0.22 s later.
    void dismissCommunicationActivity();
    // The draft, its owner, the failure and the sending flag cleared.
    void resetMessageReply();
    // The announcement has become visible: the shown notification counts as seen, then noteVisibleCommunication.
    void markVisibleCommunicationSeen();
    // The self-test hears of the visible notification and the system's own banner for it is covered.
    // Previews and calls are not notifications that arrived.
    void noteVisibleCommunication();
    // The notification record a message stands for.
    static AppNotificationState notificationRecord(const MessageCommunicationState& message);

    // Notification intake (IslandViewModel+Notifications.cpp): the capture service's six callbacks and the
    // Messages service's two, each deciding what the slot, the queue and the history do.
    void receiveNotification(const AppNotificationState& notification);
    void reviseNotification(const AppNotificationState& notification, bool alert);
    void handleNotificationStatus(const NotificationIntegrationStatus& status);
    void handleSourceDiagnostics(const NotificationSourcesDiagnostics& diagnostics);
    void handleMessagesStatus(const MessagesIntegrationStatus& status);
    void handleIncomingMessage(const MessageCommunicationState& message);
    // Replaces a queued entry of the same state identifier in place; else queues, six at most.
    static constexpr std::size_t notificationQueueLimit = 6;
    void enqueueNotification(const AppNotificationState& notification, bool atFront);
    void updateMessagesNotificationSuppression();

    // The history's bookkeeping (IslandViewModel+NotificationHistory.cpp).
    bool isNotificationEligibleForHistory(const AppNotificationState& notification) const;
    void recordNotificationInHistory(const AppNotificationState& notification);
    void applyReconciledNotification(const AppNotificationState& notification);
    void backfillNotificationHistory(const std::vector<AppNotificationState>& batch);
    // "bundle|row|identifier", whatever the live delivery identifier.
    static std::string notificationRowKey(const AppNotificationState& notification);

    // The card slot and its queue (IslandViewModel+CommunicationQueue.cpp).
    static constexpr double notificationDismissDelay = 6.0;
    static constexpr double messageDismissDelay = 10.0;
    static constexpr double notificationQueueAdvanceDelay = 0.22;
    static constexpr double queuedNotificationMaximumAge = 60;
    void showNotification(const AppNotificationState& notification);
    void showMessage(const MessageCommunicationState& message, const std::optional<std::string>& draftToRestore);
    void showCall(const CallCommunicationState& call);
    void scheduleNotificationQueueAdvance();
    void showNextQueuedNotification();
    bool isMessageReplyInProgress() const;
    bool isMessageCardUserExpanded() const;
    bool showsCommunicationInHeader() const;
    std::optional<AppNotificationState> shownNotification(const AppNotificationState& matching) const;
    void openShownNotification();
    // Stops the call's camera self-view and window mirror once no call card shows.
    void updateCallMedia();
    void scheduleCallCardTimeout(const CallCommunicationState& call);

    // Contact names (IslandViewModel+Contacts.cpp): lookups on the main thread, one per key at a time.
    void resolveMessageSender(const MessageCommunicationState& message);
    void resolveNotificationSender(const AppNotificationState& notification);
    void applyResolvedContact(const ResolvedContact& contact, const std::string& stateID);
    bool isNotificationStillListed(const AppNotificationState& notification) const;

    // The call flow (IslandViewModel+Calls.cpp): the service's reports, the card's four actions, its timers
    // and media, and the two permission steps of call video.
    static constexpr double ringingCallTimeout = 90;
    static constexpr double sampleCallTimeout = 20;
    static constexpr double practiceCallTimeout = 45;
    static constexpr double endedCallDismissDelay = 1.9;
    static constexpr double callSuppressionWindow = 3;
    static constexpr double callSuppressionRelease = 3.4;
    static constexpr double pendingCallActionGrace = 2.2;
    static constexpr double callMuteRepeatGuard = 0.7;
    static constexpr const char* cameraPrivacyPane = "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera";
    static constexpr const char* screenCapturePrivacyPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    // Whether a caller or subtitle is one of the stock texts a later snapshot may replace.
    static bool isPlaceholderCallText(std::string_view text);
    void handleCallStatus(CallIntegrationStatus status);
    void handleCallChange(const std::optional<CallSnapshot>& snapshot);
    void handleCallActionResult(CallActionKind kind, bool succeeded);
    void resolveCaller(const std::string& caller, const std::string& callID);
    void requestCallCameraAccess();
    void requestCallScreenRecordingAccess();
    void finishCallCard();
    // The call card leaves; a message it put aside comes back while the Messages switch is on.
    void restoreBankedMessage();

    // The settings page's sample cards (IslandViewModel+CommunicationPreviews.cpp): none when the sample
    // shows, else the sentence of the refusal.
    enum class CommunicationPreviewKind { notification, message, phoneCall, faceTime };
    static constexpr const char* previewRefusalCall = "Finish the current call on this computer before opening a preview.";
    static constexpr const char* previewRefusalSending = "Wait for your message reply to finish sending before opening a preview.";
    static constexpr const char* previewRefusalReply =
        "Finish or clear your message reply on this computer before opening a preview.";
    static constexpr const char* previewRefusalMessage =
        "This computer could not show the message preview. Try again when the current activity finishes.";
    static constexpr const char* previewRefusalNotification =
        "This computer could not show the notification preview. Try again when the current activity finishes.";
    std::optional<std::string> showCommunicationPreview(CommunicationPreviewKind kind);
    void showNotificationPreview();
    void showMessagePreview();
    void showCallPreview();

    // The five communication switches (IslandViewModel+CommunicationSettings.cpp).
    static constexpr const char* messagesIntegrationKey = "tarnwick.messagesIntegration.v1";
    static constexpr const char* notificationsIntegrationKey = "tarnwick.notificationsIntegration.v1";
    static constexpr const char* accessoryCardsKey = "tarnwick.accessoryCards.v1";
    static constexpr const char* callsIntegrationKey = "tarnwick.callsIntegration.v1";
    static constexpr const char* callVideoKey = "tarnwick.callVideo.v1";
    static constexpr double accessoryStartDelay = 1.5;
    void installCommunicationSwitchHandlers();
    void applyMessagesIntegration();
    void applyNotificationsIntegration();
    void applyAccessoryCardsSetting();
    void applyCallsIntegration();

    // Opens what the current notification points to and dismisses its card (IslandViewModel+CommunicationCards.cpp).
    void openCurrentNotification();
    // The call card's buttons (IslandViewModel+Calls.cpp): each acts on the call card shown now, if any.
    void acceptCall();
    void declineCall();
    void toggleCallMute();
    void endCall();

    // The reply flow (IslandViewModel+Replies.cpp): the draft sent for the message on screen, one attempt at
    // a time, and the permission to script Messages, checked one task at a time.
    static constexpr double sentReplyDismissDelay = 0.45;
    static constexpr double practiceReplySendTime = 0.6;
    static constexpr const char* replyOwnerMismatchText = "That reply was typed for a different conversation.";
    void sendMessageReply();
    // Start the check (without a prompt) or the request (with one) unless one runs; false when none started.
    bool startMessagesAutomationRefresh();
    bool startMessagesAutomationRequest();
    Task<void> refreshMessagesAutomationStatus();
    Task<void> requestMessagesAutomationAccess();

    // Accessory connection cards (IslandViewModel+AccessoryCards.cpp): one card at a time, gone 3.6 s after
    // it appeared.
    static constexpr const char* accessoryPreviewAddress = "tarnwick.accessory.preview";
    void showAccessoryCard(const AccessoryConnectionSnapshot& snapshot);
    void updateAccessoryCardBattery(const AccessoryConnectionSnapshot& snapshot);
    void dismissAccessoryCardIfCurrent(const AccessoryConnectionSnapshot& snapshot);
    void startAccessoryConnectionsIfEnabled();
    void previewAccessoryCard(const std::shared_ptr<IslandPresentation>& from);
    void showAccessoryCardPreview(std::optional<Uuid> request, std::weak_ptr<IslandPresentation> from);
    void showSampleAccessoryCard();

    // The notification centre's rows (IslandViewModel+NotificationApps.cpp): the application a notification
    // belongs to, and taking one notification out of the history and the queue for good.
    std::optional<std::filesystem::path> notificationAppURL(const AppNotificationState& notification) const;
    void removeNotificationFromHistory(const AppNotificationState& notification);

    // Tile actions (IslandViewModel+TileActions.cpp): runs the tile's action once; nothing is reported.
    // During practice a tile only tells the lesson it was used.
    void perform(const Tile& tile);
    Subject<IslandPracticeSignal> practiceEvents;

    // System tools and settings panes (IslandViewModel+SystemTools.cpp), started and not waited for.
    void runSystemTool(const std::string& path, const std::vector<std::string>& arguments);
    void startScreenSaver();
    void sleepNow();
    void lockSession();
    void openSoundSettings();
    void openAutomationPrivacySettings();
    void openFullDiskAccessSettings();
    void openContactsPrivacySettings();

private:
    void sendXcodeSelection(const char* property, const char* element, const std::string& value, double followUpDelay);
    void loadSettings(UserDefaults& defaults);
    void installSettingsHandlers();
    void installLayoutHandlers();
    void saveEnabledXcodeMenuActions();
    void applyDockIconPolicy();
    void installTimerHandlers();

    // Closures that can outlive the model hold this weakly and do nothing once it has gone.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    std::shared_ptr<const void> m_lifetime { std::make_shared<int>(0) };
    bool m_started { false };
    int m_clockTicks { 0 };
    // The handlers and listeners of the services are installed, and those services started, once.
    bool m_servicesBound { false };
    int m_batteryRefreshes { 0 };

public:
    // The header's notification actions (IslandViewModel+NotificationApps.cpp). During a practice both act on
    // the practice's samples, never on the real history.
    void markNotificationsSeen();
    void clearNotificationHistory();
};

}
