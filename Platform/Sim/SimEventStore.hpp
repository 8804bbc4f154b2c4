#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/EventStore.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// An event store in memory, scripted by tests. With nothing scripted access is not determined and a request
// is answered "not granted" (the status turns to denied). Events are given as occurrences, as the store
// hands them out after expanding repeats.
class SimEventStore final : public EventStore {
public:
    explicit SimEventStore(RunLoop& loop);

    EventAuthorizationStatus authorizationStatus(EventEntityType type) const override;
    void requestFullAccess(EventEntityType type,
                           std::function<void(bool granted, std::optional<Error> error)> completion) override;
    std::vector<CalendarEvent> events(const EventPredicate& predicate, const CancellationToken* token) const override;
    std::vector<EventCalendar> calendars(EventEntityType type) const override;
    std::optional<EventCalendar> calendar(const std::string& calendarIdentifier) const override;
    std::optional<EventCalendar> defaultCalendarForNewReminders() const override;
    void fetchReminders(const ReminderPredicate& predicate,
                        std::function<void(std::vector<StoredReminder>)> completion) override;
    void saveReminder(const StoredReminder& reminder, std::function<void(Status)> completion) override;
    std::optional<CalendarItem> calendarItem(const std::string& identifier) const override;
    Cancellable observeChanges(std::function<void()> handler) override;

    // Scripting.
    void setAuthorizationStatus(EventEntityType type, EventAuthorizationStatus status);
    // What the next requests answer, `delay` seconds later (the user reading the prompt): granted turns
    // the status to full access, else to denied.
    void answerRequests(EventEntityType type, bool granted, std::optional<Error> error = std::nullopt,
                        double delay = 0);
    int requestCount(EventEntityType type) const;
    void addCalendar(EventEntityType type, EventCalendar calendar);
    void removeCalendar(const std::string& calendarIdentifier);
    void setDefaultReminderList(std::optional<std::string> calendarIdentifier);
    void addEvent(CalendarEvent event);
    void clearEvents();
    // Returns the identifier (made up when the reminder has none).
    std::string addReminder(StoredReminder reminder);
    std::vector<StoredReminder> reminders() const;
    // Saves fail with this error until cleared.
    void failSaves(std::optional<Error> error);
    // Queries wait (on their own threads) while held, so refreshes overlap; released, they all go on.
    void holdQueries();
    void releaseQueries();
    // Queries that have started, held or not.
    int queryCount() const;
    // Posts a store-changed notice to every observer on the next turn.
    void postChange();
    int observerCount() const;

private:
    struct Observer {
        std::function<void()> handler;
        bool alive { true };
    };
    struct State {
        mutable std::mutex lock;
        std::condition_variable released;
        bool held { false };
        int queries { 0 };
        std::map<EventEntityType, EventAuthorizationStatus> status;
        struct Answer {
            bool granted { false };
            std::optional<Error> error;
            double delay { 0 };
        };
        std::map<EventEntityType, Answer> answers;
        std::map<EventEntityType, int> requests;
        std::vector<std::pair<EventEntityType, EventCalendar>> calendars;
        std::optional<std::string> defaultList;
        std::vector<CalendarEvent> events;
        std::vector<StoredReminder> reminders;
        std::optional<Error> saveError;
        int nextIdentifier { 1 };
    };
    Status save(const StoredReminder& reminder);
    static void waitWhileHeld(State& state, const CancellationToken* token);

    SimAnnouncer m_announcer;
    std::shared_ptr<State> m_state { std::make_shared<State>() };
    std::vector<std::shared_ptr<Observer>> m_observers;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
