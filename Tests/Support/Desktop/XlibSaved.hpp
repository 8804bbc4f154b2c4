#pragma once
// Xlib and the extensions the desktop tests use, with its macros that clash with names of Qt and ours
// saved as Xlib defines them, for Xlib.hpp to bring back after XlibMacrosOff.hpp.
#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#pragma push_macro("Above")
#pragma push_macro("Absolute")
#pragma push_macro("Always")
#pragma push_macro("BadAccess")
#pragma push_macro("Below")
#pragma push_macro("Bool")
#pragma push_macro("Complex")
#pragma push_macro("CursorShape")
#pragma push_macro("Expose")
#pragma push_macro("False")
#pragma push_macro("FocusIn")
#pragma push_macro("FocusOut")
#pragma push_macro("FontChange")
#pragma push_macro("GrayScale")
#pragma push_macro("KeyPress")
#pragma push_macro("KeyRelease")
#pragma push_macro("None")
#pragma push_macro("ProtocolVersion")
#pragma push_macro("Relative")
#pragma push_macro("Status")
#pragma push_macro("Success")
#pragma push_macro("True")
#pragma push_macro("Unsorted")
