// What the notification card's open action does to the current activity; the call and reply actions have
// files of their own.
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

void IslandViewModel::openCurrentNotification() { openShownNotification(); }

}
