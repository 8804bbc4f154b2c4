/*
 * Sends the command through `mediaRemote` and runs the script only when that send reports failure.
 */
#include "Tarnwick/SystemServices/PlayerCommands.hpp"

#include "Tarnwick/SystemServices/NowPlayingService.hpp"

namespace tarnwick {

void sendPlayerCommand(NowPlayingService& service, const std::string& command, const std::string& script) {
    if (!service.mediaRemote.send(command)) service.runPlayerScript(script);
}

}
