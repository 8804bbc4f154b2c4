#pragma once
#include <string>

namespace tarnwick {

class NowPlayingService;

// A player command by its helper name, else by its script word when the helper could not take it.
void sendPlayerCommand(NowPlayingService& service, const std::string& command, const std::string& script);

}
