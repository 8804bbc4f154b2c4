#pragma once

namespace tarnwick::detail {

// The shared threads behind background(): how many live now, and how long one waits without work before it
// ends (10 s unless set).
unsigned backgroundThreadCount();
// The work given to them that has not ended yet, queued or running: what a test waits for before it looks.
unsigned backgroundWorkUnfinished();
void setBackgroundIdleLimit(double seconds);

}
