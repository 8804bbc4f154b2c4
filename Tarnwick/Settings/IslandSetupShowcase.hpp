#pragma once
#include <array>
#include <optional>
#include <random>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Two rows of widget samples drifting sideways without end, faded at both ends; still under Reduce Motion.
struct SetupWidgetShowcase {
    struct Slot {
        int id { 0 };
        GlanceWidgetDemoEntry entry {};
        double start { 0 };  // unscaled, from the start of the pass
    };
    struct Row {
        std::vector<Slot> slots;
        double cycleWidth { 0 };  // one pass, gaps included
        double speed { 0 };       // points a second
        bool movesRight { false };
    };
    static constexpr double rowHeight = 150, gap = 12, cullMargin = 150;

    static double slotWidth(int span);
    static Row makeRow(const std::vector<GlanceWidgetDemoEntry>& entries, double speed, bool movesRight);
    // The two rows, built once.
    static const std::array<Row, 2>& rows();
    // The row's offset in unscaled points `elapsed` seconds after it came on screen at phase `startingProgress`.
    static double driftOffset(const Row& row, bool animates, double startingProgress, double elapsed);
    // Whether a slot at `x` (unscaled, in the row's band) of width `width` draws its widget.
    static bool drawsSlot(double x, double width, double visibleWidth, bool nearWrap, double cycleWidth);
    // The generator each row's starting phase is drawn from as it comes on screen; tests seed it.
    static std::mt19937& phaseGenerator();

    // One drifting row; its origin and phase start afresh each time it comes on screen.
    struct RowView {
        const Row* row { nullptr };
        std::optional<double> fixedPhase {};
        ui::State<Date> epoch { Date::now() };
        ui::State<double> startingProgress { 0 };
        ui::View body(const ui::Environment& env) const;
        TARNWICK_VIEW_MODIFIERS
    };

    // A phase of the test pictures' choosing in place of the random one.
    std::optional<double> fixedPhase {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
