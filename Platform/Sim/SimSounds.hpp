#pragma once
#include <string>
#include <vector>

#include "Platform/Sounds.hpp"

namespace tarnwick::platform::sim {

// Records what would have played.
class SimSounds final : public Sounds {
public:
    void play(std::string_view name) override { played.emplace_back(name); }
    std::vector<std::string> played;
};

}
