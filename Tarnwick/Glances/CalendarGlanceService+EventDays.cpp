// Which days of a month grid hold events, for its dots.
#include "Platform/EventStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {

// Clips the event to the interval and walks it by start of day. An event from Monday 22:00 to
// Wednesday 00:00 gives Monday and Tuesday, because a day must begin before the end to count.
std::set<Date> CalendarGlanceService::daysCovered(Date start, Date end, DateInterval interval, const Calendar& calendar,
                                                  const CancellationToken* token) {
    std::set<Date> days;
    if (!(interval.duration() > 0) || end < start) return days;
    // An event without length would fail the overlap test below, so it is counted here for the day
    // it starts on.
    if (start == end) {
        if (start >= interval.start && start < interval.end) days.insert(calendar.startOfDay(start));
        return days;
    }
    const Date first = std::max(start, interval.start);
    const Date last = std::min(end, interval.end);
    if (!(first < last)) return days;
    Date day = calendar.startOfDay(first);
    while (day < last) {
        // A partial set would look like a complete answer, so cancelling returns an empty one.
        if (token && token->isCancelled()) return {};
        days.insert(day);
        const auto next = calendar.addingDays(1, day);
        if (!next) break;
        const Date nextDay = calendar.startOfDay(*next);
        // A calendar that does not advance would walk forever.
        if (!(nextDay > day)) break;
        day = nextDay;
    }
    return days;
}

Task<std::set<Date>> CalendarGlanceService::eventDays(DateInterval interval, Calendar calendar) {
    if (currentTaskIsCancelled() || !(interval.duration() > 0)) co_return std::set<Date>();
    if (accessState.get() != AccessState::authorized || !storeGrantsFullAccess()) co_return std::set<Date>();
    // Taken before the first suspension, so that a change during the walk can be noticed
    // afterwards.
    const std::int64_t revision = calendarRevision.get();
    std::weak_ptr<bool> alive = m_alive;
    auto store = m_store;
    auto walking = background([store, interval, calendar](const CancellationToken& token) {
        std::set<Date> days;
        // Access is asked for again because it may have been withdrawn before the background work
        // began.
        if (token.isCancelled() ||
            store->authorizationStatus(platform::EventEntityType::event) != platform::EventAuthorizationStatus::fullAccess)
            return days;
        for (const auto& e : store->events({ interval.start, interval.end }, &token)) {
            if (token.isCancelled()) return std::set<Date>();
            if (!shouldShow(e)) continue;
            days.merge(daysCovered(e.startDate, e.endDate, interval, calendar, &token));
        }
        if (token.isCancelled()) return std::set<Date>();
        return days;
    });
    std::set<Date> days = co_await walking;
    // The alive test must come first: after the wait the service may be gone, and the later tests
    // read its members.
    if (!alive.lock() || currentTaskIsCancelled() || calendarRevision.get() != revision) co_return std::set<Date>();
    if (accessState.get() != AccessState::authorized || !storeGrantsFullAccess()) co_return std::set<Date>();
    co_return days;
}

}
