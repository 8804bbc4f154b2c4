#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Xlib's display, without Xlib's macros (None, Status, Bool) leaking into code that includes this.
struct _XDisplay;

namespace tarnwick::platform::desktop::x11 {

using Display = _XDisplay;
using WindowId = unsigned long;

// Qt's own connection to the X server; null when Qt does not run on X11.
Display* display();
// Sends what Xlib has buffered on Qt's connection.
void flush();
// Whether `window` carries the property named `name` at all, whatever its type.
bool hasProperty(Display* display, WindowId window, const char* name);
// The name of the display Qt's connection is on (":1"), for connections of our own; empty off X11.
std::string displayName();
// Xlib's error handler is one for the process. Errors on a connection of our own marked quiet (a window that
// went away between two requests) are expected and dropped; the rest go to whoever handled them before.
// Unmark a connection before closing it. Returns whether it was marked.
bool setQuietErrors(Display* display, bool quiet);
// Windows of our helper programs (the file chooser's dialog), kept in front of the panels as our own dialogs are.
// On the main thread only.
void keepInFront(WindowId window, bool keep);
const std::vector<WindowId>& windowsKeptInFront();

}
