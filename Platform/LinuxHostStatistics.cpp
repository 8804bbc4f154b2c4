/*
 * Reads processor, memory, network, process and graphics figures from the proc, sys and dev
 * folders under m_root. Three texts stay open in KeptFile objects and are read again from the
 * start; the others are opened as needed. The parsers work on views into the read buffers, so a
 * text has to be taken apart before its buffer is filled again. gpuUtilization compares engine
 * times with those of its previous call and takes a lock for that. The kept files and the saved
 * swap figure have no lock, so calls that use them must not overlap.
 */
#include "Platform/LinuxHostStatistics.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

// Proc texts are small; anything larger is not what we expect to read.
constexpr std::size_t kFileLimit = 4 * 1024 * 1024;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// A read that leaves room in the buffer is taken as the whole text. One that fills it may have
// been cut, so the buffer doubles and the read starts over at offset 0: a text of exactly 4096
// bytes is read again into 8192. The larger buffer stays for the caller's next read, and length
// tells how much of it counts.
bool readAll(int fd, std::string& buffer, std::size_t& length) {
    if (buffer.empty()) buffer.resize(4096);
    for (;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) return false;
        if (std::size_t(n) < buffer.size()) {
            length = std::size_t(n);
            return true;
        }
        if (buffer.size() >= kFileLimit) return false;
        buffer.resize(buffer.size() * 2);
    }
}

// A file read whole into `buffer`, relative to a folder descriptor (or AT_FDCWD with a whole path).
bool readInto(int folder, const char* path, std::string& buffer, std::size_t& length) {
    const int fd = openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = readAll(fd, buffer, length);
    close(fd);
    return read;
}

std::optional<std::string> readOnce(int folder, const char* path, std::size_t first = 4096) {
    std::string buffer(first, '\0');
    std::size_t length = 0;
    if (!readInto(folder, path, buffer, length)) return std::nullopt;
    buffer.resize(length);
    return buffer;
}

// The whole of s has to be the number: "12" is read, but "12kB", a value too large for T and, for
// unsigned types, "-1" give none.
template <class T> std::optional<T> number(std::string_view s) {
    T value {};
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

// Calls fn with each run of non-blank characters; stops when fn returns false.
template <class F> void forEachField(std::string_view s, F fn) {
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (isBlank(s[i]) || s[i] == '\n')) ++i;
        std::size_t end = i;
        while (end < s.size() && !isBlank(s[end]) && s[end] != '\n') ++end;
        if (end > i && !fn(s.substr(i, end - i))) return;
        i = end;
    }
}

template <class F> void forEachLine(std::string_view text, F fn) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

bool isAllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The figures of /proc/meminfo that the readings use, in kB.
struct MemInfo {
    std::optional<std::uint64_t> total, active, unevictable, sUnreclaim, kernelStack, pageTables, zswap, swapTotal,
        swapFree;
};

MemInfo parseMemInfo(std::string_view text) {
    MemInfo info;
    // Names have to match in full, so "Active(anon)" is not taken for "Active". The line
    // "MemTotal: 16384 kB" stores 16384, as the inner callback stops after the first field.
    const std::pair<std::string_view, std::optional<std::uint64_t> MemInfo::*> keys[] = {
        { "MemTotal", &MemInfo::total },         { "Active", &MemInfo::active },
        { "Unevictable", &MemInfo::unevictable }, { "SUnreclaim", &MemInfo::sUnreclaim },
        { "KernelStack", &MemInfo::kernelStack }, { "PageTables", &MemInfo::pageTables },
        { "Zswap", &MemInfo::zswap },            { "SwapTotal", &MemInfo::swapTotal },
        { "SwapFree", &MemInfo::swapFree },
    };
    forEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const auto key = line.substr(0, colon);
        for (const auto& [name, field] : keys) {
            if (key != name) continue;
            std::optional<std::uint64_t> value;
            forEachField(line.substr(colon + 1), [&](std::string_view f) {
                value = number<std::uint64_t>(f);
                return false;
            });
            info.*field = value;
        }
    });
    return info;
}

