#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"

#include <cmath>

#include "Foundation/Logger.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Session.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenPanel.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

namespace {

const Logger& widgetServiceLog() {
    static const Logger log("com.tarnwick.lockscreen", "service");
    return log;
}

// The stored object when it is a Boolean (as the platform bridges a stored 0 or 1), else `fallback`.
bool widgetBooleanSetting(const char* key, bool fallback) {
    const auto v = UserDefaults::standard().object(key);
    return v ? v->bridgedBoolean().value_or(fallback) : fallback;
}

bool sessionReadsLocked() {
    const auto& session = platform::services().session;
    return session && session->sessionScreenIsLocked();
}

}

LockScreenWidgetService& LockScreenWidgetService::shared() {
    static LockScreenWidgetService service;
    return service;
}

LockScreenWidgetService::LockScreenWidgetService()
    : showsBattery(this, widgetBooleanSetting(batteryKey, true))
    , showsFaceUnlockStatus(this, widgetBooleanSetting(faceUnlockKey, true))
    , isEnabled(this, widgetBooleanSetting(enabledKey, true)) {
    isEnabled.onDidSet([this](const bool&) {
        UserDefaults::standard().set(enabledKey, PlistValue(isEnabled.get()));
        refresh();
    });
    showsBattery.onDidSet([this](const bool&) { UserDefaults::standard().set(batteryKey, PlistValue(showsBattery.get())); });
    showsFaceUnlockStatus.onDidSet(
        [this](const bool&) { UserDefaults::standard().set(faceUnlockKey, PlistValue(showsFaceUnlockStatus.get())); });
}

LockScreenWidgetService::~LockScreenWidgetService() = default;

void LockScreenWidgetService::start(std::shared_ptr<IslandViewModel> model) {
    m_model = model;
    if (m_started) return;
    m_started = true;
    if (const auto& session = platform::services().session) {
        const std::weak_ptr<char> alive = m_alive;
        m_observers.push_back(session->screenIsLocked.connect([this, alive] {
            if (alive.expired()) return;
            m_believesLocked = true;
            refresh();
        }));
        m_observers.push_back(session->screenIsUnlocked.connect([this, alive] {
            if (alive.expired()) return;
            m_believesLocked = false;
            setLayerVisible(false);
        }));
    }
    m_believesLocked = sessionReadsLocked();
    refresh();
}

void LockScreenWidgetService::refresh() {
    const bool locked = m_believesLocked || sessionReadsLocked();
    const bool supported = LockScreenSpace::WindowServer::shared().isLoaded();
    if (isEnabled.get() && supported) {
        buildPanel();
        setLayerVisible(locked);
        return;
    }
    widgetServiceLog().notice("lock screen layer idle — enabled: {}, supported: {}, locked: {}", isEnabled.get(), supported, locked);
    tearDown();
}

std::function<void(Size)> LockScreenWidgetService::sizeCallback(bool isPreview) {
    const std::weak_ptr<char> alive = m_alive;
    return [this, alive, isPreview](Size size) {
        if (!alive.expired()) layerSizeChanged(size, isPreview);
    };
}

LockScreenWidgetsLayer LockScreenWidgetService::layer(const std::shared_ptr<IslandViewModel>& model, bool isVisible, bool isPreview) {
    return { model, isVisible, sizeCallback(isPreview), this, faceUnlock ? faceUnlock : &FaceUnlockService::shared() };
}

void LockScreenWidgetService::buildPanel() {
    const auto model = m_model.lock();
    if (m_panel || !model) return;
    auto panel = std::make_unique<LockScreenPanel>(layer(model, false, false));
    panel->window()->setAlphaValue(0);
    placePanel(*panel, std::nullopt);
    panel->window()->orderFrontRegardless();
    if (m_space.raise(panel->window())) {
        m_panel = std::move(panel);
        widgetServiceLog().notice("lock screen layer built (hidden)");
        return;
    }
    widgetServiceLog().error("lock screen space unavailable — not building the layer");
    panel->window()->orderOut();
}

