#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/EventStore.hpp"
#include "Platform/FolderWatch.hpp"
#include "Platform/WatchedFolders.hpp"

namespace tarnwick::platform {

// The user's calendars and reminders as iCalendar collections on disk, the folders that CalDAV sync tools
// keep: each subfolder of the root is a collection, each ".ics" file in it one item, its name in a
// "displayname" file and its colour in a "color" file. A collection holding events is a calendar, one
// holding tasks a reminders list, an empty one both. Files are outside input: one over 1 MiB is skipped, a
// repeating event's expansion stops at the query's end or after 10,000 occurrences, and a file whose events
// take longer than `fileWorkBound` to read for one query is left out of that query.
class LinuxCalendarStore final : public EventStore {
public:
    static constexpr const char* folderKey = "tarnwick.calendars.folder.v1";
    static constexpr const char* ownAddressesKey = "tarnwick.calendars.ownAddresses.v1";
    static constexpr const char* defaultFolderName = ".calendars";
    static constexpr std::uintmax_t maximumFileSize = 1u << 20;
    static constexpr int maximumOccurrences = 10000;
    static constexpr double changeCoalescing = 0.5;

    struct Configuration {
        std::filesystem::path folder;
        // Attendees with one of these addresses (without "mailto:", any case) are the user.
        std::vector<std::string> ownAddresses;
        // Seconds of `clock` one file's events may take in one query.
        double fileWorkBound { 0.5 };
        // Monotonic seconds for that bound; the steady clock when empty (tests give their own).
        std::function<double()> clock;
    };
    // From the settings: the folder that "tarnwick.calendars.folder.v1" names, else "~/.calendars".
    static Configuration configurationFromDefaults();

    LinuxCalendarStore(Configuration configuration, std::shared_ptr<FolderWatch> watcher);
    ~LinuxCalendarStore() override;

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

    // Reads the folder now (blocking) and returns once the collections are known.
    void reload() const;
    // Whether any folder is being watched (someone observes).
    bool isWatching() const;
    // How many zoned times every store of this process has turned into instants so far (for tests).
    static std::uint64_t zoneConversionCount();

    struct State;

private:
    void startWatching();
    void stopWatching();
    void watchCollections();
    void notifyObservers();
    void loadInBackground() const;

    std::shared_ptr<State> m_state;
    FolderObservers m_observers;
    WatchedFolders m_folders;
    mutable bool m_loading { false };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
