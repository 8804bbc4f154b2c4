/*
 * Serves calendar events and reminders from a folder tree of iCalendar files: a visible subfolder
 * is a collection, an `.ics` file in it one item. `State::scan` keeps the parsed files in step
 * with the folder; `events`, `fetchReminders` and `calendarItem` walk those parsed trees, while
 * the calendar lists answer from a small index copied after a scan. Detached work holds the shared
 * `State`, so it may outlast the store. `State::lock` is taken first, then `icalLock`; neither is
 * recursive, so a query must finish `scan` before it takes `icalLock` itself.
 */
#include "Platform/LinuxCalendarStore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include <libical/ical.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* errorDomain = "LinuxCalendarStore";

// libical keeps global state (time zones, error numbers, property iterators): one caller at a time.
std::mutex& icalLock() {
    static std::mutex lock;
    return lock;
}

// From iCalendar to the store's values: one table per property.
struct StatusRow {
    icalproperty_status ical;
    int value;
};
// STATUS:CONFIRMED becomes `confirmed`; a status without a row, such as DRAFT, ends as `none`
// through `mapped`.
constexpr StatusRow eventStatuses[] = {
    { ICAL_STATUS_CONFIRMED, CalendarEvent::confirmed },
    { ICAL_STATUS_TENTATIVE, CalendarEvent::tentative },
    { ICAL_STATUS_CANCELLED, CalendarEvent::canceled },
};
struct PartstatRow {
    icalparameter_partstat ical;
    int value;
};
// A PARTSTAT that is present but has no row ends as `unknown`. That is kept apart from a missing
// parameter, which counts as `absentPartstat`.
constexpr PartstatRow participantStatuses[] = {
    { ICAL_PARTSTAT_NEEDSACTION, EventParticipant::pending },
    { ICAL_PARTSTAT_ACCEPTED, EventParticipant::accepted },
    { ICAL_PARTSTAT_DECLINED, EventParticipant::declined },
    { ICAL_PARTSTAT_TENTATIVE, EventParticipant::tentative },
    { ICAL_PARTSTAT_DELEGATED, EventParticipant::delegated },
    { ICAL_PARTSTAT_COMPLETED, EventParticipant::completed },
    { ICAL_PARTSTAT_INPROCESS, EventParticipant::inProcess },
};
struct RoleRow {
    icalparameter_role ical;
    int value;
};
constexpr RoleRow participantRoles[] = {
    { ICAL_ROLE_CHAIR, EventParticipant::chair },
    { ICAL_ROLE_REQPARTICIPANT, EventParticipant::required },
    { ICAL_ROLE_OPTPARTICIPANT, EventParticipant::optional },
    { ICAL_ROLE_NONPARTICIPANT, EventParticipant::nonParticipant },
};
struct CutypeRow {
    icalparameter_cutype ical;
    int value;
};
constexpr CutypeRow participantTypes[] = {
    { ICAL_CUTYPE_INDIVIDUAL, EventParticipant::person },
    { ICAL_CUTYPE_GROUP, EventParticipant::group },
    { ICAL_CUTYPE_RESOURCE, EventParticipant::resource },
    { ICAL_CUTYPE_ROOM, EventParticipant::room },
    { ICAL_CUTYPE_UNKNOWN, EventParticipant::unknownType },
};
// Parameters that are absent take the defaults iCalendar gives them.
constexpr int absentPartstat = EventParticipant::pending;
constexpr int absentRole = EventParticipant::required;
constexpr int absentCutype = EventParticipant::person;

// Searches the table in order and answers `otherwise` for a value without a row, so a value added
// to libical falls there until it gets a row of its own.
template <class Row, std::size_t N, class Ical> int mapped(const Row (&table)[N], Ical value, int otherwise) {
    for (const auto& row : table)
        if (row.ical == value) return row.value;
    return otherwise;
}

