/*
 * Loads, repairs and saves which readout stands in each ear, and works out how much room a readout
 * takes. Stored values pass through loadEar and then normalized, and changes pass through
 * normalized too, so an unusable left ear becomes the time and an unusable right ear the battery.
 * One width table in readoutWidth feeds both the choice of the wide layout and the centring, which
 * keeps the two in step. The clock's width also depends on whether the locale uses a twelve-hour
 * clock.
 */
#include "Tarnwick/Island/CompactDisplayLayout.hpp"

#include <algorithm>

#include "Foundation/Date.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/UserDefaults.hpp"

namespace tarnwick {

namespace {
// A stored ear: a compact kind's name, or (the older form) a list whose first compact name wins.
EarSlot loadEar(const PlistValue* value, EarSlot fallback) {
    if (!value) return fallback;
    if (const std::string* name = value->string()) {
        const auto slot = fromRaw<EarSlot>(*name);
        return slot && CompactDisplayLayout::isCompactKind(*slot) ? *slot : fallback;
    }
    const PlistValue::Array* list = value->array();
    if (!list) return fallback;
    // An empty list is a stored choice of no readout, unlike a missing value, which brings the
    // fallback.
    if (list->empty()) return EarSlot::none;
    // One entry that is no string rejects the whole list, even after a valid name. The loop below
    // relies on this when it dereferences string() unchecked.
    const bool allStrings = std::all_of(list->begin(), list->end(), [](const auto& v) { return v.string(); });
    if (!allStrings) return fallback;
    for (const auto& entry : *list)
        if (const auto slot = fromRaw<EarSlot>(*entry.string()); slot && CompactDisplayLayout::isCompactKind(*slot))
            return *slot;
    return fallback;
}
}

// A kind added to EarSlot is refused until it is listed here, and takes the default width in
// readoutWidth unless it gets a case there.
bool CompactDisplayLayout::isCompactKind(EarSlot slot) {
    switch (slot) {
    case EarSlot::none:
    case EarSlot::notifications:
    case EarSlot::time:
    case EarSlot::date:
    case EarSlot::battery:
    case EarSlot::weather:
    case EarSlot::timer: return true;
    default: return false;
    }
}

CompactDisplayLayout CompactDisplayLayout::load(const UserDefaults& defaults) {
    CompactDisplayLayout layout;
    const auto stored = defaults.dictionary(defaultsKey);
    if (!stored) return layout;
    // The returned pointer points into stored, so it is good only while that local lives.
    const auto entry = [&](const char* key) {
        const auto it = stored->find(key);
        return it == stored->end() ? nullptr : &it->second;
    };
    layout.left = loadEar(entry("left"), EarSlot::time);
    layout.right = loadEar(entry("right"), EarSlot::battery);
    return layout.normalized();
}

// Writes one plain name per ear, the form loadEar tries first; the list form is only read.
void CompactDisplayLayout::save(UserDefaults& defaults) const {
    defaults.set(defaultsKey, PlistValue::Dictionary { { "left", std::string(toRaw(left)) },
                                                       { "right", std::string(toRaw(right)) } });
}

CompactDisplayLayout CompactDisplayLayout::setting(EarSlot slot, EarPosition side) const {
    // This check has to come before the write. Otherwise normalized would replace the refused slot
    // with the side's default, and a weather readout on the left would turn into the time.
    if (!isCompactKind(slot)) return *this;
    CompactDisplayLayout copy = *this;
    (side == EarPosition::left ? copy.left : copy.right) = slot;
    return copy.normalized();
}

CompactDisplayLayout CompactDisplayLayout::normalized() const {
    return { isCompactKind(left) ? left : EarSlot::time, isCompactKind(right) ? right : EarSlot::battery };
}

bool CompactDisplayLayout::needsWideLayout(bool showsSeconds, bool batteryIsBeside, const std::string& locale) const {
    return CompactDisplayReadoutMetrics { left, showsSeconds, batteryIsBeside, locale }.isWide()
        || CompactDisplayReadoutMetrics { right, showsSeconds, batteryIsBeside, locale }.isWide();
}

double CompactDisplayReadoutMetrics::readoutWidth() const {
    switch (slot) {
    // The conditional binds last, so either seconds or a twelve-hour clock gives 62. 35 is also
    // the limit in isWide, which makes 35 itself narrow.
    case EarSlot::time: return showsSeconds || CompactIslandReadoutLayout::usesTwelveHourClock(locale) ? 62 : 35;
    case EarSlot::date:
    case EarSlot::weather:
    case EarSlot::timer: return 62;
    case EarSlot::battery: return batteryIsBeside ? 67 : 35;
    case EarSlot::none: return 0;
    default: return 35;
    }
}

double CompactDisplayReadoutMetrics::centeringInset(double earWidth, double outerInset) const {
    // With an ear of 100, an outer inset of 10 and a readout of 62, the inset is 14. With an ear
    // of 60 the result would be -6 and is held at 0.
    return std::max((earWidth - outerInset - readoutWidth()) * 0.5, 0.0);
}

bool CompactIslandReadoutLayout::usesTwelveHourClock(const std::string& locale) {
    return text::usesTwelveHourClock(locale);
}

std::array<std::string, 5> CompactIslandReadoutLayout::hourLabelSamples(const std::string& locale) {
    static constexpr int hours[] = { 0, 6, 12, 18, 24 };
    std::array<std::string, 5> labels;
    if (usesTwelveHourClock(locale)) {
        // The reference date is midnight GMT, so whole-hour offsets give the wanted hours only
        // when formatted in GMT. Hour 24 wraps to midnight here and repeats the first label, while
        // the other branch passes 24 on as it is.
        const auto format = text::DateFormatter::withTemplate("ha", locale, "GMT");
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i] = format.string(Date::fromTimeIntervalSinceReferenceDate((hours[i] % 24) * 3600.0));
    } else {
        for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = text::integerText(hours[i], 2, locale);
    }
    return labels;
}

}
