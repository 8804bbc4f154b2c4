#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Event.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "Tarnwick/Shell/IslandControllerBindings.hpp"
#include "Tarnwick/Shell/IslandControllerInput.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"

namespace tarnwick::platform {
class Menu;
class Panel;
struct Screen;
}

namespace tarnwick {

class DisplaySettings;
class IslandPanel;
class IslandPresentation;
class IslandRemoteService;
class UserDefaults;

// The one controller of the island windows: one panel and presentation per enabled display, the observers
// that keep them current and the start-up of the island and its companion services. Main thread only.
class IslandController : public std::enable_shared_from_this<IslandController> {
public:
    struct ScreenPanel {
        std::uint32_t displayID { 0 };
        std::shared_ptr<IslandPanel> panel;
        std::shared_ptr<IslandPresentation> presentation;
    };

    // The start steps that belong to other areas, called at their place in the start order. Unset: skipped.
    struct StartHooks {
        std::function<void()> restartXcodeBuildWatcher;
        std::function<void()> startVolumeAndBrightnessKeys;
        std::function<void()> startLockScreenAndFaceUnlock;
        // Registers the stored global hot keys and hands each press to the controller.
        std::function<void(std::function<void(const std::string& action)>)> installShortcutHandler;
        std::function<void()> startEdgeDocks;
    };

    // How long after the start, and after the last open island closed, what the allocator holds free goes back to
    // the system: past the release of the layers a closed island drew, which follows its last frame by 2 s.
    static constexpr double memoryGiveBackDelay = 8;

    static constexpr const char* launchLogSubsystem = "com.tarnwick.launch";
    static constexpr const char* launchLogCategory = "setup";

    // Created on first use and never released.
    static IslandController& shared();
    static bool hasShared();
    static std::shared_ptr<IslandController> create(DisplaySettings& displaySettings, UserDefaults& defaults);
    ~IslandController();
    IslandController(const IslandController&) = delete;
    IslandController& operator=(const IslandController&) = delete;

