/*
 * Shows and hides the launchpad as two panels, a darkening backdrop over the full screen and the
 * key window above it with the tiles. show() may first wait for the applications to be read, then
 * present() builds the views, orders the panels in, installs the key monitor and watches, and
 * fades in. hide() cuts the watches first, fades out and takes the views down when the fade ends.
 * Callbacks that may outlive the controller hold m_alive weakly and do nothing to it once it is
 * gone. The presentation options in force before are saved on showing and put back after hiding.
 */
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"

#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Event.hpp"
#include "Platform/Events.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadView.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Shared by both panels, so the backdrop and the launchpad follow the same rules across spaces and
// can't come apart.
constexpr unsigned launchpadCollectionBehavior = platform::collectionBehavior::canJoinAllSpaces
    | platform::collectionBehavior::stationary | platform::collectionBehavior::ignoresCycle
    | platform::collectionBehavior::fullScreenAuxiliary;

// True when absent or not a Boolean, as every reader of the glass setting takes it.
bool launchpadGlassEnabled() {
    const auto value = UserDefaults::standard().object("tarnwick.glassEffectEnabled.v1");
    return !value || !value->boolean() || *value->boolean();
}

// The screen's darkening: the compositor's blur where one runs, else the opaque dark of the glass-off look.
struct LaunchpadBackdrop {
    bool glass { true };
    ui::View body(const ui::Environment&) const {
        // One colour serves both looks: drawn directly with the glass off, and handed to the glass
        // surface otherwise.
        const ui::Color dark(0.055, 0.06, 0.07, 1.0);
        if (!glass) return ui::View(dark);
        return ui::View(GlassMaterialSurface { ui::Material::hudWindow, ui::Rectangle(), dark });
    }
};

}

// Made on first use and never deleted, so its destructor doesn't run among those of other statics
// at exit.
LaunchpadWindowController& LaunchpadWindowController::shared() {
    static auto* controller = new LaunchpadWindowController;
    return *controller;
}

// Returned by reference so that hooks can be installed from outside. Any of them may be unset, and
// each use tests its hook first.
LaunchpadWindowController::Hooks& LaunchpadWindowController::hooks() {
    static Hooks installed;
    return installed;
}

// A null model is replaced by a new one, so m_model is set from here on. m_alive holds the only
// lasting strong reference to the controller's address: it dies with the controller, and later
// locks of the weak copies give null.
LaunchpadWindowController::LaunchpadWindowController(std::shared_ptr<LaunchpadModel> model)
    : m_model(model ? std::move(model) : std::make_shared<LaunchpadModel>()),
      m_alive(std::make_shared<LaunchpadWindowController*>(this)) {}

LaunchpadWindowController::~LaunchpadWindowController() {
    // The views hold the model by reference: they go first.
    for (const auto& panel : { m_window, m_backdrop }) {
        // Either panel is null before the first showing and again after a finished hide.
        if (!panel) continue;
        panel->orderOut();
        panel->setContent(nullptr);
    }
}

// Waiting for the applications counts as visible, so a second toggle calls the showing off instead
// of starting another.
bool LaunchpadWindowController::isWindowVisible() const { return m_waitingForApps || (m_window && m_window->isVisible()); }

void LaunchpadWindowController::toggle() {
    if (isWindowVisible()) hide();
    else show();
}

Rect LaunchpadWindowController::backdropFrame(const std::optional<platform::Screen>& screen) {
    return screen ? screen->frame : Rect(0, 0, 1440, 900);
}

// The window starts above the dock and its magnification room and runs to the top of the full
// frame, not just of the visible one. If the visible frame starts at 70, the buffer were 30 and
// the screen ended at 900, the bottom would be 100 and the height 800.
Rect LaunchpadWindowController::launchpadFrame(const std::optional<platform::Screen>& screen) {
    if (!screen) return Rect(0, 0, 1440, 900);
    const Rect& f = screen->frame;
    const Rect& v = screen->visibleFrame;
    const double bottom = v.minY() + dockMagnificationBuffer;
    return Rect(v.minX(), bottom, v.size.width, f.maxY() - bottom);
}

