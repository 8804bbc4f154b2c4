#pragma once
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"

namespace tarnwick {

// The history list's days and row labels: pure functions of the notifications, the time, the calendar (with
// its time zone) and the locale.
namespace NotificationHistoryDates {

struct Section {
    Date day;  // start of the day in the calendar
    std::string title;
    std::vector<AppNotificationState> items;  // in history order
    bool operator==(const Section&) const = default;
};

// The earlier of delivery and ingestion (delivery when ingestion is absent); later first, equal dates by the
// smaller state identifier; a day starts at the calendar's midnight. Titles: "Today", "Yesterday", or the
// weekday and date (with the year when it differs). Labels: "now", whole minutes with "m", whole hours with
// "h", or the medium date past a day or over a minute ahead. Header only, so the app's unity batches keep.
inline Date historyDate(const AppNotificationState& n) { return std::min(n.deliveredAt, n.ingestedAt.value_or(n.deliveredAt)); }

inline bool precedes(const AppNotificationState& a, const AppNotificationState& b) {
    const Date da = historyDate(a), db = historyDate(b);
    if (da != db) return da > db;
    // UTF-8 byte order is the order of the scalar values.
    return a.id() < b.id();
}

inline Date day(const AppNotificationState& n, const Calendar& calendar) { return calendar.startOfDay(historyDate(n)); }

inline text::DateFormatter formatter(const Calendar& calendar, const std::string& locale, const std::string& skeleton) {
    return text::DateFormatter::withTemplate(skeleton, locale, calendar.timeZone());
}

inline std::vector<Section> sections(const std::vector<AppNotificationState>& notifications, Date now, const Calendar& calendar,
                                     const std::string& locale) {
    std::map<Date, std::vector<AppNotificationState>, std::greater<>> days;
    for (const auto& n : notifications) days[day(n, calendar)].push_back(n);
    const std::optional<Date> yesterday = calendar.addingDays(-1, now);
    const int thisYear = calendar.components(now).year;
    std::vector<Section> out;
    for (auto& [start, items] : days) {
        std::string title;
        if (calendar.isDateInSameDay(start, now)) title = "Today";
        else if (yesterday && calendar.isDateInSameDay(start, *yesterday)) title = "Yesterday";
        else
            title = formatter(calendar, locale, calendar.components(start).year == thisYear ? "EEEE MMM d" : "EEEE MMM d yyyy").string(start);
        std::stable_sort(items.begin(), items.end(), precedes);
        out.push_back({ start, std::move(title), std::move(items) });
    }
    return out;
}

inline std::string relativeLabel(Date date, Date now, const Calendar& calendar, const std::string& locale) {
    const double elapsed = now.timeIntervalSince(date);
    if (elapsed < -60 || elapsed >= 86'400 || std::isnan(elapsed))
        return text::DateFormatter::withStyles(DateStyle::mediumStyle, DateStyle::none, locale, calendar.timeZone()).string(date);
    if (elapsed < 60) return "now";
    if (elapsed < 3'600) return std::to_string(int(elapsed / 60)) + "m";
    return std::to_string(int(elapsed / 3'600)) + "h";
}

}

}
