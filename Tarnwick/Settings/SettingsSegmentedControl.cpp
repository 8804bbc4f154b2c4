/*
 * Measures, lays out and draws a segmented picker whose pill can be dragged between segments.
 * Geometry is computed in unscaled points by small static functions and multiplied by the layout
 * factor only when views are sized; drag distances are converted back on the way in. Body derives
 * the pill's offset from the selection or the running drag, then the highlighted segment from that
 * offset. Clicks and drag ends both report an index through select, and the drag state is cleared
 * when the gesture ends.
 */
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"

#include <cmath>

#include "Platform/FontNaming.hpp"
#include "Platform/TextShaper.hpp"
#include "Tarnwick/Island/IslandEnvironment.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"

namespace tarnwick {

std::map<SettingsSegmentLabelWidths::Key, double>& SettingsSegmentLabelWidths::cache() {
    static auto* table = new std::map<Key, double>;  // kept for the process
    return *table;
}

const platform::TextShaper& settingsMeasuringShaper() { return islandTextShaper(); }

// The key is the font name, size and labels in order, so the same labels in another order are
// measured again. A shaper that cannot name its font is filed under "system".
double SettingsSegmentLabelWidths::widest(const std::vector<std::string>& labels, const platform::TextShaper& shaper) {
    const ui::Font font = measuringFont();
    const auto* naming = dynamic_cast<const platform::FontNaming*>(&shaper);
    Key key { naming ? naming->fontName(font) : std::string("system"), font.size, labels };
    auto& table = cache();
    if (const auto it = table.find(key); it != table.end()) return it->second;
    double w = 0;
    // Widths of 31.2 and 40.1 become 32 and 41, and the result is 41.
    for (const auto& l : labels) w = std::max(w, std::ceil(shaper.advance(l, font)));
    table.emplace(std::move(key), w);
    return w;
}

// Three regular segments of 60 give 3 × 60 + 2 × 2 + 2 × 4 = 192 by 32. A count of 0 is sized as
// one segment.
Size SettingsSegmentedControlCore::intrinsicSize(std::size_t count, double segmentWidth, Density density) {
    const auto m = metrics(density);
    const double n = double(std::max<std::size_t>(count, 1));
    return { n * segmentWidth + m.gap * (n - 1) + 2 * m.inset, m.height };
}

// The reverse of intrinsicSize: 192 points for three regular segments give (192 - 8 - 4) / 3 = 60.
// The floor of 1 keeps the width positive when the space is smaller than the insets and gaps.
double SettingsSegmentedControlCore::segmentWidthIn(double available, std::size_t count, Density density) {
    const auto m = metrics(density);
    const double n = double(std::max<std::size_t>(count, 1));
    return std::max((available - 2 * m.inset - m.gap * (n - 1)) / n, 1.0);
}

// With start 1, a step of 62 and three segments, the translation is held between -62 and 62. A
// drag of 100 therefore gives 62 + 62 = 124, the last segment's offset.
double SettingsSegmentedControlCore::pillOffset(int start, double translation, double step, std::size_t count) {
    const double lowest = -start * step;
    const double highest = std::max(int(count) - 1 - start, 0) * step;
    return start * step + std::clamp(translation, lowest, highest);
}

// An offset of 93 with a step of 62 is 1.5 and rounds to index 2. The floor on the step prevents a
// division by zero, and an empty list gives 0.
int SettingsSegmentedControlCore::nearestIndex(double offset, double step, std::size_t count) {
    const int last = std::max(int(count) - 1, 0);
    return std::clamp(int(roundedHalfAway(offset / std::max(step, 1.0))), 0, last);
}

ui::View SettingsSegmentedControlCore::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool enabled = env.get<ui::IsEnabledKey>();
    const auto m = metrics(density);
    const std::size_t n = labels.size();
    const Size size = intrinsicSize(n, intrinsicSegmentWidth, density);
    // The step p runs from one segment's leading edge to the next, so it includes the gap.
    const double s = segmentWidthIn(size.width, n, density);
    const double p = s + m.gap;
    // During a drag the stored start index wins, so a selection that changes meanwhile does not
    // move the pill's base.
    const int start = dragStartIndex.get().value_or(selectedIndex.value_or(0));
    const double o = pillOffset(start, dragTranslation.get(), p, n);
    // With no selection and no drag there is no pill and no highlighted label.
    const bool hasTarget = (selectedIndex || isScrubbing.get()) && n > 0;
    // Taken from the live offset, so the highlight moves to the nearest label during a drag,
    // before select is called.
    const int target = hasTarget ? nearestIndex(o, p, n) : 0;
    const auto& palette = SettingsPalette::shared();

