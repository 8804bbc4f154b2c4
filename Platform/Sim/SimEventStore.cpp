/*
 * Simulates the calendar and reminder store for code that asks for access, queries, saves and
 * watches for changes. The data sits in a shared State behind one mutex, which delayed answers and
 * detached fetches keep alive by holding the pointer themselves. Observers live outside that lock,
 * so registering, cancelling and posting belong on one thread. Changing the data or the status
 * notifies nobody; a test calls postChange for that.
 */
#include "Platform/Sim/SimEventStore.hpp"

#include <algorithm>
#include <chrono>

#include "Foundation/Task.hpp"

namespace tarnwick::platform::sim {

SimEventStore::SimEventStore(RunLoop& loop) : m_announcer(loop) {}

EventAuthorizationStatus SimEventStore::authorizationStatus(EventEntityType type) const {
    std::lock_guard guard(m_state->lock);
    const auto it = m_state->status.find(type);
    return it == m_state->status.end() ? EventAuthorizationStatus::notDetermined : it->second;
}

// The scripted answer is copied now, so a later answerRequests does not alter a pending request.
// The status is judged only when the delay ends: if it is already decided, it stays and overrides
// the script. With full access set and granted false scripted, the completion still gets true.
void SimEventStore::requestFullAccess(EventEntityType type,
                                      std::function<void(bool granted, std::optional<Error> error)> completion) {
    State::Answer answer;
    {
        std::lock_guard guard(m_state->lock);
        ++m_state->requests[type];
        if (const auto it = m_state->answers.find(type); it != m_state->answers.end()) answer = it->second;
    }
    m_announcer.after(answer.delay, [state = m_state, type, answer, completion = std::move(completion)] {
        bool granted = answer.granted;
        {
            std::lock_guard guard(state->lock);
            auto& status = state->status[type];
            if (status == EventAuthorizationStatus::notDetermined)
                status = granted ? EventAuthorizationStatus::fullAccess : EventAuthorizationStatus::denied;
            else granted = status == EventAuthorizationStatus::fullAccess;
        }
        // Called with the lock released, because the mutex is not recursive and the completion may
        // call back into the store.
        if (completion) completion(granted, answer.error);
    });
}

// Counts the query before waiting, so a test can see that it has begun while it is held. The wait
// wakes every 5 ms because cancelling a token does not signal the condition variable. Without a
// token only releaseQueries ends it, which must then come from another thread. The lock is free
// again on return.
void SimEventStore::waitWhileHeld(State& state, const CancellationToken* token) {
    std::unique_lock guard(state.lock);
    ++state.queries;
    while (state.held && !(token && token->isCancelled())) state.released.wait_for(guard, std::chrono::milliseconds(5));
}

std::vector<CalendarEvent> SimEventStore::events(const EventPredicate& predicate, const CancellationToken* token) const {
    // Must come before the guard, since it takes the same mutex. Events are read after the wait,
    // so those added while the query was held are found; a cancelled query stops waiting but still
    // returns its matches.
    waitWhileHeld(*m_state, token);
    std::lock_guard guard(m_state->lock);
    std::vector<CalendarEvent> out;
    for (const auto& e : m_state->events)
        if (eventOverlaps(e, predicate)) out.push_back(e);
    return out;
}

std::vector<EventCalendar> SimEventStore::calendars(EventEntityType type) const {
    std::lock_guard guard(m_state->lock);
    std::vector<EventCalendar> out;
    for (const auto& [t, c] : m_state->calendars)
        if (t == type) out.push_back(c);
    return out;
}

std::optional<EventCalendar> SimEventStore::calendar(const std::string& calendarIdentifier) const {
    std::lock_guard guard(m_state->lock);
    for (const auto& [t, c] : m_state->calendars)
        if (c.calendarIdentifier == calendarIdentifier) return c;
    return std::nullopt;
}

// The chosen identifier counts only while a reminder calendar carries it. Once that calendar is
// removed the answer is nullopt, though the choice itself is kept and works again if the calendar
// is added back.
std::optional<EventCalendar> SimEventStore::defaultCalendarForNewReminders() const {
    std::lock_guard guard(m_state->lock);
    if (!m_state->defaultList) return std::nullopt;
    for (const auto& [t, c] : m_state->calendars)
        if (t == EventEntityType::reminder && c.calendarIdentifier == *m_state->defaultList) return c;
    return std::nullopt;
}

void SimEventStore::fetchReminders(const ReminderPredicate& predicate,
                                   std::function<void(std::vector<StoredReminder>)> completion) {
    // The task holds the state and a copy of the predicate, so it does not need the store to live
    // on. The completion runs inside the task, not through the announcer, and must hold a
    // function.
    detail::runDetached([state = m_state, predicate, completion = std::move(completion)] {
        waitWhileHeld(*state, nullptr);
        std::vector<StoredReminder> out;
        {
            const Calendar calendar = Calendar::current();
            std::lock_guard guard(state->lock);
            for (const auto& r : state->reminders)
                if (reminderMatches(r, predicate, calendar)) out.push_back(r);
        }
        completion(std::move(out));
    });
}

void SimEventStore::saveReminder(const StoredReminder& reminder, std::function<void(Status)> completion) {
    // The save happens at once and only its answer waits for a later turn, so reminders() shows
    // the result as soon as this returns.
    Status status = save(reminder);
    m_announcer.later([completion = std::move(completion), status] {
        if (completion) completion(status);
    });
}

// A scripted error wins and leaves the data untouched. An empty identifier means a new reminder,
// stored under a made-up one such as SIM-REMINDER-1; the caller's object does not receive it. Any
// other identifier must match a stored reminder, which is replaced whole.
Status SimEventStore::save(const StoredReminder& reminder) {
    std::lock_guard guard(m_state->lock);
    if (m_state->saveError) return *m_state->saveError;
    if (reminder.calendarItemIdentifier.empty()) {
        StoredReminder saved = reminder;
        saved.calendarItemIdentifier = "SIM-REMINDER-" + std::to_string(m_state->nextIdentifier++);
        m_state->reminders.push_back(std::move(saved));
        return {};
    }
    for (auto& r : m_state->reminders)
        if (r.calendarItemIdentifier == reminder.calendarItemIdentifier) {
            r = reminder;
            // A reminder completed without a date gets the present time.
            if (r.completed && !r.completionDate) r.completionDate = Date::now();
            return {};
        }
    return Error("SimEventStore", 1, "The reminder no longer exists.");
}

// Reminders are searched first, so one hides an event with the same identifier.
std::optional<CalendarItem> SimEventStore::calendarItem(const std::string& identifier) const {
    std::lock_guard guard(m_state->lock);
    for (const auto& r : m_state->reminders)
        if (r.calendarItemIdentifier == identifier) return CalendarItem(r);
    for (const auto& e : m_state->events)
        if (e.calendarItemIdentifier == identifier) return CalendarItem(e);
    return std::nullopt;
}

Cancellable SimEventStore::observeChanges(std::function<void()> handler) {
    auto observer = std::make_shared<Observer>();
    observer->handler = std::move(handler);
    m_observers.push_back(observer);
    std::weak_ptr<int> alive = m_alive;
    // The store owns the observer and the handle refers to it weakly. Once the store is gone
    // `alive` has expired, and cancelling returns before touching `this`.
    return Cancellable([this, alive, weak = std::weak_ptr<Observer>(observer)] {
        auto o = weak.lock();
        if (!o || !alive.lock()) return;
        // The flag reaches a notice round already under way, which walks its own copy of the list.
        o->alive = false;
        std::erase(m_observers, o);
    });
}

void SimEventStore::setAuthorizationStatus(EventEntityType type, EventAuthorizationStatus status) {
    std::lock_guard guard(m_state->lock);
    m_state->status[type] = status;
}

void SimEventStore::answerRequests(EventEntityType type, bool granted, std::optional<Error> error, double delay) {
    std::lock_guard guard(m_state->lock);
    // Replaces the former answer for this type whole, and serves every request until it is
    // replaced in turn.
    m_state->answers[type] = { granted, std::move(error), delay };
}

int SimEventStore::requestCount(EventEntityType type) const {
    std::lock_guard guard(m_state->lock);
    const auto it = m_state->requests.find(type);
    return it == m_state->requests.end() ? 0 : it->second;
}

void SimEventStore::addCalendar(EventEntityType type, EventCalendar calendar) {
    std::lock_guard guard(m_state->lock);
    m_state->calendars.emplace_back(type, std::move(calendar));
}

void SimEventStore::removeCalendar(const std::string& calendarIdentifier) {
    std::lock_guard guard(m_state->lock);
    std::erase_if(m_state->calendars, [&](const auto& e) { return e.second.calendarIdentifier == calendarIdentifier; });
}

void SimEventStore::setDefaultReminderList(std::optional<std::string> calendarIdentifier) {
    std::lock_guard guard(m_state->lock);
    m_state->defaultList = std::move(calendarIdentifier);
}

void SimEventStore::addEvent(CalendarEvent event) {
    std::lock_guard guard(m_state->lock);
    m_state->events.push_back(std::move(event));
}

void SimEventStore::clearEvents() {
    std::lock_guard guard(m_state->lock);
    m_state->events.clear();
}

std::string SimEventStore::addReminder(StoredReminder reminder) {
    std::lock_guard guard(m_state->lock);
    // Takes from the same counter as save, so made-up identifiers do not repeat between the two. A
    // given identifier is kept without looking for duplicates.
    if (reminder.calendarItemIdentifier.empty())
        reminder.calendarItemIdentifier = "SIM-REMINDER-" + std::to_string(m_state->nextIdentifier++);
    m_state->reminders.push_back(reminder);
    return reminder.calendarItemIdentifier;
}

std::vector<StoredReminder> SimEventStore::reminders() const {
    std::lock_guard guard(m_state->lock);
    return m_state->reminders;
}

void SimEventStore::failSaves(std::optional<Error> error) {
    std::lock_guard guard(m_state->lock);
    m_state->saveError = std::move(error);
}

void SimEventStore::holdQueries() {
    std::lock_guard guard(m_state->lock);
    m_state->held = true;
}

void SimEventStore::releaseQueries() {
    {
        std::lock_guard guard(m_state->lock);
        m_state->held = false;
    }
    m_state->released.notify_all();
}

int SimEventStore::queryCount() const {
    std::lock_guard guard(m_state->lock);
    return m_state->queries;
}

void SimEventStore::postChange() {
    m_announcer.later([this] {
        // Handlers may add or cancel observers, which changes m_observers, so the round walks a
        // copy. One cancelled by an earlier handler is skipped through its flag; one added
        // meanwhile waits for the next notice.
        const auto observers = m_observers;
        for (const auto& o : observers)
            if (o->alive && o->handler) o->handler();
    });
}

int SimEventStore::observerCount() const { return int(m_observers.size()); }

}
