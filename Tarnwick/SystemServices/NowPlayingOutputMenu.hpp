#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Task.hpp"
#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

// The music player's AirPlay outputs, as its output menus list and switch them. Without a scripted player
// the list is empty and a switch is "unavailable"; tests hand in a player of their own.
struct NowPlayingOutputMenu {
    using Devices = std::vector<NowPlayingService::AirPlayDevice>;

    static Task<Devices> loadAirPlayDevices();
    // "ok", "not found" or "unavailable".
    static Task<std::string> selectAirPlayDevice(std::string name);

    // The player behind the two operations; unset: none.
    static std::function<Devices()>& player();
    static std::function<std::string(const std::string&)>& playerSelect();
};

}
