/*
 * Builds the small views of the compact island. CompactDisplayReadout picks the content for one
 * slot, and CompactDisplayLane sizes and places whatever its `readout` function returns for its
 * side. Sizes are kept unscaled and multiplied by the island's layout factor as the views are
 * built. Clock-driven text observes the clock itself as well as the model.
 */
#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"

#include "Foundation/Text.hpp"
#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// The aliasing constructor points at the model's clock member but shares ownership of the whole
// model, so the model cannot be destroyed while a clock observer holds this pointer.
std::shared_ptr<IslandClock> clockOf(const std::shared_ptr<IslandViewModel>& model) {
    return std::shared_ptr<IslandClock>(model, &model->clock);
}

EarSlotView compactEarSlot(const std::shared_ptr<IslandViewModel>& model, EarSlot slot) {
    return { model, slot, EarSlotStyle::compact, ui::Alignment::center, 1, false, false, CrownReadoutMode::automatic };
}
}

ui::View compactReadoutText(ui::View text, double factor) {
    // At factor 1 a long text may shrink from 13 to 9.36 points.
    return text.font(ui::Font::system(13 * factor, ui::Weight::regular))
        .foregroundStyle(ui::primary)
        .lineLimit(1)
        .minimumScaleFactor(0.72)
        .allowsTightening(true);
}

ui::View CompactDisplayReadout::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    switch (slot) {
    case EarSlot::none:
        if (showsEmptyPlaceholder)
            return ui::Image::system("plus").font(ui::Font::system(12 * f, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.5));
        return ui::Color::clear.accessibilityHidden();
    case EarSlot::notifications:
        // The child views are ignored for accessibility, so the label with the count stands for
        // the whole readout.
        return ui::View(compactEarSlot(model, slot))
            .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
            .accessibilityLabel(std::to_string(static_cast<long long>(model->unreadNotificationCount())) + " unread notifications")
            .observe(*model);
    case EarSlot::time:
        // The closure owns its copies of the model pointer and the factor, so it does not depend
        // on this view value still existing when it runs.
        return Observing<IslandClock>(clockOf(model), [model = model, f] { return compactReadoutText(ui::Text(model->clockText()), f); })
            .observe(*model);
    case EarSlot::date:
        return Observing<IslandClock>(clockOf(model), [model = model, f] {
                   // The visible text is the short date in the clock's locale; the model's own
                   // date text goes into the accessibility hint.
                   const auto date = text::DateFormatter::withTemplate("MMMd", model->clockLocale.get()).string(model->clock.now.get());
                   return compactReadoutText(ui::Text(date), f).accessibilityHint(model->dateText());
               })
            .observe(*model);
    case EarSlot::battery: {
        const BatterySnapshot& battery = model->battery.get();
        return BatteryGlyphView { battery.percentage, battery.isCharging, battery.isPluggedIn, 13, model->batteryPercentagePlacement.get() }
            .fixedSize(true, false)
            .observe(*model);
    }
    case EarSlot::weather:
    case EarSlot::timer: return ui::View(compactEarSlot(model, slot)).lineLimit(1).minimumScaleFactor(0.72);
    // The remaining slot kinds have no compact form and give an empty view.
    default: return ui::View();
    }
}

ui::View CompactDisplayLane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const CompactDisplayLayout& layout = model->compactDisplayLayout.get();
    const EarSlot slot = side == EarPosition::right ? layout.right : layout.left;
    // The metrics need the seconds setting, percentage placement and locale because these affect
    // how wide a readout is. They work in unscaled points, so their results are multiplied by the
    // factor below.
    const CompactDisplayReadoutMetrics metrics { slot, model->clockShowsSeconds.get(),
                                                 model->batteryPercentagePlacement.get() == IslandBatteryPercentagePlacement::beside,
                                                 model->clockLocale.get() };
    const bool left = side == EarPosition::left;
    // `readout` must be set, since calling an empty std::function throws. The order of modifiers
    // matters: the readout is clipped to its own width, padded on the notch side and then aligned
    // towards the notch inside the ear. A left ear of 80 with a readout of 30 and an inset of 10
    // places it from 40 to 70. Padding added after the outer frame would widen the ear instead.
    return readout(slot)
        .frame(ui::width(metrics.readoutWidth() * f))
        .clipped(ui::Antialias::off)
        .padding(left ? ui::Edge::trailing : ui::Edge::leading, metrics.centeringInset(earWidth, outerInset) * f)
        .frame(ui::width(earWidth * f), left ? ui::Alignment::trailing : ui::Alignment::leading)
        .observe(*model);
}

ui::View ExternalCompactReadout::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // Clock and battery get the same width, which keeps the activity column in the middle.
    ui::Views columns { clock.frame(ui::width(metrics.sideWidth * f)) };
    // Without a width the column is left out altogether, as an empty one would still add a gap.
    // Sides of 60 and an activity of 100 take 60 + 16 + 100 + 16 + 60 = 252 points before padding;
    // without the activity they take 136.
    if (metrics.activityWidth > 0) columns.push_back(activity.frame(ui::width(metrics.activityWidth * f)));
    columns.push_back(battery.frame(ui::width(metrics.sideWidth * f)));
    return ui::HStack(ui::VerticalAlignment::center, 16 * f, std::move(columns))
        .padding(ui::Edge::horizontal, 32 * f)
        .frame(ui::maxWidth(ui::infinity));
}

ui::View CompactIslandTrackTitle::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The title takes the width on offer less 6 points a side and loses its tail when it is
    // longer.
    return ui::Text(ui::Verbatim {}, title)
        .font(ui::Font::system(12 * f, ui::Weight::medium))
        .foregroundStyle(ui::primary)
        .lineLimit(1)
        .truncation(ui::Truncation::tail)
        .frame(ui::maxWidth(ui::infinity))
        .padding(ui::Edge::horizontal, 6 * f);
}

ui::View CompactPreviewStage::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    static const ui::Color top(0.145, 0.163, 0.204), bottom(0.074, 0.082, 0.106);
    // Fading to the same colour at zero opacity keeps the hue constant along the gradient.
    const auto clear = [](const ui::Color& c) { return c.opacity(0); };
    const ui::Color blue(0.38, 0.46, 0.92, 0.18), orange(0.95, 0.56, 0.34, 0.1), sheen(1, 1, 1, 0.1);
    // Layers are listed from back to front: the opaque base must come first or it would cover the
    // translucent glows and the sheen. Both glow centres lie outside the stage, one above its top
    // and one below its bottom, so only part of each shows.
    return ui::ZStack({
        ui::View(ui::LinearGradient { ui::Gradient::colors({ top, bottom }), ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() }),
        ui::View(ui::RadialGradient { ui::Gradient::colors({ blue, clear(blue) }), { 0.14, -0.15 }, 0, 210 * f }),
        ui::View(ui::RadialGradient { ui::Gradient::colors({ orange, clear(orange) }), { 0.9, 1.15 }, 0, 190 * f }),
        ui::View(ui::LinearGradient { ui::Gradient::colors({ sheen, clear(sheen) }), ui::UnitPoint::top(), ui::UnitPoint::center() }),
    });
}

}
