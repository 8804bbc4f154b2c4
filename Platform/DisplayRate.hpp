#pragma once

namespace tarnwick::platform {

// The time between two frames the display shows (1/60 s until the desktop learns its rate): animations draw no
// more often than that.
double displayFrameInterval();
// A rate of 0 or none keeps the last; a shown panel's display sets it.
void setDisplayRate(double framesPerSecond);

}
