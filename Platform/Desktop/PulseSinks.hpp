#pragma once
#include <cstdint>
#include <string>

namespace tarnwick::platform::desktop {

// The sound server's side of DesktopAudioOutputs: libpulse on a thread of its own, reporting to its owner on
// the owner's loop. In a module beside the executable (tarnwick-audio.so; ModuleBesideExecutable.hpp) with the
// symbol tarnwickOpenPulseSinks: libpulse, with the sound file library and its six codecs below it, held
// 1.6 MB of a resting app on a computer where no sound server runs.
class PulseSinks {
public:
    virtual ~PulseSinks() = default;
    // A new context for `generation`, leaving the old one and what it was reading.
    virtual void connect(std::uint64_t generation) = 0;
    virtual void setDefaultSink(const std::string& name) = 0;
    // 0 once sent, else AudioOutputs::noSuchDevice; `device` is a sink index plus one.
    virtual std::int32_t setVolume(std::uint32_t device, float level) = 0;
    virtual std::int32_t setMuted(std::uint32_t device, bool muted) = 0;
};

}
