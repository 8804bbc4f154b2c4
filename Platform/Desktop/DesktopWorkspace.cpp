/*
 * Keeps the list of running applications by grouping the process table with desktop entries and X
 * windows, and turns changes into signals. X events, ended processes and a fallback timer lead to
 * a fresh look: processes and windows are read into caches, grouped, and handed to adopt(), which
 * replaces the list and announces the difference. The active application is worked out after that,
 * since its owner is looked up in the new list. Run loop callbacks reach the workspace through the
 * weak `m_alive`; those of the bus hold a bare pointer and are dropped by the destructor.
 */
#include "Platform/Desktop/DesktopWorkspace.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <tuple>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "Platform/Desktop/DBusSignal.hpp"
#include "Platform/Desktop/LogindSessionPath.hpp"
#include "Platform/Desktop/DetachedLaunch.hpp"
#include "Platform/Desktop/IconTheme.hpp"
#include "Platform/Desktop/DBusRead.hpp"
#include "Platform/Desktop/QtPasses.hpp"
#include "Platform/Desktop/X11.hpp"
#include "Platform/Desktop/XdgFolders.hpp"

// Xlib last: its macros (None, Status, Bool) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* kErrorDomain = "tarnwick.workspace";
// The other system's settings panes, which nothing on this desktop opens.
constexpr std::string_view kSystemSettingsScheme = "x-apple.systempreferences";
// The first item of WM_STATE for an iconified window, as the ICCCM numbers it.
constexpr long kIconicState = 3;
// Icons are found at the largest size a view draws them: a flat icon is 256 pixels square.
constexpr int kIconPixels = 256;
// How long a launched program may take to show in the process table as the application it joins.
constexpr double kLaunchFindSeconds = 2.0;
// With 2 seconds to find the application and 0.02 between looks, a launch gets about 100 looks
// before it counts as failed.
constexpr double kLaunchLookAgainSeconds = 0.02;

