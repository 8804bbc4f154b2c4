/*
 * Builds the widget pane of one page and tells the rest of the island where its ledger lies. The
 * body guards against a missing model or presentation, then rebuilds the content whenever the
 * weather reading changes. The content lays the backdrop under a column of the ledger and, while
 * editing, the inspector. Whether this is the page shown decides if editing may start, if the
 * backdrop is active and if the ledger's frame may be written to the shared presentation.
 */
#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"

#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"
#include "Tarnwick/GlancesViews/GlanceWidgetInspector.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {
// One curve serves both the change of the editing flag and the container's animation, so the
// padding and the inspector's transition move together.
ui::Animation paneEditingAnimation() { return ui::Animation::timingCurve(0.33, 1, 0.68, 1, 0.34); }
}

bool HomeWidgetPaneView::isShownPage() const { return presentation->expandedPage->rawValue == page; }

// The presentation holds a single editing flag for all pages, so the page check keeps the other
// panes out of editing.
bool HomeWidgetPaneView::isEditingHere() const { return isShownPage() && presentation->isEditingGlanceLayout.get(); }

void HomeWidgetPaneView::beginEditing() const {
    if (!isShownPage()) return;
    ui::withAnimation(paneEditingAnimation(), [&] { presentation->isEditingGlanceLayout = true; });
}

WeatherAtmosphereView HomeWidgetPaneView::backdrop() const {
    const auto reading = model->weather->reading.get();
    return { .weatherCode = reading ? std::optional(reading->weatherCode) : std::nullopt,
             .isDay = reading ? reading->isDay : true,
             .isActive = isShownPage() && presentation->isExpanded() };
}

ui::View HomeWidgetPaneView::reportLedgerFrame() const {
    // The handlers below hold the presentation weakly, so a view that lingers does not keep it
    // alive.
    const std::weak_ptr<IslandPresentation> weak = presentation;
    const bool stacked = model->widgetsStacked(page);
    const std::int64_t mine = page;
    return ui::GeometryReader([weak, stacked, mine](const ui::GeometryProxy& proxy) {
        const Rect r = proxy.frame(ui::CoordinateSpace::global());
        const std::optional<Rect> v = stacked ? std::nullopt : std::optional(r);
        // Only the pane of the page shown writes the frame.
        const auto write = [weak, mine](std::optional<Rect> frame, bool always = false) {
            auto p = weak.lock();
            if (p && (always || p->expandedPage->rawValue == mine)) p->glanceCarouselFrame = frame;
        };
        // The write on disappearing passes through the page check too, so a pane that goes away
        // after another page is shown does not erase the frame that page reported.
        return ui::View(ui::Color::clear)
            .onAppear([write, v] { write(v); })
            .onChange(v, [write](const std::optional<Rect>&, const std::optional<Rect>& now) { write(now); })
            .onChange(stacked, [write, r](const bool&, const bool& now) { write(now ? std::nullopt : std::optional(r)); })
            .onChange(weak.lock() ? weak.lock()->expandedPage->rawValue : mine,
                      [write, v, mine](const std::int64_t&, const std::int64_t& now) {
                          // The new page has just been compared with this one, so the write skips
                          // the check against the presentation.
                          if (now == mine) write(v, true);
                      })
            .onDisappear([write] { write(std::nullopt); });
    });
}

ui::View HomeWidgetPaneView::content(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool editingHere = isEditingHere();
    const bool stacked = model->widgetsStacked(page);

    const HomeWidgetPaneView self = *this;
    GlanceLedgerView ledger;
    ledger.model = model;
    ledger.presentation = presentation;
    ledger.page = page;
    ledger.isEditing = editingHere;
    ledger.onBeginEditing = [self] { self.beginEditing(); };
    ledger.stackedDock = stackedDock;
    ledger.stackedRecents = stackedRecents;
    ledger.stackedRecentsHeight = stackedRecentsHeight;

    // The frame reader is attached before the padding, so the reported frame covers the ledger
    // alone. At factor 1.25 the padding outside it is 16 × 1.25 = 20 on each side, and 5 while
    // editing.
    ui::Views column { ui::View(std::move(ledger))
                           .background(reportLedgerFrame())
                           .padding(ui::Edge::horizontal, ledgerHorizontalPadding(editingHere) * f) };
    if (editingHere)
        column.push_back(ui::View(GlanceWidgetInspector { .model = model, .presentation = presentation, .page = page })
                             .frame(ui::height(inspectorHeight(stacked) * f))
                             .accessibilityIdentifier("glance-widget-inspector")
                             .padding(ui::Edge::top, inspectorTopPadding(stacked) * f)
                             .padding(ui::Edge::horizontal, 6 * f)
                             .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::move(ui::Edge::bottom))));
    return ui::ZStack(ui::Alignment::top,
                      { ui::View(backdrop()), ui::View(ui::VStack(ui::HorizontalAlignment::center, 0, std::move(column))).padding(ui::Edge::vertical, 2 * f) })
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::top)
        .animation(paneEditingAnimation(), editingHere)
        .observe(*presentation)
        .observe(*model);
}

ui::View HomeWidgetPaneView::body(const ui::Environment& env) const {
    if (!model || !presentation) return ui::View();
    const HomeWidgetPaneView self = *this;
    // The closure below is called to build the content again later, so it holds copies of the pane
    // and the environment rather than references.
    const ui::Environment outer = env;
    // The backdrop reads the reading alone.
    auto reading = std::shared_ptr<ObservableObject>(model, &model->weather->readingChanges);
    return Observing<ObservableObject>(reading, [self, outer] { return self.content(outer); });
}

}
