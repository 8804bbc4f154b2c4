#pragma once

namespace tarnwick::detail {

// The shared threads behind background(): how many live now, and how long one waits without work before it
// ends (10 s unless set).
unsigned backgroundThreadCount();
void setBackgroundIdleLimit(double seconds);

}
