/*
 * Keeps a copy of the desktop's published settings that other threads can query by name. A worker
 * thread finds the window owning the settings selection, fetches its property, decodes the bytes
 * and swaps the result in under a mutex; X events then tell it whether to look for a new owner or
 * just reread the table. Once the worker runs, it alone uses the X connection until the destructor
 * has stopped and joined it. Decoding is all or nothing: a malformed table counts as an empty one.
 */
#include "Platform/Desktop/XSettings.hpp"

#include "Platform/Desktop/X11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace tarnwick::platform::desktop {

namespace {

// A cursor over the table in the byte order its first byte names; every read is checked against the end.
class Reader {
public:
    Reader(const Bytes& b, bool bigEndian) : m_b(b), m_big(bigEndian) {}
    bool skip(std::size_t n) {
        // m_at stays within the size, so this subtraction cannot wrap, whereas adding a huge n to
        // m_at might.
        if (m_b.size() - m_at < n) return false;
        m_at += n;
        return true;
    }
    // Strings are padded to four bytes: a length of 5 skips 3 more, while 8 skips none thanks to
    // the outer remainder.
    bool skipPadded(std::size_t n) { return skip(n) && skip((4 - n % 4) % 4); }
    std::optional<std::uint32_t> number(std::size_t width) {
        if (m_b.size() - m_at < width) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Walks from the most significant byte in either order: bytes 01 02 give 0x0102 when
            // big-endian and 0x0201 otherwise.
            const std::uint32_t byte = m_b[m_at + (m_big ? i : width - 1 - i)];
            v = (v << 8) | byte;
        }
        m_at += width;
        return v;
    }
    std::optional<std::string> text(std::size_t n) {
        if (m_b.size() - m_at < n) return std::nullopt;
        std::string s(m_b.begin() + std::ptrdiff_t(m_at), m_b.begin() + std::ptrdiff_t(m_at + n));
        if (!skipPadded(n)) return std::nullopt;
        return s;
    }

private:
    const Bytes& m_b;
    bool m_big;
    std::size_t m_at { 0 };
};

}

std::optional<XSettingsTable> decodeXSettings(const Bytes& property) {
    if (property.empty() || property[0] > 1) return std::nullopt;
    Reader r(property, property[0] == 1);  // MSBFirst is 1
    if (!r.skip(4) || !r.number(4)) return std::nullopt;  // byte order, padding, serial
    const auto count = r.number(4);
    if (!count) return std::nullopt;
    XSettingsTable table;
    // The count is unchecked input, but one that is too high ends at the first read past the data,
    // and nothing is allocated from it beforehand.
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = r.number(1);
        if (!type || !r.skip(1)) return std::nullopt;
        const auto nameLength = r.number(2);
        if (!nameLength) return std::nullopt;
        auto name = r.text(*nameLength);
        if (!name || !r.number(4)) return std::nullopt;  // the name, its last-change serial
        if (*type == 0) {
            const auto v = r.number(4);
            if (!v) return std::nullopt;
            table[*name] = std::int32_t(*v);
        } else if (*type == 1) {
            const auto length = r.number(4);
            if (!length) return std::nullopt;
            auto s = r.text(*length);
            if (!s) return std::nullopt;
            table[*name] = std::move(*s);
        } else if (*type == 2) {
            XSettingColor c;
            // Blue comes before green in the data. A failed read does not advance, so once one
            // fails the later ones fail too, and checking alpha covers all four.
            const auto red = r.number(2), blue = r.number(2), green = r.number(2), alpha = r.number(2);
            if (!alpha) return std::nullopt;
            c = { std::uint16_t(*red), std::uint16_t(*green), std::uint16_t(*blue), std::uint16_t(*alpha) };
            table[*name] = c;
        } else {
            // An unknown type has an unknown length, so the entries after it cannot be located.
            return std::nullopt;
        }
    }
    return table;
}

struct XSettingsWatch::Connection {
    Display* display { nullptr };
    int stopFd { -1 };
    Atom selection { 0 }, settings { 0 }, manager { 0 };
    Window root { 0 };
    Window owner { 0 };
    // Guards table and reads, the two fields that callers on other threads see; the rest is set
    // before the thread starts or belongs to it while it runs.
    mutable std::mutex mutex;
    XSettingsTable table;
    std::uint64_t reads { 0 };
    std::thread thread;

