#pragma once
#include <vector>

namespace tarnwick {

// The widget kinds; the ones the island names so far.
enum class GlanceModule { system, battery, vitals, weather, timer, clock, today, meeting, homeKit, tvRemote };

struct GlanceEntry {
    GlanceModule module { GlanceModule::system };
    int span { 4 };
    bool operator==(const GlanceEntry&) const = default;
};

// Widget pages, each one row of entries on the four-column grid.
struct GlanceLayout {
    std::vector<std::vector<GlanceEntry>> pages;
    bool operator==(const GlanceLayout&) const = default;
};

}