std::optional<std::uint64_t> swapUsedOf(const MemInfo& info) {
    if (!info.swapTotal || !info.swapFree) return std::nullopt;
    // Free swap above the total gives 0 instead of wrapping round. With 2048 kB in total and 1024
    // kB free the result is 1048576 bytes.
    return (*info.swapTotal > *info.swapFree ? *info.swapTotal - *info.swapFree : 0) * 1024;
}

double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Calls fn with the name of each entry of the open folder, in listing order; false when it cannot be listed.
template <class F> bool forEachEntry(int folder, F fn) {
    // closedir also closes the descriptor behind the listing, so it gets a duplicate and the
    // caller can go on opening entries relative to the folder. Both share one read position, so a
    // second listing needs a freshly opened Folder.
    const int listed = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return false;
    DIR* dir = fdopendir(listed);
    if (!dir) {
        close(listed);
        return false;
    }
    while (const dirent* entry = readdir(dir)) fn(entry->d_name);
    closedir(dir);
    return true;
}

// The folder's entries that are process identifiers, in listing order.
template <class F> bool forEachProcess(int procFolder, F fn) {
    return forEachEntry(procFolder, [&](const char* name) {
        if (!isAllDigits(name)) return;
        const auto pid = number<std::int32_t>(name);
        if (pid && *pid > 0) fn(*pid, name);
    });
}

// Owns one descriptor and cannot be copied, so it is closed once. A failed open leaves -1; test
// the object before using fd, since a process may end between listing and opening.
class Folder {
public:
    explicit Folder(const fs::path& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    Folder(int parent, const char* name) : fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() {
        if (fd >= 0) close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    explicit operator bool() const { return fd >= 0; }
    const int fd;
};

}

LinuxHostStatistics::KeptFile::~KeptFile() {
    if (m_fd >= 0) close(m_fd);
}

// The view points into m_buffer and lasts until the next read of the same KeptFile.
std::optional<std::string_view> LinuxHostStatistics::KeptFile::read() {
    if (m_fd < 0) m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) return std::nullopt;
    std::size_t length = 0;
    if (!readAll(m_fd, m_buffer, length)) {
        // Opened afresh next time, in case the file itself went away.
        close(m_fd);
        m_fd = -1;
        return std::nullopt;
    }
    return std::string_view(m_buffer.data(), length);
}

// The kept files take their paths from m_root because root has been moved from, so m_root has to
// be initialized before them. sysconf gives -1 on failure, which max turns into 1, so the page
// size and tick rate can be divided by.
LinuxHostStatistics::LinuxHostStatistics(fs::path root, MonotonicClock clock)
    : m_root(std::move(root)), m_clock(clock ? std::move(clock) : MonotonicClock(monotonicNow)),
      m_pageSize(std::uint64_t(std::max(1L, sysconf(_SC_PAGESIZE)))),
      m_clockTicksPerSecond(std::uint64_t(std::max(1L, sysconf(_SC_CLK_TCK)))), m_stat(m_root / "proc/stat"),
      m_meminfo(m_root / "proc/meminfo"), m_netdev(m_root / "proc/net/dev") {}

LinuxHostStatistics::~LinuxHostStatistics() = default;

std::optional<ProcessorTicks> LinuxHostStatistics::processorTicks() {
    const auto text = m_stat.read();
    if (!text) return std::nullopt;
    const auto line = text->substr(0, text->find('\n'));
    std::array<std::uint64_t, 7> columns {};  // user nice system idle iowait irq softirq
    std::size_t index = 0;
    bool valid = true;
    // The line "cpu 100 5 20 800 30 2 3" gives user 100, system 20 + 2 + 3 = 25, idle 800 + 30 =
    // 830 and nice 5. Columns after the seventh are not read.
    forEachField(line, [&](std::string_view field) {
        if (index == 0) valid = field == "cpu";
        else if (const auto value = number<std::uint64_t>(field)) columns[index - 1] = *value;
        else valid = false;
        ++index;
        return valid && index <= columns.size();
    });
    // The index counts the "cpu" label too, so 5 means that the four columns up to idle were
    // there. Later ones that are absent count as 0.
    if (!valid || index < 5) return std::nullopt;
    const auto [user, nice, system, idle, iowait, irq, softirq] = columns;
    // The sums are cut to their low 32 bits, so a difference between two readings stays right
    // across a wrap only in unsigned 32-bit arithmetic.
    return ProcessorTicks { std::uint32_t(user), std::uint32_t(system + irq + softirq), std::uint32_t(idle + iowait),
                            std::uint32_t(nice) };
}

