/*
 * Runs the camera session on one serial queue and the frame handler on another. A captured frame
 * goes from the session's callback to the camera queue, where it refreshes the preview and passes
 * the rate limit, and then to the analysis queue, where the handler is looked up again and called.
 * Starting, stopping and preview requests also go through the camera queue, so their session work
 * happens in the order of the calls. The handler is the one piece both queues and outside callers
 * touch, and deliveryLock guards it together with the analysing flag.
 */
#include "Tarnwick/LockScreen/FaceUnlockCamera.hpp"

#include <algorithm>
#include <chrono>

#include "Foundation/RunLoop.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

// Blocks queued by the public methods hold this strongly, so they can finish after the camera is
// gone. The session's callbacks hold it weakly: this struct owns the session, and a strong
// reference back would keep both alive for ever.
struct FaceUnlockCamera::Shared {
    explicit Shared(Configuration c) : configuration(std::move(c)) {}
    Configuration configuration;
    Logger log { "com.tarnwick.faceunlock", "camera" };
    SerialQueue queue { "tarnwick.faceunlock.camera" };
    SerialQueue analysisQueue { "tarnwick.faceunlock.analysis" };

    // Camera queue only.
    std::shared_ptr<platform::CameraSession> session;
    // Survives stop(), so a later start skips the device setup unless the device was lost.
    bool configured { false };
    double frameInterval { 0.125 };
    // Presentation time of the last frame handed on; negative means none yet, which lets the next
    // frame through at once.
    double lastDelivery { -1 };
    std::shared_ptr<FaceUnlockCameraPreview> preview;

    // Under deliveryLock.
    std::mutex deliveryLock;
    FrameHandler handler;
    // Uptime at which start was called; the first delivered frame takes it to log the delay, and
    // later frames find it empty.
    std::optional<double> firstFrameRequestedAt;
    // True from the hand-off of a frame until its handler has returned, so at most one frame is
    // with the analysis queue.
    bool analysing { false };

    // A captured frame waits for the camera queue; later ones are discarded meanwhile, as late frames.
    std::atomic<bool> framePending { false };
    // The configured device went away: the next start configures again.
    std::atomic<bool> deviceLost { false };

    double now() const { return configuration.uptime ? configuration.uptime() : 0; }
};

namespace {

double faceCameraSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Any built-in camera wins over any external one, and within a kind the first listed wins. The
// default device is the last resort and may itself be absent.
std::optional<platform::CameraDevice> faceCameraDeviceChoice(const platform::Camera& camera) {
    const auto devices = camera.devices();
    for (const auto kind : { platform::CameraDeviceKind::builtIn, platform::CameraDeviceKind::external })
        for (const auto& d : devices)
            if (d.kind == kind) return d;
    return camera.defaultDevice();
}

}

// Camera queue: the throttle and the hand-off of one frame.
static void faceCameraHandleFrame(const std::shared_ptr<FaceUnlockCamera::Shared>& s, const platform::CameraFrame& frame) {
    // Comes before the rate limit and the busy check, so the live view is not slowed to the
    // analysis rate.
    if (s->preview && !frame.mirroredPreview.isNull()) s->preview->show(frame.mirroredPreview);
    if (frame.image.isNull()) return;
    const double t = frame.presentationTime;
    // With an interval of 0.125 and a last delivery at 10.0, a frame at 10.1 is dropped and one at
    // 10.125 passes. The added microsecond keeps rounding from rejecting a frame that is exactly
    // on time.
    if (s->lastDelivery >= 0 && t - s->lastDelivery + 0.000001 < s->frameInterval) return;
    {
        std::lock_guard lock(s->deliveryLock);
        // A frame dropped here does not move lastDelivery, so the next one after the handler
        // returns need not wait out another interval.
        if (!s->handler || s->analysing) return;
        s->analysing = true;
    }
    s->lastDelivery = t;
    std::weak_ptr<FaceUnlockCamera::Shared> weak = s;
    const platform::BgraImage image = frame.image;
    s->analysisQueue.async([weak, image, t] {
        auto shared = weak.lock();
        if (!shared) return;
        FaceUnlockCamera::FrameHandler handler;
        std::optional<double> requestedAt;
        {
            std::lock_guard lock(shared->deliveryLock);
            // Read again because stop() may have cleared it since the hand-off. The copy is called
            // after the lock is released, so a handler can itself call stop(), which takes the
            // same lock, without deadlocking.
            handler = shared->handler;
            if (handler) {
                requestedAt = shared->firstFrameRequestedAt;
                shared->firstFrameRequestedAt.reset();
            }
        }
        if (handler) {
            if (requestedAt)
                shared->log.notice("camera first frame delivered in {:.1f} ms", (shared->now() - *requestedAt) * 1000.0);
            handler(image, t);
        }
        // Runs even when the handler was gone; otherwise the flag would stay set and no later
        // frame would get past the busy check.
        std::lock_guard lock(shared->deliveryLock);
        shared->analysing = false;
    });
}

