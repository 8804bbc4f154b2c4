#pragma once

namespace tarnwick {

// True inside an island: views annotate themselves with their App Intents entities.
struct IslandSiriContextEnabledKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};

}
