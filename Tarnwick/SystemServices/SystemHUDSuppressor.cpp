/*
 * Takes the volume, mute and brightness keys from the system and applies them to the island's
 * model. Events arrive on the tap's own thread, where `handleEvent` decides under `Shared::lock`
 * whether to take the key, then posts the work to the main queue. There `handleKey` works out the
 * next level with a step policy, sets it and schedules the forgetting of the step's memory. The
 * tap is started only after `islandDidStart`, and from then on `syncTapState` starts or stops it
 * whenever `isEnabled` is set.
 */
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/AudioOutputs.hpp"
#include "Platform/Events.hpp"
#include "Platform/ProcessList.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Platform/Sounds.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/AudioService.hpp"
#include "Tarnwick/SystemServices/BrightnessService.hpp"
#include "Tarnwick/SystemServices/VolumeAudit.hpp"

namespace tarnwick {

namespace {
using MediaKey = platform::MediaKeyEvent;
using AuditKind = VolumeAudit::Kind;

// Null when no platform services are installed; callers check for it and do without the service.
platform::Services* services() { return platform::Services::isInstalled() ? &platform::Services::current() : nullptr; }

// Written in ascending order, as the set keeps it: 0 and 1 give "[0, 1]", an empty set "[]".
std::string heldList(const std::set<std::int32_t>& held) {
    std::string text = "[";
    for (auto it = held.begin(); it != held.end(); ++it) text += (it == held.begin() ? "" : ", ") + std::to_string(*it);
    return text + "]";
}

std::string tapStateText(int state) {
    if (state == MediaKey::down) return "down";
    if (state == MediaKey::up) return "up";
    return std::to_string(state);
}

bool isVolumeKey(std::int32_t code) { return code == MediaKey::soundUp || code == MediaKey::soundDown; }
bool isBrightnessKey(std::int32_t code) { return code == MediaKey::brightnessUp || code == MediaKey::brightnessDown; }
bool isSoundKey(std::int32_t code) { return isVolumeKey(code) || code == MediaKey::mute; }
}

// The live level can lag behind the last one set, so a step starts from the remembered target
// while the live value is still near that target or the level before it. With steps of 0.0625 from
// 0.5, the first press gives 0.5625; a second press that still reads 0.5 goes on to 0.625 instead
// of repeating 0.5625. If something else has moved the level to 0.2, away from both, the step
// starts from 0.2.
float AuxKeyStepPolicy::step(float delta, float live) {
    const bool nearTarget = target && std::fabs(live - *target) <= catchUpTolerance;
    const bool nearPrevious = previous && std::fabs(live - *previous) <= catchUpTolerance;
    const float from = (nearTarget || nearPrevious) && target ? *target : live;
    // Holds the base of this step, not the live reading, so the next call can recognise a level
    // that has not caught up yet.
    previous = from;
    const float sum = from + delta;
    const float next = sum <= 0 ? 0.0f : sum > 1 ? 1.0f : sum;
    target = next;
    return next;
}

// The tap's state, shared with its threads so a thread that outlives a stop still finds it.
struct AuxKeyTap::Shared {
    // Guards the keys, `installed`, `generation` and `port`. The audit, actions and clock are set
    // in the constructor, before any thread exists, and not changed afterwards.
    mutable std::mutex lock;
    KeyState keys;
    bool installed { false };
    // Raised by each start that launches a thread and each stop that finds the tap installed. A
    // thread compares it with its own number to learn whether it has been superseded.
    std::uint64_t generation { 0 };
    std::shared_ptr<platform::MediaKeyTap::Session> port;

