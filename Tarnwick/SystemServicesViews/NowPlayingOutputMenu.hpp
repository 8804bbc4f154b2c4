#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

namespace platform {
class Menu;
}

// The pop-up menu, at the pointer, in which the user picks the AirPlay device the music player plays to.
// It only presents the choices; the caller switches. Main thread only.
class NowPlayingOutputMenu {
public:
    using Device = NowPlayingService::AirPlayDevice;
    static constexpr int islandPanelLevel = 100;

    // Returns after the menu has closed; the island panels sit below it meanwhile.
    static void show(const std::vector<Device>& devices, std::function<void(const Device&)> onSelect,
                     std::function<void()> onSoundSettings);
    // The menu `show` presents; the targets of the previous menu are released.
    static std::shared_ptr<platform::Menu> makeMenu(const std::vector<Device>& devices,
                                                    std::function<void(const Device&)> onSelect,
                                                    std::function<void()> onSoundSettings);
    static std::string symbolName(const std::string& kind);

    // The targets of the most recent menu, for the tests.
    static std::vector<std::weak_ptr<const void>> targets();
};

}
