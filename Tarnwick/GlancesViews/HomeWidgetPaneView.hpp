#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The widgets section of one page in the open island: the weather backdrop, the page's ledger and, while the
// page shown is being edited, the inspector under it. It is the ledger's editing host and reports the
// ledger's frame for the carousel's scroll handling.
struct HomeWidgetPaneView {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    std::int64_t page { 2 };
    std::optional<ui::View> stackedDock;
    std::optional<ui::View> stackedRecents;
    double stackedRecentsHeight { 0 };

    bool isShownPage() const;
    bool isEditingHere() const;
    // Starts editing the widgets, only for the page shown.
    void beginEditing() const;
    // The weather behind the pane: daylight without a code when there is no reading; moving only while the
    // island is open on this page.
    WeatherAtmosphereView backdrop() const;
    // A clear view behind the ledger that writes the ledger's frame (none while stacked) to the presentation.
    ui::View reportLedgerFrame() const;

    // Unscaled lengths of the pane's parts.
    static double ledgerHorizontalPadding(bool editingHere) { return editingHere ? 4 : 16; }
    static double inspectorHeight(bool stacked) { return stacked ? 30 : 36; }
    // While editing, the ledger draws 16 below its frame (and an empty page's zone 10 more in stacked rows):
    // stacked, the inspector keeps 14 below that drawing rather than 14 below the frame, within the 52 the
    // home sections add.
    static double inspectorTopPadding(bool stacked) { return stacked ? 14 + 16 : 26; }

    ui::View body(const ui::Environment& env) const;
    ui::View content(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
