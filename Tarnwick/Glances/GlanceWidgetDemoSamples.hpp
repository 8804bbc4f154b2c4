#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoPrimitives.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The sample of every widget kind: fixed content, no service, no timer, no input. The layout scale, the
// colour scheme, the locale and the glass switch come from the environment.

struct DemoClock {
    bool isWide { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    static constexpr double dayShare = 581.0 / 1440.0;  // 09:41
};

struct DemoBattery {
    bool isWide { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};
std::vector<ui::Color> batteryGreens(ui::ColorScheme scheme);

struct DemoLevel {
    bool isWide { false };
    double value { 0 };
    std::string label;
    std::string wideLabel;
    std::string glyph;
    ui::Color labelColor;
    std::vector<ui::Color> colors;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    // The fraction as a whole percentage, halves away from zero; "—" for a figure that is not finite.
    static std::string percentText(double value);
};

struct DemoWeather {
    struct Day {
        std::string label;
        std::string symbol;
        double low { 0 };
        double high { 0 };
    };
    bool isWide { false };
    std::vector<Day> days;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The left column's unscaled width for a tile of unscaled width `width`.
    static double leftColumnWidth(double width, bool isWide);
    // Where a day's fill starts and how long it is on a track of unscaled width `track` (54° to 78°).
    struct RangeBar {
        double x { 0 };
        double width { 0 };
    };
    static RangeBar rangeBar(double low, double high, double track);
    // A row temperature: the fraction dropped; empty for one that is not finite or beyond whole numbers.
    static std::string temperatureText(double value);
};

struct DemoNowPlaying {
    bool isWide { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

struct DemoToday {
    bool isWide { false };
    bool monthOnly { false };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    // 10:00 to 10:30 on the sample day, upper-cased, joined by an en dash.
    static std::string timeRangeText(Date sample, const Calendar& calendar, const std::string& locale);
};

struct DemoTimer {
    bool isWide { false };
    bool running { false };
    std::vector<int> presets;
    std::vector<ui::Color> fillColors;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    static constexpr double elapsedShare = 0.252;
    static std::string endTimeText(Date sample, const std::string& locale, const std::string& timeZone);
};

struct DemoVitals {
    struct Metric {
        std::string label;
        double value { 0 };
        ui::Color tint;
    };
    bool isWide { false };
    std::vector<Metric> metrics;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    // The fixed load history of a reading's position; empty past the third.
    static std::vector<double> history(std::size_t position);
};

struct DemoHome {
    int span { 1 };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    struct Accessory {
        std::string name;
        std::string compactName;
        std::string symbol;
        std::string state;
        std::optional<ui::Color> tint;
        bool thermostat { false };
        std::optional<double> brightness;
    };
    // The wash of an accessory's chip or tile before the tile's own opacity.
    static ui::Color baseWash(const Accessory& accessory, bool glass, int span, ui::ColorScheme scheme);
    // The dashboard's thermostat column and tile row widths for an unscaled inner width.
    struct Dashboard {
        double thermostat { 0 };
        double tiles { 0 };
    };
    static Dashboard dashboard(double innerWidth);
};

struct DemoShortcuts {
    struct Icon {
        ui::Color color;
        std::string symbol;
    };
    int span { 1 };
    std::vector<Icon> icons;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    struct Layout {
        int columns { 1 };
        int shown { 0 };
        int rows { 1 };
        double side { 1 };
        double gridHeight { 1 };
    };
    // For an unscaled offered size.
    static Layout layout(double width, double height, int span, int count);
};

struct DemoReminders {
    int span { 1 };
    std::vector<std::string> items;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    static std::string dueText(std::size_t position, Date sample, const Calendar& calendar, const std::string& locale);
};

struct DemoClipboard {
    int span { 1 };
    std::vector<std::string> titles;
    std::vector<std::string> sources;
    std::vector<std::string> ages;
    std::vector<std::string> symbols;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
    static double leftWidth(double width);
};

struct DemoPlaceholder {
    GlanceModule module { GlanceModule::nextMeeting };
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A list read by position: past its end, an empty text.
const std::string& demoItem(const std::vector<std::string>& list, std::size_t position);

}