// A new session with this camera's callbacks: at creation, then on the camera queue.
static void faceCameraMakeSession(const std::shared_ptr<FaceUnlockCamera::Shared>& s) {
    s->session = s->configuration.camera ? s->configuration.camera->makeSession() : nullptr;
    if (!s->session) return;
    std::weak_ptr<FaceUnlockCamera::Shared> weak = s;
    s->session->onTimedFrame = [weak](const platform::CameraFrame& frame) {
        auto shared = weak.lock();
        // The exchange both tests and claims the single waiting place: a frame that arrives while
        // another is still queued is discarded, so a slow camera queue builds up no backlog.
        if (!shared || shared->framePending.exchange(true)) return;
        shared->queue.async([weak, frame] {
            auto s2 = weak.lock();
            if (!s2) return;
            // Cleared before the frame is handled, so one newer frame can already wait in line
            // during that work.
            s2->framePending = false;
            faceCameraHandleFrame(s2, frame);
        });
    };
    // Just raises an atomic flag and leaves the session alone; the next start reads it on the
    // camera queue and replaces the session there.
    s->session->onDeviceLost = [weak] {
        if (auto shared = weak.lock()) shared->deviceLost = true;
    };
}

// Camera queue: none on success.
static std::optional<FaceUnlockCamera::Failure> faceCameraConfigure(const std::shared_ptr<FaceUnlockCamera::Shared>& s) {
    using Failure = FaceUnlockCamera::Failure;
    auto* permissions = s->configuration.permissions;
    // Permission is checked before the hardware, so a computer with neither reports unauthorized
    // rather than noCamera.
    if (!permissions || permissions->cameraAuthorizationStatus() != platform::CameraAuthorizationStatus::authorized)
        return Failure::unauthorized;
    if (!s->configuration.camera || !s->session) return Failure::noCamera;
    const auto device = faceCameraDeviceChoice(*s->configuration.camera);
    if (!device) return Failure::noCamera;
    if (const auto failed = s->session->configure(*device, FaceUnlockCamera::frameWidth, FaceUnlockCamera::frameHeight)) {
        switch (*failed) {
        case platform::CameraSetupFailure::noDevice: return Failure::noCamera;
        case platform::CameraSetupFailure::inUse: return Failure::busy;
        case platform::CameraSetupFailure::cannotOpen:
        case platform::CameraSetupFailure::unknown: {
            const std::string why = s->session->failureDescription();
            if (!why.empty()) s->log.error("camera input failed: {}", publicValue(why));
            return Failure::cannotOpen;
        }
        }
        return Failure::cannotOpen;
    }
    // Reached on success alone, so after a failure the next start goes through the whole setup
    // again.
    s->configured = true;
    s->log.notice("camera configured: {}", publicValue(device->name));
    return std::nullopt;
}

FaceUnlockCamera::Configuration FaceUnlockCamera::defaultConfiguration() {
    Configuration c;
    c.uptime = faceCameraSteadySeconds;
    c.yieldForPrompt = [](std::function<bool()> until) { (void)SystemPromptYield::yield(std::move(until)); };
    // Camera and permissions stay null here, and a start with this configuration completes with
    // unauthorized.
    if (!platform::Services::isInstalled()) return c;
    auto& services = platform::Services::current();
    c.camera = services.camera.get();
    c.permissions = services.permissions.get();
    return c;
}

double FaceUnlockCamera::frameIntervalOnQueue() const { return m_shared->frameInterval; }
bool FaceUnlockCamera::drainQueue(double seconds) { return m_shared->queue.drain(seconds); }
bool FaceUnlockCamera::drainAnalysisQueue(double seconds) { return m_shared->analysisQueue.drain(seconds); }

FaceUnlockCamera::FaceUnlockCamera() : FaceUnlockCamera(defaultConfiguration()) {}

