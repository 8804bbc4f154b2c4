#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform::desktop {

// The variables a launcher leaves in the environment of what it started: the desktop file, and the process
// it started (children inherit both, so only that process is the launched one).
inline constexpr const char* kLaunchedDesktopFileVariable = "GIO_LAUNCHED_DESKTOP_FILE";
inline constexpr const char* kLaunchedDesktopFilePidVariable = "GIO_LAUNCHED_DESKTOP_FILE_PID";

// The systemd unit a session manager runs an application in: "app-<launcher>-<id>-<n>.scope",
// "app-<id>-<n>.scope" or "app-[<launcher>-]<id>@<n>.service", the id with "-" escaped as "\x2d".
struct AppUnit {
    std::string unit;
    std::string launcher;
    std::string applicationId;
    bool operator==(const AppUnit&) const = default;
};

// The application unit in a /proc/<pid>/cgroup text (the innermost "app-" unit of any hierarchy).
std::optional<AppUnit> parseAppUnit(std::string_view cgroupText);
// The name of an application unit; nothing for other units.
std::optional<AppUnit> parseAppUnitName(std::string_view unit);

// NUL-separated NAME=value entries, as /proc/<pid>/environ holds them.
std::map<std::string, std::string> parseEnviron(std::string_view text);

// The fields of /proc/<pid>/stat the workspace reads. The command name may hold spaces and parentheses.
struct ProcessStat {
    std::string comm;
    char state { '?' };
    pid_t ppid { 0 };
    // Clock ticks after boot.
    std::uint64_t startTicks { 0 };
    bool operator==(const ProcessStat&) const = default;
};
std::optional<ProcessStat> parseProcessStat(std::string_view text);

// One process as the workspace sees it.
struct ProcessInfo {
    pid_t pid { 0 };
    uid_t uid { 0 };
    ProcessStat stat;
    std::optional<std::string> launchedDesktopFile;
    std::optional<pid_t> launchedDesktopFilePid;
    std::optional<AppUnit> unit;
};

// Reads processes from a proc folder (/proc, or a made-up one in tests).
class ProcessTable {
public:
    explicit ProcessTable(std::filesystem::path root = "/proc") : m_root(std::move(root)) {}

    // Every process identifier there, in no order.
    std::vector<pid_t> identifiers() const;
    // The owner of a process; nothing once it is gone.
    std::optional<uid_t> owner(pid_t pid) const;
    std::optional<ProcessStat> stat(pid_t pid) const;
    // Everything; nothing once it is gone or when it is not readable.
    std::optional<ProcessInfo> read(pid_t pid) const;
    std::optional<std::filesystem::path> executable(pid_t pid) const;
    // Seconds since 1970 of a start time in ticks after boot; nothing without the boot time.
    std::optional<double> startDate(std::uint64_t startTicks) const;

private:
    std::filesystem::path m_root;
    mutable std::optional<double> m_bootTime;
};

}