    void findOwner() {
        // Held still while we look, so the owner cannot go between finding it and selecting its events.
        XGrabServer(display);
        owner = XGetSelectionOwner(display, selection);
        if (owner) XSelectInput(display, owner, PropertyChangeMask | StructureNotifyMask);
        XUngrabServer(display);
        XSync(display, False);
        readTable();
    }

    // Without an owner, or when the fetch or decoding fails, the table becomes empty, so values of
    // a vanished daemon do not linger. The read is counted even then.
    void readTable() {
        XSettingsTable fresh;
        if (owner) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // A settings table is small; a daemon's larger than a megabyte is not read.
            if (XGetWindowProperty(display, owner, settings, 0, 1 << 18, False, settings, &type, &format, &count,
                                   &after, &data) == Success && data) {
                if (type == settings && format == 8 && after == 0)
                    fresh = decodeXSettings(Bytes(data, data + count)).value_or(XSettingsTable {});
                XFree(data);
            }
        }
        std::lock_guard lock(mutex);
        table = std::move(fresh);
        ++reads;
    }

    void run() {
        // Linux limits thread names to 15 characters, which this one fills exactly.
        pthread_setname_np(pthread_self(), "Tarnwick xsetti");
        findOwner();
        pollfd fds[2] = { { ConnectionNumber(display), POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        for (;;) {
            // Queued events are drained before acting, so a burst of changes costs one read.
            // Refinding wins because findOwner also reads the table.
            bool again = false, refind = false;
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == ClientMessage && e.xclient.message_type == manager &&
                    Atom(e.xclient.data.l[1]) == selection)
                    refind = true;
                else if (e.type == DestroyNotify && e.xdestroywindow.window == owner)
                    refind = true;
                else if (e.type == PropertyNotify && e.xproperty.window == owner && e.xproperty.atom == settings)
                    again = true;
            }
            if (refind) findOwner();
            else if (again) readTable();
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (fds[0].revents & (POLLHUP | POLLERR)) return;
        }
    }
};

XSettingsWatch::XSettingsWatch(std::string displayName, int screen) : m_connection(std::make_unique<Connection>()) {
    if (displayName.empty()) return;
    auto& c = *m_connection;
    c.display = XOpenDisplay(displayName.c_str());
    if (!c.display) return;
    // The owner's window can go between two requests.
    x11::setQuietErrors(c.display, true);
    if (screen < 0 || screen >= ScreenCount(c.display)) screen = DefaultScreen(c.display);
    c.root = RootWindow(c.display, screen);
    c.selection = XInternAtom(c.display, ("_XSETTINGS_S" + std::to_string(screen)).c_str(), False);
    c.settings = XInternAtom(c.display, "_XSETTINGS_SETTINGS", False);
    c.manager = XInternAtom(c.display, "MANAGER", False);
    // A new owner announces itself to the root window's structure listeners.
    XSelectInput(c.display, c.root, StructureNotifyMask);
    c.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, since run uses what is set above; the early returns leave no thread to join.
    c.thread = std::thread([&c] { c.run(); });
}

XSettingsWatch::~XSettingsWatch() {
    auto& c = *m_connection;
    if (c.thread.joinable()) {
        // Wakes the poll in run, which has no timeout; the join must end before the descriptor and
        // display are closed under it.
        const std::uint64_t one = 1;
        (void)!write(c.stopFd, &one, sizeof one);
        c.thread.join();
    }
    if (c.stopFd >= 0) close(c.stopFd);
    if (c.display) {
        x11::setQuietErrors(c.display, false);
        XCloseDisplay(c.display);
    }
}

std::optional<XSettingValue> XSettingsWatch::value(const std::string& name) const {
    std::lock_guard lock(m_connection->mutex);
    const auto it = m_connection->table.find(name);
    if (it == m_connection->table.end()) return std::nullopt;
    // Copied while the lock is held, since the next read replaces the table.
    return it->second;
}

std::uint64_t XSettingsWatch::reads() const {
    std::lock_guard lock(m_connection->mutex);
    return m_connection->reads;
}

}
