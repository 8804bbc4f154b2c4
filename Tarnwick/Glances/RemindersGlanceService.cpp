/*
 * Reads reminders from the platform's event store, publishes what the glance shows, and writes new
 * or completed reminders back. The constructor restores the picked list and the access state;
 * start then installs the triggers and loads for the first time. refresh checks access, builds
 * three queries and hands them to runRefresh, which awaits them in turn and publishes the results
 * together. Work that finishes later checks m_alive before it touches the service, and
 * m_refreshGeneration lets only the newest refresh publish. Adding a reminder ends in a new
 * refresh, while completing one adjusts the published values in place.
 */
#include "Tarnwick/Glances/RemindersGlanceService.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/GlanceSupport.hpp"

namespace tarnwick {

namespace {

using platform::EventAuthorizationStatus;
using platform::EventEntityType;
using platform::ReminderPredicate;
using platform::StoredReminder;

constexpr EventEntityType entityType = EventEntityType::reminder;
constexpr const char* reminderScheme = "x-apple-reminderkit";

// Case folded first: some locales' collations (the POSIX one) put capitals before every small letter.
bool titleAscending(const std::string& a, const std::string& b) {
    // Titles that differ only in case fold to the same text, so neither comes before the other,
    // and the stable sorts that use this keep them in the order the store gave.
    return text::localizedStandardCompare(text::folding(a, text::caseInsensitive), text::folding(b, text::caseInsensitive)) < 0;
}

using platform::workspace;

}

// The stored pick is taken over without asking whether the list still exists; refresh looks it up
// each time. The access state comes last because it is read through m_store, which stays null when
// no services are installed.
RemindersGlanceService::RemindersGlanceService() {
    if (const auto stored = UserDefaults::standard().object(listKey); stored && stored->string())
        listIdentifier = *stored->string();
    if (platform::Services::isInstalled()) m_store = platform::Services::current().eventStore;
    syncAccessState();
}

// The coroutines and the save callback hold this flag as a weak pointer and stop once it can no
// longer be locked.
RemindersGlanceService::~RemindersGlanceService() { *m_alive = false; }

void RemindersGlanceService::start() {
    // When install returns false, nothing is loaded here. The triggers force their refreshes, so a
    // reported change is not held back by the minimum interval.
    if (!m_triggers.install(m_store.get(), m_alive, [this] { refresh(true); })) return;
    refresh(true);
}

void RemindersGlanceService::stop() { m_triggers.remove(); }

void RemindersGlanceService::syncAccessState() {
    // Starts as denied, so any status other than the two named below counts as no access,
    // including one the platform might add.
    AccessState mapped = AccessState::denied;
    const auto status = glanceAuthorizationStatus(m_store.get(), entityType);
    switch (status) {
    case EventAuthorizationStatus::notDetermined: mapped = AccessState::notDetermined; break;
    case EventAuthorizationStatus::fullAccess: mapped = AccessState::authorized; break;
    default: break;
    }
    assignIfChanged(accessState, mapped);
}

void RemindersGlanceService::refresh(bool force) {
    ++m_refreshRequests;
    m_lastRefreshForced = force;
    // Access is checked before the interval, so when it has been taken away even an unforced call
    // soon after the last one clears the reminders and counts.
    syncAccessState();
    if (accessState.get() != AccessState::authorized) {
        assignIfChanged(dueToday, std::vector<Reminder> {});
        assignIfChanged(dueTodayCount, std::int64_t(0));
        assignIfChanged(completedTodayCount, std::int64_t(0));
        assignIfChanged(tomorrowFirst, std::optional<Reminder> {});
        return;
    }
    const Date now = Date::now();
    // An unforced call needs more than 120 seconds since the last accepted one: after 90 seconds,
    // or exactly 120, it returns. The starting value is the distant past, so the first call
    // passes.
    if (!force && !(now.timeIntervalSince(m_lastRefreshAt) > minimumRefreshInterval)) return;
    m_lastRefreshAt = now;

    std::vector<ReminderList> found;
    for (const auto& list : m_store->calendars(entityType))
        found.push_back({ list.calendarIdentifier, list.title, colorHex(list.color) });
    std::stable_sort(found.begin(), found.end(),
                     [](const ReminderList& a, const ReminderList& b) { return titleAscending(a.title, b.title); });
    assignIfChanged(lists, std::move(found));

    std::optional<std::vector<std::string>> scope;
    // A pick whose list is no longer in the store sets no scope, so the queries cover every list
    // instead of coming back empty. The pick itself stays stored.
    if (listIdentifier.get() && m_store->calendar(*listIdentifier.get())) scope = std::vector { *listIdentifier.get() };

    const Calendar calendar = Calendar::current();
    const Date startOfToday = calendar.startOfDay(now);
    // Days are added by the calendar because a day on which the clocks change has 23 or 25 hours;
    // the fixed 86400 seconds serve only when the calendar gives no date.
    const Date startOfTomorrow = calendar.addingDays(1, startOfToday).value_or(startOfToday.addingTimeInterval(fallbackDay));
    const Date startOfDayAfter = calendar.addingDays(2, startOfToday).value_or(startOfTomorrow.addingTimeInterval(fallbackDay));
    // One second before midnight, so today ends at 23:59:59 and a reminder due tomorrow at
    // 00:00:00 falls in tomorrow's query and not in both.
    const Date endOfToday = startOfTomorrow.addingTimeInterval(-1);
    const Date endOfTomorrow = startOfDayAfter.addingTimeInterval(-1);

    // No start date, which is what brings in overdue reminders from earlier days.
    const ReminderPredicate due { ReminderPredicate::Kind::incomplete, std::nullopt, endOfToday, scope };
    const ReminderPredicate tomorrow { ReminderPredicate::Kind::incomplete, startOfTomorrow, endOfTomorrow, scope };
    const ReminderPredicate completed { ReminderPredicate::Kind::completed, startOfToday, startOfTomorrow, scope };
    // If refresh 7 is still fetching when refresh 8 starts, the member already holds 8 when 7
    // finishes, and the older results are dropped.
    const std::int64_t generation = ++m_refreshGeneration;
    runRefresh(m_alive, this, m_store, due, tomorrow, completed, calendar, generation);
}

// The parameters are taken by value since the caller's locals are gone by the time a fetch
// answers. self is a plain pointer and must not be used before the check that follows the last
// await; until then only locals and static methods are used.
Task<> RemindersGlanceService::runRefresh(std::weak_ptr<bool> alive, RemindersGlanceService* self,
                                          std::shared_ptr<platform::EventStore> store, ReminderPredicate due,
                                          ReminderPredicate tomorrow, ReminderPredicate completed, Calendar calendar,
                                          std::int64_t generation) {
    using Fetch = CompletionAwaiter<std::vector<StoredReminder>>;
    Fetch fetchingDue([store, due](std::function<void(std::vector<StoredReminder>)> done) {
        store->fetchReminders(due, std::move(done));
    });
    const auto dueFetched = co_await fetchingDue;
    std::vector<Reminder> dueReminders;
    for (const auto& r : dueFetched) dueReminders.push_back(makeReminder(r, calendar));
    sortInReminderOrder(dueReminders);

    Fetch fetchingTomorrow([store, tomorrow](std::function<void(std::vector<StoredReminder>)> done) {
        store->fetchReminders(tomorrow, std::move(done));
    });
    const auto tomorrowFetched = co_await fetchingTomorrow;
    std::vector<Reminder> tomorrowReminders;
    for (const auto& r : tomorrowFetched) tomorrowReminders.push_back(makeReminder(r, calendar));
    sortInReminderOrder(tomorrowReminders);
    std::optional<Reminder> first;
    if (!tomorrowReminders.empty()) first = tomorrowReminders.front();

    Fetch fetchingCompleted([store, completed](std::function<void(std::vector<StoredReminder>)> done) {
        store->fetchReminders(completed, std::move(done));
    });
    const auto completedFetched = co_await fetchingCompleted;

    // The flag is tested first because reading the generation through self is valid only while the
    // service exists. Publishing waits for all three fetches, so rows and counts come from the
    // same refresh.
    if (!alive.lock() || self->m_refreshGeneration != generation) co_return;
    // Counted before the rows are cut: with 9 due, the count is 9 and the list holds the first 6.
    const auto total = std::int64_t(dueReminders.size());
    if (dueReminders.size() > rowLimit) dueReminders.resize(rowLimit);
    assignIfChanged(self->dueToday, std::move(dueReminders));
    assignIfChanged(self->dueTodayCount, total);
    assignIfChanged(self->completedTodayCount, std::int64_t(completedFetched.size()));
    assignIfChanged(self->tomorrowFirst, std::move(first));
}

void RemindersGlanceService::sortInReminderOrder(std::vector<Reminder>& reminders) {
    std::stable_sort(reminders.begin(), reminders.end(), [](const Reminder& a, const Reminder& b) {
        const Date da = a.due.value_or(Date::distantFuture());
        const Date db = b.due.value_or(Date::distantFuture());
        // Two reminders without a due date both stand at the distant future, so they compare equal
        // here and go by title.
        if (da != db) return da < db;
        return titleAscending(a.title, b.title);
    });
}

// A reminder without a title becomes "Untitled", and one without a list gets an empty list title
// and the fallback colour. Whether it has a time depends on the hour component, so a date alone
// gives a due date with hasDueTime false.
RemindersGlanceService::Reminder RemindersGlanceService::makeReminder(const StoredReminder& r, const Calendar& calendar) {
    Reminder out;
    out.id = r.calendarItemIdentifier;
    out.title = r.title.value_or(untitled);
    out.listTitle = r.calendar ? r.calendar->title : std::string();
    out.colorHex = colorHex(r.calendar ? r.calendar->color : std::nullopt);
    if (r.dueDateComponents) {
        out.due = calendar.date(*r.dueDateComponents);
        out.hasDueTime = r.dueDateComponents->hour.has_value();
    }
    return out;
}

std::string RemindersGlanceService::colorHex(const std::optional<std::vector<double>>& components) {
    return glanceColorHex(components, fallbackColor);
}

// Searches the published lists and not the store, so it can return none although a pick is set,
// for example before the first refresh has filled them.
std::optional<RemindersGlanceService::ReminderList> RemindersGlanceService::selectedList() const {
    if (!listIdentifier.get()) return std::nullopt;
    for (const auto& list : lists.get())
        if (list.id == *listIdentifier.get()) return list;
    return std::nullopt;
}

void RemindersGlanceService::selectList(std::optional<std::string> identifier) {
    // Picking the same list again neither writes the setting nor refreshes.
    if (listIdentifier.get() == identifier) return;
    listIdentifier = identifier;
    if (identifier) UserDefaults::standard().set(listKey, PlistValue(*identifier));
    else UserDefaults::standard().removeObject(listKey);
    // Has to follow the assignment, since refresh takes its scope from listIdentifier, and is
    // forced so that the new pick shows at once.
    refresh(true);
}

void RemindersGlanceService::addReminder(const std::string& typed, std::function<void(bool added)> done) {
    // Holds done by reference and serves only the early exits, before done is moved into the save
    // callback.
    const auto report = [&done](bool added) {
        if (done) done(added);
    };
    if (accessState.get() != AccessState::authorized) return report(false);
    const std::string title = text::trimmingWhitespaceAndNewlines(typed);
    if (title.empty()) return report(false);
    std::optional<platform::EventCalendar> list;
    // The picked list comes first, then the store's default one if nothing is picked or the pick
    // has gone; only when both are missing is there an error.
    if (listIdentifier.get()) list = m_store->calendar(*listIdentifier.get());
    if (!list) list = m_store->defaultCalendarForNewReminders();
    if (!list) {
        lastError = std::string(noListError);
        return report(false);
    }
    StoredReminder reminder;
    reminder.title = title;
    reminder.calendar = list;
    // Only year, month and day are set, so the new reminder is due today without a time and
    // belongs to today's query.
    const DateComponents today = Calendar::current().components(Date::now());
    reminder.dueDateComponents = DateComponents::dateOnly(today.year, today.month, today.day);
    std::weak_ptr<bool> alive = m_alive;
    m_store->saveReminder(reminder, [alive, this, title, done = std::move(done)](Status saved) {
        // Must come before any use of this, as the save can finish after the service has gone.
        if (!alive.lock()) return;
        if (saved) refresh(true);
        else lastError = "Couldn't add \u201C" + title + "\u201D: " + saved.error().localizedDescription();
        if (done) done(bool(saved));
    });
}

void RemindersGlanceService::complete(const Reminder& reminder) {
    if (accessState.get() != AccessState::authorized) return;
    runComplete(m_alive, this, m_store, reminder);
}

Task<> RemindersGlanceService::runComplete(std::weak_ptr<bool> alive, RemindersGlanceService* self,
                                           std::shared_ptr<platform::EventStore> store, Reminder reminder) {
    const std::string id = reminder.id;
    auto looking = background([store, id] { return store->calendarItem(id); });
    // The glance's Reminder holds only what is shown, so the full stored item is looked up by its
    // identifier. If it has gone, or is not a reminder, the method ends without a message.
    const std::optional<platform::CalendarItem> item = co_await looking;
    if (!alive.lock() || !item || !std::holds_alternative<StoredReminder>(*item)) co_return;
    StoredReminder stored = std::get<StoredReminder>(*item);
    // Changed on a copy of the stored item, so its other fields are saved back as they were.
    stored.completed = true;
    CompletionAwaiter<Status> saving([store, stored](std::function<void(Status)> done) {
        store->saveReminder(stored, std::move(done));
    });
    const Status saved = co_await saving;
    if (!alive.lock()) co_return;
    if (!saved) {
        self->lastError = "Couldn't complete \u201C" + reminder.title + "\u201D: " + saved.error().localizedDescription();
        co_return;
    }
    // The row goes only after the save succeeded, so a failed one leaves it in place. It is
    // searched for by identifier because a refresh may have replaced the list during the waits.
    // With 7 due and 2 completed, the counts become 6 and 3.
    auto due = self->dueToday.get();
    const auto shown = std::find_if(due.begin(), due.end(), [&](const Reminder& r) { return r.id == reminder.id; });
    // A reminder beyond the six shown is counted again by the next refresh.
    if (shown == due.end()) co_return;
    due.erase(shown);
    self->dueToday = std::move(due);
    self->dueTodayCount = std::max<std::int64_t>(self->dueTodayCount.get() - 1, 0);
    self->completedTodayCount = self->completedTodayCount.get() + 1;
}

void RemindersGlanceService::requestAccess() {
    // Asks only while the user has not yet decided; after a decision, or without a store, the call
    // does nothing.
    if (accessState.get() != AccessState::notDetermined || !m_store) return;
    requestGlanceAccess(m_store, entityType, m_alive, [this](std::optional<Error> error) {
        if (error) lastError = requestFailedPrefix + error->localizedDescription();
        syncAccessState();
        refresh(true);
    });
}

void RemindersGlanceService::openReminder(const Reminder& reminder) {
    auto* w = workspace();
    if (!w) return;
    // Only where something opens these addresses: handed to no one, an opener would fail after saying yes.
    const std::string address = reminderURLPrefix + reminder.id;
    // The tests run from left to right, and the first that fails leads to opening the Reminders
    // application itself instead of the single reminder.
    if (Url::parse(address) && w->hasApplicationForScheme(reminderScheme) && w->open(address)) return;
    w->open(Url::fileUrl(remindersApplication, true).absoluteString());
}

void RemindersGlanceService::openPrivacySettings() {
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return;
    platform::Services::current().permissions->openSettingsPane(privacySettingsURL);
}

}