    VolumeAudit* audit { nullptr };
    Actions actions;
    std::function<double()> uptime;
};

bool AuxKeyTap::isHandled(std::int32_t code) {
    return code == MediaKey::soundUp || code == MediaKey::soundDown || code == MediaKey::brightnessUp || code == MediaKey::brightnessDown ||
           code == MediaKey::mute;
}

// Must be called with the lock held, as it reads and changes the key state in one go. The first
// press acts at once; mute never repeats, and a repeat for a key not recorded as held is dropped.
// So is one that comes sooner than `repeatSpacing` after the last.
AuxKeyTap::Press AuxKeyTap::keyDownDecision(KeyState& keys, bool isRepeat, std::int32_t code, double now) {
    if (!isRepeat && !keys.heldKeys.count(code)) {
        keys.heldKeys.insert(code);
        keys.lastHandledAt[code] = now;
        return { Decision::now };
    }
    if (code == MediaKey::mute || !keys.heldKeys.count(code)) return {};
    const auto last = keys.lastHandledAt.find(code);
    const double elapsed = last == keys.lastHandledAt.end() ? now : now - last->second;
    if (elapsed < repeatSpacing) return {};
    keys.lastHandledAt[code] = now;
    // One repeat per key waits on the main queue at a time, so a busy main thread does not build
    // up a backlog of steps that would run on afterwards.
    if (keys.pendingRepeatTokens.count(code)) return {};
    // Tokens are not reused, so a repeat queued before a release cannot pass for one queued after
    // the next press.
    const std::uint64_t token = ++keys.nextRepeatToken;
    keys.pendingRepeatTokens[code] = token;
    return { Decision::repeat, token };
}

// The audit is kept by address and must outlive the tap. Without an `uptime` the main loop's clock
// is used.
AuxKeyTap::AuxKeyTap(VolumeAudit& audit, Actions actions, std::function<double()> uptime) : m_shared(std::make_shared<Shared>()) {
    m_shared->audit = &audit;
    m_shared->actions = std::move(actions);
    m_shared->uptime = uptime ? std::move(uptime) : [] { return RunLoop::main().uptime(); };
}

// Stopping first ends the running session; a join before that would wait on a thread that is still
// tapping. The join is needed because the threads use `this`.
AuxKeyTap::~AuxKeyTap() {
    stop();
    for (auto& thread : m_threads)
        if (thread.joinable()) thread.join();
}

// Merely opens or closes the gate at the top of `handleEvent`; installing and removing the tap is
// up to `start` and `stop`.
void AuxKeyTap::setEnabled(bool enabled) {
    std::lock_guard lock(m_shared->lock);
    m_shared->keys.isEnabled = enabled;
}

void AuxKeyTap::setHoldsSoundKeys(bool holds) {
    std::lock_guard lock(m_shared->lock);
    m_shared->keys.holdsSoundKeys = holds;
}

void AuxKeyTap::clearKeys() {
    std::lock_guard lock(m_shared->lock);
    m_shared->keys.heldKeys.clear();
    m_shared->keys.lastHandledAt.clear();
    m_shared->keys.pendingRepeatTokens.clear();
}

AuxKeyTap::KeyState AuxKeyTap::keys() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->keys;
}

bool AuxKeyTap::isInstalled() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->installed;
}

std::uint64_t AuxKeyTap::generation() const {
    std::lock_guard lock(m_shared->lock);
    return m_shared->generation;
}

// Once installed, a further call just re-enables the port, which is still null while the thread is
// installing.
void AuxKeyTap::start() {
    std::unique_lock lock(m_shared->lock);
    if (m_shared->installed) {
        auto port = m_shared->port;
        lock.unlock();
        if (port) port->reenable();
        return;
    }
    // Set before the thread runs, so a second `start` in the meantime does not launch another one.
    m_shared->installed = true;
    const std::uint64_t generation = ++m_shared->generation;
    lock.unlock();
    // Taken here: the platform's services belong to the main thread.
    auto tap = services() ? services()->mediaKeyTap : nullptr;
    m_threads.emplace_back([this, tap, generation] {
        // Linux keeps 15 characters of a thread's name.
        pthread_setname_np(pthread_self(), std::string(threadName).substr(0, 15).c_str());
        installAuxKeyTap(tap.get(), generation);
    });
}

