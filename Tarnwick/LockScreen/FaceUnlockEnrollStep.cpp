/*
 * Carries the enroll page from the owner check through camera access to a running enrollment, and
 * finally saves the result and moves the flow to done. The service answers through callbacks that
 * may come after the page has closed or been restarted. Each path therefore checks that its
 * objects still exist and that the run it began in is still the current one before acting on the
 * answer.
 */
#include "Tarnwick/LockScreen/FaceUnlockEnrollStep.hpp"

#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"

namespace tarnwick {

namespace {
constexpr const char* kFaceSavePrefix = "Couldn’t save your face: ";
}

FaceUnlockEnrollStep::FaceUnlockEnrollStep(FaceUnlockSetupFlowModel& flow, FaceUnlockService& service)
    : m_flow(flow), m_service(service) {}

FaceUnlockEnrollStep::~FaceUnlockEnrollStep() {
    if (m_preparing) m_preparing->cancel();
}

// A run is identified by the flow's session ID, so an answer meant for an earlier run fails here
// even when the flow is on the enroll step again.
bool FaceUnlockEnrollStep::isCurrentRun(const Uuid& run) const {
    return m_flow.step.get() == FaceUnlockSetupFlowModel::Step::enroll && m_flow.sessionID.get() == run;
}

void FaceUnlockEnrollStep::retry() {
    attempt = attempt.get() + 1;
    prepare();
}

void FaceUnlockEnrollStep::prepare() {
    // A retry replaces the earlier attempt: its token is cancelled, so a late answer to it is
    // ignored.
    if (m_preparing) m_preparing->cancel();
    CancellationToken token;
    m_preparing = token;
    const Uuid run = m_flow.sessionID.get();
    m_flow.error = std::nullopt;
    // A recent owner check is reused, and the camera is decided without asking again.
    if (m_service.enrollmentAuthorization.isFresh(Date::now())) {
        decideCamera(run, token);
        return;
    }
    ownerCheck = OwnerCheck::asking;
    std::weak_ptr<const int> alive = m_alive;
    m_service.authorizeEnrollment([this, alive, run, token](Status granted) {
        // The lifetime check must stay first, because the lines after it reach through this.
        if (alive.expired() || token.isCancelled()) return;
        if (!granted) {
            if (isCurrentRun(run)) {
                m_flow.error = granted.error().localizedDescription();
                ownerCheck = OwnerCheck::refused;
            }
            return;
        }
        if (!isCurrentRun(run)) return;
        ownerCheck = std::nullopt;
        decideCamera(run, token);
    });
}

void FaceUnlockEnrollStep::decideCamera(const Uuid& run, CancellationToken token) {
    std::weak_ptr<const int> alive = m_alive;
    // Shared by the direct path and the one after the permission prompt, so it repeats all the
    // checks: the page may have changed while the prompt was open.
    auto decide = [this, alive, run, token] {
        if (alive.expired() || token.isCancelled() || !isCurrentRun(run)) return;
        m_service.refreshCameraAuthorization();
        if (m_service.cameraAuthorization.get() == platform::CameraAuthorizationStatus::authorized) {
            cameraDenied = false;
            session = m_service.startEnrollment();
        } else {
            cameraDenied = true;
        }
    };
    m_service.refreshCameraAuthorization();
    if (m_service.cameraAuthorization.get() != platform::CameraAuthorizationStatus::notDetermined) {
        decide();
        return;
    }
    // The answer itself is ignored; decide() goes by the refreshed status.
    m_service.requestCameraAccess([this, alive, decide](bool) {
        if (alive.expired()) return;
        m_service.refreshCameraAuthorization();
        decide();
    });
}

void FaceUnlockEnrollStep::finish() {
    const auto mine = session.get();
    // Saving needs the service's current enrollment to be the one this page started.
    if (m_flow.step.get() != FaceUnlockSetupFlowModel::Step::enroll || !mine || m_service.enrollment.get() != mine) return;
    const Uuid run = m_flow.sessionID.get();
    std::weak_ptr<const int> alive = m_alive;
    // The save is not cancelled with the page; it checks the run after each wait.
    FaceUnlockSetupFlowModel* flow = &m_flow;
    // Flow and service are captured apart from this, because the save may complete after the page
    // is gone while the flow lives on.
    FaceUnlockService* service = &m_service;
    std::weak_ptr<const void> flowAlive = m_flow.lifetime();
    m_service.authorizeEnrollment([this, alive, flow, flowAlive, service, run, mine](Status granted) {
        if (flowAlive.expired()) return;
        const bool current = flow->step.get() == FaceUnlockSetupFlowModel::Step::enroll && flow->sessionID.get() == run;
        if (!granted) {
            if (current) flow->error = kFaceSavePrefix + granted.error().localizedDescription();
            return;
        }
        // Checked again after the wait, so an enrollment that has since replaced this one is not
        // saved in its place.
        if (!current || service->enrollment.get() != mine) return;
        auto saved = service->finishEnrollment();
        if (!saved) {
            if (flow->step.get() == FaceUnlockSetupFlowModel::Step::enroll && flow->sessionID.get() == run)
                flow->error = kFaceSavePrefix + saved.error().localizedDescription();
            return;
        }
        // The page may be gone by now, so its field is touched only if it still exists. Once
        // cleared, disappear() finds no enrollment to end.
        if (!alive.expired()) session.set(nullptr);
        flow->step = FaceUnlockSetupFlowModel::Step::done;
    });
}

void FaceUnlockEnrollStep::disappear() {
    if (m_preparing) m_preparing->cancel();
    if (auto mine = session.get()) m_service.endEnrollment(mine.get());
}

}
