/*
 * Builds the lanes' views: button looks, the choice between readouts and icons, the editor's lane
 * and the dragged readout. The editor lane takes its slots from the model's layout, while the
 * ghost takes its one slot from the drag state; both draw them through EarSlotView with the icon
 * fallback on, so a readout is set up the same way in either place. Drag state may be null, but
 * the model and presentation must be set for an editor lane.
 */
#include "Tarnwick/IslandContent/EarLaneViews.hpp"

#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

struct EarLanePlate {
    ui::View label;
    bool isPressed { false };
    bool isOpen { false };
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const bool enabled = env.get<ui::IsEnabledKey>();
        // The first match wins, so states don't add up: an open plate stays at 0.16 while pressed,
        // and a disabled one gets no fill even when open.
        const double fill = !enabled ? 0 : isOpen ? 0.16 : isPressed ? 0.14 : isHovered.get() ? 0.09 : 0;
        // The hover handler keeps this copy rather than `this`, because it runs after body has
        // returned.
        auto hovered = isHovered;
        return label.padding(ui::Edge::horizontal, 5 * f)
            .frame(ui::minWidth(24 * f).minHeight(24 * f))
            .contentShape(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous))
            .background(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous).fill(ui::Color::white.opacity(fill)))
            .opacity(enabled ? 1 : 0.45)
            .onHover([hovered](bool inside) { hovered.set(inside); });
    }
};

}

ui::View EarLaneGlyph::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor * scale;
    return ui::Image::system(systemImage).font(ui::Font::system(12 * f, ui::Weight::medium)).frame(ui::minWidth(16 * f));
}

ui::ButtonStyle EarLaneButtonStyle(bool isOpen) {
    return [isOpen](const ui::ButtonStyleConfiguration& c) {
        // The dimming here multiplies with the plate's own: a closed, disabled label ends at about
        // 0.85 × 0.45 = 0.38.
        return ui::View(EarLanePlate { c.label, c.isPressed, isOpen }).foregroundStyle(ui::primary.opacity(isOpen ? 1 : 0.85));
    };
}

ui::View EarLaneDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::Capsule().fill(ui::primary.opacity(0.18)).frame(ui::size(1 * f, 14 * f)).accessibilityHidden(true);
}

ui::View CrownReadoutLayout::body(const ui::Environment&) const {
    switch (mode) {
    case CrownReadoutMode::icons: return icons;
    case CrownReadoutMode::text: return readouts;
    case CrownReadoutMode::automatic: break;
    }
    // Order matters: the first candidate that fits is taken, so the wider readouts must come
    // before the icons. Only the width is tested.
    return ui::ViewThatFits(ui::Axis::horizontal, { readouts, icons });
}

ui::View CrownEditorEarLane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& layout = model->crownLayout.get();
    const auto& slotsOfLane = lane == EarPosition::left ? layout.left : layout.right;
    ui::Views slots;
    for (EarSlot slot : slotsOfLane) slots.push_back(EarSlotView { .model = model, .slot = slot, .isPinned = presentation->isPinned.get(), .usesIconFallback = true });
    // Readouts gather at the edge facing the other lane: the left lane's at its trailing end, the
    // right lane's at its leading end.
    const ui::Alignment toward = lane == EarPosition::left ? ui::Alignment::trailing : ui::Alignment::leading;
    const auto plate = ui::RoundedRectangle(9 * f, ui::CornerStyle::continuous);
    // The inner frame stretches the plate over the whole lane, so an empty lane still shows its
    // outline. The outer frame then fixes the width, 200 at factor 1.5 becoming 300, and its 34 pt
    // minimum leaves 2 pt above and below a 30 pt plate.
    return ui::HStack(6 * f, std::move(slots))
        .padding(ui::Edge::horizontal, 8 * f)
        .frame(ui::maxWidth(ui::infinity).minHeight(30 * f), toward)
        .background(plate.fill(ui::Color::white.opacity(0.06)))
        .overlay(plate.strokeBorder(ui::primary.opacity(0.28), ui::StrokeStyle { .lineWidth = 1 * f, .dash = { 3 * f, 3 * f } }))
        .frame(ui::width(width * f).minHeight(34 * f))
        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
        .accessibilityLabel(lane == EarPosition::left ? "Left Lane" : "Right Lane")
        .observe(*model);
}

ui::View CrownEarDragGhost::body(const ui::Environment&) const {
    const auto& slot = dragState ? dragState->draggingSlot.get() : std::nullopt;
    // An absent drag state and an idle one both end here, with a view that takes no room and no
    // hits.
    if (!slot) return ui::View(ui::Color::clear).frame(ui::size(0, 0)).allowsHitTesting(false);
    return ui::View(EarSlotView { .model = model, .slot = *slot, .isPinned = isPinned, .usesIconFallback = true })
        .opacity(0.9)
        .allowsHitTesting(false)
        .accessibilityHidden(true)
        .observe(*dragState);
}

ui::View CrownEarDragCoordinator::apply(ui::View content) const { return dragState ? content.observe(*dragState) : content; }

}
