#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Tarnwick/EdgeDock/EdgeDockDragItem.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// The compact content of a bottom-dock face whose value has a face of its own: it picks the face view for
// the value, frames it 148 by 58, hands control presses to `perform` and keeps the short success mark of
// a confirmed run. Without `perform` every control keeps its look and takes no input.
struct EdgeDockContentFace {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    EdgeDockWidgetValue value;
    std::string title;
    bool isQuiet { false };
    platform::Color urgentInk;
    std::function<void(const EdgeDockFaceAction&)> perform;
    std::optional<std::function<EdgeDockDragItem()>> dragItem;
    ui::State<std::optional<EdgeDockFaceAction>> confirmed { std::nullopt };

    static constexpr double successMarkSeconds = 1.5;

    static double trailingPadding(EdgeDockWidget widget) { return widget == EdgeDockWidget::deviceBatteries ? 12 : 8; }
    // Runs the action at once, then shows its success mark for 1.5 s; a later run neither cancels nor
    // extends an earlier mark's reset.
    void performAndConfirm(const EdgeDockFaceAction& action) const;
    // The two texts a context line chooses from: the whole text, else the part before the first " · ".
    static std::pair<std::string, std::string> contextTexts(const std::string& text);

    ui::View contextLine(const std::string& text, const std::optional<ui::ShapeStyle>& ink, ui::Weight weight,
                         const ui::Environment& env) const;
    ui::View titleLine(ui::Truncation truncation, const ui::Environment& env) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A glyph in a capsule (a circle when `height` is absent); filled: a coloured capsule with a white glyph.
// Without an action it looks the same but never hovers and takes no press.
struct EdgeDockFaceButton {
    std::string symbol;
    std::string label;
    double width { 24 };
    std::optional<double> height;
    double glyph { 10 };
    std::optional<platform::Color> tint;
    bool isFilled { false };
    ui::Color rest { ui::Color::clear };
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    // The capsule's fill: its colour (none: the primary colour) and opacity.
    struct Fill {
        std::optional<platform::Color> color;
        double opacity { 1 };
    };
    Fill fill(bool hovered) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A timer preset chip: the short duration on a faint orange rounded rectangle.
struct EdgeDockPresetChip {
    std::string title;
    std::string label;
    platform::Color ink;
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    // 5 → "5m", 120 → "2h", 90 → "1h30".
    static std::string shortDuration(std::int64_t minutes);
    static std::string spokenLabel(std::int64_t minutes);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A square tile with a picture or a symbol; while hovered (and only with an action) a small badge.
struct EdgeDockTileButton {
    std::optional<platform::Bitmap> image;
    std::string symbol;
    std::string badge;
    std::string label;
    double size { 32 };
    std::optional<platform::Color> tint;
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A ring with a track and an arc from the top, clockwise; a battery ring never draws less than 2 %.
ui::View edgeDockBatteryRing(double level, const std::string& symbol, platform::Color tint, double size, double lineWidth,
                             double glyph, const ui::Environment& env);
ui::View edgeDockProgressRing(double progress, platform::Color tint, double size, double lineWidth, const ui::Environment& env);
// Where a ring's arc ends for a level: at least 2 % for a battery, none for progress; never past 1.
double edgeDockRingArcEnd(double level, bool isBattery);

// Makes content draggable out of the dock when `item` is set; unchanged otherwise.
ui::View edgeDockDragOut(ui::View content, std::optional<std::function<EdgeDockDragItem()>> item);

}
