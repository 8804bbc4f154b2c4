/*
 * Runs the dock on one screen edge: its panel, its length, its widgets, and when it shows or
 * hides. attach wires the model and calls activate, which builds the panel and then the pointer
 * monitors. Pointer events and released holds lead to updateReveal, which may move the dock to
 * another display, reveal it, or start the delayed hide that ends in hideDock. Lengths are
 * computed in unscaled points from contents, pins and stored preferences, and scaled only when
 * turned into frames. hideTask, shrunkFromSurface and dockMouseCapture are shared by these paths,
 * so a change of screen, scale or visibility has to reset the ones it makes outdated.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockController.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Logger.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/EdgeDock/EdgeDockModelLink.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockHost.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Root.hpp"

namespace tarnwick {

namespace {

const Logger& edgeDockLog() {
    static const Logger log(EdgeAppDockController::logSubsystem, EdgeAppDockController::logCategory);
    return log;
}

// Every edge-dock window: on all spaces, stationary, out of the window cycle, beside full-screen windows.
constexpr unsigned edgeDockCollectionBehavior = 337;
// Used while no widget detail is open; windowLevel() switches to the constant below while one is.
constexpr int edgeDockWindowLevel = platform::WindowLevel::shielding - 2;
constexpr int edgeDockDetailWindowLevel = 100;

// Two absent IDs count as the same display, and an absent one differs from any present one.
bool sameDisplay(const std::optional<std::uint32_t>& a, const std::optional<std::uint32_t>& b) { return a == b; }

// NaN and infinity become 360 here, because std::clamp would let a NaN through into the stored
// preference.
double edgeDockLengthOrFallback(double value) { return std::isfinite(value) ? value : 360; }

}

// m_self is a shared pointer holding this controller's address. It owns nothing of the controller
// and serves as a liveness token: callbacks keep a weak copy and do nothing once the token is
// gone.
EdgeAppDockController::EdgeAppDockController(AppDockEdge edge, EdgeAppDockManager& owner, UserDefaults& defaults)
    : edge(edge), m_owner(&owner), m_defaults(defaults), m_self(std::make_shared<EdgeAppDockController*>(this)) {
    scale = owner.scale.get();
    widgets = owner.widgets.get();
    pinnedWidgets = owner.pinnedWidgets.get();
    widgetArrangement = owner.widgetArrangement.get();
    sizePreferences = EdgeAppDockSizePreferences::load(defaults, std::nullopt);
    sizePreferences = EdgeAppDockSizePreferences::load(defaults, std::string(rawValue(edge)));
    splitPreferences = EdgeDockSplitPreferences::load(defaults, std::nullopt);
    splitPreferences = EdgeDockSplitPreferences::load(defaults, std::string(rawValue(edge)));
    if (const auto& make = edgeDockOuterHooks().makeOpacitySampler) adaptiveOpacity = make();
}

EdgeAppDockController::~EdgeAppDockController() {
    // The token goes first, so work still queued on the main queue finds no controller to call.
    m_self.reset();
    removePointerMonitors();
    if (m_panel) m_panel->orderOut();
}

// Runs the work on a later turn of the main queue, after the current change has finished, and
// drops it if the controller has been destroyed by then.
void EdgeAppDockController::later(std::function<void(EdgeAppDockController&)> work) {
    MainQueue::shared().async([weak = std::weak_ptr(m_self), work = std::move(work)] {
        if (const auto self = weak.lock()) work(**self);
    });
}

// MARK: Life cycle

void EdgeAppDockController::attach(std::shared_ptr<EdgeDockModelLink> model) {
    m_model = std::move(model);
    observePresenceSources();
    m_dormancyObserver.reset();
    // The old model's observers are dropped before the null check, so attaching null leaves none
    // of them behind.
    m_adaptiveOpacityObservations.clear();
    if (m_model) {
        // Going dormant stops sampling and editing at once, while waking is put off to the next
        // queue turn. updateAdaptiveOpacity then asks the model itself whether it is still
        // dormant.
        m_dormancyObserver = m_model->observeDormancy([this](bool dormant) {
            if (dormant) {
                if (adaptiveOpacity) adaptiveOpacity->sample(std::nullopt);
                endWidgetEditing();
            } else {
                later([](EdgeAppDockController& c) { c.updateAdaptiveOpacity(); });
            }
            later([](EdgeAppDockController& c) { c.reportServiceDemand(); });
        });
        m_adaptiveOpacityObservations += m_model->observeSurfaceAppearance([this] {
            later([](EdgeAppDockController& c) { c.updateAdaptiveOpacity(); });
        });
        if (platform::Services::isInstalled())
            m_adaptiveOpacityObservations += platform::services().workspace->accessibilityDisplayOptionsDidChange.connect(
                [this] { updateAdaptiveOpacity(); });
    }
    // A later attach only swaps the model and its observers. The screen observer and the first
    // activation happen once.
    if (started) return;
    started = true;
    if (platform::Services::isInstalled())
        m_screenObserver = platform::services().screens->didChangeScreenParameters.connect([this] { rebuildScreens(); });
    if (isUp()) activate();
    else deactivate();
}

void EdgeAppDockController::activate() {
    // The panel comes before the monitors, since needsRevealEvaluation ignores pointer events
    // while there is none.
    bringUpPanel();
    installPointerMonitors();
    reportServiceDemand();
}

// Returns the dock to its resting state without animation. It also runs for a dock that was never
// up, so each step copes with a missing panel or shelf.
void EdgeAppDockController::deactivate() {
    isResizing = false;
    isReorderingWidgets = false;
    isEditingWidgets = false;
    setShowingAllWidgets(false);
    updateWidgetKeyboardFocus();
    removePointerMonitors();
    closeMenu(false);
    // Menus still fading go at once.
    for (const auto& panel : m_dismissingMenuPanels) panel->orderOut();
    m_dismissingMenuPanels.clear();
    if (windowShelfAtEdge) windowShelfAtEdge->dismiss(false);
    yieldsToWindowShelf = false;
    hideTask.reset();
    isScalePreviewActive = false;
    shrunkFromSurface.reset();
    isRevealed = false;
    setWidgetDetail(std::nullopt);
    // An empty set withdraws this edge's demand, so the owner no longer counts its widgets.
    m_owner->updateServiceDemand({}, false, edge);
    if (adaptiveOpacity) adaptiveOpacity->sample(std::nullopt);
    resetActivity();
    if (m_panel) m_panel->orderOut();
    // bringUpPanel returns early while a panel exists, so the panel has to be dropped for the next
    // activation to build a new one.
    m_panel.reset();
    dockMouseCapture = {};
}

void EdgeAppDockController::setEnabled(bool enabled, EdgeDockContents newContents) {
    if (isEnabled.get() == enabled && contents.get() == newContents) return;
    // The teardown runs before the new values are stored, even when only the contents differ, so
    // the next activation starts from a fresh panel.
    deactivate();
    isEnabled = enabled;
    contents = newContents;
    if (isUp()) activate();
    else deactivate();
}

void EdgeAppDockController::setPracticeSampling(bool sampling, bool showsDock) {
    // showsDock counts only together with sampling. With sampling off, a call passing true for
    // showsDock is compared as false and returns if sampling was already off.
    if (sampling == isPracticeSampling && (sampling && showsDock) == practiceShowsDock) return;
    if (sampling != isPracticeSampling) {
        isEditingWidgets = false;
        setShowingAllWidgets(false);
        setWidgetDetail(std::nullopt);
        updateWidgetKeyboardFocus();
        isPracticeSampling = sampling;
        if (const auto& show = edgeDockOuterHooks().showSampleWindows) show(edge, sampling);
        // Computed after isPracticeSampling has changed, because computePresence gives an empty
        // result while sampling is on.
        widgetPresentation = computePresence();
        presenceIsStale = true;
    }
    practiceShowsDock = sampling && showsDock;
    if (isUp()) activate();
    else deactivate();
    // activate() leaves an existing panel as it is, so the length and frame for the new contents
    // are applied here.
    layoutPanel();
}

// Clears press tracking and the idle timer, and writes isActive only if it was set.
void EdgeAppDockController::resetActivity() {
    activityState.cancelIdleTimer();
    activityState.isHoldingPress = false;
    activityState.wasPressed = false;
    if (activityState.isActive.get()) activityState.isActive = false;
}

// MARK: Widgets

std::vector<EdgeDockWidget> EdgeAppDockController::visibleWidgets() const {
    if (isPracticeSampling || contents.get() == EdgeDockContents::recentApps) return {};
    // With apps and widgets sharing the dock, only the pinned widgets show until the full widget
    // view is opened.
    if (contents.get() == EdgeDockContents::both && !isShowingAllWidgets.get())
        return pinnedDockWidgets(widgets.get(), pinnedWidgets.get());
    return widgets.get();
}

// Lists the widgets of the arrangement that are not in use, keeping the arrangement's order.
std::vector<EdgeDockWidget> EdgeAppDockController::addableWidgets() const {
    std::vector<EdgeDockWidget> result;
    for (const auto w : widgetArrangement.get())
        if (std::find(widgets->begin(), widgets->end(), w) == widgets->end()) result.push_back(w);
    return result;
}

bool EdgeAppDockController::showsWidgetSection() const {
    if (isPracticeSampling || contents.get() == EdgeDockContents::recentApps) return false;
    // A widgets-only dock keeps its section even when empty, and editing keeps it while the last
    // widget is removed.
    return !widgets->empty() || isEditingWidgets.get() || contents.get() == EdgeDockContents::widgets;
}

void EdgeAppDockController::applyWidgets(std::vector<EdgeDockWidget> newWidgets, std::set<EdgeDockWidget> pinned,
                                         std::vector<EdgeDockWidget> arrangement) {
    if (newWidgets == widgets.get() && pinned == pinnedWidgets.get() && arrangement == widgetArrangement.get()) return;
    // The old values are copied before the members are overwritten; the comparison and the length
    // correction below need both sides.
    const auto oldWidgets = widgets.get();
    const auto oldPinned = pinnedWidgets.get();
    widgets = std::move(newWidgets);
    pinnedWidgets = std::move(pinned);
    widgetArrangement = std::move(arrangement);
    const std::set<EdgeDockWidget> oldSet(oldWidgets.begin(), oldWidgets.end());
    const std::set<EdgeDockWidget> newSet(widgets->begin(), widgets->end());
    const bool pinsChanged = oldPinned != pinnedWidgets.get();
    // A pure reorder stops here: the new order is stored, but neither length nor demand depends on
    // it.
    if (oldSet == newSet && oldWidgets.size() == widgets->size() && !pinsChanged) return;
    if (widgets->empty() && !isEditingWidgets.get()) {
        setShowingAllWidgets(false);
        updateWidgetKeyboardFocus();
    }
    // Runs before the presence is recomputed, so the old and the new rail are both measured with
    // the same collapsed widgets and only the pin change enters the difference.
    keepAppsLengthOnPinChange(oldWidgets, oldPinned);
    if (pinsChanged || (widgetDetail.get() && !newSet.contains(*widgetDetail.get()))) setWidgetDetail(std::nullopt);
    // layoutPanel reads the collapsed widgets through computeDockLength, so the presence has to be
    // current first.
    widgetPresentation = computePresence();
    layoutPanel();
    presenceIsStale = false;
    reportServiceDemand();
}

// Changes the stored dock length by what the pinned rail and its reserve gained or lost, so the
// apps' share stays the same. Pinning a first widget with a rail of 80 to a dock stored at 600
// moves the reserve from 46 to 62, which gives 600 + 80 + 62 - 46 = 696 before clamping.
void EdgeAppDockController::keepAppsLengthOnPinChange(const std::vector<EdgeDockWidget>& oldWidgets,
                                                      const std::set<EdgeDockWidget>& oldPinned) {
    if (contents.get() != EdgeDockContents::both || isPracticeSampling) return;
    isResizing = false;
    // Without a stored length dockBaseLength derives one from the current rail, so there is
    // nothing to correct.
    if (!hasStoredDockLength()) return;
    const bool vertical = edge != AppDockEdge::bottom;
    const double oldRail = dockWidgetRailLength(pinnedDockWidgets(oldWidgets, oldPinned), vertical, widgetPresentation->collapsed);
    // The old reserve is worked out by hand because the members already hold the new widgets: 16
    // when a rail shows, 46 when the section shows.
    const double oldReserve = (oldRail > 0 ? 16 : 0) + (!oldWidgets.empty() || isEditingWidgets.get() ? 46 : 0);
    const double newRail = pinnedWidgetsLength();
    const double newReserve = (newRail > 0 ? 16 : 0) + (showsWidgetSection() ? 46 : 0);
    const double stored = vertical ? sizePreferences.vertical : sizePreferences.horizontal;
    double length = EdgeAppDockSizePreferences::clampedLength(stored + newRail - oldRail + newReserve - oldReserve,
                                                              maxDockLength(dockScreen()));
    // The fallback comes before the clamp, so a length that isn't finite is stored as 360.
    length = std::clamp(edgeDockLengthOrFallback(length), 180.0, 1440.0);
    (vertical ? sizePreferences.vertical : sizePreferences.horizontal) = length;
    m_defaults.set(EdgeAppDockSizePreferences::lengthKey(vertical, std::string(rawValue(edge))), length);
}

void EdgeAppDockController::applyScale(double value) {
    scale = value;
    // The remembered rect is in screen points at the old scale and no longer matches the dock.
    shrunkFromSurface.reset();
    layoutPanel();
}

bool EdgeAppDockController::canPinWidget(EdgeDockWidget widget) const {
    if (std::find(widgets->begin(), widgets->end(), widget) == widgets->end()) return false;
    // A widget already pinned passes without a length check, so it can still be handled on a
    // screen that has become too short.
    if (pinnedWidgets->contains(widget)) return true;
    auto pins = pinnedWidgets.get();
    pins.insert(widget);
    // The rail is measured with an empty collapsed set, so the answer doesn't change as widgets
    // collapse or reappear.
    const double rail = dockWidgetRailLength(pinnedDockWidgets(widgets.get(), pins), edge != AppDockEdge::bottom, {});
    const auto screen = dockScreen();
    const double maximum = screen ? maxDockLength(screen) : 360;
    // The same minimum as in minimumDockLength. A rail of 100 needs 360 + 100 + 62 = 522. Without
    // a screen the maximum is 360, which is below both minimums, so a new pin is refused.
    return maximum >= (rail > 0 ? 360 + rail + 62 : 360 + 46);
}

// Changes go through here rather than straight to the field, so the window level, pending hide and
// tile menu follow the new value.
void EdgeAppDockController::setWidgetDetail(std::optional<EdgeDockWidget> widget) {
    const auto old = widgetDetail.get();
    widgetDetail = widget;
    widgetDetailDidChange(old);
}

int EdgeAppDockController::windowLevel() const {
    return widgetDetail.get() ? edgeDockDetailWindowLevel : edgeDockWindowLevel;
}

void EdgeAppDockController::widgetDetailDidChange(const std::optional<EdgeDockWidget>& old) {
    if (m_panel && m_panel->level() != windowLevel()) m_panel->setLevel(windowLevel());
    // Closing a detail ends a hold on the dock. Presence changes put off meanwhile are applied,
    // and the pointer is checked again in case the dock should now hide.
    if (old && !widgetDetail.get()) {
        if (presenceIsStale) refreshPresence();
        later([](EdgeAppDockController& c) { c.updateReveal(); });
    }
    if (widgetDetail.get()) {
        // An open detail holds the dock up, so a hide already counting down is dropped.
        hideTask.reset();
        closeMenu(true);
    }
}

void EdgeAppDockController::setTileMenuOpen(bool open) {
    if (isShowingTileMenu.get() != open) isShowingTileMenu = open;
}

void EdgeAppDockController::setShowingAllWidgets(bool showing) {
    if (isShowingAllWidgets.get() == showing) return;
    isShowingAllWidgets = showing;
    // The full view and the pinned view have different lengths, so the length follows the flag at
    // once.
    dockLength = computeDockLength();
}

void EdgeAppDockController::switchWidgetView(bool showAll) {
    if (isShowingAllWidgets.get() == showAll) return;
    setWidgetDetail(std::nullopt);
    closeMenu(false);
    hideTask.reset();
    // Taken before the flag changes the length. When the full view collapses, the pointer may be
    // left outside the smaller dock, and the larger old surface keeps the dock up until the
    // pointer leaves that too.
    shrunkFromSurface = showAll ? std::nullopt : dockSurfaceFrame();
    setShowingAllWidgets(showAll);
    updateWidgetKeyboardFocus();
    updateMouseInteraction();
    updateAdaptiveOpacity();
    reportServiceDemand();
}

void EdgeAppDockController::beginWidgetEditing() {
    if (!isRevealed.get() || isEditingWidgets.get() || isResizing.get() || widgets->empty()) return;
    setWidgetDetail(std::nullopt);
    hideTask.reset();
    closeMenu(false);
    // Does nothing when the full view is already open, so the steps after it repeat the length,
    // focus and mouse updates for the editing state.
    switchWidgetView(true);
    isResizing = false;
    isEditingWidgets = true;
    // The length is taken again because isEditingWidgets now adds widgetEditingLength, 44 or 96
    // points plus a gap of 8.
    dockLength = computeDockLength();
    updateWidgetKeyboardFocus();
    updateMouseInteraction();
    updateAdaptiveOpacity();
}

void EdgeAppDockController::endWidgetEditing() {
    if (!isEditingWidgets.get()) return;
    isResizing = false;
    isEditingWidgets = false;
    dockLength = computeDockLength();
    updateWidgetKeyboardFocus();
    updateMouseInteraction();
    updateAdaptiveOpacity();
    // Editing may have removed the last widget, which leaves nothing for the full view to show.
    // With widgets left, that view stays open.
    if (widgets->empty()) switchWidgetView(false);
    if (presenceIsStale) refreshPresence();
    // Editing kept the dock up wherever the pointer was, so the hide decision is made again now.
    later([](EdgeAppDockController& c) { c.updateReveal(); });
}

// Starting a reorder clears whatever could cover or hide the dock. Ending one catches up on stale
// presence and checks the pointer again, since the hold is gone.
void EdgeAppDockController::setReorderingWidgets(bool reordering) {
    if (isReorderingWidgets.get() == reordering) return;
    isReorderingWidgets = reordering;
    updateWidgetKeyboardFocus();
    if (reordering) {
        setWidgetDetail(std::nullopt);
        hideTask.reset();
        closeMenu(false);
        updateMouseInteraction();
        return;
    }
    updateMouseInteraction();
    if (presenceIsStale) refreshPresence();
    later([](EdgeAppDockController& c) { c.updateReveal(); });
}

void EdgeAppDockController::applyRailOrder(const std::vector<EdgeDockWidget>& order) {
    const auto shown = visibleWidgets();
    // Only a permutation of the shown widgets is accepted, so an order from before a change is
    // dropped. The size is compared as well because a set hides repeats.
    if (order.size() != shown.size() || std::set(order.begin(), order.end()) != std::set(shown.begin(), shown.end())) return;
    // The order covers just the visible widgets, so it is merged with the full list before it goes
    // to the owner; passing it on alone would lose the unpinned ones.
    m_owner->setWidgets(reconcileDockWidgetOrder(order, widgets.get()));
}

// MARK: Presence and demand

void EdgeAppDockController::observePresenceSources() {
    m_presenceObservations.clear();
    if (!m_model) return;
    m_presenceObservations += m_model->observePresenceSources([this] { markPresenceStale(); });
    m_presenceObservations += m_owner->downloads.objectWillChange.connect([this] { markPresenceStale(); });
    // Nothing is known yet of the new sources, so the next refresh has to read them.
    presenceIsStale = true;
}

// Gives an empty presentation when no model is attached or no widgets can show, so no widget
// counts as collapsed then.
EdgeDockWidgetPresentation EdgeAppDockController::computePresence() const {
    EdgeDockWidgetPresentation presentation;
    if (!m_model || isPracticeSampling || contents.get() == EdgeDockContents::recentApps) return presentation;
    for (const auto w : widgets.get()) presentation.presence[w] = m_model->presence(w, accessoryBatteries.get(), &m_owner->downloads);
    return presentation;
}

void EdgeAppDockController::refreshPresence() {
    // Cleared before the computation, so a source that changes from here on marks the presence
    // stale again.
    presenceIsStale = false;
    auto presentation = computePresence();
    if (presentation == widgetPresentation.get()) return;
    widgetPresentation = std::move(presentation);
    // A revealed dock takes the new presentation but keeps its length, so it doesn't resize under
    // the pointer through this path. A hidden one is measured at once, which keeps its reveal
    // strip right.
    if (!isRevealed.get()) {
        dockLength = computeDockLength();
        updateMouseInteraction();
        updateAdaptiveOpacity();
    }
}

void EdgeAppDockController::markPresenceStale() {
    presenceIsStale = true;
    // While hidden, the flag is enough, because updateReveal refreshes before it tests the
    // pointer. While revealed, a burst of changes shares one queued refresh.
    if (!isRevealed.get() || presenceRefreshScheduled) return;
    presenceRefreshScheduled = true;
    later([](EdgeAppDockController& c) {
        c.presenceRefreshScheduled = false;
        // Both conditions are tested again, since the dock may have hidden or been refreshed
        // before this turn came.
        if (c.presenceIsStale && c.isRevealed.get()) c.refreshPresence();
    });
}

// Tells the owner which widgets this edge needs and whether they are on screen. A dock that is
// down or shows no widgets reports an empty set, which replaces its earlier demand.
void EdgeAppDockController::reportServiceDemand() {
    const bool showsWidgets = isUp() && !isPracticeSampling && contents.get() != EdgeDockContents::recentApps;
    if (showsWidgets) m_owner->updateServiceDemand({ widgets->begin(), widgets->end() }, isRevealed.get(), edge);
    else m_owner->updateServiceDemand({}, false, edge);
}

void EdgeAppDockController::updateAdaptiveOpacity() {
    // During a resize the current sampling is left as it is; layoutPanel clears the flag and then
    // comes here with the settled surface.
    if (isResizing.get() || !adaptiveOpacity) return;
    const auto screen = dockScreen();
    const auto surface = dockSurfaceFrame();
    const double baseline = m_model ? m_model->islandBackgroundOpacity() : 1;
    // Sampling needs a visible, revealed dock on a known display, a model that wants it and isn't
    // dormant, and a background under 0.92 opacity. Reduced transparency turns it off.
    const bool samples = m_model && m_panel && m_panel->isVisible() && screen && screen->displayID != 0 && surface
        && isRevealed.get() && m_model->surfaceSamplesAdaptiveOpacity() && !m_model->isDormant() && std::isfinite(baseline)
        && baseline < 0.92 && platform::Services::isInstalled()
        && !platform::services().workspace->accessibilityDisplayShouldReduceTransparency();
    if (!samples) {
        if (adaptiveOpacity->isSampling()) adaptiveOpacity->sample(std::nullopt);
        return;
    }
    // The tile menu and the window shelf are this program's own windows, which the capture leaves out.
    adaptiveOpacity->sample(EdgeDockOpacitySampler::Target { screen->displayID, *surface, screen->frame, baseline, m_model->prefersDark() });
}

// Gives the default value when the model doesn't ask for sampling, so measurements left in the
// sampler aren't used.
DockSurfaceAdaptiveOpacityKey::Value EdgeAppDockController::adaptiveSurfaces() const {
    if (!adaptiveOpacity || !m_model || !m_model->surfaceSamplesAdaptiveOpacity()) return {};
    return adaptiveOpacity->surfaces();
}

void EdgeAppDockController::updateWidgetKeyboardFocus() {
    const bool accepts = isRevealed.get() && (isShowingAllWidgets.get() || isEditingWidgets.get() || isReorderingWidgets.get());
    acceptsWidgetKeyboardFocus = accepts;
    if (!m_panel) return;
    // Permission is set before the request, since a panel that can't become key would not take the
    // keyboard.
    m_panel->setCanBecomeKeyWindow(accepts);
    // Focus is requested only for the full view, editing or reordering; otherwise revealing the
    // dock would take the keyboard from the window in use.
    if (accepts && !m_panel->isKeyWindow()) m_panel->makeKeyWindow();
}

// MARK: Lengths

double EdgeAppDockController::maxDockLength(const std::optional<platform::Screen>& screen) const {
    if (!screen) return 360;
    double side = edge == AppDockEdge::bottom ? screen->frame.width() : screen->frame.height();
    if (scale.get() != 1) side /= scale.get();
    const double length = std::max(std::min(side - 48 - 16, 1440.0), 1.0);
    return std::isfinite(length) ? length : 360;
}

// Like maxDockLength but without the 1440 cap, for the widget views: a 2560-point side gives 2496
// here.
double EdgeAppDockController::availableDockLength() const {
    const auto screen = dockScreen();
    if (!screen) return 360;
    double side = edge == AppDockEdge::bottom ? screen->frame.width() : screen->frame.height();
    if (scale.get() != 1) side /= scale.get();
    const double length = std::max(side - 64, 1.0);
    return std::isfinite(length) ? length : 360;
}

double EdgeAppDockController::pinnedWidgetsLength() const {
    // The pinned rail takes part only when apps and widgets share the dock.
    if (contents.get() != EdgeDockContents::both || isPracticeSampling) return 0;
    return dockWidgetRailLength(pinnedDockWidgets(widgets.get(), pinnedWidgets.get()), edge != AppDockEdge::bottom,
                                widgetPresentation->collapsed);
}

double EdgeAppDockController::widgetEditingLength() const {
    if (!isEditingWidgets.get()) return 0;
    // Room for the editing controls: 96 when there are widgets left to add, 44 when there are
    // none.
    return addableWidgets().empty() ? 44 : 96;
}

bool EdgeAppDockController::hasStoredDockLength() const {
    return EdgeAppDockSizePreferences::hasStoredLength(edge != AppDockEdge::bottom, m_defaults, std::string(rawValue(edge)));
}

double EdgeAppDockController::minimumDockLength() const {
    if (!showsWidgetSection()) return 180;
    const double rail = pinnedWidgetsLength();
    // 62 is the 16 that a rail needs plus the 46 of the widget section; without a rail only the
    // section is added, 360 + 46 = 406.
    return rail > 0 ? 360 + rail + 62 : 406;
}

// The collapsed length: the stored one, or else one derived from the apps' preferred split. It is
// raised to the minimum for the current pins before the screen's limit is applied.
double EdgeAppDockController::dockBaseLength() const {
    const bool vertical = edge != AppDockEdge::bottom;
    const double appsPreference = vertical ? splitPreferences.vertical : splitPreferences.horizontal;
    const double preferred = hasStoredDockLength()
        ? (vertical ? sizePreferences.vertical : sizePreferences.horizontal)
        : dockLengthWithWidgets(showsWidgetSection(), pinnedWidgetsLength(), appsPreference).first;
    const auto screen = dockScreen();
    return EdgeAppDockSizePreferences::clampedLength(std::max(preferred, minimumDockLength()),
                                                     screen ? maxDockLength(screen) : 360);
}

// Length for a dock showing nothing but widgets. An empty one outside editing gets 72. A rail of
// 200 while editing with widgets left to add gives 200 + 28 + 96 + 8 = 332, cut to the maximum
// passed in.
double EdgeAppDockController::widgetsOnlyDockLength(double maximum) const {
    const bool vertical = edge != AppDockEdge::bottom;
    double length = !widgets->empty() || isEditingWidgets.get()
        ? std::max(dockWidgetRailLength(widgets.get(), vertical, widgetPresentation->collapsed), 1.0) + 28
        : 72;
    if (const double editing = widgetEditingLength(); editing > 0) length += editing + 8;
    return std::min(std::max(length, 1.0), maximum);
}

double EdgeAppDockController::computeDockLength() const {
    if (!isPracticeSampling && contents.get() == EdgeDockContents::widgets) return widgetsOnlyDockLength(availableDockLength());
    const double base = dockBaseLength();
    if (!isShowingAllWidgets.get() || !showsWidgetSection()) return base;
    const double editing = widgetEditingLength();
    const double rail = dockWidgetRailLength(widgets.get(), edge != AppDockEdge::bottom, widgetPresentation->collapsed);
    // A rail of 300 in editing with widgets left to add gives (96 + 8) + (300 + 14) + 46 = 464,
    // cut to what the screen has.
    const double expanded = std::min((editing > 0 ? editing + 8 : 0) + (rail >= 0 ? rail + 14 : 14) + 46, availableDockLength());
    // Opening the full view can lengthen the dock but not shorten it below its collapsed length.
    return std::max(base, expanded);
}

// MARK: Screens and placement

std::vector<platform::Screen> EdgeAppDockController::readScreens() const {
    if (!platform::Services::isInstalled()) return {};
    return platform::services().screens->screens();
}

// Keeps the chosen display while it is connected, so the dock doesn't jump on a screen change.
// Otherwise the screen under the pointer is taken, then the first in the list.
void EdgeAppDockController::chooseDockDisplay() {
    if (connectedScreens.empty()) {
        dockDisplayID.reset();
        return;
    }
    if (dockDisplayID)
        for (const auto& s : connectedScreens)
            if (s.displayID == *dockDisplayID) return;
    const Point pointer = platform::services().events->mouseLocation();
    const platform::Screen* chosen = &connectedScreens.front();
    for (const auto& s : connectedScreens)
        if (s.frame.contains(pointer)) {
            chosen = &s;
            break;
        }
    dockDisplayID = chosen->displayID;
}

std::optional<platform::Screen> EdgeAppDockController::dockScreen() const {
    if (connectedScreens.empty()) return std::nullopt;
    if (dockDisplayID)
        for (const auto& s : connectedScreens)
            if (s.displayID == *dockDisplayID) return s;
    // A chosen display that has gone falls back to the first screen, so the result is empty only
    // when no screen is known.
    return connectedScreens.front();
}

// The panel is sized for the longest dock the screen could hold, so changes of dockLength need no
// new window frame. A 1440 by 900 screen at scale 1 gives a bottom panel of 1376 + 48 = 1424 by
// 288, and a side panel of 144 by 836 + 48 = 884.
std::optional<Rect> EdgeAppDockController::panelFrame(AppDockEdge edge, const Rect& S, double s) {
    double a = (edge == AppDockEdge::bottom ? S.width() : S.height()) / s - 64;
    a = std::isfinite(a) ? std::max(a, 1.0) : 360;
    if (edge == AppDockEdge::bottom) {
        // A short screen still gets 408, which is the 360 fallback plus 48.
        const double length = (a <= 360 ? 408 : a + 48) * s;
        return Rect(S.midX() - length / 2, S.minY(), length, 288 * s);
    }
    const double length = (a + 48) * s;
    const double depth = 144 * s;
    const double x = edge == AppDockEdge::left ? S.minX() : S.maxX() - depth;
    return Rect(x, S.midY() - length / 2, depth, length);
}

// Places the dock's visible part inside the panel. At scale 1 a bottom surface is 84 high and
// starts 24 + 6 = 30 points above the panel's lower edge; a side surface is 84 wide, which leaves
// 30 on either side of it in the 144-point panel.
Rect EdgeAppDockController::surfaceFrame(AppDockEdge edge, const Rect& P, double length, double s) {
    if (edge == AppDockEdge::bottom) {
        const double w = length * s, h = 84 * s;
        return Rect(P.midX() - w / 2, P.minY() + 24 * s + (96 * s - 84 * s) / 2, w, h);
    }
    const double w = 84 * s, h = length * s;
    return Rect(P.midX() - w / 2, P.midY() - h / 2, w, h);
}

std::optional<Rect> EdgeAppDockController::dockSurfaceFrame() const {
    if (!m_panel) return std::nullopt;
    return surfaceFrame(edge, m_panel->frame(), dockLength.get(), scale.get());
}

// The three-point strip on the screen edge that reveals the dock. It follows the current surface
// and reaches 24 scaled points past either end.
std::optional<Rect> EdgeAppDockController::revealStrip() const {
    const auto surface = dockSurfaceFrame();
    const auto screen = dockScreen();
    if (!m_panel || !surface || !screen) return std::nullopt;
    const double m = 24 * scale.get();
    const Rect& S = screen->frame;
    switch (edge) {
    case AppDockEdge::bottom: return Rect(surface->minX() - m, S.minY(), surface->width() + 2 * m, 3);
    case AppDockEdge::left: return Rect(S.minX(), surface->minY() - m, 3, surface->height() + 2 * m);
    case AppDockEdge::right: return Rect(S.maxX() - 3, surface->minY() - m, 3, surface->height() + 2 * m);
    }
    return std::nullopt;
}

// The strip the dock would have on a given screen, worked out without a panel there, so the
// pointer can call the dock over from another display. It uses the collapsed length: 600 at scale
// 1 gives a strip of 648.
std::optional<Rect> EdgeAppDockController::triggerStrip(const platform::Screen& screen) const {
    const double s = scale.get();
    const bool vertical = edge != AppDockEdge::bottom;
    double length;
    if (isPracticeSampling || contents.get() != EdgeDockContents::widgets) {
        const double appsPreference = vertical ? splitPreferences.vertical : splitPreferences.horizontal;
        const double preferred = hasStoredDockLength()
            ? (vertical ? sizePreferences.vertical : sizePreferences.horizontal)
            : dockLengthWithWidgets(showsWidgetSection(), pinnedWidgetsLength(), appsPreference).first;
        length = EdgeAppDockSizePreferences::clampedLength(std::max(preferred, minimumDockLength()), maxDockLength(screen));
    } else {
        // The limit comes from the screen passed in; availableDockLength would measure the one the
        // dock is on now.
        double available = (vertical ? screen.frame.height() : screen.frame.width()) / s - 64;
        available = std::isfinite(available) ? std::max(available, 1.0) : 360;
        length = widgetsOnlyDockLength(available);
    }
    if (s != 1) length *= s;
    const double stripLength = length + 48 * s;
    const Rect& f = screen.frame;
    switch (edge) {
    case AppDockEdge::right: return Rect(f.maxX() - 3, f.midY() - stripLength / 2, 3, stripLength);
    case AppDockEdge::bottom: return Rect(f.midX() - stripLength / 2, f.minY(), stripLength, 3);
    case AppDockEdge::left: return Rect(f.minX(), f.midY() - stripLength / 2, 3, stripLength);
    }
    return std::nullopt;
}

std::optional<platform::Screen> EdgeAppDockController::triggerScreen(Point point) const {
    if (connectedScreens.size() != screenConfiguration.size()) return std::nullopt;
    // The screen has to contain the pointer as well, so a strip on a shared border can't pick the
    // neighbouring display.
    for (const auto& screen : connectedScreens)
        if (const auto strip = triggerStrip(screen); screen.frame.contains(point) && strip && strip->contains(point))
            return screen;
    return std::nullopt;
}

void EdgeAppDockController::setIgnoresMouse(bool ignores) {
    if (m_panel && m_panel->ignoresMouseEvents() != ignores) m_panel->setIgnoresMouseEvents(ignores);
}

void EdgeAppDockController::layoutPanel() {
    const auto screen = dockScreen();
    if (!m_panel || !screen) return;
    isResizing = false;
    // Length and window frame are both settled before the surface is read, because
    // dockSurfaceFrame is built from the two.
    dockLength = computeDockLength();
    const auto frame = panelFrame(edge, screen->frame, scale.get());
    if (frame && *frame != m_panel->frame()) m_panel->setFrame(*frame, false);
    // Only the visible surface takes the mouse, and only while the capture lets it.
    if (const auto surface = dockSurfaceFrame()) {
        const std::vector<Rect> regions { *surface };
        if (m_panel->inputRegions() != std::optional(regions)) m_panel->setInputRegions(regions);
    }
    updateMouseInteraction();
    updateAdaptiveOpacity();
}

void EdgeAppDockController::bringUpPanel() {
    // A panel that already exists is kept, so calling this again changes nothing; without a model
    // or services no panel is made.
    if (m_panel || !m_model || !platform::Services::isInstalled()) return;
    connectedScreens = readScreens();
    screenConfiguration.clear();
    for (const auto& s : connectedScreens) screenConfiguration.push_back({ s.displayID, s.frame, s.backingScaleFactor });
    chooseDockDisplay();
    const auto screen = dockScreen();
    if (!screen) return;
    widgetPresentation = computePresence();
    presenceIsStale = false;
    dockLength = computeDockLength();
    platform::PanelConfiguration configuration;
    configuration.contentRect = *panelFrame(edge, screen->frame, scale.get());
    configuration.level = windowLevel();
    configuration.collectionBehavior = edgeDockCollectionBehavior;
    configuration.title = std::string(rawValue(edge)) + " app dock";
    auto panel = platform::services().panels->makePanel(configuration);
    panel->setContent(makeIslandRoot(ui::View(EdgeAppDockHost { this }), panel,
                                     ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 1 })));
    // The panel starts out letting the mouse through; updateMouseInteraction takes it only once
    // the dock is revealed.
    panel->setIgnoresMouseEvents(true);
    panel->setCanBecomeKeyWindow(false);
    // A hidden dock's panel stays ordered out, so nothing of it is drawn or shaped while it rests.
    m_panel = std::move(panel);
    // Has to follow the assignment of m_panel, since layoutPanel returns without one.
    layoutPanel();
    edgeDockLog().notice("{} app dock up", publicValue(std::string(rawValue(edge))));
}

void EdgeAppDockController::rebuildScreens() {
    if (!isUp()) return;
    const auto screens = readScreens();
    std::vector<ScreenConfiguration> configuration;
    for (const auto& s : screens) configuration.push_back({ s.displayID, s.frame, s.backingScaleFactor });
    // Notices that leave IDs, frames and scale factors as they were are ignored, so an open dock
    // isn't closed for nothing.
    if (configuration == screenConfiguration) return;
    isResizing = false;
    hideTask.reset();
    isScalePreviewActive = false;
    closeMenu(false);
    for (const auto& panel : m_dismissingMenuPanels) panel->orderOut();
    m_dismissingMenuPanels.clear();
    setWidgetDetail(std::nullopt);
    isReorderingWidgets = false;
    isEditingWidgets = false;
    setShowingAllWidgets(false);
    // Frames and remembered rects belong to the old arrangement, so the dock is hidden and its
    // transient state dropped before the new screens are taken over.
    isRevealed = false;
    if (windowShelfAtEdge) windowShelfAtEdge->dismiss(false);
    yieldsToWindowShelf = false;
    shrunkFromSurface.reset();
    dockMouseCapture = {};
    setIgnoresMouse(true);
    if (m_panel) m_panel->orderOut();
    resetActivity();
    connectedScreens = screens;
    screenConfiguration = std::move(configuration);
    chooseDockDisplay();
    if (dockScreen()) {
        // With the panel still there this does nothing, and layoutPanel moves that panel to the
        // new frame.
        bringUpPanel();
        layoutPanel();
    }
    reportServiceDemand();
    // The pointer may already rest on the new strip, and no further event need come.
    updateReveal();
}

void EdgeAppDockController::moveDock(const platform::Screen& screen) {
    hideTask.reset();
    shrunkFromSurface.reset();
    dockMouseCapture = {};
    // Set before layoutPanel, which finds its target through dockScreen().
    dockDisplayID = screen.displayID;
    setShowingAllWidgets(false);
    layoutPanel();
    if (m_panel && isRevealed.get()) m_panel->orderFrontRegardless();
}

// Finds the rect that equals the target, or else the one nearest to the target's centre. A centre
// inside a rect has distance 0; for a centre at (50, 50), a rect spanning 0 to 40 across and 0 to
// 100 up is 10 away. Ties go to the smaller minX, then the smaller minY.
std::optional<std::size_t> EdgeAppDockController::nearestRectIndex(const std::vector<Rect>& rects, const std::optional<Rect>& target) {
    if (!target || rects.empty()) return std::nullopt;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i] == *target) return i;
    const Point p = target->center();
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        const double dx = std::max({ 0.0, r.minX() - p.x, p.x - r.maxX() });
        const double dy = std::max({ 0.0, r.minY() - p.y, p.y - r.maxY() });
        const double distance = std::hypot(dx, dy);
        if (!best) {
            best = i;
            bestDistance = distance;
            continue;
        }
        const Rect& b = rects[*best];
        if (distance < bestDistance || (distance == bestDistance && (r.minX() < b.minX() || (r.minX() == b.minX() && r.minY() < b.minY())))) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// MARK: Reveal

bool EdgeAppDockController::editingOrDetailHolds() const {
    return isScalePreviewActive || isResizing.get() || isReorderingWidgets.get() || isEditingWidgets.get()
        || widgetDetail.get().has_value();
}

// Adds the tile menu, the window shelf and a held press: these don't stop a hide by themselves,
// but they keep the dock from moving to another display.
bool EdgeAppDockController::holdsToScreen() const {
    return editingOrDetailHolds() || isShowingTileMenu.get() || yieldsToWindowShelf.get() || dockMouseCapture.holdsPress;
}

// The one decision point for showing and hiding. A hidden dock can only be revealed by its strip;
// a revealed one stays while the pointer is near any of its surfaces or something holds it, and
// otherwise gets a delayed hide.
void EdgeAppDockController::updateReveal() {
    if (isUp() && !isRevealed.get() && presenceIsStale) refreshPresence();
    if (!isUp() || !m_panel || !platform::Services::isInstalled()) return;
    const Point pointer = platform::services().events->mouseLocation();
    const auto current = dockScreen();
    if ((!current || !current->frame.contains(pointer)) && !holdsToScreen())
        if (const auto target = triggerScreen(pointer); target && !sameDisplay(target->displayID, dockDisplayID))
            moveDock(*target);
    // Read after a possible move, which changes both the panel's frame and the length.
    const auto surface = dockSurfaceFrame();
    const auto screen = dockScreen();
    const auto strip = revealStrip();
    if (!m_panel || !surface || !screen || !strip) return;
    updateMouseInteraction();
    if (!isRevealed.get()) {
        if (screen->frame.contains(pointer) && strip->contains(pointer)) revealDock();
        return;
    }
    const double m = 24 * scale.get();
    // The margin of 24 scaled points forgives a pointer that strays just off the dock.
    bool inside = surface->insetBy(-m, -m).contains(pointer) || strip->contains(pointer);
    // The tile menu's content sits 24 points inside its window.
    if (m_menuPanel && m_menuPanel->frame().insetBy(24, 24).insetBy(-m, -m).contains(pointer)) inside = true;
    if (windowShelfAtEdge && (windowShelfAtEdge->containsPointer(pointer.x, pointer.y, m) || (windowShelfAtEdge->hasPanel() && windowShelfAtEdge->holdsPress())))
        inside = true;
    // Once the pointer has left this remembered rect it is dropped, so coming back to the empty
    // area no longer holds the dock.
    if (shrunkFromSurface) {
        if (shrunkFromSurface->insetBy(-m, -m).contains(pointer)) inside = true;
        else shrunkFromSurface.reset();
    }
    if (inside || editingOrDetailHolds() || dockMouseCapture.holdsPress) {
        // Coming back before the delay has run out cancels the hide.
        hideTask.reset();
        return;
    }
    scheduleHide();
}

void EdgeAppDockController::revealDock() {
    hideTask.reset();
    if (isRevealed.get()) return;
    shrunkFromSurface.reset();
    // The dock opens in its collapsed view, whatever was showing last.
    setShowingAllWidgets(false);
    activityState.isHoldingPress = false;
    activityState.wasPressed = false;
    activityState.cancelIdleTimer();
    if (!activityState.isActive.get()) activityState.isActive = true;
    // Set before the updates below, which accept the mouse, sample the background and report
    // widgets on screen only while it is true.
    isRevealed = true;
    if (m_panel) m_panel->orderFrontRegardless();
    updateMouseInteraction();
    updateAdaptiveOpacity();
    reportServiceDemand();
}

void EdgeAppDockController::scheduleHide() {
    // A pending task is left to run, so further pointer movement outside the dock doesn't extend
    // the delay.
    if (hideTask || editingOrDetailHolds()) return;
    hideTask = MainQueue::shared().after(hideDelay, [weak = std::weak_ptr(m_self)] {
        const auto self = weak.lock();
        if (!self) return;
        EdgeAppDockController& c = **self;
        // Both ways out below reset hideTask from inside its own callback, so the task is detached
        // first.
        c.hideTask->detach();
        // A hide that finds the dock held clears itself, so the next decision can schedule another.
        if (c.editingOrDetailHolds()) {
            c.hideTask.reset();
            return;
        }
        c.hideDock();
    });
}

void EdgeAppDockController::hideDock() {
    hideTask.reset();
    shrunkFromSurface.reset();
    // Has to be false before the next two calls: hideDidComplete returns while the dock is
    // revealed, and markPresenceStale would queue a refresh rather than just set the flag.
    isRevealed = false;
    hideDidComplete();
    markPresenceStale();
    setIgnoresMouse(true);
    updateWidgetKeyboardFocus();
    if (m_panel) m_panel->orderOut();
    updateAdaptiveOpacity();
    resetActivity();
    closeMenu(false);
    if (windowShelfAtEdge) windowShelfAtEdge->dismiss(true);
    yieldsToWindowShelf = false;
    reportServiceDemand();
    // If the pointer is still on the strip, this reveals the dock again at once.
    updateReveal();
}

// Returns early if the dock is revealed, so it can't collapse a view that is in use.
void EdgeAppDockController::hideDidComplete() {
    if (isRevealed.get()) return;
    setShowingAllWidgets(false);
    yieldsToWindowShelf = false;
}

void EdgeAppDockController::previewScale(std::uint32_t displayID) {
    // A running preview counts as a hold in editingOrDetailHolds, so a second call during one
    // changes nothing.
    if (!isEnabled.get() || isPracticeSampling || editingOrDetailHolds() || isShowingAllWidgets.get()
        || isShowingTileMenu.get() || dockMouseCapture.holdsPress)
        return;
    const auto screen = std::find_if(connectedScreens.begin(), connectedScreens.end(),
                                     [&](const platform::Screen& s) { return s.displayID == displayID; });
    if (screen == connectedScreens.end()) return;
    // From here on the preview holds the dock up, even with the pointer far away.
    isScalePreviewActive = true;
    hideTask.reset();
    if (!sameDisplay(screen->displayID, dockDisplayID)) moveDock(*screen);
    // Refreshed before the reveal, because refreshPresence measures the length only while the dock
    // is hidden.
    if (presenceIsStale) refreshPresence();
    revealDock();
}

// MARK: Pointer

void EdgeAppDockController::installPointerMonitors() {
    // Monitors already in place are kept; a second set would handle each event twice.
    if (!m_monitors.empty() || !platform::Services::isInstalled()) return;
    using platform::EventType;
    const platform::EventMask mask = platform::maskOf(EventType::leftMouseDown, EventType::leftMouseUp,
                                                      EventType::rightMouseDown, EventType::rightMouseUp,
                                                      EventType::mouseMoved, EventType::leftMouseDragged,
                                                      EventType::rightMouseDragged, EventType::scrollWheel);
    auto& events = *platform::services().events;
    const std::weak_ptr<EdgeAppDockController*> weak = m_self;
    // The global monitor sees events bound for other programs, the local one below those for this
    // program's windows. Both are needed to follow the pointer everywhere.
    m_monitors.push_back(events.addGlobalMonitorForEvents(mask, [weak](const platform::Event& event) {
        if (const auto self = weak.lock()) (*self)->handlePointerEvent(event, false);
    }));
    m_monitors.push_back(events.addLocalMonitorForEvents(mask, [weak](const platform::Event& event) {
        if (const auto self = weak.lock()) (*self)->handlePointerEvent(event, true);
        // The event is handed back unchanged, so it still reaches its window.
        return std::optional(event);
    }));
}

void EdgeAppDockController::removePointerMonitors() { m_monitors.clear(); }

void EdgeAppDockController::handlePointerEvent(const platform::Event& event, bool local) {
    using platform::EventType;
    const bool press = event.type == EventType::leftMouseDown || event.type == EventType::rightMouseDown;
    const bool scroll = event.type == EventType::scrollWheel;
    if (press) {
        const auto window = event.window.lock();
        bool own = false;
        // Walks up the parent windows, so a press in a child window of the dock's panel counts as
        // the dock's own.
        for (auto w = window; w && !own; w = w->parentWindow()) own = w == m_panel;
        if (windowShelfAtEdge && windowShelfAtEdge->ownsWindow(window)) own = true;
        // A press in another program or in an unrelated window closes editing, detail and shelf;
        // one in the dock or shelf leaves them.
        if (!local || !own) dismissTransientSurfaces();
    }
    if (!needsRevealEvaluation(scroll)) return;
    // A local event reaches its window only after the monitor returns, so the decision waits until
    // the click has taken effect.
    if (local) later([](EdgeAppDockController& c) { c.updateReveal(); });
    else updateReveal();
}

// A cheap test that spares the full evaluation for pointer movement far from the dock's edge. Once
// the dock is revealed or a hide is pending, each event counts, since any of them may end or
// cancel it.
bool EdgeAppDockController::needsRevealEvaluation(bool isScroll) const {
    if (!m_panel) return false;
    if (isScroll) return true;
    if (isRevealed.get() || hideTask || isShowingTileMenu.get() || dockMouseCapture.holdsPress) return true;
    const Point p = platform::services().events->mouseLocation();
    // All screens are looked at, not just the dock's, because the strip on another display can
    // call the dock there.
    for (const auto& screen : connectedScreens) {
        const Rect& f = screen.frame;
        if (!f.contains(p)) continue;
        switch (edge) {
        case AppDockEdge::right: if (p.x >= f.maxX() - edgeProximity) return true; break;
        case AppDockEdge::bottom: if (p.y <= f.minY() + edgeProximity) return true; break;
        case AppDockEdge::left: if (p.x <= f.minX() + edgeProximity) return true; break;
        }
    }
    return false;
}

void EdgeAppDockController::updateMouseInteraction() {
    if (!platform::Services::isInstalled()) return;
    auto& events = *platform::services().events;
    const Point pointer = events.mouseLocation();
    const bool pressed = events.pressedMouseButtons() != 0;
    if (windowShelfAtEdge) windowShelfAtEdge->trackMouse(pressed, pointer.x, pointer.y);
    const auto surface = dockSurfaceFrame();
    // While resizing or reordering, the panel keeps the mouse even when the pointer runs off the
    // surface.
    bool accepts = isResizing.get() || isReorderingWidgets.get();
    if (isRevealed.get() && !yieldsToWindowShelf.get() && surface) {
        const bool inside = surface->contains(pointer);
        // A press is captured only if the button went down over the dock. A drag begun elsewhere
        // arrives with wasPressed already true, so it isn't taken for a press on the dock.
        if (pressed && !dockMouseCapture.wasPressed && inside) dockMouseCapture.holdsPress = true;
        if (!pressed) dockMouseCapture.holdsPress = false;
        dockMouseCapture.wasPressed = pressed;
        accepts = accepts || inside || dockMouseCapture.holdsPress;
    } else {
        // The button state is recorded even while the dock is hidden, so a button held during the
        // reveal isn't mistaken for a new press.
        dockMouseCapture = { pressed, false };
    }
    setIgnoresMouse(!accepts);
}

// Each step does nothing when its surface isn't open. A showing shelf takes the dock with it,
// because hideDock dismisses both.
void EdgeAppDockController::dismissTransientSurfaces() {
    endWidgetEditing();
    if (widgetDetail.get()) setWidgetDetail(std::nullopt);
    if (yieldsToWindowShelf.get()) hideDock();
}

}
