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
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Settings/IslandSetupStep.hpp"
#include "Tarnwick/Settings/SettingsSection.hpp"

namespace tarnwick::platform {
struct Screen;
}

namespace tarnwick {

class DisplaySettings;
class IslandPanel;
class IslandPresentation;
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
    // On the next turn brings the communication card, the key window and the panel frames up to date.
    void scheduleStateSync();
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
    // The island commands act on: the first expanded one, else the main display's, else the first.
    std::shared_ptr<IslandPresentation> targetPresentation() const;
    void performShortcutAction(const std::string& action);
    // The application commands: the settings pane (at the island's own choice of section when none is given)
    // and the Files pane, on the target island.
    void openSettings(std::optional<SettingsSection> section);
    void openFiles();
    // Island commands (IslandController+Commands.cpp): each opens its pane on the given island, else on
    // the target island.
    void openCrownSlot(EarSlot slot, std::shared_ptr<IslandPresentation> in = {});
    void openNotifications();
    void openWindows();
    void openPasswords();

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
    void bindDisplaySettings();
    void openSetupAfterLaunch(IslandSetupStep step, double startedAt);
    // On a later main-queue turn, while this controller still exists.
    void later(std::function<void(IslandController&)> work);

    // The pointer tick's click-through: a panel takes the mouse only while the pointer is over one of its
    // island's interactive places, and never while the islands are hidden. Hover, docks, the held-open
    // rules and the prompt yield join it with the pointer tracking.
    void pointerTick();
    // The island stays open while the user is busy in it: typing in its key panel, editing pages, home
    // actions, sections or the glance layout, or dragging files over its Files pane.
    bool isHeldOpen(const ScreenPanel& screenPanel) const;
    // Held open with no dock showing and Files closed: the panel's inner area takes the mouse too.
    bool takesInnerArea(const ScreenPanel& screenPanel) const;
    Rect innerArea(const ScreenPanel& screenPanel) const;
    void observeForInputRegions();
    // Seams of the bindings and the routing, which join the controller later.
    void bindLayoutTriggers() {}
    void bindMirroring() {}
    void applyPopupRouting() {}
    void updateKeyWindow() {}

    DisplaySettings& m_displaySettings;
    UserDefaults& m_defaults;
    std::shared_ptr<IslandViewModel> m_model;
    std::vector<ScreenPanel> m_screenPanels;
    std::shared_ptr<IslandPresentation> m_previewPresentation;
    std::vector<Cancellable> m_screenObservers;
    std::vector<Cancellable> m_systemObservers;
    std::vector<Cancellable> m_distributedObservers;
    std::optional<Cancellable> m_powerSource;
    Timer m_pointerMonitor;
    CancellableSet m_settingsCancellables;
    bool m_reduceMotion { false };
    bool m_positionRefreshScheduled { false };
    bool m_inputRegionsScheduled { false };
    std::vector<Cancellable> m_regionObservers;
    bool m_isIslandHidden { false };
    std::map<std::uint32_t, Rect> m_panelTargetEnvelopes;
    bool m_hasStarted { false };
    WorkItem m_setupWork;
    // The store's shortcuts applied to the hot-key centre for this controller's life.
    Cancellable m_shortcutCombos;
    Logger m_launchLog { launchLogSubsystem, launchLogCategory };
};

}
