#include "Tarnwick/GlancesViews/HomeWidgetPaneView.hpp"

#include "Tarnwick/GlancesViews/GlanceLedgerView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"

namespace tarnwick {

ui::View HomeWidgetPaneView::body(const ui::Environment&) const {
    if (!model || !presentation) return ui::View();
    const bool editing = presentation->expandedPage->rawValue == page && presentation->isEditingGlanceLayout.get();
    auto shown = presentation;
    GlanceLedgerView ledger;
    ledger.model = model;
    ledger.presentation = presentation;
    ledger.page = page;
    ledger.isEditing = editing;
    ledger.onBeginEditing = [shown] { shown->isEditingGlanceLayout = true; };
    // Centred in the section, as the pane's own stack will hold it: in overhang mode the ledger draws 32 points
    // beyond its layout bounds, which the section's height leaves room for only around its middle.
    return ui::View(std::move(ledger)).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::center).observe(*presentation);
}

}