// The model is reloaded on every showing. Without installed platform services nothing happens at
// all.
void LaunchpadWindowController::show() {
    if (!platform::Services::isInstalled()) return;
    m_model->reload();
    if (m_model->awaitingFirstDiscovery.get()) {
        // The first showing comes up with its tiles, once the applications are read off the main thread.
        m_waitingForApps = true;
        std::weak_ptr<LaunchpadWindowController*> alive = m_alive;
        m_firstDiscoveryWatch = m_model->awaitingFirstDiscovery.sink([alive](bool waiting) {
            if (waiting) return;
            // The sink runs before the value is stored: present on the next turn.
            MainQueue::shared().async([alive] {
                // hide() may have run between the sink and this turn; the cleared flag then stops
                // the window from coming up after all. Cancelling the watch here also keeps it
                // from being cancelled inside its own sink.
                auto self = alive.lock();
                if (!self || !(*self)->m_waitingForApps) return;
                (*self)->m_waitingForApps = false;
                (*self)->m_firstDiscoveryWatch.cancel();
                (*self)->present();
            });
        });
        return;
    }
    present();
}

void LaunchpadWindowController::present() {
    auto& services = platform::services();
    // The main screen, else the first one listed, else none; the frame functions then fall back to
    // a fixed size.
    const auto screen = services.screens->mainScreen() ? services.screens->mainScreen()
        : services.screens->screens().empty()           ? std::nullopt
                                                         : std::optional(services.screens->screens().front());
    const Rect full = backdropFrame(screen);
    const Rect frame = launchpadFrame(screen);

    // A panel still here from an earlier showing is used again, but its frame and content are set
    // afresh below. The backdrop can't become key, so a click on it doesn't take the keyboard from
    // the launchpad.
    if (!m_backdrop) {
        platform::PanelConfiguration configuration;
        configuration.contentRect = full;
        configuration.level = backdropLevel;
        configuration.collectionBehavior = launchpadCollectionBehavior;
        configuration.title = "Launchpad backdrop";
        m_backdrop = services.panels->makePanel(configuration);
        m_backdrop->setCanBecomeKeyWindow(false);
    }
    m_backdrop->setFrame(full, true);
    // Without a compositor the launchpad's window is cut to what it draws, so a click on its empty space
    // reaches the backdrop: there it does what it does on the window. The dock's room still passes clicks.
    m_backdrop->setIgnoresMouseEvents(false);
    m_backdrop->setInputRegions(std::vector<Rect> { frame });
    std::weak_ptr<LaunchpadWindowController*> backdropAlive = m_alive;
    const ui::View backdrop = ui::View(LaunchpadBackdrop { launchpadGlassEnabled() }).contentShape(ui::Rectangle()).onTapGesture([backdropAlive] {
        if (auto self = backdropAlive.lock()) (*self)->backdropTapped();
    });
    m_backdropRoot = makeIslandRoot(backdrop, m_backdrop, ui::Environment {});
    m_backdrop->setContent(m_backdropRoot);

    // Unlike the backdrop, this panel activates and may become key, which the search field needs
    // for typing.
    if (!m_window) {
        platform::PanelConfiguration configuration;
        configuration.contentRect = frame;
        configuration.nonactivating = false;
        configuration.level = platform::WindowLevel::shielding;
        configuration.collectionBehavior = launchpadCollectionBehavior;
        configuration.title = "Launchpad";
        m_window = services.panels->makePanel(configuration);
        m_window->setIgnoresMouseEvents(false);
        m_window->setCanBecomeKeyWindow(true);
    }
    m_window->setFrame(frame, true);

    std::weak_ptr<LaunchpadWindowController*> alive = m_alive;
    // The view gets a bare pointer to the model, so its content must be taken off the panel before
    // the model goes; the destructor sees to that.
    LaunchpadView view { m_model.get(), [alive] {
                            if (auto self = alive.lock()) (*self)->hide();
                        } };
    // The glass setting is read on each showing, so a change shows the next time the launchpad
    // opens.
    ui::Environment env;
    env.set<GlassEffectEnabledEnvironmentKey>(launchpadGlassEnabled());
    m_root = makeIslandRoot(ui::View(view), m_window, std::move(env));
    m_window->setContent(m_root);

    if (auto& setHidden = hooks().setIslandsHidden) setHidden(true);
    // All three are set before the panels are ordered in: otherwise the content would have no
    // smaller scale to grow from, and the panels would show at full strength for a moment before
    // the fade. The backdrop is ordered first, the launchpad after it.
    m_model->presentationVisible = false;
    m_backdrop->setAlphaValue(0);
    m_window->setAlphaValue(0);
    m_backdrop->orderFrontRegardless();
    m_window->orderFrontRegardless();
    m_window->makeKeyWindow();
    // Saved only if nothing is saved yet. A showing that comes before the last hide has put the
    // options back would otherwise save the launchpad's own options as the ones to restore.
    if (!m_savedPresentationOptions) m_savedPresentationOptions = m_presentationOptions;
    m_presentationOptions = launchpadPresentationOptions;
    // Removing first keeps a repeated showing from starting with scroll paging left over from the
    // one before.
    removeKeyMonitor();
    installKeyMonitor();
    watchWhileShown();
    m_backdrop->animateAlphaValue(1.0, fadeInDuration, platform::TimingCurve { 0, 0, 0.58, 1 });
    m_window->animateAlphaValue(1.0, fadeInDuration, platform::TimingCurve { 0, 0, 0.58, 1 });
}

