#pragma once
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Date.hpp"
#include "Foundation/JsonEnum.hpp"

namespace tarnwick {

// The header readout kinds, in this order.
enum class EarSlot {
    none, notifications, windows, time, date, weekday, weekdayAndDate, battery, weather, timer, volume, wifi,
    bluetooth, cpu, gpu, memory, network, systemStats, pin
};

// The side of the notch.
enum class EarPosition { left, right };

// The style of the date readout.
enum class CrownDateFormat { date, dayAndDate, day, dateAndTime };

template <> struct RawCases<EarPosition> {
    static constexpr std::string_view typeName = "EarPosition";
    static constexpr std::array values {
        std::pair { EarPosition::left, std::string_view("left") },
        std::pair { EarPosition::right, std::string_view("right") },
    };
};
template <> struct RawCases<CrownDateFormat> {
    static constexpr std::string_view typeName = "CrownDateFormat";
    static constexpr std::array values {
        std::pair { CrownDateFormat::date, std::string_view("date") },
        std::pair { CrownDateFormat::dayAndDate, std::string_view("dayAndDate") },
        std::pair { CrownDateFormat::day, std::string_view("day") },
        std::pair { CrownDateFormat::dateAndTime, std::string_view("dateAndTime") },
    };
};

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

// The slot's display name ("Clock" for time), the shorter one of a settings page, and the system symbol
// that stands for it.
std::string_view title(EarSlot slot);
std::string_view shortTitle(EarSlot slot);
std::string_view systemImage(EarSlot slot);
// The slots whose readout is a value (a time, a percentage, a rate): the icons mode draws them as one symbol.
bool hasTextReadout(EarSlot slot);

struct ImpliedCrownConfiguration;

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
    // Clean lanes from a stored layout (the default one when none), weekday readouts turned into date; the
    // stored format name when it parses, else the one the layout's first date readout implies.
    static ImpliedCrownConfiguration impliedDateFormat(const std::optional<CrownLayout>& layout,
                                                       const std::optional<std::string>& storedFormatName);

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("left", self.left);
        field("right", self.right);
    }
    bool operator==(const CrownLayout&) const = default;
};

struct ImpliedCrownConfiguration {
    std::vector<EarSlot> left;
    std::vector<EarSlot> right;
    CrownDateFormat dateFormat { CrownDateFormat::dayAndDate };
};

// The date readout's text in the locale and time zone (empty: the current ones), from the locale's own
// patterns for each field.
std::string crownClockText(Date date, std::string_view locale, std::string_view timeZone, bool showsSeconds,
                           CrownDateFormat format);
// A rate in bytes per second in decimal units: "0 KB/s" below 1 KB/s, "12 KB/s", "1.5 MB/s".
std::string earNetworkRateText(double bytesPerSecond);


}
