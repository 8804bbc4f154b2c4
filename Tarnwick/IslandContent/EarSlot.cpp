/*
 * Names the header slots and keeps the two lanes beside the notch in order. Names come from a
 * table indexed by the enum value. CrownLayout::insert relies on remove to lift a slot out of both
 * lanes first, so a slot it places sits in one lane. sanitizedLane cleans a raw list against a set
 * that the caller owns and can carry from lane to lane. The editor's catalogue is built from the
 * lanes passed in and changes no layout.
 */
#include "Tarnwick/IslandContent/EarSlot.hpp"

#include <algorithm>

namespace tarnwick {

namespace {
// Lookups go by position; the slot field shows which case a row belongs to. A new case needs its
// row at the same index.
struct SlotNames {
    EarSlot slot;
    std::string_view title;
    std::string_view systemImage;
};
// In the order of the cases.
constexpr SlotNames slotNames[] = {
    { EarSlot::none, "Empty", "minus.circle" },
    { EarSlot::notifications, "Notifications", "bell.fill" },
    { EarSlot::windows, "Windows", "rectangle.3.group" },
    { EarSlot::time, "Clock", "clock.fill" },
    { EarSlot::date, "Date", "calendar" },
    { EarSlot::weekday, "Day of Week", "calendar.day.timeline.left" },
    { EarSlot::weekdayAndDate, "Day + Date", "calendar.badge.clock" },
    { EarSlot::battery, "Battery", "battery.100" },
    { EarSlot::weather, "Weather", "cloud.sun.fill" },
    { EarSlot::timer, "Timer", "timer" },
    { EarSlot::volume, "Volume", "speaker.wave.2.fill" },
    { EarSlot::wifi, "Wi-Fi", "wifi" },
    { EarSlot::bluetooth, "Bluetooth", "wave.3.forward" },
    { EarSlot::cpu, "CPU", "cpu" },
    { EarSlot::gpu, "GPU", "display" },
    { EarSlot::memory, "Memory", "memorychip" },
    { EarSlot::network, "Network", "network" },
    { EarSlot::systemStats, "Overview", "gauge.with.dots.needle.bottom.50percent" },
    { EarSlot::pin, "Pin Island", "pin.fill" },
};
}

std::string_view title(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].title; }
std::string_view systemImage(EarSlot slot) { return slotNames[static_cast<std::size_t>(slot)].systemImage; }

const CrownLayout& CrownLayout::defaultLayout() {
    static const CrownLayout layout = [] {
        std::set<EarSlot> seen;
        auto left = sanitizedLane({ EarSlot::time, EarSlot::battery }, seen);
        seen.clear();
        auto right = sanitizedLane({ EarSlot::notifications, EarSlot::date }, seen);
        return CrownLayout { std::move(left), std::move(right) };
    }();
    return layout;
}

std::vector<EarSlot> CrownLayout::sanitizedLane(const std::vector<EarSlot>& lane, std::set<EarSlot>& seen) {
    std::vector<EarSlot> out;
    for (EarSlot s : lane) {
        // Checked before seen.insert, so slots past the third are not marked as seen: { time,
        // time, none, date, cpu, gpu } gives time, date, cpu and leaves gpu out of seen.
        if (out.size() == laneCapacity) break;
        if (s == EarSlot::none || !seen.insert(s).second) continue;
        out.push_back(s);
    }
    return out;
}

bool CrownLayout::insert(EarSlot slot, EarPosition lane, std::optional<EarSlot> before) {
    auto& target = lane == EarPosition::left ? left : right;
    const bool holds = std::find(target.begin(), target.end(), slot) != target.end();
    // Both refusals come before remove, so a refused call changes nothing. A full lane that
    // already holds the slot passes, because remove frees its place.
    if (slot == EarSlot::none || (target.size() >= laneCapacity && !holds)) return false;
    remove(slot);
    // Looked up after remove, since erasing invalidates vector iterators. A before that the lane
    // does not hold gives end(), so the slot is appended.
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

std::vector<std::vector<EarSlot>> CrownEditorPane::slotCatalog(const std::vector<EarSlot>& left,
                                                               const std::vector<EarSlot>& right) {
    std::vector<std::vector<EarSlot>> rows {
        { EarSlot::time, EarSlot::notifications }, { EarSlot::date, EarSlot::wifi },
        { EarSlot::battery, EarSlot::bluetooth }, { EarSlot::weather, EarSlot::windows },
        { EarSlot::timer, EarSlot::pin },
    };
    const auto fixed = [&](EarSlot s) {
        // The 5 counts the literal rows above and has to change with them.
        return std::any_of(rows.begin(), rows.begin() + 5, [&](const auto& row) {
            return std::find(row.begin(), row.end(), s) != row.end();
        });
    };
    std::vector<EarSlot> kept;
    for (const auto* lane : { &left, &right })
        for (EarSlot s : *lane)
            if (!fixed(s)) kept.push_back(s);
    // Left { cpu, time } and right { volume, gpu } keep cpu, volume, gpu, which adds the rows {
    // cpu, volume } and { gpu }.
    for (std::size_t i = 0; i < kept.size(); i += 2)
        rows.push_back(i + 1 < kept.size() ? std::vector { kept[i], kept[i + 1] } : std::vector { kept[i] });
    return rows;
}

}