std::string lower(std::string s) {
    // `std::tolower` is undefined for negative arguments, and a plain char of a UTF-8 sequence can
    // be negative; hence the cast.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) { return text::trimmingWhitespaceAndNewlines(s); }

// Reads "#RRGGBB" or "#RRGGBBAA" as fractions from 0 to 1: "#FF8000" gives 1.0, 128/255 (about
// 0.502) and 0.0. The length check comes first, so that each pair taken in the loop has both its
// digits.
std::optional<std::vector<double>> parseColor(std::string text) {
    text = trimmed(text);
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    std::vector<double> out;
    for (std::size_t i = 1; i < text.size(); i += 2) {
        const std::string pair = text.substr(i, 2);
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return std::nullopt;
        out.push_back(double(std::strtol(pair.c_str(), nullptr, 16)) / 255.0);
    }
    return out;
}

// A file that cannot be read gives nullopt; `scan` then falls back to the folder's name as title,
// or to no color.
std::optional<std::string> readSmallText(const fs::path& path) {
    auto bytes = files::readFile(path, 4096);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// One item file as last read.
struct Item {
    // Time and size together decide in `scanItems` whether the file is read again.
    fs::file_time_type modified;
    std::uintmax_t size { 0 };
    // The exact bytes that were parsed; `saveReminder` compares the file with them before it
    // writes.
    std::string text;
    // Owned, but not freed by `Item` itself: code that drops or overwrites an item must first call
    // `icalcomponent_free` while holding `icalLock`.
    icalcomponent* root { nullptr };  // null when the file did not parse
    bool hasEvents { false };
    bool hasTasks { false };
    // A changed file gets a fresh `Item`, so the notice can be logged once more for its new
    // content.
    bool reportedOverBound { false };  // logged once that a query left it out
};

// Must be moved, not copied, when it changes hands: a copy would hold the same `root` pointers and
// they would be freed twice.
struct Collection {
    std::string identifier;  // the folder's name
    fs::path path;
    EventCalendar calendar;
    bool hasEvents { false };
    bool hasTasks { false };
    std::map<std::string, Item> items;  // by file name
};

}

struct LinuxCalendarStore::State {
    Configuration configuration;
    mutable std::mutex lock;  // held through every read of the folder
    std::vector<Collection> collections;
    bool loaded { false };
    // What the main thread reads of the collections, copied at the end of every read of the folder, so a
    // long read never keeps the main thread waiting.
    struct IndexEntry {
        EventCalendar calendar;
        bool hasEvents { false };
        bool hasTasks { false };
    };
    // Guards `index` and `indexed` alone. `scan` takes it while holding `lock`, so code that holds
    // it must not wait for `lock`, or the two could block each other.
    mutable std::mutex indexLock;
    std::vector<IndexEntry> index;
    bool indexed { false };
    // Where background work hands its answers; none once the store is gone, so late work posts nothing.
    std::mutex loopLock;
    RunLoop* loop { nullptr };

    // The loop is used under `loopLock`, so the store's destructor cannot clear the pointer
    // between the test and the call. After that `fn` is dropped without being run.
    void post(std::function<void()> fn) {
        std::lock_guard guard(loopLock);
        if (loop) loop->post(std::move(fn));
    }

    // The last owner may be detached work that ends after the store, at a time when another store
    // uses libical; the trees are therefore freed under `icalLock`.
    ~State() {
        std::lock_guard ical(icalLock());
        for (auto& c : collections)
            for (auto& [name, item] : c.items)
                if (item.root) icalcomponent_free(item.root);
    }

    // Both sides are lowercased and lose a leading "mailto:", so the configured address may be
    // written with or without it. An own address that is empty after trimming is passed over, else
    // it would match an attendee with an empty address.
    bool isCurrentUser(const char* address) const {
        if (!address) return false;
        std::string a = lower(address);
        if (a.starts_with("mailto:")) a = a.substr(7);
        for (const auto& own : configuration.ownAddresses) {
            std::string o = lower(trimmed(own));
            if (o.starts_with("mailto:")) o = o.substr(7);
            if (!o.empty() && o == a) return true;
        }
        return false;
    }

    // Brings the collections up to date with the folder; only changed files are read again. Caller holds
    // `lock`.
    void scan() {
        // Set even when the folder turns out to be missing or unreadable: the answer is then an
        // empty list, and `calendarItem` and `loadInBackground` do not scan again for it.
        loaded = true;
        std::error_code ec;
        std::vector<fs::path> folders;
        for (fs::directory_iterator it(configuration.folder, ec), end; !ec && it != end; it.increment(ec)) {
            const auto name = it->path().filename().string();
            if (name.empty() || name[0] == '.') continue;
            std::error_code typeError;
            if (it->is_directory(typeError)) folders.push_back(it->path());
        }
        // Directory order is arbitrary. Sorting keeps the index in the same order from scan to
        // scan, which `defaultCalendarForNewReminders` relies on when it takes the first match.
        std::sort(folders.begin(), folders.end());
        std::vector<Collection> next;
        for (const auto& folder : folders) {
            Collection c;
            const auto existing = std::find_if(collections.begin(), collections.end(),
                                               [&](const Collection& o) { return o.path == folder; });
            // A known folder keeps its parsed items, so unchanged files are not parsed again.
            // Clearing the moved-from map makes sure the loop that frees `collections` below
            // cannot reach trees that now belong to `c`.
            if (existing != collections.end()) {
                c = std::move(*existing);
                existing->items.clear();
            }
            c.identifier = folder.filename().string();
            c.path = folder;
            c.calendar.calendarIdentifier = c.identifier;
            const auto name = readSmallText(folder / "displayname");
            // A missing or blank "displayname" file leaves the folder's own name as the title.
            c.calendar.title = name && !trimmed(*name).empty() ? trimmed(*name) : c.identifier;
            const auto color = readSmallText(folder / "color");
            c.calendar.color = color ? parseColor(*color) : std::nullopt;
            scanItems(c);
            next.push_back(std::move(c));
        }
        {
            // What is still in `collections` now belongs to folders that have disappeared; their
            // trees are freed before the list is overwritten. The block ends the hold on
            // `icalLock` before `indexLock` is taken.
            std::lock_guard ical(icalLock());
            for (auto& gone : collections)
                for (auto& [name, item] : gone.items)
                    if (item.root) icalcomponent_free(item.root);
        }
        collections = std::move(next);
        // The copy is built before `indexLock` is taken, so readers of the index wait only for the
        // move.
        std::vector<IndexEntry> entries;
        for (const auto& c : collections) entries.push_back({ c.calendar, c.hasEvents, c.hasTasks });
        std::lock_guard guard(indexLock);
        index = std::move(entries);
        indexed = true;
    }

    // Brings one collection's items in line with its folder: new and changed files are parsed,
    // vanished ones freed, and the two flags worked out anew. It takes `icalLock` piece by piece,
    // so the caller must not hold it, and file reading does not keep other users of libical
    // waiting.
    void scanItems(Collection& c) {
        std::set<std::string> seen;
        std::error_code ec;
        for (fs::directory_iterator it(c.path, ec), end; !ec && it != end; it.increment(ec)) {
            const auto path = it->path();
            const auto name = path.filename().string();
            if (path.extension() != ".ics" || name[0] == '.') continue;
            std::error_code statError;
            if (!it->is_regular_file(statError)) continue;
            const auto size = it->file_size(statError);
            const auto modified = it->last_write_time(statError);
            if (statError) continue;
            // Noted before the unchanged test, since an unchanged file must survive the removal
            // pass below as well.
            seen.insert(name);
            auto found = c.items.find(name);
            if (found != c.items.end() && found->second.modified == modified && found->second.size == size) continue;
            Item item;
            item.modified = modified;
            item.size = size;
            // A file over the limit, or one that cannot be read, still gets an entry, with a null
            // `root`. Queries pass it over, and it is not tried again until its time or size
            // changes.
            if (size <= maximumFileSize) {
                if (auto bytes = files::readFile(path, maximumFileSize)) {
                    item.text.assign(bytes->begin(), bytes->end());
                    std::lock_guard ical(icalLock());
                    item.root = icalparser_parse_string(item.text.c_str());
                    if (item.root) {
                        // A file may hold a calendar with events inside or a bare event as its
                        // outermost component; both count, as they do in `componentsOf`.
                        item.hasEvents = icalcomponent_isa(item.root) == ICAL_VEVENT_COMPONENT ||
                                         icalcomponent_get_first_component(item.root, ICAL_VEVENT_COMPONENT);
                        item.hasTasks = icalcomponent_isa(item.root) == ICAL_VTODO_COMPONENT ||
                                        icalcomponent_get_first_component(item.root, ICAL_VTODO_COMPONENT);
                    }
                }
            }
            if (found != c.items.end()) {
                // The old tree must go before the assignment, which overwrites the only pointer to
                // it.
                std::lock_guard ical(icalLock());
                if (found->second.root) icalcomponent_free(found->second.root);
                found->second = std::move(item);
            } else {
                c.items.emplace(name, std::move(item));
            }
        }
        // Removes the items whose files were not met in this pass. `erase` returns the next
        // position, so the iterator advances in just one of the two branches.
        for (auto it = c.items.begin(); it != c.items.end();) {
            if (seen.contains(it->first)) {
                ++it;
                continue;
            }
            std::lock_guard ical(icalLock());
            if (it->second.root) icalcomponent_free(it->second.root);
            it = c.items.erase(it);
        }
        // Worked out over all items, unchanged ones included, because deleting a file can take
        // away the last event or task.
        c.hasEvents = c.hasTasks = false;
        for (const auto& [name, item] : c.items) {
            c.hasEvents = c.hasEvents || item.hasEvents;
            c.hasTasks = c.hasTasks || item.hasTasks;
        }
    }

    // A collection with neither events nor tasks fits both types. A newly made empty folder is
    // thus offered for reminders, while one that holds only events is not.
    static bool holds(const IndexEntry& c, EventEntityType type) {
        if (!c.hasEvents && !c.hasTasks) return true;
        return type == EventEntityType::event ? c.hasEvents : c.hasTasks;
    }
};

namespace {

// Items are identified by their collection and file name; anything else names no item.
std::optional<std::pair<std::string, std::string>> splitIdentifier(const std::string& identifier) {
    // "home/a.ics" gives "home" and "a.ics". Names without a slash, with an empty side or without
    // the ".ics" ending give nullopt.
    const auto slash = identifier.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= identifier.size()) return std::nullopt;
    std::string collection = identifier.substr(0, slash);
    std::string file = identifier.substr(slash + 1);
    // A second slash or a leading dot is refused on either side, so "home/../a.ics" and "../a.ics"
    // name nothing, and a path joined from the two parts stays one level inside the collection.
    if (file.find('/') != std::string::npos || collection[0] == '.' || file[0] == '.') return std::nullopt;
    if (!file.ends_with(".ics")) return std::nullopt;
    return std::pair { std::move(collection), std::move(file) };
}

// The components of a kind in a parsed file: the children of a calendar, or the file's one component.
std::vector<icalcomponent*> componentsOf(icalcomponent* root, icalcomponent_kind kind) {
    // Gathered into a list because libical keeps its search position inside the component: a
    // caller looping directly would lose its place once its own body searched the same component.
    std::vector<icalcomponent*> out;
    if (!root) return out;
    if (icalcomponent_isa(root) == kind) {
        out.push_back(root);
        return out;
    }
    for (auto* c = icalcomponent_get_first_component(root, kind); c; c = icalcomponent_get_next_component(root, kind))
        out.push_back(c);
    return out;
}

// Finds the zone of a time: the one libical attached, then UTC, then the property's TZID among the
// built-in zones. Null means a floating time or a TZID that was not found; callers then use the
// zone of the event's start, or leave `dateOf` to read wall time.
const icaltimezone* zoneOf(icaltimetype t, icalproperty* property) {
    if (t.zone) return t.zone;
    if (icaltime_is_utc(t)) return icaltimezone_get_utc_timezone();
    if (!property) return nullptr;
    if (auto* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        if (name) {
            // Zones named with a prefix ("/freeassociation.sourceforge.net/Europe/Berlin") end in the name.
            std::string zone = name;
            if (auto* z = icaltimezone_get_builtin_timezone(zone.c_str())) return z;
            // For the example above, `slash` stands before "Berlin" and `area` before "Europe", so
            // the second lookup is made with "Europe/Berlin".
            if (const auto slash = zone.find_last_of('/'); slash != std::string::npos) {
                const auto area = zone.rfind('/', slash - 1);
                if (area != std::string::npos)
                    if (auto* z = icaltimezone_get_builtin_timezone(zone.substr(area + 1).c_str())) return z;
            }
        }
    }
    return nullptr;
}

// Counts the conversions of all stores in the process. Atomic because `zoneConversionCount` reads
// it without holding `icalLock`.
std::atomic<std::uint64_t> zoneConversions { 0 };

// A floating time or a date is wall time of the user's calendar.
std::optional<Date> dateOf(icaltimetype t, const icaltimezone* zone, const Calendar& calendar) {
    // Null and impossible times, such as a 13th month, give nullopt, and callers skip what hangs
    // on them.
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
    // The zone is left out on purpose: an all-day event on the 10th stays on the 10th wherever the
    // user is.
    if (t.is_date) return calendar.date(DateComponents::dateOnly(t.year, t.month, t.day));
    if (zone) {
        zoneConversions.fetch_add(1, std::memory_order_relaxed);
        return Date::fromTimeIntervalSince1970(double(icaltime_as_timet_with_zone(t, zone)));
    }
    return calendar.date({ t.year, t.month, t.day, t.hour, t.minute, t.second });
}

// Goes the other way from `dateOf`. `floor` rounds towards the past also before 1970, where a
// plain cast would turn -0.5 into 0 instead of -1. Without a zone the fields are those of UTC.
icaltimetype icalTimeOf(Date date, const icaltimezone* zone, bool isDate) {
    return icaltime_from_timet_with_zone(time_t(std::floor(date.secondsSince1970)), isDate ? 1 : 0,
                                         zone ? zone : icaltimezone_get_utc_timezone());
}

// Copies the value at once, since the string belongs to libical. It is the iCalendar form, with
// escapes such as "\," still in it, so callers that show text use the typed getters and take this
// one as a test of presence.
std::optional<std::string> textProperty(icalcomponent* c, icalproperty_kind kind) {
    auto* p = icalcomponent_get_first_property(c, kind);
    if (!p) return std::nullopt;
    const char* value = icalproperty_get_value_as_string(p);
    if (!value) return std::nullopt;
    return std::string(value);
}

// A text that does not parse as it stands gets a second try percent-encoded; nullopt means that
// both failed.
std::optional<Url> addressUrl(const char* text) {
    if (!text) return std::nullopt;
    if (auto url = Url::parse(text)) return url;
    return Url::parse(Url::percentEncode(text, ":@/?=&+"));
}

// Builds an attendee or the organizer from one property. Without a usable address there is no
// participant and the entry is left out; the three parameters always get a value, from the table,
// its fallback or the default for an absent one.
std::optional<EventParticipant> participantOf(icalproperty* p, const LinuxCalendarStore::State& state) {
    const char* address = icalproperty_get_value_as_string(p);
    auto url = addressUrl(address);
    if (!url) return std::nullopt;
    EventParticipant out { std::nullopt, *url };
    if (auto* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
        if (const char* name = icalparameter_get_cn(cn); name && *name) out.name = name;
    auto* partstat = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
    out.participantStatus = partstat ? mapped(participantStatuses, icalparameter_get_partstat(partstat),
                                              EventParticipant::unknown)
                                     : absentPartstat;
    auto* role = icalproperty_get_first_parameter(p, ICAL_ROLE_PARAMETER);
    out.participantRole = role ? mapped(participantRoles, icalparameter_get_role(role), EventParticipant::unknownRole)
                               : absentRole;
    auto* cutype = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER);
    out.participantType = cutype ? mapped(participantTypes, icalparameter_get_cutype(cutype),
                                          EventParticipant::unknownType)
                                 : absentCutype;
    out.isCurrentUser = state.isCurrentUser(address);
    return out;
}

// The properties of one event component that every occurrence shares.
CalendarEvent eventProperties(icalcomponent* c, const Collection& collection, const std::string& identifier,
                              const LinuxCalendarStore::State& state) {
    CalendarEvent e;
    e.calendarItemIdentifier = identifier;
    e.calendar = collection.calendar;
    // The title stays unset when there is no SUMMARY; the test goes first so the getter's null
    // cannot reach the string.
    if (textProperty(c, ICAL_SUMMARY_PROPERTY)) e.title = icalcomponent_get_summary(c);
    if (auto* status = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY))
        e.status = mapped(eventStatuses, icalproperty_get_status(status), CalendarEvent::none);
    if (auto* url = icalcomponent_get_first_property(c, ICAL_URL_PROPERTY))
        if (const char* text = icalproperty_get_url(url)) e.url = Url::parse(text);
    if (auto* location = icalcomponent_get_first_property(c, ICAL_LOCATION_PROPERTY))
        if (const char* text = icalproperty_get_location(location)) e.location = text;
    if (auto* description = icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY))
        if (const char* text = icalproperty_get_description(description)) e.notes = text;
    if (auto* geo = icalcomponent_get_first_property(c, ICAL_GEO_PROPERTY)) {
        const icalgeotype g = icalproperty_get_geo(geo);
        EventStructuredLocation place;
        place.title = e.location;
        // Coordinates that are not finite numbers are dropped, but the place keeps its title.
        if (std::isfinite(g.lat) && std::isfinite(g.lon)) place.geoLocation = EventStructuredLocation::Coordinate { g.lat, g.lon };
        e.structuredLocation = place;
    }
    std::vector<EventParticipant> attendees;
    // The search position lies in `c`, so the body must not look up another property of `c`;
    // `participantOf` touches only the attendee itself.
    for (auto* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY))
        if (auto participant = participantOf(p, state)) attendees.push_back(std::move(*participant));
    // Left unset, not empty, when no attendee could be read.
    if (!attendees.empty()) e.attendees = std::move(attendees);
    if (auto* organizer = icalcomponent_get_first_property(c, ICAL_ORGANIZER_PROPERTY))
        e.organizer = participantOf(organizer, state);
    return e;
}

