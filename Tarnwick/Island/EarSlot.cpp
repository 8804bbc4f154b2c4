/*
 * Names the header readouts, edits and cleans the two lanes beside the notch, and turns dates and
 * network rates into text. The name lookups share one constant table indexed by the enum's value.
 * Lanes are cleaned by one routine whose `seen` set belongs to the caller, so the caller decides
 * whether duplicates are dropped within one lane or across both. The stored-layout path runs both
 * lanes through it with a shared set and finds the implied date format in the same pass, which
 * makes the left-then-right order matter.
 */
#include "Tarnwick/Island/EarSlot.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"

namespace tarnwick {

namespace {
// Rows are found by position, so a case added to EarSlot needs its row at the same index; a row
// out of place would shift the names of the slots after it.
struct SlotNames {
    EarSlot slot;
    std::string_view title;
    std::string_view shortTitle;
    std::string_view systemImage;
    bool hasTextReadout;
};
// In the order of the cases.
constexpr SlotNames slotNames[] = {
    { EarSlot::none, "Empty", "Empty", "minus.circle", false },
    { EarSlot::notifications, "Notifications", "Alerts", "bell.fill", false },
    { EarSlot::windows, "Windows", "Windows", "rectangle.3.group", false },
    { EarSlot::time, "Clock", "Clock", "clock.fill", true },
    { EarSlot::date, "Date", "Date", "calendar", true },
    { EarSlot::weekday, "Day of Week", "Day", "calendar.day.timeline.left", true },
    { EarSlot::weekdayAndDate, "Day + Date", "Day + Date", "calendar.badge.clock", true },
    { EarSlot::battery, "Battery", "Battery", "battery.100", true },
    { EarSlot::weather, "Weather", "Weather", "cloud.sun.fill", true },
    { EarSlot::timer, "Timer", "Timer", "timer", true },
    { EarSlot::volume, "Volume", "Volume", "speaker.wave.2.fill", true },
    { EarSlot::wifi, "Wi-Fi", "Wi-Fi", "wifi", false },
    { EarSlot::bluetooth, "Bluetooth", "Bluetooth", "wave.3.forward", false },
    { EarSlot::cpu, "CPU", "CPU", "cpu", true },
    { EarSlot::gpu, "GPU", "GPU", "display", true },
    { EarSlot::memory, "Memory", "Memory", "memorychip", true },
    { EarSlot::network, "Network", "Network", "network", true },
    { EarSlot::systemStats, "Overview", "Stats", "gauge.with.dots.needle.bottom.50percent", true },
    { EarSlot::pin, "Pin Island", "Pin", "pin.fill", false },
};
}

// The slot must be a declared case, because its value is used directly as the index: time is 3 and
// finds the fourth row, "Clock".
std::string_view title(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].title; }
std::string_view shortTitle(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].shortTitle; }
std::string_view systemImage(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].systemImage; }
bool hasTextReadout(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].hasTextReadout; }

const CrownLayout& CrownLayout::defaultLayout() {
    static const CrownLayout layout = [] {
        std::set<EarSlot> seen;
        auto left = sanitizedLane({ EarSlot::time, EarSlot::battery }, seen);
        // Clearing the set cleans each default lane on its own, so a slot listed on both sides
        // would stay on both.
        seen.clear();
        auto right = sanitizedLane({ EarSlot::notifications, EarSlot::date }, seen);
        return CrownLayout { std::move(left), std::move(right) };
    }();
    return layout;
}

// Skipped entries take no room: { time, none, time, date, cpu, pin } gives time, date, cpu. The
// loop stops before pin reaches `seen`, so a lane cleaned afterwards can still take it.
std::vector<EarSlot> CrownLayout::sanitizedLane(const std::vector<EarSlot>& lane, std::set<EarSlot>& seen) {
    std::vector<EarSlot> out;
    for (EarSlot s : lane) {
        if (out.size() == laneCapacity) break;
        if (s == EarSlot::none || !seen.insert(s).second) continue;
        out.push_back(s);
    }
    return out;
}

