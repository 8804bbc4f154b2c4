// Times a calendar refresh's queries over a collection of 2,000 events (50 of them weekly repeats) and the
// event days of a 42-day month grid, on iCalendar files in a temporary folder. Medians of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Foundation/PosixRunLoop.hpp"
#include "Platform/LinuxCalendarStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/ClockCalendarMonth.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Writes the UTC form that DTSTART and DTEND take in an iCalendar file, so 09:30 on 5 March 2025
// becomes 20250305T093000Z. The Z is a literal and nothing is converted here, so the calendar
// passed in has to be a UTC one. Seconds are written as 00 whatever the date holds.
std::string stamp(const Calendar& c, Date d) {
    const auto p = c.components(d);
    char out[32];
    std::snprintf(out, sizeof out, "%04d%02d%02dT%02d%02d00Z", p.year, p.month, p.day, *p.hour, *p.minute);
    return out;
}

// Sorts the run times and takes the one at index runs / 2: the fifth of nine, or the upper of the
// two middle ones for an even count. At least one run is needed, since the result is read from the
// list without a check.
template <class F> double medianMilliseconds(int runs, F body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main() {
    PosixRunLoop loop;
    // The process id in the name keeps two benches running at once out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("tarnwick-calendar-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "work");
    const Calendar utc = Calendar::gregorian("UTC", "en_US");
    const Date now = Date::now();
    const Date base = utc.startOfDay(now).addingTimeInterval(-90 * 86400.0);
    // One event every four hours makes six a day. 2,000 of them cover about 333 days, from 90 days
    // before today to some 243 days after it, so today and tomorrow fall well inside.
    for (int i = 0; i < 2000; ++i) {
        const Date start = base.addingTimeInterval(i * 4 * 3600.0 + 9 * 3600);
        std::ofstream file(root / "work" / ("e" + std::to_string(i) + ".ics"));
        // iCalendar lines end in CRLF. The first 50 events start in the earliest nine days and
        // repeat weekly without an end, so their occurrences reach today and the month grid too.
        file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\nBEGIN:VEVENT\r\nUID:e" << i
             << "\r\nSUMMARY:Event " << i << "\r\nDTSTART:" << stamp(utc, start) << "\r\nDTEND:"
             << stamp(utc, start.addingTimeInterval(1800)) << "\r\n"
             << (i < 50 ? "RRULE:FREQ=WEEKLY\r\n" : "")
             << "ATTENDEE;PARTSTAT=ACCEPTED:mailto:a" << i << "@example.com\r\n"
             << "DESCRIPTION:Join https://zoom.us/j/" << i << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    platform::LinuxCalendarStore store({ root, {} }, nullptr);
    // Loading stays outside the timed bodies, so reading the folder here does not count towards
    // either median.
    store.reload();

    const Date startOfToday = utc.startOfDay(now);
    // Today runs from the present moment, not from midnight, and tomorrow begins exactly where it
    // ends.
    const DateInterval today { now, *utc.addingDays(1, startOfToday) };
    const DateInterval tomorrow { today.end, *utc.addingDays(2, startOfToday) };
    const double refresh = medianMilliseconds(9, [&] {
        CalendarGlanceService::fetchSnapshot(store, today, tomorrow, 6, false, nullptr);
    });
    // The next month whose grid takes six weeks, inside the events' span.
    ClockCalendarMonth month(now, utc);
    // Tries dates 30 days apart and stops at the first grid of 42 days, or after eleven steps,
    // which is why the size printed below is read from the grid.
    for (int k = 1; month.days.size() < 42 && k < 12; ++k) month = ClockCalendarMonth(now.addingTimeInterval(k * 30 * 86400.0), utc);
    const double days = medianMilliseconds(9, [&] {
        // A fresh set in each run keeps the work equal, and a day that several events cover is
        // held once.
        std::set<Date> marked;
        for (const auto& e : store.events({ month.interval.start, month.interval.end }, nullptr))
            if (CalendarGlanceService::shouldShow(e))
                marked.merge(CalendarGlanceService::daysCovered(e.startDate, e.endDate, month.interval, utc));
    });
    std::printf("refresh (today and tomorrow) over 2000 events, 50 repeating: %.1f ms median of 9\n", refresh);
    std::printf("event days of a %zu-day grid: %.1f ms median of 9\n", month.days.size(), days);
    fs::remove_all(root);
    return 0;
}
