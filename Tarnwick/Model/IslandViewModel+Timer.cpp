#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

void IslandViewModel::tickTimer() {}

}
