#include "Platform/Desktop/SharedMemoryImage.hpp"

#include <bit>
#include <cstddef>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "Platform/Desktop/X11.hpp"

namespace tarnwick::platform::desktop {

XImage* attachSharedImage(Display* d, Drawable drawable, Visual* visual, int depth, int width, int height, XShmSegmentInfo& info, bool* refused) {
    if (refused) *refused = false;
    info = { 0, -1, nullptr, False };
    if (!d || !XShmQueryExtension(d)) return nullptr;
    XImage* image = XShmCreateImage(d, visual, unsigned(depth), ZPixmap, nullptr, &info, unsigned(width), unsigned(height));
    const int host = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    const auto drop = [&] {
        if (image) XDestroyImage(image);
        info = { 0, -1, nullptr, False };
        return nullptr;
    };
    if (!image || image->bits_per_pixel != 32 || image->byte_order != host) return drop();
    info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
    if (info.shmid < 0) return drop();
    void* at = shmat(info.shmid, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(info.shmid, IPC_RMID, nullptr);
        return drop();
    }
    info.shmaddr = image->data = static_cast<char*>(at);
    // An attach the server refuses answers nothing; the probe that follows has a reply, and fails with it, whoever
    // reads the connection's events. It writes into the segment, which is therefore not attached read-only.
    info.readOnly = False;
    const bool quiet = x11::setQuietErrors(d, true);
    bool ok = XShmAttach(d, &info);
    if (ok) {
        XImage* probe = XShmCreateImage(d, visual, unsigned(depth), ZPixmap, info.shmaddr, &info, 1, 1);
        const Pixmap pixmap = XCreatePixmap(d, drawable, 1, 1, unsigned(depth));
        ok = probe && XShmGetImage(d, pixmap, probe, 0, 0, AllPlanes);
        XFreePixmap(d, pixmap);
        if (probe) {
            probe->data = nullptr;
            XDestroyImage(probe);
        }
    }
    x11::setQuietErrors(d, quiet);
    // Gone with the last detach, ours or the server's, however the process ends.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!ok) {
        if (refused) *refused = true;
        shmdt(info.shmaddr);
        image->data = nullptr;
        return drop();
    }
    return image;
}

void detachSharedImage(Display* d, XImage* image, XShmSegmentInfo& info) {
    if (!image) return;
    if (d) XShmDetach(d, &info);
    if (info.shmaddr) shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    info = { 0, -1, nullptr, False };
}

}
