#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Settings/SettingsPalette.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// How a subordinate row or a warning action is coloured.
enum class SettingsRowTone { setting, attention, failure };

// The colour of a tone's symbol and title, its title weight and its row background (none for setting).
ui::ShapeStyle settingsToneStyle(SettingsRowTone tone, const ui::Environment& env);
ui::Weight settingsToneWeight(SettingsRowTone tone);
std::optional<ui::Color> settingsToneBackground(SettingsRowTone tone, const ui::Environment& env);

// One recovery action of a warning button.
struct SettingsWarningAction {
    std::string id;
    std::string icon;
    std::string title;
    std::string subtitle;
    SettingsRowTone tone { SettingsRowTone::setting };
    std::function<void()> action;
};

// What a warning button shows and offers.
struct SettingsWarningConfiguration {
    std::string context;
    std::vector<SettingsWarningAction> actions;
    std::string label;
    // "context: label", the tooltip and the accessibility label.
    std::string summary() const { return context + ": " + label; }
    // The titles of the actions joined by ", ", the accessibility value.
    std::string actionTitles() const;
};

// The explanation of a setting behind a small info mark.
struct SettingsInfoButton {
    std::string text;
    std::optional<std::string> context;
    ui::State<bool> showing { false };
    // "About <context>", or "More information" without one.
    static std::string accessibilityLabelFor(const std::optional<std::string>& context);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A short state (such as a missing permission) that opens the actions that recover from it.
struct SettingsWarningButton {
    SettingsWarningConfiguration configuration;
    ui::State<bool> showing { false };
    // What a row of the popover runs: the popover closes at once, the action on the next main-queue turn.
    static std::function<void()> closingAction(ui::Binding<bool> showing, std::function<void()> action);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The row of every settings page: symbol, title, value, info and warning marks, then the trailing control.
struct SettingsCardRow {
    std::string title;
    std::optional<std::string> icon {};
    std::optional<std::string> info {};
    bool usesBluetoothLogo { false };
    std::optional<std::string> value {};
    std::optional<SettingsWarningConfiguration> warning {};
    ui::View trailing {};
    static constexpr double minimumHeight = 52;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// An indented row under a card row, tinted by its tone.
struct SettingsSubordinateRow {
    std::string icon;
    std::string title;
    std::optional<std::string> subtitle {};
    SettingsRowTone tone { SettingsRowTone::setting };
    ui::View trailing {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A subordinate row that runs an action, with a chevron.
struct SettingsActionSubrow {
    std::string icon;
    std::string title;
    std::optional<std::string> subtitle {};
    SettingsRowTone tone { SettingsRowTone::setting };
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The settings switch; `blocked` (on, but needing a permission or a setup step) changes only its hint.
struct SettingsSwitch {
    ui::Binding<bool> isOn;
    bool enabled { true };
    bool blocked { false };
    // Said as the switch's accessibility label when set.
    std::string spokenLabel {};
    // Said as the hint when not blocked.
    std::string spokenHint {};
    static constexpr const char* blockedHint = "Enabled, but permission or setup is required.";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A small glass button with a title.
struct SettingsGlassButton {
    std::string title;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A small square glass button with a symbol.
struct SettingsGlassIconButton {
    std::string systemImage;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A full-width line of secondary text.
struct SettingsNoteLine {
    std::string text;
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The divider of settings menus and popovers, inset 12 at each end.
struct SettingsPopoverDivider {
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The shared helpers of the settings pages.
inline ui::HierarchicalStyle settingsSecondaryTextColor() { return SettingsPalette::shared().secondaryText; }
inline const SettingsAppearanceColor& settingsAttentionColor() { return SettingsPalette::shared().attention; }
inline const SettingsAppearanceColor& settingsFailureColor() { return SettingsPalette::shared().failure; }
inline ui::HierarchicalStyle settingsControlFill() { return SettingsPalette::shared().glassButtonFill; }
inline const SettingsAppearanceColor& settingsControlOutline() { return SettingsPalette::shared().glassButtonStroke; }
inline const SettingsAppearanceColor& settingsFieldOutline() { return SettingsPalette::shared().trackStroke; }
// The compact text button: the title at 12.5 medium, 11 either side, 27 high, on the control fill.
ui::View settingsTextButton(const std::string& title, std::function<void()> action);
// A plain button of a symbol in the settings' icon look.
ui::View settingsIconButton(const std::string& systemImage, std::function<void()> action,
                            const std::string& accessibilityLabel = {});
// A 0.5-high line in the divider colour, inset 12 at each end.
ui::View settingsInsetHairline();
// Secondary text at 12.5 over the full width, leading-aligned.
ui::View settingsNoteText(const std::string& text);

// Runs `action` on the next turn of the main queue, after a popover's own state change.
void settingsRunNextTurn(std::function<void()> action);

}