// Needs `startDate` and `endDate` set beforehand, since an alarm tied to the end is turned into an
// offset from the start. Occurrences copy the alarms of the series, so relative ones move along
// with each start.
void addAlarms(icalcomponent* c, CalendarEvent& e, const Calendar& calendar) {
    const double length = e.endDate.timeIntervalSince(e.startDate);
    for (auto* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(c, ICAL_VALARM_COMPONENT)) {
        auto* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
        if (!trigger) continue;
        EventAlarm out;
        const icaltriggertype t = icalproperty_get_trigger(trigger);
        // A trigger is either a point in time or a duration; a null time means the duration
        // counts. A point in time is read as UTC.
        if (!icaltime_is_null_time(t.time)) {
            out.absoluteDate = dateOf(t.time, icaltimezone_get_utc_timezone(), calendar);
            if (!out.absoluteDate) continue;
        } else {
            // Seconds, negative before the event: -PT15M is -900. With RELATED=END on an event of
            // one hour it becomes -900 + 3600 = 2700 seconds after the start.
            out.relativeOffset = double(icaldurationtype_as_int(t.duration));
            if (auto* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER))
                if (icalparameter_get_related(related) == ICAL_RELATED_END) out.relativeOffset += length;
        }
        e.alarms.push_back(out);
    }
}

