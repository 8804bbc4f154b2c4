#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include "Foundation/Logger.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

namespace {

const Logger& faceScanLog() {
    static const Logger log("com.tarnwick.faceunlock", "service");
    return log;
}

constexpr double kFaceScanFramesPerSecond = 10;

std::string faceCameraFailureText(FaceUnlockCamera::Failure failure) {
    using F = FaceUnlockCamera::Failure;
    switch (failure) {
    case F::unauthorized: return "Tarnwick doesn’t have camera access.";
    case F::noCamera: return "No camera is available.";
    case F::busy: return "The camera is in use by another app.";
    case F::cannotOpen: return "Couldn’t open the camera.";
    }
    return {};
}

}  // namespace

std::optional<FaceUnlockScanEvaluator::Verdict> FaceUnlockScanSession::evaluate(const std::vector<FaceUnlockFace>& faces,
                                                                                double time) {
    return state.with([&](State& s) -> std::optional<FaceUnlockScanEvaluator::Verdict> {
        if (s.finished) return std::nullopt;
        auto verdict = s.evaluator.evaluateFaces(faces, time);
        if (verdict.isAccepted()) s.finished = true;
        return verdict;
    });
}

bool FaceUnlockScanSession::finish() {
    return state.with([](State& s) { return !std::exchange(s.finished, true); });
}

FaceUnlockCamera& FaceUnlockService::camera() {
    if (!m_camera)
        m_camera = std::make_unique<FaceUnlockCamera>(m_cameraConfiguration ? *m_cameraConfiguration
                                                                            : FaceUnlockCamera::defaultConfiguration());
    return *m_camera;
}

void FaceUnlockService::refreshCameraAuthorization() {
    // The installed bundle's permissions at each reading, unless the service was given its own.
    const platform::Permissions* permissions = nullptr;
    if (m_cameraConfiguration) permissions = m_cameraConfiguration->permissions;
    else if (platform::Services::isInstalled()) permissions = platform::services().permissions.get();
    const auto status = permissions ? permissions->cameraAuthorizationStatus() : platform::CameraAuthorizationStatus::denied;
    if (status != cameraAuthorization.get()) cameraAuthorization = status;
}

bool FaceUnlockService::isCurrent(const std::shared_ptr<FaceUnlockScanSession>& session) const {
    return session && m_currentSession && m_currentSession->id == session->id;
}

void FaceUnlockService::beginScan(FaceUnlockTrigger trigger) {
    if (phase.get() != FaceUnlockPhase::idle() || m_currentSession || m_pendingScanTrigger) return;
    if (!m_hasLoadedStoredState) {
        m_pendingScanTrigger = trigger;
        needsStoredState();
        return;
    }
    if (!hasUsableProfile()) return;
    if (trigger != FaceUnlockTrigger::manual) {
        if (!isEnabled.get() || !isReady() || !profileMatchesEmbedder()) return;
        if (!(m_screenIsLocked && m_screenIsLocked()) || m_typedThisLockCycle) return;
    }
    refreshCameraAuthorization();
    if (cameraAuthorization.get() != platform::CameraAuthorizationStatus::authorized) {
        recordOutcome(FaceUnlockOutcome::cameraFailed(faceCameraFailureText(FaceUnlockCamera::Failure::unauthorized)));
        return;
    }
    if (!m_analyzer) {
        m_pendingScanTrigger = trigger;
        prepareAnalyzer(true);
        return;
    }
    const FaceUnlockProfile& p = profile->value();
    const auto policy = FaceUnlockScanPolicy::forSettings(p, strictness.get(), detectionDistance.get(),
                                                          livenessEnabled.get(), livenessMode.get());
    runScan(1, m_analyzer, policy, p, trigger);
}

