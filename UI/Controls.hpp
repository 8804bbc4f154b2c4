#pragma once
// Buttons, toggles, sliders, steppers, pickers and progress views, built from views and gestures.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Gestures.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick::ui {

enum class ButtonRole { none, destructive, cancel };
enum class ControlSize { regular, small, mini };

// What a button style sees of the button it draws.
struct ButtonStyleConfiguration {
    View label;
    ButtonRole role { ButtonRole::none };
    bool isPressed { false };
    bool isHovered { false };
    bool isEnabled { true };
    bool isFocused { false };
};
using ButtonStyle = std::function<View(const ButtonStyleConfiguration&)>;
namespace buttonStyle {
ButtonStyle automatic();  // bordered
ButtonStyle plain();
ButtonStyle borderless();
ButtonStyle bordered();
ButtonStyle borderedProminent();
}
struct ButtonStyleKey {
    using Value = ButtonStyle;
    static Value defaultValue() { return buttonStyle::automatic(); }
};
struct ControlSizeKey {
    using Value = ControlSize;
    static Value defaultValue() { return ControlSize::regular; }
};
// The accent of controls that show one (a slider's track, a prominent button, a switch that is on).
// Whether toggles, sliders and pickers show their titles; set with View::labelsHidden(). A hidden label still
// names the control for accessibility.
struct LabelsHiddenKey {
    using Value = bool;
    static Value defaultValue() { return false; }
};
struct TintKey {
    using Value = Color;
    static Value defaultValue() { return Color(0.04, 0.52, 1.0); }
};

// Runs its action when released over it; its style sees hover, press, enablement and focus.
struct Button {
    Button(View label, std::function<void()> action, ButtonRole role = ButtonRole::none)
        : label(std::move(label)), action(std::move(action)), role(role) {}
    Button(const std::string& title, std::function<void()> action, ButtonRole role = ButtonRole::none);

    View label;
    std::function<void()> action;
    ButtonRole role;
    State<bool> pressed { false };
    State<bool> hovered { false };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

enum class ToggleStyle { switchStyle, checkbox };
// Without a title (or with labels hidden) it is only as wide as its switch or box; untitled, it leaves its
// accessibility label to the view around it and says its state as the value.
struct Toggle {
    std::string title;
    Binding<bool> isOn;
    ToggleStyle style { ToggleStyle::switchStyle };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A value in `range`, moved by dragging along the track or, once clicked, by the arrow keys; with a step it
// lands on multiples of it. `onEditingChanged` says true when a drag or key change begins and false when it ends.
struct Slider {
    Binding<double> value;
    double minimum { 0 };
    double maximum { 1 };
    std::optional<double> step {};
    std::function<void(bool)> onEditingChanged {};
    std::string title {};  // shown before the track
    // Sees the keys first while it has the focus; what it leaves ignored, the slider steps by.
    std::function<KeyPressResult(const KeyPress&)> keyHandler {};
    State<bool> editing { false };
    State<bool> focused { false };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // The value a drag at `fraction` of the track stands for.
    double valueAt(double fraction) const;
    // What one arrow key press moves: the step, or a twentieth of the range without one.
    double keyStep() const;
    // Moves by `steps` key steps within the range; false when the value stays where it is.
    bool stepBy(int steps) const;
};

struct Stepper {
    std::string title;
    Binding<double> value;
    double step { 1 };
    double minimum { -1e300 };
    double maximum { 1e300 };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

enum class PickerStyle { menu, segmented, inlineStyle };
struct PickerOption {
    std::string tag;
    std::string title;
    std::string symbolName {};
    std::string help {};  // shown for a segment
};
struct Picker {
    std::string title;
    Binding<std::string> selection;
    std::vector<PickerOption> options;
    PickerStyle style { PickerStyle::menu };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// A spinner without a value, a bar with one (0...1), or with `circular` a ring filled to the value.
struct ProgressView {
    std::optional<double> value {};
    bool circular { false };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Return (the default action) or Escape (the cancel action) pressing a button from anywhere in its window,
// as a window's default and cancel buttons take them; nothing while `isEnabled` is false.
enum class KeyboardShortcut { defaultAction, cancelAction };
View keyboardShortcut(View button, KeyboardShortcut shortcut, std::function<void()> action, bool isEnabled = true);

// A title with a chevron that shows or hides its content; collapsed at first unless bound otherwise.
struct DisclosureGroup {
    std::string title;
    View content;
    std::optional<Binding<bool>> isExpanded {};
    State<bool> ownExpanded { false };
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// Text the user can take: a secondary click offers to copy it to the pasteboard.
struct SelectableText {
    std::string text;
    View body(const Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
