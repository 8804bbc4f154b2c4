#include "TarnwickKit/RemoteTile.hpp"

namespace tarnwick {

PhoneBatteryPayload::PhoneBatteryPayload(double level, bool isCharging, bool isFull)
    : level(level), isCharging(isCharging), isFull(isFull) {
    if (this->level <= 0) this->level = 0.0;  // also turns -0 into +0
    if (this->level > 1) this->level = 1.0;
}

}
