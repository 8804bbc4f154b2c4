#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Glances/GlanceSupport.hpp"

namespace tarnwick::platform {
class EventStore;
struct CalendarEvent;
}

namespace tarnwick {

// The rest of today's calendar events, tomorrow's first timed one and which days hold events, read from
// the platform's event store. Main thread; the store's queries run in background work.
class CalendarGlanceService : public ObservableObject {
public:
    enum class AccessState { notDetermined, denied, authorized };

    struct SiriParticipant {
        std::optional<std::string> name;
        Url url;
        bool isCurrentUser { false };
        int status { 0 };
        int role { 0 };
        int type { 0 };
        bool operator==(const SiriParticipant&) const = default;
    };

    struct SiriAlarm {
        struct Absolute {
            Date date;
            bool operator==(const Absolute&) const = default;
        };
        struct Relative {
            double offset { 0 };
            bool operator==(const Relative&) const = default;
        };
        std::variant<Absolute, Relative> value;
        static SiriAlarm absolute(Date date) { return { Absolute { date } }; }
        static SiriAlarm relative(double offset) { return { Relative { offset } }; }
        bool operator==(const SiriAlarm&) const = default;
    };

    struct SiriDetails {
        int status { 0 };
        std::optional<std::string> location;
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::vector<SiriParticipant> attendees;
        std::vector<SiriParticipant> organizers;
        std::vector<SiriAlarm> alarms;
        bool operator==(const SiriDetails&) const = default;
    };

    struct GlanceEvent {
        std::string id;
        std::string title;
        Date start;
        Date end;
        bool isAllDay { false };
        std::string colorHex;
        std::optional<Url> joinURL;
        std::optional<std::string> calendarIdentifier;
        std::optional<std::string> calendarTitle;
        std::optional<SiriDetails> siriDetails;
        bool operator==(const GlanceEvent&) const = default;
    };

    struct Snapshot {
        std::vector<GlanceEvent> events;
        std::int64_t count { 0 };
        std::optional<GlanceEvent> tomorrowFirst;
    };

    static constexpr double minimumRefreshInterval = 120;
    static constexpr std::size_t eventLimit = 6;
    static constexpr double fallbackDay = 86400;
    static constexpr const char* fallbackColor = "#34C759";
    static constexpr const char* untitled = "Untitled";
    static constexpr const char* privacySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars";
    static constexpr const char* requestFailedPrefix = "Calendar request failed: ";

    // The store of the installed platform services; without one, access stays refused.
    CalendarGlanceService();
    ~CalendarGlanceService() override;
    CalendarGlanceService(const CalendarGlanceService&) = delete;
    CalendarGlanceService& operator=(const CalendarGlanceService&) = delete;

    Published<AccessState> accessState { this, AccessState::notDetermined };
    Published<std::int64_t> calendarRevision { this, 0 };
    Published<std::vector<GlanceEvent>> todaysEvents { this, {} };
    Published<std::int64_t> todaysEventCount { this, 0 };
    Published<std::optional<GlanceEvent>> tomorrowFirstEvent { this, std::nullopt };
    Published<std::optional<std::string>> lastError { this, std::nullopt };

    // The store-change observer and the hourly rollover, then a forced refresh; nothing while started.
    void start();
    // Removes both; the published state stays.
    void stop();
    bool isRunning() const { return m_triggers.isInstalled(); }
    void refresh(bool force);
    void requestAccess();
    void openPrivacySettings();

    std::optional<GlanceEvent> firstTimedEvent() const;
    std::vector<GlanceEvent> intentEvents() const;

    // The start-of-day dates of the days in `interval` that hold shown events; empty when cancelled,
    // outdated by a revision change, or without access.
    Task<std::set<Date>> eventDays(DateInterval interval, Calendar calendar);
    // The start-of-day dates of the days that one event covers inside the interval (its end excluded).
    static std::set<Date> daysCovered(Date start, Date end, DateInterval interval, const Calendar& calendar,
                                      const CancellationToken* token = nullptr);

    static bool shouldShow(const platform::CalendarEvent& event);
    // `opensTeams`: an application is registered for the "msteams" scheme.
    static GlanceEvent makeGlanceEvent(const platform::CalendarEvent& event, bool opensTeams);
    static std::optional<Url> joinURL(const platform::CalendarEvent& event, bool opensTeams);
    static SiriDetails makeSiriDetails(const platform::CalendarEvent& event);
    static std::string colorHex(const std::optional<std::vector<double>>& components);
    static Snapshot fetchSnapshot(const platform::EventStore& store, DateInterval today, DateInterval tomorrow,
                                  std::size_t limit, bool opensTeams, const CancellationToken* token);

    // For the tests of callers: how often and how the last refresh was asked for.
    int refreshRequests() const { return m_refreshRequests; }
    bool lastRefreshForced() const { return m_lastRefreshForced; }

private:
    void syncAccessState();
    bool storeGrantsFullAccess() const;
    void publish(Snapshot snapshot);
    static Task<> runRefresh(std::weak_ptr<bool> alive, CalendarGlanceService* self,
                             std::shared_ptr<platform::EventStore> store, DateInterval today, DateInterval tomorrow,
                             std::int64_t generation, bool opensTeams);

    std::shared_ptr<platform::EventStore> m_store;
    GlanceRefreshTriggers m_triggers;
    Date m_lastRefreshAt { Date::distantPast() };
    std::int64_t m_refreshGeneration { 0 };
    int m_refreshRequests { 0 };
    bool m_lastRefreshForced { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
