#pragma once
#include <string>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

// A tile as the system's App Intents see it: its identifier's text and its label, titled "Label".
struct IslandTileEntity {
    static constexpr const char* labelTitle = "Label";
    std::string id;
    std::string label;

    IslandTileEntity(const Uuid& tileID, std::string label) : id(tileID.uuidString()), label(std::move(label)) {}
};

}
