#pragma once
#include <map>
#include <optional>
#include <string>

#include "Foundation/Logger.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandKeyCombo.hpp"

namespace tarnwick {

class UserDefaults;

// The recorded global shortcuts by action id, stored as one JSON object. No two actions hold equal combos.
// Main thread only.
class IslandShortcutStore : public ObservableObject {
public:
    static constexpr const char* defaultsKey = "tarnwick.shortcuts.v1";
    static constexpr const char* logSubsystem = "com.tarnwick.shortcuts";

    // Reads the standard user defaults once, when first used.
    static IslandShortcutStore& shared();
    explicit IslandShortcutStore(UserDefaults& defaults);

    Published<std::map<std::string, IslandKeyCombo>> combos { this, {} };

    std::optional<IslandKeyCombo> combo(const std::string& actionID) const;
    // The action that holds an equal combo.
    std::optional<std::string> action(const IslandKeyCombo& combo) const;
    // Sets or (with none) clears one action's combo, taking it from any other action that held it;
    // publishes once and saves, also when nothing changed.
    void setCombo(std::optional<IslandKeyCombo> combo, const std::string& actionID);
    void save();
    void load();

private:
    UserDefaults& m_defaults;
    Logger m_log { logSubsystem, "store" };
};

}
