#pragma once
#include <optional>
#include <string>

#include "Platform/TextShaper.hpp"
#include "UI/Environment.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {


// The keys the view layer itself reads; features declare their own in the same shape.
struct FontKey {
    using Value = Font;
    static Value defaultValue() { return Font::system(13); }
};
struct ForegroundStyleKey {
    using Value = ShapeStyle;
    static Value defaultValue() { return ShapeStyle(primary); }
};
struct LineLimitKey {
    using Value = std::optional<int>;
    static Value defaultValue() { return std::nullopt; }
};
struct TruncationModeKey {
    using Value = Truncation;
    static Value defaultValue() { return Truncation::tail; }
};
struct MinimumScaleFactorKey {
    using Value = double;
    static Value defaultValue() { return 1; }
};
struct AllowsTighteningKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct TrackingKey {
    using Value = double;
    static Value defaultValue() { return 0; }
};
struct MultilineTextAlignmentKey {
    using Value = TextAlignment;
    static Value defaultValue() { return TextAlignment::leading; }
};
struct TextCaseKey {
    using Value = TextCase;
    static Value defaultValue() { return TextCase::none; }
};
struct ColorSchemeKey {
    using Value = ColorScheme;
    static Value defaultValue() { return ColorScheme::dark; }
};
// How controls draw: as in the key window, as in an active one, or dimmed as in an inactive one.
enum class ControlActiveState { key, active, inactive };
struct ControlActiveStateKey {
    using Value = ControlActiveState;
    static Value defaultValue() { return ControlActiveState::key; }
};
struct ReduceMotionKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct DisplayScaleKey {
    using Value = double;
    static Value defaultValue() { return 2; }
};
// Where a help tip shows: below the pointer, or beside the view that has the help (before or after it
// horizontally, centred on it), so a tip in a column of icons covers none of the others.
enum class HelpPlacement { belowPointer, leading, trailing };
struct HelpPlacementKey {
    using Value = HelpPlacement;
    static Value defaultValue() { return HelpPlacement::belowPointer; }
};
struct LocaleKey {
    using Value = std::string;  // an ICU locale name, "en_US"
    static Value defaultValue() { return "en_US"; }
};
struct ContentTransitionKey {
    using Value = ContentTransition;
    static Value defaultValue() { return ContentTransition::identity(); }
};
struct LayoutDirectionKey {
    using Value = LayoutDirection;
    static Value defaultValue() { return LayoutDirection::leftToRight; }
};

}
