#include "Tarnwick/IslandContent/EarPanelView.hpp"

#include "Tarnwick/IslandContent/PlainPane.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View EarPanelView::body(const ui::Environment&) const {
    return plainPane(std::string(systemImage(slot)), std::string(title(slot)), {});
}

ui::View CrownEditorPane::body(const ui::Environment&) const {
    std::vector<std::string> lines;
    if (presentation && presentation->crownEditorLane.get())
        lines.emplace_back(*presentation->crownEditorLane.get() == EarPosition::left ? "Left" : "Right");
    return plainPane("rectangle.split.3x1", "Header Readouts", lines);
}

}
