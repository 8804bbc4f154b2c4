/*
 * Samples processor, memory and network figures on a repeating timer and hands GPU and process
 * readings to background sweeps. The cadence sets both the timer interval and the ticks on which
 * sweeps start. Processor shares, network rates and process loads are differences between two
 * readings, so a first reading only sets a baseline. Each sweep ends in an apply method that
 * clears its in-flight flag, which keeps two sweeps of one kind from overlapping within a service.
 * Histories are extended last in each tick, from the values then published.
 */
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <string_view>

#include "Foundation/Task.hpp"
#include "Platform/Services.hpp"
#include "TarnwickKit/KitText.hpp"

namespace tarnwick {

namespace {

constexpr double fullInterval = 2.0;
constexpr double fullTolerance = 0.5;
constexpr double backgroundInterval = 10.0;
constexpr double backgroundTolerance = 2.0;
// Entering `full` takes a tick at once only when the last one is at least this old.
constexpr double staleTickAge = 2.0;

// The original platform's virtual interfaces, by name.
constexpr std::array<std::string_view, 9> skippedInterfacePrefixes { "lo",  "awdl", "llw", "anpi", "bridge",
                                                                     "gif", "stf",  "ap",  "utun" };

double clampedToUnit(double value) { return value <= 0 ? 0 : value > 1 ? 1 : value; }

void appendBounded(Published<std::vector<double>>& history, double value) {
    history.modify([&](std::vector<double>& values) {
        // The new value goes in before the trim, so a full history briefly holds one extra and
        // then loses its oldest entry.
        values.push_back(clampedToUnit(value));
        if (values.size() > SystemStatsService::historyLimit)
            values.erase(values.begin(), values.end() - std::ptrdiff_t(SystemStatsService::historyLimit));
    });
}

struct ProcessCPUTime {
    std::uint64_t cpuTime { 0 };
    double uptime { 0 };
};

// One table for the whole process, replaced by each process sweep.
std::map<std::int32_t, ProcessCPUTime>& previousProcessCPUTimes() {
    // Never freed, so a sweep still running on a background thread while the process exits cannot
    // meet a destroyed table. Access it only with processSweepMutex() held.
    static auto* table = new std::map<std::int32_t, ProcessCPUTime>;
    return *table;
}

std::mutex& processSweepMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// The bytes up to the first NUL as UTF-8 (invalid sequences replaced), trimmed of spaces and tabs.
std::string processDisplayName(std::string_view bytes) {
    // Without a NUL, find returns npos and substr keeps all the bytes.
    bytes = bytes.substr(0, bytes.find('\0'));
    return kit_text::trimmingSpacesAndTabs(kit_text::utf8(kit_text::scalars(bytes)));
}

}

// The two sweeps: their readers run off the main thread; the results come back to the service, if it is
// still there.
struct SystemStatsSweeps {
    static Task<> gpu(std::weak_ptr<char> alive, SystemStatsService* service,
                      std::shared_ptr<platform::HostStatistics> host) {
        // The background part captures the host, never the service, and its shared pointer keeps
        // the host alive until the reading ends. A missing host still yields an empty result, so
        // the apply call runs and clears the flag.
        auto reading = background([host] {
            return host ? SystemStatsService::sampleGPUUtilization(*host) : std::optional<platform::GPUUtilization>();
        });
        const auto result = co_await reading;
        if (!alive.lock()) co_return;
        service->applyGPUUtilization(result);
    }

