#include "Tarnwick/SystemServices/VolumeAudit.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Foundation/Paths.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick {

namespace {
std::string percent(float level) { return std::to_string(std::int64_t(roundHalfAwayFromZero(double(level) * 100))) + "%"; }

const std::string separator = "\n" + std::string(64, '=') + "\n";

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}
}

std::optional<std::string> VolumeAnomalyDetector::observeVolume(float level, double t) {
    levels.push_back({ t, level });
    std::erase_if(levels, [&](const Level& l) { return t - l.at > window; });
    float peak = level;
    for (const auto& l : levels) peak = std::max(peak, l.level);
    if (peak - level >= dropThreshold && t - lastKeyEventAt > window && t - lastFlagAt > flagSpacing) {
        lastFlagAt = t;
        return "volume fell from " + percent(peak) + " to " + percent(level) + " within " + std::to_string(int(window)) +
               "s with no aux key in that window";
    }
    return std::nullopt;
}

std::optional<std::string> VolumeAnomalyDetector::observeMute(bool muted, double t) {
    if (muted && t - lastKeyEventAt > window && t - lastIntentAt > window && t - lastFlagAt > flagSpacing) {
        lastFlagAt = t;
        return "muted with no key and no island control in the preceding " + std::to_string(int(window)) + "s";
    }
    return std::nullopt;
}

VolumeAudit& VolumeAudit::shared() {
    static VolumeAudit audit;
    return audit;
}

VolumeAudit::VolumeAudit(UserDefaults* defaults, std::filesystem::path folder, Clocks clocks)
    : m_defaults(defaults), m_clocks(std::move(clocks)), m_folder(std::move(folder)) {
    if (!m_clocks.uptime) m_clocks.uptime = [] { return RunLoop::main().uptime(); };
    if (!m_clocks.date) m_clocks.date = [] { return RunLoop::main().wallDate(); };
    (void)Paths::ensurePrivateDirectory(url().parent_path());
}

std::filesystem::path VolumeAudit::url() const { return (m_folder.empty() ? Paths::logs() : m_folder) / fileName; }

VolumeAudit::~VolumeAudit() { m_queue.drain(); }

bool VolumeAudit::isEnabled() const {
    UserDefaults& defaults = m_defaults ? *m_defaults : UserDefaults::standard();
    return !defaults.object(enabledKey) || defaults.boolForKey(enabledKey);
}

const char* VolumeAudit::text(Kind kind) {
    switch (kind) {
    case Kind::keyEvent: return "key-event";
    case Kind::auxKey: return "aux-key";
    case Kind::panelSlider: return "panel-slider";
    case Kind::glanceWidget: return "glance-widget";
    case Kind::tileAction: return "tile-action";
    case Kind::write: return "write";
    case Kind::device: return "device";
    case Kind::deviceSwitch: return "device-switch";
    }
    return "device";
}

