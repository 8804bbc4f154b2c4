/*
 * Keeps one panel and one presentation for each enabled display, all fed by a single shared model,
 * and keeps their place, look, input shape and visibility up to date. start wires this up once:
 * panels, model, observers and monitors, then a first layout. Later changes are mostly deferred to
 * the main queue, where flags merge bursts, and end in refreshPanels, which runs layoutPanel for
 * each display. rebuildScreenPanels adds and drops panels and must then reconnect whatever
 * observes them. The controller has to be created through create, since its callbacks rely on
 * weak_from_this.
 */
#include "Tarnwick/Shell/IslandController.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "Foundation/UserDefaults.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Model/GlobalHotKeyCenter.hpp"
#include "Tarnwick/Model/IslandShortcutAction.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Presentation/IslandControllerHooks.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Shell/IslandHitTargetView.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Island/IslandPanel.hpp"
#include "Tarnwick/Island/IslandSpace.hpp"
#include "Tarnwick/Shell/PanelLayout.hpp"
#include "Tarnwick/Island/SystemActivity.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/Xcode/IslandRemoteService.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

namespace {

using platform::services;

// Never released: it lives until the process ends, past every static that its panels could reach.
std::shared_ptr<IslandController>& sharedController() {
    // Starts out empty, so hasShared can look without bringing a controller into being.
    static auto* controller = new std::shared_ptr<IslandController>;
    return *controller;
}

// The panel's alpha fade: 0.34 s on the island's curve.
constexpr double fadeDuration = 0.34;
const platform::TimingCurve fadeCurve { 0.33, 1.0, 0.68, 1.0 };

}

IslandController& IslandController::shared() {
    auto& controller = sharedController();
    if (!controller) {
        // Stored before the hooks are installed: a hook calls shared() again and must find this
        // controller, not create a second one. Creating it does not start it; start is a separate
        // call.
        controller = create(DisplaySettings::shared(), UserDefaults::standard());
        // The presentation and the views reach the shared controller only through these.
        IslandControllerHooks::presentations = [] { return shared().presentations(); };
        IslandControllerHooks::scheduleStateSync = [] { shared().scheduleStateSync(); };
        IslandControllerHooks::relaunchApplication = [] { shared().relaunchApplication(); };
        IslandControllerHooks::scheduleRefreshPanels = [] { shared().scheduleRefreshPanels(); };
        IslandControllerHooks::schedulePositionRefresh = [] { shared().schedulePositionRefresh(); };
        IslandControllerHooks::windowSelectionDidFinish = [](IslandPresentation& presentation, const Uuid& tileID) {
            shared().windowSelectionDidFinish(presentation, tileID);
        };
    }
    return *controller;
}

bool IslandController::hasShared() { return sharedController() != nullptr; }

// Puts the object under a shared_ptr from the beginning. Without that owner, weak_from_this would
// give empty pointers, and all the deferred work and callbacks would silently do nothing.
std::shared_ptr<IslandController> IslandController::create(DisplaySettings& displaySettings, UserDefaults& defaults) {
    return std::shared_ptr<IslandController>(new IslandController(displaySettings, defaults));
}

// Creates no panels and connects no observers. Those need weak_from_this, which is still empty
// during construction, so they wait for start.
IslandController::IslandController(DisplaySettings& displaySettings, UserDefaults& defaults)
    : m_displaySettings(displaySettings), m_defaults(defaults), m_model(std::make_shared<IslandViewModel>()) {
    m_reduceMotion = services().workspace->accessibilityDisplayShouldReduceMotion();
    m_previewPresentation = std::make_shared<IslandPresentation>(*m_model);
}

IslandController::~IslandController() {
    // Panels first: their content refers to the presentations and the model.
    m_screenPanels.clear();
}

// Built on the first request and then kept, so callers share one service bound to this model.
IslandRemoteService& IslandController::remoteService() {
    if (!m_remoteService) m_remoteService = std::make_unique<IslandRemoteService>(*m_model);
    return *m_remoteService;
}

// Returns a new vector of shared pointers. A caller's loop is therefore not disturbed if
// m_screenPanels is rebuilt meanwhile, and a dropped presentation lives at least as long as the
// returned vector.
std::vector<std::shared_ptr<IslandPresentation>> IslandController::presentations() const {
    std::vector<std::shared_ptr<IslandPresentation>> result;
    for (const auto& sp : m_screenPanels) result.push_back(sp.presentation);
    return result;
}

