/*
 * Builds the slider that sizes the open island and routes its input to the stored setting. Slider
 * writes go through slide, which holds them in the draft during a drag; the end of the drag, arrow
 * keys and accessibility steps go to commit, which clears the draft and writes the normalized
 * value. The view reads shownValue, so a draft wins over the setting for as long as it exists.
 */
#include "Tarnwick/Presentation/IslandScaleControl.hpp"

#include <cmath>

#include "UI/UI.hpp"

namespace tarnwick {

void IslandScaleControl::commit(double x) const {
    // Clearing the draft first is harmless to x: callers pass it by value, already computed from
    // shownValue.
    draft.set(std::nullopt);
    const double n = normalizedIslandScale(x);
    const double current = value.get();
    // An unchanged value is not written again; a NaN on either side counts as a change.
    if (n != current || std::isnan(n) || std::isnan(current)) value.set(n);
}

void IslandScaleControl::slide(double x) const {
    if (isDragging.get()) draft.set(normalizedIslandScale(x));
    else commit(x);
}

void IslandScaleControl::editingChanged(bool editing) const {
    isDragging.set(editing);
    // The draft still holds the last dragged value here, so that is what gets committed; without
    // one, the stored value is committed again and normally changes nothing.
    if (!editing) commit(shownValue());
}

ui::KeyPressResult IslandScaleControl::keyPress(const ui::KeyPress& key, ui::LayoutDirection direction) const {
    // The release is ignored so that one key press does not step twice.
    if (key.phase == ui::KeyPress::Phase::up) return ui::KeyPressResult::ignored;
    const bool rtl = direction == ui::LayoutDirection::rightToLeft;
    switch (key.keyCode) {
    case ui::keyCode::upArrow: step(1); break;
    case ui::keyCode::downArrow: step(-1); break;
    // In a right-to-left layout the horizontal arrows swap signs, so right means 0.05 less there;
    // up and down keep theirs.
    case ui::keyCode::rightArrow: step(rtl ? -1 : 1); break;
    case ui::keyCode::leftArrow: step(rtl ? 1 : -1); break;
    default: return ui::KeyPressResult::ignored;
    }
    return ui::KeyPressResult::handled;
}

// Rounding matters: 1.15 * 100 falls just below 115 in binary and would truncate to 114.
long long IslandScaleControl::percent(double shown) { return std::llround(normalizedIslandScale(shown) * 100); }

std::string IslandScaleControl::helpText(double shown) {
    return std::to_string(percent(shown)) + "%. Sizes the open island; the compact island always fits the notch.";
}

ui::View IslandScaleControl::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto direction = env.get<ui::LayoutDirectionKey>();
    // One copy for every handler, so they share one drag state.
    const auto self = std::make_shared<const IslandScaleControl>(*this);
    const double shown = shownValue();
    const auto label = [f](const char* text) {
        return ui::Text(ui::verbatim, text)
            .font(ui::Font::system(11 * f))
            .foregroundStyle(ui::ShapeStyle(ui::primary.opacity(0.62)))
            .lineLimit(1)
            .accessibilityHidden();
    };
    ui::Slider slider {
        .value = ui::Binding<double>([self] { return self->shownValue(); }, [self](double x) { self->slide(x); }),
        .minimum = 0.75,
        .maximum = 1.25,
        .onEditingChanged = [self](bool editing) { self->editingChanged(editing); },
    };
    slider.keyHandler = [self, direction](const ui::KeyPress& k) { return self->keyPress(k, direction); };
    ui::View control = ui::View(slider)
                           .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                           .environment<ui::TintKey>(tint)
                           .accessibilityLabel("Open island size")
                           .accessibilityValue(std::to_string(percent(shown)) + " percent")
                           .accessibilityAdjustableAction([self](ui::AccessibilityAdjustmentDirection d) {
                               self->step(d == ui::AccessibilityAdjustmentDirection::increment ? 1 : -1);
                           });
    return ui::HStack(8 * f, { label("Smaller"), control, label("Larger") }).help(helpText(shown));
}

}
