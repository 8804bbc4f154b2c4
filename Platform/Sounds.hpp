#pragma once
#include <string_view>

namespace tarnwick::platform {

// The system's named alert sounds ("Glass" when a countdown ends). Playing never waits and fails silently:
// a machine without the sound or a sound server stays quiet.
class Sounds {
public:
    virtual ~Sounds() = default;
    virtual void play(std::string_view name) = 0;
};

}