// Called through syscall(), with -1 for failure. A pidfd stays bound to the process it was opened
// for even when the pid is given to another, and it becomes readable when that process ends;
// watchExit() and signal() rest on these two properties.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }
int pidfdSignal(int fd, int sig) { return int(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

Error cannotOpen(const std::string& name) {
    return Error(kErrorDomain, 1, "The application “" + name + "” can’t be opened.");
}

// Seconds since 1970, to compare with process start dates. Intervals and deadlines here use the
// loop's uptime instead, which the two must not be mixed with.
double wallSeconds(const RunLoop& loop) { return loop.wallDate().timeIntervalSince1970(); }

// Errors on another client's windows (one that just went away) are expected: swallowed while this lives.
class XErrorTrap {
public:
    // Xlib has one error handler for the whole process, so errors of other connections are
    // swallowed as well while a trap lives. Traps may nest: each puts back the handler it found.
    explicit XErrorTrap(Display* d) : m_display(d) { m_previous = XSetErrorHandler(&ignore); }
    ~XErrorTrap() {
        // Errors arrive only after the server has handled the buffered requests. Without this
        // round trip a late one would reach the previous handler, and Xlib's default handler ends
        // the program.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }
    Display* m_display;
    XErrorHandler m_previous;
};

// A property of 32-bit items (windows, cardinals, atoms); empty when absent.
std::vector<unsigned long> longs(Display* d, ::Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // The length is in 32-bit units, so at most 4096 items are read and the rest of a longer
    // property is left out.
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success
        && data && format == 32) {
        // Xlib hands out 32-bit items as an array of longs, even where a long has 64 bits. Reading
        // them as 32-bit integers would give every second value as zero there.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
}

}

// ---- The X connection

struct DesktopWorkspace::X {
    // What grouping needs to know of one window. A `pid` of 0 means that the window has not named
    // its process, and such a window is read again on each look.
    struct Client {
        pid_t pid { 0 };
        std::string instance, windowClass;
    };

    Display* display { nullptr };
    RunLoop::Id watch { 0 };
    Atom activeWindow {}, currentDesktop {}, clientList {}, clientListStacking {}, supportingWmCheck {}, wmPid {}, wmState {},
        netWmState {}, hiddenState {};
    // Whether a window manager was found at the last readClients(). It decides which events
    // followClients() selects on the roots and how activate() asks for focus.
    bool managed { false };
    // The first event number of MIT-SCREEN-SAVER; absent without the extension.
    std::optional<int> screenSaverEvent;
    bool screenSaverOn { false };
    // The value of `managed` that the roots' event masks were last set for. It is empty at first,
    // so that the first followClients() selects in either case.
    std::optional<bool> rootsSelectedManaged;
    // Clients whose property changes we hear: those that have not named their process yet.
    std::set<::Window> watched;
    // The clients as of the last look, bottom to top, and what we read of each.
    std::vector<::Window> stacking;
    std::map<::Window, Client> clients;
    std::set<::Window> unmanaged;  // override-redirect windows seen without a window manager
    ::Window active { 0 };

    ~X() {
        if (display) XCloseDisplay(display);
    }

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }

    std::vector<::Window> roots() const {
        std::vector<::Window> out;
        for (int s = 0; s < ScreenCount(display); ++s) out.push_back(RootWindow(display, s));
        return out;
    }

    // The window manager's client list; without one, the mapped top-level windows that name a class.
    // Whether anything changed.
    bool readClients() {
        // Windows can go away between being listed and being read, so the whole look runs under
        // one trap.
        XErrorTrap trap(display);
        std::vector<::Window> list;
        managed = false;
        for (::Window root : roots()) {
            // The stacking list comes first because windowsOf() relies on the order bottom to top;
            // the plain client list is a fallback that keeps the windows, though not that order.
            auto windows = longs(display, root, clientListStacking, XA_WINDOW);
            if (windows.empty()) windows = longs(display, root, clientList, XA_WINDOW);
            // A window manager with no windows open has an empty list too. The check window it
            // keeps on the root tells that case from having no manager.
            if (!windows.empty() || !longs(display, root, supportingWmCheck, XA_WINDOW).empty())
                managed = true;
            list.insert(list.end(), windows.begin(), windows.end());
        }
        if (!managed) {
            std::set<::Window> seen;
            for (::Window root : roots()) {
                ::Window r = 0, parent = 0, *children = nullptr;
                unsigned count = 0;
                // XQueryTree gives the children bottom to top, the same order as the stacking list
                // of a window manager.
                if (!XQueryTree(display, root, &r, &parent, &children, &count)) continue;
                for (unsigned i = 0; i < count; ++i) {
                    const ::Window w = children[i];
                    seen.insert(w);
                    // Override-redirect windows such as menus and tooltips are remembered, so that
                    // each costs one attribute request rather than one on every look.
                    if (unmanaged.count(w)) continue;
                    if (!clients.count(w)) {
                        XWindowAttributes a;
                        if (!XGetWindowAttributes(display, w, &a) || a.override_redirect) {
                            unmanaged.insert(w);
                            continue;
                        }
                    }
                    list.push_back(w);
                }
                if (children) XFree(children);
            }
            // The server may give a window id out again. An id that stayed here after its window
            // had gone would hide the new window from the list.
            std::erase_if(unmanaged, [&](::Window w) { return !seen.count(w); });
        }
        std::map<::Window, Client> next;
        for (::Window w : list) {
            // A window is read once, unless it named no process yet (its client may set that after mapping).
            if (auto it = clients.find(w); it != clients.end() && it->second.pid > 0) {
                next.emplace(w, it->second);
                continue;
            }
            Client c;
            const auto pid = longs(display, w, wmPid, XA_CARDINAL);
            if (!pid.empty()) c.pid = pid_t(pid.front());
            XClassHint hint {};
            // The two strings belong to the caller after success, hence the copies followed by
            // XFree.
            if (XGetClassHint(display, w, &hint)) {
                if (hint.res_name) c.instance = hint.res_name;
                if (hint.res_class) c.windowClass = hint.res_class;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            // Without a window manager only windows that name a class are applications' windows.
            if (!managed && c.instance.empty() && c.windowClass.empty()) continue;
            next.emplace(w, c);
        }
        // Says whether the order, the set of windows or a process id moved; a mere restacking
        // counts. The sizes are compared first because std::equal runs through `clients` for as
        // long as `next` lasts. A change of class alone is not compared here: readXEvents() erases
        // such a client, and the sizes then differ once it is read again.
        const bool changed = list != stacking || next.size() != clients.size()
            || !std::equal(next.begin(), next.end(), clients.begin(), [](const auto& a, const auto& b) {
                   return a.first == b.first && a.second.pid == b.second.pid;
               });
        stacking = list;
        clients = std::move(next);
        return changed;
    }

    // Without a window manager the roots' children are the clients: their comings and goings are heard.
    // Clients without a process are heard until they name one. Says whether one named it between its reading
    // and the selection, which no event tells.
    bool followClients() {
        // Runs after readClients(), whose `managed` and `clients` it works from.
        XErrorTrap trap(display);
        if (rootsSelectedManaged != managed) {
            rootsSelectedManaged = managed;
            // XSelectInput replaces this connection's mask for the window instead of adding to it,
            // so property changes are asked for again in both cases.
            for (::Window root : roots()) XSelectInput(display, root, PropertyChangeMask | (managed ? 0 : SubstructureNotifyMask));
        }
        bool named = false;
        for (auto& [w, c] : clients) {
            // insert() fails for a window already watched, so each unnamed client is selected once
            // and not on every look.
            if (c.pid > 0 || !watched.insert(w).second) continue;
            XSelectInput(display, w, PropertyChangeMask);
            if (const auto pid = longs(display, w, wmPid, XA_CARDINAL); !pid.empty() && pid_t(pid.front()) > 0) {
                c.pid = pid_t(pid.front());
                named = true;
            }
        }
        // Three cases: a client still without a process stays watched; one that has named its
        // process is deselected and dropped, including those named just above; one that is no
        // longer a client is dropped without a request, since its window may not exist any more.
        for (auto it = watched.begin(); it != watched.end();) {
            const auto c = clients.find(*it);
            if (c != clients.end() && c->second.pid <= 0) {
                ++it;
                continue;
            }
            if (c != clients.end()) XSelectInput(display, *it, NoEventMask);
            it = watched.erase(it);
        }
        return named;
    }

    ::Window readActive() {
        // The first root that names a non-zero window wins. Zero means that no window is active,
        // or that nothing on these roots keeps the property.
        XErrorTrap trap(display);
        for (::Window root : roots())
            if (const auto w = longs(display, root, activeWindow, XA_WINDOW); !w.empty() && w.front()) return w.front();
        return 0;
    }

    // Answers from the last look where it can, and otherwise asks the server, since the active
    // window may not be in the client list yet. 0 when no process is named.
    pid_t pidOf(::Window w) {
        if (auto it = clients.find(w); it != clients.end()) return it->second.pid;
        XErrorTrap trap(display);
        const auto pid = longs(display, w, wmPid, XA_CARDINAL);
        return pid.empty() ? 0 : pid_t(pid.front());
    }

    // Either sign is enough: the older WM_STATE or the hidden state among the _NET_WM_STATE atoms.
    // WM_STATE is passed twice because the property's type is the atom of the same name.
    bool isIconic(::Window w) {
        XErrorTrap trap(display);
        const auto state = longs(display, w, wmState, wmState);
        if (!state.empty() && long(state.front()) == kIconicState) return true;
        const auto states = longs(display, w, netWmState, XA_ATOM);
        return std::find(states.begin(), states.end(), hiddenState) != states.end();
    }

    // Sends a window manager a request about `w`. By convention such messages go to the root
    // window with the two substructure masks, which is how the manager receives them.
    void sendToRoot(::Window w, Atom type, long a0, long a1 = 0, long a2 = 0) {
        XWindowAttributes attributes;
        XErrorTrap trap(display);
        // The window may be on any screen, so its own root is looked up. If the window has gone,
        // nothing is sent.
        if (!XGetWindowAttributes(display, w, &attributes)) return;
        XEvent e {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = a0;
        e.xclient.data.l[1] = a1;
        e.xclient.data.l[2] = a2;
        XSendEvent(display, attributes.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    void activate(::Window w) {
        if (managed) {
            // Source 2: a pager or task bar asks, which window managers honour over focus-stealing rules.
            sendToRoot(w, activeWindow, 2, CurrentTime, 0);
        } else {
            // Nobody answers requests here, so the window is raised and focused directly. Focusing
            // a window that is not viewable is an error, which the trap swallows.
            XErrorTrap trap(display);
            XMapRaised(display, w);
            XSetInputFocus(display, w, RevertToParent, CurrentTime);
        }
        XFlush(display);
    }

    void iconify(::Window w) {
        XErrorTrap trap(display);
        XIconifyWindow(display, w, DefaultScreen(display));
        XFlush(display);
    }

    void deiconify(::Window w) {
        XErrorTrap trap(display);
        // Mapping an iconic window is how the ICCCM has a client ask for its normal state again.
        XMapWindow(display, w);
        XFlush(display);
    }
};

// ---- Grouping processes into applications

const DesktopEntry* DesktopWorkspace::entryForFile(const std::string& file) {
    // Misses are kept as well: a file that gives no entry is stored as empty and is not read again
    // until the cache is cleared.
    auto it = m_otherEntries.find(file);
    if (it == m_otherEntries.end()) it = m_otherEntries.emplace(file, m_index.entryAt(file)).first;
    if (!it->second) return nullptr;
    // The index's own entry when it has that file, so that instances compare by entry.
    if (const auto* indexed = m_index.find(it->second->id); indexed && indexed->path == it->second->path) return indexed;
    // The pointer leads into m_otherEntries, so it lasts until the clear() that follows a change
    // of the index. Groups made before such a clear must not be used after it.
    return &*it->second;
}

// Brings m_processes in line with the process table and says whether anything may have moved.
// Settled processes are not read again, which keeps repeated looks cheap; new and young ones are
// read and count as a change each time.
bool DesktopWorkspace::readProcesses() {
    ++m_processScans;
    m_lastScan = m_loop.uptime();
    const uid_t me = getuid();
    const double now = wallSeconds(m_loop);
    const auto ids = m_table.identifiers();
    const std::set<pid_t> present(ids.begin(), ids.end());
    bool changed = std::erase_if(m_processes, [&](const auto& p) { return !present.count(p.first); }) > 0;
    for (pid_t pid : ids) {
        auto it = m_processes.find(pid);
        if (it != m_processes.end() && it->second.settled) continue;
        changed = true;
        Cached c;
        const auto owner = m_table.owner(pid);
        // The process ended between the listing and this look. Nothing is stored, so a later scan
        // starts afresh with that number.
        if (!owner) continue;
        c.settled = true;
        // Another user's process is stored as settled without `info`: groups() passes over it, and
        // later scans need not ask for its owner again.
        if (*owner == me) {
            c.info = m_table.read(pid);
            if (!c.info) continue;
            const auto started = m_table.startDate(c.info->stat.startTicks);
            // A fresh process may still replace its program through exec, so it stays unsettled
            // until it is older than processSettleSeconds. Without a known start date it is
            // settled at once.
            c.settled = !started || now - *started > processSettleSeconds;
        }
        m_processes[pid] = std::move(c);
    }
    // A main process may have ended (a zombie until its parent reaps it) or its number been taken again.
    for (const auto& app : m_apps) {
        if (app->m_isSelf) continue;
        // A pid alone does not identify a process. If an application began at tick 1000 and its
        // pid now shows tick 9000, the number belongs to someone else. Erasing the cached entry
        // keeps the ended process out of the grouping that follows, and a process that took the
        // number is read at the next scan.
        const auto st = m_table.stat(app->m_pid);
        if (!st || st->state == 'Z' || st->state == 'X' || st->startTicks != app->m_startTicks)
            changed = m_processes.erase(app->m_pid) > 0 || changed;
    }
    return changed;
}

std::vector<ApplicationGroup> DesktopWorkspace::groups() {
    // The pointers lead into m_processes, which must not change until the grouping is done.
    std::vector<const ProcessInfo*> processes;
    for (const auto& [pid, c] : m_processes)
        if (c.info) processes.push_back(&*c.info);
    ApplicationClues clues;
    clues.self = getpid();
    clues.selfUnit = m_selfUnit;
    clues.entryWithId = [this](const std::string& id) { return m_index.find(id); };
    clues.entryAtFile = [this](const std::string& file) { return entryForFile(file); };
    // Window classes tie processes to entries. For a process with several windows the first match
    // counts, in the order of window ids; a window that matches no entry does not keep a later one
    // from being tried.
    if (m_x)
        for (const auto& [w, client] : m_x->clients)
            if (client.pid > 0 && !clues.entryOfWindowOwner.count(client.pid))
                if (const auto* e = m_index.matchWindowClass(client.instance, client.windowClass))
                    clues.entryOfWindowOwner[client.pid] = e;
    return groupApplications(processes, clues);
}

// Builds the object for a group that adopt() could not match to a known application. Pid and start
// ticks together are its identity from then on.
std::shared_ptr<DesktopRunningApplication> DesktopWorkspace::makeApplication(const ApplicationGroup& group) {
    auto app = std::shared_ptr<DesktopRunningApplication>(new DesktopRunningApplication);
    app->m_workspace = m_alive;
    app->m_pid = group.main;
    app->m_startTicks = group.startTicks;
    app->m_bundleIdentifier = group.entry->id;
    app->m_name = group.entry->name;
    app->m_bundleURL = group.entry->path;
    app->m_executable = m_table.executable(group.main);
    if (const auto started = m_table.startDate(group.startTicks)) app->m_launchDate = Date::fromTimeIntervalSince1970(*started);
    // An entry marked NoDisplay is kept out of menus, so its application counts as an accessory
    // and not as a regular one.
    app->m_policy = group.entry->noDisplay ? ActivationPolicy::accessory : ActivationPolicy::regular;
    app->m_members = group.members;
    app->m_display = m_displayName;
    // Comes after m_pid is set, since the pidfd is opened from it.
    watchExit(*app);
    return app;
}

void DesktopWorkspace::watchExit(DesktopRunningApplication& app) {
    app.m_pidfd = pidfdOpen(app.m_pid);
    // Without a pidfd, as on a kernel that lacks them or for a process already gone, the end is
    // noticed by a later scan instead.
    if (app.m_pidfd < 0) return;
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    app.m_exitWatch = m_loop.watchFd(app.m_pidfd, fdReadable, [alive](unsigned) {
        auto w = alive.lock();
        if (!w) return;
        (*w)->m_endSeen = true;
        (*w)->scheduleRefresh();
    });
}

void DesktopWorkspace::scheduleRefresh() {
    // Several ends in one turn of the loop share a single look. The flag is lowered before
    // refresh() runs, so that a trigger during the look posts another.
    if (m_refreshPosted) return;
    m_refreshPosted = true;
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    m_loop.post([alive] {
        if (auto w = alive.lock()) {
            (*w)->m_refreshPosted = false;
            (*w)->refresh();
        }
    });
}

// Matches the groups found against the known applications and reuses the objects of those that go
// on, so references held elsewhere stay valid and current. This application is put first without
// being matched. With `announce` false the list is replaced without a signal.
void DesktopWorkspace::adopt(std::vector<ApplicationGroup> found, bool announce) {
    std::vector<std::shared_ptr<DesktopRunningApplication>> kept { m_self }, launched;
    std::vector<RunningApplicationRef> ended;
    for (auto& g : found) {
        // All three must agree. A pid taken again differs in its start ticks, and a process that
        // now belongs to another entry differs in its id; both show as one application ending and
        // another launching.
        auto same = std::find_if(m_apps.begin(), m_apps.end(), [&](const auto& a) {
            return !a->m_isSelf && a->m_pid == g.main && a->m_startTicks == g.startTicks && a->m_bundleIdentifier == g.entry->id;
        });
        if (same != m_apps.end()) {
            (*same)->m_members = g.members;
            kept.push_back(*same);
        } else {
            auto app = makeApplication(g);
            kept.push_back(app);
            launched.push_back(app);
        }
    }
    for (auto& a : m_apps)
        if (std::find(kept.begin(), kept.end(), a) == kept.end()) {
            // m_active is lowered here, and the application leaves the list below, so readActive()
            // no longer finds it as the previous one: an application that ends is announced as
            // ended and not as deactivated.
            a->m_terminated = true;
            a->m_active = false;
            // The loop lets go of the descriptor before it is closed. In the other order, its
            // number could go to a new file while the loop still watched it.
            if (a->m_exitWatch) m_loop.unwatchFd(a->m_exitWatch);
            a->m_exitWatch = 0;
            if (a->m_pidfd >= 0) close(a->m_pidfd);
            a->m_pidfd = -1;
            ended.push_back(a);
        }
    // The list is replaced before anything is emitted, so a slot that asks for the running
    // applications sees the state it is told about.
    m_apps = std::move(kept);
    if (!announce) return;
    // Ends come before launches, so an application that restarted between two looks is seen to
    // leave and then to come back.
    if (!ended.empty()) {
        runningApplicationsDidChange.emit({ RunningApplicationsChange::Kind::removal, ended, {} });
        for (auto& a : ended) didTerminateApplication.emit(a);
    }
    if (!launched.empty()) {
        runningApplicationsDidChange.emit(
            { RunningApplicationsChange::Kind::insertion, {}, { launched.begin(), launched.end() } });
        for (auto& a : launched) didLaunchApplication.emit(a);
    }
}

// The full look: entries, processes, windows, then the active window. The order matters, since
// grouping uses the first three and the owner of the active window is found among the groups.
void DesktopWorkspace::refresh() {
    // Counted as the look it causes is made, so that the count and the look fall in one window.
    if (m_endSeen) ++m_ends;
    m_endSeen = false;
    bool changed = m_index.refreshIfChanged();
    // Entries outside the index are read again too, since entryForFile() chooses between them and
    // the index's own.
    if (changed) m_otherEntries.clear();
    // The call stands before `|| changed` here and below. The other way round, an earlier change
    // would skip the read and the grouping would work from old data.
    changed = readProcesses() || changed;
    if (m_x) changed = m_x->readClients() || changed;
    if (m_x) changed = m_x->followClients() || changed;
    // Most looks find the same table: the grouping runs only when something moved.
    if (changed) adopt(groups(), true);
    readActive(true);
}

// Counts the three signals about the list. Listeners to activation alone do not keep the fallback
// scans going.
bool DesktopWorkspace::observed() const {
    return didLaunchApplication.slotCount() + didTerminateApplication.slotCount() + runningApplicationsDidChange.slotCount() > 0;
}

// Does nothing while the timer runs, so it can be called freely. The tolerance of half the
// interval lets the loop join the tick with other wake-ups.
void DesktopWorkspace::startFallbackScans() {
    if (m_scan.isValid()) return;
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    m_scan = Timer::scheduled(m_loop, m_fallbackInterval, true, m_fallbackInterval / 2, [alive] {
        if (auto w = alive.lock()) (*w)->fallbackScan();
    }, RunLoopMode::common);
}

void DesktopWorkspace::fallbackScan() {
    // Nobody listens any more: the list is read when next asked for.
    if (!observed()) return m_scan.invalidate();
    // A lighter look than refresh(): windows announce themselves through X events, so entries and
    // processes are read here and the X clients are left as they are.
    bool changed = m_index.refreshIfChanged();
    if (changed) m_otherEntries.clear();
    changed = readProcesses() || changed;
    if (!changed) return;
    adopt(groups(), true);
    readActive(true);
}

// Answers readXEvents(): true means that the active window has been read as well, so the caller
// need not do it again.
bool DesktopWorkspace::clientsChanged() {
    const bool listed = m_x->readClients();
    // Both calls are made before either result is tested, because a list that did not change may
    // still hold clients to follow.
    const bool named = m_x->followClients();
    if (!named && !listed) return false;
    if (!observed()) {
        // The next reader of the list looks at the table afresh.
        m_lastScan = -1e9;
        // Without this flag runningApplications() would skip the grouping when the process table
        // has not moved, and what the new window tells about its process would be lost until
        // something else changed.
        m_regroup = true;
        readActive(true);
        return true;
    }
    // A new window is the likeliest sign of a new application.
    if (m_index.refreshIfChanged()) m_otherEntries.clear();
    readProcesses();
    adopt(groups(), true);
    readActive(true);
    startFallbackScans();
    return true;
}

// Empties the event queue into a few flags and acts on them afterwards, so a burst of events costs
// one look at the clients and one at the active window.
void DesktopWorkspace::readXEvents() {
    // Lowered first, so that afterXRequests() can post another read for events that arrive during
    // this one.
    m_xEventsPosted = false;
    if (!m_x) return;
    bool clients = false, active = false, space = false;
    std::optional<bool> screenSaver;
    const auto roots = m_x->roots();
    while (XPending(m_x->display)) {
        XEvent e;
        XNextEvent(m_x->display, &e);
        switch (e.type) {
        case PropertyNotify: {
            const Atom a = e.xproperty.atom;
            // Property changes come from the roots, where they speak of the desktop as a whole, or
            // from single clients that followClients() watches.
            if (std::find(roots.begin(), roots.end(), e.xproperty.window) != roots.end()) {
                clients = clients || a == m_x->clientList || a == m_x->clientListStacking || a == m_x->supportingWmCheck;
                active = active || a == m_x->activeWindow;
                space = space || a == m_x->currentDesktop;
            } else if (a == m_x->wmPid || a == XA_WM_CLASS) {
                // A client names its process or class after it was listed: read it again.
                m_x->clients.erase(e.xproperty.window);
                clients = true;
            }
            break;
        }
        // Selected on the roots only while no window manager keeps a client list.
        case CreateNotify:
        case DestroyNotify:
        case MapNotify:
        case UnmapNotify:
        case ReparentNotify: clients = true; break;
        default:
            if (m_x->screenSaverEvent && e.type == *m_x->screenSaverEvent + ScreenSaverNotify) {
                const auto& n = reinterpret_cast<const XScreenSaverNotifyEvent&>(e);
                // Cycling keeps it on; every screen says the same, so only a change counts.
                if (n.state == ScreenSaverOn || n.state == ScreenSaverOff) screenSaver = n.state == ScreenSaverOn;
            }
            break;
        }
    }
    // The last state in the queue decides. If the saver went on and off again within one read, the
    // result equals the stored state and neither signal is sent.
    if (screenSaver && *screenSaver != m_x->screenSaverOn) {
        m_x->screenSaverOn = *screenSaver;
        (*screenSaver ? screensDidSleep : screensDidWake).emit();
    }
    if (space) activeSpaceDidChange.emit();
    // A list written again unchanged may come in one read with a change of the active window: that is read still.
    const bool activeRead = clients && clientsChanged();
    if (active && !activeRead) readActive(true);
    afterXRequests();
}

// Running counts of the work done: scans of the process table, X requests on this connection, and
// looks caused by ended processes. XNextRequest is the number the next request will get, so one
// less is the number of the last one; without X it is 0.
DesktopWorkspace::Activity DesktopWorkspace::activity() const {
    return { m_processScans, m_x ? XNextRequest(m_x->display) - 1 : 0, m_ends };
}

void DesktopWorkspace::afterXRequests() const {
    // A round trip may have queued events that the connection's descriptor will not announce again.
    if (!m_x || m_xEventsPosted || XQLength(m_x->display) == 0) return;
    // One read drains the whole queue, so nothing more is posted while one is waiting.
    m_xEventsPosted = true;
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    m_loop.post([alive] {
        if (auto w = alive.lock()) (*w)->readXEvents();
    });
}

// Finds the application a process belongs to, whether it is the main process or a helper. This
// application is recognised by its own pid, since adopt() does not fill its member set. Null for a
// process that belongs to no known application.
std::shared_ptr<DesktopRunningApplication> DesktopWorkspace::owning(pid_t pid) const {
    if (pid <= 0) return nullptr;
    if (pid == m_self->m_pid) return m_self;
    for (const auto& a : m_apps)
        if (!a->m_isSelf && a->m_members.count(pid)) return a;
    return nullptr;
}

// Compares the owner of the active window with the application flagged so far and moves the flag.
// Moving between two windows of one application changes nothing and is not announced.
void DesktopWorkspace::readActive(bool announce) {
    if (!m_x) return;
    m_x->active = m_x->readActive();
    auto now = owning(m_x->active ? m_x->pidOf(m_x->active) : 0);
    std::shared_ptr<DesktopRunningApplication> before;
    for (const auto& a : m_apps)
        if (a->m_active) before = a;
    // Stands before the early return: the reads above may have queued events even when the active
    // application stayed the same.
    afterXRequests();
    if (now == before) return;
    // Both flags are set before the first signal, so a slot that calls frontmostApplication()
    // already gets the new one. The old application is told first.
    if (before) before->m_active = false;
    if (now) now->m_active = true;
    if (!announce) return;
    if (before) didDeactivateApplication.emit(before);
    if (before == m_self) applicationDidResignActive.emit();
    if (now) didActivateApplication.emit(now);
    if (now == m_self) applicationDidBecomeActive.emit();
}

// The application's windows as of the last look, without asking the server. A window that has not
// named its process belongs to nobody here.
std::vector<unsigned long> DesktopWorkspace::windowsOf(const DesktopRunningApplication& app) const {
    std::vector<unsigned long> out;
    if (!m_x) return out;
    const pid_t self = m_self->m_pid;
    // Top first, so that activating picks the window the user saw last.
    for (auto it = m_x->stacking.rbegin(); it != m_x->stacking.rend(); ++it) {
        const auto c = m_x->clients.find(*it);
        if (c == m_x->clients.end() || c->second.pid <= 0) continue;
        if (app.m_isSelf ? c->second.pid == self : app.m_members.count(c->second.pid) > 0) out.push_back(*it);
    }
    return out;
}

// ---- Settings

void DesktopWorkspace::readSettings() {
    // Three portal reads; the answer is whole once all three are in.
    struct Answers {
        std::optional<std::uint32_t> reducedMotion, animations, contrast;
        int left { 3 };
    };
    // Each round of reads has an Answers of its own, shared by its three callbacks, so that values
    // of two rounds don't mix.
    auto answers = std::make_shared<Answers>();
    auto read = [this, answers](const char* ns, const char* key, std::optional<std::uint32_t> Answers::*slot) {
        return readPortalValue(ns, key, [this, answers, slot](const QVariant& v) {
            (*answers).*slot = portalNumber(v);
            // `left` goes from 3 to 0 as the callbacks come in, in whatever order. Applying a
            // partial answer could switch a setting back and forth and announce a change that is
            // none.
            if (--answers->left == 0) applySettings(answers->reducedMotion, answers->animations, answers->contrast);
        });
    };
    m_settingsReads.clear();
    m_settingsReads.push_back(read("org.freedesktop.appearance", "reduced-motion", &Answers::reducedMotion));
    m_settingsReads.push_back(read("org.gnome.desktop.interface", "enable-animations", &Answers::animations));
    m_settingsReads.push_back(read("org.freedesktop.appearance", "contrast", &Answers::contrast));
}

void DesktopWorkspace::applySettings(std::optional<std::uint32_t> reducedMotion, std::optional<std::uint32_t> animations,
                                     std::optional<std::uint32_t> contrast) {
    // The old values are kept so that one signal covers both settings and is sent on a real
    // change. For example, with no reduced-motion key and enable-animations at 0, motion is
    // reduced; a reduced-motion of 0 beside the same switch leaves it unreduced, because the
    // portal's key is asked first.
    const bool motion = m_reduceMotion, transparency = m_reduceTransparency;
    // The portal's own key where the desktop has it, else GNOME's animation switch through the portal.
    if (reducedMotion) m_reduceMotion = *reducedMotion == 1;
    else if (animations) m_reduceMotion = *animations == 0;
    else m_reduceMotion = false;
    // Higher contrast means solid backgrounds, as reduced transparency does.
    m_reduceTransparency = contrast && *contrast == 1;
    if (motion != m_reduceMotion || transparency != m_reduceTransparency) accessibilityDisplayOptionsDidChange.emit();
}

void DesktopWorkspace::readScreenReader() {
    m_screenReaderRead = readProperty(DBusSignal::Bus::session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "ScreenReaderEnabled",
                                      [this](const QVariant& v) {
                                          // An answer that is not a boolean leaves the last known
                                          // state as it is. The same test drops repeated values,
                                          // since the bus signal tells of other properties of the
                                          // object too.
                                          if (v.metaType() != QMetaType::fromType<bool>() || v.toBool() == m_screenReader) return;
                                          m_screenReader = v.toBool();
                                          accessibilityDisplayOptionsDidChange.emit();
                                      });
}

namespace {
const QString kLogin1 = "org.freedesktop.login1";
const QString kLogin1Manager = "/org/freedesktop/login1";
const QString kLogin1SessionInterface = "org.freedesktop.login1.Session";
}

// Reads the session's state anew at each property change on it, whichever property moved; the
// comparison below lets real changes through.
void DesktopWorkspace::readSessionActive() {
    m_sessionRead = readProperty(DBusSignal::Bus::system, kLogin1, QString::fromStdString(m_sessionPath), kLogin1SessionInterface, "Active",
                                 [this](const QVariant& v) {
                                     if (v.metaType() != QMetaType::fromType<bool>()) return;
                                     const bool active = v.toBool();
                                     const bool known = m_sessionActive.has_value();
                                     // For example, the answers true, true, false give one signal:
                                     // the first sets the state, the second equals it, and the
                                     // third is announced as resigned.
                                     if (known && *m_sessionActive == active) return;
                                     m_sessionActive = active;
                                     // The first answer is where we start, not a change.
                                     if (known) (active ? sessionDidBecomeActive : sessionDidResignActive).emit();
                                 });
}

void DesktopWorkspace::watchSession() {
    // Asked first with m_sessionPath as it stands, and again once the lookup below has given a
    // path.
    readSessionActive();
    m_busSignals.push_back(std::make_unique<DBusSignal>(
        DBusSignal::Bus::system, kLogin1.toStdString(), kLogin1Manager.toStdString(), "org.freedesktop.login1.Manager",
        "PrepareForSleep", [this] {
            // The signal's argument is the property's new value; a sleep too short to see still wakes.
            m_sleepRead = readProperty(DBusSignal::Bus::system, kLogin1, kLogin1Manager, "org.freedesktop.login1.Manager",
                                       "PreparingForSleep", [this](const QVariant& v) {
                                           // A repeated true is not announced twice, because
                                           // m_sleeping remembers the first.
                                           const bool preparing = v.toBool();
                                           if (preparing && !m_sleeping) willSleep.emit();
                                           if (!preparing) didWake.emit();
                                           m_sleeping = preparing;
                                       });
        }));
    m_sessionFind = findLogindSessionPath([this](const QString& path) {
        m_sessionPath = path.toStdString();
        // The subscription is made before the read that follows, so a change between the two is
        // not missed.
        m_busSignals.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::system, kLogin1.toStdString(), m_sessionPath,
                                                            "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                                            [this] { readSessionActive(); }));
        readSessionActive();
    });
}

// ---- The workspace

DesktopWorkspace::DesktopWorkspace(RunLoop& loop, std::string display, double fallbackScanInterval)
    : m_loop(loop), m_alive(std::make_shared<DesktopWorkspace*>(this)), m_fallbackInterval(fallbackScanInterval) {
    // This application's own object comes first: adopt() puts it at the head of every list, and
    // ownEntry() needs its executable.
    m_self = std::shared_ptr<DesktopRunningApplication>(new DesktopRunningApplication);
    m_self->m_workspace = m_alive;
    m_self->m_isSelf = true;
    m_self->m_pid = getpid();
    m_self->m_bundleIdentifier = ownBundleIdentifier;
    m_self->m_name = ownName;
    m_self->m_executable = m_table.executable(getpid());
    // Works only after m_executable is set, since ownEntry() falls back to comparing program
    // names. Without an entry the executable itself stands as the bundle.
    if (const auto* entry = ownEntry()) m_self->m_bundleURL = entry->path;
    else m_self->m_bundleURL = m_self->m_executable;
    if (const auto info = m_table.read(getpid())) {
        m_self->m_startTicks = info->stat.startTicks;
        if (const auto started = m_table.startDate(info->stat.startTicks))
            m_self->m_launchDate = Date::fromTimeIntervalSince1970(*started);
        // Handed to the grouping as a clue, so that it can tell this process's own unit from those
        // of other applications.
        m_selfUnit = info->unit;
    }
    m_apps.push_back(m_self);

    if (display.empty())
        if (Display* qt = x11::display()) display = DisplayString(qt);
    // Kept even if the connection fails: windowIconOf() opens a connection of its own from this
    // name. Empty means there is no display, and everything that needs windows then answers with
    // nothing.
    m_displayName = display;
    if (!display.empty())
        if (Display* d = XOpenDisplay(display.c_str())) {
            m_x = std::make_unique<X>();
            m_x->display = d;
            m_x->activeWindow = m_x->atom("_NET_ACTIVE_WINDOW");
            m_x->currentDesktop = m_x->atom("_NET_CURRENT_DESKTOP");
            m_x->clientList = m_x->atom("_NET_CLIENT_LIST");
            m_x->clientListStacking = m_x->atom("_NET_CLIENT_LIST_STACKING");
            m_x->supportingWmCheck = m_x->atom("_NET_SUPPORTING_WM_CHECK");
            m_x->wmPid = m_x->atom("_NET_WM_PID");
            m_x->wmState = m_x->atom("WM_STATE");
            m_x->netWmState = m_x->atom("_NET_WM_STATE");
            m_x->hiddenState = m_x->atom("_NET_WM_STATE_HIDDEN");
            // Our own connection: selecting on the roots here leaves Qt's masks alone.
            for (::Window root : m_x->roots()) XSelectInput(d, root, PropertyChangeMask);
            // The displays blanking is the X screen saver turning on; it says so (DPMS has no events).
            int ssEvent = 0, ssError = 0;
            // The extension's events are numbered from a base the server chooses, so readXEvents()
            // adds the notify code to this value.
            if (XScreenSaverQueryExtension(d, &ssEvent, &ssError)) {
                m_x->screenSaverEvent = ssEvent;
                for (::Window root : m_x->roots()) XScreenSaverSelectInput(d, root, ScreenSaverNotifyMask);
            }
            std::weak_ptr<DesktopWorkspace*> alive = m_alive;
            m_x->watch = loop.watchFd(ConnectionNumber(d), fdReadable, [alive](unsigned) {
                if (auto w = alive.lock()) (*w)->readXEvents();
            });
        }

    // The first look, in the order refresh() uses. What followClients() returns is not needed,
    // since the grouping comes after it in any case.
    readProcesses();
    if (m_x) {
        m_x->readClients();
        m_x->followClients();
        XFlush(m_x->display);
    }
    // Applications found at the start are not launches, and nobody can be connected yet, so
    // neither this nor the next call announces anything.
    adopt(groups(), false);
    readActive(false);
    readSettings();
    // The signal is taken as a hint that something changed. The values are then read afresh, so
    // the first state and later ones go through the same code.
    m_busSignals.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::session, "org.freedesktop.portal.Desktop",
                                                        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                                        "SettingChanged", [this] { readSettings(); }));
    readScreenReader();
    m_busSignals.push_back(std::make_unique<DBusSignal>(DBusSignal::Bus::session, "org.a11y.Bus", "/org/a11y/bus",
                                                        "org.freedesktop.DBus.Properties", "PropertiesChanged", [this] { readScreenReader(); }));
    watchSession();
    // Observers connect after construction: the first tick tells whether anyone did.
    startFallbackScans();
}

DesktopWorkspace::~DesktopWorkspace() {
    m_scan.invalidate();
    // The bus callbacks hold a bare `this` and have to be gone before the members they use. This
    // differs from the run loop's callbacks, which test `m_alive`.
    m_busSignals.clear();
    m_settingsReads.clear();
    m_screenReaderRead.cancel();
    m_sessionRead.cancel();
    m_sleepRead.cancel();
    m_sessionFind.cancel();
    // Applications may be held elsewhere and outlive the workspace. Their watches are taken off
    // here while the loop can still be reached; afterwards their own destructor has just the pidfd
    // to close.
    for (auto& a : m_apps)
        if (a->m_exitWatch) {
            m_loop.unwatchFd(a->m_exitWatch);
            a->m_exitWatch = 0;
        }
    // Comes before the X connection is closed with m_x, so the loop does not watch a closed
    // descriptor.
    if (m_x && m_x->watch) m_loop.unwatchFd(m_x->watch);
    m_alive.reset();
}

std::vector<RunningApplicationRef> DesktopWorkspace::runningApplications() const {
    // Unobserved, the list is read when asked for, at most twice a second; observed, it is kept current.
    if (!observed() && m_loop.uptime() - m_lastScan > 0.5) {
        // Reading the list on demand updates caches from a const method. With a last scan at 9.7,
        // a call at 10.0 returns the list as it stands, while one at 10.3 looks again.
        auto* self = const_cast<DesktopWorkspace*>(this);
        if (self->m_index.refreshIfChanged()) {
            self->m_otherEntries.clear();
            self->m_regroup = true;
        }
        // A window can tie a process seen before to an entry: the process table alone may not have moved.
        const bool processes = self->readProcesses();
        if (processes || self->m_regroup) {
            self->m_regroup = false;
            self->adopt(self->groups(), true);
        }
    }
    // The timer stops itself when nobody listens, so asking for the list while observed sets it
    // going again.
    if (observed()) const_cast<DesktopWorkspace*>(this)->startFallbackScans();
    return { m_apps.begin(), m_apps.end() };
}

// The flag is kept by readActive(). Null without X, or when the active window belongs to no known
// application.
RunningApplicationRef DesktopWorkspace::frontmostApplication() const {
    for (const auto& a : m_apps)
        if (a->m_active) return a;
    return nullptr;
}

bool DesktopWorkspace::setActivationPolicy(ActivationPolicy policy) {
    // Panels never take a task-bar entry here; the policy is kept for those who read it.
    m_self->m_policy = policy;
    return true;
}

std::optional<fs::path> DesktopWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    const_cast<DesktopEntryIndex&>(m_index).refreshIfChanged();
    // Asked for separately, because this application's entry may be installed under another id;
    // ownEntry() can find it by program name.
    if (bundleIdentifier == ownBundleIdentifier)
        if (const auto* own = ownEntry()) return own->path;
    if (const auto* e = m_index.find(bundleIdentifier)) return e->path;
    return std::nullopt;
}

// Looks by id first, then for the first entry whose program has the file name of our executable.
// Null while the executable is unknown.
const DesktopEntry* DesktopWorkspace::ownEntry() const {
    if (const auto* e = m_index.find(ownBundleIdentifier)) return e;
    if (!m_self || !m_self->m_executable) return nullptr;
    const std::string program = m_self->m_executable->filename().string();
    for (const auto& entry : m_index.entries())
        if (!program.empty() && execProgramName(entry) == program) return &entry;
    return nullptr;
}

bool DesktopWorkspace::isThisApplication(const std::string& bundleIdentifier) const {
    if (bundleIdentifier == ownBundleIdentifier) return true;
    const_cast<DesktopEntryIndex&>(m_index).refreshIfChanged();
    const auto* e = m_index.find(bundleIdentifier);
    // An entry under another id counts as this application if it starts a program of the same file
    // name. Folders are not compared.
    return e && m_self && m_self->m_executable && execProgramName(*e) == m_self->m_executable->filename().string();
}

// Gives the first match in the index's order; no preference among several matching applications is
// weighed.
std::optional<fs::path> DesktopWorkspace::urlForApplication(ApplicationCategory category) const {
    const_cast<DesktopEntryIndex&>(m_index).refreshIfChanged();
    for (const auto& e : m_index.entries()) {
        const auto& names = category.kind == ApplicationCategory::Kind::category ? e.categories : e.mimeTypes;
        if (std::find(names.begin(), names.end(), category.name) != names.end()) return e.path;
    }
    return std::nullopt;
}

bool DesktopWorkspace::open(const std::string& url) {
    // A scheme first (letter, then letters, digits, "+", "-", "."): nothing that an opener reads as an option.
    const auto colon = url.find(':');
    // "mailto:someone" passes, with its colon at 6. "--help" has no colon and "-x:y" does not
    // begin with a letter, so neither reaches the opener.
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    if (url.find_first_of("\n\r") != std::string::npos) return false;
    // No handler here opens the other system's settings panes; the opener would only say so.
    std::string scheme = url.substr(0, colon);
    // Schemes are compared without regard to case, so the test works on a lowered copy while the
    // opener gets the URL as it was written.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == kSystemSettingsScheme) return false;
    DetachedLaunch launch;
    if (const auto xdg = findExecutable("xdg-open")) {
        launch.executable = *xdg;
        launch.arguments = { url };
    } else if (const auto gio = findExecutable("gio")) {
        launch.executable = *gio;
        launch.arguments = { "open", url };
    } else {
        return false;
    }
    // Tells whether the opener was started. Whether it then found a handler is not known here.
    return launchDetached(launch).ok();
}

void DesktopWorkspace::openApplication(const fs::path& bundleURL, const OpenConfiguration& configuration,
                                       std::function<void(Result<RunningApplicationRef>)> completion) {
    // The answer goes through the loop, so a caller does not get its completion while still inside
    // this call, even for an immediate failure.
    auto finish = [this, completion](Result<RunningApplicationRef> r) {
        if (completion) m_loop.post([completion, r] { completion(r); });
    };
    m_index.refreshIfChanged();
    DetachedLaunch launch;
    std::string name = bundleURL.stem().string();
    std::optional<DesktopEntry> entry;
    if (bundleURL.extension() == ".desktop") {
        entry = m_index.entryAt(bundleURL);
        if (!entry) return finish(cannotOpen(name));
        name = entry->name;
    }
    // A running application is reused unless a new instance is asked for: an entry is matched by
    // id, a plain program by its path. The configuration's arguments are not passed on in that
    // case.
    if (!configuration.createsNewApplicationInstance) {
        for (const auto& a : m_apps) {
            const bool same = entry ? a->m_bundleIdentifier == entry->id : a->m_bundleURL == bundleURL;
            if (!same) continue;
            if (configuration.activates && !a->m_isSelf) a->activate();
            return finish(RunningApplicationRef(a));
        }
    }
    if (entry) {
        // TryExec names a program that has to be present for the entry to count as installed.
        if (!entry->tryExec.empty() && !findExecutable(entry->tryExec)) return finish(cannotOpen(name));
        auto args = execArguments(*entry);
        if (!args) return finish(cannotOpen(name));
        const auto program = findExecutable(args->front());
        if (!program) return finish(cannotOpen(name));
        launch.executable = *program;
        // The first item is the program, already resolved above; the rest are its arguments. The
        // caller's own arguments are added after these, further down.
        launch.arguments.assign(args->begin() + 1, args->end());
        launch.environment.set(kLaunchedDesktopFileVariable, entry->path.string());
        launch.pidVariable = kLaunchedDesktopFilePidVariable;
        launch.currentDirectory = entry->workingDirectory;
    } else {
        // A program of its own (this application's executable when it relaunches itself).
        std::error_code ec;
        if (!fs::is_regular_file(bundleURL, ec) || access(bundleURL.c_str(), X_OK) != 0) return finish(cannotOpen(name));
        launch.executable = bundleURL;
    }
    launch.arguments.insert(launch.arguments.end(), configuration.arguments.begin(), configuration.arguments.end());
    const auto started = launchDetached(launch);
    // The caller gets the readable message, with the launch's own error kept as its cause.
    if (!started) return finish(Error(kErrorDomain, 1, cannotOpen(name).message, std::make_shared<Error>(started.error())));
    // Nobody waits for the application object, so one look is enough and the search with a
    // deadline is left out.
    if (!completion) return scheduleRefresh();
    const pid_t pid = started.value();
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    m_loop.post([alive, pid, name, completion, deadline = m_loop.uptime() + kLaunchFindSeconds] {
        if (auto w = alive.lock()) (*w)->completeLaunch(pid, name, completion, deadline);
    });
}

// One look for the application that the launched process belongs to. It ends in the completion, or
// in another look scheduled a little later.
void DesktopWorkspace::completeLaunch(pid_t pid, const std::string& name,
                                      const std::function<void(Result<RunningApplicationRef>)>& completion, double deadline) {
    // The list is brought up to date first, so the launch signals are sent before the completion
    // gets the application.
    refresh();
    if (auto app = owning(pid)) return completion(RunningApplicationRef(app));
    // The kernel closes the launch's report pipe before the new program's arguments and environment are in
    // place: a look in between sees neither, so a program that still runs is looked for again shortly.
    const auto st = m_table.stat(pid);
    const bool running = st && st->state != 'Z' && st->state != 'X';
    // A program that has ended is reported at once. One that still runs but joins no application
    // is reported at the deadline: launched at 50.0, it is looked for until 52.0.
    if (!running || m_loop.uptime() >= deadline) return completion(cannotOpen(name));
    std::weak_ptr<DesktopWorkspace*> alive = m_alive;
    m_loop.scheduleAt(m_loop.uptime() + kLaunchLookAgainSeconds, kLaunchLookAgainSeconds / 2, RunLoopMode::common,
                      [alive, pid, name, completion, deadline] {
                          if (auto w = alive.lock()) (*w)->completeLaunch(pid, name, completion, deadline);
                      });
}

std::string DesktopWorkspace::applicationDisplayName(const fs::path& bundleURL) const {
    if (bundleURL.empty()) return {};
    const_cast<DesktopEntryIndex&>(m_index).refreshIfChanged();
    // The index reads each entry's Name in the user's locale.
    if (const auto entry = m_index.entryAt(bundleURL); entry && !entry->name.empty()) return entry->name;
    std::string name = bundleURL.filename().string();
    // Cuts the eight characters of ".desktop": "viewer.desktop" has 14, which leaves "viewer".
    if (name.ends_with(".desktop")) name.resize(name.size() - 8);
    return name;
}

ImageData fileTypeIcon(const fs::path& file, IconTheme& theme) {
    const QtPass pass;
    // Without a pass no Qt call is made, and the caller gets an empty picture.
    if (!pass) return {};
    static const QMimeDatabase database;
    std::error_code ec;
    // The disk is asked whether this is a folder; a file's type comes from its name alone, so its
    // contents are not opened.
    const QMimeType type = fs::is_directory(file, ec) ? database.mimeTypeForName("inode/directory")
                                                      : database.mimeTypeForFile(QString::fromStdString(file.string()),
                                                                                 QMimeDatabase::MatchExtension);
    // From the most exact to the most general, and the first name the theme has wins. A PNG file
    // asks for "image-png", then "image-x-generic", then the two fallbacks below.
    std::vector<std::string> names { type.iconName().toStdString(), type.genericIconName().toStdString() };
    if (type.name() == "inode/directory") names.push_back("folder");
    names.push_back("application-x-generic");
    names.push_back("text-x-generic");
    for (const auto& name : names)
        if (auto icon = theme.load(name, kIconPixels)) return std::move(*icon);
    return {};
}

ImageData fileTypeIcon(const fs::path& file) { return fileTypeIcon(file, IconTheme::shared()); }

std::optional<std::string> DesktopWorkspace::typeDescription(const fs::path& path) const {
    const QtPass pass;
    if (!pass) return std::nullopt;
    static const QMimeDatabase database;
    // By the name alone: the file is not read, and a file that has gone still has its type.
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path.string()), QMimeDatabase::MatchExtension);
    // The default type is what the database gives for a name it doesn't know. It says nothing
    // about the file, so it counts as no description.
    if (!type.isValid() || type.isDefault()) return std::nullopt;
    const auto comment = type.comment().toStdString();
    if (comment.empty()) return std::nullopt;
    return comment;
}