void FaceUnlockService::runScan(int attempt, std::shared_ptr<FaceUnlockAnalyzer> analyzer, const FaceUnlockScanPolicy& policy,
                                const FaceUnlockProfile& profile, FaceUnlockTrigger trigger) {
    auto session = std::make_shared<FaceUnlockScanSession>(attempt, trigger, FaceUnlockScanEvaluator(policy, profile));
    m_currentSession = session;
    phase = FaceUnlockPhase::scanning(attempt);
    faceScanLog().notice("scan {} begins ({}, threshold {:.3f})", attempt, publicValue(std::string(rawValue(trigger))),
                         policy.thresholds.similarity);
    prepareTyping(trigger);
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    FaceUnlockAnalyzer::Options options;
    options.wantsPrint = true;
    options.wantsQuality = false;
    options.minimumFaceHeightForPrint = policy.thresholds.minimumFaceHeight;
    options.maximumFaces = 1;
    // The analysis queue touches only the session's evaluator; a match hops back to the main loop.
    auto handler = [analyzer, vision = m_vision, session, options, loop, alive](const platform::BgraImage& frame, double time) {
        auto found = analyzer->analyze(frame, options);
        const std::vector<FaceUnlockFace> faces = found ? std::move(found.value()) : std::vector<FaceUnlockFace> {};
        const auto verdict = session->evaluate(faces, time);
        if (!verdict || !verdict->isAccepted()) return;
        RunLoop::postIfAlive(loop, [alive, session, similarity = verdict->acceptedSimilarity] {
            if (auto self = alive.lock()) (*self)->scanMatched(session, similarity);
        });
    };
    camera().start(kFaceScanFramesPerSecond, std::move(handler), [loop, alive, session](std::optional<FaceUnlockCamera::Failure> failure) {
        if (!failure) return;
        RunLoop::postIfAlive(loop, [alive, session, failure = *failure] {
            if (auto self = alive.lock()) (*self)->cameraDidFail(session, failure);
        });
    });
    m_pendingWork.start(scanDuration, [alive, session, analyzer, policy, profile] {
        if (auto self = alive.lock()) (*self)->scanTimedOut(session, analyzer, policy, profile);
    });
}

void FaceUnlockService::scanMatched(const std::shared_ptr<FaceUnlockScanSession>& session, double similarity) {
    if (!isCurrent(session)) return;
    const bool types = session->trigger != FaceUnlockTrigger::manual;
    finishScan(types);
    recordOutcome(FaceUnlockOutcome::recognised(similarity));
    faceScanLog().notice("scan {} matched at {:.3f}", session->attempt, similarity);
    if (types) startTyping(session->trigger);
}

void FaceUnlockService::cameraDidFail(const std::shared_ptr<FaceUnlockScanSession>& session, FaceUnlockCamera::Failure failure) {
    if (!isCurrent(session) || !session->finish()) return;
    finishScan(false);
    const std::string text = faceCameraFailureText(failure);
    recordOutcome(FaceUnlockOutcome::cameraFailed(text));
    faceScanLog().error("camera failed: {}", publicValue(text));
}

void FaceUnlockService::scanTimedOut(const std::shared_ptr<FaceUnlockScanSession>& session,
                                     std::shared_ptr<FaceUnlockAnalyzer> analyzer, const FaceUnlockScanPolicy& policy,
                                     const FaceUnlockProfile& profile) {
    using S = FaceUnlockScanEvaluator::Status::Kind;
    if (!isCurrent(session) || !session->finish()) return;
    finishScan(false);
    const auto [last, best] = session->state.with([](FaceUnlockScanSession::State& s) {
        return std::pair(s.evaluator.lastStatus.kind, s.evaluator.bestSimilarity);
    });
    switch (last) {
    case S::unrecognised: recordOutcome(FaceUnlockOutcome::notRecognised(best, policy.thresholds.similarity)); break;
    case S::recognised: recordOutcome(FaceUnlockOutcome::notLive(best)); break;
    case S::tooFar: recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::tooFar)); break;
    case S::noFace:
    case S::noPrint: recordOutcome(FaceUnlockOutcome::of(FaceUnlockOutcome::Kind::noFace)); break;
    }
    faceScanLog().notice("scan {} timed out: {}", session->attempt,
                         publicValue(lastOutcome.get() ? outcomeText(*lastOutcome.get()) : std::string()));
    const bool locked = m_screenIsLocked && m_screenIsLocked();
    if (!triesTwice.get() || session->attempt != 1 || session->trigger == FaceUnlockTrigger::manual || last == S::noFace ||
        !locked)
        return;
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    const auto trigger = session->trigger;
    m_pendingWork.start(pauseBetweenAttempts, [alive, analyzer, policy, profile, trigger] {
        auto self = alive.lock();
        if (!self) return;
        FaceUnlockService& s = **self;
        if (s.phase.get() != FaceUnlockPhase::idle() || !s.isEnabled.get() || s.m_typedThisLockCycle ||
            !(s.m_screenIsLocked && s.m_screenIsLocked()))
            return;
        s.runScan(2, analyzer, policy, profile, trigger);
    });
}

void FaceUnlockService::finishScan(bool keepTyping) {
    m_pendingWork.cancel();
    if (!keepTyping) cancelTyping();
    m_currentSession.reset();
    if (m_camera) m_camera->stop();
    phase = FaceUnlockPhase::idle();
    releaseAnalyzerIfIdle();
}

}
