/*
 * Turns the text files of a proc folder into process records. The free parsers take text alone and
 * touch no files, while ProcessTable builds the paths, reads them through readSmall and hands the
 * text over. A process may end between two reads, so a failed read gives an empty result rather
 * than an error. Apart from the root path, the boot time is the one thing kept between calls.
 */
#include "Platform/Desktop/ProcessTable.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// A small proc file whole; nothing when it cannot be read.
std::optional<std::string> readSmall(const fs::path& file, std::size_t limit = 256 * 1024) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string out(limit, '\0');
    // Proc files commonly report a size of zero, so the read asks for the whole limit and trims to
    // what arrived. Coming up short sets only the fail and end flags, not bad(); content past the
    // limit is cut off without notice.
    in.read(out.data(), std::streamsize(limit));
    if (in.bad()) return std::nullopt;
    out.resize(std::size_t(in.gcount()));
    return out;
}

template <class T> std::optional<T> number(std::string_view s) {
    T value {};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The number must fill the whole text: "42" parses, while "42a", an empty text or a value too
    // large for T gives nothing.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

// systemd's unit-name escapes: "\x2d" for "-".
std::string unescapeUnit(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned byte = 0;
        // An escape needs four characters, and one without two hex digits is copied as it stands.
        // For "a\x2db" the byte 0x2d is added, i skips three and the loop's own step the fourth,
        // giving "a-b".
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            const auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 4, byte, 16);
            if (ec == std::errc() && end == s.data() + i + 4) {
                out += char(byte);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}

std::optional<AppUnit> parseAppUnitName(std::string_view unit) {
    constexpr std::string_view prefix = "app-";
    if (!unit.starts_with(prefix)) return std::nullopt;
    std::string_view rest = unit.substr(prefix.size());
    if (rest.ends_with(".scope")) {
        rest.remove_suffix(6);
        // A scope always ends in a random part.
        const auto dash = rest.rfind('-');
        // Refuses a scope with no dash, nothing before it or nothing after it.
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
        rest = rest.substr(0, dash);
    } else if (rest.ends_with(".service")) {
        rest.remove_suffix(8);
        if (const auto at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(0, at);
    } else {
        return std::nullopt;
    }
    AppUnit out;
    out.unit = std::string(unit);
    // A launcher is a plain word before the id; ids are reverse-domain names or plain words of their own.
    const auto dash = rest.find('-');
    // Splitting comes before unescaping, since an escaped dash in the id would otherwise look like
    // a separator. "app-gnome-org.example.Edit-42.scope" has become "gnome-org.example.Edit" here,
    // giving launcher "gnome"; a first word with a dot in it stays part of the id.
    if (dash != std::string_view::npos && dash > 0 && rest.substr(0, dash).find('.') == std::string_view::npos) {
        out.launcher = unescapeUnit(rest.substr(0, dash));
        rest = rest.substr(dash + 1);
    }
    out.applicationId = unescapeUnit(rest);
    if (out.applicationId.empty()) return std::nullopt;
    return out;
}

std::optional<AppUnit> parseAppUnit(std::string_view cgroupText) {
    std::size_t start = 0;
    while (start < cgroupText.size()) {
        auto end = cgroupText.find('\n', start);
        if (end == std::string_view::npos) end = cgroupText.size();
        const std::string_view line = cgroupText.substr(start, end - start);
        start = end + 1;
        // "hierarchy:controllers:path"
        const auto second = line.find(':', line.find(':') + 1);
        if (line.find(':') == std::string_view::npos || second == std::string_view::npos) continue;
        std::string_view path = line.substr(second + 1);
        // Walks from the last path component towards the root, so a process in a subgroup of its
        // unit still finds it. The first line with a match wins.
        while (!path.empty()) {
            const auto slash = path.rfind('/');
            const std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (auto unit = parseAppUnitName(part)) return unit;
            if (slash == std::string_view::npos) break;
            path = path.substr(0, slash);
        }
    }
    return std::nullopt;
}

std::map<std::string, std::string> parseEnviron(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\0', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text.substr(start, end - start);
        start = end + 1;
        const auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // Only the first "=" splits, so a value may hold more of them; emplace keeps the first of
        // two entries with the same name.
        out.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return out;
}

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    const auto open = text.find('(');
    // The last parenthesis ends the name, since the name may contain some itself: "7 (a) b) S 1"
    // gives "a) b".
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcessStat out;
    out.comm = std::string(text.substr(open + 1, close - open - 1));
    std::vector<std::string_view> fields;
    std::size_t i = close + 1;
    while (i < text.size() && fields.size() < 20) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
        const auto from = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
        if (i > from) fields.push_back(text.substr(from, i - from));
    }
    // Field 3 (the state) is fields[0]; the start time is field 22.
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    out.state = fields[0][0];
    const auto ppid = number<pid_t>(fields[1]);
    const auto start = number<std::uint64_t>(fields[19]);
    if (!ppid || !start) return std::nullopt;
    out.ppid = *ppid;
    out.startTicks = *start;
    return out;
}