std::optional<MemoryPages> LinuxHostStatistics::memoryPages() {
    // Cleared first, so that a failed read leaves no older figure for swapUsedBytes to hand out.
    m_hasSwapFromMemoryRead = false;
    const auto text = m_meminfo.read();
    if (!text) return std::nullopt;
    const MemInfo info = parseMemInfo(*text);
    m_swapFromMemoryRead = swapUsedOf(info);
    m_hasSwapFromMemoryRead = true;
    if (!info.active) return std::nullopt;
    const auto pages = [&](std::uint64_t kB) { return kB * 1024 / m_pageSize; };
    const std::uint64_t wired = info.unevictable.value_or(0) + info.sUnreclaim.value_or(0) +
                                info.kernelStack.value_or(0) + info.pageTables.value_or(0);
    return MemoryPages { pages(*info.active), pages(wired), pages(info.zswap.value_or(0)), m_pageSize };
}

std::optional<std::uint64_t> LinuxHostStatistics::swapUsedBytes() {
    // After memoryPages the figure from that same read is used, even if it is none, and the file
    // is not read again. This works once: the exchange clears the flag, so a further call reads
    // the file.
    if (std::exchange(m_hasSwapFromMemoryRead, false)) return m_swapFromMemoryRead;
    const auto text = m_meminfo.read();
    if (!text) return std::nullopt;
    return swapUsedOf(parseMemInfo(*text));
}

std::optional<std::vector<NetworkInterfaceCounters>> LinuxHostStatistics::networkInterfaces() {
    const auto text = m_netdev.read();
    if (!text) return std::nullopt;
    std::vector<NetworkInterfaceCounters> interfaces;
    const fs::path classNet = m_root / "sys/class/net";
    forEachLine(*text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;  // the two heading lines
        const auto name = trimmed(line.substr(0, colon));
        // The name becomes part of a path below, so one that could lead out of the class folder is
        // refused.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return;
        // Columns 0 and 8 are the bytes received and sent. A line with fewer than nine numbers is
        // left out.
        std::array<std::uint64_t, 9> counters {};
        std::size_t index = 0;
        forEachField(line.substr(colon + 1), [&](std::string_view field) {
            const auto value = number<std::uint64_t>(field);
            if (!value) return false;
            counters[index++] = *value;
            return index < counters.size();
        });
        if (index < counters.size()) return;
        struct stat link {};
        // Interfaces without a device entry, such as "lo", are left out. Only the presence of the
        // entry counts, so lstat need not follow the link.
        if (lstat((classNet / name / "device").c_str(), &link) != 0) return;
        interfaces.push_back({ std::string(name), counters[0], counters[8] });
    });
    return interfaces;
}

std::uint64_t LinuxHostStatistics::physicalMemory() {
    const auto text = readOnce(AT_FDCWD, (m_root / "proc/meminfo").c_str());
    if (!text) return 0;
    return parseMemInfo(*text).total.value_or(0) * 1024;
}