void AuxKeyTap::installAuxKeyTap(platform::MediaKeyTap* tap, std::uint64_t generation) {
    // Runs on the tap thread; `m_shared` outlives it (the destructor joins).
    Shared& shared = *m_shared;
    platform::MediaKeyTap::Handler handler;
    handler.onEvent = [this](const MediaKey& event) { return handleEvent(event); };
    handler.onDisabledByTimeout = [this] { handleDisabledByTimeout(); };
    auto session = tap ? tap->install(std::move(handler)) : nullptr;
    std::unique_lock lock(shared.lock);
    if (!session) {
        // Refused: the keys stay with the system until the next synchronisation tries again.
        if (generation == shared.generation) shared.installed = false;
        return;
    }
    // A stop came while the tap was being installed. The session is dropped without being run, and
    // the shared state is left alone because it now belongs to a newer generation.
    if (generation != shared.generation) return;
    shared.port = session;
    // The handlers take this lock for each event, so it must be free while the session runs.
    lock.unlock();
    session->run();
    lock.lock();
    // Still the current generation, so the session ended by itself: clearing the state lets the
    // next `start` install again. After a `stop` the numbers differ and nothing is touched.
    if (generation == shared.generation) {
        shared.installed = false;
        shared.port = nullptr;
    }
}

// Does not wait for the thread. If it is still installing there is no port to stop, and the raised
// generation makes it give up by itself.
void AuxKeyTap::stop() {
    std::unique_lock lock(m_shared->lock);
    if (!m_shared->installed) return;
    m_shared->installed = false;
    ++m_shared->generation;
    auto port = std::exchange(m_shared->port, nullptr);
    lock.unlock();
    if (port) port->stop();
}

void AuxKeyTap::joinStoppedThreads() {
    // The newest thread still taps while the tap is installed; every other one has ended or is ending.
    const std::size_t keep = isInstalled() && !m_threads.empty() ? 1 : 0;
    // With three threads and the tap installed, the first two are joined and the third stays; with
    // the tap stopped all three are joined.
    for (std::size_t i = 0; i + keep < m_threads.size(); ++i) m_threads[i].join();
    m_threads.erase(m_threads.begin(), m_threads.end() - std::ptrdiff_t(keep));
}

// Runs on the tap thread. False leaves the event to the system; true keeps it for the island, even
// when it leads to no step, as with a repeat that comes too early.
bool AuxKeyTap::handleEvent(const MediaKey& event) {
    Shared& shared = *m_shared;
    {
        std::lock_guard lock(shared.lock);
        if (!shared.keys.isEnabled) return false;
    }
    if (!isHandled(event.keyCode)) return false;
    // Only presses are tested, so a sound key taken before the setting changed still has its
    // release handled and its held state cleared.
    if (event.keyState == MediaKey::down && isSoundKey(event.keyCode)) {
        std::lock_guard lock(shared.lock);
        if (!shared.keys.holdsSoundKeys) return false;
    }
    // From here on the key is the island's.
    if (shared.audit->isEnabled()) {
        // Copied under the lock and written out after it, so the note is not made while holding
        // it. It shows the keys held before this event is counted.
        std::set<std::int32_t> held;
        {
            std::lock_guard lock(shared.lock);
            held = shared.keys.heldKeys;
        }
        shared.audit->note(AuditKind::keyEvent, "code " + std::to_string(event.keyCode) + " state " + tapStateText(event.keyState) +
                                               " repeat " + (event.isRepeat ? "true" : "false") + " held " + heldList(held));
    }
    const std::int32_t code = event.keyCode;
    const std::uint64_t flags = event.modifierFlags;
    auto& main = MainQueue::shared();
    if (event.keyState == MediaKey::down) {
        Press press;
        {
            std::lock_guard lock(shared.lock);
            press = keyDownDecision(shared.keys, event.isRepeat, code, shared.uptime());
        }
        if (press.decision == Decision::now) {
            main.async([actions = shared.actions, code, flags] { actions.handleKey(code, flags); });
        } else if (press.decision == Decision::repeat) {
            main.async([weak = std::weak_ptr<Shared>(m_shared), code, flags, token = press.token] {
                auto s = weak.lock();
                if (!s) return;
                bool stillHeld = false;
                {
                    std::lock_guard lock(s->lock);
                    const auto pending = s->keys.pendingRepeatTokens.find(code);
                    // A release erases the token, so a repeat still queued at that moment ends
                    // here. If the key has been pressed again since, any token now pending is a
                    // different number.
                    if (pending == s->keys.pendingRepeatTokens.end() || pending->second != token) return;
                    s->keys.pendingRepeatTokens.erase(pending);
                    stillHeld = s->keys.heldKeys.count(code) != 0;
                }
                // Called after the lock is dropped, since a step does far more work than the tap
                // thread should have to wait for.
                if (stillHeld) s->actions.handleKey(code, flags);
            });
        }
    } else if (event.keyState == MediaKey::up) {
        {
            std::lock_guard lock(shared.lock);
            shared.keys.heldKeys.erase(code);
            shared.keys.lastHandledAt.erase(code);
            shared.keys.pendingRepeatTokens.erase(code);
        }
        // Posted after the press it belongs to, so the step is taken before its memory is cleared.
        main.async([actions = shared.actions, code] { actions.resetStep(code); });
    }
    return true;
}

