#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The pieces every widget sample is drawn from. Sizes and trackings are unscaled: the views apply the
// layout factor themselves.

// A small one-line label, shrinking to 0.75 before it truncates.
struct DemoMicro {
    std::string text;
    double size { 9 };
    ui::Weight weight { ui::Weight::regular };
    double nominalTracking { 0 };  // the letter spacing is 0.6 of it
    ui::Color color { ui::Color::white };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The large figure or word of a sample: semibold, tight, shrinking to 0.6 before it truncates.
struct DemoHero {
    std::string text;
    double size { 38 };
    ui::Color color { ui::Color::white };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A symbol in a faint 27-point circle.
struct DemoCornerGlyph {
    std::string systemImage;
    std::optional<ui::Color> tint {};

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A 13-point flat band, filled from the leading edge over `fraction` of the width.
struct DemoStrip {
    double fraction { 0 };
    std::vector<ui::Color> colors;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A 4-point capsule rail, filled from the leading edge over `fraction` of the width.
struct DemoProgressRail {
    double fraction { 0 };
    std::vector<ui::Color> colors;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// 22 September 2026, 09:41, formed once by the current calendar and kept for the life of the process.
Date demoSampleDate();
// The same moment formed by `calendar` (the Gregorian calendar of the system's zone where it cannot).
Date demoSampleDate(const Calendar& calendar);
// `hour`:`minute`:00 on the day of `date` in `calendar`; a skipped wall time resolves forward.
Date demoTimeOnDay(Date date, int hour, int minute, const Calendar& calendar);
// The hour and minute of `date` as the locale writes them (with its AM/PM marker where it uses one).
std::string demoTimeText(Date date, const std::string& locale, const std::string& timeZone);

}