std::optional<std::vector<ProcessTaskInfo>> LinuxHostStatistics::processes() {
    const Folder proc(m_root / "proc");
    if (!proc) return std::nullopt;
    std::vector<ProcessTaskInfo> list;
    std::string buffer(1024, '\0');
    const bool listed = forEachProcess(proc.fd, [&](std::int32_t pid, const char* name) {
        const std::string path = std::string(name) + "/stat";
        std::size_t length = 0;
        if (!readInto(proc.fd, path.c_str(), buffer, length)) return;
        const std::string_view text(buffer.data(), length);
        // The name stands in parentheses and may itself hold spaces and closing parentheses, so
        // the last one in the text marks its end.
        const auto nameEnd = text.rfind(')');
        if (nameEnd == std::string_view::npos) return;
        // After the name: state is field 3; utime 14, stime 15, rss 24.
        std::size_t field = 3;
        std::optional<std::uint64_t> utime, stime;
        std::optional<std::int64_t> rss;
        forEachField(text.substr(nameEnd + 1), [&](std::string_view f) {
            if (field == 14) utime = number<std::uint64_t>(f);
            else if (field == 15) stime = number<std::uint64_t>(f);
            else if (field == 24) rss = number<std::int64_t>(f);
            return ++field <= 24;
        });
        if (!utime || !stime || !rss) return;
        const std::uint64_t ticks = *utime + *stime;
        const std::uint64_t hz = m_clockTicksPerSecond;
        // Whole seconds and the rest are converted apart, since multiplying all the ticks first
        // could overflow. At 100 ticks a second, 250 ticks give 2000000000 + 50 * 1000000000 / 100
        // = 2500000000.
        const std::uint64_t nanoseconds = ticks / hz * kNanosecondsPerSecond + ticks % hz * kNanosecondsPerSecond / hz;
        list.push_back({ pid, std::uint64_t(std::max<std::int64_t>(*rss, 0)) * m_pageSize, nanoseconds });
    });
    if (!listed) return std::nullopt;
    return list;
}

std::optional<std::string> LinuxHostStatistics::processName(std::int32_t processIdentifier) {
    const std::string path = (m_root / "proc" / std::to_string(processIdentifier) / "comm").string();
    auto name = readOnce(AT_FDCWD, path.c_str(), 256);
    if (name && !name->empty() && name->back() == '\n') name->pop_back();
    return name;
}

std::optional<double> LinuxHostStatistics::busyPercentShare() const {
    const Folder drm(m_root / "sys/class/drm");
    if (!drm) return std::nullopt;
    std::optional<double> highest;
    forEachEntry(drm.fd, [&](std::string_view name) {
        // Accepts "card0" but not connectors such as "card0-HDMI-A-1".
        if (!name.starts_with("card") || !isAllDigits(name.substr(4))) return;
        const std::string file = std::string(name) + "/device/gpu_busy_percent";
        const auto text = readOnce(drm.fd, file.c_str(), 64);
        const auto percent = text ? number<unsigned>(trimmed(*text)) : std::nullopt;
        // A text of "37" gives 0.37; with several cards the highest figure is kept.
        if (percent) highest = std::max(highest.value_or(0), *percent / 100.0);
    });
    return highest;
}