// Releases may have gone unseen while the tap was off. A key left marked as held would have its
// next press treated as a repeat, so all key state is forgotten before the port is re-enabled.
void AuxKeyTap::handleDisabledByTimeout() {
    Shared& shared = *m_shared;
    std::shared_ptr<platform::MediaKeyTap::Session> port;
    {
        std::lock_guard lock(shared.lock);
        shared.keys.heldKeys.clear();
        shared.keys.lastHandledAt.clear();
        shared.keys.pendingRepeatTokens.clear();
        if (shared.installed) port = shared.port;
    }
    MainQueue::shared().async([actions = shared.actions] { actions.cancelTargetResets(); });
    if (port) port->reenable();
}

// The suppressor.

SystemHUDSuppressor& SystemHUDSuppressor::shared() {
    static SystemHUDSuppressor suppressor(UserDefaults::standard(), VolumeAudit::shared());
    return suppressor;
}

SystemHUDSuppressor::SystemHUDSuppressor(UserDefaults& defaults, VolumeAudit& audit) : m_defaults(defaults), m_audit(audit) {
    // The actions can still be waiting on the main queue when the suppressor goes. Each checks
    // this token before it uses `this`.
    const auto weak = std::weak_ptr<bool>(m_alive);
    AuxKeyTap::Actions actions;
    actions.handleKey = [weak, this](std::int32_t code, std::uint64_t flags) {
        if (weak.lock()) handleKey(code, flags);
    };
    actions.resetStep = [weak, this](std::int32_t code) {
        if (weak.lock()) resetStep(code);
    };
    actions.cancelTargetResets = [weak, this] {
        if (weak.lock()) cancelTargetResets();
    };
    m_keyTap = std::make_unique<AuxKeyTap>(audit, std::move(actions));
    // A setting never stored counts as on; `boolForKey` alone could not tell that from a stored
    // false.
    isEnabled = !defaults.object(enabledKey) || defaults.boolForKey(enabledKey);
    // Attached after the first value is in place, so loading the setting neither writes it back
    // nor touches the tap.
    isEnabled.onDidSet([this](const bool&) {
        m_defaults.set(enabledKey, isEnabled.get());
        syncTapState();
    });
}

// The token goes first, so queued actions turn into nothing; the tap then joins its threads while
// the other members still exist.
SystemHUDSuppressor::~SystemHUDSuppressor() {
    m_alive.reset();
    m_keyTap.reset();
}

// The model is held by plain pointer, so it is handed out only while the weak token taken from its
// `objectWillChange` has not expired.
IslandViewModel* SystemHUDSuppressor::liveModel() const { return m_modelAlive && !m_modelAlive->expired() ? m_model : nullptr; }