    static Task<> processes(std::weak_ptr<char> alive, SystemStatsService* service,
                            std::shared_ptr<platform::HostStatistics> host, double uptime) {
        auto listing = background([host, uptime] {
            return host ? SystemStatsService::sampleTopProcesses(*host, SystemStatsService::topProcessLimit, uptime)
                        : std::optional<std::vector<TopProcessSample>>();
        });
        const auto result = co_await listing;
        // The raw service pointer may be used only after this check, as the service can be
        // destroyed while the sweep is awaited.
        if (!alive.lock()) co_return;
        service->applyTopProcesses(result);
    }
};

std::shared_ptr<platform::HostStatistics> SystemStatsService::installedHostStatistics() {
    return platform::Services::isInstalled() ? platform::Services::current().hostStatistics : nullptr;
}

// memoryTotal must be initialised before m_host, since the move empties the parameter the total is
// read from. A total of 0 stands for unknown in the two fraction methods.
SystemStatsService::SystemStatsService(std::shared_ptr<platform::HostStatistics> host)
    : memoryTotal(this, host ? host->physicalMemory() : 0), m_host(std::move(host)) {}

SystemStatsService::~SystemStatsService() = default;

void SystemStatsService::setCadence(Cadence cadence, bool sweepsProcesses) {
    // Compared before the member is overwritten, so only a change from off to on counts.
    const bool switchesSweepsOn = sweepsProcesses && !m_sweepsProcesses;
    m_sweepsProcesses = sweepsProcesses;
    if (!m_timer) {
        m_cadence = cadence;
        // Index 0 satisfies every modulo test in sample(), so the first tick makes both kinds of
        // sweep due at once.
        m_sampleIndex = 0;
        sample();
        scheduleStatsTimer();
        return;
    }
    if (cadence != m_cadence) {
        m_cadence = cadence;
        scheduleStatsTimer();
        // After a background tick 7 s ago, this samples immediately instead of waiting for the new
        // timer; after one 1 s ago, the timer is soon enough. The return is right because sample()
        // has already started any process sweep that was due.
        if (cadence == Cadence::full && Clock::uptime() - m_lastSampleAt >= staleTickAge) {
            m_sampleIndex = 0;
            sample();
            return;
        }
    }
    // Sweeps just switched on start here, as their next turn could be eight full ticks away, about
    // 16 s.
    if (switchesSweepsOn && !m_isSamplingProcesses) {
        m_isSamplingProcesses = true;
        startProcessSweep();
    }
}

// The baselines of earlier readings stay, so the first rates after a restart average over the
// pause. A sweep already under way still delivers its result.
void SystemStatsService::stopSampling() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

std::optional<SystemStatsService::Cadence> SystemStatsService::cadence() const {
    if (!m_timer) return std::nullopt;
    return m_cadence;
}

double SystemStatsService::memoryUsageFraction() const {
    if (memoryTotal.get() == 0) return 0;
    return std::min(double(memoryUsed.get()) / double(memoryTotal.get()), 1.0);
}

// Unlike memoryUsageFraction(), an unknown total gives no value, so the history skips the tick
// instead of recording 0. The ratio is not capped here; appendBounded does that.
std::optional<double> SystemStatsService::memoryUsageFractionIfKnown() const {
    if (memoryTotal.get() == 0) return std::nullopt;
    return double(memoryUsed.get()) / double(memoryTotal.get());
}

void SystemStatsService::scheduleStatsTimer() {
    // The old timer has to end first, or both would go on calling sample().
    if (m_timer) m_timer->invalidate();
    const bool full = m_cadence == Cadence::full;
    m_timer = Timer::scheduled(full ? fullInterval : backgroundInterval, true, full ? fullTolerance : backgroundTolerance,
                               [weak = std::weak_ptr<char>(m_alive), this] {
                                   if (weak.lock()) sample();
                               });
}

void SystemStatsService::sample() {
    m_lastSampleAt = Clock::uptime();
    const std::int64_t i = m_sampleIndex++;
    sampleCPU();
    // At full cadence the GPU is read on ticks 0, 3, 6, about every 6 s; in the background on
    // every tick, about every 10 s. A turn that finds a sweep still running is dropped, not
    // queued.
    if ((m_cadence == Cadence::background || i % 3 == 0) && !m_isSamplingGPU) {
        m_isSamplingGPU = true;
        startGPUSweep();
    }
    sampleMemory();
    readNetworkCounters();
    // Process sweeps fall on ticks 0, 8, 16 at full cadence, about 16 s apart, and on even ticks
    // in the background, about 20 s apart.
    const bool processTurn = m_cadence == Cadence::full ? i % 8 == 0 : i % 2 == 0;
    if (m_sweepsProcesses && processTurn && !m_isSamplingProcesses) {
        m_isSamplingProcesses = true;
        startProcessSweep();
    }
    appendHistories();
}

void SystemStatsService::sampleCPU() {
    const auto ticks = m_host ? m_host->processorTicks() : std::nullopt;
    // A failed read keeps the old baseline, so the next good one covers the longer gap.
    if (!ticks) return;
    if (m_prevCPUTicks) {
        // Unsigned 32-bit differences: a counter that wrapped still gives its true increase.
        const double user = std::uint32_t(ticks->user - m_prevCPUTicks->user);
        const double system = std::uint32_t(ticks->system - m_prevCPUTicks->system);
        const double idle = std::uint32_t(ticks->idle - m_prevCPUTicks->idle);
        const double nice = std::uint32_t(ticks->nice - m_prevCPUTicks->nice);
        const double total = user + system + idle + nice;
        // Increases of 30 user, 10 system, 55 idle and 5 nice total 100, giving usage 0.45, user
        // 0.35 and system 0.10. A total of 0 would divide by zero, so the published shares stay.
        if (total > 0) {
            assignIfChanged(cpuUsage, clampedToUnit((user + system + nice) / total));
            assignIfChanged(cpuUserUsage, clampedToUnit((user + nice) / total));
            assignIfChanged(cpuSystemUsage, std::min(system / total, 1.0));
        }
    }
    m_prevCPUTicks = ticks;
}

void SystemStatsService::sampleMemory() {
    const auto pages = m_host ? m_host->memoryPages() : std::nullopt;
    if (!pages) return;
    const std::uint64_t app = pages->active * pages->pageSize;
    const std::uint64_t wired = pages->wired * pages->pageSize;
    const std::uint64_t compressed = pages->compressor * pages->pageSize;
    assignIfChanged(memoryApp, app);
    assignIfChanged(memoryWired, wired);
    assignIfChanged(memoryCompressed, compressed);
    assignIfChanged(memoryUsed, app + wired + compressed);
    // m_host cannot be null here, because the pages came from it. If the swap reading fails, the
    // memory values above are already published and the last swap figure remains.
    const auto swap = m_host->swapUsedBytes();
    if (!swap) return;
    assignIfChanged(swapUsed, *swap);
}

void SystemStatsService::readNetworkCounters() {
    const auto interfaces = m_host ? m_host->networkInterfaces() : std::nullopt;
    // An empty list is treated as a failed read. Stored as totals of 0, it would make the next
    // tick report the entire counters as one burst.
    if (!interfaces || interfaces->empty()) return;
    std::uint64_t down = 0, up = 0;
    for (const auto& interface : *interfaces) {
        // Matching is by prefix, so utun3 is skipped and en0 counted. Tunnel traffic also crosses
        // a physical interface and would otherwise count twice.
        const bool skipped = std::any_of(skippedInterfacePrefixes.begin(), skippedInterfacePrefixes.end(),
                                         [&](std::string_view prefix) { return interface.name.starts_with(prefix); });
        if (skipped) continue;
        down += interface.receivedBytes;
        up += interface.sentBytes;
    }
    const double now = Clock::date().secondsSince1970;
    if (m_prevNet) {
        const double elapsed = now - m_prevNet->time;
        // The wall clock can be set back. Such a tick yields no rate, but the baseline below still
        // moves to the new time.
        if (elapsed > 0) {
            // Totals can fall when an interface disappears, and the unsigned subtraction would
            // then wrap to a huge number, so a fall counts as 0. A rise from 3,000,000 to
            // 5,000,000 bytes over 2 s gives 1,000,000 bytes per second.
            const double received = down >= m_prevNet->down ? double(down - m_prevNet->down) : 0;
            const double sent = up >= m_prevNet->up ? double(up - m_prevNet->up) : 0;
            const double downRate = received / elapsed;
            const double upRate = sent / elapsed;
            assignIfChanged(networkDownBytesPerSec, downRate);
            assignIfChanged(networkUpBytesPerSec, upRate);
            appendNetworkSample(downRate, upRate);
        }
    }
    m_prevNet = NetworkTotals { down, up, now };
}

void SystemStatsService::appendNetworkSample(double down, double up) {
    // One unusable rate drops the pair, so each sample holds both directions for the same moment.
    if (!std::isfinite(down) || !std::isfinite(up)) return;
    networkSamples.modify([&](std::vector<NetworkSample>& samples) {
        samples.push_back({ std::max(down, 0.0), std::max(up, 0.0) });
        if (samples.size() > networkSampleLimit)
            samples.erase(samples.begin(), samples.end() - std::ptrdiff_t(networkSampleLimit));
    });
}

void SystemStatsService::appendHistories() {
    appendBounded(cpuHistory, cpuUsage.get());
    // A missing GPU value or memory total adds no entry, so the histories can differ in length.
    // The processor history grows on every tick, repeating the last value after a failed read.
    if (const auto gpu = gpuUsage.get()) appendBounded(gpuHistory, *gpu);
    if (const auto memory = memoryUsageFractionIfKnown()) appendBounded(memoryHistory, *memory);
}

void SystemStatsService::startGPUSweep() { SystemStatsSweeps::gpu(m_alive, this, m_host); }

std::optional<platform::GPUUtilization> SystemStatsService::sampleGPUUtilization(platform::HostStatistics& host) {
    auto reading = host.gpuUtilization();
    if (!reading) return std::nullopt;
    // The shares are optional: the first star reaches the optional, the second its value, and
    // absent ones stay absent.
    for (auto* share : { &reading->device, &reading->renderer, &reading->tiler })
        if (*share) **share = clampedToUnit(**share);
    return reading;
}

void SystemStatsService::applyGPUUtilization(const std::optional<platform::GPUUtilization>& reading) {
    // A failed sweep publishes a default reading in place of the old figures, whereas
    // applyTopProcesses() keeps its old list.
    const platform::GPUUtilization values = reading.value_or(platform::GPUUtilization {});
    assignIfChanged(gpuUsage, values.device);
    assignIfChanged(gpuRendererUsage, values.renderer);
    assignIfChanged(gpuTilerUsage, values.tiler);
    // Cleared for empty results too; otherwise one failed reading would block every later GPU
    // sweep.
    m_isSamplingGPU = false;
}

// The uptime is taken once, before the sweep is handed over, so all its processes share one time
// stamp.
void SystemStatsService::startProcessSweep() { SystemStatsSweeps::processes(m_alive, this, m_host, Clock::uptime()); }

std::optional<std::vector<TopProcessSample>> SystemStatsService::sampleTopProcesses(platform::HostStatistics& host,
                                                                                    std::size_t limit, double uptime) {
    // Held for the entire sweep, because services share the table and two sweeps must not
    // interleave reading and replacing it.
    std::lock_guard lock(processSweepMutex());
    const auto listing = host.processes();
    if (!listing) return std::nullopt;

    struct Entry {
        std::int32_t processIdentifier;
        std::uint64_t residentBytes;
        double cpu;
    };
    auto& previous = previousProcessCPUTimes();
    std::map<std::int32_t, ProcessCPUTime> table;
    std::vector<Entry> entries;
    entries.reserve(listing->size());
    for (const auto& process : *listing) {
        if (process.processIdentifier <= 0) continue;
        const std::uint64_t cpuTime = process.totalCPUTimeNanoseconds;
        table[process.processIdentifier] = { cpuTime, uptime };
        // Percent of one core, with no upper cap: 1.5e9 ns more processor time over 2 s is 75, and
        // 6e9 ns over 2 s is 300.
        double cpu = 0;
        // A new process, an identifier reused by one with less time, or no time elapsed: 0 %.
        if (const auto seen = previous.find(process.processIdentifier);
            seen != previous.end() && seen->second.uptime < uptime && cpuTime >= seen->second.cpuTime)
            cpu = double(cpuTime - seen->second.cpuTime) / 1e9 / (uptime - seen->second.uptime) * 100;
        entries.push_back({ process.processIdentifier, process.residentBytes, cpu });
    }
    // Replacing the table drops processes that have ended. It covers every process kept from the
    // listing, not just the largest, so one that later climbs into the top list already has a
    // baseline.
    previous = std::move(table);

    // The ranking is by resident memory, not processor load; equal sizes keep the order of the
    // listing.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.residentBytes > b.residentBytes; });
    // Cutting first limits the name lookups. Entries without a usable name are not replaced by the
    // next largest, so a limit of 5 with two unnamed gives three samples.
    if (entries.size() > limit) entries.resize(limit);
    std::vector<TopProcessSample> samples;
    for (const auto& entry : entries) {
        const auto bytes = host.processName(entry.processIdentifier);
        if (!bytes) continue;
        std::string name = processDisplayName(*bytes);
        if (name.empty()) continue;
        samples.push_back({ std::move(name), entry.residentBytes, entry.cpu });
    }
    // With no named process the sweep counts as failed, which leaves the published list as it was.
    if (samples.empty()) return std::nullopt;
    return samples;
}

void SystemStatsService::applyTopProcesses(const std::optional<std::vector<TopProcessSample>>& processes) {
    if (processes && *processes != topProcesses.get()) topProcesses = *processes;
    m_isSamplingProcesses = false;
}

}