void LockScreenWidgetService::setLayerVisible(bool visible) {
    const auto model = m_model.lock();
    if (!m_panel || !model) return;
    auto& window = *m_panel->window();
    const double alpha = window.alphaValue();
    if (visible) {
        if (alpha == 1) return;
        m_panel->setRootView(layer(model, true, false));
        const Size fitting = m_panel->fittingSize();
        m_panel->setContentSize(fitting);
        placePanel(*m_panel, fitting);
        m_space.reassertLevel();
        window.setAlphaValue(1);
        m_presentedAt = Date::now();
        widgetServiceLog().notice("lock screen layer shown");
        startWatchdog();
        return;
    }
    if (alpha == 0) return;
    window.setAlphaValue(0);
    m_panel->setRootView(layer(model, false, false));
    const Size fitting = m_panel->fittingSize();
    m_panel->setContentSize(fitting);
    placePanel(*m_panel, fitting);
    m_watchdog.invalidate();
    m_watchdog = Timer();
    widgetServiceLog().notice("lock screen layer hidden");
}

void LockScreenWidgetService::placePanel(LockScreenPanel& panel, std::optional<Size> size) {
    const auto& screens = platform::services().screens;
    if (!screens) return;
    const auto list = screens->screens();
    if (list.empty()) return;
    const Rect screen = list.front().frame;
    const Size s = size ? *size : panel.fittingSize();
    if (!(std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0)) return;
    panel.setContentSize(s);
    panel.window()->setFrame(Rect(screen.midX() - s.width * 0.5, screen.minY() + screen.height() * 0.22, s.width, s.height));
}

void LockScreenWidgetService::startWatchdog() {
    m_watchdog.invalidate();
    const std::weak_ptr<char> alive = m_alive;
    m_watchdog = Timer::scheduled(watchdogInterval, true, 0, [this, alive] {
        if (!alive.expired()) watchdogTick();
    });
}

void LockScreenWidgetService::watchdogTick() {
    const bool hide = (!sessionReadsLocked() && Date::now().timeIntervalSince(m_presentedAt) > watchdogGrace) || !isEnabled.get();
    if (!hide) return;
    widgetServiceLog().notice("watchdog hiding the lock screen layer");
    m_believesLocked = false;
    setLayerVisible(false);
}

void LockScreenWidgetService::tearDown() {
    m_previewEnd.cancel();
    if (m_previewPanel) m_previewPanel->window()->orderOut();
    m_previewPanel.reset();
    m_watchdog.invalidate();
    m_watchdog = Timer();
    m_space.lower();
    if (m_panel) m_panel->window()->orderOut();
    m_panel.reset();
}

void LockScreenWidgetService::layerSizeChanged(Size size, bool isPreview) {
    LockScreenPanel* panel = isPreview ? m_previewPanel.get() : m_panel.get();
    if (panel) placePanel(*panel, size);
}

void LockScreenWidgetService::practiceSizeChanged(Size size) {
    if (m_practicePanel) placePanel(*m_practicePanel, size);
}

void LockScreenWidgetService::showPreview(double seconds) {
    const auto model = m_model.lock();
    if (!model || m_previewPanel) return;
    m_previewPanel = std::make_unique<LockScreenPanel>(layer(model, true, true));
    placePanel(*m_previewPanel, std::nullopt);
    m_previewPanel->window()->orderFrontRegardless();
    widgetServiceLog().notice("preview shown (ordinary window, no space promotion)");
    const std::weak_ptr<char> alive = m_alive;
    m_previewEnd = MainQueue::shared().after(seconds, [this, alive] {
        if (alive.expired() || !m_previewPanel) return;
        m_previewPanel->window()->orderOut();
        m_previewPanel.reset();
    });
}

void LockScreenWidgetService::showPracticePanel() {
    if (m_practicePanel) return;
    m_practiceModel = IslandViewModel::previewNowPlayingState();
    m_practiceModel->receiveCompanionPhoneBattery(0.64, false, false);
    const std::weak_ptr<char> alive = m_alive;
    LockScreenWidgetsView view { m_practiceModel, true, [this, alive](Size size) {
                                    if (!alive.expired()) practiceSizeChanged(size);
                                }, this, faceUnlock ? faceUnlock : &FaceUnlockService::shared() };
    m_practicePanel = std::make_unique<LockScreenPanel>(view);
    placePanel(*m_practicePanel, std::nullopt);
    m_practicePanel->window()->orderFrontRegardless();
}

void LockScreenWidgetService::hidePracticePanel() {
    if (m_practicePanel) m_practicePanel->window()->orderOut();
    m_practicePanel.reset();
    m_practiceModel.reset();
}

}
