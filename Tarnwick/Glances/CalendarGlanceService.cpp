/*
 * Tracks access to the event store and publishes the rest of today's events together with
 * tomorrow's first timed one. Data flows from refresh through runRefresh to fetchSnapshot in the
 * background and back to publish; fetchSnapshot works on its arguments alone, so it needs none of
 * the service's state. Two counters guard the asynchronous work: the refresh generation lets only
 * the newest fetch publish, and calendarRevision tells eventDays that its result is outdated.
 * accessState is a cached mapping of the store's status, so intentEvents and eventDays also ask
 * the store directly before they hand anything out.
 */
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Platform/EventStore.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/GlanceSupport.hpp"

namespace tarnwick {

namespace {

using platform::EventAuthorizationStatus;
using platform::EventEntityType;

constexpr EventEntityType entityType = EventEntityType::event;

// Events are listed timed first, then by start; equal ones keep the store's order.
bool comesBefore(const platform::CalendarEvent& a, const platform::CalendarEvent& b) {
    // A timed event at 17:00 therefore precedes one that lasts all day, and all-day events are the
    // first to fall to the limit: of 5 timed and 3 all-day events, the six kept are the 5 timed
    // and one all-day.
    if (a.isAllDay != b.isAllDay) return !a.isAllDay;
    return a.startDate < b.startDate;
}

}

CalendarGlanceService::CalendarGlanceService() {
    if (platform::Services::isInstalled()) m_store = platform::Services::current().eventStore;
    syncAccessState();
}

CalendarGlanceService::~CalendarGlanceService() { *m_alive = false; }

void CalendarGlanceService::start() {
    // A failed install, as when the triggers are already in place, also skips the refresh.
    if (!m_triggers.install(m_store.get(), m_alive, [this] { refresh(true); })) return;
    refresh(true);
}

void CalendarGlanceService::stop() { m_triggers.remove(); }

bool CalendarGlanceService::storeGrantsFullAccess() const {
    return m_store && m_store->authorizationStatus(entityType) == EventAuthorizationStatus::fullAccess;
}

// Every status other than undecided or full access counts as denied. The revision moves only on a
// real change, so a repeated sync does not discard a day walk in progress.
void CalendarGlanceService::syncAccessState() {
    AccessState mapped = AccessState::denied;
    const auto status = glanceAuthorizationStatus(m_store.get(), entityType);
    switch (status) {
    case EventAuthorizationStatus::notDetermined: mapped = AccessState::notDetermined; break;
    case EventAuthorizationStatus::fullAccess: mapped = AccessState::authorized; break;
    default: break;
    }
    if (mapped == accessState.get()) return;
    accessState = mapped;
    calendarRevision = calendarRevision.get() + 1;
}

void CalendarGlanceService::refresh(bool force) {
    ++m_refreshRequests;
    m_lastRefreshForced = force;
    // Remembered before the sync, which may raise the revision itself; the comparison further down
    // then keeps one refresh from raising it twice.
    const std::int64_t revision = calendarRevision.get();
    syncAccessState();
    if (accessState.get() != AccessState::authorized) {
        // Without access the events read earlier must not stay visible, so they are cleared before
        // the interval test can return early.
        assignIfChanged(todaysEvents, std::vector<GlanceEvent> {});
        assignIfChanged(todaysEventCount, std::int64_t(0));
        assignIfChanged(tomorrowFirstEvent, std::optional<GlanceEvent> {});
        return;
    }
    const Date now = Date::now();
    // An unforced refresh needs more than 120 seconds since the last one that got this far; at
    // exactly 120 it is still skipped.
    if (!force && !(now.timeIntervalSince(m_lastRefreshAt) > minimumRefreshInterval)) return;
    m_lastRefreshAt = now;
    if (calendarRevision.get() == revision) calendarRevision = revision + 1;

    const Calendar calendar = Calendar::current();
    const Date startOfToday = calendar.startOfDay(now);
    // Calendar arithmetic keeps midnight right on days of 23 or 25 hours; the fixed 86400 seconds
    // serve only when the calendar gives no answer.
    const Date startOfTomorrow = calendar.addingDays(1, startOfToday).value_or(startOfToday.addingTimeInterval(fallbackDay));
    const Date startOfDayAfter = calendar.addingDays(2, startOfToday).value_or(startOfTomorrow.addingTimeInterval(fallbackDay));
    const std::int64_t generation = ++m_refreshGeneration;
    // Asked once per refresh: without a Teams application a rewritten link would open nothing.
    const bool opensTeams = platform::Services::isInstalled() && platform::Services::current().workspace &&
                            platform::Services::current().workspace->hasApplicationForScheme("msteams");
    // Today's interval starts at the present moment and not at midnight, which leaves the earlier
    // part of the day out of the query.
    runRefresh(m_alive, this, m_store, DateInterval { now, startOfTomorrow },
               DateInterval { startOfTomorrow, startOfDayAfter }, generation, opensTeams);
}

Task<> CalendarGlanceService::runRefresh(std::weak_ptr<bool> alive, CalendarGlanceService* self,
                                         std::shared_ptr<platform::EventStore> store, DateInterval today,
                                         DateInterval tomorrow, std::int64_t generation, bool opensTeams) {
    auto fetching = background([store, today, tomorrow, opensTeams](const CancellationToken& token) {
        return fetchSnapshot(*store, today, tomorrow, eventLimit, opensTeams, &token);
    });
    Snapshot snapshot = co_await fetching;
    // The order matters: self is a raw pointer that may be used only once the weak pointer has
    // shown the service still exists. A differing generation means a newer refresh has started, so
    // this result is dropped.
    if (!alive.lock() || self->m_refreshGeneration != generation) co_return;
    self->publish(std::move(snapshot));
}

void CalendarGlanceService::publish(Snapshot snapshot) {
    assignIfChanged(todaysEvents, std::move(snapshot.events));
    assignIfChanged(todaysEventCount, snapshot.count);
    assignIfChanged(tomorrowFirstEvent, std::move(snapshot.tomorrowFirst));
}

CalendarGlanceService::Snapshot CalendarGlanceService::fetchSnapshot(const platform::EventStore& store,
                                                                     DateInterval today, DateInterval tomorrow,
                                                                     std::size_t limit, bool opensTeams,
                                                                     const CancellationToken* token) {
    Snapshot out;
    std::vector<platform::CalendarEvent> shown;
    for (auto& e : store.events({ today.start, today.end }, token))
        if (shouldShow(e)) shown.push_back(std::move(e));
    // The sort has to be stable, since comesBefore treats events with the same start and kind as
    // equal.
    std::stable_sort(shown.begin(), shown.end(), comesBefore);
    // Counted before the limit applies: nine shown events give a count of 9 but only six entries.
    out.count = std::int64_t(shown.size());
    for (std::size_t i = 0; i < shown.size() && i < limit; ++i) out.events.push_back(makeGlanceEvent(shown[i], opensTeams));

    std::optional<platform::CalendarEvent> first;
    for (auto& e : store.events({ tomorrow.start, tomorrow.end }, token)) {
        if (!shouldShow(e) || e.isAllDay) continue;
        // The strict comparison keeps the first of several events that start together. The event
        // is moved from only after its start has been compared.
        if (!first || e.startDate < first->startDate) first = std::move(e);
    }
    if (first) out.tomorrowFirst = makeGlanceEvent(*first, opensTeams);
    return out;
}

// The first attendee marked as the current user decides. An event without attendees, or without
// such a mark, is shown unless it is canceled.
bool CalendarGlanceService::shouldShow(const platform::CalendarEvent& event) {
    if (event.status == platform::CalendarEvent::canceled) return false;
    if (!event.attendees) return true;
    for (const auto& attendee : *event.attendees)
        if (attendee.isCurrentUser) return attendee.participantStatus != platform::EventParticipant::declined;
    return true;
}

CalendarGlanceService::GlanceEvent CalendarGlanceService::makeGlanceEvent(const platform::CalendarEvent& event,
                                                                          bool opensTeams) {
    GlanceEvent out;
    const Date occurrence = event.occurrenceDate.value_or(event.startDate);
    // The occurrence date is part of the id, so repeats that share both identifiers remain
    // distinct entries.
    out.id = (event.calendar ? event.calendar->calendarIdentifier : std::string()) + ":" +
             event.calendarItemIdentifier + ":" + doubleDescription(occurrence.timeIntervalSinceReferenceDate());
    out.title = event.title.value_or(untitled);
    out.start = event.startDate;
    out.end = event.endDate;
    out.isAllDay = event.isAllDay;
    out.colorHex = colorHex(event.calendar ? event.calendar->color : std::nullopt);
    out.joinURL = joinURL(event, opensTeams);
    if (event.calendar) {
        out.calendarIdentifier = event.calendar->calendarIdentifier;
        out.calendarTitle = event.calendar->title;
    }
    out.siriDetails = makeSiriDetails(event);
    return out;
}

std::string CalendarGlanceService::colorHex(const std::optional<std::vector<double>>& components) {
    return glanceColorHex(components, fallbackColor);
}

void CalendarGlanceService::requestAccess() {
    // Only an undecided state leads to a request; once access is granted or denied, further calls
    // do nothing.
    if (accessState.get() != AccessState::notDetermined || !m_store) return;
    requestGlanceAccess(m_store, entityType, m_alive, [this](std::optional<Error> error) {
        if (error) lastError = requestFailedPrefix + error->localizedDescription();
        syncAccessState();
        refresh(true);
    });
}

void CalendarGlanceService::openPrivacySettings() {
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return;
    platform::Services::current().permissions->openSettingsPane(privacySettingsURL);
}

std::optional<CalendarGlanceService::GlanceEvent> CalendarGlanceService::firstTimedEvent() const {
    // Timed events are sorted to the front, so the first match is also the earliest one; the list
    // holds at most eventLimit entries.
    for (const auto& e : todaysEvents.get())
        if (!e.isAllDay) return e;
    return std::nullopt;
}

std::vector<CalendarGlanceService::GlanceEvent> CalendarGlanceService::intentEvents() const {
    // The cached state is only as recent as the last sync, so the store is asked as well before
    // events leave the service.
    if (accessState.get() != AccessState::authorized || !storeGrantsFullAccess()) return {};
    auto out = todaysEvents.get();
    if (tomorrowFirstEvent.get()) out.push_back(*tomorrowFirstEvent.get());
    return out;
}

}
