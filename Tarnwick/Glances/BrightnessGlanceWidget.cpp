/*
 * Draws the brightness tile for one display and turns drags, accessibility steps and button
 * presses into requests to the model's services. The static helpers pick the display, look up its
 * level and format or clamp numbers; body derives what it shows from one reading of the
 * environment and the published state, then lays it out compact or wide depending on isWide. The
 * level is not stored here: a drag calls setLevel, and the tile shows what brightnessState holds
 * when the body is built again. The only state the widget keeps is the display a drag began on,
 * recorded at the first change, checked at later ones and cleared at the end.
 */
#include "Tarnwick/Glances/BrightnessGlanceWidget.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Glances/GlanceWidgetHooks.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

// The island's id wins over the preferred display's, and whichever is found still goes through
// resolveTarget, so the result can be empty even though there was an id.
std::optional<BrightnessDisplay> BrightnessWidget::target(const DisplayBrightnessState& state, std::optional<std::uint32_t> islandDisplayID) {
    std::optional<std::uint32_t> id = islandDisplayID;
    if (!id)
        if (const auto preferred = state.preferredDisplay()) id = preferred->id;
    if (!id) return std::nullopt;
    return state.resolveTarget(id);
}

// A missing display and a display without an entry in levels give the same empty result. The body
// then shows a dash and NOT ADJUSTABLE, and drags change nothing.
std::optional<double> BrightnessWidget::level(const DisplayBrightnessState& state, const std::optional<BrightnessDisplay>& t) {
    if (!t) return std::nullopt;
    const auto it = state.levels.find(t->id);
    if (it == state.levels.end()) return std::nullopt;
    return double(it->second);
}

// The clamp comes before the scaling, so 0.5 reads 50% and a reported 1.3 reads 100%. An unknown
// level gives a dash, because 0% would look like a real reading.
std::string BrightnessWidget::percentText(std::optional<double> l) {
    if (!l) return "\u2014";
    return std::to_string(static_cast<long long>(roundHalfAwayFromZero(std::clamp(*l, 0.0, 1.0) * 100))) + "%";
}

std::string BrightnessWidget::tooltip(const std::optional<BrightnessDisplay>& t) {
    const std::string name = t ? t->name : "Display";
    if (t && t->control == BrightnessDisplay::Control::software)
        return name + ": dims the computer\u2019s image without changing the display\u2019s backlight. 100% removes dimming.";
    return "Adjust brightness for " + name;
}

std::optional<double> BrightnessWidget::dragLevel(double x, double width) {
    // The negated comparison also refuses a NaN width, which a plain test for zero or less would
    // let through to the division.
    if (!(width > 0)) return std::nullopt;
    // The floor of 0.02 keeps a drag to the left edge or past it from asking for zero. On a width
    // of 300, x = 150 gives 0.5, x = -10 gives 0.02 and x = 320 gives 1.0.
    return std::clamp(x / width, 0.02, 1.0);
}

// One step is a sixteenth of the range: 0.5 goes up to 0.5625, while 0.05 goes down to 0.02, the
// same floor a drag has, and not below zero.
double BrightnessWidget::adjusted(double level01, bool increment) { return std::clamp(level01 + (increment ? 0.0625 : -0.0625), 0.02, 1.0); }

ui::Color BrightnessWidget::yellow() {
    static const ui::Color c { 1.0, 0.8, 0.22 };
    return c;
}

namespace {

// The content shape matches the disc, so a press counts anywhere on the circle and not just on the
// symbol's strokes.
ui::View brightnessCircleButton(const char* symbol, double discOpacity, std::function<void()> action, const IslandLayoutScale& pt, ui::ColorScheme scheme) {
    const ui::View face = ui::Image::system(symbol)
                              .font(glanceFont(12, ui::Weight::semibold, pt))
                              .foregroundStyle(glancePrimaryInk(scheme).opacity(0.9))
                              .frame(ui::size(glanceScaled(27, pt), glanceScaled(27, pt)))
                              .background(ui::Circle().fill(ui::primary.opacity(discOpacity)))
                              .contentShape(ui::Circle());
    return GlanceWidgetButton { face, std::move(action) };
}

}