// Reads the entry from its file on each call and leaves the index alone. Empty if the entry can't
// be read, names no icon, or the theme has none by that name.
ImageData entryIcon(const fs::path& entryFile, IconTheme& theme) {
    const auto entry = readDesktopEntry(entryFile);
    if (!entry || entry->icon.empty()) return {};
    if (auto icon = theme.load(entry->icon, kIconPixels)) return std::move(*icon);
    return {};
}

ImageData DesktopWorkspace::icon(const fs::path& file) const {
    if (file.extension() != ".desktop") return fileTypeIcon(file);
    // Asked off the main thread (the icon cache's and the Files icons' workers), so the entry is read from its
    // file, never from the index the main thread rescans.
    return entryIcon(file, IconTheme::shared());
}

// ---- One application

ImageData netWmIconPicture(const std::vector<unsigned long>& items) {
    const std::size_t count = items.size();
    // The largest that fits 256 pixels, else the smallest.
    std::size_t best = count, bestSide = 0;
    bool bestFits = false;
    for (std::size_t at = 0; at + 2 <= count;) {
        const std::size_t width = items[at], height = items[at + 1];
        // A block that is malformed or cut short ends the walk, because the start of the next one
        // can't be known; icons found before it still count. The limit of 1024 a side keeps the
        // product at 1,048,576 at most, so the sum cannot overflow.
        if (width == 0 || height == 0 || width > 1024 || height > 1024 || at + 2 + width * height > count) break;
        const std::size_t side = std::max(width, height);
        const bool fits = side <= 256;
        // With sides 512, 48, 128 and 64, the 512 is taken as the first, 48 replaces it because it
        // fits, 128 replaces that as larger, and 64 is passed over. With just 1024 and 512, the
        // 512 is chosen.
        if (best == count || (fits && (!bestFits || side > bestSide)) || (!fits && !bestFits && side < bestSide)) {
            best = at;
            bestSide = side;
            bestFits = fits;
        }
        // Two items for the size, then the pixels: a 16 by 16 icon takes 258 items.
        at += 2 + width * height;
    }
    if (best == count) return {};
    const int width = int(items[best]), height = int(items[best + 1]);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // Each pixel fills one long, with its colour in the low 32 bits. The cast keeps those, and
        // their order is that of Format_ARGB32.
        for (int x = 0; x < width; ++x) row[x] = std::uint32_t(items[best + 2 + std::size_t(y) * width + x]);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image)) return {};
    const QByteArray& png = buffer.data();
    return ImageData { "public.png", { double(width), double(height) }, Bytes(png.begin(), png.end()) };
}

