/*
 * Wakes the screen at once, doing nothing without an X display and skipping DPMS where
 * unsupported; the flush sends the requests without waiting.
 */
#include "Platform/Desktop/DesktopDisplayWake.hpp"

#include "Platform/Desktop/X11.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace tarnwick::platform::desktop {

void DesktopDisplayWake::declareUserActivity(const std::string&) {
    Display* d = x11::display();
    if (!d) return;
    XResetScreenSaver(d);
    int event = 0, error = 0;
    if (DPMSQueryExtension(d, &event, &error) && DPMSCapable(d)) DPMSForceLevel(d, DPMSModeOn);
    XFlush(d);
}

}
