#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/Island/EarSlot.hpp"

namespace tarnwick {

class IslandPresentation;

// The island controller's commands that the model's actions call; the controller installs them at start.
// Unset (no island controller): nothing happens.
struct IslandViewModelIslandCommands {
    std::function<void(EarSlot)> openCrownSlot;
    std::function<void()> openNotifications;
    std::function<void()> openWindows;
    std::function<void()> openFiles;
    std::function<void()> openPasswords;
    // The weather settings popover on the island the controller targets.
    std::function<void()> openWeatherSettings;
    // A settings accessory preview from that island: its request, or none when that island shows no settings.
    std::function<std::optional<Uuid>(IslandPresentation&)> beginSettingsAccessoryPreview;
    std::function<bool(const Uuid&, const IslandPresentation*)> isSettingsAccessoryPreviewPending;
    // The user let go of a held notification card, named by its state identifier.
    std::function<void(const std::string& stateID)> presentCommunication;
};

}
