#include "Platform/Desktop/ApplicationGroups.hpp"

#include <algorithm>
#include <tuple>

namespace tarnwick::platform::desktop {

namespace {

// Union-find over the keys that tie processes of one instance together.
class Links {
public:
    std::string find(const std::string& k) {
        auto it = m_parent.find(k);
        if (it == m_parent.end()) return m_parent[k] = k;
        if (it->second == k) return k;
        return it->second = find(it->second);
    }
    void join(const std::string& a, const std::string& b) {
        const auto ra = find(a), rb = find(b);
        if (ra != rb) m_parent[ra] = rb;
    }

private:
    std::map<std::string, std::string> m_parent;
};

std::string pidKey(pid_t pid) { return "p:" + std::to_string(pid); }

}

std::vector<ApplicationGroup> groupApplications(const std::vector<const ProcessInfo*>& processes,
                                                const ApplicationClues& clues) {
    const pid_t self = clues.self;
    // Zombies have ended; their parents just have not looked yet.
    std::map<pid_t, const ProcessInfo*> procs;
    for (const auto* p : processes)
        if (p->stat.state != 'Z' && p->stat.state != 'X') procs[p->pid] = p;
    const auto& byWindow = clues.entryOfWindowOwner;
    const auto entryForFile = [&](const std::string& file) { return clues.entryAtFile(file); };

    auto unitEntry = [&](const ProcessInfo& p) -> const DesktopEntry* {
        if (!p.unit) return nullptr;
        if (const auto* e = clues.entryWithId(p.unit->applicationId)) return e;
        return p.unit->launcher.empty() ? nullptr : clues.entryWithId(p.unit->launcher + "-" + p.unit->applicationId);
    };
    // The sentinel for "this process, or started by it".
    static const DesktopEntry selfEntry;
    std::map<pid_t, const DesktopEntry*> resolved;
    std::function<const DesktopEntry*(pid_t)> entryOf = [&](pid_t pid) -> const DesktopEntry* {
        if (pid == self) return &selfEntry;
        const auto found = procs.find(pid);
        if (found == procs.end()) return nullptr;
        if (const auto r = resolved.find(pid); r != resolved.end()) return r->second;
        resolved[pid] = nullptr;  // a cycle in a table read mid-change ends here
        const ProcessInfo& p = *found->second;
        const DesktopEntry* e = nullptr;
        const bool launched = p.launchedDesktopFile && p.launchedDesktopFilePid == p.pid;
        if (launched) e = entryForFile(*p.launchedDesktopFile);
        if (const auto w = byWindow.find(pid); !e && w != byWindow.end()) e = w->second;
        // Our own unit holds our helpers, not another instance of an application.
        if (!e && p.unit && p.unit == clues.selfUnit) e = &selfEntry;
        // Inside one unit the parent says more than the unit; a new unit is a new launch.
        if (const auto parent = procs.find(p.stat.ppid); !e && parent != procs.end() && parent->second->unit == p.unit)
            e = entryOf(p.stat.ppid);
        if (!e) e = unitEntry(p);
        if (!e && p.launchedDesktopFile && p.launchedDesktopFilePid && !launched)
            e = *p.launchedDesktopFilePid == self ? &selfEntry : entryForFile(*p.launchedDesktopFile);
        if (!e && p.stat.ppid > 1) e = entryOf(p.stat.ppid);
        return resolved[pid] = e;
    };

    Links links;
    std::vector<pid_t> matched;
    for (const auto& [pid, p] : procs) {
        const DesktopEntry* e = entryOf(pid);
        if (!e || e == &selfEntry) continue;
        matched.push_back(pid);
        links.find(pidKey(pid));
        if (procs.count(p->stat.ppid) && entryOf(p->stat.ppid) == e) links.join(pidKey(pid), pidKey(p->stat.ppid));
        if (unitEntry(*p) == e) links.join(pidKey(pid), "u:" + p->unit->unit);
        if (p->launchedDesktopFile && p->launchedDesktopFilePid && entryForFile(*p->launchedDesktopFile) == e)
            links.join(pidKey(pid), "g:" + std::to_string(*p->launchedDesktopFilePid));
    }
    std::map<std::string, ApplicationGroup> byRoot;
    for (pid_t pid : matched) {
        ApplicationGroup& g = byRoot[links.find(pidKey(pid))];
        g.entry = entryOf(pid);
        g.members.insert(pid);
    }
    std::vector<ApplicationGroup> out;
    for (auto& [root, g] : byRoot) {
        // The main process: the one the launcher named, else the earliest that is no member's child.
        pid_t main = 0;
        for (pid_t pid : g.members) {
            const ProcessInfo& p = *procs[pid];
            if (p.launchedDesktopFilePid == pid) {
                main = pid;
                break;
            }
        }
        if (!main)
            for (pid_t pid : g.members) {
                const ProcessInfo& p = *procs[pid];
                if (g.members.count(p.stat.ppid)) continue;
                if (!main || p.stat.startTicks < procs[main]->stat.startTicks) main = pid;
            }
        // Only a cycle of parents, which a table read mid-change can show, leaves no root.
        g.main = main ? main : *g.members.begin();
        g.startTicks = procs[g.main]->stat.startTicks;
        out.push_back(std::move(g));
    }
    std::sort(out.begin(), out.end(), [](const ApplicationGroup& a, const ApplicationGroup& b) {
        return std::tie(a.startTicks, a.main) < std::tie(b.startTicks, b.main);
    });
    return out;
}

}
