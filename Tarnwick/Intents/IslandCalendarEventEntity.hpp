#pragma once
#include <optional>
#include <string>

#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {

// A calendar event as an App Intents entity; none for an event without an identifier.
struct IslandCalendarEventEntity {
    std::string id;
    static std::optional<IslandCalendarEventEntity> make(const CalendarGlanceService::GlanceEvent& event) {
        if (event.id.empty()) return std::nullopt;
        return IslandCalendarEventEntity { "calendarevent." + event.id };
    }
};

}
