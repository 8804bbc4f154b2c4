#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"

#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

namespace tarnwick {

FaceUnlockSetupFlowModel::~FaceUnlockSetupFlowModel() {
    if (m_passwordTask) m_passwordTask->cancel();
}

void FaceUnlockSetupFlowModel::attach(FaceUnlockService* service, std::weak_ptr<const void> serviceAlive) {
    m_service = service;
    m_serviceAlive = std::move(serviceAlive);
}

void FaceUnlockSetupFlowModel::cancel() {
    if (step.get() == Step::closed) return;
    if (m_passwordTask) {
        m_passwordTask->cancel();
        m_passwordTask.reset();
    }
    password = std::string();
    isBusy = false;
    error = std::nullopt;
    step = Step::closed;
    if (!m_service || m_serviceAlive.expired()) return;
    FaceUnlockService& service = *m_service;
    service.endEnrollment();
    service.enrollmentAuthorization.grantedAt = std::nullopt;
}

void FaceUnlockSetupFlowModel::submitPassword(FaceUnlockService& service) {
    if (step.get() != Step::password || password.get().empty() || isBusy.get()) return;
    isBusy = true;
    error = std::nullopt;
    std::string typed = password.get();
    const Uuid run = sessionID.get();
    // The field empties at once; the typed text lives only in the task.
    password = std::string();
    if (m_passwordTask) m_passwordTask->cancel();
    CancellationToken token;
    m_passwordTask = token;
    std::weak_ptr<const void> alive = m_alive;
    service.storePassword(std::move(typed), [this, alive, token, run](Status status) {
        if (token.isCancelled() || alive.expired()) return;
        if (sessionID.get() != run || step.get() != Step::password) return;
        isBusy = false;
        m_passwordTask.reset();
        if (status) step = Step::enroll;
        else error = status.error().localizedDescription();
    }, token);
}

}