    IslandViewModel& model() const { return *m_model; }
    // For services that keep the model weakly.
    std::shared_ptr<IslandViewModel> sharedModel() const { return m_model; }
    // Follows builds and uploads for the island; made on first use and kept for the controller's life.
    IslandRemoteService& remoteService();
    const std::vector<ScreenPanel>& screenPanels() const { return m_screenPanels; }
    std::vector<std::shared_ptr<IslandPresentation>> presentations() const;
    const std::map<std::uint32_t, Rect>& panelTargetEnvelopes() const { return m_panelTargetEnvelopes; }
    bool isIslandHidden() const { return m_isIslandHidden; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool hasStarted() const { return m_hasStarted; }

    StartHooks startHooks;

    void start();
    void rebuildScreenPanels();
    void refreshPanels(bool animated);
    // Lays every panel out once on the next main-queue turn, however many ask.
    void schedulePositionRefresh();
    // Lays every panel out again on the next main-queue turn, once however often it is asked in one turn.
    void scheduleRefreshPanels();
    int scheduledPanelRefreshes() const { return m_scheduledPanelRefreshes; }

    // View-model and display-settings bindings (IslandController+Bindings.cpp). Each binder drops its own
    // earlier subscriptions first.
    void bindModel();
    void bindDisplaySettings();
    void dormancyDidChange(bool dormant);
    void updatePanelLevels(bool yielding);
    void remindersComposingDidChange(bool composing);
    void compactIslandModeDidChange();
    // Builds every island anew, as for a new expansion mode.
    void recreatePanels();
    std::size_t modelSubscriptionCount() const { return m_bindings.modelCancellables.size(); }
    std::size_t displaySettingsSubscriptionCount() const { return m_settingsCancellables.size(); }

    // Layout triggers and mirroring (IslandController+Mirroring.cpp).
    void bindLayoutTriggers();
    void bindMirroring();
    // Copies the source island's interaction state to every other island; only the mirror requests call it.
    // Without copiesState only the editor closing and the wake run, as for an echo of an earlier pass.
    void applyMirror(IslandPresentation& source, bool copiesState = true);
    std::size_t layoutSubscriptionCount() const { return m_bindings.presentationCancellables.size(); }
    std::size_t mirrorSubscriptionCount() const { return m_bindings.mirrorCancellables.size(); }
    bool isApplyingMirror() const { return m_bindings.isApplyingMirror; }
    std::uint64_t animatedPanelLayouts() const { return m_bindings.animatedLayouts; }
    std::uint64_t plainPanelLayouts() const { return m_bindings.plainLayouts; }

    // Communication routing and panel focus (IslandController+Communication.cpp).
    // On the next turn brings the communication card, the key window and the panel frames up to date.
    void scheduleStateSync();
    void syncCommunication();
    void updateCommunicationAnnouncement(const std::optional<CommunicationActivity>& activity);
    bool islandHoldsCommunication(const IslandPresentation& presentation) const;
    // The user let go of a held notification card.
    void notificationCardReleased(const std::string& stateID);
    void headerMenuDidBeginTracking(const std::shared_ptr<platform::Menu>& menu);
    void headerMenuDidEndTracking(const std::shared_ptr<platform::Menu>& menu);
    void beginHeaderPress(const platform::Event& event);
    // Which panels may take typing; a panel that may not gives key status away.
    void updateKeyWindow();
    const std::optional<std::string>& headerHeldCommunicationID() const {
        return m_communication.headerHeldCommunicationID;
    }

    // Reconciliation after model changes (IslandController+Reconciliation.cpp).
    void activeEventDidChange();
    void accessoryCardDidChange();
    void reconcileAccessoryPreviews();
    // Runs inside the model's announcement, before the new activity is stored.
    void communicationDidArrive(const std::optional<CommunicationActivity>& activity);
    void communicationDidChange();
    void pageArrangementDidChange();
    void pageLibraryDidChange();
    void glanceStackingDidChange();
    void recentAppsPlacementDidChange();
    void actionsDockPlacementDidChange();
    // A message's GUID, a notification's state identifier, a call's id; none without an activity.
    static std::optional<std::string> communicationIdentity(const std::optional<CommunicationActivity>& activity);
    // "address|up|start" ("down" once disconnected); none without a card.
    static std::optional<std::string> accessoryPreviewKey(const std::optional<AccessoryConnectionSnapshot>& card);

    // Pop-up routing and panel appearance (IslandController+Routing.cpp).
    void applyPopupRouting();
    void applyPanelAppearance(IslandViewModel::AppearancePreference preference);
    void layoutPanel(std::uint32_t displayID, IslandPanel& panel, IslandPresentation& presentation,
                     const platform::Screen* screen, bool animated);
    std::shared_ptr<IslandPanel> makePanel(const std::shared_ptr<IslandPresentation>& presentation,
                                           std::uint32_t displayID);
    std::optional<platform::AppearanceName> islandAppearance(
        const IslandPresentation& presentation,
        std::optional<IslandViewModel::AppearancePreference> theme = std::nullopt) const;
    // Takes every island off screen while the launchpad is up.
    void setIslandsHidden(bool hidden);
    void togglePin();

    // Island commands: what menus, hot keys, tiles and other features ask of *the island*.
    // The island commands act on: the first expanded one, else the main display's, else the first.
    std::shared_ptr<IslandPresentation> targetPresentation() const;
    // Readies an island for a command that opens something: no accessory preview, hover re-armed, the
    // pointer active.
    void prepareCommandTarget(IslandPresentation& presentation);
    void performOnTargetIsland(const std::function<void(IslandPresentation&)>& operation);
    // The settings pane (at the island's own choice of section when none is given).
    void openSettings(std::optional<SettingsSection> section);
    void openNotifications();
    void openWindows();
    void openFiles();
    void openPasswords();
    void toggleIsland();
    void openCrownSlot(EarSlot slot, std::shared_ptr<IslandPresentation> in = {});
    void openWeatherSettings(std::shared_ptr<IslandPresentation> in = {});
    void windowSelectionDidFinish(IslandPresentation& presentation, const Uuid& tileID);
    // A pressed hot key's action id; one that names no action is ignored.
    void performShortcutAction(const std::string& action);
    // Starts this application's own executable as a new instance; the single-instance rule ends this one.
    void relaunchApplication();

    // The pointer tick (also run by the dock-menu tracking) and its hover test.
    void pointerTick();
    bool isPointerOverIsland(const ScreenPanel& screenPanel, const std::vector<Rect>& rects, Point islandPoint,
                             Point screenPoint) const;
    static bool isPointerOverIslandPlaces(const IslandPresentation& presentation, const std::vector<Rect>& rects,
                                          Point islandPoint);
    static bool isPointerOverChildWindow(const platform::Panel& window, Point screenPoint);
    // Tests: every tick works and the tick's clock never rests.
    void setPointerTickAlwaysWorks(bool always) { m_pointer.alwaysWorks = always; }
    bool isPointerTickRunning() const { return m_pointer.schedule.isRunning(); }
    std::uint64_t workingPointerTicks() const { return m_pointer.workingTicks; }
    bool wasPointerAtNotch() const { return m_pointer.wasPointerAtNotch; }

    // Docks.
    std::optional<PrimaryDock> primaryDockEdge(const IslandPresentation& presentation, Point screenPoint) const;
    void dockMenuDidBeginTracking(const std::shared_ptr<platform::Menu>& menu);
    void dockMenuDidEndTracking(const std::shared_ptr<platform::Menu>& menu);
    const std::shared_ptr<platform::Menu>& trackedDockMenu() const { return m_docks.trackedDockMenu; }

    // Event monitors and paging.
    void installPaneSwipeMonitor();
    void installPageCycleMonitor();
    void installClickAwayMonitors();
    std::optional<platform::Event> handleScrollWheel(const platform::Event& event);
    std::optional<platform::Event> handleCarouselSwipe(const platform::Event& event, IslandPresentation& presentation);
    void handlePageCycleClick(const platform::Event& event);
    bool primaryDockContains(const IslandPresentation& presentation, Point screenPoint) const;
    bool primaryDockToggleContains(const platform::Panel& window, const IslandPresentation& presentation,
                                   Point screenPoint) const;
    void handleLocalMouseEvent(const platform::Event& event);
    void handleGlobalMouseDown(const platform::Event& event);
    bool handleNotchClick(Point screenPoint);
    void handleClickAway(const std::shared_ptr<platform::Panel>& window, Point screenPoint);
    void recordPrimaryDockPress(const platform::Event& event);
    void resolvePrimaryDockPress(const platform::Event& event);
    const SwipePager& paneSwipePager() const { return m_monitors.paneSwipePager; }

    // The settings' accessory preview (IslandController+AccessoryPreview.cpp): a request on the islands that
    // show the settings, none when `from` shows none; and whether it still waits on an island.
    std::optional<Uuid> beginSettingsAccessoryPreview(IslandPresentation& from);
    bool isSettingsAccessoryPreviewPending(const Uuid& requestID, const IslandPresentation* on) const;

    // Where a panel takes the mouse by the click-through rule, on screen: its island's interactive places as
    // drawn (magnified about the notch), and its inner area while it is held open with no dock showing.
    std::vector<Rect> inputRegions(const ScreenPanel& screenPanel) const;
    // Hands every panel its regions; an unchanged panel is not touched.
    void updateInputRegions();

    struct SetupDecision {
        bool due { false };
        std::optional<IslandSetupStep> step;
    };
    static SetupDecision decideSetup(UserDefaults& defaults);

private:
    IslandController(DisplaySettings& displaySettings, UserDefaults& defaults);

    void installScreenObservers();
    void installSystemObservers();
    void installPowerSourceObserver();
    void installShortcutHandler();
    // Hands the model the island commands its actions call.
    void installModelCommands();
    void startPointerMonitor();
    void openSetupAfterLaunch(IslandSetupStep step, double startedAt);
    // On a later main-queue turn, while this controller still exists.
    void later(std::function<void(IslandController&)> work);

    // The tick's eight steps, once it knows it has something to do.
    void runPointerTick(Point screenPoint, unsigned buttons);
    void recentRowHold();
    // Something the tick reads changed: the next tick on the grid works.
    void pointerStateDidChange();
    void observeForPointerTick();
    bool hasPendingPointerDeadline() const;
    // The island stays open while the user is busy in it: typing in its key panel, a Bluetooth operation
    // under its panel, a dock menu or press, editors, or Files at work.
    bool isHeldOpen(const ScreenPanel& screenPanel) const;
    // The per-panel dock pass: the zones' hover and activity, and the edge and keep entries for the reveal.
    struct DockPassResult {
        Size recentAppsDockSize;
        std::optional<Tile> recentAppsDockTile;
    };
    using EdgeZones = std::vector<std::pair<std::shared_ptr<IslandPresentation>, std::optional<PrimaryDock>>>;
    using KeepDocks = std::vector<std::pair<std::shared_ptr<IslandPresentation>, bool>>;
    DockPassResult dockPass(const ScreenPanel& screenPanel, Point islandPoint, Point screenPoint, bool buttonDown,
                            int settingsScreenCount, EdgeZones& edgeZones, KeepDocks& keepDocks);
    void dockRevealPass(const EdgeZones& edgeZones, const KeepDocks& keepDocks, bool buttonDown, double now);
    const ScreenPanel* screenPanelOf(const std::shared_ptr<platform::Panel>& window) const;
    void confirmPrimaryDockSelection(const std::weak_ptr<IslandPresentation>& presentation, std::uint64_t revision,
                                     bool wasPinned);
    // Held open with no dock showing and Files closed: the panel's inner area takes the mouse too.
    bool takesInnerArea(const ScreenPanel& screenPanel) const;
    Rect innerArea(const ScreenPanel& screenPanel) const;
    void observeForInputRegions();
    // The mirror request of one island's change, on a later turn.
    void requestMirror(const std::weak_ptr<IslandPresentation>& source, bool isEcho);

    DisplaySettings& m_displaySettings;
    UserDefaults& m_defaults;
    std::shared_ptr<IslandViewModel> m_model;
    std::unique_ptr<IslandRemoteService> m_remoteService;
    std::vector<ScreenPanel> m_screenPanels;
    std::shared_ptr<IslandPresentation> m_previewPresentation;
    std::vector<Cancellable> m_screenObservers;
    std::vector<Cancellable> m_systemObservers;
    std::vector<Cancellable> m_distributedObservers;
    std::optional<Cancellable> m_powerSource;
    IslandControllerPointer m_pointer;
    IslandControllerDocks m_docks;
    IslandControllerMonitors m_monitors;
    IslandControllerBindings m_bindings;
    IslandControllerCommunication m_communication;
    CancellableSet m_settingsCancellables;
    bool m_reduceMotion { false };
    // Hands Reduce Motion and each screen's pixels per point to the island roots.
    void updateRootEnvironments();
    bool m_positionRefreshScheduled { false };
    bool m_refreshPanelsScheduled { false };
    int m_scheduledPanelRefreshes { 0 };
    bool m_inputRegionsScheduled { false };
    std::vector<Cancellable> m_regionObservers;
    bool m_isIslandHidden { false };
    std::map<std::uint32_t, Rect> m_panelTargetEnvelopes;
    bool m_hasStarted { false };
    WorkItem m_setupWork;
    bool anyIslandExpanded() const;
    // Once after the start and after each closing; cancelled while an island is open.
    void scheduleMemoryGiveBack();
    WorkItem m_memoryGiveBack;
    bool m_anyIslandOpen { false };
    // The store's shortcuts applied to the hot-key centre for this controller's life.
    Cancellable m_shortcutCombos;
    Logger m_launchLog { launchLogSubsystem, launchLogCategory };
};

}