// Queues work for a later turn of the main queue. If the controller is gone by then the work is
// dropped; otherwise the locked pointer keeps it alive during the call. The work receives the
// controller as an argument, so it need not capture this.
void IslandController::later(std::function<void(IslandController&)> work) {
    std::weak_ptr<IslandController> weak = weak_from_this();
    MainQueue::shared().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// A deferred setup ignores any stored step and is due only if shouldShowSetup says so. Otherwise a
// stored step makes setup due and tells where to resume, and without one shouldShowSetup decides
// again.
IslandController::SetupDecision IslandController::decideSetup(UserDefaults& defaults) {
    if (defaults.boolForKey(setupKeys::deferred)) return { shouldShowSetup(defaults), std::nullopt };
    if (const auto step = storedResumeStep(defaults)) return { true, step };
    return { shouldShowSetup(defaults), std::nullopt };
}

// Runs once; later calls return at once. Several steps below rely on the ones before them, so
// their order should be kept.
void IslandController::start() {
    if (m_hasStarted) return;
    m_hasStarted = true;
    const double startedAt = RunLoop::main().uptime();
    // Decided before the model, hooks and observers start, so nothing they store can change the
    // answer.
    const SetupDecision setup = decideSetup(m_defaults);

    std::weak_ptr<IslandController> weak = weak_from_this();
    m_model->onTogglePin = [weak] {
        if (auto self = weak.lock()) self->togglePin();
    };
    installModelCommands();
    m_model->islandPresentations = [weak] {
        auto self = weak.lock();
        return self ? self->presentations() : std::vector<std::shared_ptr<IslandPresentation>> {};
    };
    // The panels come before the model starts, so the model already finds their presentations
    // through islandPresentations.
    rebuildScreenPanels();
    m_model->start();
    if (startHooks.restartXcodeBuildWatcher) startHooks.restartXcodeBuildWatcher();
    installScreenObservers();
    installSystemObservers();
    installPowerSourceObserver();
    if (startHooks.startVolumeAndBrightnessKeys) startHooks.startVolumeAndBrightnessKeys();
    if (startHooks.startLockScreenAndFaceUnlock) startHooks.startLockScreenAndFaceUnlock();
    installShortcutHandler();
    if (startHooks.startEdgeDocks) startHooks.startEdgeDocks();
    // rebuildScreenPanels has already called observeForPointerTick, but with the schedule not
    // started that connected nothing. The observers are connected here.
    startPointerMonitor();
    installPaneSwipeMonitor();
    installClickAwayMonitors();
    bindModel();
    bindDisplaySettings();
    refreshPanels(false);
    for (const auto& sp : m_screenPanels) sp.panel->window().orderFrontRegardless();

    const auto elapsedMs = static_cast<long>(std::trunc((RunLoop::main().uptime() - startedAt) * 1000));
    m_launchLog.notice("Island start took {} ms", publicValue(elapsedMs));
    scheduleMemoryGiveBack();

    // Without a stored step setup begins at welcome; a resumed one opens where it stopped.
    if (setup.due) openSetupAfterLaunch(setup.step.value_or(IslandSetupStep::welcome), startedAt);
}

bool IslandController::anyIslandExpanded() const {
    return std::any_of(m_screenPanels.begin(), m_screenPanels.end(), [](const ScreenPanel& sp) { return sp.presentation->isExpanded(); });
}

// Freed memory is given back only after a delay with no island open. The current state is also
// kept in m_anyIslandOpen.
void IslandController::scheduleMemoryGiveBack() {
    m_anyIslandOpen = anyIslandExpanded();
    // An open island cancels the pending call and schedules no new one.
    if (m_anyIslandOpen) return m_memoryGiveBack.cancel();
    std::weak_ptr<IslandController> weak = weak_from_this();
    // The weak pointer serves only as a sign of life: nothing is given back once the controller is
    // gone.
    m_memoryGiveBack = MainQueue::shared().after(memoryGiveBackDelay, [weak] {
        if (weak.lock()) services().panels->giveBackFreedMemory();
    });
}

// A list that is not empty means the observers are installed, so a second call adds no duplicates.
// The handlers go through later, so the work runs after the signal has been delivered.
void IslandController::installScreenObservers() {
    if (!m_screenObservers.empty()) return;
    m_screenObservers.push_back(services().screens->didChangeScreenParameters.connect([this] {
        later([](IslandController& c) {
            // The panels are rebuilt first, because the next two calls walk m_screenPanels and
            // have to see the new set of displays.
            c.rebuildScreenPanels();
            c.updateRootEnvironments();
            c.refreshPanels(false);
        });
    }));
    m_screenObservers.push_back(services().workspace->activeSpaceDidChange.connect([this] {
        later([](IslandController& c) { c.refreshPanels(false); });
    }));
    m_screenObservers.push_back(services().workspace->accessibilityDisplayOptionsDidChange.connect([this] {
        later([](IslandController& c) {
            // The stored flag is updated before updateRootEnvironments copies it into each root.
            c.m_reduceMotion = services().workspace->accessibilityDisplayShouldReduceMotion();
            c.updateRootEnvironments();
            c.schedulePositionRefresh();
        });
    }));
}

void IslandController::installSystemObservers() {
    if (!m_systemObservers.empty()) return;
    // show fixes the symbol, title, tint and duration and returns the handler that runs on each
    // signal. The two texts are kept as bare pointers until the queued work runs, so they must be
    // string literals or live equally long.
    const auto show = [this](const char* symbol, const char* title, IslandEvent::Tint tint, double duration) {
        return [this, symbol, title, tint, duration] {
            later([=](IslandController& c) {
                IslandEvent event;
                // Each signal gets its own ID, so two sleeps in a row are two separate events.
                event.id = Uuid::random();
                event.systemImage = symbol;
                event.title = title;
                event.tint = tint;
                event.duration = duration;
                c.m_model->showEvent(event);
            });
        };
    };
    using Tint = IslandEvent::Tint;
    m_systemObservers.push_back(services().workspace->willSleep.connect(show("zzz", "Sleeping", Tint::neutral, 1.6)));
    m_systemObservers.push_back(
        services().workspace->didWake.connect(show("sun.max.fill", "Good to see you", Tint::blue, 2.4)));
    m_distributedObservers.push_back(
        services().session->screenIsLocked.connect(show("lock.fill", "Locked", Tint::neutral, 2.0)));
    m_distributedObservers.push_back(
        services().session->screenIsUnlocked.connect(show("lock.open.fill", "Welcome back", Tint::blue, 4.0)));
}

// Where the platform offers no power service the controller runs without this observer, and later
// calls may try again.
void IslandController::installPowerSourceObserver() {
    if (m_powerSource || !services().power) return;
    // The callback holds the controller weakly, so a change that arrives after it is gone does nothing.
    m_powerSource = services().power->powerSourcesDidChange.connect([this] {
        later([](IslandController& c) { c.m_model->refreshBattery(); });
    });
}

// The global hot keys and the optional start hook share one dispatch function, so an action takes
// the same path from either source.
void IslandController::installShortcutHandler() {
    std::weak_ptr<IslandController> weak = weak_from_this();
    const auto dispatch = [weak](const std::string& action) {
        if (auto self = weak.lock()) self->performShortcutAction(action);
    };
    // The handler is in place before the key table is applied below, so a key pressed right after
    // registration already has a receiver.
    GlobalHotKeyCenter::shared().onPress = dispatch;
    // The current table at once, then every change, while this controller lives.
    m_shortcutCombos = IslandShortcutStore::shared().combos.sink(
        [weak](const std::map<std::string, IslandKeyCombo>& combos) {
            if (weak.lock()) GlobalHotKeyCenter::shared().apply(combos);
        });
    if (startHooks.installShortcutHandler) startHooks.installShortcutHandler(dispatch);
}

// Follows the rule of the held-open branch in runPointerTick, without its pointer test. The two
// must stay alike, or the window's input shape would disagree with its click-through flag.
bool IslandController::takesInnerArea(const ScreenPanel& sp) const {
    const IslandPresentation& p = *sp.presentation;
    return isHeldOpen(sp) && !p.showsSettingsNavigationDock() && !p.isPageDockVisible() && !p.isActionDockVisible()
        && !p.isFilesOpen.get();
}

Rect IslandController::innerArea(const ScreenPanel& sp) const {
    // Prefers the target frame, because during an animated layout the window can be larger than
    // its final place. Before the first layout the window's own frame has to do.
    const auto target = m_panelTargetEnvelopes.find(sp.displayID);
    // A frame of 400 by 300 at (100, 500) gives an area of 344 by 252 at (128, 548). The lower
    // limit of zero keeps a very small panel from getting a negative size.
    const Rect f = target != m_panelTargetEnvelopes.end() ? target->second : sp.panel->window().frame();
    // The panel's side margins and its lowest band let clicks through even then.
    return { f.minX() + 28, f.minY() + 48, std::max(0.0, f.width() - 56), std::max(0.0, f.height() - 48) };
}

// Gives the input shape in screen coordinates. The island's rectangles are magnified about the
// scale anchor to match the island at its current scale, while the inner area comes from a window
// frame and is added unscaled.
std::vector<Rect> IslandController::inputRegions(const ScreenPanel& sp) const {
    const IslandPresentation& p = *sp.presentation;
    const Point anchor = p.geometry->scaleAnchor();
    const double scale = p.effectiveScale();
    std::vector<Rect> regions;
    for (const Rect& r : interactiveRects(p)) regions.push_back(magnifiedAbout(r, anchor, scale));
    if (takesInnerArea(sp)) regions.push_back(innerArea(sp));
    return regions;
}

void IslandController::updateInputRegions() {
    // Cleared before the regions are read, so a change announced from here on queues another
    // update.
    m_inputRegionsScheduled = false;
    for (const auto& sp : m_screenPanels) sp.panel->window().setInputRegions(inputRegions(sp));
}

// Drops the old connections and connects to each current presentation, so it has to run again
// after panels are added or removed. The connections capture this and must not outlive the
// controller.
void IslandController::observeForInputRegions() {
    m_regionObservers.clear();
    for (const auto& sp : m_screenPanels)
        m_regionObservers.push_back(sp.presentation->objectWillChange.connect([this] {
            // The presentation announces before it stores: read it on the next turn, once for many changes.
            if (std::exchange(m_inputRegionsScheduled, true)) return;
            later([](IslandController& c) { c.updateInputRegions(); });
        }));
}

// Merges requests: ten calls in one turn give one animated refresh. The flag is cleared before
// refreshPanels runs, so a request made during the refresh queues a new one instead of being lost.
void IslandController::schedulePositionRefresh() {
    if (m_positionRefreshScheduled) return;
    m_positionRefreshScheduled = true;
    later([](IslandController& c) {
        c.m_positionRefreshScheduled = false;
        c.refreshPanels(true);
    });
}

// Merges like schedulePositionRefresh but lays out without animation. It has its own flag, so one
// refresh of each kind can be waiting at the same time.
void IslandController::scheduleRefreshPanels() {
    if (m_refreshPanelsScheduled) return;
    m_refreshPanelsScheduled = true;
    later([](IslandController& c) {
        c.m_refreshPanelsScheduled = false;
        ++c.m_scheduledPanelRefreshes;
        c.refreshPanels(false);
    });
}

// Brings the panels in line with the enabled displays. A display that stays keeps its panel and
// presentation, and with them its open page and other state; only displays that come or go are
// touched.
void IslandController::rebuildScreenPanels() {
    std::vector<std::uint32_t> displays;
    // Screens that report ID 0 get no island. applyPopupRouting does not route to that ID either.
    for (const auto& s : services().screens->screens())
        if (s.displayID != 0) displays.push_back(s.displayID);

    const auto disabled = m_displaySettings.disabledDisplayIDs.get();
    const std::vector<std::uint32_t> enabled = m_displaySettings.enabledDisplays(displays, services().screens->mainDisplayID());
    // Every display switched off: the one the rule brings back is stored as switched on again.
    if (enabled.size() == 1 && disabled.contains(enabled.front())) {
        // With displays 1 and 2 both switched off and 1 brought back, the stored set becomes just
        // 2, so the setting agrees with the island on screen.
        auto set = disabled;
        set.erase(enabled.front());
        m_displaySettings.disabledDisplayIDs = set;
        m_displaySettings.saveDisabledDisplays();
    }
    // The set removes duplicates and sorts, so new panels are added in ascending order of ID. That
    // order matters where the first panel serves as the fallback.
    const std::set<std::uint32_t> target(enabled.begin(), enabled.end());

    for (const auto& sp : m_screenPanels) {
        if (target.contains(sp.displayID)) continue;
        // Practice, editing and opacity tracking end while the presentation still exists; the
        // erase below drops the controller's hold on it. The window is ordered out here, as other
        // owners could keep it alive.
        sp.presentation->adaptiveOpacity.stop();
        sp.presentation->endFeaturePractice();
        sp.presentation->endWidgetAndSectionEditing();
        sp.presentation->closePageEditor();
        sp.panel->window().orderOut();
    }
    std::erase_if(m_screenPanels, [&](const ScreenPanel& sp) { return !target.contains(sp.displayID); });
    // The remembered frames go with their panels, so a display that comes back under the same ID
    // does not begin with an old frame.
    std::erase_if(m_panelTargetEnvelopes, [&](const auto& entry) { return !target.contains(entry.first); });

    for (auto id : target) {
        const bool exists = std::any_of(m_screenPanels.begin(), m_screenPanels.end(),
                                        [&](const ScreenPanel& sp) { return sp.displayID == id; });
        if (exists) continue;
        auto presentation = std::make_shared<IslandPresentation>(*m_model);
        auto panel = makePanel(presentation, id);
        m_screenPanels.push_back({ id, panel, presentation });
        if (!m_isIslandHidden) panel->window().orderFrontRegardless();
    }

    // From here on, everything that depends on the set of panels is renewed. It runs after both
    // the removals and the additions, so no observer is left on a dropped presentation and no new
    // one is missed.
    observeForInputRegions();
    observeForPointerTick();
    bindLayoutTriggers();
    bindMirroring();
    applyPopupRouting();
    updateKeyWindow();
    m_model->syncServicesWithDemand();
}

std::shared_ptr<IslandPanel> IslandController::makePanel(const std::shared_ptr<IslandPresentation>& presentation,
                                                        std::uint32_t displayID) {
    auto panel = std::make_shared<IslandPanel>(*services().panels);
    panel->presentation = presentation;
    platform::Panel& window = panel->window();
    // The island steps aside while an authentication or permission prompt may be on screen.
    if (PasswordVault::shared().isAuthenticating.get() || FaceUnlockService::shared().authenticationRequestCount.get() >= 1
        || SystemPromptYield::shared().isYielding.get())
        window.setLevel(platform::WindowLevel::normal);
    // A new panel lets clicks through until a pointer tick finds the pointer on one of its places.
    window.setIgnoresMouseEvents(true);

    ui::Environment env;
    env.set<IslandDisplayIDKey>(displayID);
    env.set<IslandSiriContextEnabledKey>(true);
    // The panel never becomes key for long: its controls draw as in an active window all the same.
    env.set<ui::ControlActiveStateKey>(ui::ControlActiveState::active);
    // Reduce Motion from the workspace, the pixels of a point from the panel's screen.
    env.set<ui::ReduceMotionKey>(m_reduceMotion);
    // If no screen is found for the display, the scale stays unset here; updateRootEnvironments
    // sets it once the screen can be found.
    if (const auto screen = services().screens->screen(displayID)) env.set<ui::DisplayScaleKey>(screen->backingScaleFactor);
    auto root = makeIslandRoot(ui::View(ContentView { m_model, presentation }), panel->windowRef(), env);
    auto hosting = std::make_shared<IslandHostingView>(root, m_model, presentation);
    auto content = std::make_shared<IslandHitTargetView>(m_model, presentation);
    auto shield = std::make_shared<IslandMouseShieldView>();
    content->shieldView = shield;
    content->addSubviews(shield, hosting);
    window.setContent(content);
    window.setAppearance(islandAppearance(*presentation));
    return panel;
}

// Takes each root's current environment and replaces only these two values, so the display ID and
// the other values from makePanel survive.
void IslandController::updateRootEnvironments() {
    for (const auto& sp : m_screenPanels) {
        auto* content = dynamic_cast<IslandHitTargetView*>(sp.panel->window().content().get());
        auto root = content && content->hostingView() ? std::dynamic_pointer_cast<ui::Root>(content->hostingView()->root()) : nullptr;
        // A panel whose content is not an island view, or has no hosting view yet, is left alone.
        if (!root) continue;
        ui::Environment env = root->environment();
        env.set<ui::ReduceMotionKey>(m_reduceMotion);
        if (const auto screen = services().screens->screen(sp.displayID)) env.set<ui::DisplayScaleKey>(screen->backingScaleFactor);
        root->setEnvironment(std::move(env));
    }
}

std::optional<platform::AppearanceName> IslandController::islandAppearance(
    const IslandPresentation& p, std::optional<IslandViewModel::AppearancePreference> theme) const {
    using Mode = IslandViewModel::CompactIslandMode;
    using Pref = IslandViewModel::AppearancePreference;
    // Dark compact mode comes before the theme, also on an expanded island that shows a
    // communication. With the light theme and dark compact mode, a compact island is darkAqua;
    // expanded without a communication it becomes aqua. No value means that the system's
    // appearance applies.
    if ((!p.isExpanded() || p.isShowingCommunication()) && m_model->compactIslandMode.get() == Mode::dark)
        return platform::AppearanceName::darkAqua;
    switch (theme.value_or(m_model->appearancePreference.get())) {
    case Pref::system: return std::nullopt;
    case Pref::light: return platform::AppearanceName::aqua;
    case Pref::dark: return platform::AppearanceName::darkAqua;
    }
    return std::nullopt;
}

// Lays out all panels against one reading of the screens, then refreshes what depends on their
// place. Hidden islands are laid out too, so they are in position when they return.
void IslandController::refreshPanels(bool animated) {
    const auto screens = services().screens->screens();
    for (const auto& sp : m_screenPanels) {
        const auto it = std::find_if(screens.begin(), screens.end(),
                                     [&](const platform::Screen& s) { return s.displayID == sp.displayID; });
        // A panel whose display has just gone keeps its last frame; rebuildScreenPanels removes
        // it.
        if (it == screens.end()) continue;
        layoutPanel(sp.displayID, *sp.panel, *sp.presentation, &*it, animated);
    }
    // Has to follow the layouts, since the regions are worked out from the geometry and target
    // frames they store.
    updateInputRegions();
    pointerStateDidChange();
    if (m_isIslandHidden) return;
    for (const auto& sp : m_screenPanels)
        if (!sp.panel->window().isVisible()) sp.panel->window().orderFrontRegardless();
}

// Works from the screen to the notch geometry, from there to the envelope and from the envelope to
// the window frame. Each step reads the result of the one before, so the order is fixed.
void IslandController::layoutPanel(std::uint32_t displayID, IslandPanel& islandPanel, IslandPresentation& p,
                                   const platform::Screen* screen, bool animated) {
    ++(animated ? m_bindings.animatedLayouts : m_bindings.plainLayouts);
    platform::Panel& panel = islandPanel.window();
    const auto appearance = islandAppearance(p);
    panel.setAppearance(appearance);

    const auto screens = services().screens->screens();
    const NotchGeometry geometry = layoutGeometry(p, screen, screens);
    // Assigned only when different, so an unchanged layout announces nothing that could set off
    // another refresh.
    if (!(p.geometry.get() == geometry)) p.geometry = geometry;
    p.updateHeaderCommunicationPolicy(m_model->communicationActivity.get(), true);

    const IslandEnvelope envelope = islandEnvelope(p, geometry);
    // Without a forced appearance the island follows the system, so the model has to say whether
    // that is dark at present.
    const bool isDark = appearance ? *appearance == platform::AppearanceName::darkAqua : m_model->prefersDarkAppearance();
    AdaptiveOpacityConditions conditions;
    conditions.displayID = displayID;
    conditions.screenFrame = screen ? screen->frame : geometry.screenFrame;
    conditions.visible = envelope.visible;
    conditions.islandsHidden = m_isIslandHidden;
    conditions.isDark = isDark;
    conditions.isDormant = SystemActivity::shared().isDormant.get();
    conditions.reduceTransparency = services().workspace->accessibilityDisplayShouldReduceTransparency();
    p.adaptiveOpacity.updateTarget(adaptiveOpacityTarget(p, conditions));

    const Rect frame = panelFrame(p, geometry, envelope.envelope, screenCount());
    // On a display's first layout the lookup creates an empty rectangle, which differs from any
    // real frame, so the pointer tick is woken then too.
    if (!(m_panelTargetEnvelopes[displayID] == frame)) pointerStateDidChange();
    m_panelTargetEnvelopes[displayID] = frame;

    // While hidden, only the frame is kept up to date. Changing the opacity or ordering the window
    // front here would bring the island back.
    if (m_isIslandHidden) {
        if (!(panel.frame() == frame)) panel.setFrame(frame, false);
        return;
    }
    const double alpha = envelope.visible ? 1 : 0;
    // A panel that is practically transparent jumps to its final frame first, so it appears in
    // place instead of growing out of an old position.
    if (envelope.visible && panel.alphaValue() < 0.01) {
        // Fade in from the final place.
        panel.setFrame(frame, false);
        panel.setAlphaValue(0);
        if (!panel.isVisible()) panel.orderFrontRegardless();
    }
    if (animated) {
        // During an animated change the window covers both the old and the new place, so moving
        // content is not cut off. Going from x 100 to 300 over to 250 to 500 gives a window from
        // 100 to 500. It is not shrunk here; a plain layout sets the exact frame, and
        // m_panelTargetEnvelopes already holds it.
        const Rect united = panel.frame().united(frame);
        if (!(united == panel.frame())) panel.setFrame(united, true);
        panel.animateAlphaValue(alpha, fadeDuration, fadeCurve);
    } else {
        panel.setFrame(frame, true);
        panel.setAlphaValue(alpha);
    }
    // Uses the window's actual size, which can be that of the union and not of the target frame.
    if (const auto content = panel.content()) content->layout(panel.frame().size);
}

// Shows or hides all islands together and keeps the banner suppressor informed. The pointer tick
// is woken in both directions, because hidden islands take a different path through
// runPointerTick.
void IslandController::setIslandsHidden(bool hidden) {
    pointerStateDidChange();
    auto& suppressor = NativeNotificationBannerSuppressor::shared();
    const auto setIslandVisible = [&](bool visible) {
        if (suppressor.islandVisible == visible) return;
        suppressor.islandVisible = visible;
        suppressor.refreshScanning();
    };
    if (!hidden) {
        // Cleared before refreshPanels, which otherwise treats the islands as hidden and does not
        // bring their windows to the front.
        m_isIslandHidden = false;
        // Without panels there is nothing to see, so the suppressor is told that no island is
        // visible although hiding is off.
        if (m_screenPanels.empty()) {
            setIslandVisible(false);
            return;
        }
        refreshPanels(false);
        for (const auto& sp : m_screenPanels)
            if (!sp.panel->window().isVisible()) sp.panel->window().orderFrontRegardless();
        setIslandVisible(true);
        return;
    }
    // Set before the panels are touched, so a layout or tick set off by the changes below already
    // treats the islands as hidden.
    m_isIslandHidden = true;
    setIslandVisible(false);
    const auto ids = m_model->pageIDs();
    // Islands return on page 1 if the model still has it, otherwise on the default page.
    const bool hasFirstPage = std::find(ids.begin(), ids.end(), 1) != ids.end();
    for (const auto& presentation : presentations()) {
        presentation->activeCrownSlot = std::nullopt;
        presentation->expandedPage = hasFirstPage ? 1 : m_model->defaultPageID();
    }
    for (const auto& sp : m_screenPanels) {
        sp.presentation->adaptiveOpacity.stop();
        // Done at once instead of waiting for a tick. The next hidden tick then finds the panels
        // already ignoring the mouse and leaves them alone.
        if (!sp.panel->window().ignoresMouseEvents()) sp.panel->window().setIgnoresMouseEvents(true);
        sp.presentation->updatePointerHover(false);
        sp.panel->window().orderOut();
    }
}

// Acts on one island: that of the main display or, if that display has none, the first in the
// list. Without panels it does nothing.
void IslandController::togglePin() {
    if (m_screenPanels.empty()) return;
    const auto main = services().screens->mainDisplayID();
    for (const auto& sp : m_screenPanels)
        if (sp.displayID == main) {
            sp.presentation->togglePin();
            return;
        }
    m_screenPanels.front().presentation->togglePin();
}

void IslandController::openSetupAfterLaunch(IslandSetupStep step, double startedAt) {
    std::weak_ptr<IslandController> weak = weak_from_this();
    // The target is looked up when the delay ends, not at launch, so displays may change in
    // between. If the controller is gone or no target is found, setup does not start.
    m_setupWork = MainQueue::shared().after(1.2, [weak, step, startedAt] {
        auto self = weak.lock();
        if (!self) return;
        const auto ms = static_cast<long>(std::trunc((RunLoop::main().uptime() - startedAt) * 1000));
        self->m_launchLog.notice("Setup opened {} ms after island start", publicValue(ms));
        if (auto target = self->targetPresentation()) target->startSetup(step);
    });
}

}
