#pragma once
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace tarnwick::platform::desktop {

// An image of `width` × `height` pixels at `depth`, 32 bits a pixel in the host's order, whose pixels live in a
// segment of shared memory (the user's alone) that the server attached on `d`: a put or a get moves its pixels
// without their crossing the socket. Null where the server offers no shared memory, or where it cannot attach
// ours (a server on another machine or in another IPC namespace: then `refused`), with nothing left behind.
// `drawable` is one of the screen's, to probe the attach on.
XImage* attachSharedImage(Display* d, Drawable drawable, Visual* visual, int depth, int width, int height, XShmSegmentInfo& info, bool* refused = nullptr);
// Detaches (where `d` is still open) and frees what attachSharedImage made.
void detachSharedImage(Display* d, XImage* image, XShmSegmentInfo& info);

}
