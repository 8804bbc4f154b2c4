#pragma once
#include <memory>
#include <string>

#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;

// Today's first timed event as a meeting: its countdown, title and start time, with a Join button when it
// has a meeting link; "Needs Calendar" without access and "Clear" on a day without timed events.
struct NextMeetingWidget {
    std::shared_ptr<IslandViewModel> model;
    bool isWide { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The start as a short time, upper-cased.
    static std::string startText(const CalendarGlanceService::GlanceEvent& event, const std::string& locale = {},
                                 const std::string& timeZone = {});
};

}
