#pragma once
#include <string>

#include "Foundation/Date.hpp"

namespace tarnwick {

// An audio accessory that just connected or disconnected, shown as a card.
struct AccessoryConnectionSnapshot {
    enum class Phase { connected, disconnected };
    std::string address;
    std::string identity;
    int battery { -1 };
    Phase phase { Phase::connected };
    Date startedAt;
    bool isPreview { false };
    bool operator==(const AccessoryConnectionSnapshot&) const = default;
};

}