namespace {

// The largest picture (up to 256 pixels a side) of the first window of the process that has a _NET_WM_ICON,
// as PNG bytes. The property is a list of width, height, then width × height ARGB pixels.
ImageData windowIconOf(const std::string& displayName, pid_t pid) {
    if (displayName.empty()) return {};
    // Uses a connection of its own for each call, so the workspace's connection and its event
    // queue are left alone.
    Display* d = XOpenDisplay(displayName.c_str());
    if (!d) return {};
    x11::setQuietErrors(d, true);
    ImageData found;
    const Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
    const Atom wmIcon = XInternAtom(d, "_NET_WM_ICON", False);
    for (int screen = 0; screen < ScreenCount(d) && found.data.empty(); ++screen) {
        for (const unsigned long w : longs(d, RootWindow(d, screen), clientList, XA_WINDOW)) {
            const auto owner = longs(d, w, wmPid, XA_CARDINAL);
            if (owner.empty() || pid_t(owner.front()) != pid) continue;
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // At most 4 MiB of pixels.
            if (XGetWindowProperty(d, w, wmIcon, 0, 1 << 20, False, XA_CARDINAL, &actual, &format, &count, &after, &data) != Success
                || !data || format != 32) {
                if (data) XFree(data);
                continue;
            }
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            // A property longer than the read was cut off; netWmIconPicture() then stops at the
            // incomplete icon and chooses among the whole ones.
            found = netWmIconPicture(std::vector<unsigned long>(items, items + count));
            XFree(data);
            // A window whose icon can't be used does not end the search: the next window of the
            // same process is tried.
            if (!found.data.empty()) break;
        }
    }
    x11::setQuietErrors(d, false);
    XCloseDisplay(d);
    return found;
}

}

