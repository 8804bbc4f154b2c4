#pragma once
#include <string>

#include "Tarnwick/IslandContent/EarSlot.hpp"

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
    static bool usesTwelveHourClock(const std::string& locale);
};

}