void LaunchpadWindowController::watchWhileShown() {
    auto& services = platform::services();
    std::weak_ptr<LaunchpadWindowController*> alive = m_alive;
    // Taken after makeKeyWindow(), as a starting point. Only a step from key to not key hides: the
    // reports false, true, false hide on the third, while a window that has yet to become key is
    // left alone.
    m_wasKey = m_window->isKeyWindow();
    // Another window taking the keyboard is the launchpad's resign-key.
    m_keyWatch = services.panels->keyOrChildWindowsDidChange.connect([alive] {
        auto self = alive.lock();
        if (!self || !(*self)->m_window) return;
        LaunchpadWindowController& controller = **self;
        const bool isKey = controller.m_window->isKeyWindow();
        if (controller.m_wasKey && !isKey) {
            controller.m_wasKey = false;
            controller.hide();
            return;
        }
        controller.m_wasKey = isKey;
    });
    // Never over a locker.
    if (services.session)
        m_lockWatch = services.session->screenIsLocked.connect([alive] {
            if (auto self = alive.lock()) (*self)->hide();
        });
}

// As the launchpad's own empty space: an open folder closes, then editing ends, then the launchpad.
void LaunchpadWindowController::backdropTapped() {
    // An open folder and the editing mode end with the same tap, as on the catch layer inside the
    // launchpad; the next tap then closes the launchpad.
    if (m_model->openFolderID.get()) {
        m_model->openFolderID = std::nullopt;
        if (m_model->isEditing.get()) ui::withAnimation(ui::Animation::spring(0.3, 0.84), [&] { m_model->isEditing = false; });
    } else if (m_model->isEditing.get()) {
        ui::withAnimation(ui::Animation::spring(0.3, 0.84), [&] { m_model->isEditing = false; });
    } else {
        hide();
    }
}