// A refusal leaves both lanes untouched. A full lane still accepts a slot it already holds, since
// taking that slot out first frees its place.
bool CrownLayout::insert(EarSlot slot, EarPosition lane, std::optional<EarSlot> before) {
    auto& target = lane == EarPosition::left ? left : right;
    const bool holds = std::find(target.begin(), target.end(), slot) != target.end();
    if (slot == EarSlot::none || (target.size() >= laneCapacity && !holds)) return false;
    // Removal comes before the search for the position, because erasing shifts the elements and
    // would invalidate an iterator found earlier. Moving time before cpu in { time, battery, cpu }
    // gives { battery, time, cpu }.
    remove(slot);
    // A `before` that this lane lacks also means the end, and so does the slot itself, as it has
    // just been removed.
    const auto at = before ? std::find(target.begin(), target.end(), *before) : target.end();
    target.insert(at, slot);
    return true;
}

void CrownLayout::remove(EarSlot slot) {
    std::erase(left, slot);
    std::erase(right, slot);
}

std::optional<EarPosition> CrownLayout::position(EarSlot slot) const {
    if (std::ranges::find(left, slot) != left.end()) return EarPosition::left;
    if (std::ranges::find(right, slot) != right.end()) return EarPosition::right;
    return std::nullopt;
}

ImpliedCrownConfiguration CrownLayout::impliedDateFormat(const std::optional<CrownLayout>& layout,
                                                         const std::optional<std::string>& storedFormatName) {
    const CrownLayout& source = layout ? *layout : defaultLayout();
    std::optional<CrownDateFormat> implied;
    // Takes the lane by value, so the rewriting below never reaches the stored or default layout.
    const auto dated = [&](std::vector<EarSlot> lane) {
        for (auto& s : lane) {
            // Only a given layout implies a format, and its first date readout decides.
            if (layout && !implied) {
                if (s == EarSlot::date) implied = CrownDateFormat::date;
                else if (s == EarSlot::weekday) implied = CrownDateFormat::day;
                else if (s == EarSlot::weekdayAndDate) implied = CrownDateFormat::dayAndDate;
            }
            // Rewriting before the lane is cleaned lets a weekday and a date readout collapse into
            // a single date.
            if (s == EarSlot::weekday || s == EarSlot::weekdayAndDate) s = EarSlot::date;
        }
        return lane;
    };
    // One set serves both lanes, so a slot on both sides stays only on the left. With weekday on
    // the left and date on the right, the result is date on the left, nothing on the right, and
    // the format `day`.
    std::set<EarSlot> seen;
    ImpliedCrownConfiguration result;
    result.left = sanitizedLane(dated(source.left), seen);
    result.right = sanitizedLane(dated(source.right), seen);
    // A stored name that does not parse counts as absent, leaving the choice to the layout and
    // then to dayAndDate.
    const auto stored = storedFormatName ? fromRaw<CrownDateFormat>(*storedFormatName) : std::nullopt;
    result.dateFormat = stored ? *stored : implied.value_or(CrownDateFormat::dayAndDate);
    return result;
}

std::string crownClockText(Date date, std::string_view locale, std::string_view timeZone, bool showsSeconds,
                           CrownDateFormat format) {
    const auto field = [&](std::string_view skeleton) {
        return text::DateFormatter::withTemplate(skeleton, locale, timeZone).string(date);
    };
    switch (format) {
    case CrownDateFormat::date: return field("MMMd");
    // The locale shapes each part, but the weekday comes first and a space joins them in every
    // locale.
    case CrownDateFormat::dayAndDate: return field("EEE") + " " + field("MMMd");
    case CrownDateFormat::day: return field("EEEE");
    case CrownDateFormat::dateAndTime: return field("MMMd") + " \u00b7 " + field(showsSeconds ? "jms" : "jm");
    }
    return field("MMMd");
}

std::string earNetworkRateText(double bytesPerSecond) {
    // The finiteness test is needed for NaN, which fails both comparisons and would otherwise be
    // printed as megabytes. Negative rates also read as zero.
    if (!std::isfinite(bytesPerSecond) || bytesPerSecond < 1000) return "0 KB/s";
    if (bytesPerSecond < 1'000'000) return formatted("%.0f KB/s", bytesPerSecond / 1000);
    return formatted("%.1f MB/s", bytesPerSecond / 1'000'000);
}

}