// Where one event lies and how long it lasts. All-day events are repeated by `days` and timed ones
// by `seconds`, because a calendar day has 23 or 25 hours when the clocks change.
struct Span {
    std::optional<Date> start;
    std::optional<Date> end;
    const icaltimezone* zone { nullptr };
    bool isAllDay { false };
    int days { 0 };        // all-day length in calendar days
    double seconds { 0 };  // timed length
};

// Callers must check `start` and `end`: if either is missing the lengths stay 0 and the event is
// skipped.
Span spanOf(icalcomponent* c, const Calendar& calendar) {
    Span s;
    const icaltimetype start = icalcomponent_get_dtstart(c);
    s.zone = zoneOf(start, icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY));
    s.isAllDay = start.is_date;
    s.start = dateOf(start, s.zone, calendar);
    icaltimetype end = icalcomponent_get_dtend(c);
    auto* endProperty = icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY);
    // No end means the event ends as it starts. An end that libical works out from DURATION has no
    // DTEND property to name a zone, so it takes the zone of the start.
    s.end = icaltime_is_null_time(end) ? s.start : dateOf(end, endProperty ? zoneOf(end, endProperty) : s.zone, calendar);
    // An end before the start is pulled up to it, so lengths are not negative further on.
    if (s.start && s.end && *s.end < *s.start) s.end = s.start;
    if (s.isAllDay && s.start && s.end) {
        // The end day is exclusive: from the 10th to the 12th is two days, the 10th and the 11th.
        s.days = std::max(calendar.wholeDays(*s.start, *s.end).value_or(1), 0);
        // An all-day event without an end, or with its end on the same day, covers that one day.
        if (s.days == 0 && *s.end == *s.start) {
            s.days = 1;
            s.end = calendar.addingDays(1, *s.start);
        }
    }
    if (s.start && s.end) s.seconds = s.end->timeIntervalSince(*s.start);
    return s;
}