ImageData DesktopRunningApplication::icon() const {
    // The entry's icon comes first, in keeping with what menus show. The window's own picture is
    // the fallback when the theme has none.
    if (m_bundleURL && m_bundleURL->extension() == ".desktop")
        if (auto found = entryIcon(*m_bundleURL, IconTheme::shared()); !found.data.empty()) return found;
    return windowIconOf(m_display, m_pid);
}

DesktopRunningApplication::~DesktopRunningApplication() {
    // The loop is reached through the workspace. If that has gone, its destructor has already
    // taken the watch off, and the descriptor is all that is left to close.
    if (m_exitWatch)
        if (auto w = m_workspace.lock()) (*w)->m_loop.unwatchFd(m_exitWatch);
    if (m_pidfd >= 0) close(m_pidfd);
}

bool DesktopRunningApplication::isHidden() const {
    auto w = m_workspace.lock();
    if (!w || m_terminated || !(*w)->m_x) return false;
    const auto windows = (*w)->windowsOf(*this);
    // An application without windows is not hidden. The test is needed because all_of is true for
    // an empty list.
    const bool hidden = !windows.empty()
        && std::all_of(windows.begin(), windows.end(), [&](unsigned long win) { return (*w)->m_x->isIconic(win); });
    (*w)->afterXRequests();
    return hidden;
}

