// The compact island at rest: the two ears beside the notch, the timer layout, and the row of a display
// without a notch.
#include <algorithm>

#include "Tarnwick/IslandContent/BatteryGlyphView.hpp"
#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// The band level with the notch, at the bottom of the compact island.
ui::View inNotchBand(ui::View row, const ContentView& view, const IslandPresentation& presentation) {
    const double f = presentation.effectiveScale();
    // Two frames are needed: the inner one fixes the row to the notch's height, and the outer one
    // fills the remaining height and pushes that band to the bottom. The order matters, since the
    // outer frame positions the result of the inner one.
    ui::View band = row.frame(ui::height(presentation.geometry->notchRect.height() * f))
                        .frame(ui::maxHeight(ui::infinity), ui::Alignment::bottom);
    // With no surface behind them the readouts draw light on whatever lies behind the island.
    if (view.isCompactHiddenInClearMode()) band = band.colorScheme(ui::ColorScheme::dark);
    return band;
}

double sideWidth(const IslandPresentation& presentation) {
    const NotchGeometry& geometry = presentation.geometry.get();
    // What the compact island has beyond the notch is split evenly between the ears. A compact
    // width of 320 and a notch of 200 give 60 for each, before scaling.
    return (geometry.compactSize.width - geometry.notchRect.width()) / 2;
}
}

ui::View ContentView::compactSlotContent() const {
    const double f = presentation->effectiveScale();
    const double ear = sideWidth(*presentation);
    // With the window-shelf pane visible the readouts move further in from the outer ends, to 44
    // instead of 14.
    const double outerInset = presentation->isWindowShelfPaneVisible() ? 44 : 14;
    // The closure holds its own shared pointer to the model, so the lanes can build readouts after
    // this call has returned.
    const auto readout = [model = model](EarSlot slot) { return ui::View(CompactDisplayReadout { model, slot, false }); };
    // The spacer reserves the notch between the lanes and is scaled here. The ear width and the
    // inset are handed to the lanes unscaled.
    return inNotchBand(ui::HStack(ui::VerticalAlignment::center, 0, {
                           CompactDisplayLane { model, EarPosition::left, ear, outerInset, readout },
                           ui::Spacer(presentation->geometry->notchRect.width() * f),
                           CompactDisplayLane { model, EarPosition::right, ear, outerInset, readout },
                       }),
                       *this, *presentation)
        .observe(*model)
        .observe(*presentation);
}

ui::View ContentView::compactActivityContent() const {
    const double f = presentation->effectiveScale();
    const double ear = sideWidth(*presentation);
    // The clock's width depends on whether it shows seconds and on its locale. It is worked out
    // from these settings so that the text has a fixed slot and the row does not shift with each
    // tick.
    const CompactIslandReadoutLayout layout { ear, model->clockShowsSeconds.get(), false, model->clockLocale.get() };
    const double clockWidth = layout.clockWidth();
    const BatterySnapshot& battery = model->battery.get();
    // Only the first activity is shown. The emptiness test guards front(), which is undefined on
    // an empty container.
    ui::View timer = model->activities->empty() ? ui::View()
                                                : ui::View(ui::HStack(ui::VerticalAlignment::center, 4 * f,
                                                                      { timerActivityReadout(model->activities->front()) }));
    const auto self = *this;
    // Only the clock text is built again when the clock changes; the timer and battery follow the
    // model and presentation. The leading padding is what the ear has left beside the clock and
    // its gap, and not below 0: an ear of 90, a clock of 50 and a gap of 8 leave 32, while an ear
    // of 50 leaves 0.
    return inNotchBand(ui::HStack(ui::VerticalAlignment::center, 0, {
                                      Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock),
                                                             [self] { return self.compactTimeText(); })
                                          .frame(ui::width(clockWidth * f))
                                          .clipped(),
                                      ui::Spacer(0),
                                      timer.padding(ui::Edge::trailing, 6 * f),
                                      BatteryGlyphView { battery.percentage, battery.isCharging, battery.isPluggedIn, 13,
                                                         IslandBatteryPercentagePlacement::inside }
                                          .fixedSize(true, false)
                                          .frame(ui::width(25 * f)),
                                  })
                           .padding(ui::Edge::leading, f * std::max(0.0, ear - clockWidth - layout.clockGap()))
                           .padding(ui::Edge::trailing, 31 * f),
                       *this, *presentation)
        .observe(*model)
        .observe(*presentation);
}

ui::View ContentView::compactTimeText() const {
    // The text and the factor are read on each call, so the observed closure above gets current
    // values every time the clock changes.
    return compactReadoutText(ui::Text(model->timerReadoutText()), presentation->effectiveScale());
}

ui::View ContentView::externalCompactContent() const {
    const auto widths = model->compactReadoutWidths();
    // Both side readouts and the activity between them are sized from this one set of metrics, so
    // the width passed to externalActivityReadout agrees with the row it is placed in.
    const ExternalCompactReadoutMetrics metrics { widths.side, widths.extra };
    const CompactDisplayLayout& layout = model->compactDisplayLayout.get();
    return inNotchBand(ExternalCompactReadout { metrics, CompactDisplayReadout { model, layout.left, false },
                                                externalActivityReadout(metrics.activityWidth),
                                                CompactDisplayReadout { model, layout.right, false } },
                       *this, *presentation)
        .observe(*model)
        .observe(*presentation);
}

ui::View ContentView::externalActivityReadout(double activityWidth) const {
    // With no width or no activity a clear colour takes the place of the readout, so the row still
    // receives a middle element. The test also protects front() below.
    if (activityWidth <= 0 || model->activities->empty()) return ui::Color::clear;
    return ui::HStack(ui::VerticalAlignment::center, 4 * presentation->effectiveScale(),
                      { timerActivityReadout(model->activities->front(), true) });
}

}