// A later call swaps in the new model and marks the launch again; the rest happens once.
// `m_started` must be set before `syncTapState`, which otherwise returns before starting the tap.
void SystemHUDSuppressor::islandDidStart(IslandViewModel& model) {
    m_model = &model;
    m_modelAlive = model.objectWillChange.weak();
    m_audit.markLaunch();
    if (m_started) return;
    m_started = true;
    resumeMenuBarAgent();
    if (auto* outputs = services() ? services()->audioOutputs.get() : nullptr)
        m_outputsListener = outputs->devicesDidChange.connect([weak = std::weak_ptr<bool>(m_alive), this] {
            if (weak.lock()) followSoundServer();
        });
    followSoundServer();
    syncTapState();
}

// Volume and mute presses are left to the system when the output list is empty. Without an audio
// service there is no list to judge by, and the keys are held. Brightness keys are not affected.
void SystemHUDSuppressor::followSoundServer() {
    auto* outputs = services() ? services()->audioOutputs.get() : nullptr;
    m_keyTap->setHoldsSoundKeys(!outputs || !outputs->devices().empty());
}

void SystemHUDSuppressor::applicationWillTerminate() {
    // Clears the pending tokens too, so a repeat already queued makes no step during shutdown.
    m_keyTap->clearKeys();
    cancelTargetResets();
    m_keyTap->stop();
    if (auto* sounds = services() ? services()->sounds.get() : nullptr) sounds->followFeedbackSetting(false);
}

void SystemHUDSuppressor::syncTapState() {
    // Comes first so that switching off closes the gate at once, while the tap itself is still
    // being taken down.
    m_keyTap->setEnabled(isEnabled.get());
    if (!m_started) return;
    // The feedback switch matters only while the keys are ours.
    if (auto* sounds = services() ? services()->sounds.get() : nullptr) sounds->followFeedbackSetting(isEnabled.get());
    if (isEnabled.get()) {
        m_keyTap->start();
        return;
    }
    m_keyTap->clearKeys();
    cancelTargetResets();
    m_keyTap->stop();
}

// Runs on the main thread. Without a live model the key does nothing, although the tap has already
// kept it from the system.
void SystemHUDSuppressor::handleKey(std::int32_t code, std::uint64_t flags) {
    IslandViewModel* model = liveModel();
    if (!model) return;
    // The fine step needs Option and Shift together; either one alone leaves the normal step.
    const bool fine = (flags & MediaKey::optionFlag) && (flags & MediaKey::shiftFlag);
    const float step = fine ? fineStep : normalStep;

    if (code == MediaKey::mute) {
        m_audit.note(AuditKind::auxKey, "mute key");
        model->toggleMute();
        return;
    }
    if (isBrightnessKey(code)) {
        const auto target = model->brightnessState->resolveTarget(displayUnderMouse());
        const auto current = target ? model->brightness->level(target->id) : std::nullopt;
        if (!current) {
            brightnessStep.reset();
            return;
        }
        // The step memory belongs to one display. When the pointer moves to another in mid-series,
        // the old target must not serve as the base for the new one.
        if (brightnessStepDisplayID != target->id) {
            brightnessStep.reset();
            brightnessStepDisplayID = target->id;
        }
        const float next = brightnessStep.step(code == MediaKey::brightnessUp ? step : -step, *current);
        scheduleTargetReset(code);
        model->brightness->setLevel(next, target->id);
        return;
    }
    if (!isVolumeKey(code)) return;

    AudioService& audio = *model->audio;
    // Read from the device where possible; the service's last known volume stands in when that
    // gives nothing.
    const float live = audio.readOutputVolume().value_or(audio.volume);
    const float delta = code == MediaKey::soundUp ? step : -step;
    const float next = volumeStep.step(delta, live);
    if (m_audit.isEnabled())
        m_audit.note(AuditKind::auxKey, "code " + std::to_string(code) + " delta " + floatDescription(delta) + "  live " +
                                       floatDescription(live) + "  base " + floatDescription(volumeStep.base()) + " → " +
                                       floatDescription(next));
    scheduleTargetReset(code);
    // Raising the volume lifts a mute; lowering it changes the level and leaves the mute on.
    if (code == MediaKey::soundUp && audio.readOutputMute().value_or(audio.isMuted)) audio.setMuted(false);
    audio.setVolume(next);
    // Shift alone turns the sound setting round for this press; together with Option it belongs to
    // the fine step and does not.
    playFeedback((flags & MediaKey::shiftFlag) && !(flags & MediaKey::optionFlag));
}

