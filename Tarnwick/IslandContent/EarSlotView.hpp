#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class IslandViewModel;

// The size class of a readout: the large form and the small one.
enum class EarSlotStyle { featured, compact };

// The colour of a readout's symbol or text: the primary colour at an opacity, or one of the fixed ones.
struct EarSlotTint {
    enum class Kind { primary, amber, hot, red };
    Kind kind { Kind::primary };
    double opacity { 1 };

    static EarSlotTint primary(double opacity) { return { Kind::primary, opacity }; }
    static EarSlotTint amber() { return { Kind::amber, 1 }; }
    static EarSlotTint hot() { return { Kind::hot, 1 }; }
    static EarSlotTint red() { return { Kind::red, 1 }; }
    ui::ShapeStyle style() const;
    bool operator==(const EarSlotTint&) const = default;
};

// What one readout shows, decided from the model before anything is drawn.
struct EarSlotReadout {
    enum class Form {
        nothing,        // an empty view
        glyph,          // one lane glyph standing for the readout
        text,           // the value as one line
        row,            // the symbol, then the value
        icon,           // the symbol alone
        timerRow,       // the timer symbol, then the timer text
        notifications,  // the bell with its badge
        batteryGlyph,   // the battery glyph
        twoLine,        // weekday over date
    };
    Form form { Form::nothing };
    std::string symbol {};
    std::string value {};
    EarSlotTint tint { EarSlotTint::primary(0.95) };
    bool monospacedDigits { false };
    // Set where the readout is one element with a label of its own.
    std::optional<std::string> accessibilityLabel {};
    std::string accessibilityValue {};
    int badge { 0 };  // notifications: the unread count

    bool operator==(const EarSlotReadout&) const = default;
};

// The readout of one ear slot, live from the view model and the one service its slot reads. It takes no
// input and has no animation of its own: callers wrap it in their own buttons and lanes.
struct EarSlotView {
    std::shared_ptr<IslandViewModel> model;
    EarSlot slot { EarSlot::none };
    EarSlotStyle style { EarSlotStyle::compact };
    ui::Alignment alignment { ui::Alignment::center };
    double scale { 1 };
    bool isPinned { false };
    bool usesIconFallback { false };
    std::optional<CrownReadoutMode> readoutModeOverride {};

    struct Metrics {
        double valueFont, labelFont, symbol, spacing, rowTextOpacity, timerTextOpacity, bell, bellWidth, bellHeight,
            batteryHeight;
    };
    static Metrics metrics(EarSlotStyle style);

    CrownReadoutMode effectiveReadoutMode() const;
    std::string glyphSymbolName() const;
    std::string accessibilityValueText() const;
    // What the readout shows now.
    EarSlotReadout readout() const;

    // 0.426 → "43%": not finite counts as 0, clamped to 0...1.
    static std::string percentText(double fraction);
    // Hot above 0.85, amber above 0.6, else primary 0.85.
    static EarSlotTint loadTint(double fraction);
    // The output volume as a whole percent; "—" for a level that is not a number.
    static std::string volumeText(double volume);

    ui::View textReadout(const std::string& value, const ui::Environment& env) const;
    ui::View iconReadout(const std::string& symbol, EarSlotTint tint, const ui::Environment& env) const;
    ui::View iconValueRow(const std::string& symbol, const std::string& value, EarSlotTint tint,
                          const ui::Environment& env) const;
    ui::View timerReadout(const EarSlotReadout& r, const ui::Environment& env) const;
    ui::View notificationsReadout(const EarSlotReadout& r, const ui::Environment& env) const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

private:
    bool textMode() const { return effectiveReadoutMode() == CrownReadoutMode::text; }
    std::optional<std::string> timerText() const;
    ui::View draw(const EarSlotReadout& r, const ui::Environment& env) const;
};

}
