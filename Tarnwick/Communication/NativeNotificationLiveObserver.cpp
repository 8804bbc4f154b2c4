#include "Tarnwick/Communication/NativeNotificationLiveObserver.hpp"

#include <cmath>
#include <csignal>

#include "Foundation/Logger.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerAXDriver.hpp"

namespace tarnwick {

namespace {

const Logger& liveObserverLog() {
    static const Logger log("HV.Tarnwick", "NativeNotificationLiveObserver");
    return log;
}

Task<> runLiveScan(std::weak_ptr<int> alive, NativeNotificationLiveObserver* observer,
                   std::function<NativeNotificationLiveSnapshot(std::int32_t, std::optional<std::vector<platform::WindowInfo>>,
                                                                std::function<bool()>)>
                       scan,
                   std::int32_t pid, std::optional<std::vector<platform::WindowInfo>> windows,
                   std::shared_ptr<std::atomic<bool>> cancelled, std::function<void(NativeNotificationLiveSnapshot)> deliver) {
    auto scanning = background([scan, pid, windows, cancelled] {
        return scan(pid, windows, [cancelled] { return cancelled->load(); });
    });
    NativeNotificationLiveSnapshot result = co_await scanning;
    if (alive.expired()) co_return;
    (void)observer;
    deliver(std::move(result));
}

}

NativeNotificationLiveObserver::Environment NativeNotificationLiveObserver::systemEnvironment() {
    Environment env;
    env.isTrusted = [] { return platform::services().permissions->isProcessTrusted(); };
    env.findNotificationCenter = []() -> std::optional<std::int32_t> {
        auto* workspace = platform::workspace();
        if (!workspace) return std::nullopt;
        const auto running = workspace->runningApplications(notificationCenterBundleIdentifier);
        if (running.empty()) return std::nullopt;
        return running.front()->processIdentifier();
    };
    env.processExists = [](std::int32_t pid) { return ::kill(pid, 0) == 0; };
    env.windowList = []() -> std::optional<std::vector<platform::WindowInfo>> {
        return platform::services().panels->windowList();
    };
    env.scan = [](std::int32_t pid, std::optional<std::vector<platform::WindowInfo>> windows, std::function<bool()> isCancelled) {
        NativeNotificationBannerAXEnvironment ax { *platform::services().accessibility,
                                                   [windows] { return windows; } };
        ax.isCancelled = std::move(isCancelled);
        return NativeNotificationBannerAXDriver::liveSnapshot(ax, pid);
    };
    env.workspace = platform::workspace();
    env.log = [](const std::string& line) { liveObserverLog().notice("{}", publicValue(line)); };
    return env;
}

NativeNotificationLiveObserver::NativeNotificationLiveObserver(Environment environment) : m_env(std::move(environment)) {}

NativeNotificationLiveObserver::~NativeNotificationLiveObserver() {
    m_timer.invalidate();
    if (m_scanCancel) m_scanCancel->store(true);
}

void NativeNotificationLiveObserver::start(std::vector<NativeNotificationLiveApplication> applications,
                                           std::function<void(const NativeNotificationLiveCandidate&)> onNotification) {
    stop();
    m_applications = std::move(applications);
    m_onNotification = std::move(onNotification);
    const std::weak_ptr<int> alive = m_alive;
    if (m_env.workspace) {
        auto& w = *m_env.workspace;
        auto onSuspend = [this, alive] {
            if (alive.lock()) suspend();
        };
        auto onResume = [this, alive] {
            if (alive.lock()) resume();
        };
        m_workspaceObservers.push_back(w.willSleep.connect(onSuspend));
        m_workspaceObservers.push_back(w.screensDidSleep.connect(onSuspend));
        m_workspaceObservers.push_back(w.sessionDidResignActive.connect(onSuspend));
        m_workspaceObservers.push_back(w.didWake.connect(onResume));
        m_workspaceObservers.push_back(w.screensDidWake.connect(onResume));
        m_workspaceObservers.push_back(w.sessionDidBecomeActive.connect(onResume));
    }
    m_timer = Timer::scheduled(tickInterval, true, tickTolerance,
                               [this, alive] {
                                   if (alive.lock()) tick();
                               },
                               RunLoopMode::common);
    tick();
}

void NativeNotificationLiveObserver::stop() {
    m_timer.invalidate();
    m_timer = {};
    for (auto& observer : m_workspaceObservers) observer.cancel();
    m_workspaceObservers.clear();
    reset();
    m_applications.clear();
    m_onNotification = nullptr;
    m_processCache = {};
    m_wasAuthorized = false;
    m_lastTrustCheckAt.reset();
    m_suspended = false;
}

void NativeNotificationLiveObserver::reset() {
    ++m_generation;
    // The cancelled scan keeps its slot until its result comes back, so no second scan overlaps it.
    if (m_scanCancel) m_scanCancel->store(true);
    m_intake = NativeNotificationLiveIntake {};
    m_processIdentifier.reset();
    m_lastPollAt.reset();
}

void NativeNotificationLiveObserver::suspend() {
    m_suspended = true;
    reset();
}

void NativeNotificationLiveObserver::resume() {
    reset();
    m_suspended = false;
    m_lastTrustCheckAt.reset();
    tick();
}

void NativeNotificationLiveObserver::tick() {
    if (!m_onNotification || m_suspended) return;
    const Date now = m_env.now();
    if (!m_lastTrustCheckAt || std::abs(now.timeIntervalSince(*m_lastTrustCheckAt)) >= trustCheckInterval) {
        m_lastTrustCheckAt = now;
        const bool trusted = m_env.isTrusted && m_env.isTrusted();
        if (trusted != m_wasAuthorized) {
            reset();
            m_wasAuthorized = trusted;
        }
    }
    if (!m_wasAuthorized) return;
    if (m_lastPollAt && now.timeIntervalSince(*m_lastPollAt) > gapReset) reset();
    m_lastPollAt = now;
    if (m_scanInFlight) return;

    std::optional<std::int32_t> pid;
    if (m_processCache.pid && *m_processCache.pid > 0 && m_env.processExists && m_env.processExists(*m_processCache.pid)) {
        pid = m_processCache.pid;
    } else {
        pid = m_env.findNotificationCenter ? m_env.findNotificationCenter() : std::nullopt;
        m_processCache.pid = pid;
    }
    if (!pid) {
        if (m_processIdentifier) reset();
        return;
    }
    if (m_processIdentifier != pid) {
        reset();
        m_processIdentifier = pid;
    }
    if (!m_env.scan) return;
    const std::int64_t generation = m_generation;
    const std::string scanID = Uuid::random().uuidString();
    m_activeScanID = scanID;
    m_scanInFlight = true;
    m_scanCancel = std::make_shared<std::atomic<bool>>(false);
    auto windows = m_env.windowList ? m_env.windowList() : std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    runLiveScan(alive, this, m_env.scan, *pid, std::move(windows), m_scanCancel,
                [this, scanID, generation](NativeNotificationLiveSnapshot result) {
                    handleScanResult(scanID, generation, result);
                });
}

void NativeNotificationLiveObserver::logLimited(const std::string& key, const std::string& line, Date now) {
    if (!m_rateLimiter.shouldLog(key, now)) return;
    if (m_env.log) m_env.log(line);
}

void NativeNotificationLiveObserver::handleScanResult(const std::string& scanID, std::int64_t generation,
                                                      const NativeNotificationLiveSnapshot& result) {
    if (m_activeScanID != scanID) return;
    m_activeScanID.reset();
    m_scanInFlight = false;
    m_scanCancel.reset();
    if (generation != m_generation) return;
    using Stage = NativeNotificationAXSnapshotFailure::Stage;
    const Date now = m_env.now();
    if (result.kind == NativeNotificationLiveSnapshot::Kind::failed) {
        const auto& failure = result.failure;
        if (failure.stage == Stage::windows
            && (failure.axError == platform::AccessibilityError::invalidElement
                || failure.axError == platform::AccessibilityError::cannotComplete))
            m_processCache = {};
        if (failure.axError == platform::AccessibilityError::apiDisabled) m_lastTrustCheckAt.reset();
        const std::string key = "scan:" + std::string(NativeNotificationAXSnapshotFailure::rawValue(failure.stage)) + ":"
            + (failure.axError ? std::to_string(*failure.axError) : std::string("none"));
        logLimited(key, "[Tarnwick] Native live notification scan unavailable: " + failure.logDescription(), now);
    }
    const auto candidate = m_intake.evaluate(result, m_applications, now);
    if (!candidate) {
        if (m_intake.lastRejection) {
            const std::string raw(rawValue(*m_intake.lastRejection));
            logLimited("policy:" + raw, "[Tarnwick] Native live notification rejected: " + raw, now);
        }
        return;
    }
    if (m_env.log) m_env.log("[Tarnwick] Native live notification captured");
    if (m_onNotification) m_onNotification(*candidate);
}

}
