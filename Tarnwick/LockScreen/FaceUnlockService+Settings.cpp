#include "Tarnwick/LockScreen/FaceUnlockService.hpp"

#include <cmath>

#include "Foundation/PlistValue.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"

namespace tarnwick {

namespace {

namespace faceKeys {
constexpr const char* enabled = "tarnwick.faceUnlock.enabled.v1";
constexpr const char* strictness = "tarnwick.faceUnlock.strictness.v1";
constexpr const char* distance = "tarnwick.faceUnlock.distance.v1";
constexpr const char* livenessEnabled = "tarnwick.faceUnlock.livenessEnabled.v1";
constexpr const char* livenessMode = "tarnwick.faceUnlock.livenessMode.v1";
constexpr const char* scansOnWake = "tarnwick.faceUnlock.scansOnWake.v1";
constexpr const char* scansOnLock = "tarnwick.faceUnlock.scansOnLock.v1";
constexpr const char* scansOnSpacebar = "tarnwick.faceUnlock.scansOnSpacebar.v1";
constexpr const char* triesTwice = "tarnwick.faceUnlock.triesTwice.v1";
constexpr const char* haptic = "tarnwick.faceUnlock.haptic.v1";
constexpr const char* reauthorizeDays = "tarnwick.faceUnlock.reauthorizeDays.v1";
constexpr const char* acknowledgedCaveats = "tarnwick.faceUnlock.acknowledgedCaveats.v1";
}

// A value used only when it has the right type; the default otherwise.
double faceNumberSetting(const UserDefaults& d, const char* key, double fallback) {
    const auto v = d.object(key);
    if (!v || !v->isNumber()) return fallback;
    return v->numberValue().value_or(fallback);
}

bool faceBooleanSetting(const UserDefaults& d, const char* key, bool fallback) {
    const auto v = d.object(key);
    if (!v) return fallback;
    return v->bridgedBoolean().value_or(fallback);
}

std::int64_t faceIntegerSetting(const UserDefaults& d, const char* key, std::int64_t fallback) {
    const auto v = d.object(key);
    if (!v) return fallback;
    if (v->integer()) return d.integer(key);
    // A whole real number is an integer as the store bridges numbers.
    if (const double* r = v->real(); r && std::isfinite(*r) && std::trunc(*r) == *r && std::fabs(*r) < 9.0e15)
        return static_cast<std::int64_t>(*r);
    return fallback;
}

template <class T, class Write> void persistOnSet(Published<T>& property, Write write) {
    property.onDidSet([&property, write](const T&) { write(property.get()); });
}

}  // namespace

void FaceUnlockService::readSettings() {
    const UserDefaults& d = *m_defaults;
    isEnabled = d.boolForKey(faceKeys::enabled);
    strictness = faceNumberSetting(d, faceKeys::strictness, 0.5);
    detectionDistance = faceNumberSetting(d, faceKeys::distance, 0.3);
    livenessEnabled = faceBooleanSetting(d, faceKeys::livenessEnabled, true);
    const auto mode = d.object(faceKeys::livenessMode);
    const std::string* modeText = mode ? mode->string() : nullptr;
    livenessMode = modeText && *modeText == "off"      ? FaceLivenessMode::off
                   : modeText && *modeText == "strict" ? FaceLivenessMode::strict
                                                       : FaceLivenessMode::light;
    scansOnWake = faceBooleanSetting(d, faceKeys::scansOnWake, true);
    scansOnLock = faceBooleanSetting(d, faceKeys::scansOnLock, true);
    scansOnSpacebar = d.boolForKey(faceKeys::scansOnSpacebar);
    triesTwice = faceBooleanSetting(d, faceKeys::triesTwice, true);
    hapticOnUnlock = faceBooleanSetting(d, faceKeys::haptic, true);
    reauthorizeDays = faceIntegerSetting(d, faceKeys::reauthorizeDays, 7);
    hasAcknowledgedCaveats = d.boolForKey(faceKeys::acknowledgedCaveats);
}

// From here on each assignment writes its key, whatever the old value was; nothing is clamped.
void FaceUnlockService::persistSettings() {
    auto defaults = m_defaults;
    const auto writeBool = [defaults](const char* key) { return [defaults, key](bool v) { defaults->set(key, v); }; };
    const auto writeDouble = [defaults](const char* key) { return [defaults, key](double v) { defaults->set(key, v); }; };
    persistOnSet(isEnabled, [this, write = writeBool(faceKeys::enabled)](bool on) {
        write(on);
        refreshSpacebarTap();
        if (on) {
            prepareAnalyzer(false);
        } else {
            cancelScan("disabled");
            releaseAnalyzerIfIdle();
        }
    });
    persistOnSet(strictness, writeDouble(faceKeys::strictness));
    persistOnSet(detectionDistance, writeDouble(faceKeys::distance));
    persistOnSet(livenessEnabled, writeBool(faceKeys::livenessEnabled));
    persistOnSet(livenessMode, [defaults](FaceLivenessMode m) { defaults->set(faceKeys::livenessMode, std::string(rawValue(m))); });
    persistOnSet(scansOnWake, writeBool(faceKeys::scansOnWake));
    persistOnSet(scansOnLock, writeBool(faceKeys::scansOnLock));
    persistOnSet(scansOnSpacebar, [this, write = writeBool(faceKeys::scansOnSpacebar)](bool on) {
        write(on);
        refreshSpacebarTap();
    });
    persistOnSet(triesTwice, writeBool(faceKeys::triesTwice));
    persistOnSet(hapticOnUnlock, writeBool(faceKeys::haptic));
    persistOnSet(reauthorizeDays, [defaults](std::int64_t v) { defaults->set(faceKeys::reauthorizeDays, static_cast<long long>(v)); });
    persistOnSet(hasAcknowledgedCaveats, writeBool(faceKeys::acknowledgedCaveats));
}

void FaceUnlockService::needsStoredState() {
    if (!m_hasRequestedStoredState && !m_hasLoadedStoredState) loadStoredState();
}

void FaceUnlockService::loadStoredState(std::function<void()> done) {
    m_hasRequestedStoredState = true;
    const std::int64_t generation = ++m_storedStateGeneration;
    refreshCameraAuthorization();
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<FaceUnlockService*> alive = m_alive;
    FaceUnlockSecrets* secrets = m_secrets.get();
    m_storedStateQueue->async([secrets, loop, alive, generation, done = std::move(done)]() mutable {
        auto state = std::make_shared<FaceUnlockStoredState>();
        state->profile = secrets->loadProfile();
        state->hasCredential = FaceUnlockKeychain::exists(secrets->keychain(), FaceUnlockKeychain::Item::credential);
        state->authorizedUntil = secrets->authorizedUntil(Date::now());
        RunLoop::postIfAlive(loop, [alive, generation, state, done = std::move(done)] {
            auto self = alive.lock();
            if (!self) return;
            FaceUnlockService& service = **self;
            // A newer load, or a local change, came in between: this reading is stale.
            if (service.m_storedStateGeneration == generation) service.applyStoredState(*state);
            if (done) done();
        });
    });
}

void FaceUnlockService::applyStoredState(const FaceUnlockStoredState& state) {
    if (profile.get() != state.profile) profile = state.profile;
    if (hasCredential.get() != state.hasCredential) hasCredential = state.hasCredential;
    if (authorizedUntil.get() != state.authorizedUntil) authorizedUntil = state.authorizedUntil;
    if (!m_hasLoadedStoredState) {
        m_hasLoadedStoredState = true;
        if (isEnabled.get() || profile.get()) prepareAnalyzer(false);
    }
    if (m_pendingScanTrigger) {
        const auto trigger = *m_pendingScanTrigger;
        m_pendingScanTrigger.reset();
        beginScan(trigger);
        releaseAnalyzerIfIdle();
    }
}

}
