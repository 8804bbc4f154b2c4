#pragma once
#include <functional>

#include "Foundation/Date.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

// When a timeline view builds its content again.
struct TimelineSchedule {
    enum class Kind { periodic, animation } kind { Kind::periodic };
    Date start {};
    double interval { 1 };
    // A paused timeline builds its content for the present moment and asks for no later entry.
    bool paused { false };

    // Entries at `start` and every `interval` seconds after it.
    static TimelineSchedule periodic(Date start, double interval) { return { Kind::periodic, start, interval }; }
    // An entry every display frame, for drawing driven by time.
    static TimelineSchedule animation() { return { Kind::animation, {}, 1.0 / 60 }; }
    // Frames no closer together than `minimumInterval` seconds, none while paused.
    static TimelineSchedule animation(double minimumInterval, bool paused) {
        return { Kind::animation, {}, minimumInterval, paused };
    }
};

struct TimelineContext {
    Date date;  // the entry's date (for a periodic schedule the latest entry at or before now)
};

// Builds `content` for the current entry of `schedule`, and again at each later entry while it is on screen.
class TimelineView : public View {
public:
    TimelineView(TimelineSchedule schedule, std::function<View(const TimelineContext&)> content);
};

}
