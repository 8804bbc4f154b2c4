#pragma once
#include <vector>

namespace tarnwick {

// The header readout kinds, in this order.
enum class EarSlot {
    none, notifications, windows, time, date, weekday, weekdayAndDate, battery, weather, timer, volume, wifi,
    bluetooth, cpu, gpu, memory, network, systemStats, pin
};

// The readouts placed left and right of the notch.
struct CrownLayout {
    std::vector<EarSlot> left;
    std::vector<EarSlot> right;
    bool operator==(const CrownLayout&) const = default;
};

struct CrownEditorPane {
    // The editor's rows: five fixed rows, then the other placed slots two to a row.
    static std::vector<std::vector<EarSlot>> slotCatalog(const std::vector<EarSlot>& left,
                                                         const std::vector<EarSlot>& right);
};

}