// Days since 1970-01-01 of a Gregorian date, by arithmetic alone.
long long civilDay(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day comes last in its year, and in blocks of 400
    // years with 146097 days. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// One query of one file: its end as a day, and the file's share of time.
struct QueryWork {
    long long firstDay;  // the UTC day of the query's start
    long long lastDay;   // the UTC day of the query's end
    // Only a reference: the function must live as long as the query. `events` passes the
    // configured clock or a static one.
    const std::function<double()>& clock;
    // On the same scale as `clock`, in seconds, and set anew for each file.
    double deadline;
    bool overBound { false };

    // A time whose date, read without its zone, lies more than a day after the query's end: no zone moves it
    // into the query, so it is passed over before the costly conversion (far dates take long in a zone).
    bool pastTheEnd(icaltimetype t) const {
        // Fields out of range answer false, here and below: the time is then not skipped early,
        // and `dateOf` decides. For a query ending on day 20000, a date on day 20001 is still
        // converted and one on day 20002 is passed over.
        if (icaltime_is_null_time(t) || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
        return civilDay(t.year, unsigned(t.month), unsigned(t.day)) > lastDay + 1;
    }
    // The same, for an occurrence of `days` days ending more than a day before the query's start.
    bool beforeTheStart(icaltimetype t, long long days) const {
        if (icaltime_is_null_time(t) || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return false;
        // With a query starting on day 20000 and `days` 2, an occurrence on day 19996 is skipped
        // (19998 < 19999) and one on day 19997 is kept for the exact test.
        return civilDay(t.year, unsigned(t.month), unsigned(t.day)) + days < firstDay - 1;
    }
    // Once the time is up the answer stays true, whatever the clock says later.
    bool spent() {
        overBound = overBound || clock() > deadline;
        return overBound;
    }
};

// Copies the shared properties and moves only the dates. All-day ends are found by calendar days,
// with 86400 seconds a day as a fallback when the calendar gives no date.
CalendarEvent occurrence(const CalendarEvent& shared, Date start, const Span& span, const Calendar& calendar) {
    CalendarEvent e = shared;
    e.isAllDay = span.isAllDay;
    e.startDate = start;
    e.endDate = span.isAllDay ? calendar.addingDays(span.days, start).value_or(start.addingTimeInterval(86400.0 * span.days))
                              : start.addingTimeInterval(span.seconds);
    e.occurrenceDate = start;
    return e;
}

// Every occurrence of one item's events that overlaps the range, overriding instances in place of the
// ones they replace. False when the file passed its share of time, its events then incomplete.
bool expand(icalcomponent* root, const Collection& collection, const std::string& identifier,
            const EventPredicate& range, const LinuxCalendarStore::State& state, const Calendar& calendar,
            const CancellationToken* token, QueryWork& work, std::vector<CalendarEvent>& out) {
    // Works in two passes: first the overriding instances, each an event of its own, then the
    // series, where the start, the RDATEs and the RRULE propose starts that `consider` filters.
    // The caller holds `lock` and `icalLock` throughout, as `root` belongs to the state.
    const auto events = componentsOf(root, ICAL_VEVENT_COMPONENT);
    std::map<std::string, icalcomponent*> masters;
    std::map<std::string, std::vector<icalcomponent*>> overrides;
    for (auto* c : events) {
        const char* uid = icalcomponent_get_uid(c);
        // Events without a UID share the empty key. Of several masters with one key only the first
        // is used.
        const std::string key = uid ? uid : "";
        if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) overrides[key].push_back(c);
        else if (!masters.contains(key)) masters[key] = c;
    }
    // Runs over all overrides, so one whose master is not in the file still appears.
    for (const auto& [uid, list] : overrides)
        for (auto* c : list) {
            if (work.spent()) return false;
            // Skips only the moved event itself. The start it replaces is gathered separately
            // below, so an instance moved beyond the query still leaves its old place empty.
            if (work.pastTheEnd(icalcomponent_get_dtstart(c))) continue;
            const Span span = spanOf(c, calendar);
            if (!span.start || !span.end) continue;
            CalendarEvent e = eventProperties(c, collection, identifier, state);
            e.isAllDay = span.isAllDay;
            e.startDate = *span.start;
            e.endDate = *span.end;
            auto* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            const icaltimetype original = icalproperty_get_recurrenceid(rid);
            // The original start, not the moved one, identifies the occurrence within its series.
            // It falls back to the zone of the override's own start.
            e.occurrenceDate = dateOf(original, zoneOf(original, rid) ? zoneOf(original, rid) : span.zone, calendar);
            if (!eventOverlaps(e, range)) continue;
            addAlarms(c, e, calendar);
            out.push_back(std::move(e));
        }
    for (const auto& [uid, master] : masters) {
        // Cancellation is not a file that took too long: answering true keeps the caller from
        // discarding and logging it.
        if (token && token->isCancelled()) return true;
        if (work.spent()) return false;
        // Every occurrence starts at or after the master's start.
        if (work.pastTheEnd(icalcomponent_get_dtstart(master))) continue;
        const Span span = spanOf(master, calendar);
        if (!span.start || !span.end) continue;
        // Read once for the series and copied into each occurrence; the alarms need the two dates
        // set first.
        CalendarEvent shared = eventProperties(master, collection, identifier, state);
        shared.startDate = *span.start;
        shared.endDate = *span.end;
        addAlarms(master, shared, calendar);
        // Original starts that an override has taken over. If a 9:00 instance was moved to 11:00,
        // the first pass gave the 11:00 event and 9:00 stands here, so the rule does not bring it
        // back.
        std::set<double> replaced;
        for (auto* c : overrides[uid]) {
            auto* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            const icaltimetype original = icalproperty_get_recurrenceid(rid);
            if (work.pastTheEnd(original)) continue;
            if (auto d = dateOf(original, zoneOf(original, rid) ? zoneOf(original, rid) : span.zone, calendar))
                replaced.insert(d->secondsSince1970);
        }
        // Compared as instants, not as text: an EXDATE of 08:00 UTC cancels a winter start of 9:00
        // in Berlin.
        std::set<double> excluded;
        for (auto* p = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
            const icaltimetype t = icalproperty_get_exdate(p);
            // EXDATE and RDATE values come in no fixed order, so one that lies too late is skipped
            // and the loop goes on; only the rule's ordered output may end at such a date.
            if (work.pastTheEnd(t)) continue;
            if (work.spent()) return false;
            if (auto d = dateOf(t, zoneOf(t, p) ? zoneOf(t, p) : span.zone, calendar)) excluded.insert(d->secondsSince1970);
        }
        int produced = 0;
        auto consider = [&](Date start) {
            if (replaced.contains(start.secondsSince1970) || excluded.contains(start.secondsSince1970)) return;
            CalendarEvent e = occurrence(shared, start, span, calendar);
            if (eventOverlaps(e, range)) out.push_back(std::move(e));
        };
        // The series' own start goes through the same filter, since it too can be moved or
        // excluded. It is counted here once, and the loops below pass over it when they meet it
        // again.
        consider(*span.start);
        ++produced;
        for (auto* p = icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(master, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
            // An RDATE may be a period in place of a time; its start is then used, and the
            // occurrence gets the length of the series.
            const icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
            if (work.spent()) return false;
            if (work.pastTheEnd(t)) continue;
            if (auto d = dateOf(t, zoneOf(t, p) ? zoneOf(t, p) : span.zone, calendar); d && *d != *span.start) consider(*d);
            if (++produced >= LinuxCalendarStore::maximumOccurrences) break;
        }
        auto* rule = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
        if (!rule) continue;
        const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
        icaltimetype first = icalcomponent_get_dtstart(master);
        // Gives the iterator the zone found by `zoneOf` where libical attached none. Dates stay
        // without one.
        if (!first.zone && span.zone && !first.is_date) first.zone = span.zone;
        icalrecur_iterator* iterator = icalrecur_iterator_new(recurrence, first);
        if (!iterator) continue;
        // Jump close to the range where the rule allows it, so a long-running series is not cut short by
        // the occurrence limit before it reaches the range.
        if (recurrence.count == 0) {
            // Steps back by the event's length, so one already running when the range opens is
            // found, and by two more days for zone differences. For an event of one hour that is
            // 3600 + 172800 = 176400 seconds before the range.
            const Date from = range.startDate.addingTimeInterval(-std::max(span.seconds, 0.0) - 2 * 86400.0);
            if (from > *span.start) {
                icaltimetype jump = icalTimeOf(from, span.zone ? span.zone : icaltimezone_get_utc_timezone(), first.is_date);
                // For a floating series the UTC label is taken off again, so the jump is floating
                // like the start it is compared with.
                if (!span.zone && !first.is_date) jump.zone = nullptr;
                icalrecur_iterator_set_start(iterator, jump);
            }
        }
        // Length in whole days, rounded up, and one day to spare: one hour gives 1 + 1 = 2.
        const auto spanDays = (long long)std::ceil(std::max(span.seconds, 0.0) / 86400.0) + 1;
        for (icaltimetype t = icalrecur_iterator_next(iterator); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(iterator)) {
            if (token && token->isCancelled()) break;
            if (work.spent()) {
                icalrecur_iterator_free(iterator);
                return false;
            }
            // The rule yields its starts in ascending order, so nothing after this one can reach
            // the query.
            if (work.pastTheEnd(t)) break;
            // A counted rule cannot jump ahead: its occurrences before the query are counted, not converted.
            if (work.beforeTheStart(t, spanDays)) {
                // The first occurrence was counted before the rule began; counting it again would
                // use up one place of the limit.
                const bool isFirst = t.year == first.year && t.month == first.month && t.day == first.day &&
                                     t.hour == first.hour && t.minute == first.minute && t.second == first.second;
                if (!isFirst && ++produced > LinuxCalendarStore::maximumOccurrences) break;
                continue;
            }
            if (!t.is_date && !t.zone && span.zone) t.zone = span.zone;
            // The rule steps in wall time and each start is converted on its own, so a weekly 9:00
            // stays at 9:00 when summer time begins.
            const auto start = dateOf(t, span.zone, calendar);
            if (!start || *start >= range.endDate) break;
            if (*start == *span.start) continue;  // the first occurrence, already counted
            if (++produced > LinuxCalendarStore::maximumOccurrences) break;
            consider(*start);
        }
        // `break` leads here, but a `return` inside the loop must free the iterator itself, as the
        // one for spent time does.
        icalrecur_iterator_free(iterator);
    }
    return true;
}

// Turns a task into a reminder. A missing or impossible DUE leaves the due date unset and the
// reminder is still returned.
std::optional<StoredReminder> reminderOf(icalcomponent* c, const Collection& collection, const std::string& identifier,
                                         const Calendar& calendar) {
    StoredReminder r;
    r.calendarItemIdentifier = identifier;
    r.calendar = collection.calendar;
    if (textProperty(c, ICAL_SUMMARY_PROPERTY)) r.title = icalcomponent_get_summary(c);
    if (auto* due = icalcomponent_get_first_property(c, ICAL_DUE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_due(due);
        if (!icaltime_is_null_time(t) && icaltime_is_valid_time(t)) {
            if (t.is_date) {
                // A plain date keeps just its day; a time with a zone is first made an instant and
                // then split into the fields of the user's calendar.
                r.dueDateComponents = DateComponents::dateOnly(t.year, t.month, t.day);
            } else if (auto instant = dateOf(t, zoneOf(t, due), calendar)) {
                r.dueDateComponents = calendar.components(*instant);
            }
        }
    }
    auto* status = icalcomponent_get_first_property(c, ICAL_STATUS_PROPERTY);
    auto* completed = icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY);
    // Either sign is enough, as a file may carry the status without a completion time or the time
    // without the status. In the first case `completionDate` stays unset.
    r.completed = (status && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED) || completed;
    if (completed) {
        const icaltimetype t = icalproperty_get_completed(completed);
        r.completionDate = dateOf(t, zoneOf(t, completed) ? zoneOf(t, completed) : icaltimezone_get_utc_timezone(), calendar);
    }
    return r;
}

Error storeError(long code, std::string message) { return Error(errorDomain, code, std::move(message)); }

// The `_r` form hands over a heap string that must be freed here. Null gives an empty text, and
// `std::free` accepts null.
std::string serialized(icalcomponent* root) {
    char* text = icalcomponent_as_ical_string_r(root);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

icaltimetype utcNow() { return icalTimeOf(Date::now(), icaltimezone_get_utc_timezone(), false); }

}

LinuxCalendarStore::Configuration LinuxCalendarStore::configurationFromDefaults() {
    Configuration c;
    auto& defaults = UserDefaults::standard();
    const auto folder = defaults.object(folderKey);
    if (folder && folder->string() && !folder->string()->empty()) {
        fs::path path = *folder->string();
        // Only a leading "~/" is expanded. Both characters are cut, because joining home with
        // "/Calendars" would yield "/Calendars" alone.
        if (path.string().starts_with("~/")) path = Paths::home() / path.string().substr(2);
        c.folder = path;
    } else {
        c.folder = Paths::home() / defaultFolderName;
    }
    c.ownAddresses = defaults.stringArray(ownAddressesKey).value_or(std::vector<std::string> {});
    return c;
}

LinuxCalendarStore::LinuxCalendarStore(Configuration configuration, std::shared_ptr<FolderWatch> watcher)
    : m_state(std::make_shared<State>()), m_folders(std::move(watcher), changeCoalescing, [this] { notifyObservers(); }) {
    m_state->configuration = std::move(configuration);
    m_state->loop = &RunLoop::main();
    {
        std::lock_guard ical(icalLock());
        // Keeps libical from aborting the program on a malformed file; a failed parse then shows
        // as a null `root`. The setting is global, so it is made under `icalLock`.
        icalerror_set_errors_are_fatal(0);
    }
}

void LinuxCalendarStore::loadInBackground() const {
    // The first question about the collections reads them in the background; observers are told when
    // they are known. Nothing is read before anyone asks.
    {
        std::lock_guard guard(m_state->indexLock);
        // At most one background load is started per store; later questions return at once and
        // read whatever the index holds by then.
        if (m_state->indexed || m_loading) return;
    }
    m_loading = true;
    // `self` is a bare pointer, so the posted function uses it only if `alive` can still be
    // locked, that is while the store exists.
    std::weak_ptr<int> alive = m_alive;
    auto* self = const_cast<LinuxCalendarStore*>(this);
    detail::runDetached([state = m_state, alive, self] {
        {
            std::lock_guard guard(state->lock);
            // Another call may have scanned while this one waited for the lock; the observers are
            // told either way.
            if (!state->loaded) state->scan();
        }
        state->post([alive, self] {
            if (alive.lock()) self->notifyObservers();
        });
    });
}

// Clearing the loop waits for a `post` in progress. Detached work may go on with its own hold on
// the state, but its answers are dropped from here on.
LinuxCalendarStore::~LinuxCalendarStore() {
    stopWatching();
    std::lock_guard guard(m_state->loopLock);
    m_state->loop = nullptr;
}

// Listing the folder needs read permission and reaching the files in it needs search permission,
// so both are asked for. The entity type makes no difference.
EventAuthorizationStatus LinuxCalendarStore::authorizationStatus(EventEntityType) const {
    const auto& folder = m_state->configuration.folder;
    struct stat info {};
    const bool readable = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder.c_str(), R_OK | X_OK) == 0;
    return readable ? EventAuthorizationStatus::fullAccess : EventAuthorizationStatus::restricted;
}

void LinuxCalendarStore::requestFullAccess(EventEntityType type,
                                           std::function<void(bool granted, std::optional<Error> error)> completion) {
    // Nobody is asked: the folder's permissions are the answer.
    const bool granted = authorizationStatus(type) == EventAuthorizationStatus::fullAccess;
    // Posted, not called directly, so the completion does not run inside this call.
    m_state->post([completion = std::move(completion), granted] {
        if (completion) completion(granted, std::nullopt);
    });
}

// Scans on the calling thread and returns when the index is up to date; the observers are not
// told.
void LinuxCalendarStore::reload() const {
    std::lock_guard guard(m_state->lock);
    m_state->scan();
}

std::vector<CalendarEvent> LinuxCalendarStore::events(const EventPredicate& predicate, const CancellationToken* token) const {
    std::vector<CalendarEvent> out;
    // A reversed range gives no events and does not touch the folder.
    if (predicate.endDate < predicate.startDate) return out;
    const Calendar calendar = Calendar::current();
    std::lock_guard guard(m_state->lock);
    // The folder is looked at again for every query, and before `icalLock` is taken, because
    // `scan` locks that itself.
    m_state->scan();
    std::lock_guard ical(icalLock());
    const auto& configured = m_state->configuration.clock;
    // Static because `clock` below is a reference that must not outlive the function it names. A
    // steady clock does not jump when the system time is set.
    static const std::function<double()> steady = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const auto& clock = configured ? configured : steady;
    // `floor` gives the right day also before 1970: -1 second is day -1, not day 0.
    const auto firstDay = (long long)std::floor(predicate.startDate.secondsSince1970 / 86400.0);
    const auto lastDay = (long long)std::floor(predicate.endDate.secondsSince1970 / 86400.0);
    for (auto& c : m_state->collections)
        for (auto& [name, item] : c.items) {
            // What has been found so far is returned on cancellation, so the caller must look at
            // its token before treating the list as complete.
            if (token && token->isCancelled()) return out;
            if (!item.root || !item.hasEvents) continue;
            QueryWork work { firstDay, lastDay, clock, clock() + m_state->configuration.fileWorkBound };
            const std::size_t before = out.size();
            if (expand(item.root, c, c.identifier + "/" + name, predicate, *m_state, calendar, token, work, out)) continue;
            // `expand` adds events as it goes. Everything from this file is taken back, so the
            // answer holds a file's events whole or not at all.
            out.erase(out.begin() + std::ptrdiff_t(before), out.end());
            if (item.reportedOverBound) continue;
            item.reportedOverBound = true;
            static const Logger logger("com.tarnwick.Tarnwick", "CalendarStore");
            logger.notice("calendar file {} took longer than {} s to read and is left out of queries that need as long",
                          publicValue(c.identifier + "/" + name), m_state->configuration.fileWorkBound);
        }
    return out;
}

std::uint64_t LinuxCalendarStore::zoneConversionCount() { return zoneConversions.load(std::memory_order_relaxed); }

std::vector<EventCalendar> LinuxCalendarStore::calendars(EventEntityType type) const {
    // Must come before the guard: it locks `indexLock` itself, and a second lock on the same
    // thread would hang. The first answer may therefore be empty, with the full one ready when
    // observers are told.
    loadInBackground();
    std::lock_guard guard(m_state->indexLock);
    std::vector<EventCalendar> out;
    for (const auto& c : m_state->index)
        if (State::holds(c, type)) out.push_back(c.calendar);
    return out;
}

std::optional<EventCalendar> LinuxCalendarStore::calendar(const std::string& calendarIdentifier) const {
    loadInBackground();
    std::lock_guard guard(m_state->indexLock);
    for (const auto& c : m_state->index)
        if (c.calendar.calendarIdentifier == calendarIdentifier) return c.calendar;
    return std::nullopt;
}

std::optional<EventCalendar> LinuxCalendarStore::defaultCalendarForNewReminders() const {
    // The first collection by folder path that holds tasks, or that holds nothing yet, is chosen;
    // an empty result can also mean that the index is not loaded.
    loadInBackground();
    std::lock_guard guard(m_state->indexLock);
    for (const auto& c : m_state->index)
        if (State::holds(c, EventEntityType::reminder)) return c.calendar;
    return std::nullopt;
}

void LinuxCalendarStore::fetchReminders(const ReminderPredicate& predicate,
                                        std::function<void(std::vector<StoredReminder>)> completion) {
    // The lambda takes the state and copies of its arguments, not `this`, so the store may be
    // destroyed while the fetch runs.
    detail::runDetached([state = m_state, predicate, completion = std::move(completion)] {
        std::vector<StoredReminder> out;
        {
            const Calendar calendar = Calendar::current();
            std::lock_guard guard(state->lock);
            state->scan();
            std::lock_guard ical(icalLock());
            for (const auto& c : state->collections)
                for (const auto& [name, item] : c.items) {
                    if (!item.hasTasks) continue;
                    for (auto* todo : componentsOf(item.root, ICAL_VTODO_COMPONENT)) {
                        auto reminder = reminderOf(todo, c, c.identifier + "/" + name, calendar);
                        if (reminder && reminderMatches(*reminder, predicate, calendar)) out.push_back(std::move(*reminder));
                        break;  // one task per item
                    }
                }
        }
        // Called straight from the detached work, not posted to the loop. Both locks are released
        // by then, so the completion may call the store again.
        completion(std::move(out));
    });
}

std::optional<CalendarItem> LinuxCalendarStore::calendarItem(const std::string& identifier) const {
    // An identifier that is not of the form "collection/file.ics" is turned down before any lock
    // is taken.
    const auto parts = splitIdentifier(identifier);
    if (!parts) return std::nullopt;
    const Calendar calendar = Calendar::current();
    std::lock_guard guard(m_state->lock);
    // The item as last read: a save compares the file with it, so a newer edit is never written over.
    if (!m_state->loaded) m_state->scan();
    std::lock_guard ical(icalLock());
    for (const auto& c : m_state->collections) {
        if (c.identifier != parts->first) continue;
        const auto it = c.items.find(parts->second);
        if (it == c.items.end() || !it->second.root) return std::nullopt;
        // A task wins over an event in the same file. Of several events, the first with a usable
        // start and end is returned, with the dates of the series itself and not of a later
        // occurrence.
        for (auto* todo : componentsOf(it->second.root, ICAL_VTODO_COMPONENT))
            if (auto r = reminderOf(todo, c, identifier, calendar)) return CalendarItem(std::move(*r));
        for (auto* event : componentsOf(it->second.root, ICAL_VEVENT_COMPONENT)) {
            const Span span = spanOf(event, calendar);
            if (!span.start || !span.end) continue;
            CalendarEvent e = eventProperties(event, c, identifier, *m_state);
            e.isAllDay = span.isAllDay;
            e.startDate = *span.start;
            e.endDate = *span.end;
            addAlarms(event, e, calendar);
            return CalendarItem(std::move(e));
        }
    }
    return std::nullopt;
}

// Without an identifier a new file is made in the reminder's list; with one the existing file is
// changed. Neither branch scans, so the collections must have been read before: a list or item not
// yet read is answered as no longer existing.
void LinuxCalendarStore::saveReminder(const StoredReminder& reminder, std::function<void(Status)> completion) {
    detail::runDetached([state = m_state, reminder, completion = std::move(completion)] {
        auto write = [&]() -> Status {
            // Held only inside `write`, so it is free again when the result is posted.
            std::lock_guard guard(state->lock);
            if (reminder.calendarItemIdentifier.empty()) {
                if (!reminder.calendar) return storeError(1, "The reminder has no list.");
                const auto c = std::find_if(state->collections.begin(), state->collections.end(), [&](const Collection& o) {
                    return o.identifier == reminder.calendar->calendarIdentifier;
                });
                if (c == state->collections.end()) return storeError(2, "The list no longer exists.");
                std::string text;
                fs::path file;
                {
                    std::lock_guard ical(icalLock());
                    icalcomponent* root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
                    icalcomponent_add_property(root, icalproperty_new_version("2.0"));
                    icalcomponent_add_property(root, icalproperty_new_prodid("-//Tarnwick//Reminders//EN"));
                    icalcomponent* todo = icalcomponent_new(ICAL_VTODO_COMPONENT);
                    // Serves as both UID and file name, so the new item will be found as the
                    // list's folder name, a slash and this value with ".ics".
                    const std::string uid = Uuid::random().uuidString();
                    icalcomponent_add_property(todo, icalproperty_new_uid(uid.c_str()));
                    icalcomponent_add_property(todo, icalproperty_new_dtstamp(utcNow()));
                    icalcomponent_add_property(todo, icalproperty_new_created(utcNow()));
                    icalcomponent_add_property(todo, icalproperty_new_summary(reminder.title.value_or("").c_str()));
                    if (reminder.dueDateComponents) {
                        // A null date carries the date flag, so DUE is written as a day without a
                        // time.
                        icaltimetype due = icaltime_null_date();
                        due.year = reminder.dueDateComponents->year;
                        due.month = reminder.dueDateComponents->month;
                        due.day = reminder.dueDateComponents->day;
                        icalproperty* property = icalproperty_new_due(due);
                        icalcomponent_add_property(todo, property);
                    }
                    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
                    icalcomponent_add_component(root, todo);
                    text = serialized(root);
                    icalcomponent_free(root);
                    file = c->path / (uid + ".ics");
                }
                auto written = files::writeAtomically(file, text);
                if (!written) return storeError(3, written.error().message);
                return {};
            }
            const auto parts = splitIdentifier(reminder.calendarItemIdentifier);
            if (!parts) return storeError(4, "The reminder no longer exists.");
            const auto c = std::find_if(state->collections.begin(), state->collections.end(),
                                        [&](const Collection& o) { return o.identifier == parts->first; });
            if (c == state->collections.end()) return storeError(4, "The reminder no longer exists.");
            const auto item = c->items.find(parts->second);
            if (item == c->items.end() || !item->second.root) return storeError(4, "The reminder no longer exists.");
            const fs::path file = c->path / parts->second;
            // The bytes on disk must equal those last scanned; otherwise the edit would rest on an
            // older version, and the save ends with error 5. Nothing is written before this test.
            auto now = files::readFile(file, maximumFileSize);
            if (!now || std::string(now->begin(), now->end()) != item->second.text)
                return storeError(5, "The reminder was changed by another program.");
            std::string text;
            {
                std::lock_guard ical(icalLock());
                // Edits a clone, so a failed write leaves the stored item as it was. The stored
                // item keeps its old text after a good write too: the next scan must read the file
                // before another save passes the comparison above.
                icalcomponent* root = icalcomponent_new_clone(item->second.root);
                const auto todos = componentsOf(root, ICAL_VTODO_COMPONENT);
                if (todos.empty()) {
                    icalcomponent_free(root);
                    return storeError(4, "The reminder no longer exists.");
                }
                icalcomponent* todo = todos.front();
                auto replace = [&](icalproperty_kind kind, icalproperty* property) {
                    while (auto* old = icalcomponent_get_first_property(todo, kind)) {
                        icalcomponent_remove_property(todo, old);
                        icalproperty_free(old);
                    }
                    icalcomponent_add_property(todo, property);
                };
                // An existing file takes only the completion from the reminder. Status, completion
                // time and percentage are set together so that programs reading any one of them
                // agree.
                if (reminder.completed) {
                    replace(ICAL_STATUS_PROPERTY, icalproperty_new_status(ICAL_STATUS_COMPLETED));
                    replace(ICAL_COMPLETED_PROPERTY, icalproperty_new_completed(utcNow()));
                    replace(ICAL_PERCENTCOMPLETE_PROPERTY, icalproperty_new_percentcomplete(100));
                }
                text = serialized(root);
                icalcomponent_free(root);
            }
            auto written = files::writeAtomically(file, text);
            if (!written) return storeError(3, written.error().message);
            return {};
        };
        Status status = write();
        state->post([completion, status] {
            if (completion) completion(status);
        });
    });
}

Cancellable LinuxCalendarStore::observeChanges(std::function<void()> handler) {
    return m_observers.add(std::move(handler), [this] { startWatching(); }, [this] { stopWatching(); });
}

bool LinuxCalendarStore::isWatching() const { return m_folders.isWatching(); }

void LinuxCalendarStore::startWatching() { watchCollections(); }

void LinuxCalendarStore::stopWatching() { m_folders.stop(); }

void LinuxCalendarStore::watchCollections() {
    // Without a working watcher the store still answers, as queries scan the folder themselves;
    // only change notices are missing.
    if (!m_folders.canWatch()) return;
    const auto& root = m_state->configuration.folder;
    // The root is watched so that new and removed collections are noticed, the subfolders so that
    // changes to their files are.
    std::set<fs::path> wanted { root };
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const auto name = it->path().filename().string();
        // The same choice of folders as in `scan`; if the two differed, a listed collection could
        // go unwatched.
        if (!name.empty() && name[0] != '.' && it->is_directory(typeError)) wanted.insert(it->path());
    }
    // Hands itself over as the callback, so the set of folders can be gathered afresh when
    // collections come or go.
    m_folders.watch(wanted, root, [this] { watchCollections(); });
}

void LinuxCalendarStore::notifyObservers() { m_observers.notify(); }

}
