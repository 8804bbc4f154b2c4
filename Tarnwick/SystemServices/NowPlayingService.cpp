#include "Tarnwick/SystemServices/NowPlayingOutputMenu.hpp"

namespace tarnwick {

std::function<NowPlayingOutputMenu::Devices()>& NowPlayingOutputMenu::player() {
    static std::function<Devices()> player;
    return player;
}

std::function<std::string(const std::string&)>& NowPlayingOutputMenu::playerSelect() {
    static std::function<std::string(const std::string&)> select;
    return select;
}

Task<NowPlayingOutputMenu::Devices> NowPlayingOutputMenu::loadAirPlayDevices() {
    co_return player() ? player()() : Devices {};
}

Task<std::string> NowPlayingOutputMenu::selectAirPlayDevice(std::string name) {
    co_return playerSelect() ? playerSelect()(name) : std::string("unavailable");
}

}