bool DesktopRunningApplication::activate() {
    auto w = m_workspace.lock();
    if (!w || m_terminated || !(*w)->m_x) return false;
    const auto windows = (*w)->windowsOf(*this);
    if (windows.empty()) return false;
    (*w)->m_x->activate(windows.front());
    (*w)->afterXRequests();
    // True means that the request was sent for the topmost window. Whether the window manager
    // grants it shows later, through the active window.
    return true;
}

bool DesktopRunningApplication::hide() {
    auto w = m_workspace.lock();
    if (!w || m_terminated || !(*w)->m_x) return false;
    const auto windows = (*w)->windowsOf(*this);
    // Every window is iconified, not just the topmost, since isHidden() is true when all of them
    // are.
    for (auto win : windows) (*w)->m_x->iconify(win);
    (*w)->afterXRequests();
    return !windows.empty();
}

bool DesktopRunningApplication::unhide() {
    auto w = m_workspace.lock();
    if (!w || m_terminated || !(*w)->m_x) return false;
    const auto windows = (*w)->windowsOf(*this);
    // Windows that are not iconic are left as they are. The result says whether the application
    // has windows, not whether one was brought back.
    for (auto win : windows)
        if ((*w)->m_x->isIconic(win)) (*w)->m_x->deiconify(win);
    (*w)->afterXRequests();
    return !windows.empty();
}

bool DesktopRunningApplication::signal(int sig) {
    // This process quits through its own path, not a signal from its own workspace.
    if (m_terminated || m_isSelf) return false;
    // The pidfd still means the process that was seen, so the signal cannot reach another one that
    // took its number.
    if (m_pidfd >= 0) return pidfdSignal(m_pidfd, sig) == 0;
    // Without a pidfd: only the process we saw, and only one of ours.
    const ProcessTable table;
    const auto owner = table.owner(m_pid);
    const auto st = table.stat(m_pid);
    // Matching start ticks show that the pid has not passed to another process since the
    // application was found. A process that has gone has no state to compare, and the call fails.
    if (!owner || *owner != getuid() || !st || st->startTicks != m_startTicks) return false;
    return ::kill(m_pid, sig) == 0;
}

// A program may handle or ignore SIGTERM, which it can't do with SIGKILL. For both, true means
// that the signal was sent; the end itself is noticed by the exit watch or a later scan.
bool DesktopRunningApplication::terminate() { return signal(SIGTERM); }
bool DesktopRunningApplication::forceTerminate() { return signal(SIGKILL); }

}