    ui::Views layers;
    // The track.
    layers.push_back(ui::Capsule(ui::CornerStyle::continuous)
                         .fill(palette.trackFill)
                         .background(ui::View(SteadyGlass { .cornerRadius = m.trackRadius, .style = ui::GlassStyle::clear, .strength = 1 }))
                         .overlay(ui::Capsule(ui::CornerStyle::continuous)
                                      .strokeBorder(palette.trackStroke.in(env), settingsHairline(scale)))
                         .frame(ui::size(scaled(size.width, f), scaled(size.height, f))));
    // The pill.
    if (hasTarget)
        layers.push_back(ui::View(SettingsSelectionGlass { m.pillRadius, tintOpacity(emphasis) })
                             .frame(ui::size(scaled(s, f), scaled(m.segmentHeight, f)))
                             .scaleEffect(isScrubbing.get() ? scrubScaleX : 1, isScrubbing.get() ? scrubScaleY : 1)
                             .offset(scaled(o + m.inset, f), 0)
                             .allowsHitTesting(false)
                             .accessibilityHidden()
                             .animation(selectionSpring(), selectedIndex));
    // The segments.
    ui::Views segments;
    for (std::size_t i = 0; i < n; ++i) {
        const bool highlighted = hasTarget && int(i) == target;
        const auto choose = select;
        ui::View label = ui::Text(labels[i])
                             .font(settingsFont(12.5, highlighted ? ui::Weight::medium : ui::Weight::regular, f))
                             .foregroundStyle(highlighted ? ui::ShapeStyle(ui::primary) : ui::ShapeStyle(palette.unselectedSegmentText))
                             .lineLimit(1)
                             .minimumScaleFactor(0.85)
                             .frame(ui::size(scaled(s, f), scaled(m.segmentHeight, f)))
                             .contentShape(ui::Rectangle());
        ui::View button = ui::View(ui::Button(label, [choose, i] {
                                       // The choice is made inside the animation so that the pill
                                       // springs to its new segment.
                                       ui::withAnimation(selectionSpring(), [&] {
                                           if (choose) choose(int(i));
                                       });
                                   }))
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                              .accessibilityLabel(labels[i])
                              .id(i);
        if (selectedIndex == int(i)) button = button.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
        segments.push_back(button);
    }
    layers.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(m.gap, f), std::move(segments))
                         .padding(ui::Edge::horizontal, scaled(m.inset, f)));
    // The drag handle over the pill: every press on the pill scrubs.
    if (n > 0 && selectedIndex) {
        const auto startState = dragStartIndex;
        const auto translation = dragTranslation;
        const auto scrubbing = isScrubbing;
        const auto selected = selectedIndex;
        const auto choose = select;
        // If the gesture ends without having reported a change, the start index is unset and the
        // selection stands in.
        const auto startOf = [startState, selected] { return startState.get().value_or(selected.value_or(0)); };
        const auto drag = ui::DragGesture(0, ui::CoordinateSpace::global())
                              .onChanged([=](const ui::GestureValue& v) {
                                  // A control disabled in mid-drag ignores further movement and,
                                  // when the drag ends, clears its state without choosing.
                                  if (!enabled) return;
                                  const int from = startOf();
                                  if (!startState.get()) {
                                      startState.set(from);
                                      scrubbing.set(true);
                                  }
                                  // The translation is stored unscaled and already clamped,
                                  // because body feeds it to pillOffset in unscaled points.
                                  const double dx = unscaled(v.translation.width, f);
                                  translation.set(std::clamp(dx, -from * p, std::max(int(n) - 1 - from, 0) * p));
                              })
                              .onEnded([=](const ui::GestureValue& v) {
                                  if (!enabled) {
                                      startState.set(std::nullopt);
                                      translation.set(0);
                                      scrubbing.set(false);
                                      return;
                                  }
                                  const int from = startOf();
                                  // The end index comes from the gesture's own distance, not the
                                  // stored translation. From index 0, 93 unscaled points over a
                                  // step of 62 give 1.5, so index 2; the clamp handles a drag past
                                  // either end.
                                  const int index = std::clamp(
                                      int(roundedHalfAway(from + unscaled(v.translation.width, f) / std::max(p, 1.0))), 0,
                                      int(n) - 1);
                                  // Clearing the drag and choosing share one animation. Done
                                  // apart, the pill could first head back to the old segment.
                                  ui::withAnimation(selectionSpring(), [&] {
                                      startState.set(std::nullopt);
                                      translation.set(0);
                                      scrubbing.set(false);
                                      if (choose) choose(index);
                                  });
                              });
        // Added last, so it lies above the segment buttons and takes presses on the pill. It has a
        // clear fill, so the content shape defines where it can be hit, and it uses the pill's
        // offset to stay on it.
        layers.push_back(ui::Capsule(ui::CornerStyle::continuous)
                             .fill(ui::Color::clear)
                             .frame(ui::size(scaled(s, f), scaled(m.segmentHeight, f)))
                             .contentShape(ui::Capsule(ui::CornerStyle::continuous))
                             .offset(scaled(o + m.inset, f), 0)
                             .gesture(drag)
                             .allowsHitTesting(enabled)
                             .accessibilityHidden());
    }
    ui::View control = ui::ZStack(ui::Alignment::leading, std::move(layers))
                           .frame(ui::size(scaled(size.width, f), scaled(size.height, f)))
                           .opacity(enabled ? 1 : 0.45)
                           .accessibilityElement(ui::AccessibilityChildBehavior::contain)
                           .accessibilityLabel(spokenLabel);
    // The selected index must lie within the labels, as this lookup has no range check.
    // SettingsSegmentedControl finds it in the same values its labels were made from.
    if (selectedIndex) control = control.accessibilityValue(labels[std::size_t(*selectedIndex)]);
    return control;
}

}