FaceUnlockCamera::FaceUnlockCamera(Configuration configuration)
    : m_shared(std::make_shared<Shared>(std::move(configuration))) {
    if (!m_shared->configuration.uptime) m_shared->configuration.uptime = faceCameraSteadySeconds;
    // No other thread can know the new object yet, so the session can be made here without going
    // through the camera queue.
    faceCameraMakeSession(m_shared);
}

FaceUnlockCamera::~FaceUnlockCamera() {
    std::lock_guard lock(m_shared->deliveryLock);
    m_shared->handler = nullptr;
    m_shared->firstFrameRequestedAt.reset();
}

void FaceUnlockCamera::start(double framesPerSecond, FrameHandler handler, Completion completion) {
    // Taken before queueing, so the logged times include any wait for the camera queue.
    const double requestedAt = m_shared->now();
    auto s = m_shared;
    s->queue.async([s, framesPerSecond, requestedAt, handler = std::move(handler), completion = std::move(completion)] {
        // Rates below 1 are raised to 1: 8 frames per second gives 0.125 seconds, and 0.5 gives 1
        // second, not 2.
        s->frameInterval = 1.0 / std::max(1.0, framesPerSecond);
        {
            std::lock_guard lock(s->deliveryLock);
            s->handler = handler;
            s->firstFrameRequestedAt = requestedAt;
        }
        s->lastDelivery = -1;
        // The flag is consumed only if a device was configured. The old session is stopped before
        // being replaced, and clearing configured sends the code into the setup below.
        if (s->configured && s->deviceLost.exchange(false)) {
            // The device went away since it was configured: a new session finds the camera there is now.
            s->log.notice("camera device went away; configuring again");
            if (s->session && s->session->isRunning()) s->session->stopRunning();
            s->configured = false;
            faceCameraMakeSession(s);
        }
        if (!s->configured) {
            if (const auto failure = faceCameraConfigure(s)) {
                {
                    // Drops the handler stored above, so a failed start leaves no consumer behind.
                    std::lock_guard lock(s->deliveryLock);
                    s->handler = nullptr;
                    s->firstFrameRequestedAt.reset();
                }
                if (completion) completion(failure);
                return;
            }
        }
        // A start while the session already runs just swaps the handler and the rate.
        if (!s->session->isRunning()) s->session->startRunning();
        s->log.notice("camera session ready in {:.1f} ms", (s->now() - requestedAt) * 1000.0);
        if (completion) completion(std::nullopt);
    });
}

void FaceUnlockCamera::stop() {
    auto s = m_shared;
    {
        // Cleared here so that frames already under way find no handler, and again on the camera
        // queue because a start queued earlier may store its handler in between. A handler call
        // that has already begun is not interrupted.
        std::lock_guard lock(s->deliveryLock);
        s->handler = nullptr;
        s->firstFrameRequestedAt.reset();
    }
    s->queue.async([s] {
        {
            std::lock_guard lock(s->deliveryLock);
            s->handler = nullptr;
            s->firstFrameRequestedAt.reset();
        }
        if (s->session && s->session->isRunning()) s->session->stopRunning();
    });
}

void FaceUnlockCamera::withPreviewLayer(std::function<void(std::shared_ptr<FaceUnlockCameraPreview>)> use) {
    auto s = m_shared;
    s->queue.async([s, use = std::move(use)] {
        // Made on the camera queue because frame handling reads this field there without a lock.
        // Later calls share the same preview.
        if (!s->preview) s->preview = std::make_shared<FaceUnlockCameraPreview>();
        MainQueue::shared().async([preview = s->preview, use] {
            if (use) use(preview);
        });
    });
}

void FaceUnlockCamera::requestAccess(const Configuration& configuration, std::function<void(bool)> completion) {
    auto* permissions = configuration.permissions;
    if (!permissions) {
        // Even this immediate refusal is queued, so the completion does not run inside the caller.
        MainQueue::shared().async([completion] {
            if (completion) completion(false);
        });
        return;
    }
    // The island yields only when a prompt can appear, and the condition it is given turns true
    // once the user has decided.
    if (permissions->cameraAuthorizationStatus() == platform::CameraAuthorizationStatus::notDetermined &&
        configuration.yieldForPrompt)
        configuration.yieldForPrompt([permissions] {
            return permissions->cameraAuthorizationStatus() != platform::CameraAuthorizationStatus::notDetermined;
        });
    permissions->requestCameraAccess([completion](bool granted) {
        MainQueue::shared().async([completion, granted] {
            if (completion) completion(granted);
        });
    });
}

}
