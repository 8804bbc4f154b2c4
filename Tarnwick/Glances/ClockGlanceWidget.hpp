#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// The time in large digits with a small day-period marker, the date, the time zone and a bar of how much of
// the day has passed; under it the time left to midnight (narrow) or five hour marks (wide).
struct ClockWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The end of the calendar day holding `now`: the next day's start, else 86400 s on.
    static Date endOfDay(Date now, const Calendar& calendar);
    static double dayProgress(Date now, const Calendar& calendar);
    static std::string timeLeftText(Date now, const Calendar& calendar);
    // "TUE 15 DEC", as the locale orders the fields.
    static std::string dateText(Date now, const std::string& locale, const std::string& timeZone = {});
    // The hour and minute in the locale's hour cycle, cut into runs; `isDayPeriod` marks the AM/PM runs.
    struct TimeRun {
        std::string text;
        bool isDayPeriod { false };
        bool operator==(const TimeRun&) const = default;
    };
    static std::vector<TimeRun> timeRuns(Date now, const std::string& locale, const std::string& timeZone = {});
    // The zone's abbreviation at `now`, empty when there is none.
    static std::string timeZoneAbbreviation(Date now, const std::string& locale, const std::string& timeZone = {});
};

}