std::string VolumeAudit::localTime(Date date) const {
    // Whole milliseconds first, so 30.456 never prints as 30.455.
    const auto totalMillis = std::int64_t(std::floor(date.secondsSince1970 * 1000 + 0.5));
    const auto whole = std::time_t(totalMillis >= 0 ? totalMillis / 1000 : (totalMillis - 999) / 1000);
    const int millis = int(totalMillis - std::int64_t(whole) * 1000);
    std::tm local {};
    localtime_r(&whole, &local);
    return formatted("%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

std::string VolumeAudit::makeEntry(Kind kind, const std::string& detail, double uptime) const {
    std::string kindText = text(kind);
    kindText.resize(std::max<std::size_t>(kindText.size(), 13), ' ');
    return localTime(m_clocks.date()) + "  " + formatted("%11.3f", uptime) + "  " + kindText + "  " + detail;
}

void VolumeAudit::recordLocked(std::string entry) {
    m_ring.push_back(std::move(entry));
    if (m_ring.size() > ringLimit) m_ring.erase(m_ring.begin(), m_ring.begin() + std::ptrdiff_t(m_ring.size() - ringLimit));
}

void VolumeAudit::record(Kind kind, const std::string& detail) {
    if (!isEnabled()) return;
    auto entry = makeEntry(kind, detail, m_clocks.uptime());
    std::lock_guard lock(m_lock);
    recordLocked(std::move(entry));
}

void VolumeAudit::note(Kind kind, const std::string& detail) {
    if (!isEnabled()) return;
    const double now = m_clocks.uptime();
    auto entry = makeEntry(kind, detail, now);
    std::lock_guard lock(m_lock);
    recordLocked(std::move(entry));
    switch (kind) {
    case Kind::keyEvent: m_pendingKeyEventAt = now; break;
    case Kind::auxKey:
    case Kind::panelSlider:
    case Kind::glanceWidget:
    case Kind::tileAction: m_detector.lastIntentAt = now; break;
    case Kind::deviceSwitch: m_detector.levels.clear(); break;
    case Kind::write:
    case Kind::device: break;
    }
}

void VolumeAudit::markLaunch() { record(Kind::device, "--- island launched ---"); }

void VolumeAudit::observe(const std::function<std::optional<std::string>(VolumeAnomalyDetector&, double now)>& rule) {
    if (!isEnabled()) return;
    const double now = m_clocks.uptime();
    std::optional<std::string> message;
    {
        std::lock_guard lock(m_lock);
        // The tap's raw key events reach the detector here.
        if (m_pendingKeyEventAt) m_detector.lastKeyEventAt = *std::exchange(m_pendingKeyEventAt, std::nullopt);
        message = rule(m_detector, now);
    }
    if (message) dumpAnomaly(*message);
}

void VolumeAudit::volumeObserved(float level) {
    observe([level](VolumeAnomalyDetector& d, double now) { return d.observeVolume(level, now); });
}

void VolumeAudit::muteObserved(bool muted) {
    observe([muted](VolumeAnomalyDetector& d, double now) { return d.observeMute(muted, now); });
}

std::string VolumeAudit::contextLine() const {
    std::string line = "idle — key ";
    const platform::Events* events = nullptr;
    const platform::Workspace* workspace = nullptr;
    if (platform::Services::isInstalled()) {
        events = platform::Services::current().events.get();
        workspace = platform::Services::current().workspace.get();
    }
    const auto idle = [&](platform::EventSourceFilter filter) {
        return formatted("%.2fs", events ? events->secondsSinceLastEventType(filter) : 0.0);
    };
    line += idle(platform::EventSourceFilter::keyDown);
    line += "  drag " + idle(platform::EventSourceFilter::leftMouseDragged);
    line += "  move " + idle(platform::EventSourceFilter::mouseMoved);
    line += "  scroll " + idle(platform::EventSourceFilter::scrollWheel);
    line += "  | buttons down " + std::to_string(events ? events->pressedMouseButtons() : 0u);
    std::string front = "?";
    if (workspace)
        if (const auto app = workspace->frontmostApplication())
            if (const auto id = app->bundleIdentifier(); id && !id->empty()) front = *id;
    return line + "  | front " + front;
}

void VolumeAudit::dumpAnomaly(const std::string& message) {
    if (!isEnabled()) return;
    std::string history;
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < m_ring.size(); ++i) history += (i ? "\n" : "") + m_ring[i];
    }
    std::string block = separator + localTime(m_clocks.date()) + "  ANOMALY: " + message + "\n" + contextLine() + separator +
                        history + separator;
    m_queue.async([file = url(), block = std::move(block)] { append(file, block); });
}

void VolumeAudit::append(const std::filesystem::path& file, const std::string& block) {
    std::error_code ec;
    (void)Paths::ensurePrivateDirectory(file.parent_path());
    if (std::filesystem::file_size(file, ec) > rotationSize && !ec) {
        const auto previous = file.parent_path() / previousFileName;
        std::filesystem::remove(previous, ec);
        std::filesystem::rename(file, previous, ec);
    }
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    writeAll(fd, block);
    ::close(fd);
}

std::vector<std::string> VolumeAudit::entries() const {
    std::lock_guard lock(m_lock);
    return m_ring;
}

VolumeAnomalyDetector VolumeAudit::detector() const {
    std::lock_guard lock(m_lock);
    return m_detector;
}

}