LinuxHostStatistics::EngineTimes LinuxHostStatistics::readEngineTimes() const {
    EngineTimes times;
    times.time = m_clock();
    const Folder proc(m_root / "proc");
    if (!proc) return times;
    const uid_t me = geteuid();
    std::string buffer(4096, '\0');
    char target[64];
    forEachProcess(proc.fd, [&](std::int32_t, const char* name) {
        struct stat owner {};
        // Only processes of the current effective user are looked into. One that ended since the
        // listing fails here and is skipped.
        if (fstatat(proc.fd, name, &owner, 0) != 0 || owner.st_uid != me) return;
        const Folder process(proc.fd, name);
        if (!process) return;
        const Folder descriptors(process.fd, "fd");
        const Folder fdinfo(process.fd, "fdinfo");
        if (!descriptors || !fdinfo) return;
        forEachEntry(descriptors.fd, [&](const char* fdName) {
            if (!isAllDigits(fdName)) return;
            const ssize_t n = readlinkat(descriptors.fd, fdName, target, sizeof target - 1);
            if (n <= 0 || !std::string_view(target, std::size_t(n)).starts_with("/dev/dri/")) return;
            std::size_t length = 0;
            if (!readInto(fdinfo.fd, fdName, buffer, length)) return;
            // Fresh for each descriptor, so nothing carries over from the one before. The client
            // id is later joined with the device, which keeps equal ids on two devices apart.
            std::optional<std::string> client;
            std::string device;
            std::map<std::string, std::uint64_t> busy;
            forEachLine(std::string_view(buffer.data(), length), [&](std::string_view line) {
                const auto colon = line.find(':');
                if (colon == std::string_view::npos) return;
                const auto key = line.substr(0, colon);
                const auto value = trimmed(line.substr(colon + 1));
                if (key == "drm-client-id") client = std::string(value);
                else if (key == "drm-pdev") device = std::string(value);
                else if (key.starts_with("drm-engine-capacity-")) {
                    // Tested ahead of the plain engine key, whose prefix this key has as well. 20
                    // and 11 are the lengths of the two prefixes, so what remains is the engine's
                    // name.
                    if (const auto c = number<std::uint64_t>(value); c && *c > 0)
                        times.capacity[std::string(key.substr(20))] = *c;
                } else if (key.starts_with("drm-engine-") && value.ends_with(" ns")) {
                    if (const auto ns = number<std::uint64_t>(trimmed(value.substr(0, value.size() - 3))))
                        busy[std::string(key.substr(11))] = *ns;
                }
            });
            // Shared and duplicated descriptors of one client report the same times: the first one counts.
            if (client && !busy.empty()) times.busyByClient.try_emplace(device + " " + *client, std::move(busy));
        });
    });
    return times;
}

std::optional<GPUUtilization> LinuxHostStatistics::gpuUtilization() {
    std::lock_guard lock(m_gpuMutex);
    struct stat dri {};
    if (stat((m_root / "dev/dri").c_str(), &dri) != 0 || !S_ISDIR(dri.st_mode)) {
        // Old times are dropped with the folder, so if it comes back the next call counts as a
        // first reading.
        m_previousEngineTimes.reset();
        return std::nullopt;
    }
    EngineTimes now = readEngineTimes();
    std::optional<double> busiest, render;
    // The first call has nothing to compare with, and equal times would divide by zero.
    if (m_previousEngineTimes && now.time > m_previousEngineTimes->time) {
        const double elapsedNs = (now.time - m_previousEngineTimes->time) * double(kNanosecondsPerSecond);
        // Only clients present at both readings: one that came or went has no difference to give.
        std::map<std::string, std::uint64_t> added;
        for (const auto& [client, engines] : now.busyByClient) {
            const auto before = m_previousEngineTimes->busyByClient.find(client);
            if (before == m_previousEngineTimes->busyByClient.end()) continue;
            for (const auto& [engine, ns] : engines) {
                const auto was = before->second.find(engine);
                if (was == before->second.end()) continue;
                // A counter that went back adds 0 instead of wrapping round. The entry is made all
                // the same, so an idle engine reports 0 and not nothing.
                added[engine] += ns > was->second ? ns - was->second : 0;
            }
        }
        for (const auto& [engine, ns] : added) {
            const auto capacity = now.capacity.find(engine);
            // Busy time over elapsed time, shared among the engines of that name: 500000000 ns in
            // one second is 0.5 with a capacity of 1 and 0.25 with a capacity of 2.
            const double share = double(ns) / elapsedNs / double(capacity == now.capacity.end() ? 1 : capacity->second);
            busiest = std::max(busiest.value_or(0), share);
            if (engine == "render" || engine == "gfx") render = std::max(render.value_or(0), share);
        }
    }
    m_previousEngineTimes = std::move(now);
    // A percentage read from the cards replaces the computed figure even when it is lower; the
    // render share stays as computed.
    if (const auto percent = busyPercentShare()) busiest = percent;
    if (!busiest && !render) return std::nullopt;
    return GPUUtilization { busiest, render, std::nullopt };
}

}
