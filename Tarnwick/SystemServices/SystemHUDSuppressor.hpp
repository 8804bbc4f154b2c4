#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Platform/MediaKeyTap.hpp"

namespace tarnwick {

namespace platform {
class Sound;
}
class IslandViewModel;
class UserDefaults;
class VolumeAudit;

// The step memory of one kind of key: the level the last step asked for and the base it started from, so
// repeats go on from the level asked for while the device still reports the one before.
struct AuxKeyStepPolicy {
    static constexpr float catchUpTolerance = 0.03125f;
    std::optional<float> target;
    std::optional<float> previous;

    float step(float delta, float live);
    // The base the last step started from.
    float base() const { return previous.value_or(0); }
    void reset() { target = previous = std::nullopt; }
    bool operator==(const AuxKeyStepPolicy&) const = default;
};

// The volume, brightness and mute keys taken on a thread of their own. The tap thread decides presses
// under the lock and hands every action to the main thread.
class AuxKeyTap {
public:
    static constexpr double repeatSpacing = 0.055;
    static constexpr const char* threadName = "Tarnwick aux-key tap";

    struct KeyState {
        bool isEnabled { false };
        // Off while no sound server answers: the volume and mute keys then go on to the desktop.
        bool holdsSoundKeys { true };
        std::set<std::int32_t> heldKeys;
        std::map<std::int32_t, double> lastHandledAt;
        std::map<std::int32_t, std::uint64_t> pendingRepeatTokens;
        std::uint64_t nextRepeatToken { 0 };
    };
    enum class Decision { ignore, now, repeat };
    struct Press {
        Decision decision { Decision::ignore };
        std::uint64_t token { 0 };
    };
    // What the tap hands to the main thread.
    struct Actions {
        std::function<void(std::int32_t code, std::uint64_t flags)> handleKey;
        std::function<void(std::int32_t code)> resetStep;
        std::function<void()> cancelTargetResets;
    };

    static bool isHandled(std::int32_t code);
    // Under the lock.
    static Press keyDownDecision(KeyState& keys, bool isRepeat, std::int32_t code, double now);

    AuxKeyTap(VolumeAudit& audit, Actions actions, std::function<double()> uptime = {});
    ~AuxKeyTap();
    AuxKeyTap(const AuxKeyTap&) = delete;
    AuxKeyTap& operator=(const AuxKeyTap&) = delete;

    void start();
    void stop();
    void setEnabled(bool enabled);
    void setHoldsSoundKeys(bool holds);
    // Empties the held keys, the handled times and the pending repeats.
    void clearKeys();
    KeyState keys() const;
    bool isInstalled() const;
    std::uint64_t generation() const;
    // Waits for the tap threads that were stopped to end.
    void joinStoppedThreads();

    // On the tap thread: true swallows.
    bool handleEvent(const platform::MediaKeyEvent& event);
    void handleDisabledByTimeout();

private:
    struct Shared;
    void installAuxKeyTap(platform::MediaKeyTap* tap, std::uint64_t generation);
    std::shared_ptr<Shared> m_shared;
    std::vector<std::thread> m_threads;
};

// Replaces the system's volume and brightness pop-up with the island's banner: while enabled it takes the
// keys and steps the levels itself. One shared instance, main thread only.
class SystemHUDSuppressor : public ObservableObject {
public:
    static constexpr const char* enabledKey = "tarnwick.suppressSystemHUD.v1";
    static constexpr float normalStep = 0.0625f;
    static constexpr float fineStep = 0.015625f;
    static constexpr double stepMemoryReset = 0.5;
    static constexpr const char* feedbackSoundName = "audio-volume-change";
    static constexpr const char* menuBarAgentSuffix = "/MenuBarAgent";

    static SystemHUDSuppressor& shared();
    SystemHUDSuppressor(UserDefaults& defaults, VolumeAudit& audit);
    ~SystemHUDSuppressor() override;

    Published<bool> isEnabled { this, true };
    AuxKeyStepPolicy volumeStep;
    AuxKeyStepPolicy brightnessStep;
    std::optional<std::uint32_t> brightnessStepDisplayID;

    // The island started: the model, the launch marker, and once the menu-bar agent and the tap.
    void islandDidStart(IslandViewModel& model);
    void applicationWillTerminate();
    void syncTapState();
    // The volume and mute keys are taken only while there are outputs to act on.
    void followSoundServer();
    void handleKey(std::int32_t code, std::uint64_t flags);
    void resetStep(std::int32_t code);
    void scheduleTargetReset(std::int32_t code);
    void cancelTargetResets();
    void playFeedback(bool inverted);
    void resumeMenuBarAgent();
    std::optional<std::uint32_t> displayUnderMouse() const;

    AuxKeyTap& keyTap() { return *m_keyTap; }
    bool hasStarted() const { return m_started; }
    bool hasPendingReset(bool volume) const { return volume ? m_volumeTargetReset.has_value() : m_brightnessTargetReset.has_value(); }

private:
    IslandViewModel* liveModel() const;
    UserDefaults& m_defaults;
    VolumeAudit& m_audit;
    IslandViewModel* m_model { nullptr };
    // Expires with the model.
    std::optional<Signal<>::Weak> m_modelAlive;
    std::unique_ptr<AuxKeyTap> m_keyTap;
    bool m_started { false };
    std::optional<WorkItem> m_volumeTargetReset;
    std::optional<WorkItem> m_brightnessTargetReset;
    std::shared_ptr<platform::Sound> m_feedbackSound;
    Cancellable m_outputsListener;
    bool m_feedbackSoundLoaded { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
