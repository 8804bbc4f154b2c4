#pragma once
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/JsonEnum.hpp"

namespace tarnwick::ui {
class Environment;
class View;
}

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The header readout kinds, in this order.
enum class EarSlot {
    none, notifications, windows, time, date, weekday, weekdayAndDate, battery, weather, timer, volume, wifi,
    bluetooth, cpu, gpu, memory, network, systemStats, pin
};

enum class EarPosition { left, right };

template <> struct RawCases<EarSlot> {
    static constexpr std::string_view typeName = "EarSlot";
    static constexpr std::array values {
        std::pair { EarSlot::none, std::string_view("none") },
        std::pair { EarSlot::notifications, std::string_view("notifications") },
        std::pair { EarSlot::windows, std::string_view("windows") },
        std::pair { EarSlot::time, std::string_view("time") },
        std::pair { EarSlot::date, std::string_view("date") },
        std::pair { EarSlot::weekday, std::string_view("weekday") },
        std::pair { EarSlot::weekdayAndDate, std::string_view("weekdayAndDate") },
        std::pair { EarSlot::battery, std::string_view("battery") },
        std::pair { EarSlot::weather, std::string_view("weather") },
        std::pair { EarSlot::timer, std::string_view("timer") },
        std::pair { EarSlot::volume, std::string_view("volume") },
        std::pair { EarSlot::wifi, std::string_view("wifi") },
        std::pair { EarSlot::bluetooth, std::string_view("bluetooth") },
        std::pair { EarSlot::cpu, std::string_view("cpu") },
        std::pair { EarSlot::gpu, std::string_view("gpu") },
        std::pair { EarSlot::memory, std::string_view("memory") },
        std::pair { EarSlot::network, std::string_view("network") },
        std::pair { EarSlot::systemStats, std::string_view("systemStats") },
        std::pair { EarSlot::pin, std::string_view("pin") },
    };
};

// The slot's display name ("Clock" for time) and the system symbol that stands for it.
std::string_view title(EarSlot slot);
std::string_view systemImage(EarSlot slot);

// The readouts placed left and right of the notch.
struct CrownLayout {
    static constexpr std::size_t laneCapacity = 3;
    std::vector<EarSlot> left;
    std::vector<EarSlot> right;

    // Left: time, battery; right: notifications, date.
    static const CrownLayout& defaultLayout();
    // Without none and slots already seen (in this lane or one cleaned before it), at most three.
    static std::vector<EarSlot> sanitizedLane(const std::vector<EarSlot>& lane, std::set<EarSlot>& seen);
    // Moves the slot into the lane before `before` (at the end when absent); refuses none and a full lane.
    bool insert(EarSlot slot, EarPosition lane, std::optional<EarSlot> before);
    void remove(EarSlot slot);
    // The lane that holds the slot, the left one looked at first; none when neither does.
    std::optional<EarPosition> position(EarSlot slot) const;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("left", self.left);
        field("right", self.right);
    }
    bool operator==(const CrownLayout&) const = default;
};

// The header readout editor pane. Until its rows arrive it names the lane being edited.
struct CrownEditorPane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::View body(const ui::Environment& env) const;

    // The editor's rows: five fixed rows, then the other placed slots two to a row.
    static std::vector<std::vector<EarSlot>> slotCatalog(const std::vector<EarSlot>& left,
                                                         const std::vector<EarSlot>& right);
};

}
