#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/Desktop/ProcessTable.hpp"

namespace tarnwick::platform::desktop {

// One running instance of an application: its entry, its main process and every process that belongs to it.
struct ApplicationGroup {
    const DesktopEntry* entry { nullptr };
    pid_t main { 0 };
    std::uint64_t startTicks { 0 };
    std::set<pid_t> members;
};

// What ties a process to a desktop entry besides the process itself.
struct ApplicationClues {
    // This process: it and what it starts belong to no other application.
    pid_t self { 0 };
    std::optional<AppUnit> selfUnit;
    std::function<const DesktopEntry*(const std::string& id)> entryWithId;
    std::function<const DesktopEntry*(const std::string& file)> entryAtFile;
    // The entry named by the class of a window that a process owns.
    std::map<pid_t, const DesktopEntry*> entryOfWindowOwner;
};

// Groups the live processes of one user into application instances. A process belongs to the entry that,
// in this order, its launcher named it by, one of its windows names, its parent belongs to (when both share
// a session unit, or neither has one), its session unit names, the launcher that started an ancestor named,
// or its parent belongs to. Processes that share a parent, a unit or a
// launch of the same entry are one instance; its main process is the one the launcher started, else the
// earliest that is no other member's child. In launch order.
std::vector<ApplicationGroup> groupApplications(const std::vector<const ProcessInfo*>& processes,
                                                const ApplicationClues& clues);

}