// While still waiting for the applications there is nothing on screen, so calling off the wait is
// enough. With no window there is nothing to do.
void LaunchpadWindowController::hide() {
    if (m_waitingForApps) {
        m_waitingForApps = false;
        m_firstDiscoveryWatch.cancel();
        return;
    }
    if (!m_window) return;
    // The watches go before the fade starts, so losing the keyboard or a screen lock during it
    // doesn't call hide() again, and keys are no longer taken.
    removeKeyMonitor();
    m_keyWatch.cancel();
    m_lockWatch.cancel();
    m_model->presentationVisible = false;
    std::weak_ptr<LaunchpadWindowController*> alive = m_alive;
    // Weak: a panel keeps its animation's completion.
    std::weak_ptr<platform::Panel> weakWindow = m_window;
    std::weak_ptr<platform::Panel> weakBackdrop = m_backdrop;
    m_window->animateAlphaValue(0, fadeOutDuration, platform::TimingCurve { 0.42, 0, 1, 1 }, [alive, weakWindow, weakBackdrop] {
        // The views go with the windows, so nothing of them (a jiggle, a fade) runs while hidden; every show
        // makes new ones.
        for (const auto& weak : { weakWindow, weakBackdrop }) {
            if (auto panel = weak.lock()) {
                panel->orderOut();
                panel->setContent(nullptr);
            }
        }
        // Placed before the check of the controller, so the islands come back even if it was
        // destroyed during the fade.
        if (auto& setHidden = hooks().setIslandsHidden) setHidden(false);
        auto self = alive.lock();
        if (!self) return;
        LaunchpadWindowController& controller = **self;
        // The roots are let go only after the panels have given up their content.
        controller.m_root.reset();
        controller.m_backdropRoot.reset();
        // Emptied once restored, so that the next showing saves the options in force at that time.
        if (controller.m_savedPresentationOptions) {
            controller.m_presentationOptions = *controller.m_savedPresentationOptions;
            controller.m_savedPresentationOptions.reset();
        }
        // The windows go too, on the next turn (this runs inside the window's own animation). A window
        // shown again soon after its hide may still count as focused until the old focus-out arrives,
        // and that late report would read as losing the keyboard and hide it again at once.
        MainQueue::shared().async([alive] {
            auto self = alive.lock();
            if (!self) return;
            LaunchpadWindowController& controller = **self;
            // A panel that was shown again before this turn is visible and is kept.
            if (controller.m_window && !controller.m_window->isVisible()) controller.m_window.reset();
            if (controller.m_backdrop && !controller.m_backdrop->isVisible()) controller.m_backdrop.reset();
        });
    });
    // Has no completion of its own: the window's fade has the same length, and its completion
    // takes down both panels.
    if (m_backdrop) m_backdrop->animateAlphaValue(0, fadeOutDuration, platform::TimingCurve { 0.42, 0, 1, 1 });
}

// Paging state goes with the monitor, so a scroll cut short by hiding doesn't count towards a page
// turn in the next showing.
void LaunchpadWindowController::removeKeyMonitor() {
    m_keyMonitor.cancel();
    if (auto& reset = hooks().resetScrollPaging) reset();
}

// Returning the event passes it on to the views, and returning nothing swallows it. Once the
// controller is gone, events pass through untouched.
void LaunchpadWindowController::installKeyMonitor() {
    std::weak_ptr<LaunchpadWindowController*> alive = m_alive;
    m_keyMonitor = platform::services().events->addLocalMonitorForEvents(
        platform::maskOf(platform::EventType::keyDown, platform::EventType::scrollWheel),
        [alive](const platform::Event& event) -> std::optional<platform::Event> {
            auto self = alive.lock();
            if (!self || !(*self)->handleMonitoredEvent(event)) return event;
            return std::nullopt;
        });
}

// False when no views are up.
bool LaunchpadWindowController::editsText() const { return m_root && m_root->isEditingText(); }

// Returns true for an event that is used up here and must not reach the views.
bool LaunchpadWindowController::handleMonitoredEvent(const platform::Event& event) {
    using platform::EventType;
    if (event.type == EventType::scrollWheel) {
        // A positive step goes back a page and a negative one forward. Without the hook the step
        // is 0 and scrolling turns no pages.
        const int step = hooks().scrollPageStep ? hooks().scrollPageStep(event) : 0;
        if (step > 0) m_model->previousPage();
        else if (step < 0) m_model->nextPage();
        // Short of a page turn, an event with any horizontal part is still swallowed: deltas of
        // (3, 5) stop here, while (0, 5) goes on to the views.
        if (step != 0) return true;
        // Vertical scrolling still reaches the views.
        return event.scrollingDeltaX != 0 || std::isnan(event.scrollingDeltaX);
    }
    if (event.type != EventType::keyDown) return false;
    // Works in two stages: the first press ends the editing, the next one hides. The key is
    // swallowed both times, so the search field doesn't see it.
    if (event.keyCode == 53) {
        if (m_model->isEditing.get()) m_model->isEditing = false;
        else hide();
        return true;
    }
    // Closes at once, even in the editing mode.
    if ((event.modifierFlags & ui::modifierFlag::command) && event.characters == "w") {
        hide();
        return true;
    }
    // While text is being edited these two keys belong to the field and are passed on; otherwise
    // they turn the pages.
    if (event.keyCode == 123 || event.keyCode == 124) {
        if (editsText()) return false;
        if (event.keyCode == 123) m_model->previousPage();
        else m_model->nextPage();
        return true;
    }
    // All other keys go on to the views, which is how typing reaches the search field.
    return false;
}

}
