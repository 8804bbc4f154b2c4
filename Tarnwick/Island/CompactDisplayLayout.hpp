#pragma once
#include <array>
#include <string>

#include "Tarnwick/Island/EarSlot.hpp"

namespace tarnwick {

class UserDefaults;

// The readouts in the two ears beside the notch at rest. Only compact kinds stand there.
struct CompactDisplayLayout {
    static constexpr const char* defaultsKey = "tarnwick.compactDisplayLayout.v1";

    EarSlot left { EarSlot::time };
    EarSlot right { EarSlot::battery };

    static bool isCompactKind(EarSlot slot);
    static CompactDisplayLayout load(const UserDefaults& defaults);
    void save(UserDefaults& defaults) const;

    bool contains(EarSlot slot) const { return left == slot || right == slot; }
    // A copy with that ear changed; a slot that is no compact kind changes nothing.
    CompactDisplayLayout setting(EarSlot slot, EarPosition side) const;
    CompactDisplayLayout normalized() const;
    bool needsWideLayout(bool showsSeconds, bool batteryIsBeside, const std::string& locale) const;
    bool operator==(const CompactDisplayLayout&) const = default;
};

// The width of one compact readout, in unscaled points.
struct CompactDisplayReadoutMetrics {
    EarSlot slot { EarSlot::none };
    bool showsSeconds { false };
    bool batteryIsBeside { false };
    std::string locale;

    double readoutWidth() const;
    bool isWide() const { return readoutWidth() > 35; }
    // Centres the readout between the outer inset and the notch; against the notch when it does not fit.
    double centeringInset(double earWidth, double outerInset) const;
};

struct CompactIslandReadoutLayout {
    double earWidth { 0 };
    bool showsSeconds { false };
    bool batteryIsBeside { false };
    std::string locale;

    static bool usesTwelveHourClock(const std::string& locale);
    // The labels of the hours 0, 6, 12, 18 and 24, to measure a clock's widest hour text.
    static std::array<std::string, 5> hourLabelSamples(const std::string& locale);
    // The clock column of the activity layout and its gap to the notch, in unscaled points.
    double clockWidth() const { return showsSeconds || usesTwelveHourClock(locale) ? 62 : 35; }
    double clockGap() const { return showsSeconds || usesTwelveHourClock(locale) ? 8 : 14; }
};

// The columns of the compact row on a display without a notch, in unscaled points; no activity column at
// an activity width of 0 or less.
struct ExternalCompactReadoutMetrics {
    double sideWidth { 0 };
    double activityWidth { 0 };
    bool operator==(const ExternalCompactReadoutMetrics&) const = default;
};

}
