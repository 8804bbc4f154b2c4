/*
 * Watches a folder with inotify and reports its changes as FolderWatch flags.
 * LinuxFolderWatch::watch opens the descriptor and hands it to an InotifyWatch, which registers it
 * with the main run loop. When it becomes readable, drain empties it and calls the handler once
 * with the flags joined. Cancelling the watch or dropping its last reference ends it.
 */
#include "Platform/LinuxFolderWatch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform {

namespace {

// Used both to ask the kernel and to sort its answers, so a flag added here is also reported as a
// write.
constexpr std::uint32_t entryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;

class InotifyWatch final : public FolderWatch::Watch, public std::enable_shared_from_this<InotifyWatch> {
public:
    InotifyWatch(int fd, FolderWatch::Handler handler) : m_fd(fd), m_handler(std::move(handler)) {}
    ~InotifyWatch() override { cancel(); }

    // Kept out of the constructor because weak_from_this gives nothing until a shared_ptr owns the
    // object. The weak pointer lets the watch die while the loop still has the callback.
    void start() {
        std::weak_ptr<InotifyWatch> weak = weak_from_this();
        m_watchId = RunLoop::main().watchFd(m_fd, fdReadable, [weak](unsigned) {
            if (auto self = weak.lock()) self->drain();
        });
        m_watching = true;
    }

    void cancel() override {
        if (m_fd < 0) return;
        // Leaves the loop before the close, as the descriptor's number may be given to another
        // file at once.
        if (m_watching) RunLoop::main().unwatchFd(m_watchId);
        m_watching = false;
        ::close(m_fd);
        m_fd = -1;
        m_handler = nullptr;
    }

private:
    void drain() {
        unsigned events = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                inotify_event ev;
                std::memcpy(&ev, buffer + at, sizeof ev);
                if (ev.mask & entryChanges) events |= FolderWatch::write;
                // An unmounted volume or a watch the kernel dropped says nothing more: the folder is gone as
                // far as this watch can tell, and the listing must be read again.
                if (ev.mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) events |= FolderWatch::remove;
                if (ev.mask & IN_MOVE_SELF) events |= FolderWatch::rename;
                // Events vary in length: a 16-byte header with a len of 16 puts the next one 32
                // bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            }
        }
        if (events == 0 || !m_handler) return;
        // The handler may cancel this watch; keep it alive through the call.
        auto self = shared_from_this();
        // A copy, since cancel clears m_handler and could destroy the function while it runs.
        auto handler = m_handler;
        handler(events);
    }

    int m_fd;
    FolderWatch::Handler m_handler;
    RunLoop::Id m_watchId {};
    bool m_watching { false };
};

}

std::shared_ptr<FolderWatch::Watch> LinuxFolderWatch::watch(const std::filesystem::path& folder, Handler handler) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    // IN_ONLYDIR refuses anything but a folder.
    if (::inotify_add_watch(fd, folder.c_str(), entryChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        ::close(fd);
        return nullptr;
    }
    auto watch = std::make_shared<InotifyWatch>(fd, std::move(handler));
    watch->start();
    return watch;
}

}
