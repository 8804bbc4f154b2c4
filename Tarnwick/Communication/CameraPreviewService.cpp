#include "Tarnwick/Communication/CameraPreviewService.hpp"

#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

CameraPreviewService::Configuration CameraPreviewService::defaultConfiguration() {
    Configuration c;
    if (!platform::Services::isInstalled()) return c;
    auto& s = platform::Services::current();
    c.camera = s.camera.get();
    c.permissions = s.permissions.get();
    c.yieldForPrompt = [](std::function<bool()> until) { (void)SystemPromptYield::yield(std::move(until)); };
    return c;
}

CameraPreviewService::CameraPreviewService() : CameraPreviewService(defaultConfiguration()) {}

CameraPreviewService::CameraPreviewService(Configuration configuration) : m_configuration(std::move(configuration)) {}

CameraPreviewService::~CameraPreviewService() {
    m_watchdog.invalidate();
    // The session stops on its queue even though the service is gone.
    auto shared = m_shared;
    shared->queue.async([shared] {
        if (shared->session && shared->session->isRunning()) shared->session->stopRunning();
    });
}

std::optional<std::string> CameraPreviewService::failureText(platform::CameraSetupFailure f) {
    switch (f) {
    case platform::CameraSetupFailure::noDevice: return noDeviceText;
    case platform::CameraSetupFailure::cannotOpen: return cannotOpenText;
    case platform::CameraSetupFailure::inUse: return inUseText;
    case platform::CameraSetupFailure::unknown: return std::nullopt;
    }
    return std::nullopt;
}

void CameraPreviewService::setFailure(std::optional<std::string> text) {
    if (failure.get() != text) failure.set(std::move(text));
}

void CameraPreviewService::start() {
    m_wantsRunning = true;
    auto* permissions = m_configuration.permissions;
    const auto status = permissions ? permissions->cameraAuthorizationStatus() : platform::CameraAuthorizationStatus::authorized;
    switch (status) {
    case platform::CameraAuthorizationStatus::notDetermined: {
        if (m_configuration.yieldForPrompt)
            m_configuration.yieldForPrompt([permissions] {
                return permissions->cameraAuthorizationStatus() != platform::CameraAuthorizationStatus::notDetermined;
            });
        std::weak_ptr<int> alive = m_alive;
        permissions->requestCameraAccess([this, alive](bool granted) {
            MainQueue::shared().async([this, alive, granted] {
                if (alive.lock() && granted && m_wantsRunning) startOnQueue();
            });
        });
        break;
    }
    case platform::CameraAuthorizationStatus::authorized: startOnQueue(); break;
    case platform::CameraAuthorizationStatus::denied: break;
    // This desktop answers restricted when the computer has no video device at all.
    case platform::CameraAuthorizationStatus::restricted: setFailure(noDeviceText); break;
    }
}

void CameraPreviewService::startOnQueue() {
    if (!m_shared->session && m_configuration.camera) {
        m_shared->session = m_configuration.camera->makeSession();
        if (m_shared->session) {
            std::weak_ptr<Shared> weakShared = m_shared;
            std::weak_ptr<int> alive = m_alive;
            m_shared->session->onFrame = [this, weakShared, alive](const platform::Bitmap& frame) {
                auto shared = weakShared.lock();
                if (!shared) return;
                {
                    std::lock_guard lock(shared->frameLock);
                    shared->frame = frame;
                }
                const bool first = !shared->sawFrame.exchange(true);
                const bool wasPending = shared->framePending.exchange(true);
                if (!first && wasPending) return;
                MainQueue::shared().async([this, alive, weakShared, first] {
                    if (!alive.lock()) return;
                    if (auto s = weakShared.lock()) s->framePending = false;
                    if (first) markFirstFrame();
                    noteFrame();
                });
            };
        }
    }
    std::weak_ptr<int> alive = m_alive;
    auto shared = m_shared;
    shared->queue.async([this, alive, shared] {
        std::optional<std::string> message;
        if (!shared->configured) {
            if (!shared->session) {
                message = noDeviceText;
            } else if (const auto failed = shared->session->configure()) {
                message = failureText(*failed);
            } else {
                shared->configured = true;
            }
        }
        if (!shared->configured) {
            MainQueue::shared().async([this, alive, message] {
                if (alive.lock()) setFailure(message.value_or(cannotStartText));
            });
            return;
        }
        shared->sawFrame = false;
        if (!shared->session->isRunning()) shared->session->startRunning();
        MainQueue::shared().async([this, alive] {
            if (alive.lock()) armFirstFrameWatchdog();
        });
    });
}

void CameraPreviewService::armFirstFrameWatchdog() {
    if (!m_wantsRunning) return;
    setFailure(std::nullopt);
    const std::uint64_t generation = ++m_startGeneration;
    std::weak_ptr<int> alive = m_alive;
    m_watchdog.invalidate();
    m_watchdog = Timer::scheduled(firstFrameTimeout, false, 0, [this, alive, generation] {
        if (!alive.lock()) return;
        if (m_wantsRunning && m_startGeneration == generation && !isRunning.get()) setFailure(noVideoText);
    });
}

void CameraPreviewService::markFirstFrame() {
    if (!m_wantsRunning) return;
    setFailure(std::nullopt);
    if (!isRunning.get()) isRunning.set(true);
}

void CameraPreviewService::noteFrame() {
    if (m_wantsRunning) frameSerial.set(frameSerial.get() + 1);
}

void CameraPreviewService::stop() {
    m_wantsRunning = false;
    ++m_startGeneration;
    m_watchdog.invalidate();
    if (isRunning.get()) isRunning.set(false);
    setFailure(std::nullopt);
    auto shared = m_shared;
    shared->queue.async([shared] {
        shared->sawFrame = false;
        {
            std::lock_guard lock(shared->frameLock);
            shared->frame = {};
        }
        if (shared->session && shared->session->isRunning()) shared->session->stopRunning();
    });
}

platform::Bitmap CameraPreviewService::latestFrame() const {
    std::lock_guard lock(m_shared->frameLock);
    return m_shared->frame;
}

}
