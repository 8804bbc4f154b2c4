#pragma once
#include "Platform/Sounds.hpp"

namespace tarnwick::platform::desktop {

class DesktopSounds final : public Sounds {
public:
    void play(std::string_view) override {}
};

}