std::vector<pid_t> ProcessTable::identifiers() const {
    std::vector<pid_t> out;
    DIR* dir = opendir(m_root.c_str());
    if (!dir) return out;
    // Names starting with 1 to 9 are tried, and number() then drops those that are not digits
    // throughout or overflow pid_t.
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] >= '1' && e->d_name[0] <= '9')
            if (auto pid = number<pid_t>(e->d_name)) out.push_back(*pid);
    closedir(dir);
    return out;
}

std::optional<uid_t> ProcessTable::owner(pid_t pid) const {
    struct stat st {};
    // The owner of the process's folder stands for the owner of the process. The leading :: is
    // needed because the member stat hides the system call.
    if (::stat((m_root / std::to_string(pid)).c_str(), &st) != 0) return std::nullopt;
    return st.st_uid;
}

std::optional<ProcessStat> ProcessTable::stat(pid_t pid) const {
    const auto text = readSmall(m_root / std::to_string(pid) / "stat", 4096);
    return text ? parseProcessStat(*text) : std::nullopt;
}

std::optional<ProcessInfo> ProcessTable::read(pid_t pid) const {
    ProcessInfo info;
    info.pid = pid;
    const auto uid = owner(pid);
    auto st = stat(pid);
    // Owner and stat are required; the environment and cgroup read below are optional, and failing
    // to read them leaves their fields empty.
    if (!uid || !st) return std::nullopt;
    info.uid = *uid;
    info.stat = std::move(*st);
    const fs::path dir = m_root / std::to_string(pid);
    if (const auto environ = readSmall(dir / "environ")) {
        const auto vars = parseEnviron(*environ);
        if (const auto it = vars.find(kLaunchedDesktopFileVariable); it != vars.end() && !it->second.empty())
            info.launchedDesktopFile = it->second;
        if (const auto it = vars.find(kLaunchedDesktopFilePidVariable); it != vars.end())
            info.launchedDesktopFilePid = number<pid_t>(it->second);
    }
    if (const auto cgroup = readSmall(dir / "cgroup", 16 * 1024)) info.unit = parseAppUnit(*cgroup);
    return info;
}

std::optional<fs::path> ProcessTable::executable(pid_t pid) const {
    std::error_code ec;
    // The error code overload keeps a vanished process or a denied link from throwing. On Linux
    // the target of a deleted executable ends in " (deleted)", which is passed on.
    const auto target = fs::read_symlink(m_root / std::to_string(pid) / "exe", ec);
    if (ec) return std::nullopt;
    return target;
}

std::optional<double> ProcessTable::startDate(std::uint64_t startTicks) const {
    // Read once and kept after the first success; a failure is not remembered, so the next call
    // tries again.
    if (!m_bootTime) {
        const auto text = readSmall(m_root / "stat");
        if (!text) return std::nullopt;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line))
            if (line.starts_with("btime ")) m_bootTime = number<double>(std::string_view(line).substr(6));
        if (!m_bootTime) return std::nullopt;
    }
    const long ticks = sysconf(_SC_CLK_TCK);
    // With a boot time of 1000 and 100 ticks a second, 250 ticks give 1002.5.
    return *m_bootTime + double(startTicks) / double(ticks > 0 ? ticks : 100);
}

}
