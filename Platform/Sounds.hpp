#pragma once
#include <memory>
#include <optional>
#include <string_view>

namespace tarnwick::platform {

// One loaded sound, played again and again.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
};

// The system's named alert sounds ("Glass" when a countdown ends). Playing never waits and fails silently:
// a machine without the sound or a sound server stays quiet.
class Sounds {
public:
    virtual ~Sounds() = default;
    virtual void play(std::string_view name) = 0;
    // A sound kept to play by reference; none when there is no such sound.
    virtual std::shared_ptr<Sound> load(std::string_view name) {
        (void)name;
        return nullptr;
    }
    // The desktop's switch for feedback sounds; none where no setting is published.
    virtual std::optional<bool> feedbackSoundsEnabled() const { return std::nullopt; }
    // Keeps that switch current while something may play feedback sounds, and lets it go after.
    virtual void followFeedbackSetting(bool follow) { (void)follow; }
};

}
