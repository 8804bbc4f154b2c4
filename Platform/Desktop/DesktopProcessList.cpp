#include "Platform/Desktop/DesktopProcessList.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::platform::desktop {

std::vector<pid_t> DesktopProcessList::identifiers() const {
    std::vector<pid_t> mine;
    const uid_t me = getuid();
    for (const pid_t pid : m_table.identifiers())
        if (m_table.owner(pid) == me) mine.push_back(pid);
    return mine;
}

std::optional<std::string> DesktopProcessList::executablePath(pid_t pid) const {
    const auto path = m_table.executable(pid);
    return path ? std::optional(path->string()) : std::nullopt;
}

int DesktopProcessList::sendSignal(pid_t pid, int signal) { return ::kill(pid, signal) == 0 ? 0 : errno; }

}
