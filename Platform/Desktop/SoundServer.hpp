#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarnwick::platform::desktop {

// One connection to the sound server through libcanberra, which is in a module beside the executable
// (tarnwick-sounds.so; ModuleBesideExecutable.hpp) with the symbol tarnwickOpenSoundServer: with its Ogg
// decoder, libtool's loader and its cache's database below it, 0.2 MB of a resting app that plays nothing.
// DesktopSounds loads it on its own thread with the first sound.
class SoundServer {
public:
    virtual ~SoundServer() = default;
    // `id` 0 plays a sound no one stops; any other first stops the sound of that id. False when the server
    // went away.
    virtual bool play(const std::string& sound, const std::filesystem::path& file, std::uint32_t id) = 0;
    virtual void stop(std::uint32_t id) = 0;
};

}
