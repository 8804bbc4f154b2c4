#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Tarnwick/Island/CrownReadouts.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "UI/Presentation.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class IslandPresentation;
class IslandViewModel;

// The pane of the open island while the header readouts are edited: every readout the editor offers in
// two columns, each placed on a lane or turned off, the clock, date and battery options, and the header
// display mode.
struct CrownEditorPane {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    ui::View body(const ui::Environment& env) const;
    // Built again only when the model, the presentation or the clock (the date samples) announce.
    bool operator==(const CrownEditorPane&) const = default;

    // The editor's rows: five fixed rows, then the other placed slots two to a row.
    static std::vector<std::vector<EarSlot>> slotCatalog(const std::vector<EarSlot>& left,
                                                         const std::vector<EarSlot>& right);
    // "Seconds shown", "Day + Date", "Percentage beside"; empty for a slot without options.
    std::string optionsSummary(EarSlot slot) const;
    // "Left", "Right" or "Off".
    std::string placementWord(EarSlot slot) const;
    // "Off", a divider, "Left" and "Right", a full lane's entry disabled.
    std::vector<ui::MenuEntry> placementEntries(EarSlot slot) const;
    // The clock's seconds, the date's formats with samples, the battery's percentage positions.
    std::vector<ui::MenuEntry> optionsEntries(EarSlot slot) const;
    // The header display picker's explanation of a mode.
    static std::string modeHelp(CrownReadoutMode mode);
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View cell(EarSlot slot, const ui::Environment& env) const;
};

}
