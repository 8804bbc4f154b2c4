// What the communication cards do to the current activity. Sending, opening and the call actions only
// reach this far: the Messages, notification and call services take them over when they join.
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

void IslandViewModel::sendMessageReply() {}

void IslandViewModel::openCurrentNotification() { openShownNotification(); }

void IslandViewModel::acceptCall() {}
void IslandViewModel::declineCall() {}
void IslandViewModel::toggleCallMute() {}
void IslandViewModel::endCall() {}

}
