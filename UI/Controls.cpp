/*
 * Builds each control out of simpler views. A body reads the bound value and the environment,
 * draws that value, and attaches closures that write a new value back through the same binding.
 * Those closures run after body has returned, so they hold copies of the bindings, states and
 * callbacks instead of references to locals. Buttons hand their look to a style function taken
 * from the environment, which receives a snapshot of role, press, hover, enablement and focus. The
 * slider sends both drags and arrow keys through one value calculation, so they share the same
 * range and steps.
 */
#include "UI/Controls.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Containers.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Image.hpp"
#include "UI/Presentation.hpp"
#include "UI/Shape.hpp"
#include "UI/Stacks.hpp"
#include "UI/Text.hpp"
#include "UI/TextEditing.hpp"
#include "Platform/Pasteboard.hpp"

namespace tarnwick::ui {

namespace {

const Color destructiveRed(1.0, 0.23, 0.19);

double dimmed(bool enabled) { return enabled ? 1.0 : 0.4; }

// A control with its title before it, unless it has none or labels are hidden; the title names it either way.
View labelled(const std::string& title, View control, const Environment& env) {
    // With no title there is nothing to name the control by, so it goes back without an
    // accessibility label.
    if (title.empty()) return control;
    if (env.get<LabelsHiddenKey>()) return control.accessibilityLabel(title);
    return HStack({ Text(verbatim, title), std::move(control) });
}

// Press wins over hover, so a button held under the pointer gets 0.75 and not 1.1. Callers
// multiply this into the opacity of the fill and leave its colour alone.
double bezelBrightness(const ButtonStyleConfiguration& c) { return c.isPressed ? 0.75 : c.isHovered ? 1.1 : 1.0; }

View bezel(const ButtonStyleConfiguration& c, const ShapeStyle& fill, const ShapeStyle& text) {
    // The padding comes before the background, so the plate covers the label plus 10 on each side
    // and 4 above and below.
    View v = c.label.foregroundStyle(text)
                 .padding(Edge::horizontal, 10)
                 .padding(Edge::vertical, 4)
                 .background(RoundedRectangle(6).fill(fill));
    // Added before the opacity below, so the ring fades with the label and plate.
    if (c.isFocused) v = v.overlay(RoundedRectangle(6).stroke(ShapeStyle(TintKey::defaultValue()), 2));
    return v.opacity(dimmed(c.isEnabled));
}

}

namespace buttonStyle {
ButtonStyle automatic() { return bordered(); }
ButtonStyle plain() {
    // Pressed is tested first, yet a disabled button still shows at 0.4, because Button::body
    // never reports one as pressed.
    return [](const ButtonStyleConfiguration& c) { return c.label.opacity(c.isPressed ? 0.6 : dimmed(c.isEnabled)); };
}
ButtonStyle borderless() {
    return [](const ButtonStyleConfiguration& c) {
        // Only the destructive role has its own colour; cancel looks the same as none.
        return c.label.foregroundStyle(ShapeStyle(c.role == ButtonRole::destructive ? destructiveRed : TintKey::defaultValue()))
            .opacity(c.isPressed ? 0.6 : dimmed(c.isEnabled));
    };
}
// The scheme's content colour on a faint plate of it: light text on dark, dark text on light.
ButtonStyle bordered() {
    return [](const ButtonStyleConfiguration& c) {
        const ShapeStyle text = c.role == ButtonRole::destructive ? ShapeStyle(destructiveRed) : ShapeStyle(primary);
        // The factor scales the plate's faintness: 1.6 at rest, 1.6 * 1.1 = 1.76 under the pointer
        // and 1.6 * 0.75 = 1.2 while pressed.
        return bezel(c, ShapeStyle(quaternary.opacity(1.6 * bezelBrightness(c))), text);
    };
}
ButtonStyle borderedProminent() {
    return [](const ButtonStyleConfiguration& c) {
        // Here the role colours the plate, and the label stays white for every role.
        const Color fill = c.role == ButtonRole::destructive ? destructiveRed : TintKey::defaultValue();
        return bezel(c, ShapeStyle(fill.opacity(bezelBrightness(c))), ShapeStyle(Color(1, 1, 1)));
    };
}
}

Button::Button(const std::string& title, std::function<void()> action, ButtonRole role)
    : Button(Text(verbatim, title), std::move(action), role) {}

View Button::body(const Environment& env) const {
    const bool enabled = env.get<IsEnabledKey>();
    // The values follow the field order of ButtonStyleConfiguration. Press and hover are masked by
    // enablement, so a button disabled in mid-press stops looking pressed even though its state
    // still says so.
    ButtonStyleConfiguration config { label, role, pressed.get() && enabled, hovered.get() && enabled, enabled, env.get<IsFocusedKey>() };
    // The gesture closures set these copies, and the next body reads the members, so both must
    // refer to the same stored state.
    auto pressedState = pressed;
    auto hoveredState = hovered;
    auto act = action;
    return env.get<ButtonStyleKey>()(config)
        .contentShape(Rectangle())
        .gesture(PressGesture()
                     .onPressingChanged([pressedState](bool p) { pressedState.set(p); })
                     .onEnded([act](bool inside) {
                         // A release outside the button cancels the press. An empty action is
                         // allowed and does nothing.
                         if (inside && act) act();
                     }))
        .onHover([hoveredState](bool h) { hoveredState.set(h); })
        .accessibilityElement(AccessibilityChildBehavior::combine)
        .accessibilityAddTraits(AccessibilityTraits::isButton())
        .accessibilityAction([act, enabled] {
            // Uses enablement as it stood when body ran.
            if (enabled && act) act();
        });
}

// The off track in the primary colour of the scheme, strong enough that the white knob and the track stand
// apart from each other and from the panel behind.
namespace {
Color switchOffTrack(ColorScheme scheme) { return scheme == ColorScheme::light ? Color::gray(0, 0.26) : Color::gray(1, 0.34); }
}

View Toggle::body(const Environment& env) const {
    const bool on = isOn.get();
    const Color tint = env.get<TintKey>();
    View control;
    if (style == ToggleStyle::switchStyle) {
        // The knob is 16 wide with 1 of padding all round, which makes 18, exactly the height of
        // the track. Switching the alignment moves it 32 - 18 = 14 across.
        control = ZStack(on ? Alignment::trailing : Alignment::leading, {
            Capsule().fill(ShapeStyle(on ? tint : switchOffTrack(env.get<ColorSchemeKey>()))),
            Circle().fill(ShapeStyle(Color(1, 1, 1))).frame(size(16, 16)).padding(1),
        }).frame(size(32, 18));
    } else {
        control = ZStack({
            RoundedRectangle(3).fill(ShapeStyle(on ? tint : Color::gray(1, 0.12))),
            on ? View(Image::system("checkmark").foregroundStyle(ShapeStyle(Color(1, 1, 1))).font(Font::system(10, Weight::bold))) : View(),
        }).frame(size(14, 14));
    }
    // The tap reads the binding afresh instead of using `on`, so two taps before the next body
    // flip it twice and not once.
    auto binding = isOn;
    // A checkbox stands before its title, while a switch is pushed to the far end by the spacer.
    View row = title.empty() || env.get<LabelsHiddenKey>() ? control
             : style == ToggleStyle::checkbox            ? HStack({ control, Text(verbatim, title) })
                                                         : HStack({ Text(verbatim, title), Spacer(), control });
    // The shape wraps the whole row, so a tap on the title or the gap flips the toggle as well.
    row = row.contentShape(Rectangle())
              .onTapGesture([binding] { binding.set(!binding.get()); })
              .opacity(dimmed(env.get<IsEnabledKey>()));
    // Only an empty title matters here: one that is merely hidden still gives a label such as
    // "Mute: on".
    if (title.empty()) return row.accessibilityValue(on ? "on" : "off");
    return row.accessibilityLabel(title + (on ? ": on" : ": off"));
}

double Slider::valueAt(double fraction) const {
    // Needs minimum <= maximum, as std::clamp is undefined otherwise.
    double v = minimum + std::clamp(fraction, 0.0, 1.0) * (maximum - minimum);
    // Steps count from the minimum, not from zero: from 1 to 10 by 4, fraction 0.5 gives 5.5,
    // which snaps to 5. A missing, zero or negative step leaves the value continuous.
    if (step && *step > 0) v = minimum + std::round((v - minimum) / *step) * *step;
    // Rounding can overshoot the end: from 0 to 10 by 4, fraction 1 rounds 2.5 steps up to 3,
    // which is 12, and comes back to 10.
    return std::clamp(v, minimum, maximum);
}

// Without a step, a range of 0 to 1 moves by 0.05 for each key press.
double Slider::keyStep() const { return step && *step > 0 ? *step : (maximum - minimum) / 20; }

bool Slider::stepBy(int steps) const {
    const double before = value.get();
    double next = std::clamp(before + steps * keyStep(), minimum, maximum);
    // Brings a value that was off the steps back onto them: from 0 to 10 by 4, a value of 5 moves
    // to 9 and then snaps to 8. An empty range passes 0 to avoid dividing by zero.
    if (step && *step > 0) next = valueAt(maximum > minimum ? (next - minimum) / (maximum - minimum) : 0);
    // At an end of the range nothing is written and no editing callback runs.
    if (next == before) return false;
    // A key change has no duration, so the begin and end calls bracket the single write.
    if (onEditingChanged) onEditingChanged(true);
    value.set(next);
    if (onEditingChanged) onEditingChanged(false);
    return true;
}

View Slider::body(const Environment& env) const {
    const bool small = env.get<ControlSizeKey>() != ControlSize::regular;
    const double thumb = small ? 12 : 20;
    const double track = small ? 3 : 4;
    const Color tint = env.get<TintKey>();
    const double span = maximum - minimum;
    // A bound value outside the range is drawn at the nearest end, but the binding is left as it
    // is.
    const double fraction = span > 0 ? std::clamp((value.get() - minimum) / span, 0.0, 1.0) : 0;
    const Slider self = *this;
    // Keys step it while it has the focus, so the thumb shows the focus ring then.
    const bool ring = focused.get() && env.get<IsEnabledKey>();
    auto onDrag = [self, thumb](const DragGesture::Value& v, bool ended) {
        // The first change of a drag begins the edit; `editing` keeps later changes from
        // announcing it again.
        if (!self.editing.get() && !ended) {
            self.editing.set(true);
            if (self.onEditingChanged) self.onEditingChanged(true);
        }
        // The thumb's centre can travel only the width less one thumb. The floor of 1 prevents a
        // division by zero in a very narrow slider.
        const double width = std::max(1.0, v.bounds.width() - thumb);
        // Inverts the thumb placement drawn below: in a width of 220 with a thumb of 20, x = 110
        // gives (110 - 10) / 200 = 0.5.
        const double next = self.valueAt((v.location.x - thumb / 2) / width);
        // A stepped slider writes only when the drag reaches another step, not on every movement.
        if (next != self.value.get()) self.value.set(next);
        // The final position is written before the edit ends, so a callback told false can read
        // the finished value.
        if (ended) {
            self.editing.set(false);
            if (self.onEditingChanged) self.onEditingChanged(false);
        }
    };
    View control = GeometryReader([=](const GeometryProxy& proxy) {
               // The thumb is offset by this times the fraction. The tinted track adds half a
               // thumb, so it ends under the thumb's centre.
               const double usable = std::max(0.0, proxy.size().width - thumb);
               return ZStack(Alignment::leading, {
                   Capsule().fill(ShapeStyle(Color::gray(1, 0.2))).frame(height(track)),
                   Capsule().fill(ShapeStyle(tint)).frame(size(thumb / 2 + usable * fraction, track)),
                   Circle().fill(ShapeStyle(Color(1, 1, 1)))
                       .overlay(ring ? View(Circle().strokeBorder(ShapeStyle(tint), 2)) : View())
                       .frame(size(thumb, thumb))
                       .offset(usable * fraction, 0),
               }).frame(size(proxy.size().width, thumb));
           })
        .frame(height(thumb))
        .contentShape(Rectangle())
        .gesture(DragGesture(0)
                     .onChanged([onDrag](const DragGesture::Value& v) { onDrag(v, false); })
                     .onEnded([onDrag](const DragGesture::Value& v) { onDrag(v, true); }))
        .focusable([f = focused] { return f.get(); }, [f = focused](bool on) { f.set(on); })
        .onKeyPress([self, enabled = env.get<IsEnabledKey>()](const KeyPress& k) {
            if (!enabled || !self.focused.get()) return KeyPressResult::ignored;
            // The handler is asked before the phase is checked, so it sees key releases too.
            if (self.keyHandler && self.keyHandler(k) == KeyPressResult::handled) return KeyPressResult::handled;
            if (k.phase == KeyPress::Phase::up) return KeyPressResult::ignored;
            int by = 0;
            switch (k.keyCode) {
            case keyCode::leftArrow:
            case keyCode::downArrow: by = -1; break;
            case keyCode::rightArrow:
            case keyCode::upArrow: by = 1; break;
            default: return KeyPressResult::ignored;
            }
            // The result is ignored on purpose of the return below: an arrow pressed at the end of
            // the range still counts as handled.
            self.stepBy(by);
            return KeyPressResult::handled;
        })
        .opacity(dimmed(env.get<IsEnabledKey>()));
    return labelled(title, std::move(control), env);
}

View Stepper::body(const Environment& env) const {
    auto binding = value;
    const double s = step, lo = minimum, hi = maximum;
    // Captures by reference because it is called only within this body; the tap closure inside it
    // takes copies, as it runs later.
    auto half = [&](const char* glyph, double by) {
        return Text(verbatim, glyph).font(Font::system(9)).frame(size(16, 11)).contentShape(Rectangle())
            .onTapGesture([binding, by, lo, hi] { binding.set(std::clamp(binding.get() + by, lo, hi)); });
    };
    // The lower half passes a negative step, and both share the clamp: at 9 with a step of 4 and a
    // maximum of 10, the upper half gives 10.
    return HStack({
        Text(verbatim, title),
        VStack(0, { half("▲", s), half("▼", -s) })
            .background(RoundedRectangle(4).fill(ShapeStyle(Color::gray(1, 0.16)))),
    }).opacity(dimmed(env.get<IsEnabledKey>()));
}

View Picker::body(const Environment& env) const {
    auto binding = selection;
    const std::string current = selection.get();
    const Color tint = env.get<TintKey>();
    auto label = [](const PickerOption& o) {
        return o.symbolName.empty() ? View(Text(verbatim, o.title)) : View(HStack({ Image::system(o.symbolName), Text(verbatim, o.title) }));
    };
    // Segmented and inline return from their cases; menu leaves the switch and is built after it.
    switch (style) {
    case PickerStyle::segmented: {
        Views segments;
        for (const auto& o : options) {
            const bool chosen = o.tag == current;
            segments.push_back(label(o)
                                   .padding(Edge::horizontal, 8)
                                   .padding(Edge::vertical, 3)
                                   .background(RoundedRectangle(5).fill(ShapeStyle(chosen ? tint : Color::clear)))
                                   .contentShape(Rectangle())
                                   .onTapGesture([binding, tag = o.tag] { binding.set(tag); })
                                   .accessibilityLabel(o.help.empty() ? o.title : o.help));
        }
        return labelled(title, HStack(2, std::move(segments))
                                   .padding(2)
                                   .background(RoundedRectangle(7).fill(ShapeStyle(Color::gray(1, 0.12)))), env);
    }
    case PickerStyle::inlineStyle: {
        // Every row holds a checkmark, transparent unless chosen, so the titles line up and do not
        // shift with the selection.
        Views rows;
        for (const auto& o : options)
            rows.push_back(HStack({ Image::system("checkmark").opacity(o.tag == current ? 1 : 0), label(o), Spacer() })
                               .contentShape(Rectangle())
                               .onTapGesture([binding, tag = o.tag] { binding.set(tag); }));
        return VStack(HorizontalAlignment::leading, 4, std::move(rows));
    }
    case PickerStyle::menu: break;
    }
    // When no option has the current tag, the picker's own title stands in for the choice. If
    // several share it, the last one's title is shown.
    std::string shown = title;
    for (const auto& o : options)
        if (o.tag == current) shown = o.title;
    std::vector<MenuEntry> entries;
    for (const auto& o : options) {
        // Takes its own copy of the tag, as the menu action runs after this loop.
        MenuEntry e = MenuEntry::item(o.title, [binding, tag = o.tag] { binding.set(tag); }, o.symbolName);
        e.checked = o.tag == current;
        entries.push_back(std::move(e));
    }
    return labelled(title, HStack({ Text(verbatim, shown), Image::system("chevron.up.chevron.down").font(Font::system(9)) })
                               .padding(Edge::horizontal, 8)
                               .padding(Edge::vertical, 3)
                               .background(RoundedRectangle(5).fill(ShapeStyle(Color::gray(1, 0.16))))
                               .pullDownMenu(std::move(entries)), env);
}

View View::labelsHidden(bool hidden) const { return environment<LabelsHiddenKey>(hidden); }

View ProgressView::body(const Environment& env) const {
    const Color tint = env.get<TintKey>();
    if (!value) {
        // Twelve spokes, fading around the circle.
        Views spokes;
        // Opacity runs from 0.25 at i = 0 to 1 at i = 11. Each spoke is moved out by 6 before it
        // is turned, so the turn carries it around the centre in 30 degree steps.
        for (int i = 0; i < 12; ++i)
            spokes.push_back(Capsule().fill(ShapeStyle(Color::gray(1, 0.25 + 0.75 * i / 11))).frame(size(2, 5)).offset(0, -6).rotationEffect(Angle::degrees(30.0 * i)));
        return ZStack(std::move(spokes)).frame(size(20, 20)).accessibilityLabel("In progress");
    }
    // Keeps the drawing and the spoken percentage in range: 1.3 fills the bar and reads "100
    // percent".
    const double f = std::clamp(*value, 0.0, 1.0);
    // The quarter turn back makes the arc start at the top. The padding of 1.5 leaves room for the
    // outer half of the 2.5 stroke, which is 1.25.
    if (circular)
        return ZStack({ Circle().stroke(ShapeStyle(Color::gray(1, 0.2)), 2.5),
                        Circle().trim(0, f).stroke(ShapeStyle(tint), 2.5).rotationEffect(Angle::degrees(-90)) })
            .padding(1.5)
            .frame(size(16, 16))
            .accessibilityLabel(std::to_string(int(std::round(f * 100))) + " percent");
    return GeometryReader([=](const GeometryProxy& proxy) {
               return ZStack(Alignment::leading, {
                   Capsule().fill(ShapeStyle(Color::gray(1, 0.2))),
                   Capsule().fill(ShapeStyle(tint)).frame(width(proxy.size().width * f)),
               }).frame(size(proxy.size().width, 4));
           })
        .frame(height(4))
        .accessibilityLabel(std::to_string(int(std::round(f * 100))) + " percent");
}

View keyboardShortcut(View button, KeyboardShortcut shortcut, std::function<void()> action, bool isEnabled) {
    const std::uint16_t code = shortcut == KeyboardShortcut::defaultAction ? keyCode::returnKey : keyCode::escape;
    return button.onKeyPress([code, action = std::move(action), isEnabled](const KeyPress& press) {
        // Ignoring the key leaves it for others, which is what happens while the shortcut is
        // disabled or has no action.
        if (press.keyCode != code || !isEnabled || !action) return KeyPressResult::ignored;
        // Acts on the first press only, but the key's other phases are still claimed below, so
        // holding it does not run the action again.
        if (press.phase == KeyPress::Phase::down) action();
        return KeyPressResult::handled;
    });
}

View DisclosureGroup::body(const Environment&) const {
    // A binding from the caller takes precedence; otherwise the group keeps its own state.
    const Binding<bool> expanded = isExpanded ? *isExpanded : ownExpanded.binding();
    View header = Button(HStack(4, { Image::system(expanded.get() ? "chevron.down" : "chevron.right").font(Font::system(9, Weight::semibold)),
                                     Text(verbatim, title) }),
                         [expanded] { expanded.set(!expanded.get()); });
    // The plain style is set on the header alone, so buttons inside the content keep the style of
    // their surroundings.
    header = header.environment<ButtonStyleKey>(buttonStyle::plain())
                 .accessibilityLabel(title)
                 .accessibilityValue(expanded.get() ? "expanded" : "collapsed");
    // While collapsed, the content is left out of the tree, not just hidden.
    if (!expanded.get()) return VStack(HorizontalAlignment::leading, 0, { header });
    return VStack(HorizontalAlignment::leading, 0, { header, content });
}

View SelectableText::body(const Environment& env) const {
    const std::string copied = text;
    const auto pasteboard = env.get<PasteboardKey>();
    return Text(verbatim, text)
        .contextMenu({ MenuEntry::item("Copy", [copied, pasteboard] {
            // Without a pasteboard in the environment, Copy does nothing.
            if (!pasteboard) return;
            // Must come before the text is set, or it would wipe what was just copied.
            pasteboard->clearContents();
            pasteboard->setString(copied);
        }) })
        .accessibilityValue(text);
}

}
