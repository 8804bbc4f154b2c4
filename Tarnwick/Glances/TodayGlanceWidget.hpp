#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// Today's weekday and day number, the first event of the day with how many more follow (or tomorrow's first),
// and the month grid: one of the first two alone at one column, as the compact face says, both side by side
// from two; without calendar access a prompt that asks for it.
struct TodayWidget {
    std::shared_ptr<IslandViewModel> model;
    int span { 2 };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // "ALL-DAY", else the start and end times joined by an en dash, upper-cased.
    static std::string timeRangeText(const CalendarGlanceService::GlanceEvent& event, const std::string& locale = {},
                                     const std::string& timeZone = {});
    // One field of `now` ("EEEE" for the weekday, "MMMM" for the month), upper-cased.
    static std::string upperDateText(Date now, const char* field, const std::string& locale = {},
                                     const std::string& timeZone = {});
    // "+2 MORE TODAY", or empty when no other event is left to count.
    static std::string moreText(std::int64_t todaysEventCount);
};

// `view` marked with the event's entity where the island's scope allows it; unchanged without an entity.
ui::View calendarEventEntity(ui::View view, const std::optional<CalendarGlanceService::GlanceEvent>& event);

}