ui::View BrightnessWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto islandDisplayID = env.get<IslandDisplayIDKey>();
    // One copy of the state feeds the target, the level and the labels, so they agree with each
    // other within a single pass.
    const DisplayBrightnessState state = model->brightnessState.get();
    const auto t = target(state, islandDisplayID);
    const auto l = level(state, t);
    // An unknown level draws as an empty bar. The optional l is kept beside it so that texts and
    // colours can still tell unknown from a real 0.
    const double level01 = l ? std::clamp(*l, 0.0, 1.0) : 0;
    const std::string name = t ? t->name : "Display";
    const bool software = t && t->control == BrightnessDisplay::Control::software;
    const std::string percent = percentText(l);
    const bool dark = model->isSystemDarkMode.get();
    const auto m = model;
    // The closures below run after this call has returned, so they hold a copy of the widget and
    // of the model pointer instead of this.
    const BrightnessWidget self = *this;

    // The source display of the picker: the island's, else the preferred one.
    std::optional<std::uint32_t> source = islandDisplayID;
    if (!source)
        if (const auto p = state.preferredDisplay()) source = p->id;
    ui::View picker;
    // With a single display there is nothing to choose; picker then stays a default view, and both
    // layouts repeat this test before they place it.
    if (state.displays.size() >= 2)
        picker = brightnessCircleButton("display.2", 0.08, [m, source] {
                     if (!source || !GlanceWidgetHooks::showBrightnessDisplayMenu) return;
                     // The state is read again at the press, so the menu lists the displays and
                     // overrides of that moment and not those of the last body pass.
                     const auto s = m->brightnessState.get();
                     const std::uint32_t display = *source;
                     GlanceWidgetHooks::showBrightnessDisplayMenu(s.displays, s.overrides, display, [m, display](std::optional<std::uint32_t> chosen) {
                         // The choice is stored for the display the menu was opened for, held by
                         // value, even if the island's target changes while the menu is open.
                         m->brightness->setControlTarget(chosen, display);
                     });
                 }, pt, scheme)
                     .help("Control display: " + name + ". Applies to this Island. With system HUD replacement, brightness keys follow the pointer\u2019s display and its selection.")
                     .accessibilityLabel("Choose display for this Island\u2019s brightness control")
                     .accessibilityValue(name);
    const ui::View darkMode = brightnessCircleButton("circle.lefthalf.filled", dark ? 0.16 : 0.08, [m] { m->toggleSystemDarkMode(); }, pt, scheme)
                                  .help(dark ? "Switch to Light Mode" : "Switch to Dark Mode")
                                  .accessibilityLabel("Dark Mode")
                                  .accessibilityValue(dark ? "On" : "Off");

    // Each change acts only while the display the drag began on is still the target.
    const auto dragTo = [self, m, islandDisplayID](double x, double width) {
        // Read afresh, since t and l date from the last body pass and the display may have gone or
        // lost its level during the drag.
        const auto s = m->brightnessState.get();
        const auto current = target(s, islandDisplayID);
        if (!(width > 0) || !level(s, current) || !current) return;
        // If the drag began on display 1 and the target is now 2, the change is dropped below
        // instead of altering display 2 in the middle of a gesture. Without a recorded display the
        // current target is used.
        const std::uint32_t acting = self.dragDisplayID.get() ? *self.dragDisplayID.get() : current->id;
        if (acting != current->id) return;
        if (const auto requested = dragLevel(x, width)) m->brightness->setLevel(float(*requested), acting);
    };
    const auto startDrag = [self, t] {
        // This runs on every movement, but only the first one that has a target records it.
        // Overwriting the id later would make the comparison in dragTo pointless.
        if (!self.dragDisplayID.get() && t) self.dragDisplayID.set(t->id);
    };
    // Without this reset the next drag would still be tied to the old display, and dragTo would
    // ignore it once the target differs.
    const auto endDrag = [self] { self.dragDisplayID.set(std::nullopt); };
    const auto ease = ui::Animation::easeOut(0.2);
    const bool wide = isWide;

    const ui::View content = ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        const double W = proxy.size().width;
        const double f = pt.factor;
        if (!wide) {
            const ui::View column = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), {
                HeroNumeral { percent, 35, glancePrimaryInk(scheme).opacity(l ? 1.0 : 0.4) },
                MicroLabel { !l ? "NOT ADJUSTABLE" : software ? "SOFTWARE DIMMING" : "BRIGHTNESS", 9, ui::Weight::medium, 1.2,
                             l ? glanceOrangeInk(scheme) : glanceSecondaryInk(scheme) },
            });
            const ui::View bar = ui::ZStack(ui::Alignment::leading, {
                ui::Rectangle().fill(ui::primary.opacity(0.07)),
                ui::Rectangle().fill(ui::LinearGradient { ui::Gradient::colors({ yellow(), glanceOrange }), ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                    .frame(ui::width(level01 * W)),
            })
                                     .frame(ui::size(W, glanceScaled(13, pt)), ui::Alignment::leading)
                                     .animation(ease, level01)
                                     .contentShape(ui::Rectangle().inset(-glanceScaled(10, pt)))
                                     .gesture(ui::DragGesture(0)
                                                  .onChanged([=](const ui::GestureValue& v) {
                                                      // The display has to be recorded before the level is
                                                      // requested, so that the first movement is already
                                                      // bound to it.
                                                      startDrag();
                                                      dragTo(unscaled(v.location.x, f), unscaled(W, f));
                                                  })
                                                  .onEnded([endDrag](const ui::GestureValue&) { endDrag(); }))
                                     .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                                     .accessibilityLabel(std::string(software ? "Software dimming" : "Brightness") + " for " + name)
                                     .accessibilityValue(percent)
                                     .accessibilityAdjustableAction([m, t, l, level01](ui::AccessibilityAdjustmentDirection d) {
                                         // A step starts from the level and display of the last
                                         // body pass, whereas a drag reads the state again.
                                         // Without this check an unknown level would be stepped up
                                         // from 0.
                                         if (!l || !t) return;
                                         m->brightness->setLevel(float(adjusted(level01, d == ui::AccessibilityAdjustmentDirection::increment)), t->id);
                                     });
            // The bottom padding equals the bar's height of 13, which keeps the texts centred in
            // the space above the bar. Change the two together.
            ui::View v = column.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)).padding(ui::Edge::bottom, glanceScaled(13, pt));
            if (state.displays.size() >= 2) v = v.overlay(picker.padding(glanceScaled(7, pt)), ui::Alignment::topLeading);
            return v.overlay(darkMode.padding(glanceScaled(7, pt)), ui::Alignment::topTrailing).overlay(bar, ui::Alignment::bottom);
        }
        const double fill = level01 * W;
        ui::Views texts {
            HeroNumeral { percent, 48, glancePrimaryInk(scheme).opacity(l ? 1.0 : 0.45) },
            MicroLabel { l ? text::uppercased(name) : "NOT ADJUSTABLE", 9.5, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
        };
        if (software) texts.push_back(MicroLabel { "SOFTWARE DIMMING", 9, ui::Weight::medium, 1.3, glanceOrangeInk(scheme) });
        ui::Views buttons;
        if (state.displays.size() >= 2) buttons.push_back(picker);
        buttons.push_back(darkMode);
        const ui::View row = ui::HStack(ui::VerticalAlignment::center, {
            ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(3, pt), std::move(texts)),
            ui::Spacer(glanceScaled(8, pt)),
            ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), std::move(buttons)),
        }).padding(ui::Edge::horizontal, glanceScaled(20, pt));
        // The layers run from back to front: fill, edge line, then texts and buttons on top. The
        // edge line is 2 wide and moved back by 1 to straddle the end of the fill: at level 0.5 on
        // a width of 300 and scale 1 it spans 149 to 151. Its colour turns clear without a level,
        // or it would show at the left edge.
        return ui::ZStack(ui::Alignment::leading, {
            ui::Rectangle().fill(ui::LinearGradient { ui::Gradient::colors({ yellow().opacity(l ? 0.7 : 0), glanceOrange.opacity(l ? 0.6 : 0) }),
                                                      ui::UnitPoint::top(), ui::UnitPoint::bottom() })
                .frame(ui::width(fill).maxHeight(ui::infinity)),
            ui::Rectangle().fill(glanceOrange.opacity(l ? 0.6 : 0)).frame(ui::width(glanceScaled(2, pt)).maxHeight(ui::infinity)).offset(fill - glanceScaled(1, pt), 0),
            row,
        })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading)
            .animation(ease, level01)
            .contentShape(ui::Rectangle())
            .gesture(ui::DragGesture(0)
                         .onChanged([=](const ui::GestureValue& v) {
                             startDrag();
                             // The 5 is taken off after unscaling, so the margin follows the
                             // tile's scale. An unscaled width of 300 divides by 295, so 100% is
                             // reached 5 units before the right edge; a width of 5 or less changes
                             // nothing.
                             dragTo(unscaled(v.location.x, f), unscaled(W, f) - 5);
                         })
                         .onEnded([endDrag](const ui::GestureValue&) { endDrag(); }));
    });
    return content.help(tooltip(t));
}

}