// Each step restarts the wait, so the memory is forgotten once no step has come for
// `stepMemoryReset`. Up and down share one timer, while volume and brightness have separate ones.
void SystemHUDSuppressor::scheduleTargetReset(std::int32_t code) {
    if (!isVolumeKey(code) && !isBrightnessKey(code)) return;
    const bool volume = isVolumeKey(code);
    auto& pending = volume ? m_volumeTargetReset : m_brightnessTargetReset;
    pending.reset();
    pending = MainQueue::shared().after(stepMemoryReset, [weak = std::weak_ptr<bool>(m_alive), this, volume] {
        if (!weak.lock()) return;
        (volume ? volumeStep : brightnessStep).reset();
        auto& item = volume ? m_volumeTargetReset : m_brightnessTargetReset;
        // The block is clearing the handle to its own item, so the item is detached before the
        // handle goes.
        if (item) item->detach();
        item.reset();
    });
}

// On release the memory goes at once, and the pending timer with it, so the next press starts from
// the live level. Mute has no memory and matches neither case.
void SystemHUDSuppressor::resetStep(std::int32_t code) {
    if (isVolumeKey(code)) {
        m_volumeTargetReset.reset();
        volumeStep.reset();
    } else if (isBrightnessKey(code)) {
        m_brightnessTargetReset.reset();
        brightnessStep.reset();
    }
}

void SystemHUDSuppressor::cancelTargetResets() {
    m_volumeTargetReset.reset();
    m_brightnessTargetReset.reset();
    volumeStep.reset();
    brightnessStep.reset();
}

void SystemHUDSuppressor::playFeedback(bool inverted) {
    auto* sounds = services() ? services()->sounds.get() : nullptr;
    if (!sounds) return;
    const auto setting = sounds->feedbackSoundsEnabled();
    // Setting on: a plain press sounds and an inverted one is silent. Setting off: the other way
    // round. An unknown setting behaves as on.
    const bool play = setting ? *setting != inverted : !inverted;
    if (!play) return;
    if (!m_feedbackSoundLoaded) {
        // Set before loading, so a sound that cannot be loaded is not tried again on each press.
        m_feedbackSoundLoaded = true;
        m_feedbackSound = sounds->load(feedbackSoundName);
    }
    if (!m_feedbackSound) return;
    // Stopped first so that quick presses each start the sound anew.
    m_feedbackSound->stop();
    m_feedbackSound->play();
}

// Sends SIGCONT to the first process whose path ends in the suffix. The signal wakes a stopped
// process and by default does nothing to a running one.
void SystemHUDSuppressor::resumeMenuBarAgent() {
    auto* processes = services() ? services()->processList.get() : nullptr;
    if (!processes) return;
    const std::string suffix = menuBarAgentSuffix;
    for (const pid_t pid : processes->identifiers()) {
        // Zero and negative numbers would address process groups instead of a single process.
        if (pid <= 0) continue;
        const auto path = processes->executablePath(pid);
        if (!path || !path->ends_with(suffix)) continue;
        (void)processes->sendSignal(pid, SIGCONT);
        return;
    }
}

// Empty when a service is absent, the pointer is on no screen or the display has ID 0;
// `resolveTarget` is then given no display.
std::optional<std::uint32_t> SystemHUDSuppressor::displayUnderMouse() const {
    auto* s = services();
    if (!s || !s->screens || !s->events) return std::nullopt;
    const auto screen = s->screens->screen(s->events->mouseLocation());
    if (!screen || screen->displayID == 0) return std::nullopt;
    return screen->displayID;
}

}
