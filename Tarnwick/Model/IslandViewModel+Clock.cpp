// The clock tick on its 1 s grid, the notification history it keeps trimmed, and the clock's time text.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "Foundation/Text.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Model/ShownIslandHooks.hpp"

namespace tarnwick {

namespace {
constexpr double pruneWindow = 86'400;
constexpr double removedIDMemory = 90'000;
constexpr std::size_t historyCap = 250;
constexpr double pruneCadence = 60;
constexpr double clockInterval = 1.0;
constexpr double clockTolerance = 0.1;

bool isTimeSlot(EarSlot slot) {
    return slot == EarSlot::time || slot == EarSlot::date || slot == EarSlot::weekday || slot == EarSlot::weekdayAndDate;
}

// The minute of the local calendar a date falls in.
std::tm localMinute(Date date) {
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local {};
    localtime_r(&seconds, &local);
    local.tm_sec = 0;
    return local;
}

bool sameMinute(Date a, Date b) {
    const std::tm x = localMinute(a), y = localMinute(b);
    return x.tm_year == y.tm_year && x.tm_yday == y.tm_yday && x.tm_hour == y.tm_hour && x.tm_min == y.tm_min;
}

double secondsToNextLocalMinute(Date date) {
    const double t = date.timeIntervalSince1970();
    const auto seconds = static_cast<std::time_t>(std::floor(t));
    std::tm local {};
    localtime_r(&seconds, &local);
    return 60 - std::min(double(local.tm_sec), 59.0) - (t - std::floor(t));
}

bool isPlaying(const std::optional<NowPlayingState>& state) { return state && state->isPlaying; }
}

void IslandViewModel::startClockTimer() {
    clockTimer.start(clockInterval, clockTolerance, [weak = lifetime(), this] {
        if (weak.lock()) clockTick();
    }, RunLoopMode::common);
    const auto changed = [weak = lifetime(), this](const bool&) {
        if (weak.lock()) clockInputsDidChange();
    };
    clockInputObservers.clear();
    clockInputObservers.push_back(clockShowsSeconds.publisher().dropFirst().sink(changed));
    clockInputObservers.push_back(crownClockShowsSeconds.publisher().dropFirst().sink(changed));
    clockInputObservers.push_back(nowPlaying.publisher().dropFirst().sink(
        [weak = lifetime(), this](const std::optional<NowPlayingState>& next) {
            if (weak.lock() && isPlaying(next) != isPlaying(nowPlaying.get())) clockInputsDidChange();
        }));
    // Uptime stood still while the machine slept: a tick waiting for a minute boundary waits for a stale one.
    if (platform::Services::isInstalled())
        clockInputObservers.push_back(platform::Services::current().workspace->didWake.connect([weak = lifetime(), this] {
            if (weak.lock()) clockInputsDidChange();
        }));
    clockWatchedIslands.clear();
    clockIslandObservers.clear();
    watchIslandsForClock();
}

void IslandViewModel::clockInputsDidChange() { clockTimer.resume(); }

void IslandViewModel::watchIslandsForClock() {
    if (!clockTimer.isStarted()) return;
    const auto shown = islandPresentations ? islandPresentations() : std::vector<std::shared_ptr<IslandPresentation>> {};
    bool same = shown.size() == clockWatchedIslands.size();
    for (std::size_t i = 0; same && i < shown.size(); ++i) same = clockWatchedIslands[i].lock() == shown[i];
    if (same) return;
    clockWatchedIslands.assign(shown.begin(), shown.end());
    clockIslandObservers.clear();
    for (const auto& p : shown)
        if (p && ShownIslandHooks::observeCrownSlot)
            clockIslandObservers.push_back(ShownIslandHooks::observeCrownSlot(*p, [weak = lifetime(), this] {
                if (weak.lock()) clockInputsDidChange();
            }));
    // An island that came with a time panel already open.
    if (clockNeedsSeconds()) clockInputsDidChange();
}

bool IslandViewModel::clockNeedsSeconds() const {
    if (islandPresentations)
        for (const auto& p : islandPresentations())
            if (p && ShownIslandHooks::activeCrownSlot)
                if (const auto slot = ShownIslandHooks::activeCrownSlot(*p); slot && isTimeSlot(*slot)) return true;
    if (clockShowsSeconds.get() || crownClockShowsSeconds.get()) return true;
    if (timerActivity && !timerActivity->paused) return true;
    return nowPlaying.get() && nowPlaying.get()->isPlaying;
}

void IslandViewModel::clockTick() {
    ++m_clockTicks;
    tickTimer();
    const Date now = Date::now();
    const bool needsSeconds = clockNeedsSeconds();
    if ((needsSeconds || !sameMinute(clock.now.get(), now)) && clock.now.get() != now) clock.now = now;
    if (now.timeIntervalSince(lastNotificationHistoryPrune) >= pruneCadence) pruneNotificationHistory(false);
    if (needsSeconds || clockKeepsEverySecond) return;
    // Until the next minute or prune no tick decides anything: the next one is the first grid point then.
    watchIslandsForClock();
    const double toPrune = lastNotificationHistoryPrune.addingTimeInterval(pruneCadence).timeIntervalSince(now);
    clockTimer.skipAfterTickTo(Clock::uptime() + std::min(secondsToNextLocalMinute(now), toPrune));
}

void IslandViewModel::pruneNotificationHistory(bool force) {
    const Date now = clock.now.get();
    const Date cutoff = now.addingTimeInterval(-pruneWindow);
    const auto countBefore = notificationHistory->size();
    const auto removedBefore = removedNotificationHistoryIDs;
    const auto clearedBefore = notificationHistoryClearedBefore;
    const auto receiptsBefore = pendingLiveReceipts;

    auto history = notificationHistory.get();
    std::erase_if(history, [&](const AppNotificationState& n) { return n.historyDate() < cutoff || n.isPreview; });
    pendingLiveReceipts = NotificationHistoryStore::prunePendingReceipts(std::move(pendingLiveReceipts), now);
    std::erase_if(removedNotificationHistoryIDs,
                  [&](const auto& entry) { return entry.second < now.addingTimeInterval(-removedIDMemory); });
    if (history.size() > historyCap) history.resize(historyCap);
    if (notificationHistoryClearedBefore && *notificationHistoryClearedBefore < cutoff)
        notificationHistoryClearedBefore.reset();
    lastNotificationHistoryPrune = now;

    const bool countChanged = history.size() != countBefore;
    if (countChanged) {
        std::set<std::string> kept;
        for (const auto& n : history) kept.insert(n.id());
        std::erase_if(notificationQueue, [&](const AppNotificationState& n) { return !kept.contains(n.id()); });
        notificationHistory = std::move(history);
    }
    const bool changed = countChanged || removedNotificationHistoryIDs != removedBefore
        || notificationHistoryClearedBefore != clearedBefore || pendingLiveReceipts != receiptsBefore;
    if (force || changed) saveNotificationHistory();
}

void IslandViewModel::saveNotificationHistory() {
    NotificationHistoryStore::shared().save(
        { notificationHistory.get(), removedNotificationHistoryIDs, notificationHistoryClearedBefore, pendingLiveReceipts },
        clock.now.get());
}

void IslandViewModel::loadNotificationHistory() {
    auto snapshot = NotificationHistoryStore::shared().load(clock.now.get());
    notificationHistory = std::move(snapshot.notifications);
    removedNotificationHistoryIDs = std::move(snapshot.removedIDs);
    notificationHistoryClearedBefore = snapshot.clearedBefore;
    pendingLiveReceipts = std::move(snapshot.pendingLiveReceipts);
    lastNotificationHistoryPrune = clock.now.get();
}

void IslandViewModel::observeWorkspaceSleep() {
    if (notificationHistorySleepObserver || !platform::Services::isInstalled()) return;
    // Nothing waiting to be written is lost while the machine sleeps.
    notificationHistorySleepObserver = platform::Services::current().workspace->willSleep.connect(
        [] { NotificationHistoryStore::shared().flush(); });
}

std::string IslandViewModel::formattedClockTime(const Published<bool>& secondsFlag) const {
    const auto formatter = text::DateFormatter::withTemplate(secondsFlag.get() ? "jmmss" : "jmm", clockLocale.get());
    return formatter.string(clock.now.get());
}

}
