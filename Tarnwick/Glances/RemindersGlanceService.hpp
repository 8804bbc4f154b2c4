#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Tarnwick/Glances/GlanceSupport.hpp"
#include "Platform/EventStore.hpp"

namespace tarnwick {

// The reminders due today (overdue ones included), today's completed count, tomorrow's first reminder and
// the lists, read from the platform's event store; adds and completes reminders. Main thread.
class RemindersGlanceService : public ObservableObject {
public:
    enum class AccessState { notDetermined, denied, authorized };

    struct ReminderList {
        std::string id;
        std::string title;
        std::string colorHex;
        bool operator==(const ReminderList&) const = default;
    };

    struct Reminder {
        std::string id;
        std::string title;
        std::string listTitle;
        std::string colorHex;
        std::optional<Date> due;
        bool hasDueTime { false };
        bool operator==(const Reminder&) const = default;
    };

    static constexpr const char* listKey = "tarnwick.remindersList.v1";
    static constexpr double minimumRefreshInterval = 120;
    static constexpr std::size_t rowLimit = 6;
    static constexpr double fallbackDay = 86400;
    static constexpr const char* fallbackColor = "#0A84FF";
    static constexpr const char* untitled = "Untitled";
    static constexpr const char* privacySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders";
    static constexpr const char* reminderURLPrefix = "x-apple-reminderkit://REMCDReminder/";
    static constexpr const char* remindersApplication = "/System/Applications/Reminders.app";
    static constexpr const char* noListError = "There's no Reminders list to add to.";
    static constexpr const char* requestFailedPrefix = "Reminders request failed: ";

    RemindersGlanceService();
    ~RemindersGlanceService() override;
    RemindersGlanceService(const RemindersGlanceService&) = delete;
    RemindersGlanceService& operator=(const RemindersGlanceService&) = delete;

    Published<AccessState> accessState { this, AccessState::notDetermined };
    Published<std::vector<Reminder>> dueToday { this, {} };
    Published<std::int64_t> dueTodayCount { this, 0 };
    Published<std::int64_t> completedTodayCount { this, 0 };
    Published<std::optional<Reminder>> tomorrowFirst { this, std::nullopt };
    Published<std::optional<std::string>> lastError { this, std::nullopt };
    Published<std::vector<ReminderList>> lists { this, {} };
    // Written only through selectList, which stores the pick and refreshes.
    Published<std::optional<std::string>> listIdentifier { this, std::nullopt };
    // True while the reminders widget's new-reminder field is open; the island controller lets the panel
    // take keyboard focus meanwhile.
    Published<bool> isComposing { this, false };

    void start();
    void stop();
    bool isRunning() const { return m_triggers.isInstalled(); }
    void refresh(bool force);
    void selectList(std::optional<std::string> identifier);
    std::optional<ReminderList> selectedList() const;
    // Tells `done` (on the main queue for a save, at once otherwise) whether the reminder was added; a failed
    // save or a missing list also leaves its sentence in `lastError`.
    void addReminder(const std::string& title, std::function<void(bool added)> done = {});
    void complete(const Reminder& reminder);
    void requestAccess();
    void openReminder(const Reminder& reminder);
    void openPrivacySettings();

    static Reminder makeReminder(const platform::StoredReminder& reminder, const Calendar& calendar);
    static std::string colorHex(const std::optional<std::vector<double>>& components);
    // Earlier due first (none: the distant future; a day without a time: its start), then by title.
    static void sortInReminderOrder(std::vector<Reminder>& reminders);

    // For the tests of callers: how often and how the last refresh was asked for.
    int refreshRequests() const { return m_refreshRequests; }
    bool lastRefreshForced() const { return m_lastRefreshForced; }

private:
    void syncAccessState();
    static Task<> runRefresh(std::weak_ptr<bool> alive, RemindersGlanceService* self,
                             std::shared_ptr<platform::EventStore> store, platform::ReminderPredicate due,
                             platform::ReminderPredicate tomorrow, platform::ReminderPredicate completed,
                             Calendar calendar, std::int64_t generation);
    static Task<> runComplete(std::weak_ptr<bool> alive, RemindersGlanceService* self,
                              std::shared_ptr<platform::EventStore> store, Reminder reminder);

    std::shared_ptr<platform::EventStore> m_store;
    GlanceRefreshTriggers m_triggers;
    Date m_lastRefreshAt { Date::distantPast() };
    std::int64_t m_refreshGeneration { 0 };
    int m_refreshRequests { 0 };
    bool m_lastRefreshForced { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
