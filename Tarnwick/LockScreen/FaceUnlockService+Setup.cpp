#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/Logger.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/Passwords/OwnerPasswordPrompt.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"

namespace tarnwick {

namespace {

const Logger& faceSetupLog() {
    static const Logger log("com.tarnwick.faceunlock", "service");
    return log;
}

Error faceSetupCancelled() { return Error(kFaceUnlockCancelledDomain, 1, "Cancelled."); }

// The owner's own refusals and cancels; any other error passes on as it came.
bool faceSetupOwnerDeclined(const Error& error) {
    namespace e = platform::ownerAuthenticationError;
    return error.domain == e::domain && (error.code == e::userCancel || error.code == e::systemCancel || error.code == e::appCancel);
}

}  // namespace

bool FaceEnrollmentAuthorization::isFresh(Date now) const {
    if (!grantedAt) return false;
    const double age = now.timeIntervalSince(*grantedAt);
    return age >= 0 && age < lifetime;
}

platform::OwnerAuthentication* FaceUnlockService::ownerCheck() {
    if (!m_ownerAuthentication && platform::Services::isInstalled()) m_ownerAuthentication = platform::services().ownerAuthentication;
    return m_ownerAuthentication.get();
}

void FaceUnlockService::askOwner(const char* reason,
                                 std::function<void(Result<std::shared_ptr<const platform::AuthenticationContext>>)> done) {
    authenticationRequestCount = authenticationRequestCount.get() + 1;
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    auto refuse = [this, alive](Error error) -> Error {
        if (!alive.expired()) authenticationRequestCount = authenticationRequestCount.get() - 1;
        return error;
    };
    if (!m_ownerPrompt) m_ownerPrompt = OwnerPasswordSheet::shared();
    platform::OwnerAuthentication* check = ownerCheck();
    if (!check) {
        done(refuse(makeError(FaceUnlockSecretsFailure::notAuthorized)));
        return;
    }
    m_ownerPrompt->ask({ reason, std::nullopt }, [alive, refuse, done](std::optional<std::string> password) mutable {
        if (alive.expired()) {
            if (password) platform::wipeText(*password);
            return;
        }
        if (!password) return done(refuse(makeError(FaceUnlockSecretsFailure::notAuthorized)));
        platform::OwnerAuthentication* check = (*alive.lock())->ownerCheck();
        if (!check) {
            platform::wipeText(*password);
            return done(refuse(makeError(FaceUnlockSecretsFailure::notAuthorized)));
        }
        check->check(std::move(*password), [alive, refuse, done](platform::OwnerAuthentication::Answer answer) {
            if (alive.expired()) return;
            if (answer) return done(std::move(answer.value()));
            if (faceSetupOwnerDeclined(answer.error())) return done(refuse(makeError(FaceUnlockSecretsFailure::notAuthorized)));
            done(refuse(answer.error()));
        });
    });
}

// ---- Attaching the flow

FaceUnlockSetupFlowModel* FaceUnlockService::setupFlow() const { return m_setupFlowAlive.expired() ? nullptr : m_setupFlow; }

void FaceUnlockService::beginSetup(FaceUnlockSetupFlowModel& flow, std::optional<FaceUnlockSetupFlowModel::Step> step) {
    using Step = FaceUnlockSetupFlowModel::Step;
    if (FaceUnlockSetupFlowModel* attached = setupFlow(); attached && attached != &flow) attached->cancel();
    m_setupFlow = &flow;
    m_setupFlowAlive = flow.lifetime();
    flow.attach(this, std::weak_ptr<const void>(m_alive));
    const Step after = step ? *step : hasCredential.get() ? Step::enroll : Step::password;
    flow.cancel();
    flow.sessionID = Uuid::random();
    flow.stepAfterIntro = after;
    flow.step = Step::intro;
}

// ---- The password and the owner's grants

void FaceUnlockService::storePassword(std::string password, Done done, CancellationToken cancel) {
    platform::OwnerAuthentication* check = ownerCheck();
    if (!check) {
        platform::wipeText(password);
        done(makeError(FaceUnlockSecretsFailure::directoryUnavailable));
        return;
    }
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    FaceUnlockSecrets::verifyLoginPassword(*check, std::move(password), [this, alive, done, cancel](
                                                                              Result<std::shared_ptr<const FaceUnlockSecrets::Context>> verified) {
        if (alive.expired()) return;
        if (!verified) return done(verified.error());
        if (cancel.isCancelled()) return done(faceSetupCancelled());
        // The password just accepted is the owner's confirmation; the counter covers the store.
        authenticationRequestCount = authenticationRequestCount.get() + 1;
        const auto lower = [this] { authenticationRequestCount = authenticationRequestCount.get() - 1; };
        const int days = int(reauthorizeDays.get());
        auto context = verified.value();
        auto secrets = m_secrets;
        const RunLoop* loop = &RunLoop::main();
        m_storedStateQueue->async([secrets, context, days, loop, alive, done, cancel, lower]() {
            auto stored = std::make_shared<Status>(secrets->storeCredential(context->password(), days, context.get(), Date::now()));
            RunLoop::postIfAlive(loop, [alive, stored, done, lower] {
                auto self = alive.lock();
                if (!self) return;
                FaceUnlockService& s = **self;
                if (!*stored) {
                    lower();
                    faceSetupLog().error("storing the password failed: {}", publicValue(stored->error().localizedDescription()));
                    return done(stored->error());
                }
                s.needsPasswordRefresh = false;
                s.m_hasRecheckedPausedPassword = false;
                s.enrollmentAuthorization.grantedAt = Date::now();
                faceSetupLog().notice("password stored");
                s.loadStoredState([alive, done, lower] {
                    if (alive.expired()) return;
                    lower();
                    done(Status());
                });
            });
        });
    });
}

void FaceUnlockService::authorizeEnrollment(Done done) {
    if (enrollmentAuthorization.isFresh(Date::now())) {
        done(Status());
        return;
    }
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    askOwner(authorizeEnrollmentReason, [this, alive, done](Result<std::shared_ptr<const platform::AuthenticationContext>> answer) {
        if (alive.expired()) return;
        if (!answer) return done(answer.error());
        enrollmentAuthorization.grantedAt = Date::now();
        authenticationRequestCount = authenticationRequestCount.get() - 1;
        done(Status());
    });
}

void FaceUnlockService::renewAuthorization(Done done) {
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    askOwner(renewAuthorizationReason, [this, alive, done](Result<std::shared_ptr<const platform::AuthenticationContext>> answer) {
        if (alive.expired()) return;
        if (!answer) return done(answer.error());
        const int days = int(reauthorizeDays.get());
        auto context = answer.value();
        auto secrets = m_secrets;
        const RunLoop* loop = &RunLoop::main();
        m_storedStateQueue->async([secrets, context, days, loop, alive, done] {
            auto renewed = std::make_shared<Status>(secrets->reauthorize(days, *context, Date::now()));
            RunLoop::postIfAlive(loop, [alive, renewed, done] {
                auto self = alive.lock();
                if (!self) return;
                FaceUnlockService& s = **self;
                const auto lower = [&s] { s.authenticationRequestCount = s.authenticationRequestCount.get() - 1; };
                if (!*renewed) {
                    lower();
                    return done(renewed->error());
                }
                s.loadStoredState([alive, done] {
                    auto self = alive.lock();
                    if (!self) return;
                    (*self)->authenticationRequestCount = (*self)->authenticationRequestCount.get() - 1;
                    done(Status());
                });
            });
        });
    });
}

// ---- Enrolment

std::shared_ptr<FaceEnrollmentSession> FaceUnlockService::startEnrollment() {
    if (auto running = enrollment.get()) {
        cancelScan("enrolling");
        return running;
    }
    auto session = std::make_shared<FaceEnrollmentSession>(camera());
    enrollment = session;
    cancelScan("enrolling");
    session->start();
    if (m_analyzer) session->setAnalyzer(m_analyzer);
    else prepareAnalyzer(true);
    return session;
}

void FaceUnlockService::endEnrollment(const FaceEnrollmentSession* session) {
    if (session && enrollment.get().get() != session) return;
    if (auto running = enrollment.get()) running->stop();
    if (enrollment.get()) enrollment.set(nullptr);
    releaseAnalyzerIfIdle();
}

void FaceUnlockService::requestCameraAccess(std::function<void(bool)> done) {
    FaceUnlockCamera::requestAccess(m_cameraConfiguration ? *m_cameraConfiguration : FaceUnlockCamera::defaultConfiguration(),
                                    std::move(done));
}

Status FaceUnlockService::saveProfile(const FaceUnlockProfile& p) {
    auto saved = m_secrets->saveProfile(p);
    if (!saved) return makeKeychainError(saved.error());
    return Status();
}

void FaceUnlockService::rereadStoredState() {
    ++m_storedStateGeneration;
    refreshCameraAuthorization();
    FaceUnlockStoredState state;
    state.profile = m_secrets->loadProfile();
    state.hasCredential = FaceUnlockKeychain::exists(m_secrets->keychain(), FaceUnlockKeychain::Item::credential);
    state.authorizedUntil = m_secrets->authorizedUntil(Date::now());
    applyStoredState(state);
}

Status FaceUnlockService::finishEnrollment() {
    const auto session = enrollment.get();
    if (!session) return Status();
    if (!enrollmentAuthorization.isFresh(Date::now())) return makeError(FaceUnlockSecretsFailure::notAuthorized);
    FaceUnlockProfile made;
    made.version = 1;
    made.prints = session->prints();
    made.kind = made.prints.empty() ? std::string() : made.prints.front().kind;
    made.createdAt = Date::now();
    made.selfSimilarity = FaceUnlockProfile::selfSimilarityOf(made.prints);
    if (made.prints.size() < 3) return makeError(FaceUnlockSecretsFailure::corrupt);
    if (auto saved = saveProfile(made); !saved) return saved;
    enrollmentAuthorization.grantedAt = std::nullopt;
    rereadStoredState();
    if (hasCredential.get()) isEnabled = true;
    endEnrollment();
    faceSetupLog().notice("enrolled {} prints, self-similarity {:.3f}", made.prints.size(), made.selfSimilarity);
    return Status();
}

void FaceUnlockService::removeEverything() {
    cancelScan("removed");
    if (auto running = enrollment.get()) running->stop();
    if (enrollment.get()) enrollment.set(nullptr);
    releaseAnalyzerIfIdle();
    enrollmentAuthorization.grantedAt = std::nullopt;
    m_secrets->removeAll();
    isEnabled = false;
    needsPasswordRefresh = false;
    lastOutcome = std::nullopt;
    lastOutcomeDate = std::nullopt;
    rereadStoredState();
    faceSetupLog().notice("everything removed");
}

}
